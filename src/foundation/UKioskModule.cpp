#include "UKioskModule.h"

#include "UDebug.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLibrary>

#include <map>
#include <mutex>

QString KioskModulePath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lib%1.so").arg(name));
}

void* KioskModuleEntry(const QString& name, const char* entry, QString& error)
{
    static std::mutex sync;
    // Modules stay loaded for the process's life: their objects and the
    // libraries they brought in are in use until the end.
    static std::map<QString, QLibrary*> loaded;
    std::lock_guard lk(sync);
    QLibrary*& lib = loaded[name];
    if (!lib) {
        QElapsedTimer t;
        t.start();
        auto* candidate = new QLibrary(KioskModulePath(name));
        if (!candidate->load()) {
            error = candidate->errorString();
            delete candidate;
            loaded.erase(name);
            return nullptr;
        }
        lib = candidate;
        LogDebugFmt(QStringLiteral("Module %s loaded in %d ms"), { name, qint64(t.elapsed()) });
    }
    void* fn = reinterpret_cast<void*>(lib->resolve(entry));
    if (!fn)
        error = lib->errorString();
    return fn;
}

#include "UKioskModule.h"

#include "UDebug.h"
#include "modules/IKioskModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

// The loader's last error, without the file name it starts with (the caller
// names the file).
QString moduleLoadReason(const QString& path)
{
    const char* raw = dlerror();
    QString reason = raw ? QString::fromLocal8Bit(raw) : QStringLiteral("the system's loader gives no reason");
    const QString prefix = path + QStringLiteral(": ");
    if (reason.startsWith(prefix))
        reason.remove(0, prefix.size());
    return reason;
}

// The module loaded with every symbol resolved, and the interface version it
// tells; null with the reason otherwise.
void* moduleOpen(const QString& path, int& version, QString& error)
{
    if (!QFile::exists(path)) {
        error = QStringLiteral("the file is missing");
        return nullptr;
    }
    // Every symbol resolved now: a symbol the machine's libraries lack
    // refuses the module here, instead of ending the process at its first
    // call.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = moduleLoadReason(path);
        return nullptr;
    }
    // A module of another version stays mapped: unloading the libraries it
    // brought in (a browser, a media framework) is not safe once their
    // initialisation ran, and nothing of it is called.
    auto told = reinterpret_cast<TKioskModuleInterfaceEntry>(dlsym(handle, KIOSK_MODULE_INTERFACE_ENTRY));
    if (!told) {
        error = QStringLiteral("it tells no interface version: a module of another build of the program");
        return nullptr;
    }
    version = told();
    return handle;
}

struct TLoadedModule {
    void* handle;
    int version;
};

} // namespace

QString KioskModulePath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lib%1.so").arg(name));
}

void* KioskModuleEntry(const QString& name, const char* entry, int interfaceVersion, QString& error)
{
    static std::mutex sync;
    // Modules stay loaded for the process's life: their objects and the
    // libraries they brought in are in use until the end.
    static std::map<QString, TLoadedModule> loaded;
    std::lock_guard lk(sync);
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        QElapsedTimer t;
        t.start();
        int version = 0;
        void* handle = moduleOpen(KioskModulePath(name), version, error);
        if (!handle)
            return nullptr;
        it = loaded.emplace(name, TLoadedModule { handle, version }).first;
        LogDebugFmt(QStringLiteral("Module %s loaded in %d ms"), { name, qint64(t.elapsed()) });
    }
    // Nothing of a module of another interface is called: its entry would
    // be called as if it were of this one.
    if (it->second.version != interfaceVersion) {
        error = QStringLiteral("it implements interface version %1, the program needs version %2: a module of "
                               "another build of the program")
                    .arg(it->second.version)
                    .arg(interfaceVersion);
        return nullptr;
    }
    void* fn = dlsym(it->second.handle, entry);
    if (!fn)
        error = QStringLiteral("it has no entry %1").arg(QLatin1String(entry));
    return fn;
}

#pragma once
// Opens the global log in a temporary folder for the life of the object, at
// DEBUG level, so a test can read what was logged.
#include "UDebug.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <iostream>

class LogCapture {
public:
    LogCapture() { TLogFile::GlobalOpen(fDir.path(), ll_debug, 0, QStringLiteral("test"), true); }
    ~LogCapture() { TLogFile::GlobalClose(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far, CR LF turned into LF.
    QString Text() const
    {
        QString all;
        for (const QString& name : QDir(fDir.path()).entryList({ QStringLiteral("*.log") }, QDir::Files, QDir::Name)) {
            QFile f(fDir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all.remove(QChar(0xFEFF)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    // The ERROR and FATAL lines written so far, on the test's error output:
    // what a failed road test shows of the program's own account.
    void PrintErrors() const
    {
        for (const QString& line : Text().split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("ERROR")) || line.contains(QStringLiteral("FATAL")))
                std::cerr << line.toStdString() << '\n';
    }

private:
    QTemporaryDir fDir;
};

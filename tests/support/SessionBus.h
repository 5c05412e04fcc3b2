#pragma once
// A session bus of the test's own, as a kiosk's desktop session has one
// (the keyboard program needs it), for the life of the object; the
// machine's own, when there is one, is left alone.
#include <QProcess>
#include <QStandardPaths>

class SessionBus {
public:
    SessionBus()
    {
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            return;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        fDaemon.start(daemon, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!fDaemon.waitForStarted(10000) || !fDaemon.waitForReadyRead(10000))
            return;
        const QByteArray address = fDaemon.readLine().trimmed();
        if (address.isEmpty())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        fSet = true;
    }
    ~SessionBus()
    {
        if (fSet)
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (fDaemon.state() != QProcess::NotRunning) {
            fDaemon.terminate();
            if (!fDaemon.waitForFinished(5000))
                fDaemon.kill();
            fDaemon.waitForFinished(5000);
        }
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The bus is the test's own.
    bool Own() const { return fSet; }

private:
    QProcess fDaemon;
    bool fSet = false;
};

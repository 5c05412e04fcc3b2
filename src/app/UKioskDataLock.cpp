#include "UKioskDataLock.h"

#include <QDir>
#include <QFileInfo>

TKioskDataLock::TKioskDataLock(const QString& dataFolder)
    : fPath(QDir(dataFolder).filePath(QString::fromLatin1(kFileName)))
    , fLock(std::make_unique<QLockFile>(fPath))
{
    // Only a holder that no longer runs makes the lock stale: a kiosk runs
    // for weeks, so the age of the file tells nothing.
    fLock->setStaleLockTime(0);
}

bool TKioskDataLock::Acquire(int waitMs)
{
    QDir().mkpath(QFileInfo(fPath).absolutePath());
    return fLock->tryLock(waitMs);
}

qint64 TKioskDataLock::HolderPid() const
{
    qint64 pid = 0;
    QString host, app;
    if (!fLock->getLockInfo(&pid, &host, &app))
        return 0;
    return pid;
}

#include "UKioskDataLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a lock file says of its process: its id, program, host name, and the
// machine's and the boot's identities (the lines a lock file of an earlier
// version of the kiosk has too, in that order).
struct TLockHolder {
    bool empty = true;
    qint64 pid = 0; // 0: no process named
    QString host;
    QByteArray machineId;
    QByteArray bootId;
};

TLockHolder lockHolderRead(int fd)
{
    TLockHolder h;
    QByteArray data(4096, Qt::Uninitialized);
    const ssize_t n = pread(fd, data.data(), data.size(), 0);
    if (n <= 0)
        return h;
    data.truncate(int(n));
    h.empty = false;
    const QList<QByteArray> lines = data.split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok || pid <= 0 || lines.size() < 3)
        return h;
    h.pid = pid;
    h.host = QString::fromUtf8(lines.value(2));
    h.machineId = lines.value(3);
    h.bootId = lines.value(4);
    return h;
}

TLockHolder lockHolderRead(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    TLockHolder h = lockHolderRead(fd);
    close(fd);
    return h;
}

// A lock file that no process holds, as the log tells it.
QString lockHolderDescribe(const TLockHolder& h)
{
    if (h.empty)
        return QStringLiteral("an empty file");
    if (h.pid == 0)
        return QStringLiteral("a file that names no process");
    if (!h.host.isEmpty() && h.host != QSysInfo::machineHostName())
        return QStringLiteral("process %1 of the host %2").arg(h.pid).arg(h.host);
    if (!h.bootId.isEmpty() && h.machineId == QSysInfo::machineUniqueId() && h.bootId != QSysInfo::bootUniqueId())
        return QStringLiteral("process %1, from before this machine last started").arg(h.pid);
    if (h.pid != getpid() && kill(pid_t(h.pid), 0) == 0)
        return QStringLiteral("process %1, which no longer holds it").arg(h.pid);
    return QStringLiteral("process %1, which no longer runs").arg(h.pid);
}

QString errnoText(int e) { return QString::fromLocal8Bit(strerror(e)); }

bool sameFile(int fd, const QByteArray& path)
{
    struct stat a {}, b {};
    return fstat(fd, &a) == 0 && stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QString TKioskDataLock::MakeProblem(const QString& folder)
{
    QString at = QDir::cleanPath(QDir(folder).absolutePath());
    QString next;
    struct stat st {};
    while (stat(QFile::encodeName(at).constData(), &st) != 0) {
        const int e = errno;
        if (e != ENOENT && e != ENOTDIR)
            return QStringLiteral("%1 cannot be read (%2)").arg(at, errnoText(e));
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            return QStringLiteral("%1 cannot be read (%2)").arg(at, errnoText(e));
        next = at;
        at = parent;
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is a file, not a folder").arg(at);
    if (next.isEmpty())
        return QString();
    const QByteArray nextName = QFile::encodeName(next);
    if (mkdir(nextName.constData(), 0755) != 0)
        return QStringLiteral("%1 cannot be made (%2)").arg(next, errnoText(errno));
    // Only a question: the folder goes again.
    rmdir(nextName.constData());
    return QString();
}

TKioskDataLock::TKioskDataLock(const QString& dataFolder)
    : fFolder(QDir(dataFolder).absolutePath())
    , fPath(QDir(fFolder).filePath(QString::fromLatin1(kFileName)))
{
}

TKioskDataLock::~TKioskDataLock()
{
    // The file goes while the folder is still locked: the next start finds
    // no file rather than one of a process that no longer runs.
    if (fFileFd >= 0) {
        const QByteArray path = QFile::encodeName(fPath);
        if (sameFile(fFileFd, path))
            unlink(path.constData());
    }
    release();
}

void TKioskDataLock::release()
{
    if (fFileFd >= 0)
        close(fFileFd);
    if (fFolderFd >= 0)
        close(fFolderFd);
    fFileFd = -1;
    fFolderFd = -1;
}

bool TKioskDataLock::Acquire(int waitMs)
{
    QDir().mkpath(fFolder);
    const QDeadlineTimer deadline(waitMs);
    int pauseMs = 20;
    for (;;) {
        switch (tryOnce()) {
        case TTry::Taken:
            fHeldByOther = false;
            return true;
        case TTry::Failed:
            fHeldByOther = false;
            return false;
        case TTry::Held:
            break;
        }
        if (deadline.hasExpired()) {
            fHeldByOther = true;
            return false;
        }
        // A kiosk that is ending lets go within moments.
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, pauseMs)));
        pauseMs = std::min(pauseMs * 2, 200);
    }
}

TKioskDataLock::TTry TKioskDataLock::tryOnce()
{
    fHolderPid = 0;
    fFileProblem.clear();
    // The folder itself is what a kiosk holds: its lock ends with the
    // process, however it ends, and nothing replaces or removes the folder
    // in the meantime, so two starts cannot both hold it, whatever they find
    // in it.
    const int folderFd = open(QFile::encodeName(fFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        fProblem = QStringLiteral("it cannot be opened (%1)").arg(errnoText(errno));
        return TTry::Failed;
    }
    if (flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        close(folderFd);
        if (e == EWOULDBLOCK) {
            fHolderPid = lockHolderRead(fPath).pid;
            return TTry::Held;
        }
        fProblem = QStringLiteral("the system does not lock it (%1)").arg(errnoText(e));
        return TTry::Failed;
    }
    fFolderFd = folderFd;
    // Held by a kiosk of an earlier version, or a folder that takes no file:
    // the folder is let go. A lock file that could not be put in place
    // otherwise changes nothing: the folder stays locked.
    const TTry placed = placeOwnFile();
    if (placed != TTry::Taken)
        release();
    return placed;
}

// With the folder locked: this process's lock file in place of whatever was
// there, unless a kiosk of an earlier version holds it. Failed only when the
// folder takes no new file; a file that cannot take its place is told in
// fFileProblem.
TKioskDataLock::TTry TKioskDataLock::placeOwnFile()
{
    const QByteArray path = QFile::encodeName(fPath);
    QString found;
    // The file found, locked until this process's file replaces it: a kiosk
    // of an earlier version removes a lock file only when it can lock it.
    int foundFd = -1;
    const auto foundClose = [&] {
        if (foundFd >= 0)
            close(foundFd);
        foundFd = -1;
    };
    bool folderFound = false;
    struct stat st {};
    if (lstat(path.constData(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            foundFd = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (foundFd >= 0 && flock(foundFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                // A kiosk of an earlier version runs on the folder.
                fHolderPid = lockHolderRead(foundFd).pid;
                foundClose();
                return TTry::Held;
            }
            found = foundFd >= 0 ? lockHolderDescribe(lockHolderRead(foundFd)) : QStringLiteral("a file that cannot be read");
        } else if (S_ISDIR(st.st_mode)) {
            folderFound = true;
        } else {
            found = QStringLiteral("neither a file nor a folder");
        }
    } else if (errno != ENOENT) {
        fFileProblem = QStringLiteral("its place cannot be read: ") + errnoText(errno);
        return TTry::Taken;
    }

    // The file is written whole, under a name of its own, before it takes
    // its place: whoever reads it, a power cut included, finds this process
    // named or the file found. Making it also tells whether the folder takes
    // new files at all.
    QByteArray temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        foundClose();
        if (e == EROFS || e == EACCES || e == EPERM) {
            fProblem = QStringLiteral("it cannot be written (%1)").arg(errnoText(e));
            return TTry::Failed;
        }
        fFileProblem = QStringLiteral("it cannot be written: ") + errnoText(e);
        return TTry::Taken;
    }
    if (folderFound) {
        // A file cannot replace a folder. What the folder holds is kept
        // beside it.
        const QString aside = fPath + QStringLiteral(".found-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (rename(path.constData(), QFile::encodeName(aside).constData()) == 0)
            found = QStringLiteral("a folder, moved to %1").arg(QFileInfo(aside).fileName());
        else
            fFileProblem = QStringLiteral("a folder stands in its place and cannot be moved: ") + errnoText(errno);
    }
    const QByteArray content = QByteArray::number(qint64(getpid())) + '\n'
        + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
        + QSysInfo::bootUniqueId() + '\n';
    const bool ok = fFileProblem.isEmpty() && fchmod(fd, 0644) == 0
        && write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size()) && fsync(fd) == 0
        && flock(fd, LOCK_EX | LOCK_NB) == 0 && rename(temp.constData(), path.constData()) == 0;
    const int e = errno;
    foundClose();
    if (!ok) {
        close(fd);
        unlink(temp.constData());
        if (fFileProblem.isEmpty())
            fFileProblem = QStringLiteral("it cannot be replaced: ") + errnoText(e);
        return TTry::Taken;
    }
    fFileFd = fd;
    fTakenOver = found;
    return TTry::Taken;
}

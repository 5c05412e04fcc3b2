#pragma once
// One kiosk process per data folder. Two processes on the same folder would
// both write the order in progress and the catalogue cache, the last writer
// silently winning: the entry routine holds a lock file in the folder for
// the process's life, and a second start on the same folder ends at once.
// A lock left by a process that no longer runs (a crash, a power cut) is
// taken over.
#include <QLockFile>
#include <QString>
#include <memory>

class TKioskDataLock {
public:
    // The lock of the data folder (not taken yet).
    explicit TKioskDataLock(const QString& dataFolder);

    // Takes the lock, waiting up to waitMs for a process that is ending (a
    // kiosk that started its own update); false when another live process
    // holds it.
    bool Acquire(int waitMs);
    // After a failed Acquire: whether another live process holds the lock
    // (otherwise the lock file could not be made at all).
    bool HeldByOther() const { return fLock->error() == QLockFile::LockFailedError; }
    // The process that holds the lock (after a failed Acquire), 0 unknown.
    qint64 HolderPid() const;
    QString Path() const { return fPath; }

    static constexpr const char* kFileName = "Kiosk.lock";

private:
    QString fPath;
    std::unique_ptr<QLockFile> fLock;
};

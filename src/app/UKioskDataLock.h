#pragma once
// One kiosk process per data folder. Two processes on the same folder would
// both write the order in progress and the catalogue cache, the last writer
// silently winning: the entry routine holds the folder's lock for the
// process's life, and a second start on the same folder ends at once.
//
// What holds the folder is the system's lock (flock) of the running kiosk on
// the folder itself, which ends with the process however it ends; the lock
// file "Kiosk.lock" in it names that process (its id, program, host), for
// the second start's message and for a kiosk of an earlier version, which
// looks at that file only, and the kiosk holds the system's lock on that
// file too. Whatever stands in the folder as "Kiosk.lock" without a process
// holding it (a file left by a crash or a power cut, empty, unreadable, of
// another host name, a folder) is taken over at start, and what was found is
// told. A lock file that cannot be put in place (an immutable file, a folder
// that cannot be moved) is told too, and changes nothing: the folder's lock
// alone decides. A folder that takes no new file (read-only) is no place
// for a kiosk at all: the lock is then not taken.
#include <QString>

class TKioskDataLock {
public:
    // The lock of the data folder (not taken yet).
    explicit TKioskDataLock(const QString& dataFolder);
    // Releases the lock when it was taken.
    ~TKioskDataLock();
    TKioskDataLock(const TKioskDataLock&) = delete;
    TKioskDataLock& operator=(const TKioskDataLock&) = delete;

    // Takes the lock, waiting up to waitMs for a process that is ending (a
    // kiosk that started its own update); false when another live process
    // holds it.
    bool Acquire(int waitMs);
    // After a failed Acquire: whether another live process holds the lock
    // (otherwise the lock could not be made at all, see Problem).
    bool HeldByOther() const { return fHeldByOther; }
    // The process that holds the lock (after a failed Acquire), 0 unknown.
    qint64 HolderPid() const { return fHolderPid; }
    // After a failed Acquire that is not HeldByOther: why the folder cannot
    // be locked or written ("it cannot be written (Read-only file system)").
    QString Problem() const { return fProblem; }
    // After Acquire: why the lock file could not be put in place (the
    // folder's lock holds alone); empty when it was.
    QString FileProblem() const { return fFileProblem; }
    // After Acquire: what stood in the folder as the lock file with no
    // process holding it, and was taken over ("an empty file", "process 4242
    // of the host till-2", ...); empty when there was nothing to take over.
    QString TakenOver() const { return fTakenOver; }
    QString Path() const { return fPath; }

    static constexpr const char* kFileName = "Kiosk.lock";

    // Why a folder cannot be made: what stands in the way on its path (a
    // file), or the system's answer to making its first missing level.
    static QString MakeProblem(const QString& folder);

private:
    enum class TTry { Taken, Held, Failed };
    TTry tryOnce();
    TTry placeOwnFile();
    void release();

    QString fFolder;
    QString fPath;
    int fFolderFd = -1; // the folder, locked while the lock is held
    int fFileFd = -1; // the lock file in place, locked while the lock is held
    bool fHeldByOther = false;
    qint64 fHolderPid = 0;
    QString fProblem;
    QString fFileProblem;
    QString fTakenOver;
};

// The data folder's lock in one process: each lock object opens the folder
// and its file on its own, so the system treats two of them as two
// processes. Starts that find a lock file nobody holds race for it and one
// of them wins; a held lock, of this version or of an earlier one (a lock
// file held by QLockFile), keeps the others out.
#include "UKioskDataLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool kioskLockLeave(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(KioskDataLockTest, StartsThatFindALockNobodyHoldsRaceForItAndOneWins)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockPath = dir.filePath(QStringLiteral("Kiosk.lock"));
    struct Case {
        const char* name;
        QByteArray content; // null: a folder
    } cases[] = {
        { "an empty file", QByteArray("") },
        { "random bytes", QByteArray::fromHex("8f02d1ee7a00c3915b0a4e22ff17a6") },
        { "a folder", QByteArray() },
    };
    constexpr int kStarts = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 10; ++round) {
            if (c.content.isNull())
                ASSERT_TRUE(QDir().mkpath(lockPath));
            else
                ASSERT_TRUE(kioskLockLeave(lockPath, c.content));
            std::vector<std::unique_ptr<TKioskDataLock>> locks;
            for (int i = 0; i < kStarts; ++i)
                locks.push_back(std::make_unique<TKioskDataLock>(dir.path()));
            std::atomic<int> won { 0 };
            std::atomic<int> held { 0 };
            std::latch go(kStarts);
            std::vector<std::thread> starts;
            for (auto& lock : locks)
                starts.emplace_back([&, l = lock.get()] {
                    go.arrive_and_wait();
                    if (l->Acquire(0))
                        ++won;
                    else if (l->HeldByOther())
                        ++held;
                });
            for (std::thread& t : starts)
                t.join();
            EXPECT_EQ(won.load(), 1);
            EXPECT_EQ(held.load(), kStarts - 1);
            if (won.load() != 1) {
                // The next case starts from a folder of its own making.
                locks.clear();
                QDir(lockPath).removeRecursively();
                QFile::remove(lockPath);
                break;
            }
            // The winner's file names this process.
            QFile f(lockPath);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readLine().trimmed().toLongLong(), qint64(getpid()));
            locks.clear();
            EXPECT_FALSE(QFileInfo::exists(lockPath)) << "the lock file goes with its holder";
        }
    }
}

TEST(KioskDataLockTest, AHeldLockKeepsTheNextStartOutAndNamesItsHolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockPath = dir.filePath(QStringLiteral("Kiosk.lock"));
    {
        TKioskDataLock first(dir.path());
        ASSERT_TRUE(first.Acquire(0));
        EXPECT_TRUE(first.TakenOver().isEmpty());
        TKioskDataLock second(dir.path());
        EXPECT_FALSE(second.Acquire(50));
        EXPECT_TRUE(second.HeldByOther());
        EXPECT_EQ(second.HolderPid(), qint64(getpid()));
        // A kiosk of an earlier version sees the lock as held too.
        QLockFile earlier(lockPath);
        earlier.setStaleLockTime(0);
        EXPECT_FALSE(earlier.tryLock(0));
        EXPECT_EQ(earlier.error(), QLockFile::LockFailedError);
    }
    // The lock file of a kiosk of an earlier version that runs.
    {
        QLockFile earlier(lockPath);
        earlier.setStaleLockTime(0);
        ASSERT_TRUE(earlier.tryLock(0));
        TKioskDataLock next(dir.path());
        EXPECT_FALSE(next.Acquire(0));
        EXPECT_TRUE(next.HeldByOther());
        EXPECT_EQ(next.HolderPid(), qint64(getpid()));
    }
    // Released: the next start takes it with nothing to take over.
    TKioskDataLock next(dir.path());
    ASSERT_TRUE(next.Acquire(0));
    EXPECT_TRUE(next.TakenOver().isEmpty());
}

// The data folder's lock in one process: each lock object opens the folder
// and its file on its own, so the system treats two of them as two
// processes. Starts that find a lock file nobody holds race for it and one
// of them wins; a held lock, of this version or of an earlier one (a lock
// file held by QLockFile), keeps the others out; a lock file that cannot be
// replaced changes nothing; a folder that takes no new file is refused.
#include "ImmutableFile.h"
#include "TestSupport.h"
#include "UKioskDataLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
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

// What starts at once on the folder came to: how many took the lock (and
// of these, how many told a lock file not in place), how many found it held.
struct KioskLockRace {
    int won = 0;
    int held = 0;
    int told = 0;
};

// Starts at once on the folder, each with its lock object; the objects are
// kept (the winner holds the lock) until `locks` is cleared.
KioskLockRace kioskLockRace(const QString& folder, int count, std::vector<std::unique_ptr<TKioskDataLock>>& locks)
{
    for (int i = 0; i < count; ++i)
        locks.push_back(std::make_unique<TKioskDataLock>(folder));
    std::atomic<int> won { 0 };
    std::atomic<int> held { 0 };
    std::atomic<int> told { 0 };
    std::latch go(count);
    std::vector<std::thread> starts;
    for (auto& lock : locks)
        starts.emplace_back([&, l = lock.get()] {
            go.arrive_and_wait();
            if (l->Acquire(0)) {
                ++won;
                told += l->FileProblem().isEmpty() ? 0 : 1;
            } else if (l->HeldByOther()) {
                ++held;
            }
        });
    for (std::thread& t : starts)
        t.join();
    return { won.load(), held.load(), told.load() };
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
            const KioskLockRace race = kioskLockRace(dir.path(), kStarts, locks);
            EXPECT_EQ(race.won, 1);
            EXPECT_EQ(race.held, kStarts - 1);
            EXPECT_EQ(race.told, 0);
            if (race.won != 1) {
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


// Starts that find a lock file that cannot be replaced: the folder's lock
// alone decides, one start runs and the others are kept out; the one that
// runs tells why its file is not in place.
TEST(KioskDataLockTest, ALockFileThatCannotBeReplacedLeavesTheFolderLockToDecide)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockPath = dir.filePath(QStringLiteral("Kiosk.lock"));
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool immutable; // the damage needs the immutable attribute
        bool fileProblem; // the file cannot take its place
    } cases[] = {
        { "an immutable lock file", [&] { ASSERT_TRUE(kioskLockLeave(lockPath, "4242\nkiosk\nhost\n")); }, true, true },
        { "a read-only lock file",
          [&] {
              ASSERT_TRUE(kioskLockLeave(lockPath, "4242\nkiosk\nhost\n"));
              ASSERT_TRUE(QFile::setPermissions(lockPath, QFileDevice::ReadOwner | QFileDevice::ReadOther));
          },
          false, false },
        { "a folder named as the temporary file of an earlier start",
          [&] { ASSERT_TRUE(QDir().mkpath(lockPath + QStringLiteral(".new"))); }, false, false },
        { "an immutable folder in its place", [&] { ASSERT_TRUE(QDir().mkpath(lockPath)); }, true, true },
    };
    constexpr int kStarts = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        if (HasFatalFailure())
            return;
        {
            testsupport::ImmutableFile immutable(c.immutable ? lockPath : QString());
            if (c.immutable && !immutable.Set())
                std::cout << "[  SKIPPED ] " << c.name << ": the file system does not take the immutable attribute\n";
            for (int round = 0; (!c.immutable || immutable.Set()) && round < 5; ++round) {
                std::vector<std::unique_ptr<TKioskDataLock>> locks;
                const KioskLockRace race = kioskLockRace(dir.path(), kStarts, locks);
                EXPECT_EQ(race.won, 1);
                EXPECT_EQ(race.held, kStarts - 1);
                EXPECT_EQ(race.told, c.fileProblem ? 1 : 0);
            }
            // Released: the next start takes the folder again.
            TKioskDataLock next(dir.path());
            EXPECT_TRUE(next.Acquire(0));
        }
        QFile::setPermissions(lockPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(lockPath);
        QDir(lockPath).removeRecursively();
        QDir(lockPath + QStringLiteral(".new")).removeRecursively();
    }
    // No temporary file of the lock is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
}

// A data folder that takes no new file is no place for a kiosk: no start
// takes its lock, and each says why.
TEST(KioskDataLockTest, AFolderThatTakesNoNewFileIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::ImmutableFile readOnly(folder);
    if (!readOnly.Set())
        GTEST_SKIP() << "the file system does not take the immutable attribute here";
    for (int i = 0; i < 2; ++i) {
        TKioskDataLock lock(folder);
        EXPECT_FALSE(lock.Acquire(0));
        EXPECT_FALSE(lock.HeldByOther());
        EXPECT_EQ(lock.Problem(), QStringLiteral("it cannot be written (Operation not permitted)"));
    }
}

// Why a folder cannot be made, as a start tells it.
TEST(KioskDataLockTest, WhyAFolderCannotBeMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(kioskLockLeave(dir.filePath(QStringLiteral("file")), "x"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("locked"))));
    testsupport::ImmutableFile locked(dir.filePath(QStringLiteral("locked")));
    struct Case {
        const char* name;
        QString folder;
        QString problem;
    } cases[] = {
        { "a file in its place", dir.filePath(QStringLiteral("file")),
          dir.filePath(QStringLiteral("file")) + QStringLiteral(" is a file, not a folder") },
        { "a file higher on its path", dir.filePath(QStringLiteral("file/XJQ/Brindlewick")),
          dir.filePath(QStringLiteral("file")) + QStringLiteral(" is a file, not a folder") },
        { "a folder that takes no new folder", dir.filePath(QStringLiteral("locked/XJQ/Brindlewick")),
          locked.Set() ? dir.filePath(QStringLiteral("locked/XJQ")) + QStringLiteral(" cannot be made (Operation not permitted)")
                       : QString() },
        { "a folder that can be made", dir.filePath(QStringLiteral("free/XJQ")), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TKioskDataLock::MakeProblem(c.folder), c.problem);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("free")))) << "asking makes nothing";
}

// The run command's set-up finds the kiosk of an earlier run still running
// on its demonstration (the kiosk's own lock held on the data folder): it
// says so and stops before it touches anything the running kiosk uses (its
// configuration, its receipt printer). Once the kiosk has ended, the check
// lets the set-up go on.
TEST(KioskDataLockTest, TheRunCommandLeavesARunningKioskAlone)
{
    QTemporaryDir demo;
    const QString data = demo.filePath(QStringLiteral("home/data/XJQ/Brindlewick"));
    const QString config = demo.filePath(QStringLiteral("home/config/XJQ/Brindlewick/Brindlewick.qzcfg"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
    ASSERT_TRUE(kioskLockLeave(config, "the running kiosk's configuration"));
    const QString script = testsupport::sourceDir() + QStringLiteral("/scripts/demo-setup.sh");
    auto run = [&](const QStringList& args, QString* err = nullptr) {
        QProcess p;
        p.start(QStringLiteral("bash"), QStringList { script } + args);
        if (!p.waitForFinished(60000))
            return -1;
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    {
        TKioskDataLock running(data);
        ASSERT_TRUE(running.Acquire(0));
        struct Case {
            const char* name;
            QStringList args;
            int code;
        } cases[] = {
            { "the check", { QStringLiteral("--check"), demo.path() }, 1 },
            { "the whole set-up", { demo.path(), QStringLiteral("http://127.0.0.1:9/"), demo.path() }, 3 },
            { "the receipt printer", { QStringLiteral("--printer"), demo.path() }, 3 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QString err;
            EXPECT_EQ(run(c.args, &err), c.code) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("A kiosk is already running on %1 (process %2)").arg(demo.path()).arg(::getpid())))
                << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("nothing was changed"))) << err.toStdString();
            QFile f(config);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("the running kiosk's configuration"));
            EXPECT_FALSE(QFileInfo::exists(demo.filePath(QStringLiteral("cups")))) << "no print service started or stopped";
        }
    }
    QString err;
    EXPECT_EQ(run({ QStringLiteral("--check"), demo.path() }, &err), 0) << err.toStdString();
}

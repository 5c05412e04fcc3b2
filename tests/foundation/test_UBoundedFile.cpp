// Files from outside read with bounds: what is refused at the open (and that
// the open never waits), the size bound, the deadline, the copy in pieces,
// and the running task's cancellation.
#include "FileClockFakes.h"
#include "FullDiskFile.h"
#include "TinyDisk.h"
#include "UAppExceptions.h"
#include "UBoundedFile.h"
#include "UThreadCancel.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct Cancelled : ICancelSource {
    bool IsCancelRequested() const override { return true; }
};

using testsupport::HourPerPoll;
using testsupport::MediumClock;

QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

} // namespace

TEST(TBoundedFile, OnlyRegularFilesOpenAndTheOpenNeverWaits)
{
    QTemporaryDir dir;
    const QString regular = dir.filePath(QStringLiteral("a.jpg"));
    write(regular, "abc");
    const QString pipe = dir.filePath(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const QString device = dir.filePath(QStringLiteral("zero.jpg"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString folder = dir.filePath(QStringLiteral("folder.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* name;
        QString path;
        bool opens;
    } cases[] = {
        { "regular file", regular, true },
        { "link to a regular file", dir.filePath(QStringLiteral("link.jpg")), true },
        { "named pipe", pipe, false },
        { "link to a device", device, false },
        { "folder", folder, false },
        { "missing", dir.filePath(QStringLiteral("missing.jpg")), false },
        { "no name", QString(), false },
    };
    ASSERT_TRUE(QFile::link(regular, cases[1].path));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TBoundedFile::IsRegularFile(c.path), c.opens);
        auto open = std::async(std::launch::async, [&] {
            try {
                return TBoundedFile::OpenRead(c.path)->readAll() == "abc";
            } catch (const EFOpenError&) {
                return false;
            }
        });
        if (open.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits";
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_EQ(open.get(), c.opens);
    }
}

TEST(TBoundedFile, SizeBoundDeadlineAndCopyInPieces)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.bin"));
    QByteArray bytes(3 * int(TBoundedFile::CopyChunk) + 17, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    write(src, bytes);

    // Larger than the bound: refused at the open, nothing written.
    const QString dst = dir.filePath(QStringLiteral("out/dst.bin"));
    EXPECT_THROW(TBoundedFile::Copy(src, dst, bytes.size() - 1), EStreamError);
    EXPECT_FALSE(QFile::exists(dst));
    // Within it: the same bytes.
    EXPECT_EQ(TBoundedFile::Copy(src, dst, bytes.size()), bytes.size());
    QFile out(dst);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), bytes);

    // The deadline grows with the file.
    EXPECT_EQ(TBoundedFile::DeadlineFor(0), TBoundedFile::DeadlineBaseMs);
    EXPECT_EQ(TBoundedFile::DeadlineFor(100ll << 20), TBoundedFile::DeadlineBaseMs + 100 * TBoundedFile::DeadlineMsPerMiB);

    // A task asked to stop: reads end, the copy raises ECancel and leaves nothing.
    Cancelled cancel;
    ThreadCancel::Scope scope(&cancel);
    EXPECT_THROW(TBoundedFile::Copy(src, dir.filePath(QStringLiteral("stopped.bin"))), ECancel);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("stopped.bin"))));
}

// The deadline is spent by waiting for the file's bytes alone: a medium that
// stalls is stopped within it, a reader that is slow between reads (a decode
// on a busy machine) never is, however long it takes.
TEST(TBoundedFile, TheDeadlineCountsTheWaitsForTheBytesNotTheTimeBetweenReads)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src.bin"));
    const QByteArray bytes = patternBytes(3 * int(TBoundedFile::CopyChunk) + 17);
    write(src, bytes);
    constexpr int deadlineMs = 1000;
    struct Case {
        const char* name;
        qint64 waitPerRead;
        qint64 betweenReads;
        bool readsWhole;
    } cases[] = {
        { "a reader busy for an hour between quick reads", 0, 3600 * 1000, true },
        { "a slow medium and a reader busy between its reads", deadlineMs / 10, 3600 * 1000, true },
        { "a medium that stalls in every read", deadlineMs / 2 + 1, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediumClock clock;
        clock.perLook = c.waitPerRead;
        TBoundedFile::ClockScope scope(clock);
        std::unique_ptr<TBoundedFile> file = TBoundedFile::OpenRead(src, bytes.size(), deadlineMs);
        QByteArray got;
        QByteArray buf(int(TBoundedFile::CopyChunk), Qt::Uninitialized);
        qint64 n = 0;
        for (int reads = 0; reads < 100; ++reads) {
            n = file->read(buf.data(), buf.size());
            if (n <= 0)
                break;
            got.append(buf.constData(), n);
            clock.now += c.betweenReads;
            // Work between reads asks whether to stop, as a decode does.
            if (file->StopNow())
                break;
        }
        EXPECT_LE(file->WaitedMs(), deadlineMs + c.waitPerRead * 2);
        if (c.readsWhole) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(got, bytes);
            EXPECT_FALSE(file->TimedOut());
            EXPECT_FALSE(file->StopNow());
        } else {
            EXPECT_LT(got.size(), bytes.size());
            EXPECT_GT(file->WaitedMs(), deadlineMs);
            EXPECT_TRUE(file->TimedOut());
            EXPECT_TRUE(file->StopNow());
            EXPECT_EQ(file->read(buf.data(), buf.size()), -1);
            EXPECT_EQ(file->errorString(), QStringLiteral("the read took more than 1 s"));
        }
    }

    // A copy from a stalling medium fails like a read error and leaves
    // nothing; one from a quick medium, however late, is whole.
    MediumClock stalling;
    stalling.perLook = deadlineMs;
    {
        TBoundedFile::ClockScope scope(stalling);
        const QString dst = dir.filePath(QStringLiteral("stalled.bin"));
        try {
            TBoundedFile::Copy(src, dst, bytes.size(), deadlineMs);
            ADD_FAILURE() << "the copy of a stalling medium went on";
        } catch (const EStreamError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("the read took more than 1 s"))) << e.Message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(dst));
    }
    MediumClock quick;
    HourPerPoll busy(quick);
    ThreadCancel::Scope cancelScope(&busy);
    TBoundedFile::ClockScope scope(quick);
    EXPECT_EQ(TBoundedFile::Copy(src, dir.filePath(QStringLiteral("late.bin")), bytes.size(), deadlineMs), bytes.size());
    EXPECT_GE(busy.polls, 4);
}

// A copy onto a disk that fills up says so: the error names the target and
// the system's cause, and neither the target nor a piece of it is left.
TEST(TBoundedFile, ACopyOntoAFullDiskSaysTheDiskIsFull)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("photo.jpg"));
    write(src, QByteArray(int(TBoundedFile::CopyChunk * 2 + 10), 'x'));
    const QString full = qt_error_string(ENOSPC);
    struct Case {
        const char* name;
        qint64 room;
    } cases[] = {
        { "full from the first byte", 0 },
        { "full within the first piece", 100 },
        { "full at the second piece", TBoundedFile::CopyChunk + 1 },
        { "full at the last bytes", TBoundedFile::CopyChunk * 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dst = dir.filePath(QStringLiteral("out/copy.jpg"));
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        testsupport::FullDiskFile out(dst, c.room);
        try {
            TBoundedFile::CopyTo(src, out);
            ADD_FAILURE() << "the copy succeeded";
        } catch (const EFCreateError& e) {
            EXPECT_TRUE(e.Message().contains(full)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(dst)) << e.Message().toStdString();
        }
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList())
            << "nothing left of the copy";
    }
}

// The same on a real disk that fills up, with the system's own short writes
// and buffers; a small file would otherwise wait in the buffer and meet the
// full disk only when the copy is completed. The file that was there stays.
TEST(TBoundedFile, ACopyOntoARealFullDiskLeavesThePreviousFile)
{
    QTemporaryDir sources;
    struct Case {
        const char* name;
        qint64 size;
        qint64 disk; // one page of it holds the file that was there
    } cases[] = {
        { "several pieces, full within the first", TBoundedFile::CopyChunk * 2 + 10, 64 * 1024 },
        { "a small file, full at its end", 6000, 8 * 1024 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString src = sources.filePath(QStringLiteral("photo.jpg"));
        write(src, QByteArray(int(c.size), 'x'));
        QTemporaryDir dir;
        const QString dst = dir.filePath(QStringLiteral("copy.jpg"));
        const auto answer = testsupport::OnTinyDisk(dir.path(), c.disk, [&]() -> std::string {
            {
                QFile old(dst);
                if (!old.open(QIODevice::WriteOnly) || old.write("the photo that was there") < 0)
                    return "the old photo could not be written";
            }
            QString said = QStringLiteral("copied");
            try {
                TBoundedFile::Copy(src, dst);
            } catch (const EFCreateError& e) {
                said = e.Message();
            }
            return testsupport::FullDiskAccount(said, dst, "the photo that was there");
        });
        if (!answer)
            GTEST_SKIP() << "this machine lets no test mount a small disk of its own";
        testsupport::ExpectFullDiskRefused(*answer, dst, "copy.jpg");
    }
}

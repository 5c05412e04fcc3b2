// Print files made several at once: the ends are handed over in the order
// of the jobs whatever order they finish in, within the threads and the
// memory given; the first failure in job order fails the run after the jobs
// before it, and stops the others; a cancelled caller stops every job;
// what a job does on several threads takes only the cores the batch leaves;
// the working buffers the jobs leave waiting go back with the batch.
#include "UAppExceptions.h"
#include "UImageBuffers.h"
#include "UImageCodec.h"
#include "UParallelRows.h"
#include "UPrintFileBatch.h"
#include "UThreadCancel.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the condition holds; false when it never did.
template <class F>
bool waitFor(F&& cond)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs until the job's cancellation check asks it to stop (bounded); false
// when it never did.
bool stopAsked()
{
    return waitFor([] {
        try {
            ThreadCancel::Check();
            return false;
        } catch (const ECancel&) {
            return true;
        }
    });
}

// What ran at once: threads and memory.
struct Gauge {
    std::mutex sync;
    int running = 0;
    int maxRunning = 0;
    qint64 bytes = 0;
    qint64 maxBytes = 0;
    void enter(qint64 b)
    {
        std::lock_guard lk(sync);
        ++running;
        bytes += b;
        maxRunning = std::max(maxRunning, running);
        maxBytes = std::max(maxBytes, bytes);
    }
    void leave(qint64 b)
    {
        std::lock_guard lk(sync);
        --running;
        bytes -= b;
    }
};

class FlagCancel : public ICancelSource {
public:
    bool IsCancelRequested() const override { return flag.load(); }
    std::atomic<bool> flag { false };
};

} // namespace

TEST(PrintFileBatch, EndsComeInJobOrderWithinTheThreadsAndTheMemory)
{
    struct Case {
        const char* name;
        int threads;
        qint64 budget;
        std::vector<qint64> memory;
        int maxRunning; // at most
        qint64 maxBytes; // at most
    };
    const qint64 MB = qint64(1) << 20;
    const Case cases[] = {
        { "one thread: one after the other", 1, 1000 * MB, std::vector<qint64>(6, 10 * MB), 1, 10 * MB },
        { "four threads, memory to spare", 4, 1000 * MB, std::vector<qint64>(9, 10 * MB), 4, 40 * MB },
        { "memory for two at a time", 8, 250 * MB, std::vector<qint64>(7, 100 * MB), 2, 200 * MB },
        { "a job larger than the budget runs alone", 4, 250 * MB, { 100 * MB, 600 * MB, 100 * MB, 100 * MB }, 2,
          600 * MB },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gauge gauge;
        // Whether the first two jobs may run at once.
        const bool together = c.threads > 1 && c.memory[0] + c.memory[1] <= c.budget;
        std::atomic<bool> entered0 { false };
        std::vector<std::atomic<bool>> ended(c.memory.size());
        std::vector<TPrintFileBatch::TJob> jobs;
        for (size_t i = 0; i < c.memory.size(); ++i) {
            TPrintFileBatch::TJob job;
            job.memoryBytes = c.memory[i];
            job.run = [&, i] {
                gauge.enter(c.memory[i]);
                if (i == 0)
                    entered0 = true;
                // When both may run at once the first job ends after the
                // second (the hand-over must still start with it), and the
                // second does not end before the first has started: they
                // overlap whichever thread gets a core first, and a batch
                // that kept them apart fails the waits.
                if (i == 0 && together)
                    EXPECT_TRUE(waitFor([&] { return ended[1].load(); }));
                if (i == 1 && together)
                    EXPECT_TRUE(waitFor([&] { return entered0.load(); }));
                gauge.leave(c.memory[i]);
                ended[i] = true;
            };
            jobs.push_back(std::move(job));
        }
        std::vector<int> order;
        TPrintFileBatch::Run(
            jobs,
            [&](int i) {
                EXPECT_TRUE(ended[size_t(i)].load());
                order.push_back(i);
            },
            c.threads, c.budget);
        std::vector<int> expected(c.memory.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = int(i);
        EXPECT_EQ(order, expected);
        EXPECT_LE(gauge.maxRunning, c.maxRunning);
        EXPECT_LE(gauge.maxBytes, c.maxBytes);
        // The first two ran at once.
        if (together)
            EXPECT_GT(gauge.maxRunning, 1);
    }
}

TEST(PrintFileBatch, TheFirstFailureInJobOrderFailsTheRunAfterTheJobsBeforeItAndStopsTheOthers)
{
    // Job 3 fails while job 4 runs, which is then asked to stop; job 2 fails
    // only after that: the run must still tell job 2's failure, after jobs 0
    // and 1; jobs from 5 on never start.
    std::atomic<bool> running4 { false };
    std::atomic<bool> stopped4 { false };
    std::atomic<int> started { 0 };
    std::vector<TPrintFileBatch::TJob> jobs(9);
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].memoryBytes = 1;
        jobs[i].run = [&, i] {
            ++started;
            if (i == 2) {
                EXPECT_TRUE(waitFor([&] { return stopped4.load(); }));
                throw EUser(QStringLiteral("print 2 failed"));
            }
            if (i == 3) {
                EXPECT_TRUE(waitFor([&] { return running4.load(); }));
                throw Exception(QStringLiteral("print 3 failed"));
            }
            if (i == 4) {
                running4 = true;
                stopped4 = stopAsked();
                ThreadCancel::Check();
            }
        };
    }
    std::vector<int> done;
    try {
        TPrintFileBatch::Run(jobs, [&](int i) { done.push_back(i); }, 3);
        ADD_FAILURE() << "the run did not fail";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("print 2 failed"));
    }
    // The failed job is told too: what it made before it failed counts.
    EXPECT_EQ(done, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(stopped4.load());
    EXPECT_LE(started.load(), 5);
}

// The jobs' working pictures of medium size (a print's planes on its grid)
// wait for reuse while the batch runs; once it has ended, however it ended,
// none is left waiting: a kiosk printer's pages made next do not run on
// top of them.
TEST(PrintFileBatch, TheMediumBuffersTheJobsLeaveWaitingGoBackWithTheBatch)
{
    struct Case {
        const char* name;
        int failing; // the job that fails, -1: none
    } cases[] = { { "every job made", -1 }, { "the fourth job fails", 3 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TPrintFileBatch::TJob> jobs(8);
        std::atomic<qint64> waitingSeen { 0 };
        for (size_t i = 0; i < jobs.size(); ++i) {
            jobs[i].memoryBytes = 1;
            jobs[i].run = [&, i] {
                // Sizes that do not serve one another: each job maps its own.
                QImage plane = TImageBuffers::NewImage(300 + int(i) * 90, 400, QImage::Format_RGB32);
                ASSERT_FALSE(plane.isNull());
                plane.fill(Qt::gray);
                plane = QImage();
                waitingSeen = std::max(waitingSeen.load(), TImageBuffers::IdleMediumBytes());
                if (int(i) == c.failing)
                    throw Exception(QStringLiteral("print failed"));
            };
        }
        try {
            TPrintFileBatch::Run(jobs, [](int) { }, 3);
            EXPECT_EQ(c.failing, -1) << "the run did not fail";
        } catch (const Exception& e) {
            EXPECT_NE(c.failing, -1) << e.Message().toStdString();
        }
        EXPECT_GT(waitingSeen.load(), 0) << "the buffers waited while the batch ran";
        EXPECT_EQ(TImageBuffers::IdleMediumBytes(), 0);
    }
}

TEST(PrintFileBatch, ACancelledCallerStopsEveryRunningJobAndNothingMoreStarts)
{
    FlagCancel caller;
    ThreadCancel::Scope scope(&caller);
    std::atomic<int> started { 0 };
    std::atomic<int> stopped { 0 };
    std::vector<TPrintFileBatch::TJob> jobs(10);
    for (auto& job : jobs) {
        job.memoryBytes = 1;
        job.run = [&] {
            // The third job to run cancels the send.
            if (++started == 3)
                caller.flag = true;
            const bool asked = stopAsked();
            if (asked)
                ++stopped;
            ThreadCancel::Check();
        };
    }
    int done = 0;
    EXPECT_THROW(TPrintFileBatch::Run(jobs, [&](int) { ++done; }, 3), ECancel);
    EXPECT_EQ(started.load(), 3);
    EXPECT_EQ(stopped.load(), 3);
    EXPECT_EQ(done, 0);
}

TEST(PrintFileBatch, APrintHandedOverBeforeTheCancellationCountsAndNoLaterOne)
{
    // Print 0 is made and handed over; print 1 then cancels the send while
    // print 2 may be under way: only print 0 counts as made, and no print
    // from 3 on starts.
    FlagCancel caller;
    ThreadCancel::Scope scope(&caller);
    std::atomic<bool> told0 { false };
    std::atomic<int> laterStarted { 0 };
    std::vector<TPrintFileBatch::TJob> jobs(6);
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].memoryBytes = 1;
        jobs[i].run = [&, i] {
            if (i == 0)
                return;
            if (i == 1) {
                EXPECT_TRUE(waitFor([&] { return told0.load(); }));
                caller.flag = true;
            } else if (i > 2) {
                ++laterStarted;
            }
            EXPECT_TRUE(stopAsked());
            ThreadCancel::Check();
        };
    }
    std::vector<int> done;
    EXPECT_THROW(TPrintFileBatch::Run(
                     jobs,
                     [&](int i) {
                         done.push_back(i);
                         told0 = true;
                     },
                     2),
                 ECancel);
    EXPECT_EQ(done, std::vector<int> { 0 });
    EXPECT_EQ(laterStarted.load(), 0);
}

TEST(PrintFileBatch, WhatAJobDoesOnSeveralThreadsTakesOnlyTheCoresTheWorkersLeave)
{
    // A print draws, decodes and encodes large pictures on several threads
    // of its own; with several prints at once the workers already take
    // cores: the threads at work stay within the cores, a print made alone
    // still gets every core, and the bytes and pixels are those made
    // outside a batch.
    const int cores = QThread::idealThreadCount();
    const int most = std::min(cores, 8);
    QImage picture(1700, 1400, QImage::Format_RGB32); // large enough to be encoded and decoded in bands
    std::mt19937 rng(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / picture.width(), int(rng() % 256), y * 255 / picture.height()));
    const QByteArray encoded = TImageCodec::EncodeJpeg(picture, 92, 300);
    QTemporaryDir dir;
    const QString markers = dir.filePath(QStringLiteral("markers.jpg"));
    ASSERT_TRUE(testsupport::writeAll(markers, encoded));
    const QImage decoded = TImageCodec::LoadFromFile(markers);

    struct Case {
        const char* name;
        int threads;
    };
    const Case cases[] = { { "one print at a time", 1 }, { "two at once", 2 }, { "as many as the cores", cores } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = size_t(c.threads);
        // Every job works while all of them run: no worker has left its
        // core to the others yet.
        std::atomic<int> started { 0 };
        std::atomic<int> finished { 0 };
        std::vector<int> used(n, 0);
        std::vector<QByteArray> bytes(n);
        std::vector<QImage> pixels(n);
        std::vector<TPrintFileBatch::TJob> jobs(n);
        for (size_t i = 0; i < n; ++i)
            jobs[i].run = [&, i] {
                ++started;
                EXPECT_TRUE(waitFor([&] { return started.load() == c.threads; }));
                std::mutex sync;
                std::set<std::thread::id> threads;
                ParallelRows::Run(
                    1024, ParallelRows::kFromPixels,
                    [&](int, int) {
                        std::lock_guard lk(sync);
                        threads.insert(std::this_thread::get_id());
                    },
                    1);
                used[i] = int(threads.size());
                bytes[i] = TImageCodec::EncodeJpeg(picture, 92, 300);
                pixels[i] = TImageCodec::LoadFromFile(markers);
                ++finished;
                EXPECT_TRUE(waitFor([&] { return finished.load() == c.threads; }));
            };
        TPrintFileBatch::Run(jobs, [](int) {}, c.threads);
        int total = 0;
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(used[i], 1);
            total += used[i];
            if (c.threads == 1)
                EXPECT_EQ(used[i], most);
            if (c.threads >= cores)
                EXPECT_EQ(used[i], 1);
            EXPECT_TRUE(bytes[i] == encoded) << "the encoded bytes differ";
            EXPECT_TRUE(pixels[i] == decoded) << "the decoded pixels differ";
        }
        EXPECT_LE(total, std::max(cores, c.threads));
    }
}

// Print files made several at once: the ends are handed over in the order
// of the jobs whatever order they finish in, within the threads and the
// memory given; the first failure in job order fails the run after the jobs
// before it, and stops the others; a cancelled caller stops every job.
#include "UAppExceptions.h"
#include "UPrintFileBatch.h"
#include "UThreadCancel.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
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
        std::vector<std::atomic<bool>> ended(c.memory.size());
        std::vector<TPrintFileBatch::TJob> jobs;
        for (size_t i = 0; i < c.memory.size(); ++i) {
            TPrintFileBatch::TJob job;
            job.memoryBytes = c.memory[i];
            job.run = [&, i] {
                gauge.enter(c.memory[i]);
                // The first job ends after the second whenever both run at
                // once: the hand-over must still start with it.
                if (i == 0 && c.threads > 1 && c.memory[0] + c.memory[1] <= c.budget)
                    EXPECT_TRUE(waitFor([&] { return ended[1].load(); }));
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
        if (c.threads > 1 && c.memory[0] + c.memory[1] <= c.budget)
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

#include "UPrintFileBatch.h"

#include "UAppExceptions.h"
#include "UImageBuffers.h"
#include "UImageTirageData.h"
#include "UParallelRows.h"
#include "UPrintOrder.h"
#include "UThreadCancel.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The bands of a print being encoded on several threads.
constexpr qint64 kEncodeBandsBytes = qint64(32) << 20;

// What the workers and the calling thread share, under sync.
struct TBatchState {
    explicit TBatchState(const std::vector<TPrintFileBatch::TJob>& jobs, ICancelSource* caller)
        : jobs(jobs)
        , caller(caller)
        , ended(jobs.size(), false)
        , errors(jobs.size())
    {
    }

    const std::vector<TPrintFileBatch::TJob>& jobs;
    // The calling thread's cancellation (may be null).
    ICancelSource* const caller;
    std::mutex sync;
    std::condition_variable changed;
    size_t next = 0;
    int running = 0;
    qint64 runningBytes = 0;
    std::vector<bool> ended;
    std::vector<std::exception_ptr> errors;
    // Read by the jobs' cancellation checks without the lock.
    std::atomic<int> firstFailed { INT_MAX };
    std::atomic<bool> stopAll { false };

    bool callerCancelled() const { return caller && caller->IsCancelRequested(); }

    // No job starts once the caller is cancelled, even before the calling
    // thread has seen it and stopped the run.
    bool mayStartMore() const
    {
        return !stopAll.load() && next < jobs.size() && int(next) < firstFailed.load() && !callerCancelled();
    }
};

// A job stops when the caller is cancelled, when the run is given up, or
// when a job before it failed (the jobs before it still end: the run hands
// their files over before it fails).
class TJobCancel : public ICancelSource {
public:
    TJobCancel(const TBatchState& state, int index)
        : fState(state)
        , fIndex(index)
    {
    }
    bool IsCancelRequested() const override
    {
        return fState.stopAll.load() || fIndex > fState.firstFailed.load() || fState.callerCancelled();
    }

private:
    const TBatchState& fState;
    int fIndex;
};

void workerLoop(TBatchState& s, qint64 budget, ParallelRows::TCoreShare& cores)
{
    // Each worker takes a core; what its print decodes, draws and encodes
    // on several threads only takes the cores no worker holds. A worker
    // that has nothing more to make leaves its core to the prints still
    // being made.
    ParallelRows::TShareScope share(&cores);
    struct TLeave {
        ParallelRows::TCoreShare& cores;
        ~TLeave() { cores.GiveBack(1); }
    } leave { cores };
    for (;;) {
        size_t index = 0;
        qint64 bytes = 0;
        {
            std::unique_lock lk(s.sync);
            // The next job waits for memory, unless nothing runs: a job
            // larger than the budget then runs alone.
            s.changed.wait(lk, [&] {
                return !s.mayStartMore() || s.running == 0
                    || s.runningBytes + s.jobs[s.next].memoryBytes <= budget;
            });
            if (!s.mayStartMore())
                return;
            index = s.next++;
            bytes = s.jobs[index].memoryBytes;
            ++s.running;
            s.runningBytes += bytes;
        }
        std::exception_ptr error;
        {
            TJobCancel cancel(s, int(index));
            ThreadCancel::Scope scope(&cancel);
            try {
                s.jobs[index].run();
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            std::lock_guard lk(s.sync);
            --s.running;
            s.runningBytes -= bytes;
            s.ended[index] = true;
            s.errors[index] = error;
            if (error && int(index) < s.firstFailed.load())
                s.firstFailed.store(int(index));
        }
        s.changed.notify_all();
    }
}

} // namespace

qint64 TPrintFileBatch::PrintMemoryEstimate(QSizeF photoPixels)
{
    const qint64 pixels = qint64(std::max(0.0, photoPixels.width())) * qint64(std::max(0.0, photoPixels.height()));
    return pixels * 4 + kEncodeBandsBytes;
}

void TPrintFileBatch::Run(const std::vector<TJob>& jobs, const std::function<void(int)>& done, int threads,
                          qint64 budget)
{
    if (jobs.empty())
        return;
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    threads = std::clamp(threads, 1, int(jobs.size()));
    // The smaller working buffers the workers left waiting for reuse (a
    // print's planes on its grid, several prints at once) go back to the
    // system with the batch, however it ends: what comes next (a kiosk
    // printer's pages, the uploads) does not run on top of them.
    const std::shared_ptr<void> mediumGiveBack(nullptr, [](void*) { TImageBuffers::IdleMediumRelease(); });
    // The print-size buffers of one print serve the next.
    TImageBufferReuse reuse;
    TBatchState s(jobs, ThreadCancel::CurrentSource());
    ParallelRows::TCoreShare cores(QThread::idealThreadCount() - threads);
    std::vector<std::thread> workers;
    // Every way out (a failure, a cancellation, a failed hand-over) first
    // stops and waits for the workers: a job never outlives the run that
    // handed it what it works on.
    auto stopWorkers = [&] {
        s.stopAll.store(true);
        s.changed.notify_all();
        for (std::thread& t : workers)
            if (t.joinable())
                t.join();
    };
    try {
        for (int i = 0; i < threads; ++i)
            workers.emplace_back(workerLoop, std::ref(s), budget, std::ref(cores));
        // A cancelled caller is told of no more jobs: the prints handed over
        // before the cancellation count as made, no later one does, however
        // far the workers got. The caller's cancellation is polled here too:
        // the calling thread is the one its queue knows.
        const auto stopIfCancelled = [&](std::unique_lock<std::mutex>& lk) {
            if (!s.callerCancelled())
                return;
            lk.unlock();
            stopWorkers();
            ThreadCancel::Check();
            throw ECancel();
        };
        for (size_t i = 0; i < jobs.size(); ++i) {
            std::exception_ptr error;
            {
                std::unique_lock lk(s.sync);
                stopIfCancelled(lk);
                while (!s.ended[i]) {
                    s.changed.wait_for(lk, std::chrono::milliseconds(50));
                    stopIfCancelled(lk);
                }
                error = s.errors[i];
            }
            done(int(i));
            if (error)
                std::rethrow_exception(error);
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
    stopWorkers();
}

QStringList TPrintFileBatch::OrderPrintFiles(IMainFrame* main, TPrintOrder& order, bool direct,
                                             const TPrintFileSteps& steps, int threads)
{
    struct TPhotoWork {
        TImageTirageGroupData* group = nullptr;
        std::vector<TImageTirageData*> formats;
        QStringList files;
    };
    std::vector<TImageTirageGroupData*> groups;
    std::vector<TPhotoWork> work;
    // The names hold the time to the millisecond and are chosen before any
    // file is written: one already given here is taken as well.
    QSet<QString> chosen;
    const auto taken = [&](const QString& path) { return chosen.contains(path); };
    for (TImageTirageGroupData* group : order.ImagesSelectionneesTirage()) {
        groups.push_back(group);
        TPhotoWork photo;
        photo.group = group;
        for (TImageTirageData* format : group->LstFormats()) {
            if (format->IsDirectPrint() != direct)
                continue;
            chosen.insert(format->ImageTransfoPathChoose(main, direct, taken));
            photo.formats.push_back(format);
        }
        if (!photo.formats.empty())
            work.push_back(std::move(photo));
    }

    std::vector<TJob> jobs;
    jobs.reserve(work.size());
    for (TPhotoWork& photo : work) {
        TJob job;
        TOrderImageBase* source = photo.group->Image();
        job.memoryBytes = PrintMemoryEstimate(source ? source->ImageSize() : QSizeF());
        job.run = [&photo, &steps] {
            for (TImageTirageData* format : photo.formats)
                photo.files << steps.make(*format);
        };
        jobs.push_back(std::move(job));
    }

    QStringList files;
    size_t groupNo = 0;
    // Every group's turn comes in order, as when the prints are made one
    // after the other; a group's files are told once its photo is done.
    const auto reachGroup = [&](TImageTirageGroupData* until) {
        while (groupNo < groups.size()) {
            TImageTirageGroupData* group = groups[groupNo++];
            if (steps.groupReached)
                steps.groupReached(*group);
            if (group == until)
                return;
        }
    };
    Run(
        jobs,
        [&](int i) {
            reachGroup(work[size_t(i)].group);
            for (const QString& file : work[size_t(i)].files) {
                files << file;
                if (steps.fileMade)
                    steps.fileMade(file, int(files.size()));
            }
        },
        threads);
    reachGroup(nullptr);
    return files;
}

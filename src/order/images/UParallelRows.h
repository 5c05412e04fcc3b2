#pragma once
// Row-wise work on a large picture spread over several threads.
//
// A print-sized picture (tens of megapixels) is worked on in horizontal
// bands, one thread per band up to the machine's cores (at most 8); a small
// one (a thumbnail, which is made on a worker beside other workers) stays on
// the calling thread. The job must only touch its own rows.
//
// Where several pictures are made at once (the print files of an order),
// their threads already take the cores: each row-wise job (drawing, decoding,
// encoding) then uses its own thread and only the cores that are left, so
// the machine never has more threads at work than cores.
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ParallelRows {

// Pictures from this many pixels on are shared out.
constexpr qint64 kFromPixels = qint64(4) << 20;

// The most threads one row-wise job uses.
inline int MostThreads()
{
    return std::max(1, std::min(QThread::idealThreadCount(), 8));
}

// The cores left free by threads that each make a picture of their own: a
// row-wise job on one of them borrows from it what it may use beside its own
// thread, and gives it back when it ends.
class TCoreShare {
public:
    explicit TCoreShare(int spare)
        : fSpare(std::max(0, spare))
    {
    }
    TCoreShare(const TCoreShare&) = delete;
    TCoreShare& operator=(const TCoreShare&) = delete;

    // Takes up to `wanted` cores; how many it got (0 when none is free).
    int Borrow(int wanted)
    {
        int free = fSpare.load();
        while (free > 0 && wanted > 0) {
            const int taken = std::min(free, wanted);
            if (fSpare.compare_exchange_weak(free, free - taken))
                return taken;
        }
        return 0;
    }
    void GiveBack(int cores) { fSpare.fetch_add(std::max(0, cores)); }

private:
    std::atomic<int> fSpare;
};

namespace Detail {
inline thread_local TCoreShare* tShare = nullptr;
}

// Puts the row-wise jobs of the calling thread under a share for its life.
class TShareScope {
public:
    explicit TShareScope(TCoreShare* share)
        : fPrevious(Detail::tShare)
    {
        Detail::tShare = share;
    }
    ~TShareScope() { Detail::tShare = fPrevious; }
    TShareScope(const TShareScope&) = delete;
    TShareScope& operator=(const TShareScope&) = delete;

private:
    TCoreShare* fPrevious;
};

// The threads a row-wise job on the calling thread may use, at most `most`:
// outside a share that many; under one its own thread and the cores it could
// borrow, given back when this ends.
class TThreads {
public:
    explicit TThreads(int most = MostThreads())
        : fShare(Detail::tShare)
    {
        most = std::max(1, most);
        if (!fShare) {
            fCount = most;
            return;
        }
        fBorrowed = fShare->Borrow(most - 1);
        fCount = 1 + fBorrowed;
    }
    ~TThreads()
    {
        if (fShare)
            fShare->GiveBack(fBorrowed);
    }
    TThreads(const TThreads&) = delete;
    TThreads& operator=(const TThreads&) = delete;

    int Count() const { return fCount; }

private:
    TCoreShare* fShare;
    int fBorrowed = 0;
    int fCount = 1;
};

// Calls job(y0, y1) for bands of rows covering [0, rows); a picture of
// `pixels` pixels below kFromPixels is one band, on the calling thread. Each
// band has at least minBandRows rows. An exception of a band is raised again
// on the calling thread once every band has ended.
template<typename Job>
void Run(int rows, qint64 pixels, const Job& job, int minBandRows = 64)
{
    if (pixels < kFromPixels) {
        job(0, rows);
        return;
    }
    const TThreads cores(std::min(MostThreads(), std::max(1, rows / std::max(1, minBandRows))));
    const int bands = cores.Count();
    if (bands <= 1) {
        job(0, rows);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(size_t(bands));
    std::mutex failureLock;
    std::exception_ptr failure;
    auto band = [&](int y0, int y1) {
        try {
            job(y0, y1);
        } catch (...) {
            std::lock_guard<std::mutex> g(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    for (int i = 0; i < bands; ++i) {
        const int y0 = int(qint64(rows) * i / bands);
        const int y1 = int(qint64(rows) * (i + 1) / bands);
        try {
            threads.emplace_back(band, y0, y1);
        } catch (const std::system_error&) {
            band(y0, y1); // no thread to be had: this band on the calling thread
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace ParallelRows

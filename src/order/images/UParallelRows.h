#pragma once
// Row-wise work on a large picture spread over several threads.
//
// A print-sized picture (tens of megapixels) is worked on in horizontal
// bands, one thread per band up to the machine's cores (at most 8); a small
// one (a thumbnail, which is made on a worker beside other workers) stays on
// the calling thread. The job must only touch its own rows.
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ParallelRows {

// Pictures from this many pixels on are shared out.
constexpr qint64 kFromPixels = qint64(4) << 20;

// Calls job(y0, y1) for bands of rows covering [0, rows); a picture of
// `pixels` pixels below kFromPixels is one band, on the calling thread. Each
// band has at least minBandRows rows. An exception of a band is raised again
// on the calling thread once every band has ended.
template<typename Job>
void Run(int rows, qint64 pixels, const Job& job, int minBandRows = 64)
{
    const int bands = pixels < kFromPixels
        ? 1
        : std::clamp(std::min(QThread::idealThreadCount(), 8), 1, std::max(1, rows / std::max(1, minBandRows)));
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

// The bitmap cache under a scrolling thumbnail grid.
//
// 2,000 photo sources (24 generated 1600 x 1200 JPEG files, each source its
// own picture as far as the cache knows) are shown as 640 x 480 thumbnails
// in a grid of 5 columns with 4 rows visible. A control paints the visible
// window in passes bracketed by controlStartUse/controlEndUse, asking each
// thumbnail with IsBitmapLoaded on one of 4 worker queues and itself as the
// notification; the main thread's event loop delivers the notifications.
//
// Three phases:
//  - flick: the grid scrolls one row every pass, a pass every 4 ms, top to
//    bottom: most thumbnails leave the window before their decode starts, and
//    their builds should be cancelled;
//  - browse: the grid moves one row at a time once every visible thumbnail
//    is there (decode throughput), paired in rounds (bench/BenchPairs.h) with
//    the same row protocol without the cache: the thumbnails a row needs are
//    decoded by the same call on the same 4 worker queues, each telling the
//    main thread when it is done, and the next row starts when the row's
//    thumbnails are all there. Printed: both throughputs and the median of
//    the per-round ratios (cache / without), and the CPU time (all threads)
//    per thumbnail against the reduced decode alone (the codec asked for the
//    size its decoder reaches without scaling: 800 x 600, on the same
//    worker queues), both in the same rounds;
//  - back: the same, bottom to top over the last 60 rows (hit rate of the
//    recently shown thumbnails).
// Printed besides: hit rate (thumbnails already there when a pass asks for
// them), builds asked and cancelled, the stale requests of the flick (source
// gone from the view before its thumbnail came) and how many of them were
// dropped before their build started, peak weight of the cache against its
// bound, peak resident memory of the process.
//
//   bench_bitmapcache [--pair_rounds=N] [sources=2000]
#include "BenchPairs.h"
#include "UImageCodec.h"
#include "UOrderBitmapCache.h"
#include "UThreadTaskQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <type_traits>
#include <vector>

namespace {

constexpr int kFiles = 24;
constexpr int kCols = 5;
constexpr int kRowsVisible = 4;
constexpr int kThumbW = 640;
constexpr int kThumbH = 480;
constexpr int kQueues = 4;

template <class T>
T defaultValue()
{
    if constexpr (!std::is_void_v<T>)
        return T {};
}

class DefaultMainFrame : public IMainFrame {
public:
#define KIOSK_MAINFRAME_OP(Policy, Result, Name, Params, Args) \
    Result Name Params override { return defaultValue<Result>(); }
#include "UMainFrameIntfOps.h"
#undef KIOSK_MAINFRAME_OP
};

class BenchMain : public DefaultMainFrame {
public:
    TOrderBitmapCache* fCache = nullptr;
    std::atomic<qint64> fPeak { 0 };
    void OnBitmapCacheSizeChanged() override
    {
        // Called with the cache lock held: reading the total is safe here.
        const qint64 v = fCache ? fCache->CacheSizeActual() : 0;
        if (v > fPeak.load())
            fPeak.store(v);
    }
};

std::atomic<int> gBuildsStarted { 0 };
std::atomic<int> gBuildsDone { 0 };
// The flick's window: its first source, and the builds that ended after
// their source had left it.
std::atomic<int> gFirstShown { 0 };
std::atomic<int> gBuildsLate { 0 };

class PhotoSource : public TImageSource {
public:
    PhotoSource(QString path, int index) : fPath(std::move(path)), fIndex(index) { }
    ~PhotoSource() override { ImageCacheDetach(); }
    QSizeF ImageSize() override { return QSizeF(1600, 1200); }
    QSizeF ImageSizeForMax(int w, int h, TOrderBitmapMode) override
    {
        return QSizeF(1600, 1200).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
    }
    void onAsyncBitmapBuild(IMainFrame*, int w, int h, TOrderBitmapMode, QImage& surface) override
    {
        gBuildsStarted.fetch_add(1);
        TThreadTaskQueueWithoutThread::CheckCancel();
        surface = TImageCodec::LoadFromFile(fPath, w, h);
        const int first = gFirstShown.load();
        if (fIndex < first || fIndex >= first + kCols * kRowsVisible)
            gBuildsLate.fetch_add(1);
        gBuildsDone.fetch_add(1);
    }
    QString DebugLabel() override { return fPath; }

private:
    QString fPath;
    int fIndex;
};

class GridControl : public QObject, public IOrderBitmapNotif {
public:
    void OnOrderBitmapLoaded(const IOrderBitmapRef&) override { ++fNotified; }
    int fNotified = 0;
};

struct Totals {
    qint64 asks = 0;
    qint64 hits = 0;
};

long minorFaults()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

qint64 peakRssKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = benchpairs::takeRounds(argc, argv, 9);
    QGuiApplication app(argc, argv);
    const int nSources = argc > 1 ? std::max(kCols * kRowsVisible * 2, atoi(argv[1])) : 2000;

    QTemporaryDir dir;
    std::vector<QString> files;
    std::mt19937 rng(7);
    for (int i = 0; i < kFiles; ++i) {
        QImage img(1600, 1200, QImage::Format_RGB32);
        QPainter p(&img);
        for (int k = 0; k < 40; ++k)
            p.fillRect(int(rng() % 1500), int(rng() % 1100), 200, 150, QColor::fromRgb(rng() & 0xffffff));
        p.end();
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        TImageCodec::SaveToFile(img, path, 90);
        files.push_back(path);
    }

    BenchMain main;
    TOrderBitmapCache cache(&main);
    main.fCache = &cache;
    std::vector<std::unique_ptr<TThreadTaskQueue>> queues;
    for (int i = 0; i < kQueues; ++i)
        queues.push_back(std::make_unique<TThreadTaskQueue>(&app, &main, QStringLiteral("Photo Queue %1").arg(i)));
    std::vector<std::unique_ptr<PhotoSource>> sources;
    for (int i = 0; i < nSources; ++i)
        sources.push_back(std::make_unique<PhotoSource>(files[size_t(i % kFiles)], i));
    std::vector<char> asked(size_t(nSources), 0);
    qint64 buildsAsked = 0;

    GridControl ctrl;
    const int rows = (nSources + kCols - 1) / kCols;
    // One paint pass with the window's top row at `top`; true when every
    // visible thumbnail was there.
    auto paint = [&](int top, Totals& t) {
        bool all = true;
        cache.controlStartUse(&ctrl);
        for (int r = top; r < std::min(rows, top + kRowsVisible); ++r)
            for (int c = 0; c < kCols; ++c) {
                const int i = r * kCols + c;
                if (i >= nSources)
                    break;
                auto bmp = cache.Access(sources[size_t(i)].get(), kThumbW, kThumbH, TOrderBitmapMode::obm_sizeMax);
                ++t.asks;
                if (bmp->IsBitmapLoaded(queues[size_t(i % kQueues)].get(), &ctrl, false)) {
                    ++t.hits;
                    (void)bmp->Bitmap();
                } else {
                    all = false;
                    if (!asked[size_t(i)]) {
                        asked[size_t(i)] = 1;
                        ++buildsAsked;
                    }
                }
            }
        cache.controlEndUse(&ctrl, true);
        return all;
    };
    // Waits for the next event, at most 5 ms, as the main thread's event loop
    // waits between paints. (The overload of processEvents with a time does
    // not wait: a loop around it would keep a core busy.)
    auto waitForEvents = [] {
        QTimer::singleShot(5, [] { });
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    auto drain = [&] {
        for (auto& q : queues)
            q->waitEnd();
        QCoreApplication::processEvents();
    };

    // Flick.
    Totals flick;
    QElapsedTimer timer;
    timer.start();
    for (int top = 0; top + kRowsVisible <= rows; ++top) {
        gFirstShown.store(top * kCols);
        paint(top, flick);
        QElapsedTimer pass;
        pass.start();
        while (pass.elapsed() < 4)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const qint64 flickMs = timer.elapsed();
    // Builds still running when the flick ends count as late.
    gFirstShown.store(-kCols * kRowsVisible);
    cache.controlDestroyed(&ctrl);
    drain();
    const int flickStarted = gBuildsStarted.load();
    const qint64 flickAsked = buildsAsked;
    const int late = gBuildsLate.load();
    // A stale request: its source left the view before its bitmap was there;
    // either its build was dropped before it started, or it ran for nothing.
    const qint64 cancelled = flickAsked - flickStarted;
    const qint64 stale = cancelled + late;
    std::printf("flick: %d rows in %lld ms; builds asked %lld, started %d (%d of them done after their source had "
                "left the view)\n       stale requests %lld: dropped before their build started %lld (%.1f%%)\n",
                rows, (long long)flickMs, (long long)flickAsked, flickStarted, late, (long long)stale,
                (long long)cancelled, stale > 0 ? 100.0 * double(cancelled) / double(stale) : 0.0);

    // Browse, paired with the same rows without the cache: each round takes
    // the next stretch of rows, new to the cache (which keeps what it holds,
    // as it does while a customer browses, and drops the oldest to stay
    // within its bound).
    Totals browse;
    // Only the first pass over a window position counts for the hit rate;
    // the passes that follow wait for the decodes.
    auto showRow = [&](int top, Totals& t) {
        bool all = paint(top, t);
        while (!all) {
            waitForEvents();
            Totals again;
            all = paint(top, again);
        }
    };
    cache.ClearAll();
    const int stretch = std::max(1, std::min(24, (rows - kRowsVisible) / (2 * (rounds + 1)) - kRowsVisible));
    int stretchTop = 0;
    int cacheDecodes = 0;
    double cacheCpu = 0;
    long cacheFaults = 0;
    int withoutDecodes = 0;
    double withoutCpu = 0;
    int withoutCalls = 0;
    auto nextStretch = [&] {
        // A gap of a window between stretches: none starts on rows shown.
        const int top = stretchTop;
        stretchTop = stretchTop + 2 * (stretch + kRowsVisible) <= rows ? stretchTop + stretch + kRowsVisible : 0;
        return top;
    };
    int cacheTop = 0;
    int withoutTop = 0;
    // The first call of each side is the warm-up (the cache fills its
    // memory then): its CPU and faults are not counted.
    int cacheCalls = 0;
    std::vector<double> cacheCpuRounds;
    std::vector<double> reducedCpuRounds;
    auto withCache = [&] {
        const int done0 = gBuildsDone.load();
        const double cpu0 = cpuSeconds();
        const long faults0 = minorFaults();
        QElapsedTimer t;
        t.start();
        for (int top = cacheTop; top < cacheTop + stretch; ++top)
            showRow(top, browse);
        const double s = t.nsecsElapsed() / 1e9;
        const int n = gBuildsDone.load() - done0;
        if (cacheCalls++ > 0) {
            cacheCpu += cpuSeconds() - cpu0;
            cacheFaults += minorFaults() - faults0;
            cacheDecodes += n;
            cacheCpuRounds.push_back((cpuSeconds() - cpu0) / std::max(1, n));
        }
        return s / std::max(1, n);
    };
    // The same rows without the cache: a row's missing thumbnails go to the
    // same queues as above and tell the main thread when they are done.
    auto withoutCache = [&] {
        const double cpu0 = cpuSeconds();
        std::vector<char> made(size_t(nSources), 0);
        int pending = 0;
        int n = 0;
        QElapsedTimer t;
        t.start();
        for (int top = withoutTop; top < withoutTop + stretch; ++top) {
            for (int r = top; r < std::min(rows, top + kRowsVisible); ++r)
                for (int c = 0; c < kCols; ++c) {
                    const int i = r * kCols + c;
                    if (i >= nSources || made[size_t(i)])
                        continue;
                    made[size_t(i)] = 1;
                    ++pending;
                    ++n;
                    PhotoSource* src = sources[size_t(i)].get();
                    queues[size_t(i % kQueues)]->AddCall([src, &ctrl, &pending] {
                        QImage surface;
                        src->onAsyncBitmapBuild(nullptr, kThumbW, kThumbH, TOrderBitmapMode::obm_sizeMax, surface);
                        QMetaObject::invokeMethod(&ctrl, [&pending] { --pending; }, Qt::QueuedConnection);
                    });
                }
            while (pending > 0)
                waitForEvents();
        }
        if (withoutCalls++ > 0) {
            withoutDecodes += n;
            withoutCpu += cpuSeconds() - cpu0;
        }
        return t.nsecsElapsed() / 1e9 / std::max(1, n);
    };
    // The reduced decode alone: the decoder's own reduction of the same
    // files (1/2: 800 x 600), nothing scaled after it, on the same 4 worker
    // queues at once (the CPU time of a decode depends on what runs beside
    // it: the workers share the cores).
    int reducedCalls = 0;
    auto reducedAlone = [&] {
        const int n = 4 * kFiles;
        int pending = n;
        const double cpu0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) {
            const QString path = files[size_t(i % kFiles)];
            queues[size_t(i % kQueues)]->AddCall([path, &ctrl, &pending] {
                (void)TImageCodec::LoadFromFile(path, 800, 600);
                QMetaObject::invokeMethod(&ctrl, [&pending] { --pending; }, Qt::QueuedConnection);
            });
        }
        while (pending > 0)
            waitForEvents();
        if (reducedCalls++ > 0)
            reducedCpuRounds.push_back((cpuSeconds() - cpu0) / n);
        return t.nsecsElapsed() / 1e9 / n;
    };
    const benchpairs::Rounds r = benchpairs::run(rounds, {
        [&] {
            cacheTop = nextStretch();
            return withCache();
        },
        [&] {
            withoutTop = nextStretch();
            return withoutCache();
        },
        reducedAlone,
    });
    std::vector<double> cpuRatios;
    for (size_t i = 0; i < std::min(cacheCpuRounds.size(), reducedCpuRounds.size()); ++i)
        cpuRatios.push_back(cacheCpuRounds[i] / reducedCpuRounds[i]);
    // Throughput: thumbnails per second, the inverse of the time per one.
    std::printf("browse, %d rounds of %d rows (%d worker queues): with the cache %.0f thumbnails/s, the same rows "
                "without the cache %.0f thumbnails/s (medians); cache / without, median of the pair ratios of "
                "throughput: %.2f; hit rate %.1f%%; load average %.1f\n",
                rounds, stretch, kQueues, 1.0 / r.medianTime(0), 1.0 / r.medianTime(1), 1.0 / r.medianRatio(0, 1),
                100.0 * double(browse.hits) / double(std::max<qint64>(1, browse.asks)), benchpairs::loadAverage());
    const double perThumb = benchpairs::median(cacheCpuRounds);
    std::printf("        CPU per thumbnail (all threads): with the cache %.2f ms (%.0f page faults), without it %.2f ms, "
                "the reduced decode alone %.2f ms (medians); with the cache / reduced decode alone, median of the "
                "pair ratios: %.2f\n",
                perThumb * 1000, double(cacheFaults) / std::max(1, cacheDecodes),
                withoutCpu / std::max(1, withoutDecodes) * 1000, benchpairs::median(reducedCpuRounds) * 1000,
                benchpairs::median(cpuRatios));
    std::fflush(stdout);

    // The bottom of the grid shown with the cache, for the way back.
    {
        cache.ClearAll();
        Totals down;
        for (int top = std::max(0, rows - kRowsVisible - 64); top + kRowsVisible <= rows; ++top)
            showRow(top, down);
    }
    Totals back;
    const int doneBack = gBuildsDone.load();
    const int backRows = std::min(60, rows - kRowsVisible);
    for (int top = rows - kRowsVisible; top >= rows - kRowsVisible - backRows; --top)
        showRow(top, back);
    std::printf("back: %d rows up, %d decodes again; hit rate %.1f%% (cache holds %d items, bound %d)\n",
                backRows, gBuildsDone.load() - doneBack, 100.0 * double(back.hits) / double(back.asks),
                cache.ItemCountActual(), cache.ItemCountMax());

    cache.controlDestroyed(&ctrl);
    drain();
    std::printf("cache weight: peak %.1f MiB, bound %.1f MiB (may exceed it by the items built between two "
                "accesses); now %.1f MiB, %d items\n",
                double(main.fPeak.load()) / 1048576.0, double(cache.CacheSizeMax()) / 1048576.0,
                double(cache.CacheSizeActual()) / 1048576.0, cache.ItemCountActual());
    std::printf("process peak resident memory: %.1f MiB\n", double(peakRssKb()) / 1024.0);

    cache.ClearAll();
    queues.clear();
    sources.clear();
    return 0;
}

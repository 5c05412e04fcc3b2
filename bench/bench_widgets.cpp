// The variable-size list under a large feed: a list view of 1280 x 800
// (standard item size for its width) receives 10,000, 50,000 and 200,000
// items, and its timer ticks lay them out in batches on the main thread.
//
// First, for each size, the feed into the tree in two orders, paired in the
// same run: the names sorted (the best case of the tree's sorted children)
// and shuffled (as a card's or a phone's folder order gives them), each into
// a fresh list, the order of the two changing from round to round. Printed:
// the median time of each and per name (a linear feed keeps it), the median
// and the spread of the per-round ratio shuffled / sorted (aim: 1.3 at most).
//
// Printed then for each size: the time to add the items to the tree; the layout
// ticks (how many, median and worst time of one tick: the worst stall of the
// screen) and the time from the first tick to the final content height; the
// resident memory per element (tree and layout); the paint of one scroll
// frame (the viewport rendered after a scroll of a third of a row, median and
// worst of 60 frames). The list paints each element as a filled rectangle
// with its title, as the test list view does: the thumbnails' own painting
// is not part of it. Each figure comes with the load average of the machine.
//
// Then the same sizes fed as the kiosk feeds them: a worker thread adds the
// items one by one (the photo-source feed) while the main thread runs its
// event loop, the list's own timer laying them out; a 1 ms heartbeat timer on
// the main thread measures its stalls, in the names' two orders. Printed:
// the longest stall as the customer sees it (the raw gap between two
// heartbeats less the 1 ms interval) and its 99th percentile, beside the
// machine's reference measured meanwhile on the same cores: a bare thread
// on each core that only sleeps 1 ms at a time, and how late the machine
// wakes it (longest and 99th percentile of them all, and the longest of
// each core). The aim: the longest stall no more than 8 ms beyond the
// reference's longest lateness. Then the same stall without
// the time the main thread only waited for a core (what the program itself
// did), the time to the final layout; then how much of the longest stall the main thread slept
// (neither ran nor waited for a core: a wait for the tree's lock or for
// Qt's paint threads) and its longest sleep; and the longest time the main
// thread waited for the tree's lock, as the lock itself measured it. Beside
// the main thread's longest processor time between two heartbeats, the
// longest processor time of one event it dispatched, and what that event
// was (the layout's timer, a paint): a gap's time that no event accounts
// for is none of the program's steps.
//
// With --load N the program first starts N busy processes (each in a
// session of its own, as another program of the machine would be) on the
// cores it may use itself (run it under taskset to choose them), and stops
// them at the end: the kiosk loading its own cores with print renders and
// the bitmap cache's queues. N = twice the cores is the loaded kiosk.
//
//   bench_widgets [--load N] [--pair_rounds=N] [--pairs-only] [sizes...]
//   (default sizes 10000 50000 200000, 5 rounds of the paired feeds;
//   --pairs-only: the paired feeds and nothing else)
#include "BenchPairs.h"
#include "BenchSleepers.h"
#include "WidgetsFakes.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

qint64 residentKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double benchQuantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

// Nanoseconds this thread has spent ready to run but waiting for a core
// (the second field of its schedstat); -1 when the system does not tell.
qint64 runQueueWaitNs()
{
    static thread_local int fd = ::open(
        (std::string("/proc/self/task/") + std::to_string(::gettid()) + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[128];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return -1;
    buf[n] = 0;
    unsigned long long run = 0;
    unsigned long long wait = 0;
    if (std::sscanf(buf, "%llu %llu", &run, &wait) != 2)
        return -1;
    return qint64(wait);
}

// CPU time of this thread, in nanoseconds.
qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double loadAverage()
{
    double load[3] = {};
    return getloadavg(load, 3) < 0 ? -1 : load[0];
}

// Threads of the whole machine running or ready to run right now (the load
// average trails a load that has just begun); -1 when unknown.
int runnableNow()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c, running;
    if (!(f >> a >> b >> c >> running))
        return -1;
    return std::atoi(running.c_str());
}

// The application, timing each event the main thread dispatches (those it
// dispatches within another count in the outer one) while a fed run asks:
// the longest one in processor time and what it was. Before each of them it
// calls the run's beforeEvent (the first event after the loop's wait is
// where that wait ended).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Longest {
        double cpuMs = 0;
        std::string what;
    };
    void startTiming(std::function<void()> beforeEvent)
    {
        fLongest = Longest();
        fBeforeEvent = std::move(beforeEvent);
        fTiming = true;
    }
    Longest stopTiming()
    {
        fTiming = false;
        fBeforeEvent = nullptr;
        return fLongest;
    }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!fTiming || fDepth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (fBeforeEvent)
            fBeforeEvent();
        const int type = int(event->type());
        ++fDepth;
        const qint64 before = threadCpuNs();
        const bool done = QApplication::notify(receiver, event);
        const double ms = double(threadCpuNs() - before) / 1e6;
        --fDepth;
        if (ms > fLongest.cpuMs) {
            fLongest.cpuMs = ms;
            fLongest.what = std::string(receiver->metaObject()->className()) + ", event type " + std::to_string(type);
            if (const auto* timer = qobject_cast<const QTimer*>(receiver))
                fLongest.what += ", a timer of " + std::to_string(timer->interval()) + " ms";
        }
        return done;
    }

private:
    bool fTiming = false;
    int fDepth = 0;
    Longest fLongest;
    std::function<void()> fBeforeEvent;
};

// The names "00000" ... of count items, sorted or shuffled (the same
// shuffle in every run). Each name is made in the order of the feed, as a
// folder's listing reads them one after the other: names made sorted and
// then shuffled would lie in memory in another order than they come, and a
// shuffled feed would pay a cold read of each name that no folder listing
// costs.
std::vector<QString> feedNames(int count, bool shuffled)
{
    std::vector<int> order(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = i;
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937(20261214));
    std::vector<QString> names;
    names.reserve(size_t(count));
    for (int i : order)
        names.push_back(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
    return names;
}

void feedNamed(const IQzguiVarSizeRoot& root, const std::vector<QString>& names)
{
    for (const QString& id : names)
        root->itemByPath(id, vf_createIfNot)->InitializationEnd();
}

// The feed into the tree, sorted against shuffled, paired round by round.
void runFeedPairs(int count, int rounds)
{
    const std::vector<QString> sorted = feedNames(count, false);
    const std::vector<QString> shuffled = feedNames(count, true);
    auto feed = [](const std::vector<QString>& names) {
        auto view = std::make_unique<TTestListView>();
        view->resize(1280, 800);
        QElapsedTimer t;
        t.start();
        feedNamed(view->RootFolder(), names);
        const double ms = t.nsecsElapsed() / 1e6;
        view.reset();
        return ms;
    };
    const benchpairs::Rounds r
        = benchpairs::run(rounds, { [&] { return feed(sorted); }, [&] { return feed(shuffled); } });
    const std::vector<double> ratios = r.ratios(1, 0);
    std::printf("%d names fed into the tree (load average %.1f, %d rounds): sorted %.1f ms (%.2f us per name), "
                "shuffled %.1f ms (%.2f us per name); shuffled / sorted %.2f (spread %.2f-%.2f; aim: 1.3 at most)\n",
                count, benchpairs::loadAverage(), rounds, r.medianTime(0), r.medianTime(0) * 1000 / count,
                r.medianTime(1), r.medianTime(1) * 1000 / count, benchpairs::median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
}

void run(int count)
{
    const qint64 rssBefore = residentKb();
    TTestListView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(1280, 800);
    view.show();
    view.settle();

    QElapsedTimer t;
    t.start();
    addItems(view.RootFolder(), count);
    const double feedMs = t.nsecsElapsed() / 1e6;

    std::vector<double> ticks;
    QElapsedTimer total;
    total.start();
    do {
        QElapsedTimer one;
        one.start();
        view.onTimer();
        ticks.push_back(one.nsecsElapsed() / 1e6);
    } while ((view.isLayoutPending() || view.RootFolder()->isSizeToCalc()) && ticks.size() < 100000);
    const double layoutMs = total.nsecsElapsed() / 1e6;
    const qint64 rssAfter = residentKb();

    // Scroll frames: a third of a row each, from the middle of the list.
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    int y = bar->maximum() / 2;
    std::vector<double> paints;
    for (int i = 0; i < 60; ++i) {
        y = std::min(bar->maximum(), y + 70);
        view.setScrollOffset(QPointF(0, y));
        QElapsedTimer p;
        p.start();
        QPainter painter(&frame);
        view.viewport()->render(&painter);
        painter.end();
        paints.push_back(p.nsecsElapsed() / 1e6);
    }

    std::printf("%d items (load average %.1f):\n", count, loadAverage());
    std::printf("  feed into the tree: %.1f ms\n", feedMs);
    std::printf("  layout: %zu ticks, median %.2f ms, worst %.2f ms; final content height %.0f px after %.1f ms\n",
                ticks.size(), median(ticks), *std::max_element(ticks.begin(), ticks.end()), view.contentHeight(),
                layoutMs);
    std::printf("  memory: %.0f bytes per element (resident, tree and layout)\n",
                double(rssAfter - rssBefore) * 1024.0 / count);
    std::printf("  paint of one scroll frame (%dx%d): median %.2f ms, worst %.2f ms\n", frame.width(),
                frame.height(), median(paints), *std::max_element(paints.begin(), paints.end()));
    std::fflush(stdout);
}

// The feed of the kiosk: a worker adds the items while the main thread lays
// them out on its timer; the heartbeat measures the main thread's stalls.
void runFed(int count, bool shuffled)
{
    const std::vector<QString> names = feedNames(count, shuffled);
    TTestListView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(1280, 800);
    view.show();
    view.settle();
    // The window's first exposure and paint (its backing store, the fonts)
    // come before the feed: they are the cost of showing a window, not of
    // feeding it.
    QElapsedTimer shown;
    shown.start();
    while (!(view.windowHandle() && view.windowHandle()->isExposed()) && shown.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    view.repaint();
    QCoreApplication::processEvents();

    // Per heartbeat: the gap since the last one, and the part of it that the
    // main thread spent ready to run while the machine gave it no core.
    std::vector<double> gaps;
    std::vector<double> coreWaits;
    std::vector<double> cpus;
    std::vector<double> stamps; // ms since the feed began, at each heartbeat
    std::vector<double> blockedInGaps;
    // Room for half an hour of heartbeats: a vector that grows inside the
    // heartbeat moves megabytes into fresh pages, a stall of the bench's own
    // that the heartbeat would count (the layout of 200,000 names runs for
    // two minutes). Pages are touched only as the heartbeats fill them.
    constexpr size_t kHeartbeatsAtMost = 1 << 21;
    gaps.reserve(kHeartbeatsAtMost);
    blockedInGaps.reserve(kHeartbeatsAtMost);
    stamps.reserve(kHeartbeatsAtMost);
    coreWaits.reserve(kHeartbeatsAtMost);
    cpus.reserve(kHeartbeatsAtMost);
    QElapsedTimer clock;
    clock.start();
    qint64 start = clock.nsecsElapsed();
    qint64 last = start;
    qint64 lastWait = runQueueWaitNs();
    qint64 lastCpu = threadCpuNs();
    // The time the main thread spent in its event loop's wait (from "about
    // to block" to the first event dispatched after it, or "awake" when
    // none was): a wait that runs long there is the machine waking the
    // thread late (a virtual machine's timer), not the program. The glib
    // dispatcher signals "awake" only once it has dispatched what the wait
    // brought, the heartbeat included: the wait that ends in a heartbeat
    // would count in the next gap, and a long one would show as time away
    // from the loop.
    qint64 blockedSince = -1;
    qint64 blocked = 0;
    auto waitEnds = [&] {
        if (blockedSince >= 0)
            blocked += clock.nsecsElapsed() - blockedSince;
        blockedSince = -1;
    };
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QMetaObject::Connection toBlock = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                                             [&] { blockedSince = clock.nsecsElapsed(); });
    const QMetaObject::Connection awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, waitEnds);
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 wait = runQueueWaitNs();
        const qint64 cpu = threadCpuNs();
        gaps.push_back(double(now - last) / 1e6);
        stamps.push_back(double(now - start) / 1e6);
        coreWaits.push_back(wait >= 0 && lastWait >= 0 ? double(wait - lastWait) / 1e6 : 0.0);
        cpus.push_back(double(cpu - lastCpu) / 1e6);
        blockedInGaps.push_back(double(blocked) / 1e6);
        blocked = 0;
        last = now;
        lastWait = wait;
        lastCpu = cpu;
    });

    std::atomic<bool> fed { false };
    double feedMs = 0;
    const IQzguiVarSizeRoot root = view.RootFolder();
    auto* timed = static_cast<TimedApplication*>(QCoreApplication::instance());
    view.feedStart();
    timed->startTiming(waitEnds);
    heartbeat.start();
    last = clock.nsecsElapsed();
    lastWait = runQueueWaitNs();
    lastCpu = threadCpuNs();
    blocked = 0;
    start = last;
    // The reference: a bare thread on each of the same cores that only
    // sleeps 1 ms at a time, and how late the machine wakes it.
    benchsleepers::Reference reference(kHeartbeatsAtMost);
    reference.start();
    std::atomic<qint64> fedAt { 0 };
    std::thread feeder([&] {
        QElapsedTimer t;
        t.start();
        feedNamed(root, names);
        feedMs = t.nsecsElapsed() / 1e6;
        fedAt = clock.nsecsElapsed() - start;
        fed = true;
    });
    // Until the feed is over and its layout done.
    QEventLoop loop;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout, [&] {
        // The check itself must not wait for the worker's lock either.
        if (!fed || view.isLayoutPending() || !root->tryMTlock())
            return;
        const bool pending = root->isSizeToCalc();
        root->MTunlock();
        if (!pending)
            loop.quit();
    });
    check.start();
    loop.exec();
    feeder.join();
    view.feedEnd();
    const double totalMs = double(clock.nsecsElapsed() - start) / 1e6;
    heartbeat.stop();
    const TimedApplication::Longest longestEvent = timed->stopTiming();
    reference.stop();
    QObject::disconnect(toBlock);
    QObject::disconnect(awake);
    // A gap is the heartbeat's 1 ms interval and whatever the main thread did
    // meanwhile: the stall is the gap less the interval. On a loaded machine
    // a gap also holds the time the main thread waited for a core (the
    // kernel's run-queue wait of the thread): the stall of the program is
    // the gap less that wait, the raw gap is printed beside it.
    // The part of a gap the main thread neither ran nor waited for a core
    // is the time it slept: on the tree's lock, mostly.
    std::vector<double> stalls;
    std::vector<double> rawStalls;
    std::vector<double> asleep;
    std::vector<double> away;
    for (size_t i = 0; i < gaps.size(); ++i) {
        away.push_back(std::max(0.0, gaps[i] - blockedInGaps[i]));
        rawStalls.push_back(std::max(0.0, gaps[i] - 1.0));
        stalls.push_back(std::max(0.0, gaps[i] - coreWaits[i] - 1.0));
        asleep.push_back(std::max(0.0, gaps[i] - coreWaits[i] - cpus[i] - 1.0));
    }
    auto longest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    const std::vector<double> referenceAll = reference.all();
    const std::string referencePerCore = reference.perCore();
    const double referenceOversleep = longest(referenceAll);
    std::printf("%d items fed %s by a worker (load average %.1f, runnable now %d, on %d cores): longest main-thread "
                "stall %.2f ms, 99th percentile %.2f ms (%zu heartbeats); the reference, a bare thread on each core "
                "sleeping 1 ms at a time, woke up to %.2f ms late (%s), 99th percentile %.2f ms: the stall %.2f ms "
                "beyond the reference (aim: 8 ms at most); feed %.0f ms, final layout after %.0f ms, content height "
                "%.0f px\n",
                count, shuffled ? "shuffled" : "sorted", loadAverage(), runnableNow(), int(reference.cores().size()),
                longest(rawStalls), benchQuantile(rawStalls, 0.99), rawStalls.size(), referenceOversleep,
                referencePerCore.c_str(), benchQuantile(referenceAll, 0.99), longest(rawStalls) - referenceOversleep,
                feedMs, totalMs, view.contentHeight());
    std::printf("  not counting the main thread's waits for a core: longest stall %.2f ms, 99th percentile %.2f ms\n",
                longest(stalls), benchQuantile(stalls, 0.99));
    std::printf("  of the longest stall, asleep (not running, not waiting for a core): %.2f ms; longest sleep of the "
                "main thread %.2f ms\n",
                stalls.empty() ? 0.0 : asleep[size_t(std::max_element(stalls.begin(), stalls.end()) - stalls.begin())],
                longest(asleep));
    std::printf("  longest time away from the event loop between two heartbeats (the program's work and what it "
                "waited for meanwhile, cores included; the rest of a gap is the loop's wait): %.2f ms, 99th percentile "
                "%.2f ms\n",
                longest(away), benchQuantile(away, 0.99));
    // The main thread's own processor time in one gap: the program's work
    // alone, without the waits for a core and the sleeps a virtual machine
    // adds to the raw gap (and to the reference's lateness) now and then.
    // A virtual machine may still count time the host held the core as the
    // thread's (perf then finds almost no samples of it in that gap).
    std::printf("  longest processor time of the main thread between two heartbeats (its own work): %.2f ms, 99th "
                "percentile %.2f ms; of one event it dispatched: %.2f ms (%s)\n",
                longest(cpus), benchQuantile(cpus, 0.99), longestEvent.cpuMs, longestEvent.what.c_str());
    // The lock's own account of the main thread's waits for it: measured
    // where the main thread waits, so a wait for a core that follows the
    // lock's release is not counted (the heartbeat's split of a gap into
    // sleep and core waits cannot tell them apart under a load at the
    // kiosk's own priority).
    std::printf("  longest wait of the main thread for the tree's lock: %.2f ms (aim: 8 ms at most)\n",
                double(root->Sect()->longestMainWait().count()) / 1e6);
    // While the worker feeds (it holds the tree's lock now and then) and
    // after (it holds it no more): a stall after the feed is none of the
    // lock's doing.
    const double fedMs = double(fedAt.load()) / 1e6;
    double duringFeed = 0;
    double afterFeed = 0;
    for (size_t i = 0; i < stalls.size(); ++i) {
        // A gap belongs to the feed when it began before the feed ended.
        double& longestHere = stamps[i] - gaps[i] <= fedMs ? duringFeed : afterFeed;
        longestHere = std::max(longestHere, stalls[i]);
    }
    std::printf("  longest stall (not counting the waits for a core) while the worker feeds: %.2f ms; after the "
                "feed, while the layout ticks go on: %.2f ms\n",
                duringFeed, afterFeed);
    std::fflush(stdout);
}

// Busy processes on the cores this process may use (they inherit its
// affinity); they die with it.
std::vector<pid_t> startLoad(int count)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setsid();
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

void stopLoad(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    for (pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    int load = 0;
    bool pairsOnly = false;
    const int rounds = benchpairs::takeRounds(argc, argv, 5);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc)
            load = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--pairs-only") == 0)
            pairsOnly = true;
        else
            sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    // Before the application object: the children only spin.
    const std::vector<pid_t> loaders = startLoad(load);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    if (load > 0) {
        // The load average needs a while to show the generator.
        std::printf("load generator: %d busy processes on the same cores\n", load);
        std::fflush(stdout);
    }
    if (sizes.empty())
        sizes = { 10000, 50000, 200000 };
    for (int n : sizes)
        runFeedPairs(n, rounds);
    for (int n : pairsOnly ? std::vector<int>() : sizes)
        run(n);
    for (int n : pairsOnly ? std::vector<int>() : sizes) {
        runFed(n, false);
        runFed(n, true);
    }
    stopLoad(loaders);
    return 0;
}

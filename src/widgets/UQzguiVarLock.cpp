#include "UQzguiVarLock.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace {

bool lockOnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// How long a worker lets a waiting main thread go first (a main thread that
// does not come, descheduled on a loaded machine, holds the feed no longer),
// and how long the main thread tries before it sleeps on the lock (about one
// element of a feed: waking it would take longer).
constexpr auto kWorkerGivesWayAtMost = std::chrono::milliseconds(10);
constexpr auto kMainSpinsAtMost = std::chrono::microseconds(100);

} // namespace

void TQzguiVarLock::lock()
{
    if (ownedHere()) {
        fMutex.lock();
        ++fDepth;
        return;
    }
    if (fMainWaiting.load(std::memory_order_acquire) > 0 && !lockOnMainThread()) {
        const auto until = std::chrono::steady_clock::now() + kWorkerGivesWayAtMost;
        while (fMainWaiting.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    if (!fMutex.try_lock()) {
        if (lockOnMainThread()) {
            fMainWaiting.fetch_add(1, std::memory_order_acq_rel);
            const auto since = std::chrono::steady_clock::now();
            const auto until = since + kMainSpinsAtMost;
            bool got = false;
            while (!(got = fMutex.try_lock()) && std::chrono::steady_clock::now() < until) { }
            if (!got)
                fMutex.lock();
            fMainWaiting.fetch_sub(1, std::memory_order_acq_rel);
            mainWaited(since);
        } else {
            fMutex.lock();
        }
    }
    taken();
}

bool TQzguiVarLock::try_lock()
{
    if (!fMutex.try_lock())
        return false;
    if (fDepth > 0) {
        ++fDepth;
        return true;
    }
    taken();
    return true;
}

bool TQzguiVarLock::tryLockSoon()
{
    if (ownedHere()) {
        fMutex.lock();
        ++fDepth;
        return true;
    }
    if (fMutex.try_lock()) {
        taken();
        return true;
    }
    // Said while spinning, so that a worker coming back for the lock lets
    // this thread have it first.
    fMainWaiting.fetch_add(1, std::memory_order_acq_rel);
    const auto since = std::chrono::steady_clock::now();
    const auto until = since + kMainSpinsAtMost;
    bool got = false;
    while (!(got = fMutex.try_lock()) && std::chrono::steady_clock::now() < until) { }
    fMainWaiting.fetch_sub(1, std::memory_order_acq_rel);
    mainWaited(since);
    if (got)
        taken();
    return got;
}

bool TQzguiVarLock::tryLockWithin(std::chrono::microseconds wait)
{
    const auto since = std::chrono::steady_clock::now();
    if (tryLockSoon())
        return true;
    fMainWaiting.fetch_add(1, std::memory_order_acq_rel);
    const bool got = fMutex.try_lock_for(wait);
    fMainWaiting.fetch_sub(1, std::memory_order_acq_rel);
    mainWaited(since);
    if (got)
        taken();
    return got;
}

void TQzguiVarLock::taken()
{
    fDepth = 1;
    fOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void TQzguiVarLock::mainWaited(std::chrono::steady_clock::time_point since)
{
    if (!lockOnMainThread())
        return;
    const long long waited = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count();
    long long longest = fLongestMainWaitNs.load(std::memory_order_relaxed);
    while (waited > longest && !fLongestMainWaitNs.compare_exchange_weak(longest, waited, std::memory_order_relaxed)) { }
}

void TQzguiVarLock::unlock()
{
    if (--fDepth == 0)
        fOwner.store(std::thread::id(), std::memory_order_relaxed);
    fMutex.unlock();
}

#pragma once
// The lock of a variable-size list tree: re-entrant, and fair to the main
// thread. A worker feeding the tree takes and releases the lock once per
// element, back to back; an ordinary mutex lets it take the lock again before
// a waiting main thread is even woken, so a paint or a layout tick could wait
// for a good part of the feed. Here a main thread that finds the lock taken
// says so, and a worker does not take the lock again until the main thread
// has had it: the main thread waits for one element of the feed, not for the
// feed.
//
// That is not enough on a loaded machine: a worker taken off its core while
// it holds the lock keeps it for as long as the machine gives it no core
// again (tens of milliseconds), and a main thread waiting on it freezes the
// screen meanwhile. So the main thread's batches (a layout tick, a paint)
// take the lock once for the whole batch with tryLockSoon or tryLockWithin,
// which never wait longer than they are told, and put the batch off when
// the lock does not come; the nested takes inside the batch are then free.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

class TQzguiVarLock {
public:
    TQzguiVarLock() = default;
    TQzguiVarLock(const TQzguiVarLock&) = delete;
    TQzguiVarLock& operator=(const TQzguiVarLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    // Takes the lock when it is free or comes free within a few
    // microseconds (a running holder links one element and lets go); never
    // sleeps. Meant for the main thread, which does its batch later on false.
    bool tryLockSoon();
    // As tryLockSoon, then waits for the lock at most `wait`.
    bool tryLockWithin(std::chrono::microseconds wait);

    // The longest time a main thread has waited for this lock (found it
    // taken, then had it or gave up), since the lock was made. What a
    // screen froze for on its account; kept for the measurements.
    std::chrono::nanoseconds longestMainWait() const
    {
        return std::chrono::nanoseconds(fLongestMainWaitNs.load(std::memory_order_relaxed));
    }

private:
    bool ownedHere() const { return fOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    void taken();
    void mainWaited(std::chrono::steady_clock::time_point since);

    std::recursive_timed_mutex fMutex;
    std::atomic<std::thread::id> fOwner {};
    int fDepth = 0; // under fMutex
    // Main threads waiting for the lock: workers let them in first.
    std::atomic<int> fMainWaiting { 0 };
    std::atomic<long long> fLongestMainWaitNs { 0 };
};

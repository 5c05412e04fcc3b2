#pragma once
// The lock of a variable-size list tree: re-entrant, and fair to the main
// thread. A worker feeding the tree takes and releases the lock once per
// element, back to back; an ordinary mutex lets it take the lock again before
// a waiting main thread is even woken, so a paint or a layout tick could wait
// for a good part of the feed. Here a main thread that finds the lock taken
// says so, and a worker does not take the lock again until the main thread
// has had it: the main thread waits for one element of the feed, not for the
// feed.
#include <atomic>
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

private:
    bool ownedHere() const { return fOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    void taken();

    std::recursive_mutex fMutex;
    std::atomic<std::thread::id> fOwner {};
    int fDepth = 0; // under fMutex
    // Main threads waiting for the lock: workers let them in first.
    std::atomic<int> fMainWaiting { 0 };
};

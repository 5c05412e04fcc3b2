#pragma once
// The machine's reference for a thread's stalls: a bare thread on each core
// of the process that only sleeps 1 ms at a time, and how late the machine
// wakes it. One on each core: a virtual machine wakes each of its cores on
// its own, and an idle core may be woken late while the other wakes on time;
// a single sleeper sees only the core it happens to sleep on, most often not
// the main thread's. A stall of the main thread no longer than the
// reference's lateness over the same time is the machine's, not the
// program's.
//
//   benchsleepers::Reference reference(samples);   // samples: keep each lateness
//   reference.start();
//   ...the work whose stalls are measured...
//   reference.stop();
//   reference.longest(), reference.perCore(), reference.all()
//
// restart() forgets what was seen so far (the sleepers keep running).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sched.h>

namespace benchsleepers {

// The numbers of the cores this process may run on.
inline std::vector<int> coreNumbersOfThisProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cores.push_back(c);
    return cores;
}

class Reference {
public:
    // samplesAtMost: each lateness kept, up to that many a core (0: only
    // the longest, nothing allocated as the sleepers run).
    explicit Reference(size_t samplesAtMost = 0)
        : fCores(coreNumbersOfThisProcess())
        , fSamplesAtMost(samplesAtMost)
    {
        for (size_t r = 0; r < fCores.size(); ++r)
            fSleepers.push_back(std::make_unique<Sleeper>());
    }
    ~Reference() { stop(); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    void start()
    {
        fStop = false;
        for (size_t r = 0; r < fCores.size(); ++r) {
            Sleeper& s = *fSleepers[r];
            s.late.reserve(fSamplesAtMost);
            const int core = fCores[r];
            fThreads.emplace_back([this, &s, core] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                sched_setaffinity(0, sizeof one, &one);
                while (!fStop) {
                    const auto before = std::chrono::steady_clock::now();
                    ::poll(nullptr, 0, 1);
                    const double late = std::max(
                        0.0, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count() - 1.0);
                    if (s.late.size() < fSamplesAtMost)
                        s.late.push_back(late);
                    if (late > s.longest.load(std::memory_order_relaxed))
                        s.longest.store(late, std::memory_order_relaxed);
                }
            });
        }
    }
    // The longest lateness forgotten from here on (the samples are kept).
    void restart()
    {
        for (auto& s : fSleepers)
            s->longest.store(0, std::memory_order_relaxed);
    }
    void stop()
    {
        fStop = true;
        for (std::thread& th : fThreads)
            th.join();
        fThreads.clear();
    }

    const std::vector<int>& cores() const { return fCores; }
    // The longest lateness of the sleeper on the r-th core, in ms.
    double longestOf(size_t r) const { return fSleepers[r]->longest.load(std::memory_order_relaxed); }
    // The longest of them all.
    double longest() const
    {
        double most = 0;
        for (size_t r = 0; r < fSleepers.size(); ++r)
            most = std::max(most, longestOf(r));
        return most;
    }
    // "core 2: 0.31 ms, core 3: ..." (once stopped).
    std::string perCore() const
    {
        std::string text;
        for (size_t r = 0; r < fCores.size(); ++r) {
            char one[64];
            std::snprintf(one, sizeof one, "%score %d: %.2f ms", r == 0 ? "" : ", ", fCores[r], longestOf(r));
            text += one;
        }
        return text;
    }
    // Every lateness kept, of every core (once stopped).
    std::vector<double> all() const
    {
        std::vector<double> v;
        for (const auto& s : fSleepers)
            v.insert(v.end(), s->late.begin(), s->late.end());
        return v;
    }

private:
    struct Sleeper {
        std::vector<double> late;
        std::atomic<double> longest { 0 };
    };
    std::vector<int> fCores;
    size_t fSamplesAtMost = 0;
    std::vector<std::unique_ptr<Sleeper>> fSleepers;
    std::vector<std::thread> fThreads;
    std::atomic<bool> fStop { false };
};

} // namespace benchsleepers

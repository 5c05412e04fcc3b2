#pragma once
// Peak memory and time of a call in this process, and of the two sides of
// a comparison measured in turns. Before each call the peak resident size
// (VmHWM) is reset to the current one; a call's figures are its peak above
// the resident size just before, and its time.
//
//   const benchpeak::Pair p = benchpeak::measurePair(runs, [&](int side) { ... return outcome; });
//   p.peakMib[0], p.ms[0], p.outcome[0]   // side 0, medians of the runs
#include "BenchChild.h"
#include "BenchPairs.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <vector>

namespace benchpeak {

struct Run {
    double peakMib;
    double ms;
    QString outcome;
};

inline Run measure(const std::function<QString()>& work)
{
    benchchild::resetPeak();
    const long before = benchchild::statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const QString outcome = work();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return { double(benchchild::statusKb("VmHWM:") - before) / 1024.0, ms, outcome };
}

// Medians of each side over the runs, and what each answered last.
struct Pair {
    double peakMib[2];
    double ms[2];
    QString outcome[2];
};

// `runs` rounds of sides 0 and 1, the order alternating from round to round
// so that a load that comes and goes hits both alike.
inline Pair measurePair(int runs, const std::function<QString(int side)>& work)
{
    std::vector<double> peak[2], ms[2];
    Pair p;
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int side = (r % 2 == 0) ? k : 1 - k;
            const Run run = measure([&] { return work(side); });
            peak[side].push_back(run.peakMib);
            ms[side].push_back(run.ms);
            p.outcome[side] = run.outcome;
        }
    }
    for (int s = 0; s < 2; ++s) {
        p.peakMib[s] = benchpairs::median(peak[s]);
        p.ms[s] = benchpairs::median(ms[s]);
    }
    return p;
}

} // namespace benchpeak

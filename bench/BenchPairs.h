#pragma once
// Paired rounds: two or more contenders timed one after the other in each
// round, the order changing from round to round (alternating, or shuffled by
// a random generator the caller owns), so that a load that comes and goes on
// the machine hits all of them alike within a round. What counts is the
// median over the rounds of the per-round ratio of two contenders' times.
//
//   int rounds = benchpairs::takeRounds(argc, argv, 41);   // --pair_rounds=N
//   const benchpairs::Rounds r = benchpairs::run(rounds, { ours, theirs });
//   r.medianTime(0), r.medianRatio(0, 1), benchpairs::loadAverage()
//
// Each contender returns its own time (in whatever unit; ratios have none).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace benchpairs {

// The median; the mean of the two middle values for an even count.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The value at fraction q of the sorted values (q = 0.25: lower quartile).
inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * q))];
}

// The load average of the last minute; -1 when unknown.
inline double loadAverage()
{
    double load[3] = {};
    return getloadavg(load, 3) < 0 ? -1 : load[0];
}

// Takes "--pair_rounds=N" out of the arguments (so that the benchmark library
// does not see it); answers N (at least 1), or defaultRounds without it.
inline int takeRounds(int& argc, char** argv, int defaultRounds)
{
    int rounds = defaultRounds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pair_rounds=", 14) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 14));
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            --i;
        }
    }
    return rounds;
}

// The times of every round, per contender.
struct Rounds {
    std::vector<std::vector<double>> times;

    double medianTime(size_t k) const { return median(times[k]); }
    // Per round: time of a / time of b.
    std::vector<double> ratios(size_t a, size_t b) const
    {
        std::vector<double> r;
        r.reserve(times[a].size());
        for (size_t i = 0; i < times[a].size(); ++i)
            r.push_back(times[a][i] / times[b][i]);
        return r;
    }
    double medianRatio(size_t a, size_t b) const { return median(ratios(a, b)); }
};

// Runs every contender once to warm up (in their order), then `rounds`
// rounds. Without a generator the order alternates: forwards in even rounds,
// backwards in odd ones; with one, each round is shuffled by it.
inline Rounds run(int rounds, const std::vector<std::function<double()>>& contenders, std::mt19937* shuffle = nullptr)
{
    const size_t n = contenders.size();
    for (const auto& c : contenders)
        c();
    Rounds r;
    r.times.assign(n, {});
    std::vector<size_t> order(n);
    std::vector<double> t(n);
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < n; ++k)
            order[k] = k;
        if (shuffle)
            std::shuffle(order.begin(), order.end(), *shuffle);
        else if (round % 2 == 1)
            std::reverse(order.begin(), order.end());
        for (size_t k : order)
            t[k] = contenders[k]();
        for (size_t k = 0; k < n; ++k)
            r.times[k].push_back(t[k]);
    }
    return r;
}

} // namespace benchpairs

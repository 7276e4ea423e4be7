#pragma once

// Benchmarks that time one blocking call per iteration by the wall clock and
// report its percentiles (the manual time is the call's, nothing around it).

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace Tillora::Bench {

// Runs the benchmark loop, one call per iteration; the calls' times in ms, sorted.
template <typename Call>
std::vector<double> timeCalls(benchmark::State &state, Call &&call)
{
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        call();
        const double ms = timer.nsecsElapsed() / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

// The p-th fraction (0.5 = median) of sorted samples.
inline double percentile(const std::vector<double> &sorted, double p)
{
    return sorted[std::min(sorted.size() - 1, size_t(p * sorted.size()))];
}

} // namespace Tillora::Bench

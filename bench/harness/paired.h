// SPDX-License-Identifier: Apache-2.0
// A library call and its bare counterpart measured in the same run, call for
// call in alternating order, so that a busy machine slows both alike. The
// benchmark's own time is the library call's; counters carry the rest:
//   bare_ns      time of the bare counterpart per call
//   ratio        library time / bare time over the whole run
//   target       the ratio the library must not exceed
//   allocs       heap allocations per library call
//   max_allocs   the allocations per call the design allows; -1: no more
//                than the bare counterpart makes (OpenSSL's own objects)
//   bare_allocs  heap allocations per bare call
#ifndef PWD_POLICY_BENCH_PAIRED_H
#define PWD_POLICY_BENCH_PAIRED_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "alloc_counter.h"

namespace pwd_policy_bench {

struct Limits {
    double ratio;
    double allocs = 0;
};

using BenchClock = std::chrono::steady_clock;

template <class Work>
BenchClock::duration timed_call(Work &work, std::uint64_t &allocations) {
    const std::uint64_t allocations_before = allocations_on_this_thread();
    const BenchClock::time_point start = BenchClock::now();
    benchmark::DoNotOptimize(work());
    benchmark::ClobberMemory();
    const BenchClock::time_point end = BenchClock::now();
    allocations += allocations_on_this_thread() - allocations_before;
    return end - start;
}

// Register the benchmark with ->UseManualTime().
template <class Lib, class Bare>
void measure_paired(benchmark::State &state, Limits limits, Lib lib, Bare bare) {
    BenchClock::duration lib_total{};
    BenchClock::duration bare_total{};
    std::uint64_t lib_allocations = 0;
    std::uint64_t bare_allocations = 0;
    bool lib_first = true;
    for (auto _ : state) {
        BenchClock::duration lib_time{};
        BenchClock::duration bare_time{};
        if (lib_first) {
            lib_time = timed_call(lib, lib_allocations);
            bare_time = timed_call(bare, bare_allocations);
        } else {
            bare_time = timed_call(bare, bare_allocations);
            lib_time = timed_call(lib, lib_allocations);
        }
        lib_first = !lib_first;
        lib_total += lib_time;
        bare_total += bare_time;
        state.SetIterationTime(std::chrono::duration<double>(lib_time).count());
    }
    const double calls = static_cast<double>(state.iterations());
    if (calls == 0) return;
    const double bare_ns = std::chrono::duration<double, std::nano>(bare_total).count();
    const double lib_ns = std::chrono::duration<double, std::nano>(lib_total).count();
    state.counters["bare_ns"] = bare_ns / calls;
    state.counters["ratio"] = bare_ns > 0 ? lib_ns / bare_ns : 0.0;
    state.counters["target"] = limits.ratio;
    state.counters["allocs"] = static_cast<double>(lib_allocations) / calls;
    state.counters["max_allocs"] = limits.allocs;
    state.counters["bare_allocs"] = static_cast<double>(bare_allocations) / calls;
}

// A call with no bare counterpart: its time and its allocations per call.
// Also the body of the thread-scaling runs (register with ->UseRealTime()).
template <class Lib>
void measure_alone(benchmark::State &state, double max_allocs, Lib lib) {
    const std::uint64_t allocations_before = allocations_on_this_thread();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lib());
        benchmark::ClobberMemory();
    }
    const double calls = static_cast<double>(state.iterations());
    if (calls == 0) return;
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(allocations_on_this_thread() - allocations_before) / calls,
        benchmark::Counter::kAvgThreads);
    state.counters["max_allocs"] = benchmark::Counter(max_allocs, benchmark::Counter::kAvgThreads);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace pwd_policy_bench

#endif

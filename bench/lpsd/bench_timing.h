/*
 * Fastest-iteration timing for the LPSD benchmarks: the tables after the
 * runs compare the fastest iteration of each benchmark, by name.
 */
#ifndef ZUMKA_BENCH_TIMING_H
#define ZUMKA_BENCH_TIMING_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

namespace {

/* Seconds of the fastest iteration, per benchmark name. */
inline std::map<std::string, double> &best() {
  static std::map<std::string, double> b;
  return b;
}

/* Runs body once per iteration; keeps and returns the fastest time (s). */
template <class F>
double time_fastest(benchmark::State &state, const std::string &name, F &&body) {
  double fastest = 1e300;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    fastest = std::min(
        fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  auto it = best().find(name);
  if (it == best().end() || fastest < it->second) best()[name] = fastest;
  return fastest;
}

} /* namespace */

#endif

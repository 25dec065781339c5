/*
 * The cost of the options of the one-channel core: nx = 1e6, a plan of
 * 300 frequencies (Kdes = 100, Kmin = 2), Hanning, one thread, each
 * segment's mean or least-squares line taken out (detrend 0, 1, 2) at the
 * same overlap (0 and 0.5).
 *
 *   options/ov=<o>/detrend=<d>   the one-channel request with those options
 *   plain/                       the request without options
 *
 * After the runs a table gives, per overlap, the fastest time of each
 * detrending and its ratio to no detrending at that overlap.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_plan.h"
#include "bench_timing.h"
#include "lpsd.h"
#include "lpsd_malloc.h"

namespace {

// Times the one-channel core on one shared plan and one shared series, so that runs differ only in
// their options. The plan and the series are function-local statics, built at first use and then
// reused by all the runs. The timed bodies go through time_fastest, which leaves the fastest time
// of each name in best(). The closing table reads that map, so it has to come after the runs.
const int32_t kNx = 1000000;
const int32_t kHanning = 3;
const double kOverlaps[] = {0.0, 0.5};

const Plan &plan() {
  static const Plan p = make_plan(kNx, 1000.0, 300, 100, 2);
  return p;
}

// Uniform noise in [-1, 1) on an offset of 10 and a slope of 1e-5 per sample, which climbs by
// about 10 over the 1e6 samples, so both a mean and a line are there to take out. The fixed seed
// repeats the same series in every run.
const std::vector<double> &data() {
  static const std::vector<double> x = [] {
    std::vector<double> v(static_cast<size_t>(kNx));
    uint64_t s = 12345;
    for (size_t i = 0; i < v.size(); ++i) {
      // The unsigned product wraps modulo 2^64, which the generator relies on. The shift by 11
      // below keeps the top 53 bits, and taking off 2^52 centres them on zero.
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      v[i] = 10.0 + 1e-5 * double(i) +
             double(int64_t(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
    }
    return v;
  }();
  return x;
}

std::string name_of(double ov, int detrend) {
  char b[64];
  snprintf(b, sizeof b, "options/ov=%g/detrend=%d", ov, detrend);
  return b;
}

void BM_options(benchmark::State &state, double ov, int detrend) {
  const Plan &p = plan();
  const int32_t nf = p.nf();
  std::vector<double> S(static_cast<size_t>(nf)), Sxx(static_cast<size_t>(nf)),
      enbw(static_cast<size_t>(nf)), nav(static_cast<size_t>(nf));
  const lpsd_options o = {detrend, ov, 0, 0, 0};
  time_fastest(state, name_of(ov, detrend), [&] {
    lpsd_malloc::lpsd_threads_opts(enbw.data(), S.data(), Sxx.data(), nav.data(), nullptr,
                                   data().data(), p.m.data(), p.L.data(), 1000, kNx, nf, kHanning,
                                   0.0, &o, 1);
    benchmark::DoNotOptimize(S[0]);
  });
}

void BM_plain(benchmark::State &state) {
  const Plan &p = plan();
  const int32_t nf = p.nf();
  std::vector<double> S(static_cast<size_t>(nf)), Sxx(static_cast<size_t>(nf)),
      enbw(static_cast<size_t>(nf));
  time_fastest(state, "plain/", [&] {
    lpsd_malloc::lpsd_threads(enbw.data(), S.data(), Sxx.data(), data().data(), p.m.data(),
                              p.L.data(), 1000, kNx, nf, kHanning, 0.0, 1);
    benchmark::DoNotOptimize(S[0]);
  });
}

void report() {
  printf("\nnx = 1e6, nf = %d, Hanning, one thread (fastest iteration)\n", plan().nf());
  if (best().count("plain/")) printf("  without options: %.1f ms\n", best()["plain/"] * 1e3);
  printf("  %-8s %-8s %10s %10s\n", "overlap", "detrend", "ms", "ratio");
  for (double ov : kOverlaps) {
    // A benchmark filter can leave entries out. Testing count first keeps operator[] from
    // inserting a zero time, and without the detrend 0 time there is no ratio to form.
    if (!best().count(name_of(ov, 0))) continue;
    const double t0 = best()[name_of(ov, 0)];
    for (int d = 0; d <= 2; ++d)
      if (best().count(name_of(ov, d)))
        printf("  %-8g %-8d %10.1f %10.3f\n", ov, d, best()[name_of(ov, d)] * 1e3,
               best()[name_of(ov, d)] / t0);
  }
}

} /* namespace */

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("plain/", BM_plain)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.5)
      ->UseRealTime();
  // The lambda captures ov and d by value because it runs only after these loops have ended.
  for (double ov : kOverlaps)
    for (int d = 0; d <= 2; ++d)
      benchmark::RegisterBenchmark(name_of(ov, d).c_str(),
                                   [ov, d](benchmark::State &s) { BM_options(s, ov, d); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.5)
          ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report();
  return 0;
}

/*
 * The multi-channel core against one-channel calls: nx = 1e6, a log plan
 * of 300 frequencies (Kdes = 100, Kmin = 2), Hanning and HFT248D windows,
 * C = 1, 2, 4, 8, 16 channels, on one thread and on every available CPU.
 *
 *   lpsd/<win>/<threads>            the one-channel request (what one
 *                                   zumka_lpsd_core call runs)
 *   lcsd/<win>/C=<c>/<threads>      one multi-channel request on C channels
 *                                   (all C x C cross-spectra)
 *   separate/<win>/C=<c>/<threads>  C one-channel requests, one per channel
 *                                   (the diagonal only)
 *
 * After the runs a table gives, per window and thread count, the fastest
 * time of each, lcsd / lpsd (the cost of C channels in units of one), and
 * separate / lcsd (the speed-up over C separate calls).  C = 1 compares the
 * two cores on the same work.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_plan.h"
#include "bench_timing.h"
#include "lpsd.h"
#include "lpsd_malloc.h"
#include "platform_threads.h"

namespace {

const int32_t kNx = 1000000;
const int kChannels[] = {1, 2, 4, 8, 16};
const int kMaxChannels = 16;

struct Window {
  const char *label;
  int32_t type;
};
const Window kWindows[] = {{"Hanning", 3}, {"HFT248D", 30}};

const Plan &plan() {
  static const Plan p = make_plan(kNx, 1000.0, 300, 100, 2);
  return p;
}

/* kMaxChannels channels of pseudo-random data, column-major. */
const std::vector<double> &data() {
  static const std::vector<double> x = [] {
    std::vector<double> v(size_t(kNx) * kMaxChannels);
    uint64_t s = 777;
    for (double &e : v) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      e = double(int64_t(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
    }
    return v;
  }();
  return x;
}

template <class F>
void timed(benchmark::State &state, const std::string &name, F &&body) {
  state.counters["fastest_ms"] = time_fastest(state, name, body) * 1e3;
}

std::string threads_label(int t) { return t == 1 ? "1thread" : std::to_string(t) + "threads"; }

void one_channel(const Window &w, const double *x, int threads, std::vector<double> &out) {
  const Plan &p = plan();
  double *S = out.data(), *Sxx = S + p.nf(), *enbw = Sxx + p.nf();
  lpsd_malloc::lpsd_threads(enbw, S, Sxx, x, p.m.data(), p.L.data(), 1000, kNx, p.nf(), w.type, 0.0,
                            threads);
}

void BM_lpsd(benchmark::State &state, Window w, int threads) {
  std::vector<double> out(3 * size_t(plan().nf()));
  timed(state, std::string("lpsd/") + w.label + "/" + threads_label(threads),
        [&] { one_channel(w, data().data(), threads, out); });
  benchmark::DoNotOptimize(out[0]);
}

void BM_separate(benchmark::State &state, Window w, int nch, int threads) {
  std::vector<double> out(3 * size_t(plan().nf()));
  timed(state,
        std::string("separate/") + w.label + "/C=" + std::to_string(nch) + "/" +
            threads_label(threads),
        [&] {
          for (int c = 0; c < nch; ++c)
            one_channel(w, data().data() + size_t(c) * kNx, threads, out);
        });
  benchmark::DoNotOptimize(out[0]);
}

void BM_lcsd(benchmark::State &state, Window w, int nch, int threads) {
  const Plan &p = plan();
  const size_t n = size_t(p.nf()) * size_t(nch) * size_t(nch);
  std::vector<double> S_re(n), S_im(n), Sxx_re(n), Sxx_im(n), enbw(size_t(p.nf()));
  timed(state,
        std::string("lcsd/") + w.label + "/C=" + std::to_string(nch) + "/" + threads_label(threads),
        [&] {
          lpsd_malloc::lpsd_cross_threads(enbw.data(), S_re.data(), S_im.data(), Sxx_re.data(),
                                          Sxx_im.data(), data().data(), kNx, nch, p.m.data(),
                                          p.L.data(), 1000, p.nf(), w.type, 0.0, threads);
        });
  benchmark::DoNotOptimize(S_re[0]);
}

void report(const std::vector<int> &thread_counts) {
  std::printf("\nnx = %d, nf = %d; times in ms (fastest iteration)\n", kNx, plan().nf());
  std::printf("%-8s %-9s %3s %10s %10s %10s %9s %11s\n", "window", "threads", "C", "lpsd 1ch",
              "lcsd", "separate", "lcsd/1ch", "sep/lcsd");
  for (const Window &w : kWindows)
    for (int t : thread_counts) {
      const std::string tl = threads_label(t);
      const double one = best()[std::string("lpsd/") + w.label + "/" + tl];
      for (int c : kChannels) {
        const std::string tail = std::string(w.label) + "/C=" + std::to_string(c) + "/" + tl;
        const double l = best()["lcsd/" + tail], s = best()["separate/" + tail];
        std::printf("%-8s %-9s %3d %10.1f %10.1f %10.1f %8.3fx %10.2fx\n", w.label, tl.c_str(), c,
                    one * 1e3, l * 1e3, s * 1e3, l / one, s / l);
      }
    }
  std::printf(
      "lcsd/1ch: one lcsd call on C channels over one one-channel lpsd call.\n"
      "sep/lcsd: C one-channel calls over one lcsd call.\n");
}

} /* namespace */

int main(int argc, char **argv) {
  data();
  std::vector<int> thread_counts = {1};
  const int all = platform_available_cpus();
  if (all > 1) thread_counts.push_back(all);
  for (const Window &w : kWindows)
    for (int t : thread_counts) {
      auto reg = [](const std::string &name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->UseRealTime();
      };
      const std::string tl = threads_label(t);
      reg(std::string("lpsd/") + w.label + "/" + tl,
          [w, t](benchmark::State &s) { BM_lpsd(s, w, t); });
      for (int c : kChannels) {
        const std::string tail = std::string(w.label) + "/C=" + std::to_string(c) + "/" + tl;
        reg("lcsd/" + tail, [w, c, t](benchmark::State &s) { BM_lcsd(s, w, c, t); });
        if (c > 1)
          reg("separate/" + tail, [w, c, t](benchmark::State &s) { BM_separate(s, w, c, t); });
      }
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  /* C = 1 separate is the one-channel call itself. */
  for (const Window &w : kWindows)
    for (int t : thread_counts)
      best()[std::string("separate/") + w.label + "/C=1/" + threads_label(t)] =
          best()[std::string("lpsd/") + w.label + "/" + threads_label(t)];
  report(thread_counts);
  return 0;
}

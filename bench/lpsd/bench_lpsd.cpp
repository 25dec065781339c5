/*
 * The LPSD core on log-frequency plans (nx = 1e5 and 1e6, Jdes = 100 and
 * 1000, Kdes = 100, Kmin = 2) with Hanning, HFT248D and Kaiser (150 dB)
 * windows.
 *
 *   lpsd/<case>            the one-channel request on one thread, as the plug-in runs it
 *   threads/<case>/T=<n>   the same request with n threads (1, 2, 4, 8 and
 *                          every available CPU; nx = 1e6, Jdes = 1000 only)
 *   ceiling_<what>/T=<n>   the machine's own limit: n threads each run the
 *                          same private loop (no shared data) of sincos on
 *                          kernel phases (0 .. 2pi) or of cos on the
 *                          arguments of a cosine-sum window (0 .. 2pi K,
 *                          K up to 20); the time over one thread's bounds
 *                          what any threaded code here can reach
 *   plain/<case>           a plain implementation: a fresh makewin (calloc,
 *                          free) per frequency, the kernel loop with sin and
 *                          cos, one segment at a time
 *   phase_window/<case>    lpsd's window step alone (makewin_into, reused
 *                          when consecutive lengths agree)
 *   phase_kernels/<case>   lpsd's kernel pass alone
 *   sums_<path>/<case>     the segment sums alone, by path
 *   floor_trig/<case>      the bare sincos calls of the plan: one per kernel
 *                          sample, results only summed
 *   floor_window/<case>    the window samples of the plan: makewin_into for
 *                          every frequency (no reuse), into a warm buffer
 *
 * The floor is floor_trig + floor_window + sums at vector throughput (the
 * fastest sums path).  After the runs a table gives, per case, ns per
 * sample x frequency (time / (nx * nf)), the floor, lpsd / floor, the share
 * of each phase in lpsd, the speed-up over the plain implementation and the
 * speed-up of the vectorised sums over the plain loop; a second table gives
 * the speed-up of each thread count over one thread and the parallel
 * efficiency (speed-up / threads).
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_plan.h"
#include "bench_timing.h"
#include "lpsd.h"
#include "lpsd_malloc.h"
#include "lpsd_sums.h"
#include "platform_threads.h"
#include "specwin.h"
#include "specwin_internal.h"

namespace {

// The label goes into the benchmark names, while type and psll are handed unchanged to set_window
// and to the core. Only the Kaiser entry carries a psll other than 0.
struct Window {
  const char *label;
  int32_t type;
  double psll;
};
const Window kWindows[] = {{"Hanning", 3, 0.0}, {"HFT248D", 30, 0.0}, {"Kaiser150", -2, 150.0}};

// Everything one benchmark needs, kept alive for the whole run. x holds exactly plan.nx samples.
// Benchmarks receive the position of a Case in cases(), not a copy.
struct Case {
  std::string label;
  Plan plan;
  Window win;
  std::vector<double> x;
};

// Built once on the first call, which main makes while registering, so generating the data falls
// outside the timings. It yields 2 lengths x 2 values of J x 3 windows = 12 cases. The order must
// stay fixed during a run, because the index is what identifies a case.
std::vector<Case> &cases() {
  static std::vector<Case> all = [] {
    std::vector<Case> v;
    for (int32_t nx : {100000, 1000000})
      for (int J : {100, 1000})
        for (const Window &w : kWindows) {
          Case c;
          // For example "Hanning/nx=1e5/J=100". The label is the tail of every key that report()
          // looks up, so two cases must not share one.
          c.label = std::string(w.label) + "/nx=" + (nx == 100000 ? "1e5" : "1e6") +
                    "/J=" + std::to_string(J);
          c.plan = make_plan(nx, 1000.0, J, 100, 2);
          c.win = w;
          c.x.resize(size_t(nx));
          // The seed restarts for each case, so cases of equal nx see identical data and differ
          // only in plan and window.
          uint64_t s = 12345;
          for (double &e : c.x) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            // The shift leaves 53 bits, 0 .. 2^53 - 1. Subtracting 2^52 centres them and the
            // division gives values in [-1, 1): 0 maps to -1 and 2^52 maps to 0. Both steps are
            // exact in a double.
            e = double(int64_t(s >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
          }
          v.push_back(std::move(c));
        }
    return v;
  }();
  return all;
}

// Segment length in samples: L rounded to the nearest integer, halves upwards, so 10.4 gives 10
// and 10.5 gives 11. The phase step elsewhere still divides by the unrounded L.
int32_t nfft_of(double L) { return int32_t(std::floor(L + 0.5)); }

// Returns the window description and, through win_no, the number that makewin and makewin_into
// take. nfft and win are still zero here; the caller sets them for each frequency.
specwin chosen(const Window &w, int32_t *win_no) {
  specwin s{};
  *win_no = set_window(&s.win_alpha, w.type, w.psll, s.name, &s.psll, &s.rov, &s.nenbw, &s.w3db,
                       &s.flatness);
  return s;
}

// Runs body under time_fastest and adds the normalised cost as a counter. It reads the case index
// from state.range(0), so it works only for benchmarks registered with Arg(ci). name must match
// the key that report() uses.
template <class F>
void timed(benchmark::State &state, const std::string &name, F &&body) {
  const double fastest = time_fastest(state, name, body);
  const Case &c = cases()[size_t(state.range(0))];
  // Seconds to ns per sample and frequency: 2 s at nx = 1e6 and nf = 1000 is 2e9 / 1e9 = 2.
  state.counters["ns_per_sample_freq"] =
      benchmark::Counter(fastest * 1e9 / (double(c.plan.nx) * c.plan.nf()));
}

// The result arrays are allocated before the timed body, so only the core's own work is measured.
// The final argument fixes it to one thread.
void BM_lpsd(benchmark::State &state, int ci) {
  Case &c = cases()[size_t(ci)];
  const int32_t nf = c.plan.nf();
  std::vector<double> S(static_cast<size_t>(nf)), Sxx(static_cast<size_t>(nf)),
      enbw(static_cast<size_t>(nf));
  double *pS = S.data(), *pSxx = Sxx.data(), *pe = enbw.data();
  timed(state, "lpsd/" + c.label, [&] {
    lpsd_malloc::lpsd_threads(pe, pS, pSxx, c.x.data(), c.plan.m.data(), c.plan.L.data(), 1000,
                              c.plan.nx, nf, c.win.type, c.win.psll, 1);
    benchmark::DoNotOptimize(pS[0]);
  });
}

// The same call as BM_lpsd apart from the thread count. The T=1 run is the baseline for the
// speed-up table, which skips a case that lacks it.
void BM_threads(benchmark::State &state, int ci, int32_t nthreads) {
  Case &c = cases()[size_t(ci)];
  const int32_t nf = c.plan.nf();
  std::vector<double> S(static_cast<size_t>(nf)), Sxx(static_cast<size_t>(nf)),
      enbw(static_cast<size_t>(nf));
  double *pS = S.data(), *pSxx = Sxx.data(), *pe = enbw.data();
  timed(state, "threads/" + c.label + "/T=" + std::to_string(nthreads), [&] {
    lpsd_malloc::lpsd_threads(pe, pS, pSxx, c.x.data(), c.plan.m.data(), c.plan.L.data(), 1000,
                              c.plan.nx, nf, c.win.type, c.win.psll, nthreads);
    benchmark::DoNotOptimize(pS[0]);
  });
}

/* 1, 2, 4, 8 and every CPU this process may use, without repeats. */
std::vector<int32_t> thread_counts() {
  std::vector<int32_t> t;
  const int32_t all = platform_available_cpus();
  // With 6 CPUs this gives 1, 2, 4, 6. With 4 it gives 1, 2, 4, as the find drops the second 4.
  // report() calls this again to rebuild the names, so it has to return the same list.
  for (int32_t n : {1, 2, 4, 8, all})
    if (n <= all && std::find(t.begin(), t.end(), n) == t.end()) t.push_back(n);
  return t;
}

/* Each of n threads: 2e7 sincos calls on phases in 0 .. 2pi (wide:
   cos calls on 0 .. 125, the arguments of a cosine-sum window). */
std::string ceiling_name(int32_t nthreads, bool wide) {
  // report() picks its heading from the character after "ceiling_", so the two prefixes must keep
  // differing there.
  return std::string(wide ? "ceiling_cos" : "ceiling_sincos") + "/T=" + std::to_string(nthreads);
}

// The work per thread is constant, so the total grows with nthreads and a machine that scales
// perfectly takes the same time for every count. Each thread writes its own slot of out, which
// bounds nthreads at 1024.
void BM_ceiling(benchmark::State &state, int32_t nthreads, bool wide) {
  struct Ctx {
    double out[1024];
    bool wide;
  } ctx{};
  ctx.wide = wide;
  // This must stay a compile-time constant: the lambda below captures nothing and can read it only
  // for that reason. All run-time data reaches the lambda through ctx.
  const int32_t per_thread = 20000000;
  time_fastest(state, ceiling_name(nthreads, wide), [&] {
    platform_parallel_for(
        nthreads, 1, nthreads,
        [](void *p, int32_t, int32_t j0, int32_t) -> int {
          // Summed in a local and stored once at the end, so the threads do not write to
          // neighbouring slots of out inside the loop.
          double acc = 0;
          if (((Ctx *)p)->wide) {
            for (int32_t k = 0; k < per_thread; ++k) acc += std::cos(double(k % 1000) * 0.125);
          } else {
            for (int32_t k = 0; k < per_thread; ++k) {
              double s, c;
              // The largest argument is 999 * 6.283e-3 = 6.277, just under 2pi.
              sincos(double(k % 1000) * 6.283e-3, &s, &c);
              acc += s + c;
            }
          }
          ((Ctx *)p)->out[j0] = acc;
          return 0;
        },
        &ctx);
    benchmark::DoNotOptimize(ctx.out[0]);
  });
}

void BM_plain(benchmark::State &state, int ci) {
  Case &c = cases()[size_t(ci)];
  const int32_t nx = c.plan.nx;
  // Sized for the longest possible segment, nx samples, and reused by every frequency. The window
  // buffer, by contrast, is allocated anew inside the timed loop.
  std::vector<double> sk(static_cast<size_t>(nx)), ck(static_cast<size_t>(nx)),
      S(size_t(c.plan.nf()));
  timed(state, "plain/" + c.label, [&] {
    int32_t no;
    specwin w = chosen(c.win, &no);
    for (int32_t j = 0; j < c.plan.nf(); ++j) {
      const int32_t nfft = nfft_of(c.plan.L[size_t(j)]);
      w.nfft = nfft;
      // The buffer of the previous frequency has been freed by now, so the stale pointer is
      // cleared first. This loop owns the buffer that makewin supplies and frees it once w.ws has
      // been used.
      w.win = nullptr;
      makewin(&w, 0, no);
      // Phase advance per sample in radians, 2pi m / L: m = 2 and L = 100 give about 0.1257.
      const double phi = (6.283185307179586 * c.plan.m[size_t(j)]) / c.plan.L[size_t(j)];
      for (int32_t k = 0; k < nfft; ++k) {
        const double a = double(k) * phi;
        sk[size_t(k)] = std::sin(a) * w.win[k];
        ck[size_t(k)] = w.win[k] * std::cos(a);
      }
      // Whole segments laid end to end without overlap; the remainder is ignored. nx = 1000000
      // with nfft = 300000 gives 3 segments and leaves 100000 samples unread.
      const int32_t nseg = nx / nfft;
      double sum = 0;
      for (int32_t i = 0; i < nseg; ++i) {
        double re = 0, im = 0;
        const double *seg = c.x.data() + size_t(i) * size_t(nfft);
        for (int32_t k = 0; k < nfft; ++k) {
          im = im + seg[k] * sk[size_t(k)];
          re = re + seg[k] * ck[size_t(k)];
        }
        double p = std::sqrt(re * re + im * im);
        sum = sum + p * p;
      }
      // Mean segment power, doubled for a one-sided spectrum and normalised by the squared window
      // sum: sum = 6, nseg = 3 and ws = 2 give 12 / 3 / 4 = 1.
      S[size_t(j)] = (2.0 * sum) / nseg / (w.ws * w.ws);
      std::free(w.win);
    }
    benchmark::DoNotOptimize(S[0]);
  });
}

// Serves two benchmarks. With reuse it does the window work lpsd needs; without it every frequency
// pays for a window. For lengths 500, 500, 499 that is 2 windows against 3.
void BM_phase_window(benchmark::State &state, int ci, bool reuse) {
  Case &c = cases()[size_t(ci)];
  // Filling with 1.0 touches the pages beforehand, so page faults stay out of the timing.
  std::vector<double> buf(size_t(c.plan.nx), 1.0);
  timed(state, std::string(reuse ? "phase_window/" : "floor_window/") + c.label, [&] {
    int32_t no;
    specwin w = chosen(c.win, &no);
    int32_t have = 0;
    for (int32_t j = 0; j < c.plan.nf(); ++j) {
      const int32_t nfft = nfft_of(c.plan.L[size_t(j)]);
      // Only the directly preceding length counts. have starts at 0, so the first frequency is
      // always computed.
      if (reuse && nfft == have) continue;
      w.nfft = nfft;
      makewin_into(&w, 0, no, buf.data());
      have = nfft;
    }
    benchmark::DoNotOptimize(buf[0]);
  });
}

void BM_phase_kernels(benchmark::State &state, int ci) {
  Case &c = cases()[size_t(ci)];
  const size_t nx = size_t(c.plan.nx);
  // A constant window replaces the real one, which keeps the cost of making windows out of this
  // phase.
  std::vector<double> win(nx, 0.75), sk(nx), ck(nx);
  timed(state, "phase_kernels/" + c.label, [&] {
    for (int32_t j = 0; j < c.plan.nf(); ++j) {
      const double phi = (6.283185307179586 * c.plan.m[size_t(j)]) / c.plan.L[size_t(j)];
      lpsd_kernels(win.data(), nfft_of(c.plan.L[size_t(j)]), phi, sk.data(), ck.data());
    }
    benchmark::DoNotOptimize(sk[0]);
  });
}

// Visits the same phases and sample counts as BM_phase_kernels, but without window products or
// stored kernels. Accumulating into acc keeps the calls from being optimised away.
void BM_floor_trig(benchmark::State &state, int ci) {
  Case &c = cases()[size_t(ci)];
  timed(state, "floor_trig/" + c.label, [&] {
    double acc = 0;
    for (int32_t j = 0; j < c.plan.nf(); ++j) {
      const double phi = (6.283185307179586 * c.plan.m[size_t(j)]) / c.plan.L[size_t(j)];
      const int32_t nfft = nfft_of(c.plan.L[size_t(j)]);
      for (int32_t k = 0; k < nfft; ++k) {
        double s, co;
        sincos(double(k) * phi, &s, &co);
        acc += s + co;
      }
    }
    benchmark::DoNotOptimize(acc);
  });
}

// These prefixes must agree with the names registered in main and read in report(). AVX2 is
// handled by the default branch.
const char *path_name(int p) {
  switch (p) {
    case LPSD_SUMS_SCALAR:
      return "sums_scalar/";
    case LPSD_SUMS_VECTOR:
      return "sums_sse2/";
    case LPSD_SUMS_PORTABLE:
      return "sums_portable/";
    case LPSD_SUMS_AVX512:
      return "sums_avx512/";
    default:
      return "sums_avx2/";
  }
}

void BM_sums(benchmark::State &state, int ci, int path) {
  Case &c = cases()[size_t(ci)];
  const size_t nx = size_t(c.plan.nx);
  // Constant kernels are enough, since only the time of the sums is wanted and their value is
  // discarded.
  std::vector<double> sk(nx, 0.5), ck(nx, -0.25);
  timed(state, path_name(path) + c.label, [&] {
    double acc = 0;
    for (int32_t j = 0; j < c.plan.nf(); ++j) {
      const int32_t nfft = nfft_of(c.plan.L[size_t(j)]);
      acc += lpsd_segment_sums(c.x.data(), nfft, c.plan.nx / nfft, sk.data(), ck.data(), path);
    }
    benchmark::DoNotOptimize(acc);
  });
}

void report() {
  std::printf("\n%-24s %9s %9s %6s %6s | %6s %6s %6s | %8s | %10s %10s %10s\n", "case", "ns/(s*f)",
              "floor", "ratio", "ratio2", "window", "kernel", "sums", "vs plain", "sums avx2",
              "sums sse2", "sums port");
  for (const Case &c : cases()) {
    // Uses find rather than operator[], so a lookup never inserts an entry. A benchmark left out
    // by a command-line filter gives NAN, which carries through to each column derived from it.
    auto get = [&](const char *what) {
      auto it = best().find(std::string(what) + c.label);
      return it == best().end() ? NAN : it->second;
    };
    const double work = double(c.plan.nx) * c.plan.nf();
    const double lpsd_t = get("lpsd/"), plain_t = get("plain/");
    // Chosen by availability, widest first, not by comparing times. The tests are the ones main
    // uses to register the AVX paths.
    const double sums_best = lpsd_sums_path_available(LPSD_SUMS_AVX512) ? get("sums_avx512/")
                             : lpsd_sums_path_available(LPSD_SUMS_AVX2) ? get("sums_avx2/")
                                                                        : get("sums_sse2/");
    // With trig 40, floor_window 30, phase_window 20 and sums 10 ms, floor_t is 80 and
    // floor_needed 70. An lpsd time of 88 then prints ratio 1.100 and ratio2 1.257.
    const double floor_t = get("floor_trig/") + get("floor_window/") + sums_best;
    const double pw = get("phase_window/"), pk = get("phase_kernels/");
    // The shares are taken of this sum rather than of lpsd_t, so they add up to 100% whatever lpsd
    // spends outside the three phases.
    const double parts = pw + pk + sums_best;
    const double floor_needed = get("floor_trig/") + pw + sums_best;
    std::printf(
        "%-24s %9.4f %9.4f %6.3f %6.3f | %5.1f%% %5.1f%% %5.1f%% | %7.2fx | %9.2fx %9.2fx %9.2fx\n",
        c.label.c_str(), lpsd_t * 1e9 / work, floor_t * 1e9 / work, lpsd_t / floor_t,
        lpsd_t / floor_needed, 100 * pw / parts, 100 * pk / parts, 100 * sums_best / parts,
        plain_t / lpsd_t, get("sums_scalar/") / get("sums_avx2/"),
        get("sums_scalar/") / get("sums_sse2/"), get("sums_scalar/") / get("sums_portable/"));
  }
  std::printf(
      "ns/(s*f): seconds per run / (nx * number of frequencies), in ns.\n"
      "floor: bare sincos per kernel sample + makewin for every frequency + the fastest sums;\n"
      "ratio = lpsd / floor.  ratio2 = lpsd / (the same floor counting only the windows that\n"
      "differ from the previous frequency's, which lpsd reuses).\n"
      "window, kernel, sums: shares of the three phases of lpsd, each timed alone.\n"
      "vs plain: plain time / lpsd time.  sums avx2, sse2, port(able): plain segment loop / that\n"
      "path.\n");

  // The heading waits for the first case that has a T=1 time, so a run without thread benchmarks
  // prints no empty table.
  bool header = false;
  for (const Case &c : cases()) {
    auto one = best().find("threads/" + c.label + "/T=1");
    if (one == best().end()) continue;
    if (!header) {
      std::printf("\n%-24s %8s %10s %9s %10s\n", "case", "threads", "ms", "speed-up", "efficiency");
      header = true;
    }
    for (int32_t n : thread_counts()) {
      auto it = best().find("threads/" + c.label + "/T=" + std::to_string(n));
      if (it == best().end()) continue;
      // One thread at 800 ms and four at 250 ms give a speed-up of 3.2 and an efficiency of 0.80.
      const double up = one->second / it->second;
      std::printf("%-24s %8d %10.1f %8.2fx %10.2f\n", c.label.c_str(), n, it->second * 1e3, up,
                  up / n);
    }
  }
  if (header)
    std::printf("speed-up: one thread's time / n threads' time; efficiency: speed-up / n.\n");
  for (const char *what : {"ceiling_sincos", "ceiling_cos"}) {
    auto c1 = best().find(std::string(what) + "/T=1");
    if (c1 == best().end()) continue;
    std::printf("\nmachine ceiling, %s (n threads, the same private loop each):\n",
                what[8] == 's' ? "sincos on kernel phases" : "cos on window arguments");
    // No division by n here, because each thread does the full loop: 100 ms alone and 125 ms with
    // n threads is an efficiency of 0.80.
    for (int32_t n : thread_counts()) {
      auto it = best().find(std::string(what) + "/T=" + std::to_string(n));
      if (it != best().end())
        std::printf("  T=%-3d efficiency %.2f (one thread's time / n threads' time)\n", n,
                    c1->second / it->second);
    }
  }
}

} /* namespace */

// Registration has to come before RunSpecifiedBenchmarks, and report() after it, since the tables
// are built from the times the runs leave in best().
int main(int argc, char **argv) {
  for (size_t i = 0; i < cases().size(); ++i) {
    const int ci = int(i);
    const std::string &l = cases()[i].label;
    // Arg(ci) supplies the index that timed() reads back. UseRealTime is needed for the threaded
    // runs, whose work is not all on the calling thread's CPU clock. The callbacks run after this
    // loop has ended, so they capture ci and n by value.
    auto reg = [&](const std::string &name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)
          ->Arg(ci)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3)
          ->UseRealTime();
    };
    reg("lpsd/" + l, [ci](benchmark::State &s) { BM_lpsd(s, ci); });
    // Tests the number of frequencies the plan really has, not the J it was asked for.
    if (cases()[i].plan.nx == 1000000 && cases()[i].plan.nf() == 1000)
      for (int32_t n : thread_counts())
        reg("threads/" + l + "/T=" + std::to_string(n),
            [ci, n](benchmark::State &s) { BM_threads(s, ci, n); });
    reg("plain/" + l, [ci](benchmark::State &s) { BM_plain(s, ci); });
    reg("phase_window/" + l, [ci](benchmark::State &s) { BM_phase_window(s, ci, true); });
    reg("floor_window/" + l, [ci](benchmark::State &s) { BM_phase_window(s, ci, false); });
    reg("phase_kernels/" + l, [ci](benchmark::State &s) { BM_phase_kernels(s, ci); });
    reg("floor_trig/" + l, [ci](benchmark::State &s) { BM_floor_trig(s, ci); });
    reg("sums_scalar/" + l, [ci](benchmark::State &s) { BM_sums(s, ci, LPSD_SUMS_SCALAR); });
    reg("sums_sse2/" + l, [ci](benchmark::State &s) { BM_sums(s, ci, LPSD_SUMS_VECTOR); });
    reg("sums_portable/" + l, [ci](benchmark::State &s) { BM_sums(s, ci, LPSD_SUMS_PORTABLE); });
    if (lpsd_sums_path_available(LPSD_SUMS_AVX2))
      reg("sums_avx2/" + l, [ci](benchmark::State &s) { BM_sums(s, ci, LPSD_SUMS_AVX2); });
    if (lpsd_sums_path_available(LPSD_SUMS_AVX512))
      reg("sums_avx512/" + l, [ci](benchmark::State &s) { BM_sums(s, ci, LPSD_SUMS_AVX512); });
  }
  // No Arg here: BM_ceiling belongs to no case and calls time_fastest directly instead of timed().
  for (bool wide : {false, true})
    for (int32_t n : thread_counts())
      benchmark::RegisterBenchmark(ceiling_name(n, wide).c_str(),
                                   [n, wide](benchmark::State &s) { BM_ceiling(s, n, wide); })
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3)
          ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report();
  return 0;
}

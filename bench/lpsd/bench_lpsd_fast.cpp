/*
 * The fast mode of the LPSD cores (lpsd_fast.h) against the exact path.
 *
 *   bench_lpsd_fast [accuracy NX] [speed] [threads NX]
 *                    (no argument: accuracy 1e6, speed, threads 1e7)
 *   bench_lpsd_fast kernels [Google Benchmark flags]
 *
 *   accuracy NX  every window kind (the catalogue, Kaiser at 50, 150 and
 *                250 dB) on white noise with a sine of 1e3 times its
 *                amplitude, nx = NX, the default plan (Jdes 1000, Kdes
 *                100, Kmin 2), one and two channels: the worst relative
 *                difference of Pxx between the fast and the exact path
 *                (and of the two-channel cross terms, against the
 *                geometric mean of the two auto terms)
 *   speed        one thread, nx = 1e6, nf = 300 (Kdes 100, Kmin 2):
 *                seconds of the exact and the fast path per window
 *                (fastest of three), the ratio, and the phase split of the
 *                fast path (windows and kernels alone; the rest is the
 *                segment sums)
 *   threads NX   every CPU, nx = NX, the default plan (Jdes 1000): one
 *                channel and two channels, exact and fast (fastest of two)
 *   kernels      Google Benchmark, one thread: the kernels of 1e6 samples
 *                in the cores' blocks (LPSD_BLOCK_SAMPLES), exact and on
 *                each fast path this CPU runs, seconds per sample (counter
 *                per_sample); phi of a low (0.01) and a high (2.5)
 *                frequency
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_plan.h"
#include "lpsd.h"
#include "lpsd_fast.h"
#include "lpsd_malloc.h"
#include "lpsd_sums.h"
#include "platform_threads.h"
#include "specwin.h"
#include "specwin_internal.h"

namespace {

struct Win {
  std::string label;
  int32_t type;
  double psll;
};

std::vector<double> noise_and_sine(int32_t nx, int32_t nch, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<double> x((size_t)nx * (size_t)nch);
  for (int32_t c = 0; c < nch; ++c)
    for (int32_t k = 0; k < nx; ++k)
      x[(size_t)c * (size_t)nx + (size_t)k] =
          g(rng) + (c == 0 ? 1e3 : 5e2) * std::sin(2.0 * M_PI * 0.1234567 * k);
  return x;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Spectrum {
  std::vector<double> e, S, Sxx, S_im, Sxx_im;
};

Spectrum one(const std::vector<double> &x, const Plan &p, const Win &w, int fast, int32_t t) {
  Spectrum s;
  const size_t nf = (size_t)p.nf();
  s.e.assign(nf, 0.0);
  s.S.assign(nf, 0.0);
  s.Sxx.assign(nf, 0.0);
  const lpsd_options o = {0, 0.0, fast, 0, 0};
  if (lpsd_malloc::lpsd_threads_opts(s.e.data(), s.S.data(), s.Sxx.data(), nullptr, nullptr,
                                     x.data(), p.m.data(), p.L.data(), 1000, p.nx, p.nf(), w.type,
                                     w.psll, &o, t) != LPSD_OK)
    std::exit(1);
  return s;
}

Spectrum cross(const std::vector<double> &x, int32_t nch, const Plan &p, const Win &w, int fast,
               int32_t t) {
  Spectrum s;
  const size_t n = (size_t)p.nf() * (size_t)nch * (size_t)nch;
  s.e.assign((size_t)p.nf(), 0.0);
  s.S.assign(n, 0.0);
  s.Sxx.assign(n, 0.0);
  s.S_im.assign(n, 0.0);
  s.Sxx_im.assign(n, 0.0);
  const lpsd_options o = {0, 0.0, fast, 0, 0};
  if (lpsd_malloc::lpsd_cross_threads_opts(s.e.data(), s.S.data(), s.S_im.data(), s.Sxx.data(),
                                           s.Sxx_im.data(), nullptr, nullptr, x.data(), p.nx, nch,
                                           p.m.data(), p.L.data(), 1000, p.nf(), w.type, w.psll, &o,
                                           t) != LPSD_OK)
    std::exit(1);
  return s;
}

std::vector<Win> every_window() {
  std::vector<Win> v;
  for (int i = 0; i < getNwins(); ++i) v.push_back({winName(i), i, 0.0});
  for (double level : {50.0, 150.0, 250.0})
    v.push_back({"Kaiser " + std::to_string((int)level), -2, level});
  return v;
}

void accuracy(int32_t nx) {
  const Plan p = make_plan(nx, 1000.0, 1000, 100, 2);
  const std::vector<double> x = noise_and_sine(nx, 2, 1);
  const std::vector<double> x1(x.begin(), x.begin() + nx);
  const int32_t t = platform_available_cpus();
  std::printf(
      "\nAccuracy: fast against exact, nx = %d, %d frequencies, white noise + a sine of "
      "1e3 x its amplitude\n\n",
      (int)nx, (int)p.nf());
  std::printf(
      "| window | worst relative difference of Pxx | of the cross spectrum (two channels) |\n");
  std::printf("|---|---|---|\n");
  double all = 0.0;
  for (const Win &w : every_window()) {
    const Spectrum e = one(x1, p, w, 0, t), f = one(x1, p, w, 1, t);
    double worst = 0.0;
    for (size_t j = 0; j < e.Sxx.size(); ++j)
      worst = std::max(worst, std::fabs(f.Sxx[j] / e.Sxx[j] - 1.0));
    const Spectrum ce = cross(x, 2, p, w, 0, t), cf = cross(x, 2, p, w, 1, t);
    const size_t nf = (size_t)p.nf();
    double cw = 0.0;
    for (size_t j = 0; j < nf; ++j) {
      const double scale = std::sqrt(ce.Sxx[j] * ce.Sxx[j + 3 * nf]);
      for (size_t q = 0; q < 4; ++q)
        cw = std::max(cw, std::max(std::fabs(cf.Sxx[j + q * nf] - ce.Sxx[j + q * nf]),
                                   std::fabs(cf.Sxx_im[j + q * nf] - ce.Sxx_im[j + q * nf])) /
                              scale);
    }
    all = std::max(all, std::max(worst, cw));
    std::printf("| %s | %.2e | %.2e |\n", w.label.c_str(), worst, cw);
    std::fflush(stdout);
  }
  std::printf("\nworst of all: %.2e\n", all);
}

/* The windows and kernels of a plan alone, as the fast (or exact) path
   makes them: one window per segment length, kernels per frequency. */
double phase_setup(const Plan &p, const Win &w, int fast) {
  specwin s;
  std::memset(&s, 0, sizeof s);
  const int32_t no = set_window(&s.win_alpha, w.type, w.psll, s.name, &s.psll, &s.rov, &s.nenbw,
                                &s.w3db, &s.flatness);
  int32_t nmax = 1;
  for (double L : p.L) nmax = std::max(nmax, (int32_t)std::floor(L + 0.5));
  std::vector<double> win((size_t)nmax), sk((size_t)nmax), ck((size_t)nmax);
  const double t0 = now();
  int32_t have = 0;
  for (int j = 0; j < p.nf(); ++j) {
    const int32_t nfft = (int32_t)std::floor(p.L[(size_t)j] + 0.5);
    const double phi = (6.283185307179586 * p.m[(size_t)j]) / p.L[(size_t)j];
    s.nfft = nfft;
    if (nfft > LPSD_BLOCK_SAMPLES) {
      /* As the cores work long segments: window and kernels block by
         block. */
      specwin_sums sums = {0.0, 0.0};
      for (int32_t k0 = 0; k0 < nfft; k0 += LPSD_BLOCK_SAMPLES) {
        const int32_t n = std::min(nfft - k0, (int32_t)LPSD_BLOCK_SAMPLES);
        if (fast) {
          lpsd_fast_window_part(&s, no, k0, k0 + n, win.data(), &sums, LPSD_SUMS_AUTO);
          lpsd_fast_kernels_part(win.data(), k0, n, phi, sk.data(), ck.data(), LPSD_SUMS_AUTO);
        } else {
          makewin_part(&s, no, k0, k0 + n, win.data(), &sums);
          lpsd_kernels_part(win.data(), k0, n, phi, sk.data(), ck.data());
        }
      }
      have = 0;
      continue;
    }
    if (nfft != have) {
      if (fast)
        lpsd_fast_window(&s, no, win.data(), LPSD_SUMS_AUTO);
      else
        makewin_into(&s, 0, no, win.data());
      have = nfft;
    }
    if (fast)
      lpsd_fast_kernels_part(win.data(), 0, nfft, phi, sk.data(), ck.data(), LPSD_SUMS_AUTO);
    else
      lpsd_kernels(win.data(), nfft, phi, sk.data(), ck.data());
  }
  return now() - t0;
}

template <class F>
double fastest(int n, F &&f) {
  double b = 1e300;
  for (int i = 0; i < n; ++i) {
    const double t0 = now();
    f();
    b = std::min(b, now() - t0);
  }
  return b;
}

void speed() {
  const int32_t nx = 1000000;
  const Plan p = make_plan(nx, 1000.0, 300, 100, 2);
  const std::vector<double> x = noise_and_sine(nx, 1, 2);
  std::printf("\nSpeed: one thread, nx = 1e6, nf = 300 (Kdes 100, Kmin 2), fastest of three\n\n");
  std::printf(
      "| window | exact (s) | fast (s) | exact / fast | fast: windows and kernels | fast: "
      "segment sums |\n");
  std::printf("|---|---|---|---|---|---|\n");
  const Win wins[] = {{"Hanning", 3, 0.0},  {"HFT248D", 30, 0.0}, {"Kaiser 150", -2, 150.0},
                      {"Nuttall4", 6, 0.0}, {"FTHP", 19, 0.0},    {"Welch", 1, 0.0}};
  for (const Win &w : wins) {
    const double te = fastest(3, [&] { one(x, p, w, 0, 1); });
    const double tf = fastest(3, [&] { one(x, p, w, 1, 1); });
    const double ts = fastest(3, [&] { phase_setup(p, w, 1); });
    std::printf("| %s | %.3f | %.3f | %.2f | %.3f (%.0f %%) | %.3f (%.0f %%) |\n", w.label.c_str(),
                te, tf, te / tf, ts, 100.0 * ts / tf, tf - ts, 100.0 * (tf - ts) / tf);
    std::fflush(stdout);
  }
}

void threads(int32_t nx) {
  const Plan p = make_plan(nx, 1000.0, 1000, 100, 2);
  const std::vector<double> x = noise_and_sine(nx, 2, 3);
  const std::vector<double> x1(x.begin(), x.begin() + nx);
  const int32_t t = platform_available_cpus();
  std::printf(
      "\nEvery CPU (%d threads), nx = %d, the default plan (%d frequencies), fastest of "
      "two\n\n",
      (int)t, (int)nx, (int)p.nf());
  std::printf(
      "| window | channels | exact (s) | fast (s) | exact / fast |\n|---|---|---|---|---|\n");
  const Win wins[] = {{"Hanning", 3, 0.0}, {"HFT248D", 30, 0.0}, {"Kaiser 150", -2, 150.0}};
  for (const Win &w : wins)
    for (int nch : {1, 2}) {
      auto run = [&](int fast) {
        if (nch == 1)
          one(x1, p, w, fast, t);
        else
          cross(x, nch, p, w, fast, t);
      };
      const double te = fastest(2, [&] { run(0); });
      const double tf = fastest(2, [&] { run(1); });
      std::printf("| %s | %d | %.3f | %.3f | %.2f |\n", w.label.c_str(), nch, te, tf, te / tf);
      std::fflush(stdout);
    }
}

/* The kernels of nx samples block by block, as the cores make them: path
   -1 the exact kernels, else the fast ones of that path. */
void BM_kernels(benchmark::State &state, int path, double phi) {
  const int32_t nx = 1000000, B = LPSD_BLOCK_SAMPLES;
  std::vector<double> win((size_t)B), sk((size_t)B), ck((size_t)B);
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (double &v : win) v = u(rng);
  for (auto _ : state) {
    for (int32_t k0 = 0; k0 < nx; k0 += B) {
      const int32_t n = std::min(nx - k0, B);
      if (path < 0)
        lpsd_kernels_part(win.data(), k0, n, phi, sk.data(), ck.data());
      else
        lpsd_fast_kernels_part(win.data(), k0, n, phi, sk.data(), ck.data(), path);
      benchmark::DoNotOptimize(sk.data());
      benchmark::DoNotOptimize(ck.data());
      benchmark::ClobberMemory();
    }
  }
  state.counters["per_sample"] =
      benchmark::Counter((double)nx * (double)state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int kernel_benchmarks(int argc, char **argv) {
  struct Path {
    const char *name;
    int path;
  };
  const Path paths[] = {{"exact", -1},
                        {"portable", LPSD_SUMS_PORTABLE},
                        {"sse2", LPSD_SUMS_VECTOR},
                        {"avx2", LPSD_SUMS_AVX2},
                        {"avx512", LPSD_SUMS_AVX512},
                        {"neon", LPSD_SUMS_NEON}};
  for (const Path &p : paths) {
    if (p.path >= 0 && !lpsd_sums_path_available(p.path)) continue;
    for (double phi : {0.01, 2.5}) {
      const std::string name =
          std::string("kernels/") + p.name + "/phi=" + (phi < 1.0 ? "0.01" : "2.5");
      const int path = p.path;
      benchmark::RegisterBenchmark(name.c_str(), [path, phi](benchmark::State &st) {
        BM_kernels(st, path, phi);
      })->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} /* namespace */

int main(int argc, char **argv) {
  if (!lpsd_fast_available()) {
    std::printf("bench_lpsd_fast: this build has no fast mode (no SLEEF)\n");
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "kernels") {
    argv[1] = argv[0];
    return kernel_benchmarks(argc - 1, argv + 1);
  }
  if (argc == 1) {
    accuracy(1000000);
    speed();
    threads(10000000);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "accuracy" && i + 1 < argc)
      accuracy((int32_t)std::atof(argv[++i]));
    else if (a == "speed")
      speed();
    else if (a == "threads" && i + 1 < argc)
      threads((int32_t)std::atof(argv[++i]));
    else {
      std::fprintf(stderr,
                   "usage: bench_lpsd_fast [accuracy NX] [speed] [threads NX] | kernels [flags]\n");
      return 2;
    }
  }
  return 0;
}

/* Speed of the IIR library on blocks of 1e6 samples.

   mIIRfilter is bound by its dependency chain: each output needs the previous
   one through one product and 2(ntaps-1) - 1 dependent adds, so the floor
   model, timed here in the same run, is a chain of 2(ntaps-1) dependent double
   adds per sample. The summary printed at the end gives ns/sample of every
   variant and its ratio to that floor.

     filter/<ntaps>/gain:  mIIRfilter, gain 0.5 (general path)
     filter/<ntaps>/one:   mIIRfilter, gain exactly 1
     plain/<ntaps>:        a textbook loop of the same arithmetic that reads the
                           previous outputs back from memory (for comparison)
     floor/<ntaps>:        the dependent-add chain
     filtfilt/<ntaps>:     mIIRfiltfilt (backward pass in place, no temporaries)
     filtfilt_reused/<ntaps>: the same two passes and reversals into reused,
                           already touched buffers */
#include "iir_filter.h"
#include "poles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kN = 1000000;
constexpr int kTaps[] = {3, 5, 9, 17};

const std::vector<double> &input() {
  static const std::vector<double> x = [] {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(kN);
    for (double &e : v) e = u(rng);
    return v;
  }();
  return x;
}

/* A stable filter: poles at radius 0.5 .. 0.9, spread in angle. */
iir_filter_t make_filter(int ntaps, double gain) {
  iir_filter_t f;
  std::memset(&f, 0, sizeof f);
  std::snprintf(f.name, sizeof f.name, "bench");
  f.fs = 16384;
  f.ntaps = ntaps;
  f.gain = gain;
  const std::vector<double> p = denominator_from_poles(
      ntaps,
      [ntaps](int pair) {
        return std::make_pair(0.5 + 0.4 * std::fmod(0.37 * pair, 1.0),
                              3.1 * (pair + 0.5) / ((ntaps - 1) / 2 + 1));
      },
      [] { return 0.6; });
  for (int k = 0; k < ntaps; ++k) {
    f.b[k] = p[static_cast<size_t>(k)];
    f.a[k] = 1.0 / (k + 1);
  }
  return f;
}

void set_per_sample(benchmark::State &state, int32_t per_iteration) {
  state.counters["per_sample"] = benchmark::Counter(
      per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_filter(benchmark::State &state) {
  const int ntaps = static_cast<int>(state.range(0));
  iir_filter_t f = make_filter(ntaps, state.range(1) ? 1.0 : 0.5);
  const std::vector<double> &x = input();
  std::vector<double> y(kN, 0.0);
  for (auto _ : state) {
    mIIRfilter(&f, x.data(), y.data(), kN);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  set_per_sample(state, kN);
}

/* The same arithmetic in the plainest form: previous outputs read back from
   dataout, the tap loop not unrolled. */
void plain_filter(iir_filter_t *f, const double *x, double *y, int32_t nd) {
  const int32_t n = f->ntaps - 1;
  f->b[0] = 0.0;
  for (int32_t i = 0; i < nd; ++i) {
    double s = 0.0;
    for (int32_t k = 0; k <= n; ++k) {
      const int32_t j = i - k;
      s = s + (f->gain * f->a[k]) * (j >= 0 ? x[j] : f->histin[n + j]);
      s = s - f->b[k] * (k == 0 ? s : (j >= 0 ? y[j] : f->histout[n + j]));
    }
    y[i] = s;
  }
  std::memcpy(f->histin, x + nd - n, sizeof(double) * static_cast<size_t>(n));
  std::memcpy(f->histout, y + nd - n, sizeof(double) * static_cast<size_t>(n));
  f->b[0] = 1.0;
}

void BM_plain(benchmark::State &state) {
  iir_filter_t f = make_filter(static_cast<int>(state.range(0)), 0.5);
  const std::vector<double> &x = input();
  std::vector<double> y(kN, 0.0);
  for (auto _ : state) {
    plain_filter(&f, x.data(), y.data(), kN);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  set_per_sample(state, kN);
}

template <int N>
double add_chain(const double *c, int32_t count) {
  double s = 0.0;
  for (int32_t i = 0; i < count; ++i) {
#pragma GCC unroll 64
    for (int k = 0; k < 2 * (N - 1); ++k) s = s + c[k];
  }
  return s;
}

void BM_floor(benchmark::State &state) {
  const int ntaps = static_cast<int>(state.range(0));
  std::vector<double> c(2 * (ntaps - 1));
  for (size_t k = 0; k < c.size(); ++k) c[k] = 1e-12 * static_cast<double>(k + 1);
  for (auto _ : state) {
    double s = 0.0;
    switch (ntaps) {
      case 3:
        s = add_chain<3>(c.data(), kN);
        break;
      case 5:
        s = add_chain<5>(c.data(), kN);
        break;
      case 9:
        s = add_chain<9>(c.data(), kN);
        break;
      case 17:
        s = add_chain<17>(c.data(), kN);
        break;
      default:
        state.SkipWithError("no chain for this tap count");
        break;
    }
    benchmark::DoNotOptimize(s);
  }
  set_per_sample(state, kN);
}

void BM_filtfilt(benchmark::State &state) {
  iir_filter_t f = make_filter(static_cast<int>(state.range(0)), 0.5);
  const std::vector<double> &x = input();
  std::vector<double> y(kN, 0.0);
  for (auto _ : state) {
    mIIRfiltfilt(&f, x.data(), y.data(), kN);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  set_per_sample(state, kN);
}

void BM_filtfilt_reused(benchmark::State &state) {
  iir_filter_t f = make_filter(static_cast<int>(state.range(0)), 0.5);
  const std::vector<double> &x = input();
  std::vector<double> y(kN, 0.0), t1(kN, 0.0), t2(kN, 0.0);
  for (auto _ : state) {
    mIIRfilter(&f, x.data(), t1.data(), kN);
    for (int32_t i = 0; i < kN; ++i)
      t2[static_cast<size_t>(i)] = t1[static_cast<size_t>(kN - 1 - i)];
    mIIRfilter(&f, t2.data(), t1.data(), kN);
    for (int32_t i = 0; i < kN; ++i)
      y[static_cast<size_t>(i)] = t1[static_cast<size_t>(kN - 1 - i)];
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  set_per_sample(state, kN);
}

void taps_only(benchmark::internal::Benchmark *b) {
  b->ArgName("ntaps");
  for (int t : kTaps) b->Arg(t);
  b->Unit(benchmark::kMillisecond);
}

void taps_and_gain(benchmark::internal::Benchmark *b) {
  b->ArgNames({"ntaps", "gain_one"});
  for (int t : kTaps)
    for (int one : {0, 1}) b->Args({t, one});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_floor)->Apply(taps_only);
BENCHMARK(BM_filter)->Apply(taps_and_gain);
BENCHMARK(BM_plain)->Apply(taps_only);
BENCHMARK(BM_filtfilt)->Apply(taps_only);
BENCHMARK(BM_filtfilt_reused)->Apply(taps_only);

/* Console output plus the best ns/sample of every run, for the summary. */
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best; /* ns per sample */

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      const double ns = r.real_accumulated_time / static_cast<double>(r.iterations) / kN * 1e9;
      auto it = best.find(r.run_name.str());
      if (it == best.end() || ns < it->second) best[r.run_name.str()] = ns;
    }
  }
};

void print_summary(const std::map<std::string, double> &best) {
  auto get = [&best](const std::string &name) {
    auto it = best.find(name);
    return it == best.end() ? std::nan("") : it->second;
  };
  std::printf("\nns/sample (1e6 samples); ratio = time / floor of 2(ntaps-1) dependent adds\n");
  std::printf("%5s %8s %9s %6s %9s %6s %9s %6s\n", "ntaps", "floor", "gain", "ratio", "gain=1",
              "ratio", "plain", "ratio");
  for (int t : kTaps) {
    const std::string ts = std::to_string(t);
    const double fl = get("BM_floor/ntaps:" + ts);
    const double g = get("BM_filter/ntaps:" + ts + "/gain_one:0");
    const double one = get("BM_filter/ntaps:" + ts + "/gain_one:1");
    const double pl = get("BM_plain/ntaps:" + ts);
    std::printf("%5d %8.3f %9.3f %6.3f %9.3f %6.3f %9.3f %6.3f\n", t, fl, g, g / fl, one, one / fl,
                pl, pl / fl);
  }
  std::printf("\nmIIRfiltfilt, ns/sample: in place vs two passes into reused touched buffers\n");
  std::printf("%5s %10s %10s %10s %8s\n", "ntaps", "filtfilt", "reused", "extra", "share");
  for (int t : kTaps) {
    const std::string ts = std::to_string(t);
    const double ff = get("BM_filtfilt/ntaps:" + ts);
    const double ru = get("BM_filtfilt_reused/ntaps:" + ts);
    std::printf("%5d %10.3f %10.3f %10.3f %7.1f%%\n", t, ff, ru, ff - ru, 100.0 * (ff - ru) / ff);
  }
}

} /* namespace */

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_summary(reporter.best);
  benchmark::Shutdown();
  return 0;
}

/*
 * makewin at nfft = 1e6 against the bare libm work the window needs.
 *
 *   makewin_alloc/<win>   makewin with win = NULL: calloc + samples + free.
 *                         Includes the first write to freshly mapped pages.
 *   makewin_reused/<win>  makewin_into a buffer allocated and written once
 *                         before timing: no allocation, no page faults.
 *   bare/<win>            only the cos calls of the window (K-1 per sample
 *                         for a K-term cosine sum, over the very angles the
 *                         window uses, precomputed), or for Kaiser only the
 *                         netlibi0 calls over the very arguments.
 *
 * At the end a table gives ns/sample of each and the ratios to bare.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "specwin.h"
#include "specwin_internal.h"

namespace {

constexpr int32_t kNfft = 1000000;
constexpr long double kTwoPiL = 6.283185307179586477L;
constexpr long double kPiL = 3.1415926535897932385L;

struct Case {
  const char *label;
  int32_t type; /* set_window type */
  double psll;  /* level for Kaiser */
  int ncos;     /* cos calls per sample (0: Kaiser) */
};

const Case kCases[] = {
    {"Hanning", 3, 0.0, 1},   {"BH92", 10, 0.0, 3},        {"HFT90D", 23, 0.0, 4},
    {"HFT248D", 30, 0.0, 10}, {"Kaiser150", -2, 150.0, 0},
};

specwin prepared(const Case &c, int32_t *win_no) {
  specwin w{};
  *win_no = set_window(&w.win_alpha, c.type, c.psll, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db,
                       &w.flatness);
  w.nfft = kNfft;
  w.win = nullptr;
  return w;
}

/* Samples per second; the closing table gives ns/sample. */
void set_counters(benchmark::State &st) { st.SetItemsProcessed((int64_t)st.iterations() * kNfft); }

void BM_makewin_alloc(benchmark::State &st, Case c) {
  int32_t win_no;
  specwin w = prepared(c, &win_no);
  for (auto _ : st) {
    w.win = nullptr;
    if (makewin(&w, 0, win_no) != 0) st.SkipWithError("makewin failed");
    benchmark::DoNotOptimize(w.win);
    benchmark::ClobberMemory();
    free(w.win);
  }
  set_counters(st);
}

void BM_makewin_reused(benchmark::State &st, Case c) {
  int32_t win_no;
  specwin w = prepared(c, &win_no);
  std::vector<double> buf(kNfft, 1.0); /* touched once, before timing */
  for (auto _ : st) {
    if (makewin_into(&w, 0, win_no, buf.data()) != 0) st.SkipWithError("makewin_into failed");
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  set_counters(st);
}

/* The arguments of every libm call the window makes, in call order. */
std::vector<double> call_arguments(const Case &c) {
  std::vector<double> args;
  if (c.ncos == 0) {
    const long double pia = kPiL * (long double)kaiser_alpha(c.psll);
    args.reserve(kNfft);
    for (int32_t j = 0; j < kNfft; ++j) {
      const double jd = (double)j;
      const double x = (jd + jd) / (double)kNfft - 1.0;
      args.push_back((double)(pia * (long double)std::sqrt(1.0 - x * x)));
    }
    return args;
  }
  args.reserve((size_t)kNfft * c.ncos);
  for (int32_t j = 0; j < kNfft; ++j) {
    const double a = (double)(kTwoPiL * (long double)((double)j / (double)kNfft));
    args.push_back(a);
    if (c.ncos >= 2) args.push_back(a + a);
    for (int k = 3; k <= c.ncos; ++k) args.push_back(a * (double)k);
  }
  return args;
}

void BM_bare(benchmark::State &st, Case c) {
  const std::vector<double> args = call_arguments(c);
  const double *p = args.data();
  const size_t n = args.size();
  for (auto _ : st) {
    double acc = 0.0;
    if (c.ncos == 0)
      for (size_t i = 0; i < n; ++i) acc += netlibi0(p[i]);
    else
      for (size_t i = 0; i < n; ++i) acc += std::cos(p[i]);
    benchmark::DoNotOptimize(acc);
  }
  set_counters(st);
}

/* Console output plus a closing table of ns/sample and ratios. */
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      ns_[r.benchmark_name()] = r.real_accumulated_time * 1e9 / (double)r.iterations / kNfft;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %10s %10s %10s %12s %12s\n", "window", "bare", "reused", "alloc",
                "reused/bare", "alloc/bare");
    for (const Case &c : kCases) {
      const std::string l = c.label;
      const double b = get("bare/" + l), r = get("makewin_reused/" + l),
                   a = get("makewin_alloc/" + l);
      if (b <= 0) continue;
      std::printf("%-10s %10.2f %10.2f %10.2f %12.3f %12.3f\n", c.label, b, r, a, r / b, a / b);
    }
    std::printf(
        "(ns/sample; bare = %s; reused excludes and alloc includes "
        "first-touch page faults)\n",
        "libm cos calls only, or netlibi0 calls only for Kaiser");
  }

 private:
  double get(const std::string &name) const {
    auto it = ns_.find(name);
    return it == ns_.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> ns_;
};

} /* namespace */

int main(int argc, char **argv) {
  for (const Case &c : kCases) {
    const std::string l = c.label;
    benchmark::RegisterBenchmark(("bare/" + l).c_str(), BM_bare, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("makewin_reused/" + l).c_str(), BM_makewin_reused, c)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("makewin_alloc/" + l).c_str(), BM_makewin_alloc, c)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

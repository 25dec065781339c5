/*
 * g, the fifth output of the spectrum cores with options: the fraction of
 * white-noise power each frequency's detrending keeps.  Against a direct
 * evaluation in long double and against a brute-force projection (the
 * detrending of every unit impulse, fitted by its own least squares), for
 * several windows, both detrending orders and fractional plans; the same
 * bits from both plug-ins, every thread count and every overlap; 1 without
 * detrending; and on many white-noise records the corrected estimate
 * within 10% of the true floor at every frequency of a log plan where the
 * plain detrended one is not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "lpsd.h"
#include "lpsd_malloc.h"
#include "lpsd_test_util.h"
#include "specwin.h"

using lpsd_test::clean_call;
using lpsd_test::first_difference;
using zhost::Array;
using zhost::CallResult;

namespace {

typedef long double ld;

/* A window of the tests: the structure and the set_window request. */
struct Win {
  std::string label;
  Array st;
  int request;
  double psll;
};

int catalogue_index(const std::string &name) {
  for (int i = 0; i < getNwins(); ++i)
    if (name == winName(i)) return i;
  ADD_FAILURE() << "no window " << name;
  return 0;
}

std::vector<Win> windows() {
  std::vector<Win> w;
  const double kaiser = 150.0;
  w.push_back({"Hanning", lpsd_test::specwin_struct("Hanning", 8, nullptr),
               catalogue_index("Hanning"), 0.0});
  w.push_back({"HFT248D", lpsd_test::specwin_struct("HFT248D", 8, nullptr),
               catalogue_index("HFT248D"), 0.0});
  w.push_back({"Kaiser", lpsd_test::specwin_struct("Kaiser", 8, &kaiser), -2, kaiser});
  return w;
}

/* The window samples of a segment length, as the core makes them. */
std::vector<double> window_samples(const Win &win, int nfft) {
  specwin w{};
  const int win_no = set_window(&w.win_alpha, win.request, win.psll, w.name, &w.psll, &w.rov,
                                &w.nenbw, &w.w3db, &w.flatness);
  w.nfft = nfft;
  w.win = nullptr;
  EXPECT_EQ(makewin(&w, 0, win_no), 0);
  std::vector<double> s(w.win, w.win + nfft);
  std::free(w.win);
  return s;
}

/* The phase step of the core, (2pi m) / L in double. */
double phase_step(double m, double L) { return (6.283185307179586 * m) / L; }

/* g from the closed form, in long double: the power of the windowed
   exponential in the trend's span over its whole power. */
ld direct_gain(const std::vector<double> &w, double phi, int detrend) {
  const int n = int(w.size());
  const ld c = (n - 1) / 2.0L;
  ld s0r = 0, s0i = 0, s1r = 0, s1i = 0, t2 = 0, w2 = 0;
  for (int k = 0; k < n; ++k) {
    const ld a = ld(k) * ld(phi);
    const ld er = w[size_t(k)] * cosl(a), ei = -w[size_t(k)] * sinl(a);
    s0r += er;
    s0i += ei;
    s1r += (k - c) * er;
    s1i += (k - c) * ei;
    t2 += (k - c) * (k - c);
    w2 += ld(w[size_t(k)]) * w[size_t(k)];
  }
  ld removed = (s0r * s0r + s0i * s0i) / n;
  if (detrend == 2 && n >= 2) removed += (s1r * s1r + s1i * s1i) / t2;
  return 1 - removed / w2;
}

/* g by brute force: white noise is a sum of independent impulses, so the
   expected |X|^2 of detrended noise is the sum over the impulses of the
   |X|^2 of each one detrended; each is fitted on its own by least squares
   on the basis 1 (and k, not centred), the normal equations solved as
   they stand. */
ld brute_force_gain(const std::vector<double> &w, double phi, int detrend) {
  const int n = int(w.size());
  std::vector<ld> er((size_t)n), ei((size_t)n);
  ld w2 = 0, sk = 0, skk = 0;
  for (int k = 0; k < n; ++k) {
    er[size_t(k)] = w[size_t(k)] * cosl(ld(k) * ld(phi));
    ei[size_t(k)] = -w[size_t(k)] * sinl(ld(k) * ld(phi));
    w2 += ld(w[size_t(k)]) * w[size_t(k)];
    sk += k;
    skk += ld(k) * k;
  }
  const ld det = n * skk - sk * sk;
  ld kept = 0;
  for (int i = 0; i < n; ++i) {
    /* Impulse at sample i: sum y = 1, sum k y = i. */
    ld a = 1.0L / n, b = 0;
    if (detrend == 2 && n >= 2) {
      a = (skk * 1 - sk * i) / det;
      b = (n * ld(i) - sk * 1) / det;
    }
    ld xr = 0, xi = 0;
    for (int k = 0; k < n; ++k) {
      const ld r = (k == i ? 1.0L : 0.0L) - a - b * k;
      xr += r * er[size_t(k)];
      xi += r * ei[size_t(k)];
    }
    kept += xr * xr + xi * xi;
  }
  return kept / w2;
}

/* The options structure. */
Array options(double detrend, double overlap) {
  Array s = zhost::struct_array(1, 1, {"detrend", "overlap"});
  zhost::set_field(s.get(), 0, "detrend", zhost::num(detrend));
  zhost::set_field(s.get(), 0, "overlap", zhost::num(overlap));
  return s;
}

/* The outputs of a nine-input call (nch channels of nx samples). */
std::vector<std::vector<double>> run(const zhost::Plugin &plugin, const std::vector<double> &x,
                                     int nx, int nch, const std::vector<double> &m,
                                     const std::vector<double> &L, const mxArray *win,
                                     double nthreads, const mxArray *opts, int nlhs) {
  const std::vector<double> f(L.size(), 1.0), r(L.size(), 1.0);
  std::vector<Array> in;
  in.push_back(zhost::matrix(size_t(nx), size_t(nch), x));
  in.push_back(zhost::num(1000));
  in.push_back(zhost::row(f));
  in.push_back(zhost::row(r));
  in.push_back(zhost::row(m));
  in.push_back(zhost::col(L));
  in.push_back(zhost::copy(win));
  in.push_back(zhost::num(nthreads));
  in.push_back(zhost::copy(opts));
  std::vector<const mxArray *> list;
  for (const Array &a : in) list.push_back(a.get());
  CallResult c = clean_call(plugin, nlhs, list);
  std::vector<std::vector<double>> out;
  EXPECT_TRUE(c.ok) << c.error;
  if (!c.ok) return out;
  for (int o = 0; o < nlhs; ++o) out.push_back(zhost::values(c.out(o)));
  return out;
}

/* Fractional plans on nx samples: bins 0 and below 1, integer and
   fractional bins, segment lengths rounding both ways, segments of one,
   two and three samples (where a trend takes every sample or nearly), the
   whole record, and a random plan. */
struct Plan {
  int nx;
  std::vector<double> m, L;
};

Plan fractional_plan() {
  Plan p{1200,
         {0.0, 0.3, 1.0, 1.0, 1.5, 2.5, 7.25, 0.4, 1.0, 0.5, 40.2, 1.0, 0.75, 3.0},
         {300.0, 300.4, 256.0, 257.0, 99.5, 100.49, 37.5, 1.0, 2.0, 3.0, 120.0, 1200.0, 4.0, 9.6}};
  std::mt19937_64 rng(31);
  std::vector<double> m, L;
  lpsd_test::random_plan(rng, p.nx, 10, m, L);
  p.m.insert(p.m.end(), m.begin(), m.end());
  p.L.insert(p.L.end(), L.begin(), L.end());
  return p;
}

/* The planner's log plan without overlap (toolbox/zumka_lpsd_plan.m with
   Kdes 100, Kmin 2). */
void log_plan(int nx, double fs, int J, std::vector<double> &m, std::vector<double> &L) {
  const double Kdes = 100, Kmin = 2;
  const double fmin = fs * Kmin / nx, fmax = fs / 2, g = std::log(fmax / fmin);
  const double ravg = fs * Kdes / nx, rmin = fs * Kmin / nx, Lmax = std::floor(nx / Kmin);
  const double Lmin = std::min(8.0, Lmax);
  m.clear();
  L.clear();
  for (int j = 0; j < J; ++j) {
    const double f = fmin * std::exp(j * g / (J - 1));
    const double rp = f * (std::exp(g / (J - 1)) - 1);
    double r = rp < ravg ? std::sqrt(ravg * rp) : rp;
    if (r < rmin) r = rmin;
    r = std::min(r, std::min(f, fs / Lmin));
    const double Lj = std::min(std::max(std::round(fs / r), 1.0), Lmax);
    L.push_back(Lj);
    m.push_back(f / (fs / Lj));
  }
}

} /* namespace */

/* g against the closed form in long double and the brute-force
   projection, both plug-ins giving the same bits; 1 without detrending. */
TEST(LpsdGain, AgainstDirectEvaluationAndBruteForce) {
  const Plan p = fractional_plan();
  std::mt19937_64 rng(8);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(size_t(p.nx) * 3);
  for (double &v : x) v = noise(rng);
  const std::vector<double> x1(x.begin(), x.begin() + p.nx);
  for (const Win &win : windows())
    for (int dt : {0, 1, 2}) {
      const std::string what = win.label + " detrend " + std::to_string(dt);
      Array opts = options(dt, 0.0);
      const auto one =
          run(lpsd_test::core(), x1, p.nx, 1, p.m, p.L, win.st.get(), 1, opts.get(), 5);
      const auto three =
          run(lpsd_test::lcsd_core(), x, p.nx, 3, p.m, p.L, win.st.get(), 1, opts.get(), 5);
      ASSERT_EQ(one.size(), 5u);
      ASSERT_EQ(three.size(), 5u);
      const std::vector<double> &g = one[4];
      ASSERT_EQ(g.size(), p.L.size());
      EXPECT_EQ(first_difference(three[4], g), -1) << what;
      for (size_t j = 0; j < p.L.size(); ++j) {
        const std::string at =
            what + " m " + std::to_string(p.m[j]) + " L " + std::to_string(p.L[j]);
        if (dt == 0) {
          EXPECT_EQ(g[j], 1.0) << at;
          continue;
        }
        const int nfft = int(std::floor(p.L[j] + 0.5));
        const std::vector<double> w = window_samples(win, nfft);
        const double phi = phase_step(p.m[j], p.L[j]);
        const ld want = direct_gain(w, phi, dt), brute = brute_force_gain(w, phi, dt);
        if (std::isnan(double(want))) { /* a window of zeros (one-sample Hanning) */
          EXPECT_TRUE(std::isnan(g[j])) << at << ": " << g[j];
          continue;
        }
        EXPECT_NEAR(double(brute), double(want), 1e-13) << at;
        EXPECT_NEAR(g[j], double(want), 1e-12) << at;
        EXPECT_GE(g[j], 0.0) << at;
        EXPECT_LE(g[j], 1.0) << at;
        /* The trend takes every sample: nothing is kept. */
        if (nfft == 1 || (dt == 2 && nfft == 2)) {
          EXPECT_LE(g[j], 1e-15) << at;
        }
      }
    }
}

/* g depends on the plan, the window and the detrending only: the same
   bits for every thread count, every overlap and other data. */
TEST(LpsdGain, SameBitsForThreadsOverlapAndData) {
  std::mt19937_64 rng(12);
  const int nx = 3000;
  std::vector<double> m, L;
  lpsd_test::random_plan(rng, nx, 40, m, L);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> a(size_t(nx) * 2), b(size_t(nx) * 2);
  for (double &v : a) v = noise(rng);
  for (size_t i = 0; i < b.size(); ++i) b[i] = 5.0 + 0.01 * double(i % size_t(nx)) + noise(rng);
  Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  for (int dt : {1, 2}) {
    Array plain = options(dt, 0.0);
    const std::vector<double> first =
        run(lpsd_test::core(), a, nx, 1, m, L, hann.get(), 1, plain.get(), 5)[4];
    for (double ov : {0.0, 0.5, 0.82})
      for (double t : {1.0, 2.0, 3.0, 0.0})
        for (const auto *plugin : {&lpsd_test::core(), &lpsd_test::lcsd_core()}) {
          Array opts = options(dt, ov);
          const int nch = plugin == &lpsd_test::core() ? 1 : 2;
          const auto out =
              run(*plugin, ov == 0.5 ? b : a, nx, nch, m, L, hann.get(), t, opts.get(), 5);
          ASSERT_EQ(out.size(), 5u);
          EXPECT_EQ(first_difference(out[4], first), -1)
              << "detrend " << dt << " overlap " << ov << " threads " << t << " channels " << nch;
        }
  }
}

/* On many white-noise records the mean of Pxx / g stays within 10% of the
   floor 2 s2 / fs at every frequency of a log plan, for both detrending
   orders, while the mean of Pxx itself does not (the lowest frequencies
   lose up to a quarter of their power). */
TEST(LpsdGain, CorrectedEstimateIsUnbiasedOnWhiteNoise) {
  const int nx = 4000, records = 1500, J = 100;
  const double fs = 1000.0, s2 = 4.0, floor_psd = 2.0 * s2 / fs;
  std::vector<double> m, L;
  log_plan(nx, fs, J, m, L);
  const int32_t nf = int32_t(L.size());
  const int reqs[] = {catalogue_index("Hanning"), catalogue_index("HFT248D")};
  /* [window][detrend - 1]: sums over the records of Pxx and Pxx / g. */
  std::vector<double> plain[2][2], corrected[2][2];
  for (int wi = 0; wi < 2; ++wi)
    for (int d = 0; d < 2; ++d) {
      plain[wi][d].assign(size_t(nf), 0.0);
      corrected[wi][d].assign(size_t(nf), 0.0);
    }
  std::mt19937_64 rng(20260);
  std::normal_distribution<double> noise(0.0, std::sqrt(s2));
  const size_t n = size_t(nx), nj = size_t(nf);
  std::vector<double> x(n), enbw(nj), S(nj), Sxx(nj), nav(nj), g(nj);
  for (int rec = 0; rec < records; ++rec) {
    for (double &v : x) v = noise(rng);
    for (int wi = 0; wi < 2; ++wi)
      for (int d = 0; d < 2; ++d) {
        const lpsd_options o = {d + 1, 0.0, 0, 0, 0};
        ASSERT_EQ(lpsd_malloc::lpsd_threads_opts(enbw.data(), S.data(), Sxx.data(), nav.data(),
                                                 g.data(), x.data(), m.data(), L.data(),
                                                 int32_t(fs), nx, nf, reqs[wi], 0.0, &o, 4),
                  LPSD_OK);
        for (int32_t j = 0; j < nf; ++j) {
          plain[wi][d][size_t(j)] += Sxx[size_t(j)];
          corrected[wi][d][size_t(j)] += Sxx[size_t(j)] / g[size_t(j)];
        }
      }
  }
  for (int wi = 0; wi < 2; ++wi)
    for (int d = 0; d < 2; ++d) {
      double worst_plain = 0.0;
      for (int32_t j = 0; j < nf; ++j) {
        const double p = plain[wi][d][size_t(j)] / records / floor_psd;
        const double c = corrected[wi][d][size_t(j)] / records / floor_psd;
        EXPECT_NEAR(c, 1.0, 0.1) << "window " << wi << " detrend " << d + 1 << " frequency " << j
                                 << " m " << m[size_t(j)] << " L " << L[size_t(j)];
        worst_plain = std::max(worst_plain, std::abs(p - 1.0));
      }
      EXPECT_GT(worst_plain, 0.1) << "window " << wi << " detrend " << d + 1;
    }
}

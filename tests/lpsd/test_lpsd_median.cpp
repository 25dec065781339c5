/*
 * Medians of the segments' periodograms (lpsd_options.average 1): the
 * same bits for every thread count and block size, for one channel and
 * several, listed pairs and the full results; the mean's bits where a
 * frequency has one or two segments; the median of a plain per-segment
 * reference; NaN where a value is NaN; storage in the channels, not their
 * square; and the bias and efficiency of the median of n exponentials.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "lpsd.h"
#include "lpsd_geometry.h"
#include "lpsd_malloc.h"
#include "lpsd_stats.h"
#include "bits.h"
#include "lpsd_sums.h"
#include "lpsd_testing.h"

namespace {

using zumka_test::bits;
using zumka_test::same_bits;

/* A random walk over an offset, with a line and a glitch-free noise: red,
   so that detrending matters, on nch channels that share part of it. */
std::vector<double> record(int32_t nx, int32_t nch, unsigned seed) {
  std::vector<double> x(size_t(nx) * size_t(nch));
  uint64_t s = seed * 2654435761u + 1;
  auto u = [&]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return double(s >> 11) / 9007199254740992.0 - 0.5;
  };
  double walk = 0;
  for (int32_t k = 0; k < nx; ++k) {
    walk += u();
    for (int32_t c = 0; c < nch; ++c)
      x[size_t(c) * nx + k] = 3.0 + 1e-4 * k + walk * (1.0 + 0.3 * c) + u();
  }
  return x;
}

struct Plan {
  std::vector<double> m, L;
  int32_t nf = 0;
};

/* Segment lengths from nearly the record down to 8 samples. */
Plan plan(int32_t nx, int32_t nf) {
  Plan p;
  p.nf = nf;
  for (int32_t j = 0; j < nf; ++j) {
    const double t = double(j) / double(nf - 1);
    p.L.push_back(std::exp(std::log(nx * 0.98) * (1 - t) + std::log(8.3) * t));
    p.m.push_back(1.0 + 2.6 * t * p.L.back() / 8.3);
  }
  for (int32_t j = 0; j < nf; ++j) p.m[j] = std::min(p.m[j], p.L[j] / 2.0 - 0.01);
  return p;
}

struct Result {
  std::vector<double> enbw, S, Si, Sxx, Sxxi, nav, gain, tone;
};

Result run(const std::vector<double> &x, int32_t nx, int32_t nch, const Plan &p,
           const lpsd_options &o, int32_t threads, int32_t cross, const lpsd_pairs *pairs = nullptr,
           int32_t wintype = 3) {
  const size_t nf = size_t(p.nf);
  const size_t n = pairs ? nf * size_t(pairs->n) : nf * size_t(nch) * size_t(nch);
  Result r;
  r.enbw.assign(nf, -1);
  r.nav.assign(nf, -1);
  r.gain.assign(nf, -1);
  r.tone.assign(nf, -1);
  r.S.assign(n, -1);
  r.Sxx.assign(n, -1);
  r.Si.assign(n, -1);
  r.Sxxi.assign(n, -1);
  const lpsd_request rq = {x.data(), nx,  nch, 1000,  p.m.data(), p.L.data(), p.nf,
                           wintype,  0.0, &o,  pairs, cross,      threads,    nullptr};
  const lpsd_outputs out = {r.enbw.data(), r.S.data(),   r.Sxx.data(),  r.Si.data(),
                            r.Sxxi.data(), r.nav.data(), r.gain.data(), r.tone.data()};
  EXPECT_EQ(lpsd_malloc::run(rq, out), LPSD_OK);
  return r;
}

struct Opts {
  int32_t detrend;
  double overlap;
  int32_t taper;
};
const Opts kOpts[] = {{0, 0.0, 0}, {1, 0.5, 0}, {2, 0.25, 1}, {2, 0.0, 0}};

std::string name(const Opts &c) {
  return "detrend " + std::to_string(c.detrend) + ", overlap " + std::to_string(c.overlap) +
         ", taper " + std::to_string(c.taper);
}

class LpsdMedian : public ::testing::Test {
 protected:
  void TearDown() override { lpsd_set_blocks_for_tests(0, 0); }
};

/* Threads, blocks of long segments and runs of segments change no bit, for
   one channel and for three (whose diagonal is the one-channel result). */
TEST_F(LpsdMedian, SameBitsForThreadsAndBlocks) {
  const int32_t nx = 3000, nch = 3;
  const std::vector<double> x = record(nx, nch, 1);
  const std::vector<double> x0(x.begin(), x.begin() + nx);
  const Plan p = plan(nx, 40);
  for (const Opts &c : kOpts) {
    SCOPED_TRACE(name(c));
    const lpsd_options o = {c.detrend, c.overlap, 0, c.taper, 1};
    lpsd_set_blocks_for_tests(0, 0);
    const Result one = run(x0, nx, 1, p, o, 1, 0);
    const Result all = run(x, nx, nch, p, o, 1, 1);
    for (int32_t block : {0, 128, 1000})
      for (int32_t runs : {0, 3})
        for (int32_t t : {1, 3, 8}) {
          SCOPED_TRACE("block " + std::to_string(block) + ", run " + std::to_string(runs) +
                       ", threads " + std::to_string(t));
          lpsd_set_blocks_for_tests(block, runs);
          const Result a = run(x0, nx, 1, p, o, t, 0);
          EXPECT_TRUE(same_bits(a.S, one.S) && same_bits(a.Sxx, one.Sxx) &&
                      same_bits(a.enbw, one.enbw));
          EXPECT_TRUE(same_bits(a.nav, one.nav) && same_bits(a.gain, one.gain) &&
                      same_bits(a.tone, one.tone));
          const Result b = run(x, nx, nch, p, o, t, 1);
          EXPECT_TRUE(same_bits(b.S, all.S) && same_bits(b.Si, all.Si) &&
                      same_bits(b.Sxx, all.Sxx) && same_bits(b.Sxxi, all.Sxxi));
        }
    lpsd_set_blocks_for_tests(0, 0);
    /* The one-channel call is the cross call's diagonal on that channel,
       and an entry and its mirror are conjugates. */
    const size_t nf = size_t(p.nf);
    bool diag = true, mirror = true;
    for (size_t j = 0; j < nf; ++j) {
      diag = diag && bits(all.Sxx[j]) == bits(one.Sxx[j]);
      const size_t up = j + nf * (0 + nch * 2), low = j + nf * (2 + nch * 0);
      mirror = mirror && all.Sxx[up] == all.Sxx[low] && all.Sxxi[up] == -all.Sxxi[low];
    }
    EXPECT_TRUE(diag);
    EXPECT_TRUE(mirror);
  }
}

/* Listed pairs, in either order and repeated, are the full results'
   entries bit for bit. */
TEST_F(LpsdMedian, ListedPairsAreTheFullEntries) {
  const int32_t nx = 2500, nch = 4;
  const std::vector<double> x = record(nx, nch, 2);
  const Plan p = plan(nx, 25);
  const lpsd_options o = {1, 0.5, 0, 0, 1};
  const Result full = run(x, nx, nch, p, o, 2, 1);
  const std::vector<int32_t> ab = {3, 0, 0, 3, 1, 1, 2, 1, 3, 0};
  const lpsd_pairs pairs = {int32_t(ab.size() / 2), ab.data()};
  const Result r = run(x, nx, nch, p, o, 3, 1, &pairs);
  const size_t nf = size_t(p.nf);
  bool ok = true;
  for (size_t q = 0; q < size_t(pairs.n); ++q)
    for (size_t j = 0; j < nf; ++j) {
      const size_t at = j + nf * q, f = j + nf * (size_t(ab[2 * q]) + nch * size_t(ab[2 * q + 1]));
      ok = ok && bits(r.S[at]) == bits(full.S[f]) && bits(r.Si[at]) == bits(full.Si[f]) &&
           bits(r.Sxx[at]) == bits(full.Sxx[f]) && bits(r.Sxxi[at]) == bits(full.Sxxi[f]);
    }
  EXPECT_TRUE(ok);
}

/* A frequency of one or two segments has its mean as median: the bits of
   the mean's call. */
TEST_F(LpsdMedian, OneOrTwoSegmentsGiveTheMean) {
  const int32_t nx = 3000, nch = 2;
  const std::vector<double> x = record(nx, nch, 3);
  Plan p;
  for (double L : {2999.4, 2100.0, 1500.0, 1000.2, 900.0}) {
    p.L.push_back(L);
    p.m.push_back(3.3);
  }
  p.nf = int32_t(p.L.size());
  for (const Opts &c : kOpts) {
    SCOPED_TRACE(name(c));
    for (int32_t cross : {0, 1}) {
      const int32_t n = cross ? nch : 1;
      const lpsd_options mean = {c.detrend, c.overlap, 0, c.taper, 0};
      const lpsd_options median = {c.detrend, c.overlap, 0, c.taper, 1};
      const Result a = run(x, nx, n, p, mean, 2, cross), b = run(x, nx, n, p, median, 2, cross);
      const size_t nf = size_t(p.nf), per = size_t(n) * size_t(n);
      int few = 0;
      for (size_t j = 0; j < nf; ++j) {
        if (a.nav[j] > 2) continue;
        ++few;
        for (size_t e = 0; e < per; ++e) {
          EXPECT_EQ(bits(a.Sxx[j + nf * e]), bits(b.Sxx[j + nf * e])) << j;
          EXPECT_EQ(bits(a.S[j + nf * e]), bits(b.S[j + nf * e])) << j;
          if (cross) {
            EXPECT_EQ(bits(a.Sxxi[j + nf * e]), bits(b.Sxxi[j + nf * e])) << j;
          }
        }
      }
      EXPECT_GE(few, 2);
      EXPECT_TRUE(same_bits(a.nav, b.nav) && same_bits(a.enbw, b.enbw) &&
                  same_bits(a.gain, b.gain));
    }
  }
}

/* Against a plain reference: each segment's mean taken out, the
   single-bin transform in long double (rectangular window), the median of
   the squared magnitudes over the bias of the count and of the shape the
   projected kernel gives (its real and imaginary parts' covariance). */
TEST_F(LpsdMedian, MedianOfAPlainReference) {
  const int32_t nx = 4000;
  const std::vector<double> x = record(nx, 1, 4);
  const Plan p = plan(nx, 30);
  const lpsd_options o = {1, 0.5, 0, 0, 1};
  const Result r = run(x, nx, 1, p, o, 2, 0, nullptr, 0);
  for (int32_t j = 0; j < p.nf; j += 3) {
    const int32_t N = int32_t(std::floor(p.L[j] + 0.5));
    const std::vector<double> w(size_t(N), 1.0);
    const int32_t K = lpsd_segments(N, nx, 0.5);
    ASSERT_EQ(r.nav[j], K);
    const double D = lpsd_step(N, 0.5);
    std::vector<double> P;
    long double ws2 = 0;
    for (int32_t k = 0; k < N; ++k) ws2 += (long double)w[k] * w[k];
    for (int32_t i = 0; i < K; ++i) {
      const double *seg = x.data() + int32_t(std::floor(i * D + 0.5));
      long double mu = 0;
      for (int32_t k = 0; k < N; ++k) mu += seg[k];
      mu /= N;
      std::complex<long double> X = 0;
      for (int32_t k = 0; k < N; ++k) {
        const long double a = 2.0L * 3.14159265358979323846L * p.m[j] / p.L[j] * k;
        X += (seg[k] - mu) * w[k] * std::complex<long double>(std::cos(a), -std::sin(a));
      }
      P.push_back(double(std::norm(X)));
    }
    std::sort(P.begin(), P.end());
    const double med = K % 2 ? P[K / 2] : (P[K / 2 - 1] + P[K / 2]) / 2;
    /* the kernel less its mean: the covariance of its two parts */
    long double mc = 0, ms = 0, vcc = 0, vss = 0, vcs = 0;
    for (int32_t k = 0; k < N; ++k) {
      const long double a = 2.0L * 3.14159265358979323846L * p.m[j] / p.L[j] * k;
      mc += std::cos(a) / N;
      ms += std::sin(a) / N;
    }
    for (int32_t k = 0; k < N; ++k) {
      const long double a = 2.0L * 3.14159265358979323846L * p.m[j] / p.L[j] * k;
      const long double c = std::cos(a) - mc, sn = std::sin(a) - ms;
      vcc += c * c;
      vss += sn * sn;
      vcs += c * sn;
    }
    const long double half = (vcc - vss) / 2, root = std::sqrt(half * half + vcs * vcs);
    const double shape = double(((vcc + vss) / 2 - root) / ((vcc + vss) / 2 + root));
    const double ref =
        2.0 * med / lpsd_median_bias_shape(K, std::max(0.0, shape)) / 1000.0 / double(ws2);
    EXPECT_NEAR(r.Sxx[j], ref, 1e-10 * ref) << "frequency " << j << ", K " << K;
  }
}

/* A NaN sample makes NaN of the frequencies whose segments hold it, and
   only of those; the others keep their bits. */
TEST_F(LpsdMedian, NaNWhereASegmentHoldsOne) {
  const int32_t nx = 3000;
  std::vector<double> x = record(nx, 1, 5);
  const Plan p = plan(nx, 30);
  const lpsd_options o = {0, 0.0, 0, 0, 1};
  const Result clean = run(x, nx, 1, p, o, 2, 0);
  x[nx - 1] = NAN; /* in the last segment only where it reaches the end */
  const Result r = run(x, nx, 1, p, o, 2, 0);
  int nans = 0;
  for (int32_t j = 0; j < p.nf; ++j) {
    const int32_t N = int32_t(std::floor(p.L[j] + 0.5));
    const bool covered = (nx / N) * N == nx;
    if (covered) {
      EXPECT_TRUE(std::isnan(r.Sxx[j])) << j;
      ++nans;
    } else {
      EXPECT_EQ(r.Sxx[j], clean.Sxx[j]) << j;
    }
  }
  x[0] = NAN; /* in every frequency's first segment */
  const Result all = run(x, nx, 1, p, o, 2, 0);
  for (int32_t j = 0; j < p.nf; ++j) EXPECT_TRUE(std::isnan(all.Sxx[j])) << j;
  (void)nans;
}

/* The medians' storage grows with the channels and the segments, not with
   the channels' square; the option's range is checked. */
TEST_F(LpsdMedian, StorageAndOptionRange) {
  const int32_t nx = 20000;
  const Plan p = plan(nx, 20);
  std::vector<double> x(size_t(nx) * 64, 1.0);
  const lpsd_options o = {0, 0.0, 0, 0, 1};
  auto bytes = [&](int32_t nch) {
    std::vector<int32_t> diag;
    for (int32_t a = 0; a < nch; ++a) diag.insert(diag.end(), {a, a});
    const lpsd_pairs pairs = {nch, diag.data()};
    const lpsd_request rq = {x.data(), nx,  nch, 1000,   p.m.data(), p.L.data(), p.nf,
                             0,        0.0, &o,  &pairs, 1,          1,          nullptr};
    size_t b = 0;
    EXPECT_EQ(lpsd_workspace(&rq, &b), LPSD_OK);
    return double(b);
  };
  const double b8 = bytes(8), b16 = bytes(16), b64 = bytes(64);
  const double most = double(nx / 8);
  EXPECT_GE(b8, 18.0 * 8 * most);                  /* the parts of every segment */
  EXPECT_NEAR((b64 - b16) / (b16 - b8), 6.0, 0.1); /* linear in the channels */
  for (int32_t bad : {2, -1}) {
    lpsd_options q = o;
    q.average = bad;
    const lpsd_request rq = {x.data(), nx,  1,  1000,    p.m.data(), p.L.data(), p.nf,
                             0,        0.0, &q, nullptr, 0,          1,          nullptr};
    size_t b = 0;
    EXPECT_EQ(lpsd_workspace(&rq, &b), LPSD_BAD_OPTIONS);
  }
  lpsd_options set = {0, 0.0, 0, 0, 0};
  EXPECT_EQ(lpsd_option_set(&set, "average", 1.0), LPSD_OK);
  EXPECT_EQ(set.average, 1);
  EXPECT_EQ(lpsd_option_set(&set, "average", 0.5), LPSD_BAD_OPTIONS);
  EXPECT_EQ(set.average, 1);
}

/* The median of n unit exponentials: exact small cases, the two forms of
   the sums across their seam, the limits, and a simulation. */
TEST(LpsdMedianBias, ExponentialOrderStatistics) {
  EXPECT_EQ(lpsd_median_bias(1), 1.0);
  EXPECT_EQ(lpsd_median_bias(2), 1.0);
  EXPECT_DOUBLE_EQ(lpsd_median_bias(3), 1.0 / 2 + 1.0 / 3);
  EXPECT_DOUBLE_EQ(lpsd_median_bias(4), 1.0 / 3 + 1.0 / 4 + 1.0 / 4);
  EXPECT_DOUBLE_EQ(lpsd_median_efficiency(3),
                   (5.0 / 6) * (5.0 / 6) / ((1.0 / 4 + 1.0 / 9) * 3)); /* 0.641 */
  EXPECT_EQ(lpsd_median_efficiency(1), 1.0);
  EXPECT_EQ(lpsd_median_efficiency(2), 1.0);
  for (double n : {8191.0, 8192.0, 8193.0, 8194.0, 20001.0, 1e6 + 1, 1e6}) {
    /* term by term in long double */
    const double m = std::floor(n / 2);
    long double s1 = 0, s2 = 0;
    for (double i = n; i > m; i -= 1) {
      s1 += 1.0L / i;
      s2 += 1.0L / ((long double)i * i);
    }
    if (n == 2 * m) {
      s1 += 1.0L / (2 * m);
      s2 += 1.0L / (4.0L * m * m);
    }
    EXPECT_NEAR(lpsd_median_bias(n), double(s1), 4e-16) << n;
    EXPECT_NEAR(lpsd_median_efficiency(n), double(s1 * s1 / (s2 * n)), 4e-15) << n;
  }
  EXPECT_NEAR(lpsd_median_bias(2e9 + 1), std::log(2.0), 1e-9);
  EXPECT_NEAR(lpsd_median_efficiency(2e9 + 1), std::log(2.0) * std::log(2.0), 1e-8);
  EXPECT_TRUE(std::isnan(lpsd_median_bias(0)) && std::isnan(lpsd_median_bias(2.5)) &&
              std::isnan(lpsd_median_efficiency(NAN)));
  /* Simulated medians of 7 and 8 exponentials: their means and variances. */
  uint64_t s = 12345;
  auto u = [&]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (double(s >> 11) + 0.5) / 9007199254740992.0;
  };
  for (int n : {7, 8}) {
    const int trials = 200000;
    double sum = 0, sum2 = 0;
    std::vector<double> v(static_cast<size_t>(n));
    for (int t = 0; t < trials; ++t) {
      for (double &e : v) e = -std::log(u());
      std::sort(v.begin(), v.end());
      const double med = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
      sum += med;
      sum2 += med * med;
    }
    const double mean = sum / trials, var = sum2 / trials - mean * mean;
    EXPECT_NEAR(mean, lpsd_median_bias(n), 4 * std::sqrt(var / trials)) << n;
    const double eff = mean * mean / (var * n);
    EXPECT_NEAR(eff, lpsd_median_efficiency(n), 0.02) << n;
  }
}

}  // namespace

namespace {

/* The median of n periodograms of other shapes: chi-squared of one degree
   of freedom (r = 0, as at fs/2) and between, against simulations, the
   population median of chi-squared 1 for many, the exponential's bias
   near r = 1; and the shapes the kernels give. */
TEST(LpsdMedianBias, ShapesOfThePeriodogram) {
  EXPECT_EQ(lpsd_median_bias_shape(4, 0.995), lpsd_median_bias(4));
  EXPECT_EQ(lpsd_median_bias_shape(2, 0.0), 1.0);
  EXPECT_TRUE(std::isnan(lpsd_median_bias_shape(5, -0.1)) &&
              std::isnan(lpsd_median_bias_shape(5, 1.5)));
  /* chi-squared 1 has the median 0.454936423119573 */
  EXPECT_NEAR(lpsd_median_bias_shape(100001, 0.0), 0.454936423119573, 1e-5);
  uint64_t s = 777;
  auto u = [&]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (double(s >> 11) + 0.5) / 9007199254740992.0;
  };
  auto normal = [&]() { return std::sqrt(-2 * std::log(u())) * std::cos(6.283185307179586 * u()); };
  for (double r : {0.0, 0.3, 0.9})
    for (int n : {3, 6, 65, 200}) {
      const int trials = n > 10 ? 40000 : 100000;
      double sum = 0, sum2 = 0;
      std::vector<double> v(static_cast<size_t>(n));
      for (int t = 0; t < trials; ++t) {
        for (double &e : v) {
          const double a = normal(), b = normal();
          e = (a * a + r * b * b) / (1 + r);
        }
        std::sort(v.begin(), v.end());
        const double med = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        sum += med;
        sum2 += med * med;
      }
      const double mean = sum / trials, se = std::sqrt((sum2 / trials - mean * mean) / trials);
      EXPECT_NEAR(lpsd_median_bias_shape(n, r), mean, 4 * se + (n > LPSD_SHAPE_EXACT ? 1e-3 : 0))
          << "r " << r << ", n " << n;
    }
  /* The kernels' shapes: a whole bin of a rectangular window is circular;
     fs/2 is real; a fractional bin with the mean taken out lies between. */
  const int32_t N = 64;
  auto shape = [&](double m, int32_t detrend) {
    std::vector<double> sk(N), ck(N), w(N, 1.0);
    lpsd_kernels(w.data(), N, 6.283185307179586 * m / N, sk.data(), ck.data());
    lpsd_gain_sums g;
    std::memset(&g, 0, sizeof g);
    if (detrend) lpsd_detrend_gain_part(sk.data(), ck.data(), 0, N, N, detrend, &g);
    lpsd_kernel_moments_part(sk.data(), ck.data(), N, &g);
    return lpsd_periodogram_shape(&g, N, detrend, 0);
  };
  EXPECT_NEAR(shape(5.0, 0), 1.0, 1e-12);
  EXPECT_NEAR(shape(32.0, 0), 0.0, 1e-12);
  const double frac = shape(1.3, 1);
  EXPECT_GT(frac, 0.05);
  EXPECT_LT(frac, 0.99);
}

}  // namespace

namespace {

/* The median of correlated periodograms: complex Gaussians of which
   neighbours correlate (X_i = (Z_i + a Z_{i+1}) / sqrt(1 + a^2), their
   squared magnitudes with rho = (a / (1 + a^2))^2): the mean of the
   simulated medians is the bias plus the pair term times the sum of the
   correlations, to first order; the pair term of one or two is 0 and
   falls as 0.906 / n^2. */
TEST(LpsdMedianBias, CorrelatedPeriodograms) {
  EXPECT_EQ(lpsd_median_pair_term(1), 0.0);
  EXPECT_EQ(lpsd_median_pair_term(2), 0.0);
  EXPECT_NEAR(lpsd_median_pair_term(3), 0.1018518518518518, 1e-15); /* 11/108 */
  EXPECT_NEAR(lpsd_median_pair_term(20001) * 20001.0 * 20001.0, 0.90586, 1e-4);
  EXPECT_NEAR(lpsd_median_pair_term(8194) / lpsd_median_pair_term(8192),
              8192.0 * 8192 / (8194.0 * 8194), 1e-4);
  uint64_t s = 99;
  auto u = [&]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return (double(s >> 11) + 0.5) / 9007199254740992.0;
  };
  auto normal = [&]() { return std::sqrt(-2 * std::log(u())) * std::cos(6.283185307179586 * u()); };
  for (double a : {0.3, 0.5})
    for (int n : {3, 5, 9}) {
      const double rho = std::pow(a / (1 + a * a), 2), norm = std::sqrt((1 + a * a) * 2);
      const int trials = 200000;
      double sum = 0, sum2 = 0;
      std::vector<double> re(static_cast<size_t>(n) + 1), im(re.size()), v(static_cast<size_t>(n));
      for (int t = 0; t < trials; ++t) {
        for (size_t i = 0; i < re.size(); ++i) {
          re[i] = normal();
          im[i] = normal();
        }
        for (int i = 0; i < n; ++i) {
          const double x = (re[i] + a * re[i + 1]) / norm, y = (im[i] + a * im[i + 1]) / norm;
          v[i] = x * x + y * y;
        }
        std::sort(v.begin(), v.end());
        const double med = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        sum += med;
        sum2 += med * med;
      }
      const double mean = sum / trials, se = std::sqrt((sum2 / trials - mean * mean) / trials);
      const double first = lpsd_median_bias(n) + lpsd_median_pair_term(n) * (n - 1) * rho;
      /* the first-order term is most of the lift; what is left is of
         second order in rho */
      EXPECT_NEAR(mean, first, 4 * se + 0.2 * (mean - lpsd_median_bias(n)))
          << "a " << a << ", n " << n;
      EXPECT_GT(mean - lpsd_median_bias(n), 4 * se) << "a " << a << ", n " << n;
    }
}

}  // namespace

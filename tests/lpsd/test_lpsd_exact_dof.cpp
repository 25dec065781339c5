/* The exact degrees of freedom of the LPSD estimates on white noise:
   against tr(Q)^2 / tr(Q^2) of the explicit quadratic form of the average,
   the closed cases (no overlap, fs/2, Welch's figure far from DC), the plan
   form, and the proxy of long windows against the sums at full length. */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "lpsd.h"
#include "lpsd_stats.h"
#include "specwin.h"
#include "specwin_internal.h"
#include "specwin_names.h"

namespace {

/* The cores' window of request (wintype, psll) at length n. */
std::vector<double> window(int32_t wintype, double psll, int64_t n) {
  specwin w = {};
  const int32_t no = set_window(&w.win_alpha, wintype, psll, w.name, &w.psll, &w.rov, &w.nenbw,
                                &w.w3db, &w.flatness);
  std::vector<double> buf((size_t)n);
  w.nfft = (int32_t)n;
  EXPECT_EQ(makewin_into(&w, 0, no, buf.data()), 0) << wintype;
  return buf;
}

int32_t code(const char *name) { return specwin_type_code(name); }

double exact(const std::vector<double> &w, double L, double m, double K, double D, int32_t dt) {
  std::vector<double> work(2 * w.size());
  return lpsd_exact_dof_kernels(w.data(), (int64_t)w.size(), L, m, K, D, dt, work.data());
}

/* tr(Q)^2 / tr(Q^2) of Q = sum_i a_i a_i^T + b_i b_i^T, a_i and b_i the
   detrended kernels placed at the segment starts: the detrending as the
   residual of a least-squares fit of 1 (and k) by the normal equations, in
   long double, the whole matrix written out. */
double brute(const std::vector<double> &w, double L, double m, int64_t K, double D, int dt,
             bool cross = false) {
  const int64_t n = (int64_t)w.size();
  std::vector<long double> c((size_t)n), s((size_t)n);
  const long double phi = (6.283185307179586L * (long double)m) / (long double)L;
  for (int64_t k = 0; k < n; ++k) {
    c[k] = w[k] * cosl(phi * k);
    s[k] = w[k] * sinl(phi * k);
  }
  for (std::vector<long double> *v : {&c, &s}) {
    if (dt == 0) break;
    long double s0 = 0, s1 = 0, s2 = 0, y0 = 0, y1 = 0;
    for (int64_t k = 0; k < n; ++k) {
      s0 += 1;
      s1 += k;
      s2 += (long double)k * k;
      y0 += (*v)[k];
      y1 += k * (*v)[k];
    }
    long double a, b = 0;
    if (dt >= 3) {
      /* a trend fitted with the weights u = w (3) or w^2 (4): the kernel
         less u (a + b k), (a, b) from the weighted normal equations */
      long double m0 = 0, m1 = 0, m2 = 0;
      for (int64_t k = 0; k < n; ++k) {
        const long double u = dt == 4 ? (long double)w[k] * w[k] : (long double)w[k];
        m0 += u;
        m1 += u * k;
        m2 += u * k * k;
      }
      if (dt == 3 || n < 2) {
        a = y0 / m0;
      } else {
        const long double det = m0 * m2 - m1 * m1;
        a = (m2 * y0 - m1 * y1) / det;
        b = (m0 * y1 - m1 * y0) / det;
      }
      for (int64_t k = 0; k < n; ++k) {
        const long double u = dt == 4 ? (long double)w[k] * w[k] : (long double)w[k];
        (*v)[k] -= u * (a + b * k);
      }
      continue;
    }
    if (dt == 1 || n < 2) {
      a = y0 / s0;
    } else {
      const long double det = s0 * s2 - s1 * s1;
      a = (s2 * y0 - s1 * y1) / det;
      b = (s0 * y1 - s1 * y0) / det;
    }
    for (int64_t k = 0; k < n; ++k) (*v)[k] -= a + b * k;
  }
  std::vector<int64_t> t((size_t)K);
  for (int64_t i = 0; i < K; ++i) t[i] = (int64_t)std::floor((double)i * D + 0.5);
  const int64_t T = t[K - 1] + n;
  if (cross) {
    /* 2 tr(C)^2 / tr(C C^H) of C = sum_i z_i z_i^H, z_i = a_i - i b_i:
       the segments' complex covariance alone */
    std::vector<std::complex<long double>> C((size_t)(T * T));
    for (int64_t i = 0; i < K; ++i)
      for (int64_t p = 0; p < n; ++p)
        for (int64_t q = 0; q < n; ++q)
          C[(t[i] + p) * T + t[i] + q] +=
              std::complex<long double>(c[p], -s[p]) * std::complex<long double>(c[q], s[q]);
    long double tr = 0, tr2 = 0;
    for (int64_t p = 0; p < T; ++p) tr += C[p * T + p].real();
    for (const std::complex<long double> &v : C) tr2 += std::norm(v);
    return (double)(2 * tr * tr / tr2);
  }
  std::vector<long double> Q((size_t)(T * T), 0.0L);
  for (int64_t i = 0; i < K; ++i)
    for (int64_t p = 0; p < n; ++p)
      for (int64_t q = 0; q < n; ++q) Q[(t[i] + p) * T + t[i] + q] += c[p] * c[q] + s[p] * s[q];
  long double tr = 0, tr2 = 0;
  for (int64_t p = 0; p < T; ++p) tr += Q[p * T + p];
  for (long double v : Q) tr2 += v * v;
  return (double)(tr * tr / tr2);
}

TEST(LpsdExactDof, AgainstTheQuadraticForm) {
  struct Case {
    const char *win;
    int64_t n;
    double L, m, K, D;
  };
  const Case cases[] = {
      {"Hanning", 16, 16.0, 8.0, 5, 8.0},      /* fs/2, half overlap */
      {"Hanning", 16, 16.0, 1.0, 5, 8.0},      /* next to DC */
      {"Hanning", 16, 16.3, 2.5, 4, 5.7},      /* fractional L, m and D */
      {"Hanning", 33, 32.8, 16.4, 6, 9.84},    /* fs/2 of a fractional L */
      {"HFT248D", 40, 40.0, 3.0, 5, 6.36},     /* deep overlap */
      {"HFT248D", 40, 40.0, 20.0, 3, 40.0},    /* fs/2, no overlap */
      {"Rectangular", 12, 12.0, 0.75, 4, 3.0}, /* below the first bin */
      {"Rectangular", 12, 12.0, 5.0, 7, 1.0},  /* D = 1 */
      {"Welch", 25, 24.6, 7.1, 4, 17.5},       /* partial overlap */
      {"FTSRS", 21, 21.0, 10.5, 5, 2.5},       /* fs/2, odd length */
  };
  for (const Case &cs : cases)
    for (int dt : {0, 1, 2, 3, 4}) {
      const std::vector<double> w = window(code(cs.win), 0.0, cs.n);
      const double ref = brute(w, cs.L, cs.m, (int64_t)cs.K, cs.D, dt);
      const double got = exact(w, cs.L, cs.m, cs.K, cs.D, dt);
      EXPECT_NEAR(got / ref, 1.0, 1e-12)
          << cs.win << " n " << cs.n << " m " << cs.m << " D " << cs.D << " detrend " << dt;
      /* the cross figure: the covariance alone, at least the density's */
      std::vector<double> work(2 * w.size());
      const double cref = brute(w, cs.L, cs.m, (int64_t)cs.K, cs.D, dt, true);
      const double cgot = lpsd_cross_dof_kernels(w.data(), (int64_t)w.size(), cs.L, cs.m, cs.K,
                                                 cs.D, dt, work.data());
      EXPECT_NEAR(cgot / cref, 1.0, 1e-12)
          << cs.win << " n " << cs.n << " m " << cs.m << " D " << cs.D << " detrend " << dt;
      EXPECT_GE(cgot, got * (1.0 - 1e-12)) << cs.win << " m " << cs.m << " detrend " << dt;
      if (cs.D >= cs.n) {
        EXPECT_NEAR(cgot, 2.0 * cs.K, 1e-9) << cs.win << " independent segments";
      }
    }
  /* a Kaiser design and the flat-top choice */
  for (int32_t type : {-2, -1}) {
    const std::vector<double> w = window(type, 120.0, 30);
    for (int dt : {0, 1, 2, 3, 4})
      for (double m : {1.0, 4.0, 15.0}) {
        const double ref = brute(w, 30.0, m, 6, 7.2, dt);
        EXPECT_NEAR(exact(w, 30.0, m, 6, 7.2, dt) / ref, 1.0, 1e-12) << type << " " << m;
      }
  }
}

TEST(LpsdExactDof, ClosedCases) {
  for (const char *name : {"Hanning", "HFT90D", "HFT248D"})
    for (int64_t n : {64, 256, 1000}) {
      const std::vector<double> w = window(code(name), 0.0, n);
      for (double K : {1.0, 3.0, 40.0}) {
        /* no overlap, a whole bin well inside: 2K; fs/2: K */
        EXPECT_NEAR(exact(w, (double)n, (double)(n / 4), K, (double)n, 0) / (2.0 * K), 1.0, 1e-12)
            << name << " " << n;
        EXPECT_NEAR(exact(w, (double)n, (double)n / 2.0, K, (double)n, 0) / K, 1.0, 1e-12)
            << name << " " << n;
        for (int dt : {1, 2})
          EXPECT_NEAR(exact(w, (double)n, (double)n / 2.0, K, (double)n + 0.4, dt) / K, 1.0, 1e-12);
      }
      /* overlapped, far from DC and fs/2, no detrending: Welch's figure */
      for (double D : {(double)n / 2.0, 0.3 * n, 0.127 * n}) {
        const double welch = lpsd_dof(w.data(), n, 30.0, D);
        EXPECT_NEAR(exact(w, (double)n, 0.3 * n + 0.37, 30.0, D, 0) / welch, 1.0, 1e-9)
            << name << " " << n << " " << D;
        /* and the detrending changes next to nothing there */
        EXPECT_NEAR(exact(w, (double)n, 0.3 * n + 0.37, 30.0, D, 2) / welch, 1.0, 2e-6);
      }
    }
  /* Hanning at half overlap: 2K / (1 + 2 (1 - 1/K) / 36) with rho(n/2) = 1/6 */
  const std::vector<double> h = window(code("Hanning"), 0.0, 512);
  EXPECT_NEAR(exact(h, 512.0, 100.0, 10.0, 256.0, 0) / (20.0 / (1.0 + 1.8 / 36.0)), 1.0, 1e-12);
}

TEST(LpsdExactDof, BelowWelchNextToDcAndAtNyquist) {
  /* the mirror term and the detrending take degrees of freedom from the
     lowest bins and from fs/2; never more than 2K */
  const int64_t n = 200;
  const std::vector<double> w = window(code("Hanning"), 0.0, n);
  const double welch = lpsd_dof(w.data(), n, 20.0, 100.0);
  double prev = 0.0;
  for (double m : {1.0, 2.0, 3.0}) {
    const double d0 = exact(w, 200.0, m, 20.0, 100.0, 0);
    const double d1 = exact(w, 200.0, m, 20.0, 100.0, 1);
    const double d2 = exact(w, 200.0, m, 20.0, 100.0, 2);
    EXPECT_LT(d2, d1) << m;
    EXPECT_LE(d1, d0 * (1.0 + 1e-12)) << m;
    EXPECT_LT(d0, welch * (1.0 + 1e-12)) << m;
    EXPECT_GT(d2, prev) << m; /* rising toward Welch's figure */
    prev = d2;
  }
  EXPECT_LT(exact(w, 200.0, 1.0, 20.0, 100.0, 2), 0.8 * welch);
  const double top = exact(w, 200.0, 100.0, 20.0, 100.0, 1);
  EXPECT_NEAR(top / welch, 0.5, 0.03);
  EXPECT_LT(top, 0.5 * welch);
}

TEST(LpsdExactDof, RefusedArgumentsGiveNaN) {
  const std::vector<double> w = window(code("Hanning"), 0.0, 8);
  std::vector<double> work(16);
  EXPECT_TRUE(std::isnan(lpsd_exact_dof_kernels(NULL, 8, 8, 1, 2, 4, 0, work.data())));
  EXPECT_TRUE(std::isnan(lpsd_exact_dof_kernels(w.data(), 0, 8, 1, 2, 4, 0, work.data())));
  EXPECT_TRUE(std::isnan(lpsd_exact_dof_kernels(w.data(), 8, 8, 1, 0.5, 4, 0, work.data())));
  EXPECT_TRUE(std::isnan(lpsd_exact_dof_kernels(w.data(), 8, 8, 1, 2, 0.5, 0, work.data())));
  EXPECT_TRUE(std::isnan(lpsd_exact_dof_kernels(w.data(), 8, 0.0, 1, 2, 4, 0, work.data())));
  /* a line takes both samples of a 2-sample segment */
  const std::vector<double> w2 = window(code("Rectangular"), 0.0, 2);
  EXPECT_TRUE(std::isnan(exact(w2, 2.0, 0.5, 3.0, 1.0, 2)));
}

TEST(LpsdExactDof, APlanOfFrequencies) {
  const double L[5] = {8.0, 20.4, 64.0, 100.0, 400.0};
  const double m[5] = {4.0, 1.3, 5.0, 50.0, 3.0};
  const double K[5] = {1.0, 9.0, 30.0, 12.0, 2.0};
  const double D[5] = {8.0, 10.0, 16.7, 25.0, 200.0};
  const double dt[5] = {0.0, 1.0, 2.0, 1.0, 2.0};
  std::vector<double> storage(lpsd_exact_dof_doubles()), nu(5);
  for (int32_t type : {code("Hanning"), code("HFT248D"), -2}) {
    const double psll = type == -2 ? 200.0 : 0.0;
    ASSERT_EQ(
        lpsd_exact_dof(type, psll, L, 5, m, 5, K, 5, D, 5, dt, 5, 5, nu.data(), storage.data()),
        LPSD_OK);
    for (int j = 0; j < 5; ++j) {
      const std::vector<double> w = window(type, psll, (int64_t)std::floor(L[j] + 0.5));
      EXPECT_EQ(nu[j], exact(w, L[j], m[j], K[j], D[j], (int32_t)dt[j])) << type << " " << j;
    }
    /* one value serving every frequency */
    const double one_dt = 1.0;
    ASSERT_EQ(lpsd_exact_dof(type, psll, L, 5, m, 5, K, 5, D, 5, &one_dt, 1, 5, nu.data(),
                             storage.data()),
              LPSD_OK);
    const std::vector<double> w = window(type, psll, 64);
    EXPECT_EQ(nu[2], exact(w, L[2], m[2], K[2], D[2], 1));
  }
  const double bad = 5.0;
  EXPECT_EQ(lpsd_exact_dof(code("Hanning"), 0.0, L, 5, m, 5, K, 5, D, 5, &bad, 1, 5, nu.data(),
                           storage.data()),
            LPSD_BAD_OPTIONS);
  const double one = 8.0, two = 2.0, four = 4.0, zero = 0.0;
  EXPECT_EQ(lpsd_exact_dof(-2, 5.0, &one, 1, &four, 1, &two, 1, &four, 1, &zero, 1, 1, nu.data(),
                           storage.data()),
            LPSD_BAD_WINDOW);
}

TEST(LpsdExactDof, ProxyOfLongWindows) {
  /* the figure at the proxy length against the sums at full length, for
     windows up to 2^20 samples: bins next to DC, inside and at fs/2, the
     window's overlap, every detrending */
  std::vector<double> storage(lpsd_exact_dof_doubles());
  double worst = 0.0;
  struct Win {
    int32_t type;
    double psll, overlap;
  };
  const Win wins[] = {
      {code("Hanning"), 0.0, 0.5}, {code("HFT248D"), 0.0, 0.841}, {-2, 200.0, 0.766}};
  for (const Win &wn : wins)
    for (int64_t n :
         {(int64_t)LPSD_DOF_PROXY + 1, (int64_t)100003, (int64_t)1 << 18, (int64_t)1 << 20}) {
      const std::vector<double> w = window(wn.type, wn.psll, n);
      const double L = (double)n + 0.3, D = (double)n * (1.0 - wn.overlap);
      for (double m : {1.0, 2.7, 6.0, 20.0, 1000.5, L / 2.0})
        for (double K : {2.0, 9.0})
          for (int32_t dt : {0, 1, 2, 3, 4}) {
            /* the fitted trends up to 100003 samples (the same proxy) */
            if (dt > 2 && n > 100003) continue;
            const double full = exact(w, L, m, K, D, dt);
            double nu = 0.0;
            const double dd = (double)dt;
            ASSERT_EQ(lpsd_exact_dof(wn.type, wn.psll, &L, 1, &m, 1, &K, 1, &D, 1, &dd, 1, 1, &nu,
                                     storage.data()),
                      LPSD_OK);
            const double err = std::fabs(nu / full - 1.0);
            if (err > worst) worst = err;
            EXPECT_LT(err, 5e-4) << wn.type << " n " << n << " m " << m << " K " << K;
          }
    }
  std::printf("proxy of long windows: largest relative error %.3g\n", worst);
}

} /* namespace */

/* The statistics of the LPSD library: degrees of freedom of overlapped
   averages against the double sum over segment pairs and known figures,
   the model of long windows, and the chi-squared quantiles. */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "lpsd.h"
#include "lpsd_stats.h"
#include "specwin.h"
#include "specwin_internal.h"
#include "specwin_names.h"

namespace {

std::vector<double> window(const char *name, int32_t n) {
  specwin w = {};
  const int32_t no = set_window(&w.win_alpha, specwin_type_code(name), 0.0, w.name, &w.psll, &w.rov,
                                &w.nenbw, &w.w3db, &w.flatness);
  std::vector<double> buf((size_t)n);
  w.nfft = n;
  EXPECT_EQ(makewin_into(&w, 0, no, buf.data()), 0) << name;
  return buf;
}

/* nu from the double sum over every pair of segments, rho at each lag
   summed afresh. */
double dof_pairs(const std::vector<double> &w, double K, double D) {
  const int64_t n = (int64_t)w.size(), k = (int64_t)K;
  double s2 = 0.0;
  for (double v : w) s2 += v * v;
  double sum = 0.0;
  for (int64_t i = 0; i < k; ++i)
    for (int64_t j = 0; j < k; ++j) {
      const int64_t t = std::llabs((int64_t)std::floor((double)i * D + 0.5) -
                                   (int64_t)std::floor((double)j * D + 0.5));
      if (t >= n) continue;
      double c = 0.0;
      for (int64_t q = 0; q + t < n; ++q) c += w[q] * w[q + t];
      sum += (c / s2) * (c / s2);
    }
  return 2.0 * K * K / sum;
}

TEST(LpsdDof, WithoutOverlapTwoK) {
  for (const char *name : {"Rectangular", "Hanning", "HFT90D", "HFT248D"})
    for (int32_t n : {8, 91, 256}) {
      const std::vector<double> w = window(name, n);
      for (double K : {1.0, 2.0, 7.0, 1000.0}) {
        EXPECT_EQ(lpsd_dof(w.data(), n, K, n), 2.0 * K) << name << " " << n;
        EXPECT_EQ(lpsd_dof(w.data(), n, K, n + 0.5), 2.0 * K) << name << " " << n;
      }
    }
}

TEST(LpsdDof, HanningAtHalfOverlap) {
  /* rho(n/2) = 1/6 for the periodic Hanning window of even length; the
     next segments do not meet: nu = 2K/(1 + 2(1 - 1/K)/36), the classic
     0.947 of 2K for many segments. */
  const std::vector<double> w = window("Hanning", 1000);
  for (double K : {2.0, 10.0, 1000.0, 1e6}) {
    const double want = 2.0 * K / (1.0 + 2.0 * (1.0 - 1.0 / K) / 36.0);
    EXPECT_NEAR(lpsd_dof(w.data(), 1000, K, 500) / want, 1.0, 1e-14) << K;
  }
  EXPECT_NEAR(lpsd_dof(w.data(), 1000, 1e6, 500) / 2e6, 18.0 / 19.0, 1e-6);
}

TEST(LpsdDof, AgainstTheSumOverSegmentPairs) {
  /* windows of the catalogue and random ones, integer and fractional
     shifts */
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double worst = 0.0;
  for (int c = 0; c < 12; ++c) {
    const int32_t n = c % 3 == 0 ? 64 : c % 3 == 1 ? 97 : 250;
    std::vector<double> w;
    if (c < 9) {
      w = window(c < 3 ? "Hanning" : c < 6 ? "HFT90D" : "Rectangular", n);
    } else {
      w.resize((size_t)n);
      for (double &v : w) v = u(rng);
    }
    for (double ov : {0.0, 50.0, 75.0, 82.0, 76.0, 99.0}) {
      const double D = std::max(1.0, n * (1.0 - ov / 100.0));
      for (double K : {1.0, 2.0, 5.0, 40.0, 333.0}) {
        const double got = lpsd_dof(w.data(), n, K, D), want = dof_pairs(w, K, D);
        worst = std::max(worst, std::fabs(got / want - 1.0));
      }
    }
  }
  EXPECT_LT(worst, 1e-12);
}

TEST(LpsdDof, RefusedArgumentsGiveNaN) {
  const std::vector<double> w = window("Hanning", 16);
  for (const double *kd : {(const double[]){0.5, 8}, (const double[]){2, 0.5},
                           (const double[]){NAN, 8}, (const double[]){2, NAN}})
    EXPECT_TRUE(std::isnan(lpsd_dof(w.data(), 16, kd[0], kd[1])));
  EXPECT_TRUE(std::isnan(lpsd_dof(w.data(), 0, 2, 8)));
}

TEST(LpsdDof, ModelOfLongWindows) {
  /* The model of 4096 samples against the exact sums of the long window:
     within 1e-10 for Hanning and HFT248D, 1e-6 for Welch. */
  const struct {
    const char *name;
    double tol;
  } cases[] = {{"Hanning", 1e-10}, {"HFT248D", 1e-10}, {"Welch", 1e-6}};
  std::vector<double> model(2 * (LPSD_DOF_MODEL + 1)), work(LPSD_DOF_MODEL + 1);
  for (const auto &c : cases) {
    const std::vector<double> shape = window(c.name, LPSD_DOF_MODEL);
    ASSERT_EQ(lpsd_dof_model_make(shape.data(), LPSD_DOF_MODEL, model.data(), work.data()), 0);
    for (int32_t n : {5000, 12345, 40000}) {
      const std::vector<double> w = window(c.name, n);
      for (double ov : {50.0, 75.0, 90.0, 97.5}) {
        const double D = n * (1.0 - ov / 100.0);
        const double exact = lpsd_dof(w.data(), n, 30, D);
        const double modelled = lpsd_dof_modelled(model.data(), LPSD_DOF_MODEL, 30, D, n);
        EXPECT_NEAR(modelled / exact, 1.0, c.tol) << c.name << " " << n << " " << ov;
      }
    }
  }
  EXPECT_EQ(lpsd_dof_model_make(model.data(), 3, model.data(), work.data()), -1);
}

TEST(LpsdDof, APlanOfFrequencies) {
  /* lpsd_plan_dof: 2K where the segments do not meet, the exact sums of
     the cores' window up to LPSD_DOF_EXACT samples, the model beyond. */
  const std::vector<double> L = {20000, 4097, 4096, 1000, 1000, 333, 8, 8};
  const std::vector<double> K = {3, 5, 7, 1, 40, 100, 2000, 2000};
  const std::vector<double> D = {10000, 2048.5, 2048, 500, 1000, 166.5, 4, 8};
  std::vector<double> nu(L.size()), storage(lpsd_plan_dof_doubles());
  ASSERT_EQ(lpsd_plan_dof(specwin_type_code("Hanning"), 0.0, L.data(), L.size(), K.data(), K.size(),
                          D.data(), D.size(), L.size(), nu.data(), storage.data()),
            LPSD_OK);
  std::vector<double> model(2 * (LPSD_DOF_MODEL + 1)), work(LPSD_DOF_MODEL + 1);
  const std::vector<double> shape = window("Hanning", LPSD_DOF_MODEL);
  lpsd_dof_model_make(shape.data(), LPSD_DOF_MODEL, model.data(), work.data());
  for (size_t j = 0; j < L.size(); ++j) {
    double want;
    if (K[j] <= 1 || D[j] >= L[j])
      want = 2.0 * K[j];
    else if (L[j] > LPSD_DOF_EXACT)
      want = lpsd_dof_modelled(model.data(), LPSD_DOF_MODEL, K[j], D[j], L[j]);
    else
      want = lpsd_dof(window("Hanning", (int32_t)L[j]).data(), (int64_t)L[j], K[j], D[j]);
    EXPECT_EQ(nu[j], want) << j;
  }
  /* a refused window request */
  const double one = 1000, two = 2, half = 500;
  EXPECT_EQ(lpsd_plan_dof(-2, 5.0, &one, 1, &two, 1, &half, 1, 1, nu.data(), storage.data()),
            LPSD_BAD_WINDOW);
}

TEST(LpsdGamma, ClosedForms) {
  /* a = 1: P = 1 - e^-x; nu = 2 in closed form; a = 1/2: erf. */
  for (double p : {1e-300, 1e-10, 0.025, 0.5, 0.975, 1 - 1e-10}) {
    EXPECT_NEAR(lpsd_gamma_q_inv(1.0, p) / -std::log(p), 1.0, 4 * DBL_EPSILON) << p;
    EXPECT_NEAR(lpsd_gamma_p_inv(1.0, p) / -std::log1p(-p), 1.0, 4 * DBL_EPSILON) << p;
    EXPECT_NEAR(lpsd_chi2_upper_quantile(2.0, p) / (-2.0 * std::log(p)), 1.0, 4 * DBL_EPSILON);
  }
  for (double x : {1e-6, 0.1, 1.0, 5.0, 20.0})
    EXPECT_NEAR(lpsd_gamma_p(0.5, x) / std::erf(std::sqrt(x)), 1.0, 4 * DBL_EPSILON) << x;
  EXPECT_EQ(lpsd_gamma_p_inv(3.0, 0.0), 0.0);
  EXPECT_EQ(lpsd_gamma_p_inv(3.0, 1.0), INFINITY);
  EXPECT_TRUE(std::isnan(lpsd_gamma_p_inv(-1.0, 0.5)));
  EXPECT_TRUE(std::isnan(lpsd_gamma_q_inv(3.0, 1.5)));
}

TEST(LpsdGamma, InverseRoundTrips) {
  /* P(a, P^-1(p)) = p to the conditioning of P at the solution: an error
     of x by a few ulp moves P by x P'(x)/P of that, about sqrt(a) times
     the normal quantile for large a, a for small. */
  for (double a : {0.1, 0.5, 1.0, 3.7, 50.0, 9999.0, 10001.0, 1e6, 1e12})
    for (double p : {1e-20, 1e-5, 0.025, 0.3, 0.5, 0.8, 0.975}) {
      const double x = lpsd_gamma_p_inv(a, p), y = lpsd_gamma_q_inv(a, p);
      const double z = std::sqrt(-2.0 * std::log(std::min(p, 1.0 - p)));
      const double tol = 16 * DBL_EPSILON * (1.0 + std::max(a, std::sqrt(a) * (2.0 + z)));
      EXPECT_NEAR(lpsd_gamma_p(a, x) / p, 1.0, tol) << a << " " << p;
      EXPECT_NEAR(lpsd_gamma_q(a, y) / p, 1.0, tol) << a << " " << p;
      if (p < 0.5) {
        EXPECT_LT(x, y) << a << " " << p;
      }
    }
}

TEST(LpsdInterval, FactorsAndLimits) {
  /* 95 % quantiles of tables, and nu = 2 in closed form */
  const struct {
    double nu, ql, qu;
  } tables[] = {{1, 0.0009821, 5.0239},
                {10, 3.2470, 20.4832},
                {30, 16.7908, 46.9792},
                {100, 74.2219, 129.5612}};
  for (const auto &t : tables) {
    double lo, hi;
    lpsd_interval_factors(t.nu, 0.95, &lo, &hi);
    EXPECT_NEAR(lo / (t.nu / t.qu), 1.0, 1e-4) << t.nu;
    EXPECT_NEAR(hi / (t.nu / t.ql), 1.0, 1e-4) << t.nu;
  }
  for (double p : {0.5, 0.9, 0.95, 0.99}) {
    double lo, hi;
    lpsd_interval_factors(2.0, p, &lo, &hi);
    EXPECT_NEAR(lo / (2.0 / (-2.0 * std::log((1.0 - p) / 2.0))), 1.0, 1e-15);
    EXPECT_NEAR(hi / (2.0 / (-2.0 * std::log1p(-(1.0 - p) / 2.0))), 1.0, 1e-15);
  }
  /* narrower with more degrees of freedom, the normal limit */
  double lo, hi, lo2, hi2;
  lpsd_interval_factors(1e4, 0.95, &lo, &hi);
  lpsd_interval_factors(1e6, 0.95, &lo2, &hi2);
  EXPECT_LT(hi2 - lo2, hi - lo);
  EXPECT_NEAR(hi2 - lo2, 2 * 1.959963984540054 * std::sqrt(2e-6), 1e-5);
  lpsd_interval_factors(INFINITY, 0.95, &lo, &hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 1.0);
  for (double bad_nu : {0.0, -1.0, (double)NAN}) {
    lpsd_interval_factors(bad_nu, 0.95, &lo, &hi);
    EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
  }
  for (double bad_p : {0.0, 1.0, (double)NAN}) {
    lpsd_interval_factors(10, bad_p, &lo, &hi);
    EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
  }
}

} /* namespace */

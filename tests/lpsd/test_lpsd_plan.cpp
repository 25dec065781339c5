/* The frequency planner of the LPSD library: the plans the toolbox has
   always made, bit for bit, their properties, and each refusal. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lpsd_plan.h"

namespace {

struct Plan {
  std::vector<double> f, r, m, L;
  int status = -1;
};

Plan make(double nx, double fs, double jdes, double kdes, double kmin, double overlap,
          bool given = true) {
  lpsd_plan_args a;
  lpsd_plan_defaults(&a);
  a.nx = nx;
  a.fs = fs;
  if (jdes > 0) a.jdes = jdes;
  a.jdes_given = given && jdes > 0;
  if (kdes > 0) a.kdes = kdes;
  if (kmin > 0) a.kmin = kmin;
  a.overlap = overlap;
  Plan p;
  const int status = lpsd_plan_args_check(&a);
  if (status != LPSD_PLAN_OK) {
    p.status = status;
    return p;
  }
  const size_t n = (size_t)a.jdes;
  p.f.resize(n);
  p.r.resize(n);
  p.m.resize(n);
  p.L.resize(n);
  p.status = lpsd_plan_make(&a, p.f.data(), p.r.data(), p.m.data(), p.L.data());
  return p;
}

/* FNV-1a over the bytes of [f; r; m; L], as the columns lie in memory. */
uint64_t fnv(const Plan &p) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const std::vector<double> *v : {&p.f, &p.r, &p.m, &p.L}) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(v->data());
    for (size_t i = 0; i < v->size() * sizeof(double); ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  }
  return h;
}

TEST(LpsdPlan, ThePlansOfBeforeBitForBit) {
#if !defined(__GLIBC__)
  /* The plan takes the platform's exp and log, as the toolbox always has:
     the stored bits are those of GNU libc (x86-64 and aarch64 Linux);
     another C library gives its own (the same-bits table counts them). */
  GTEST_SKIP() << "the stored plans are those of GNU libc's exp and log";
#endif
  /* The bits of the toolbox's plans (0: the default). */
  const struct {
    double nx, fs, jdes, kdes, kmin, overlap;
    uint64_t hash;
  } cases[] = {
      {100000, 1000, 0, 0, 0, 0, 0x9c1018ddb469a8d2ull},
      {100000, 1000, 12, 0, 0, 0, 0xca4292e24765d54aull},
      {1048576, 48000, 500, 50, 4, 0, 0xea6363d700162279ull},
      {12, 1, 4, 2, 2, 0, 0xdabc1cd4601874d1ull},
      {1000000, 1, 2000, 200, 10, 0, 0x825f95705c48f216ull},
      {5000, 10, 300, 10, 10, 0, 0x060688bd3fb06126ull},
      {10000000, 1000, 100, 1000, 3, 0, 0x78e139b183db2f2eull},
      {7, 2.5, 3, 1, 1, 0, 0x79d964ef423e6c46ull},
      {10000, 1, 100, 25.5, 1.5, 0, 0x003d4ccbdd5007dbull},
      {123457, 3.3, 0, 100, 0, 0, 0xa572fe1be2c82b02ull},
      {65536, 16384, 1000, 100, 2, 0, 0x2f88a00cc1660b7cull},
      {31, 1, 2, 2, 2, 0, 0x2e31c71ba9f494b0ull},
      {100000, 1000, 300, 100, 2, 50, 0xe79d76cf8ed8405bull},
      {100000, 1000, 300, 100, 2, 82, 0x652dd055e2ba47f8ull},
      {100000, 1000, 300, 100, 2, 99, 0x8b87a6cb060b79b6ull},
      {1000, 1e308, 0, 0, 0, 0, 0x9e7165e199eb3fc5ull},
  };
  for (const auto &c : cases) {
    const Plan p = make(c.nx, c.fs, c.jdes, c.kdes, c.kmin, c.overlap);
    ASSERT_EQ(p.status, LPSD_PLAN_OK) << c.nx << " " << c.fs;
    EXPECT_EQ(fnv(p), c.hash) << c.nx << " " << c.fs << " " << c.jdes << " ov " << c.overlap;
  }
}

TEST(LpsdPlan, LogSpacedWithConsistentColumns) {
  for (double ov : {0.0, 25.0, 50.0, 75.0, 90.0, 99.99}) {
    const double nx = 100000, fs = 1000;
    const Plan p = make(nx, fs, 200, 100, 2, ov);
    ASSERT_EQ(p.status, LPSD_PLAN_OK);
    EXPECT_EQ(p.f[0], fs * 2 / nx);
    EXPECT_NEAR(p.f[199], 500.0, 1e-9);
    const double lmax = lpsd_plan_longest(nx, 2, ov / 100);
    for (size_t j = 0; j < 200; ++j) {
      EXPECT_EQ(p.L[j], std::floor(p.L[j]));
      EXPECT_GE(p.L[j], 8.0);
      EXPECT_LE(p.L[j], lmax);
      EXPECT_GE(lpsd_plan_averages(nx, p.L[j], ov / 100), 2.0);
      EXPECT_EQ(p.r[j], fs / p.L[j]);
      EXPECT_EQ(p.m[j], p.f[j] / p.r[j]);
      if (j > 0) {
        EXPECT_NEAR(std::log(p.f[j] / p.f[j - 1]), std::log(p.f[1] / p.f[0]), 1e-12);
      }
    }
    /* the frequencies do not depend on the overlap */
    EXPECT_EQ(p.f, make(nx, fs, 200, 100, 2, 0).f);
  }
}

TEST(LpsdPlan, LongestSegment) {
  /* 3000 samples, two averages: 1500 without overlap, 2000 at 50 % (starts
     0 and 1000); one sample more holds one. */
  EXPECT_EQ(lpsd_plan_longest(3000, 2, 0.0), 1500.0);
  EXPECT_EQ(lpsd_plan_longest(3000, 2, 0.5), 2000.0);
  EXPECT_EQ(lpsd_plan_averages(3000, 2000, 0.5), 2.0);
  EXPECT_EQ(lpsd_plan_averages(3000, 2001, 0.5), 1.0);
  EXPECT_EQ(lpsd_plan_longest(3000, 1.5, 0.0), 2000.0); /* floor(nx/Kmin) */
  const Plan p = make(3000, 1, 50, 3, 2, 50);
  EXPECT_EQ(p.L[0], 2000.0);
  for (double ov : {0.1, 0.5, 0.75, 0.9, 0.999})
    for (double kmin : {1.0, 2.0, 3.5, 10.0}) {
      const double nx = 12345, lmax = lpsd_plan_longest(nx, kmin, ov);
      EXPECT_GE(lpsd_plan_averages(nx, lmax, ov), kmin) << ov << " " << kmin;
      if (lmax < nx) {
        EXPECT_LT(lpsd_plan_averages(nx, lmax + 1, ov), kmin) << ov << " " << kmin;
      }
    }
}

TEST(LpsdPlan, ExtremeSamplingFrequencies) {
  /* f and r scale with fs, L and m do not, out to the ends of the range. */
  const Plan ref = make(1000, 10, 0, 0, 0, 0);
  for (double fs : {1e308, 0x1p257, 0x1p-257, 1e-300, DBL_MAX}) {
    const Plan p = make(1000, fs, 0, 0, 0, 0);
    ASSERT_EQ(p.status, LPSD_PLAN_OK) << fs;
    EXPECT_EQ(p.L, ref.L) << fs;
    for (size_t j = 0; j < p.f.size(); ++j) {
      EXPECT_TRUE(std::isfinite(p.f[j]) && std::isfinite(p.r[j]) && std::isfinite(p.m[j])) << fs;
      EXPECT_EQ(p.r[j], fs / p.L[j]);
    }
  }
  /* so small that the lowest frequency underflows */
  EXPECT_EQ(make(1e6, 1e-305, 0, 0, 0, 0).status, LPSD_PLAN_FS_TOO_SMALL);
}

TEST(LpsdPlan, Refusals) {
  const double nan = NAN, inf = INFINITY;
  const struct {
    double nx, fs, jdes, kdes, kmin, overlap;
    bool given;
    int status;
  } cases[] = {
      {nan, 1, 10, 10, 2, 0, true, LPSD_PLAN_NOT_FINITE},
      {1e4, inf, 10, 10, 2, 0, true, LPSD_PLAN_NOT_FINITE},
      {1e4, 1, 10, inf, 2, 0, true, LPSD_PLAN_NOT_FINITE},
      {1e4, 1, 10, 10, 2, nan, true, LPSD_PLAN_NOT_FINITE},
      {100.5, 1, 10, 10, 2, 0, true, LPSD_PLAN_NX_NOT_COUNT},
      {0, 1, 10, 10, 2, 0, true, LPSD_PLAN_NX_NOT_COUNT},
      {0x1p53 + 2, 1, 10, 10, 2, 0, true, LPSD_PLAN_NX_ABOVE_2_53},
      {1e4, 0, 10, 10, 2, 0, true, LPSD_PLAN_FS_NOT_POSITIVE},
      {1e4, -1, 10, 10, 2, 0, true, LPSD_PLAN_FS_NOT_POSITIVE},
      {1e4, 1, 1, 10, 2, 0, true, LPSD_PLAN_JDES_NOT_COUNT},
      {1e4, 1, 10.5, 10, 2, 0, true, LPSD_PLAN_JDES_NOT_COUNT},
      {100, 1, 101, 10, 2, 0, true, LPSD_PLAN_JDES_ABOVE_NX},
      {100, 1, 1000, 10, 2, 0, false, LPSD_PLAN_OK}, /* the default may exceed nx */
      {1e4, 1, 10, 10, 0.5, 0, true, LPSD_PLAN_KMIN_BELOW_1},
      {1e4, 1, 10, 1, 2, 0, true, LPSD_PLAN_KDES_BELOW_KMIN},
      {4, 1, 2, 10, 2, 0, true, LPSD_PLAN_SHORT_RECORD},
      {1e4, 1, 10, 10, 2, 100, true, LPSD_PLAN_BAD_OVERLAP},
      {1e4, 1, 10, 10, 2, -1e-300, true, LPSD_PLAN_BAD_OVERLAP},
      {1e4, 1, 10, 10, 2, 99.999, true, LPSD_PLAN_OK},
      {0x1p53, 1, 0x1p52, 100, 2, 0, true, LPSD_PLAN_TOO_LARGE},
  };
  for (const auto &c : cases) {
    lpsd_plan_args a = {c.nx, c.fs, c.jdes, c.kdes, c.kmin, c.overlap, c.given ? 1 : 0, 0.0, 0.0};
    EXPECT_EQ(lpsd_plan_args_check(&a), c.status) << c.nx << " " << c.fs << " " << c.jdes << " "
                                                  << c.kdes << " " << c.kmin << " " << c.overlap;
  }
}

/* A frequency range: the whole range given explicitly is the default plan
   bit for bit; a narrower one is log-spaced from its first end to its
   second under the same resolution rule; ends outside fs*Kmin/nx .. fs/2,
   or the wrong way round, are refused. */
TEST(LpsdPlan, FrequencyRange) {
  lpsd_plan_args a;
  lpsd_plan_defaults(&a);
  a.nx = 1e5;
  a.fs = 1000.0;
  a.jdes = 200.0;
  a.jdes_given = 1;
  a.overlap = 50.0;
  const size_t n = 200;
  std::vector<double> f(n), r(n), m(n), L(n), f2(n), r2(n), m2(n), L2(n);
  ASSERT_EQ(lpsd_plan_make(&a, f.data(), r.data(), m.data(), L.data()), LPSD_PLAN_OK);
  lpsd_plan_args whole = a;
  whole.fmin = a.fs * a.kmin / a.nx;
  whole.fmax = a.fs / 2.0;
  ASSERT_EQ(lpsd_plan_make(&whole, f2.data(), r2.data(), m2.data(), L2.data()), LPSD_PLAN_OK);
  EXPECT_EQ(std::memcmp(f.data(), f2.data(), n * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(L.data(), L2.data(), n * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(m.data(), m2.data(), n * sizeof(double)), 0);

  lpsd_plan_args band = a;
  band.fmin = 1.0;
  band.fmax = 50.0;
  ASSERT_EQ(lpsd_plan_make(&band, f2.data(), r2.data(), m2.data(), L2.data()), LPSD_PLAN_OK);
  EXPECT_EQ(f2[0], 1.0);
  EXPECT_NEAR(f2[n - 1], 50.0, 50.0 * 1e-13);
  const double ratio = f2[1] / f2[0];
  double rmin = 1e300;
  for (size_t j = 0; j < n; ++j) {
    if (j > 0) {
      EXPECT_NEAR(f2[j] / f2[j - 1], ratio, 1e-12) << j;
    }
    EXPECT_GE(L2[j], 1.0);
    EXPECT_LE(r2[j], f2[j] * (1.0 + 1e-15)) << "one resolution above DC at " << j;
    EXPECT_EQ(r2[j], a.fs / L2[j]);
    rmin = std::min(rmin, r2[j]);
  }
  /* The record's finest resolution with Kmin averages bounds every one. */
  EXPECT_GE(rmin, a.fs * (1.0 + (a.kmin - 1.0) * 0.5) / a.nx * (1.0 - 1e-9));

  struct Case {
    double fmin, fmax;
    int status;
  };
  const Case cases[] = {
      {1.0, 50.0, LPSD_PLAN_OK},
      {0.02, 0.0, LPSD_PLAN_OK}, /* fs*Kmin/nx exactly, fs/2 by default */
      {0.0, 20.0, LPSD_PLAN_OK}, /* the lowest end by default */
      {0.0199, 50.0, LPSD_PLAN_BAD_RANGE},
      {1.0, 500.0001, LPSD_PLAN_BAD_RANGE},
      {50.0, 50.0, LPSD_PLAN_BAD_RANGE},
      {50.0, 1.0, LPSD_PLAN_BAD_RANGE},
      {-1.0, 50.0, LPSD_PLAN_BAD_RANGE},
      {NAN, 50.0, LPSD_PLAN_BAD_RANGE},
      {1.0, INFINITY, LPSD_PLAN_BAD_RANGE},
  };
  for (const Case &c : cases) {
    lpsd_plan_args b = a;
    b.fmin = c.fmin;
    b.fmax = c.fmax;
    EXPECT_EQ(lpsd_plan_args_check(&b), c.status) << c.fmin << " " << c.fmax;
  }
}

/* Plans at given frequencies: at the log-spaced frequencies of a plan they
   give its segments bit for bit; a single frequency takes Kdes averages;
   frequencies that do not rise, or lie outside fs*Kmin/nx .. fs/2, are
   refused. */
TEST(LpsdPlan, AtGivenFrequencies) {
  lpsd_plan_args a;
  lpsd_plan_defaults(&a);
  a.nx = 1e5;
  a.fs = 1000.0;
  a.jdes = 300.0;
  a.jdes_given = 1;
  for (double overlap : {0.0, 50.0}) {
    a.overlap = overlap;
    const size_t n = 300;
    std::vector<double> f(n), r(n), m(n), L(n), f2(n), r2(n), m2(n), L2(n);
    ASSERT_EQ(lpsd_plan_make(&a, f.data(), r.data(), m.data(), L.data()), LPSD_PLAN_OK);
    ASSERT_EQ(lpsd_plan_at(&a, f.data(), (int64_t)n, f2.data(), r2.data(), m2.data(), L2.data()),
              LPSD_PLAN_OK);
    EXPECT_EQ(std::memcmp(f.data(), f2.data(), n * sizeof(double)), 0) << overlap;
    EXPECT_EQ(std::memcmp(L.data(), L2.data(), n * sizeof(double)), 0) << overlap;
    EXPECT_EQ(std::memcmp(m.data(), m2.data(), n * sizeof(double)), 0) << overlap;
  }
  a.overlap = 0.0;
  const double one = 50.0;
  double f1, r1, m1, L1;
  ASSERT_EQ(lpsd_plan_at(&a, &one, 1, &f1, &r1, &m1, &L1), LPSD_PLAN_OK);
  EXPECT_EQ(f1, 50.0);
  EXPECT_EQ(L1, std::round(a.nx / a.kdes)) << "Kdes averages for a single frequency";
  struct Case {
    std::vector<double> f;
    int status;
  };
  const Case cases[] = {
      {{1.0, 2.0, 5.0}, LPSD_PLAN_OK},    {{0.02, 500.0}, LPSD_PLAN_OK},
      {{2.0, 1.0}, LPSD_PLAN_BAD_RANGE},  {{1.0, 1.0}, LPSD_PLAN_BAD_RANGE},
      {{0.01, 1.0}, LPSD_PLAN_BAD_RANGE}, {{1.0, 501.0}, LPSD_PLAN_BAD_RANGE},
      {{1.0, NAN}, LPSD_PLAN_BAD_RANGE},  {{}, LPSD_PLAN_BAD_RANGE},
  };
  for (const Case &c : cases) {
    std::vector<double> o(c.f.size() + 1);
    EXPECT_EQ(lpsd_plan_at(&a, c.f.empty() ? nullptr : c.f.data(), (int64_t)c.f.size(), o.data(),
                           o.data(), o.data(), o.data()),
              c.status)
        << c.f.size();
  }
}

} /* namespace */

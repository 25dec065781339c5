/*
 * The inner passes of the core against plain loops: sincos against sin and
 * cos, the kernel pass, and every path of the segment sums.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "lpsd.h"
#include "lpsd_malloc.h"
#include "lpsd_sums.h"
#include "zhost.h"
#include "platform_compat.h"

namespace {

double (*volatile plain_sin)(double) = ::sin;
double (*volatile plain_cos)(double) = ::cos;
void (*volatile plain_sincos)(double, double *, double *) = ::sincos;

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/* Angles as the kernels form them (k * phi for k up to a million and bins
   anywhere in the band), and beyond, over many binades. */
std::vector<double> angles() {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> expo(-30.0, 40.0), u(0.0, 1.0);
  std::vector<double> a;
  for (int i = 0; i < 200000; ++i) {
    const double mag = std::exp2(expo(rng)) * (1.0 + u(rng));
    a.push_back(i % 2 ? mag : -mag);
  }
  for (int k = 0; k < 100000; ++k)
    a.push_back(double(k) * ((6.283185307179586 * 1234.567) / 4567.8));
  for (double v : {0.0, -0.0, 1e-310, M_PI, M_PI / 2, 2 * M_PI, 1e22, 1e300}) a.push_back(v);
  return a;
}

TEST(LpsdKernels, SincosGivesTheBitsOfSinAndCos) {
  for (double a : angles()) {
    double s, c;
    plain_sincos(a, &s, &c);
    ASSERT_TRUE(same(s, plain_sin(a))) << a;
    ASSERT_TRUE(same(c, plain_cos(a))) << a;
  }
}

TEST(LpsdKernels, KernelPassMatchesThePlainFormulas) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int nfft : {1, 2, 3, 17, 1000, 65537}) {
    for (double phi :
         {0.0, 0.001, 2.0943951023931953, -0.7, 3.1, 6.283185307179586 * 123.4 / 1001.5}) {
      std::vector<double> w(static_cast<size_t>(nfft)), sk(static_cast<size_t>(nfft)),
          ck(static_cast<size_t>(nfft));
      for (double &v : w) v = u(rng);
      lpsd_kernels(w.data(), nfft, phi, sk.data(), ck.data());
      for (int k = 0; k < nfft; ++k) {
        const double a = double(k) * phi;
        ASSERT_TRUE(same(sk[size_t(k)], plain_sin(a) * w[size_t(k)])) << nfft << " " << k;
        ASSERT_TRUE(same(ck[size_t(k)], w[size_t(k)] * plain_cos(a))) << nfft << " " << k;
      }
    }
  }
}

/* One segment at a time, written out as the definition reads. */
double plain_sums(const std::vector<double> &x, int nfft, int nseg, const std::vector<double> &sk,
                  const std::vector<double> &ck) {
  double sum = 0.0;
  for (int i = 0; i < nseg; ++i) {
    double im = 0.0, re = 0.0;
    for (int k = 0; k < nfft; ++k) {
      im = im + x[size_t(i * nfft + k)] * sk[size_t(k)];
      re = re + x[size_t(i * nfft + k)] * ck[size_t(k)];
    }
    const double mag = std::sqrt(re * re + im * im);
    sum = sum + mag * mag;
  }
  return sum;
}

TEST(LpsdKernels, EverySumsPathGivesThePlainLoopsBits) {
  const int paths[] = {LPSD_SUMS_AUTO,   LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR,  LPSD_SUMS_AVX2,
                       LPSD_SUMS_AVX512, LPSD_SUMS_NEON,   LPSD_SUMS_PORTABLE};
  /* Each target has its instruction set's path, and the portable one. */
  EXPECT_EQ(lpsd_sums_path_available(LPSD_SUMS_VECTOR), ZUMKA_ARCH_X86_64);
  EXPECT_EQ(lpsd_sums_path_available(LPSD_SUMS_NEON), ZUMKA_ARCH_AARCH64);
  EXPECT_TRUE(lpsd_sums_path_available(LPSD_SUMS_PORTABLE));
  EXPECT_FALSE(lpsd_sums_path_available(7));
  EXPECT_EQ(lpsd_sums_path_available(LPSD_SUMS_AVX512) != 0, zumka_cpu_has_avx512() != 0);
  if (!lpsd_sums_path_available(LPSD_SUMS_AVX2))
    std::printf("note: this CPU has no AVX2; that path is not exercised\n");
  std::mt19937_64 rng(11);
  std::normal_distribution<double> g(0.0, 1.0);
  std::uniform_real_distribution<double> scale(-12.0, 12.0);
  int compared = 0;
  for (int nfft : {1, 2, 3, 4, 5, 7, 8, 9, 15, 31, 64, 100, 257}) {
    for (int nseg = 1; nseg <= 27; ++nseg) {
      /* Data with a wide spread of magnitudes, so that the order of the
         additions shows in the bits. */
      std::vector<double> x(size_t(nfft * nseg + 3)), sk(static_cast<size_t>(nfft)),
          ck(static_cast<size_t>(nfft));
      for (double &v : x) v = g(rng) * std::exp2(scale(rng));
      for (double &v : sk) v = g(rng);
      for (double &v : ck) v = g(rng);
      const double want = plain_sums(x, nfft, nseg, sk, ck);
      for (int p : paths) {
        if (!lpsd_sums_path_available(p)) continue;
        const double got = lpsd_segment_sums(x.data(), nfft, nseg, sk.data(), ck.data(), p);
        ASSERT_TRUE(same(got, want)) << "path " << p << " nfft " << nfft << " nseg " << nseg << ": "
                                     << got << " vs " << want;
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 13 * 27 * 4);
  /* The reassociated sum (what a reduction across k would give) differs
     somewhere on such data: the comparison above can see order. */
  std::vector<double> x(4096), sk(4096), ck(4096);
  for (double &v : x) v = g(rng) * std::exp2(scale(rng));
  for (double &v : sk) v = g(rng);
  for (double &v : ck) v = g(rng);
  double re[4] = {0, 0, 0, 0}, im[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4096; ++k) {
    re[k % 4] += x[size_t(k)] * ck[size_t(k)];
    im[k % 4] += x[size_t(k)] * sk[size_t(k)];
  }
  const double r4 = (re[0] + re[1]) + (re[2] + re[3]), i4 = (im[0] + im[1]) + (im[2] + im[3]);
  const double mag = std::sqrt(r4 * r4 + i4 * i4);
  EXPECT_FALSE(same(mag * mag, plain_sums(x, 4096, 1, sk, ck)));
}

TEST(LpsdKernels, PlanLimits) {
  int ok = -1;
  EXPECT_EQ(lpsd_nfft(4.5, 10, &ok), 5);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(lpsd_nfft(4.49, 10, &ok), 4);
  EXPECT_EQ(lpsd_nfft(0.5, 10, &ok), 1);
  EXPECT_EQ(lpsd_nfft(0.4999, 10, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lpsd_nfft(10.49, 10, &ok), 10);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(lpsd_nfft(10.5, 10, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lpsd_nfft(NAN, 10, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(lpsd_nfft(-INFINITY, 10, &ok), 0);
  EXPECT_EQ(lpsd_nfft(1e300, 10, &ok), 0);
  EXPECT_EQ(lpsd_nfft(1.0, 0, &ok), 0);
  const double L[] = {3, 4.4, 10.2, 10.6, 2};
  EXPECT_EQ(lpsd_plan_error(L, 3, 10), -1);
  EXPECT_EQ(lpsd_plan_error(L, 5, 10), 3);
  EXPECT_EQ(lpsd_plan_error(L, 0, 0), -1);
}

} /* namespace */

namespace {

/* The library guards its own limits for callers other than the gateway:
   each refusal is a status, and it takes nothing from the host. */
TEST(LpsdKernels, CoreRefusesWhatTheGatewayWouldHaveRefused) {
  std::vector<double> x(100, 1.0), m = {1.0, 2.0}, S(2), Sxx(2), enbw(2);
  auto run = [&](const std::vector<double> &L, int32_t wintype, double psll, int32_t threads) {
    return lpsd_malloc::lpsd_threads(enbw.data(), S.data(), Sxx.data(), x.data(), m.data(),
                                     L.data(), 10, 100, 2, wintype, psll, threads);
  };
  const std::vector<std::vector<double>> bad_plans = {{10, 100.5}, {0.4, 10}, {NAN, 10}};
  for (int32_t threads : {1, 2}) {
    for (const std::vector<double> &L : bad_plans)
      EXPECT_EQ(run(L, 3, 0.0, threads), LPSD_BAD_PLAN) << L[0] << " " << L[1];
    const std::vector<double> L = {10, 20};
    EXPECT_EQ(run(L, 31, 0.0, threads), LPSD_BAD_WINDOW);   /* no such catalogue index */
    EXPECT_EQ(run(L, -2, 300.0, threads), LPSD_BAD_WINDOW); /* no Kaiser design for 300 dB */
    EXPECT_EQ(run(L, 0, 0.0, threads), LPSD_OK);
    EXPECT_DOUBLE_EQ(enbw[0], 1.0); /* Rectangular: fs / nfft */
    EXPECT_DOUBLE_EQ(enbw[1], 0.5);
  }
  std::vector<double> X(200, 1.0), Sr(8), Si(8), Sxr(8), Sxi(8);
  for (const std::vector<double> &L : bad_plans)
    EXPECT_EQ(
        lpsd_malloc::lpsd_cross_threads(enbw.data(), Sr.data(), Si.data(), Sxr.data(), Sxi.data(),
                                        X.data(), 100, 2, m.data(), L.data(), 10, 2, 3, 0.0, 2),
        LPSD_BAD_PLAN);
  const std::vector<double> L = {10, 20};
  EXPECT_EQ(
      lpsd_malloc::lpsd_cross_threads(enbw.data(), Sr.data(), Si.data(), Sxr.data(), Sxi.data(),
                                      X.data(), 100, 2, m.data(), L.data(), 10, 2, -2, 300.0, 1),
      LPSD_BAD_WINDOW);
  /* No host call: nothing was taken from the host outside a plug-in call. */
  EXPECT_EQ(zhost::release_blocks_outside_calls(), 0u);
}

/* The storage sizes the gateways take. */
TEST(LpsdKernels, StorageSizes) {
  int32_t nmax = 0;
  const double L[] = {10.4, 99.5, 3};
  EXPECT_EQ(lpsd_plan_check(L, 3, 100, &nmax), LPSD_OK);
  EXPECT_EQ(nmax, 100);
  EXPECT_EQ(lpsd_plan_check(L, 0, 0, &nmax), LPSD_OK);
  EXPECT_EQ(nmax, 1) << "no frequencies: segments of one sample, no empty block";
  EXPECT_EQ(lpsd_plan_check(L, 3, 99, &nmax), LPSD_BAD_PLAN);
  const struct {
    int32_t nthreads, nf, workers;
  } workers[] = {{0, 5, 1}, {-3, 5, 1}, {4, 5, 4}, {9, 5, 5}, {4, 0, 1}};
  for (const auto &w : workers) EXPECT_EQ(lpsd_workers(w.nthreads, w.nf), w.workers);

  /* The multi-channel workspace: the channels side by side (three rounded
     up to four lanes) on top of what one channel needs, and the sums of a
     group of 8 frequencies; sizes beyond size_t refused, not wrapped. */
  static const double data = 0.0;
  const std::vector<double> mq(3, 1.0), Lq(3, 64.0);
  auto bytes = [&](int32_t nx, int32_t nch, int *status) {
    const lpsd_request rq = {&data, nx,  nch,     1000,    mq.data(), Lq.data(), 3,
                             3,     0.0, nullptr, nullptr, 1,         3,         nullptr};
    size_t b = 0;
    *status = lpsd_workspace(&rq, &b);
    return b;
  };
  int st = -1;
  const size_t one = bytes(1000, 1, &st);
  ASSERT_EQ(st, LPSD_OK);
  const size_t three = bytes(1000, 3, &st);
  ASSERT_EQ(st, LPSD_OK);
  EXPECT_GE(three - one, 1000 * 4 * sizeof(double) + 3 * 8 * 8 * 2 * 9 - 8 * 8 * 2);
  EXPECT_LE(three - one,
            1000 * 4 * sizeof(double) + 3 * 8 * (16 * 3 + 8 * 2 * 4 + 8 * 2 * 9) + 3 * 6 * 64 + 64);
  bytes(2147483647, 2147483647, &st);
  EXPECT_EQ(st, LPSD_TOO_LARGE);
}

} /* namespace */

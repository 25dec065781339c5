/*
 * The fast mode of the spectrum cores (lpsd_fast.h): its windows against
 * the exact ones (every kind, the Kaiser series against the exact I0 over
 * the whole design range), its kernels against their rotation's chains in
 * long double and against the exact kernels, kernels made in parts, the
 * same bits on every instruction-set path, thread count and block
 * geometry, windows made in parts against whole ones, the spectra of both
 * cores against the exact path on white noise with a strong sine, the
 * options field and the plug-ins' query form, and the fallback to the
 * exact path where the build has no SLEEF.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench_plan.h"
#include "lpsd.h"
#include "lpsd_testing.h"
#include "lpsd_fast.h"
#include "lpsd_malloc.h"
#include "lpsd_sums.h"
#include "lpsd_test_util.h"
#include "platform_threads.h"
#include "specwin.h"
#include "specwin_internal.h"

using lpsd_test::first_difference;

namespace {

struct Request {
  std::string label;
  int32_t type;
  double psll;
};

/* Every catalogue window and Kaiser windows over the design range. */
std::vector<Request> every_request() {
  std::vector<Request> r;
  for (int i = 0; i < getNwins(); ++i) r.push_back({winName(i), i, 0.0});
  for (double level = 25.0; level <= 250.0; level += 25.0)
    r.push_back({"Kaiser " + std::to_string((int)level), -2, level});
  return r;
}

specwin selected(const Request &r, int32_t *no) {
  specwin w;
  std::memset(&w, 0, sizeof w);
  *no = set_window(&w.win_alpha, r.type, r.psll, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db,
                   &w.flatness);
  return w;
}

/* The paths this CPU runs. */
std::vector<int> every_path() {
  std::vector<int> p;
  for (int path : {LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR, LPSD_SUMS_AVX2, LPSD_SUMS_AVX512,
                   LPSD_SUMS_NEON, LPSD_SUMS_PORTABLE})
    if (lpsd_sums_path_available(path)) p.push_back(path);
  return p;
}

struct FastPath {
  explicit FastPath(int path) { lpsd_set_fast_path_for_tests(path); }
  ~FastPath() { lpsd_set_fast_path_for_tests(LPSD_SUMS_AUTO); }
};

struct LoweredBlocks {
  LoweredBlocks(int32_t block, int32_t run) { lpsd_set_blocks_for_tests(block, run); }
  ~LoweredBlocks() { lpsd_set_blocks_for_tests(0, 0); }
};

double max_abs(const std::vector<double> &v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

/* Fast windows against the exact ones: every sample, ws and ws2 within
   1e-14 of the window's scale; the figures set_window reports untouched.  Without
   SLEEF the fast windows are the exact ones, bit for bit. */
TEST(LpsdFast, WindowsAgreeWithTheExactWindows) {
  for (const Request &r : every_request()) {
    int32_t no;
    const specwin w = selected(r, &no);
    ASSERT_GE(no, -1) << r.label;
    for (int32_t nfft : {1, 2, 3, 100, 257, 1001, 65536}) {
      specwin e = w, f = w;
      e.nfft = f.nfft = nfft;
      std::vector<double> we((size_t)nfft), wf((size_t)nfft);
      ASSERT_EQ(makewin_into(&e, 0, no, we.data()), 0);
      ASSERT_EQ(lpsd_fast_window(&f, no, wf.data(), LPSD_SUMS_AUTO), 0);
      const std::string label = r.label + ", nfft " + std::to_string(nfft);
      if (!lpsd_fast_available()) {
        EXPECT_EQ(first_difference(we, wf), -1) << label;
        continue;
      }
      /* The scale of the shape: its peak, at least 1 (a window of one
         sample is its value at z = 0, near 0 for the flat-tops). */
      const double peak = std::max(max_abs(we), 1.0);
      double worst = 0.0;
      for (size_t k = 0; k < we.size(); ++k) worst = std::max(worst, std::fabs(wf[k] - we[k]));
      EXPECT_LE(worst, 1e-14 * peak) << label;
      EXPECT_LE(std::fabs(f.ws - e.ws), 1e-14 * std::fabs(e.ws) + 1e-14 * peak) << label;
      EXPECT_LE(std::fabs(f.ws2 - e.ws2), 1e-14 * e.ws2 + 1e-14 * peak * peak) << label;
      EXPECT_EQ(f.psll, w.psll) << label;
      EXPECT_EQ(std::strcmp(f.name, w.name), 0) << label;
    }
  }
}

/* The Kaiser series against the exact I0 (netlibi0) on its own: I0(x) /
   I0(X) for x from 0 to X over the design range of pi alpha, through a
   window's centre sample set to each x in turn (the samples of nfft 2
   are x = X and the edge). */
TEST(LpsdFast, KaiserSeriesFollowsTheExactBessel) {
  if (!lpsd_fast_available()) GTEST_SKIP() << "no fast mode in this build";
  for (double level = 25.0; level <= 250.0; level += 5.0) {
    int32_t no;
    const specwin w = selected({"Kaiser", -2, level}, &no);
    const int32_t nfft = 4001;
    specwin e = w, f = w;
    e.nfft = f.nfft = nfft;
    std::vector<double> we((size_t)nfft), wf((size_t)nfft);
    ASSERT_EQ(makewin_into(&e, 0, no, we.data()), 0);
    ASSERT_EQ(lpsd_fast_window(&f, no, wf.data(), LPSD_SUMS_AUTO), 0);
    double worst = 0.0;
    for (size_t k = 0; k < we.size(); ++k) worst = std::max(worst, std::fabs(wf[k] / we[k] - 1.0));
    /* Relative to each sample, down to the edges' 1e-13 of the peak. */
    EXPECT_LE(worst, 2e-13) << "psll " << level;
  }
}

struct KernelCase {
  int32_t k0, n;
  double phi;
};

/* Starts anywhere in a block, lengths across blocks, angles from 1e-6 to
   3e7 and phi from 1e-6 to pi (the Nyquist bin); then two blocks each of
   phi spread over (0, pi). */
const KernelCase kFixedKernelCases[] = {
    {0, 4099, 1e-6},      {1, 4099, 0.0123},   {12345, 4099, 1.0},
    {9999000, 4099, 3.0}, {250, 300, 0.62569}, {0, 1000, M_PI},
    {77, 13, 2.5},        {4096, 256, 0.1},    {511, 2, 1.7}};

std::vector<KernelCase> kernel_cases() {
  std::vector<KernelCase> v(std::begin(kFixedKernelCases), std::end(kFixedKernelCases));
  for (int i = 1; i <= 64; ++i) v.push_back({256 * i, 512, M_PI * (i - 0.377) / 64.0});
  return v;
}

/* The kernels against sin and cos of their angles k * phi (the double
   product, as the exact kernels form it) in long double: within 2e-15 of
   the window sample, every sample of every case, what the rotation drifts
   over a block with SLEEF's error at the chains' starts; and against the
   exact kernels within that and glibc's error. */
TEST(LpsdFast, KernelsFollowTheirAnglesInLongDouble) {
  if (!lpsd_fast_available()) GTEST_SKIP() << "no fast mode in this build";
  if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "no extended long double here";
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  double worst = 0.0;
  for (const KernelCase &c : kernel_cases()) {
    const size_t n = (size_t)c.n;
    std::vector<double> win(n), se(n), ce(n), sf(n), cf(n);
    for (double &v : win) v = u(rng);
    lpsd_kernels_part(win.data(), c.k0, c.n, c.phi, se.data(), ce.data());
    lpsd_fast_kernels_part(win.data(), c.k0, c.n, c.phi, sf.data(), cf.data(), LPSD_SUMS_AUTO);
    const std::string label = "k0 " + std::to_string(c.k0) + ", phi " + std::to_string(c.phi);
    for (size_t i = 0; i < n; ++i) {
      const int64_t k = (int64_t)c.k0 + (int64_t)i;
      const long double a = (double)k * c.phi, w = win[i];
      const double ds = (double)(fabsl((long double)sf[i] - sinl(a) * w) / w);
      const double dc = (double)(fabsl((long double)cf[i] - cosl(a) * w) / w);
      worst = std::max(worst, std::max(ds, dc));
      ASSERT_LE(std::max(ds, dc), 2e-15) << label << ", sample " << k;
      ASSERT_LE(std::fabs(sf[i] - se[i]), 2.5e-15 * win[i]) << label << ", sample " << k;
      ASSERT_LE(std::fabs(cf[i] - ce[i]), 2.5e-15 * win[i]) << label << ", sample " << k;
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", worst);
  RecordProperty("worst_relative_to_window", text);
}

/* Kernels made in parts, from anywhere, on every path: the bits of the
   whole kernel made on the fastest. */
TEST(LpsdFast, KernelPartsHaveTheBitsOfTheWholeKernel) {
  if (!lpsd_fast_available()) GTEST_SKIP() << "no fast mode in this build";
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int32_t nfft = 1300;
  std::vector<double> win((size_t)nfft), s0(nfft), c0(nfft);
  for (double &v : win) v = u(rng);
  /* Parts of one length (1 to past a block), the first of them shorter. */
  const int32_t parts[][2] = {{1, 0},   {5, 3},   {16, 0},   {17, 9},    {100, 37},
                              {255, 1}, {256, 0}, {256, 17}, {257, 200}, {700, 699}};
  for (double phi : {0.003, 0.62569, 3.1}) {
    lpsd_fast_kernels_part(win.data(), 0, nfft, phi, s0.data(), c0.data(), LPSD_SUMS_AUTO);
    for (int path : every_path())
      for (const auto &p : parts) {
        std::vector<double> s1(nfft, -2.0), c1(nfft, -2.0);
        for (int32_t k0 = 0; k0 < nfft;) {
          const int32_t len = k0 == 0 && p[1] > 0 ? p[1] : p[0];
          const int32_t n = nfft - k0 < len ? nfft - k0 : len;
          lpsd_fast_kernels_part(win.data() + k0, k0, n, phi, s1.data() + k0, c1.data() + k0, path);
          k0 += n;
        }
        const std::string label = "phi " + std::to_string(phi) + ", path " + std::to_string(path) +
                                  ", parts of " + std::to_string(p[0]) + " after " +
                                  std::to_string(p[1]);
        EXPECT_EQ(first_difference(s0, s1), -1) << label;
        EXPECT_EQ(first_difference(c0, c1), -1) << label;
      }
  }
}

/* Every path gives the bits of the fastest: kernels (every length mod 4,
   large angles), windows of every kind and length mod 4. */
TEST(LpsdFast, EveryPathGivesTheSameWindowsAndKernels) {
  if (!lpsd_fast_available()) GTEST_SKIP() << "no fast mode in this build";
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int path : every_path()) {
    lpsd_fast_fns fns;
    ASSERT_EQ(lpsd_fast_fns_of_path(path, &fns), path);
    for (int32_t n : {1, 2, 3, 4, 5, 7, 16, 17, 255, 256, 257, 1000, 1003}) {
      std::vector<double> win((size_t)n), s0(n), c0(n), s1(n), c1(n);
      for (double &v : win) v = u(rng);
      for (int32_t k0 : {0, 7, 240, 3000001}) {
        const double phi = 0.7 + u(rng);
        lpsd_fast_kernels_part(win.data(), k0, n, phi, s0.data(), c0.data(), LPSD_SUMS_AUTO);
        lpsd_fast_kernels_part(win.data(), k0, n, phi, s1.data(), c1.data(), path);
        EXPECT_EQ(first_difference(s0, s1), -1) << "path " << path << ", n " << n;
        EXPECT_EQ(first_difference(c0, c1), -1) << "path " << path << ", n " << n;
      }
    }
    for (const Request &r : every_request()) {
      int32_t no;
      const specwin w = selected(r, &no);
      for (int32_t nfft : {5, 6, 7, 8, 999}) {
        specwin a = w, b = w;
        a.nfft = b.nfft = nfft;
        std::vector<double> wa((size_t)nfft), wb((size_t)nfft);
        ASSERT_EQ(lpsd_fast_window(&a, no, wa.data(), LPSD_SUMS_AUTO), 0);
        ASSERT_EQ(lpsd_fast_window(&b, no, wb.data(), path), 0);
        EXPECT_EQ(first_difference(wa, wb), -1) << r.label << ", path " << path;
        EXPECT_EQ(lpsd_test::bits(a.ws2), lpsd_test::bits(b.ws2)) << r.label << ", path " << path;
      }
    }
  }
}

/* Fast windows made in parts: the samples and sums of the whole window. */
TEST(LpsdFast, WindowPartsHaveTheBitsOfTheWholeWindow) {
  for (const Request &r : every_request()) {
    int32_t no;
    const specwin w = selected(r, &no);
    for (int32_t nfft : {1, 3, 255, 256, 257, 1001}) {
      specwin whole = w;
      whole.nfft = nfft;
      std::vector<double> ref((size_t)nfft);
      ASSERT_EQ(lpsd_fast_window(&whole, no, ref.data(), LPSD_SUMS_AUTO), 0);
      for (int32_t part : {1, 37, 256, 300}) {
        specwin pw = w;
        pw.nfft = nfft;
        specwin_sums sums = {0.0, 0.0};
        std::vector<double> got((size_t)nfft, -1.0);
        for (int32_t k0 = 0; k0 < nfft; k0 += part) {
          const int32_t k1 = k0 + part < nfft ? k0 + part : nfft;
          ASSERT_EQ(lpsd_fast_window_part(&pw, no, k0, k1, got.data() + k0, &sums, LPSD_SUMS_AUTO),
                    0);
        }
        const std::string label =
            r.label + ", nfft " + std::to_string(nfft) + ", parts of " + std::to_string(part);
        EXPECT_EQ(first_difference(ref, got), -1) << label;
        EXPECT_EQ(lpsd_test::bits(pw.ws), lpsd_test::bits(whole.ws)) << label;
        EXPECT_EQ(lpsd_test::bits(pw.ws2), lpsd_test::bits(whole.ws2)) << label;
      }
    }
  }
  /* makewin_part's refusals. */
  int32_t no;
  specwin w = selected({"Hanning", 3, 0.0}, &no);
  w.nfft = 10;
  double buf[10];
  specwin_sums s = {0.0, 0.0};
  EXPECT_EQ(lpsd_fast_window_part(&w, 3, 4, 11, buf, &s, LPSD_SUMS_AUTO), -1);
  EXPECT_EQ(lpsd_fast_window_part(&w, 31, 0, 5, buf, &s, LPSD_SUMS_AUTO), -1);
  EXPECT_EQ(lpsd_fast_window_part(&w, -2, 0, 5, buf, &s, LPSD_SUMS_AUTO), -1);
  EXPECT_EQ(lpsd_fast_window_part(&w, 3, 0, 5, nullptr, &s, LPSD_SUMS_AUTO), -1);
}

struct Out {
  int status = -1;
  std::vector<double> enbw, S, Sxx, S_im, Sxx_im, nav, gain;
};

struct Problem {
  int32_t nx, nch;
  std::vector<double> x, m, L;
  int32_t nf() const { return (int32_t)m.size(); }
};

/* White noise and a sine of 1e3 times its amplitude (between bins), a
   second channel of its own noise and half the sine; a log-frequency
   plan. */
Problem noise_and_sine(int32_t nx, int32_t nch, int J, uint64_t seed) {
  Problem p;
  p.nx = nx;
  p.nch = nch;
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  p.x.resize((size_t)nx * (size_t)nch);
  for (int32_t c = 0; c < nch; ++c)
    for (int32_t k = 0; k < nx; ++k)
      p.x[(size_t)c * (size_t)nx + (size_t)k] =
          g(rng) + (c == 0 ? 1e3 : 5e2) * std::sin(2.0 * M_PI * 0.1234567 * k);
  const Plan plan = make_plan(nx, 1000.0, J, 100, 2);
  p.m = plan.m;
  p.L = plan.L;
  return p;
}

Out one(const Problem &p, const Request &w, const lpsd_options *opts, int32_t nthreads) {
  Out o;
  const size_t nf = (size_t)p.nf();
  o.enbw.assign(nf, 0.0);
  o.S.assign(nf, 0.0);
  o.Sxx.assign(nf, 0.0);
  o.nav.assign(nf, 0.0);
  o.gain.assign(nf, 0.0);
  o.status = lpsd_malloc::lpsd_threads_opts(o.enbw.data(), o.S.data(), o.Sxx.data(), o.nav.data(),
                                            o.gain.data(), p.x.data(), p.m.data(), p.L.data(), 1000,
                                            p.nx, p.nf(), w.type, w.psll, opts, nthreads);
  return o;
}

Out cross(const Problem &p, const Request &w, const lpsd_options *opts, int32_t nthreads) {
  Out o;
  const size_t n = (size_t)p.nf() * (size_t)p.nch * (size_t)p.nch;
  o.enbw.assign((size_t)p.nf(), 0.0);
  o.nav.assign((size_t)p.nf(), 0.0);
  o.gain.assign((size_t)p.nf(), 0.0);
  o.S.assign(n, 0.0);
  o.Sxx.assign(n, 0.0);
  o.S_im.assign(n, 0.0);
  o.Sxx_im.assign(n, 0.0);
  o.status = lpsd_malloc::lpsd_cross_threads_opts(
      o.enbw.data(), o.S.data(), o.S_im.data(), o.Sxx.data(), o.Sxx_im.data(), o.nav.data(),
      o.gain.data(), p.x.data(), p.nx, p.nch, p.m.data(), p.L.data(), 1000, p.nf(), w.type, w.psll,
      opts, nthreads);
  return o;
}

void expect_same(const Out &ref, const Out &got, const std::string &label) {
  ASSERT_EQ(ref.status, LPSD_OK) << label;
  ASSERT_EQ(got.status, LPSD_OK) << label;
  EXPECT_EQ(first_difference(ref.S, got.S), -1) << label << ": S";
  EXPECT_EQ(first_difference(ref.Sxx, got.Sxx), -1) << label << ": Sxx";
  EXPECT_EQ(first_difference(ref.enbw, got.enbw), -1) << label << ": enbw";
  EXPECT_EQ(first_difference(ref.S_im, got.S_im), -1) << label << ": S imaginary part";
  EXPECT_EQ(first_difference(ref.Sxx_im, got.Sxx_im), -1) << label << ": Sxx imaginary part";
  EXPECT_EQ(first_difference(ref.nav, got.nav), -1) << label << ": nav";
  EXPECT_EQ(first_difference(ref.gain, got.gain), -1) << label << ": g";
}

double worst_relative(const std::vector<double> &a, const std::vector<double> &b) {
  double w = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != 0.0) w = std::max(w, std::fabs(b[i] / a[i] - 1.0));
  return w;
}

/* The spectra of both cores in fast mode against the exact path: Pxx
   within 1e-11 at every frequency, every window kind, with and without
   detrending and overlap; the cores' nav and g as the exact path's
   (nav bit for bit).  Without SLEEF the fast mode is the exact path, bit
   for bit; with it, it is not (the option reaches the cores). */
TEST(LpsdFast, SpectraAgreeWithTheExactPath) {
  const Problem p = noise_and_sine(60000, 2, 60, 3);
  const lpsd_options exact[] = {{0, 0.0, 0, 0, 0}, {2, 0.5, 0, 0, 0}};
  bool differs = false;
  for (const Request &r : every_request())
    for (const lpsd_options &e : exact) {
      lpsd_options f = e;
      f.fast = 1;
      const std::string label = r.label + ", detrend " + std::to_string(e.detrend);
      const Out oe = one(p, r, &e, 1), of = one(p, r, &f, 1);
      ASSERT_EQ(oe.status, LPSD_OK) << label;
      ASSERT_EQ(of.status, LPSD_OK) << label;
      const Out ce = cross(p, r, &e, 2), cf = cross(p, r, &f, 2);
      if (!lpsd_fast_available()) {
        expect_same(oe, of, label);
        expect_same(ce, cf, label + ", two channels");
        continue;
      }
      differs = differs || first_difference(oe.Sxx, of.Sxx) >= 0;
      EXPECT_LE(worst_relative(oe.Sxx, of.Sxx), 1e-11) << label;
      EXPECT_LE(worst_relative(oe.S, of.S), 1e-11) << label;
      EXPECT_LE(worst_relative(oe.enbw, of.enbw), 1e-12) << label;
      EXPECT_LE(worst_relative(oe.gain, of.gain), 1e-11) << label;
      EXPECT_EQ(oe.nav, of.nav) << label;
      /* The cross spectra: every entry within 1e-11 of the diagonal's
         scale (the cross terms can pass through zero). */
      const size_t nf = (size_t)p.nf();
      for (size_t j = 0; j < nf; ++j) {
        const double scale = std::sqrt(ce.Sxx[j] * ce.Sxx[j + 3 * nf]);
        for (size_t e4 = 0; e4 < 4; ++e4) {
          ASSERT_LE(std::fabs(cf.Sxx[j + e4 * nf] - ce.Sxx[j + e4 * nf]), 1e-11 * scale)
              << label << ", frequency " << j;
          ASSERT_LE(std::fabs(cf.Sxx_im[j + e4 * nf] - ce.Sxx_im[j + e4 * nf]), 1e-11 * scale)
              << label << ", frequency " << j;
        }
      }
      /* The multi-channel diagonal is the one-channel fast spectrum. */
      EXPECT_EQ(first_difference(of.Sxx, std::vector<double>(cf.Sxx.begin(), cf.Sxx.begin() + nf)),
                -1)
          << label;
    }
  if (lpsd_fast_available()) {
    EXPECT_TRUE(differs);
  }
}

/* Fast mode: the same bits on every path, thread count and block
   geometry, both cores, with and without options; the fast field 0 is
   the call without options. */
TEST(LpsdFast, EveryPathThreadCountAndBlockGivesTheSameBits) {
  const Problem p = noise_and_sine(20000, 3, 40, 11);
  const Request wins[] = {{"Hanning", 3, 0.0},
                          {"HFT248D", 30, 0.0},
                          {"FTHP", 19, 0.0},
                          {"Welch", 1, 0.0},
                          {"Kaiser", -2, 150.0}};
  const lpsd_options plain = {0, 0.0, 1, 0, 0}, opts = {1, 0.3, 1, 0, 0}, none = {0, 0.0, 0, 0, 0};
  for (const Request &w : wins) {
    expect_same(one(p, w, nullptr, 1), one(p, w, &none, 1), w.label + ", fast 0");
    for (const lpsd_options *o : {&plain, &opts}) {
      const std::string base = w.label + (o == &plain ? "" : ", options");
      const Out ref1 = one(p, w, o, 1), refc = cross(p, w, o, 1);
      for (int path : every_path()) {
        FastPath fp(path);
        expect_same(ref1, one(p, w, o, 1), base + ", path " + std::to_string(path));
        expect_same(refc, cross(p, w, o, 1), base + ", two channels, path " + std::to_string(path));
      }
      for (int32_t t : {2, 3, 0, platform_available_cpus()}) {
        expect_same(ref1, one(p, w, o, t), base + ", threads " + std::to_string(t));
        expect_same(refc, cross(p, w, o, t), base + ", channels, threads " + std::to_string(t));
      }
      const int32_t geometries[][2] = {{64, 0}, {37, 3}};
      for (const auto &g : geometries) {
        LoweredBlocks lb(g[0], g[1]);
        const std::string label = base + ", block " + std::to_string(g[0]);
        expect_same(ref1, one(p, w, o, 3), label);
        expect_same(refc, cross(p, w, o, 2), label + ", channels");
      }
    }
  }
}

/* The fast field outside 0 and 1 is refused. */
TEST(LpsdFast, FastFieldIsChecked) {
  const lpsd_options bad[] = {{0, 0.0, 2, 0, 0}, {0, 0.0, -1, 0, 0}};
  for (const lpsd_options &o : bad) EXPECT_EQ(lpsd_options_check(&o), LPSD_BAD_OPTIONS);
  const lpsd_options good[] = {{0, 0.0, 0, 0, 0}, {0, 0.0, 1, 0, 0}};
  for (const lpsd_options &o : good) EXPECT_EQ(lpsd_options_check(&o), LPSD_OK);
#if ZUMKA_HAVE_SLEEF
  EXPECT_EQ(lpsd_fast_available(), 1);
#endif
}

/* The plug-ins: opts.fast gives the library's fast spectrum bit for bit
   (and false the exact one); the query form tells whether the build has
   the fast mode. */
TEST(LpsdFast, PluginsTakeTheFastFieldAndAnswerTheQuery) {
  using zhost::Array;
  const Problem p = noise_and_sine(5000, 1, 20, 2);
  const Request hann = {"Hanning", 3, 0.0};
  for (const zhost::Plugin *plugin : {&lpsd_test::core(), &lpsd_test::lcsd_core()}) {
    Array q = zhost::str("fast");
    zhost::CallResult r = lpsd_test::clean_call(*plugin, 1, {q.get()});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(zhost::values(r.out(0)), std::vector<double>{(double)lpsd_fast_available()});
    for (double fast : {0.0, 1.0}) {
      std::vector<double> f(p.L.size(), 1.0);
      Array win = lpsd_test::specwin_struct("Hanning", 8, nullptr);
      Array opts = zhost::struct_array(1, 1, {"fast", "quiet"});
      zhost::set_field(opts.get(), 0, "fast", zhost::num(fast));
      zhost::set_field(opts.get(), 0, "quiet", zhost::num(1));
      std::vector<Array> in;
      in.push_back(zhost::col(p.x));
      in.push_back(zhost::num(1000));
      in.push_back(zhost::row(f));
      in.push_back(zhost::row(f));
      in.push_back(zhost::row(p.m));
      in.push_back(zhost::col(p.L));
      in.push_back(zhost::copy(win.get()));
      in.push_back(zhost::num(2));
      in.push_back(zhost::copy(opts.get()));
      std::vector<const mxArray *> args;
      for (const Array &a : in) args.push_back(a.get());
      zhost::CallResult c = lpsd_test::clean_call(*plugin, 4, args);
      ASSERT_TRUE(c.ok) << c.error;
      const lpsd_options lo = {0, 0.0, (int32_t)fast, 0, 0};
      const Out ref = one(p, hann, &lo, 1);
      EXPECT_EQ(first_difference(zhost::values(c.out(1)), ref.Sxx), -1) << "fast " << fast;
    }
  }
}

} /* namespace */

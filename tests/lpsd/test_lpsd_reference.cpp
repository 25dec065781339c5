/*
 * zumka_lpsd_core against a plain re-implementation of the estimator,
 * bit for bit, over random plans.
 *
 * The reference below is written straight from the formulas of the
 * estimator, one step per line: a window of its own from the library's
 * allocating makewin for every frequency, sin and cos called separately
 * (through volatile pointers, so that the compiler cannot merge them into
 * one sincos), one segment at a time.  The plug-in runs through the
 * standalone host with window structures that zumka_specwin made, the way
 * a user passes them on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "lpsd.h"
#include "lpsd_malloc.h"
#include "lpsd_test_util.h"
#include "specwin.h"

using lpsd_test::bits;
using lpsd_test::every_kind_of_window;
using lpsd_test::first_difference;
using lpsd_test::random_plan;
using lpsd_test::WindowCase;

namespace {

struct Spectrum {
  std::vector<double> S, Sxx, enbw;
};

/* The set_window request a window name stands for. */
int request_for(const std::string &name) {
  if (name == "Kaiser") return -2;
  if (name == "Flattop") return -1;
  for (int i = 0; i < getNwins(); ++i)
    if (name == winName(i)) return i;
  return -1;
}

Spectrum reference(const std::vector<double> &x, double fs_in, const std::vector<double> &m,
                   const std::vector<double> &L, const std::string &name, double psll_in) {
  const int fs = int(fs_in);                /* truncated toward zero */
  const double psll = double(int(psll_in)); /* likewise */
  const int nx = int(x.size());
  specwin w{};
  const int win_no = set_window(&w.win_alpha, request_for(name), psll, w.name, &w.psll, &w.rov,
                                &w.nenbw, &w.w3db, &w.flatness);
  EXPECT_GT(win_no, -9) << name << " " << psll;
  Spectrum out;
  for (size_t j = 0; j < L.size(); ++j) {
    std::vector<double> sine, cosine;
    const int nfft = lpsd_test::reference_kernels(w, win_no, m[j], L[j], sine, cosine);
    const int nseg = nx / nfft;
    double sum = 0.0;
    for (int i = 0; i < nseg; ++i) {
      double im = 0.0, re = 0.0;
      for (int k = 0; k < nfft; ++k) {
        im += x[size_t(i * nfft + k)] * sine[size_t(k)];
        re += x[size_t(i * nfft + k)] * cosine[size_t(k)];
      }
      const double mag = std::sqrt(re * re + im * im);
      sum += mag * mag;
    }
    const double A = (2.0 * sum) / nseg;
    out.enbw.push_back((double(fs) * w.ws2) / (w.ws * w.ws));
    out.Sxx.push_back((A / double(fs)) / w.ws2);
    out.S.push_back(A / (w.ws * w.ws));
  }
  return out;
}

struct CoreRun {
  bool ok = false;
  std::string error, console;
  Spectrum s;
};

/* nthreads < 0: the seven-input call; else the eighth input. */
CoreRun run_core(const std::vector<double> &x, double fs, const std::vector<double> &m,
                 const std::vector<double> &L, const mxArray *win, double nthreads = -1) {
  std::vector<double> f(L.size()), r(L.size());
  for (size_t j = 0; j < L.size(); ++j) {
    f[j] = double(j); /* not read by the core */
    r[j] = -1.0;
  }
  zhost::Array ax = zhost::col(x), afs = zhost::num(fs), af = zhost::row(f), ar = zhost::row(r),
               am = zhost::row(m), aL = zhost::row(L), at = zhost::num(nthreads);
  std::vector<const mxArray *> in = {ax.get(), afs.get(), af.get(), ar.get(),
                                     am.get(), aL.get(),  win};
  if (nthreads >= 0) in.push_back(at.get());
  zhost::CallResult c = lpsd_test::clean_call(lpsd_test::core(), 3, in);
  CoreRun run;
  run.ok = c.ok;
  run.error = c.error;
  run.console = c.console;
  if (c.ok) {
    for (int o = 0; o < 3; ++o) {
      EXPECT_EQ(mxGetM(c.out(size_t(o))), L.size());
      EXPECT_EQ(mxGetN(c.out(size_t(o))), 1u);
    }
    run.s.S = zhost::values(c.out(0));
    run.s.Sxx = zhost::values(c.out(1));
    run.s.enbw = zhost::values(c.out(2));
  }
  return run;
}

void expect_same_bits(const Spectrum &got, const Spectrum &want, const std::string &what) {
  const char *names[3] = {"S", "Sxx", "enbw"};
  const std::vector<double> *g[3] = {&got.S, &got.Sxx, &got.enbw};
  const std::vector<double> *w[3] = {&want.S, &want.Sxx, &want.enbw};
  for (int i = 0; i < 3; ++i) {
    const long d = first_difference(*g[i], *w[i]);
    EXPECT_EQ(d, -1) << what << ": " << names[i] << "[" << d << "] "
                     << (d >= 0 && size_t(d) < g[i]->size() ? (*g[i])[size_t(d)] : NAN) << " vs "
                     << (d >= 0 && size_t(d) < w[i]->size() ? (*w[i])[size_t(d)] : NAN);
  }
}

TEST(LpsdReference, RandomPlansEveryWindowBitForBit) {
  std::mt19937_64 rng(20240611);
  std::vector<WindowCase> windows = every_kind_of_window(rng);
  std::uniform_int_distribution<int> nx_dist(1, 2500), nf_dist(1, 10);
  std::uniform_real_distribution<double> fs_dist(1.0, 20000.0);
  std::normal_distribution<double> noise(0.3, 1.0);
  int trials = 0;
  for (int round = 0; round < 3; ++round) {
    for (const WindowCase &wc : windows) {
      const int nx = round == 0 ? nx_dist(rng) % 40 + 1 : nx_dist(rng);
      std::vector<double> x(static_cast<size_t>(nx)), m, L;
      for (double &v : x) v = noise(rng);
      random_plan(rng, nx, nf_dist(rng), m, L);
      const double fs = trials % 3 == 0 ? std::floor(fs_dist(rng)) : fs_dist(rng);
      const CoreRun got = run_core(x, fs, m, L, wc.st.get());
      ASSERT_TRUE(got.ok) << wc.label << ": " << got.error;
      const Spectrum want = reference(x, fs, m, L, wc.ref_name, wc.ref_psll);
      expect_same_bits(got.s, want,
                       wc.label + " nx=" + std::to_string(nx) + " fs=" + std::to_string(fs));
      ++trials;
    }
  }
  EXPECT_GT(trials, 100);
}

/*
 * Every thread count gives the bits of the one-thread call and of the
 * reference: every kind of window, random plans (fractional m and L, runs
 * of one segment length), and a log-frequency plan whose many repeated
 * lengths test each worker's window cache.  0 is every available CPU.
 */
TEST(LpsdReference, EveryThreadCountGivesTheSameBits) {
  std::mt19937_64 rng(8128);
  std::vector<WindowCase> windows = every_kind_of_window(rng);
  std::uniform_int_distribution<int> nx_dist(50, 3000), nf_dist(20, 90);
  std::normal_distribution<double> noise(-0.2, 1.0);
  const double counts[] = {1, 2, 3, 7, 0};
  for (const WindowCase &wc : windows) {
    const int nx = nx_dist(rng);
    std::vector<double> x(static_cast<size_t>(nx)), m, L;
    for (double &v : x) v = noise(rng);
    random_plan(rng, nx, nf_dist(rng), m, L);
    const Spectrum want = reference(x, 977, m, L, wc.ref_name, wc.ref_psll);
    const CoreRun one = run_core(x, 977, m, L, wc.st.get());
    ASSERT_TRUE(one.ok) << one.error;
    expect_same_bits(one.s, want, wc.label + " seven inputs");
    for (double n : counts) {
      const CoreRun got = run_core(x, 977, m, L, wc.st.get(), n);
      ASSERT_TRUE(got.ok) << got.error;
      expect_same_bits(got.s, one.s, wc.label + " nthreads=" + std::to_string(int(n)));
    }
  }

  /* Log plan: lengths from nx/2 down to 2, most of the low ones repeated. */
  const int nx = 20000;
  std::vector<double> x(static_cast<size_t>(nx)), m, L;
  for (double &v : x) v = noise(rng);
  const double fmin = 2.0 / nx, g = std::log(0.5 / fmin);
  for (int j = 0; j < 400; ++j) {
    const double f = fmin * std::exp(j * g / 399);
    double r = std::max(f * (std::exp(g / 399) - 1), 2.0 / nx);
    if (r < 100.0 / nx) r = std::max(std::sqrt(100.0 / nx * r), 2.0 / nx);
    const double Lj = std::min(std::max(std::round(1.0 / r), 2.0), double(nx));
    L.push_back(Lj);
    m.push_back(f * Lj);
  }
  const double level = 150.0;
  zhost::Array kaiser = lpsd_test::specwin_struct("Kaiser", 8, &level);
  const Spectrum want = reference(x, 1, m, L, "Kaiser", level);
  for (double n : counts) {
    const CoreRun got = run_core(x, 1, m, L, kaiser.get(), n);
    ASSERT_TRUE(got.ok) << got.error;
    expect_same_bits(got.s, want, "log plan nthreads=" + std::to_string(int(n)));
  }
}

/* The library's one-thread entry in the plug-in's argument order, called
   directly on storage of the sizes the library gives: the reference bits. */
TEST(LpsdReference, OneThreadEntryInThePluginsArgumentOrder) {
  std::mt19937_64 rng(4242);
  std::normal_distribution<double> noise(0.3, 1.0);
  const int nx = 1500;
  std::vector<double> x(static_cast<size_t>(nx)), m, L;
  for (double &v : x) v = noise(rng);
  random_plan(rng, nx, 40, m, L);
  const int32_t nf = int32_t(m.size());
  const std::vector<double> f(m.size(), 1.0), r(m.size(), 1.0); /* not read */
  for (const char *name : {"Hanning", "HFT248D", "Kaiser"}) {
    const double psll = 150.0;
    const Spectrum want = reference(x, 977, m, L, name, psll);
    const lpsd_request rq = {
        x.data(),          nx,   1,       977,     m.data(), L.data(), nf,
        request_for(name), psll, nullptr, nullptr, 0,        1,        nullptr};
    size_t bytes = 0;
    ASSERT_EQ(lpsd_workspace(&rq, &bytes), LPSD_OK);
    /* Storage of a byte past an aligned start: the library aligns it. */
    std::vector<char> storage(bytes + 1);
    Spectrum got;
    got.S.resize(m.size());
    got.Sxx.resize(m.size());
    got.enbw.resize(m.size());
    ASSERT_EQ(
        lpsd(got.enbw.data(), got.S.data(), got.Sxx.data(), x.data(), f.data(), r.data(), m.data(),
             L.data(), 977, nx, nf, request_for(name), psll, storage.data() + 1, bytes),
        LPSD_OK);
    expect_same_bits(got, want, std::string("lpsd() ") + name);
  }
}

/* Long segments over few of them and short ones over many: every count of
   segments against the lanes of the vectorised sums, including the ragged
   last group, with segment lengths that are not multiples of four. */
TEST(LpsdReference, SegmentCountsAroundTheLaneWidth) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double level = 150.0;
  zhost::Array kaiser = lpsd_test::specwin_struct("Kaiser", 8, &level);
  zhost::Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  for (int nx : {1, 7, 64, 333, 1001}) {
    std::vector<double> x(static_cast<size_t>(nx)), m, L;
    for (double &v : x) v = noise(rng);
    for (int nseg = 1; nseg <= 19 && nseg <= nx; ++nseg) {
      L.push_back(double(nx / nseg) + 0.3);
      m.push_back(0.37 * nseg);
    }
    expect_same_bits(run_core(x, 1000, m, L, kaiser.get()).s,
                     reference(x, 1000, m, L, "Kaiser", level), "Kaiser nx=" + std::to_string(nx));
    expect_same_bits(run_core(x, 1000, m, L, hann.get()).s,
                     reference(x, 1000, m, L, "Hanning", 31.5), "Hanning nx=" + std::to_string(nx));
  }
}

/* Cases whose outcome follows from the estimator's definition alone. */
TEST(LpsdReference, ClosedForms) {
  zhost::Array rect = lpsd_test::specwin_struct("Rectangular", 8, nullptr);
  /* Constant 1, m = 0: every segment sums to nfft exactly. */
  const int nx = 60;
  std::vector<double> ones(size_t(nx), 1.0), m, L;
  for (int n = 1; n <= nx; ++n) {
    L.push_back(n);
    m.push_back(0.0);
  }
  const double fs = 250.0;
  const CoreRun r = run_core(ones, fs, m, L, rect.get());
  ASSERT_TRUE(r.ok) << r.error;
  for (int n = 1; n <= nx; ++n) {
    const size_t j = size_t(n - 1);
    EXPECT_EQ(r.s.S[j], 2.0) << n;
    EXPECT_DOUBLE_EQ(r.s.Sxx[j], 2.0 * n / fs) << n;
    EXPECT_DOUBLE_EQ(r.s.enbw[j], fs / n) << n;
  }

  /* L = 4.5: segments of 5 samples, phase step 2pi m / 4.5; L = 4.49: 4. */
  const std::vector<double> x = {0.3, -1.2, 2.5, 0.7, -0.4, 1.9, -2.2, 0.1, 0.8, -0.6};
  const CoreRun half = run_core(x, 1, {1.0, 1.0}, {4.5, 4.49}, rect.get());
  ASSERT_TRUE(half.ok) << half.error;
  for (int which = 0; which < 2; ++which) {
    const int nfft = which == 0 ? 5 : 4;
    const double Lj = which == 0 ? 4.5 : 4.49;
    double sum = 0;
    for (int i = 0; i < 10 / nfft; ++i) {
      double re = 0, im = 0;
      for (int k = 0; k < nfft; ++k) {
        re += x[size_t(i * nfft + k)] * std::cos(2 * M_PI * k / Lj);
        im += x[size_t(i * nfft + k)] * std::sin(2 * M_PI * k / Lj);
      }
      sum += re * re + im * im;
    }
    EXPECT_NEAR(half.s.S[size_t(which)], 2 * sum / (10 / nfft) / (nfft * nfft), 1e-13) << Lj;
    EXPECT_DOUBLE_EQ(half.s.enbw[size_t(which)], 1.0 / nfft) << Lj;
  }

  /* nx = 10 with nfft = 4: samples 8 and 9 take no part; enbw never
     depends on the data. */
  zhost::Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  std::vector<double> y = x;
  y[8] = 1e6;
  y[9] = -3e5;
  const CoreRun a = run_core(x, 100, {1.3}, {4}, hann.get());
  const CoreRun b = run_core(y, 100, {1.3}, {4}, hann.get());
  expect_same_bits(b.s, a.s, "unused tail");
  const CoreRun c = run_core(ones, 100, {1.3, 2.0}, {4, 7}, hann.get());
  const CoreRun d =
      run_core(std::vector<double>(size_t(nx), -7.5), 100, {0.1, 3.3}, {4, 7}, hann.get());
  EXPECT_EQ(first_difference(c.s.enbw, d.s.enbw), -1);
  EXPECT_NE(bits(c.s.S[0]), bits(d.s.S[0]));
}

/* The sampling frequency is truncated: 10.9 computes as 10. */
TEST(LpsdReference, FractionalSamplingFrequencyIsTruncated) {
  zhost::Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  std::vector<double> x(500);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.1 * double(i)) + 0.01 * double(i % 7);
  const CoreRun a = run_core(x, 10.9, {3.2, 1.0}, {50, 20.5}, hann.get());
  const CoreRun b = run_core(x, 10.0, {3.2, 1.0}, {50, 20.5}, hann.get());
  ASSERT_TRUE(a.ok && b.ok);
  expect_same_bits(a.s, b.s, "fs 10.9 vs 10");
  expect_same_bits(a.s, reference(x, 10, {3.2, 1.0}, {50, 20.5}, "Hanning", 31.5), "reference");
}

} /* namespace */

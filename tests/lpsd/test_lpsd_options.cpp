/*
 * The spectrum cores with options (detrending, overlapped segments): the
 * nine-input calls of zumka_lpsd_core and zumka_lcsd_core against a plain
 * reference that subtracts each segment's mean or least-squares line
 * first, then windows and transforms it; the bits of every thread count
 * and every sums path; the multi-channel diagonal against the one-channel
 * core; a large offset; nav; the refusals of the options; the default
 * options against the calls without them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <stdlib.h>
#include <unistd.h>
#endif

#include "lpsd.h"
#include "lpsd_geometry.h"
#include "lpsd_sums.h"
#include "lpsd_test_util.h"
#include "specwin.h"

using lpsd_test::clean_call;
using lpsd_test::first_difference;
using zhost::Array;
using zhost::CallResult;

namespace {

// Spectra are compared as complex numbers in double precision; a cross spectrum keeps its phase in
// this type until the tests split it into the real and imaginary outputs of the cores.
typedef std::complex<double> cplx;

/* A window of the tests: the structure and the set_window request. */
struct Win {
  std::string label;
  Array st;
  // The value handed to set_window. While windows() builds the list, -9 marks a window still to be
  // looked up by name; the loop there replaces it with an index. The Kaiser entry holds -2 from
  // the start and is left as it is.
  int request;
  double psll;
};

std::vector<Win> windows() {
  std::vector<Win> w;
  const double kaiser = 150.0;
  // The label is more than text for failure messages: it builds the structure and is also compared
  // with winName() below, so it must be spelled as the library spells the name. A label that
  // matched no name would keep -9 and hand that to set_window.
  w.push_back({"Hanning", lpsd_test::specwin_struct("Hanning", 8, nullptr), -9, 0.0});
  w.push_back({"HFT90D", lpsd_test::specwin_struct("HFT90D", 8, nullptr), -9, 0.0});
  w.push_back({"Kaiser", lpsd_test::specwin_struct("Kaiser", 8, &kaiser), -2, kaiser});
  for (Win &x : w)
    if (x.request == -9)
      for (int i = 0; i < getNwins(); ++i)
        if (x.label == winName(i)) x.request = i;
  return w;
}

/* The options structure; fields with a negative value are left out (NaN
   kept). */
Array options(double detrend, double overlap, double taper = -1) {
  std::vector<std::string> names;
  // The tests are written as !(v < 0) because a NaN compares false with everything: options(NAN,
  // -1) therefore gets a detrend field holding NaN and no overlap field. With v >= 0 the NaN would
  // be dropped and its refusal could not be tested. A negative value has to be set on the
  // structure afterwards, as the refusal test does.
  if (!(detrend < 0)) names.push_back("detrend");
  if (!(overlap < 0)) names.push_back("overlap");
  if (!(taper < 0)) names.push_back("taper_trend");
  Array s = zhost::struct_array(1, 1, names);
  if (!(detrend < 0)) zhost::set_field(s.get(), 0, "detrend", zhost::num(detrend));
  if (!(overlap < 0)) zhost::set_field(s.get(), 0, "overlap", zhost::num(overlap));
  if (!(taper < 0)) zhost::set_field(s.get(), 0, "taper_trend", zhost::num(taper));
  return s;
}

/* Segments of the rule, written out: distance, count. */
double step_of(int nfft, double ov) { return std::max(1.0, nfft * (1.0 - ov)); }
int count_of(int nx, int nfft, double ov) {
  return int(std::floor((nx - nfft) / step_of(nfft, ov))) + 1;
}

/* Segment i of channel x without its trend, in plain double arithmetic. */
std::vector<double> detrended_segment(const double *x, int nfft, int detrend) {
  // The pointer is already at the segment's first sample, so the caller guarantees nfft readable
  // values behind it. The copy is returned unchanged for detrend 0.
  std::vector<double> y(x, x + nfft);
  if (detrend == 0) return y;
  double s = 0.0;
  for (int k = 0; k < nfft; ++k) s += x[k];
  const double mu = s / nfft;
  double b = 0.0;
  // Time is measured from the middle of the segment, so the sum of k - c is zero and the slope can
  // be found apart from the mean. For nfft 4, c is 1.5 and den is 2.25 + 0.25 + 0.25 + 2.25 = 5.
  const double c = (nfft - 1) / 2.0;
  // One sample has no slope: den would be 0 and the quotient NaN. It keeps b = 0, so subtracting
  // the mean leaves 0.
  if (detrend == 2 && nfft > 1) {
    double num = 0.0, den = 0.0;
    for (int k = 0; k < nfft; ++k) {
      num += (k - c) * (x[k] - mu);
      den += (k - c) * (k - c);
    }
    b = num / den;
  }
  // One expression serves both trends, since b is still 0 for detrend 1 and only mu is taken off.
  for (int k = 0; k < nfft; ++k) y[size_t(k)] = x[k] - (mu + b * (k - c));
  return y;
}

/* Segment i without the mean (or line) fitted with the window's weights
   (w for the mean, w^2 for the line): the weighted normal equations
   solved in long double on the samples less the first one (exact for
   nearby values), whatever the window's symmetry. */
std::vector<double> tapered_segment(const double *x, int nfft, int detrend,
                                    const std::vector<double> &w) {
  typedef long double ld;
  // Taking x0 off first does not change the residual, because the fit contains a constant that
  // would absorb it anyway. It keeps the sums small when the record sits on a large offset, so
  // their rounding is that of the variation and not of the level.
  const ld c = (nfft - 1) / 2.0L, x0 = x[0];
  ld s0 = 0, s1 = 0, s2 = 0, r0 = 0, r1 = 0;
  for (int k = 0; k < nfft; ++k) {
    /* the line by the weights w^2: the tapered samples fitted by w, w t */
    const ld wk = detrend == 2 ? ld(w[size_t(k)]) * w[size_t(k)] : ld(w[size_t(k)]);
    const ld t = k - c, y = x[k] - x0;
    s0 += wk;
    s1 += wk * t;
    s2 += wk * t * t;
    r0 += wk * y;
    r1 += wk * t * y;
  }
  // This is the weighted mean, and the final value for detrend 1. A window whose weights sum to
  // zero gives a = 0 in place of 0 / 0; for a line over two or more samples a is replaced below.
  ld a = s0 != 0 ? r0 / s0 : 0, b = 0;
  if (detrend == 2 && nfft > 1) {
    // Cramer's rule for s0 a + s1 b = r0 and s1 a + s2 b = r1. With weights symmetric about c, s1
    // vanishes and this reduces to a = r0 / s0, b = r1 / s2; keeping s1 makes the fit hold for
    // unsymmetric windows too.
    const ld det = s0 * s2 - s1 * s1;
    a = (s2 * r0 - s1 * r1) / det;
    b = (s0 * r1 - s1 * r0) / det;
  }
  std::vector<double> y((size_t)nfft, 0.0);
  // With two samples of which one has weight zero, det is zero in exact arithmetic and a and b
  // above are meaningless. Returning the zeros here keeps them out of the result.
  if (detrend == 2 && nfft <= 2) return y; /* a line through every sample */
  for (int k = 0; k < nfft; ++k) y[size_t(k)] = double((x[k] - x0) - (a + b * (k - c)));
  return y;
}

/* The reference: for every frequency the averaged conj(X_a) X_b of each
   pair of channels (a <= b), S scaling; nav. */
struct Ref {
  // Only the entries with a <= b are accumulated; those below the diagonal stay 0, so a reader has
  // to take the conjugate of the mirrored entry instead.
  std::vector<std::vector<cplx>> S; /* [j][a * nch + b] */
  // The segment count per frequency, kept as double so that it can be compared directly with the
  // values of the fourth output.
  std::vector<double> nav;
};

// For each frequency the kernels and the rounded length come from reference_kernels, the segments
// from count_of and step_of, and the trend is removed from the samples themselves before the
// transform. x holds the channels one after another, nx samples each. taper has an effect only
// together with a detrend of 1 or 2.
Ref reference(const std::vector<double> &x, int nx, int nch, const std::vector<double> &m,
              const std::vector<double> &L, const Win &win, int detrend, double ov,
              bool taper = false) {
  specwin w{};
  const int win_no = set_window(&w.win_alpha, win.request, win.psll, w.name, &w.psll, &w.rov,
                                &w.nenbw, &w.w3db, &w.flatness);
  Ref out;
  for (size_t j = 0; j < L.size(); ++j) {
    std::vector<double> sine, cosine, window;
    const int nfft = lpsd_test::reference_kernels(w, win_no, m[j], L[j], sine, cosine, &window);
    const int K = count_of(nx, nfft, ov);
    const double D = step_of(nfft, ov);
    std::vector<cplx> acc(size_t(nch * nch));
    for (int i = 0; i < K; ++i) {
      // The start is rounded from i * D rather than summed step by step, so a fractional distance
      // does not drift. For nfft 37 and overlap 0.5, D is 18.5 and the starts are 0, 19, 37, 56.
      // As i * D does not exceed the whole number nx - nfft, rounding it cannot push the last
      // segment past the record.
      const int start = int(std::floor(i * D + 0.5));
      std::vector<cplx> X((size_t)nch);
      for (int a = 0; a < nch; ++a) {
        const double *seg = &x[size_t(a * nx + start)];
        const std::vector<double> y = taper && detrend > 0
                                          ? tapered_segment(seg, nfft, detrend, window)
                                          : detrended_segment(seg, nfft, detrend);
        // The samples are not multiplied by the window here: the sine and cosine kernels carry its
        // weights already. Applying it to y as well would window the segment twice.
        double re = 0.0, im = 0.0;
        for (int k = 0; k < nfft; ++k) {
          re += y[size_t(k)] * cosine[size_t(k)];
          im += y[size_t(k)] * sine[size_t(k)];
        }
        // The sine sum enters with a minus sign, which makes this the forward transform with
        // exp(-i phi k). The sign decides the sign of the imaginary part of the cross spectra.
        X[size_t(a)] = cplx(re, -im);
      }
      for (int a = 0; a < nch; ++a)
        for (int b = a; b < nch; ++b)
          acc[size_t(a * nch + b)] += std::conj(X[size_t(a)]) * X[size_t(b)];
    }
    // The sum becomes a mean over K segments, doubled for a one-sided spectrum and divided by the
    // squared sum of the weights. A sine of amplitude 2 on a bin has |X| near ws, so it comes out
    // near 2, its mean square. A window whose sum is 0 gives 0 / 0, which is the NaN that
    // expect_close allows for.
    for (cplx &v : acc) v = (2.0 * v) / double(K) / (w.ws * w.ws);
    out.S.push_back(acc);
    out.nav.push_back(K);
  }
  return out;
}

/* Inputs of a call on nch channels (nx x nch); nthreads < 0: seven inputs. */
std::vector<Array> inputs(const std::vector<double> &x, int nx, int nch,
                          const std::vector<double> &m, const std::vector<double> &L,
                          const mxArray *win, double nthreads, const mxArray *opts) {
  // The frequency and resolution columns are filled with ones because the reference works from m
  // and L alone; they only have to have the right length.
  std::vector<double> f(L.size(), 1.0), r(L.size(), 1.0);
  std::vector<Array> in;
  in.push_back(zhost::matrix(size_t(nx), size_t(nch), x));
  in.push_back(zhost::num(1000));
  in.push_back(zhost::row(f));
  in.push_back(zhost::row(r));
  in.push_back(zhost::row(m));
  in.push_back(zhost::col(L));
  in.push_back(zhost::copy(win));
  if (nthreads >= 0) in.push_back(zhost::num(nthreads));
  // Inputs are positional, and the options are expected as the ninth. They are in that place only
  // if nthreads was pushed before them, so a call with options must pass nthreads >= 0; a count of
  // 0 is a value and is passed on.
  if (opts) in.push_back(zhost::copy(opts));
  return in;
}

// The pointers are borrowed from the Arrays, so the vector given here must outlive the call that
// uses the list.
std::vector<const mxArray *> list(const std::vector<Array> &in) {
  std::vector<const mxArray *> v;
  for (const Array &a : in) v.push_back(a.get());
  return v;
}

/* Noise on an offset and a slope, nch channels related to the first. */
std::vector<double> data(std::mt19937_64 &rng, int nx, int nch, double offset, double slope) {
  // Channel 0 has to be filled first, since the later ones read its noise back by taking off its
  // offset and slope. Each later channel is its own unit noise plus half of that, which gives a
  // covariance of 0.5 with channel 0 and 0.25 between channels 1 and 2, so the cross spectra are
  // not just noise around zero.
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(size_t(nx * nch));
  for (int c = 0; c < nch; ++c)
    for (int i = 0; i < nx; ++i)
      x[size_t(c * nx + i)] = noise(rng) + offset * (c + 1) + slope * i +
                              (c > 0 ? 0.5 * (x[size_t(i)] - offset - slope * i) : 0.0);
  return x;
}

/* |got - want| small against want and the frequency's scale. */
void expect_close(double got, double want, double scale, const std::string &what) {
  if (std::isnan(want) || std::isnan(scale)) { /* a window of zeros (one-sample Hanning) */
    // The bound below compares with <=, which is false for a NaN on either side, so such a
    // frequency would fail even where core and reference agree. Either NaN or an exact 0 is
    // accepted, and nothing else.
    EXPECT_TRUE(std::isnan(got) || got == 0.0) << what << ": " << got;
    return;
  }
  /* and values that are rounding alone (a trend fitted at DC) */
  EXPECT_LE(std::abs(got - want), 1e-10 * std::abs(want) + 1e-13 * scale + 1e-26)
      << what << ": " << got << " vs " << want;
}

// m and L run in parallel, one pair per frequency: L is the unrounded segment length and m the
// bin, so the frequency is m / L cycles per sample. L rounded to a whole number must not exceed
// nx.
struct PlanCase {
  int nx;
  std::vector<double> m, L;
};

/* Fractional plans: segment lengths rounding both ways, the whole record
   as one segment, one-sample segments, fractional bins. */
std::vector<PlanCase> plans(std::mt19937_64 &rng) {
  std::vector<PlanCase> p;
  // The kernel's length is L rounded, while its phase uses L itself: 99.5 and 100.49 both give 100
  // samples but different phases, and 37.5 gives 38. The bins 2.5, 7.25 and 0.4 are fractional, so
  // their kernels do not cancel a constant by themselves.
  p.push_back(
      {600, {0.0, 1.0, 2.5, 7.25, 3.0, 0.4, 1.0}, {600.0, 99.5, 100.49, 37.5, 16.0, 1.0, 2.0}});
  PlanCase r{911, {}, {}};
  lpsd_test::random_plan(rng, r.nx, 12, r.m, r.L);
  p.push_back(r);
  return p;
}

} /* namespace */

/* Both plug-ins against the reference: windows x overlaps x detrending,
   one and three channels; the diagonal bits equal to the one-channel
   core's, the cross terms close to the reference. */
TEST(LpsdOptions, AgainstThePlainReference) {
  // The plans are drawn before the data from this one generator. Changing the order of the draws,
  // or adding one, changes the random plan and the samples after it.
  std::mt19937_64 rng(2026);
  const std::vector<Win> wins = windows();
  for (const PlanCase &pc : plans(rng)) {
    const int nch = 3;
    const std::vector<double> x = data(rng, pc.nx, nch, 3.0, 0.01);
    for (const Win &win : wins)
      for (double ov : {0.0, 0.5, 0.82}) {
        /* the levels before detrending: the scale of a trend's rounding */
        const Ref raw = reference(x, pc.nx, nch, pc.m, pc.L, win, 0, ov);
        for (int trend : {0, 1, 2, 3, 4}) {
          /* 3 and 4: the mean and the line fitted with the window's weights */
          const int dt = trend > 2 ? trend - 2 : trend;
          // Five cases fold into three detrend values: 1 and 2 are the plain mean and line, 3 and
          // 4 become the same two with taper set. For the untapered ones the taper_trend field is
          // left out of the structure, not set to 0.
          const bool taper = trend > 2;
          const std::string what = win.label + " overlap " + std::to_string(ov) + " detrend " +
                                   std::to_string(dt) + (taper ? " tapered" : "") + " nx " +
                                   std::to_string(pc.nx);
          Array opts = options(dt, ov, taper ? 1 : -1);
          const Ref ref = reference(x, pc.nx, nch, pc.m, pc.L, win, dt, ov, taper);
          const size_t nf = pc.L.size();
          std::vector<Array> all = inputs(x, pc.nx, nch, pc.m, pc.L, win.st.get(), 1, opts.get());
          CallResult c = clean_call(lpsd_test::lcsd_core(), 4, list(all));
          ASSERT_TRUE(c.ok) << what << c.error;
          // Output 0 is stored by columns as nf x nch x nch, and output 3 holds the segment
          // counts. The counts are whole numbers and are compared exactly.
          const std::vector<double> Sr = zhost::values(c.out(0)), Si = zhost::imag_values(c.out(0));
          EXPECT_EQ(zhost::values(c.out(3)), ref.nav) << what;
          for (int a = 0; a < nch; ++a) {
            /* The one-channel core on channel a. */
            std::vector<double> xa(x.begin() + a * pc.nx, x.begin() + (a + 1) * pc.nx);
            std::vector<Array> one = inputs(xa, pc.nx, 1, pc.m, pc.L, win.st.get(), 1, opts.get());
            CallResult s = clean_call(lpsd_test::core(), 4, list(one));
            ASSERT_TRUE(s.ok) << what << s.error;
            const std::vector<double> P = zhost::values(s.out(0));
            EXPECT_EQ(zhost::values(s.out(3)), ref.nav) << what;
            std::vector<double> diag(nf);
            // The entry of channels (a, a) starts at nf * (a + nch * a): with 7 frequencies and 3
            // channels, channel 1 starts at 28. The comparison after the loop is of bits, so the
            // multi-channel path must add in the same order as the one-channel path.
            for (size_t j = 0; j < nf; ++j) diag[j] = Sr[j + nf * size_t(a + nch * a)];
            EXPECT_EQ(first_difference(diag, P), -1) << what << " channel " << a;
            for (int b = a; b < nch; ++b)
              for (size_t j = 0; j < nf; ++j) {
                const cplx want = ref.S[j][size_t(a * nch + b)];
                // A cross term can be far smaller than the two spectra it comes from, so its
                // rounding is judged by the channels' own levels. The raw levels are included
                // because a removed trend leaves rounding in proportion to what was there before
                // the subtraction.
                const double scale = std::abs(ref.S[j][size_t(a * nch + a)]) +
                                     std::abs(ref.S[j][size_t(b * nch + b)]) +
                                     std::abs(raw.S[j][size_t(a * nch + a)]) +
                                     std::abs(raw.S[j][size_t(b * nch + b)]);
                const size_t up = j + nf * size_t(a + nch * b), low = j + nf * size_t(b + nch * a);
                const std::string at = what + " (" + std::to_string(j) + "," + std::to_string(a) +
                                       "," + std::to_string(b) + ")";
                expect_close(Sr[up], want.real(), scale, at);
                expect_close(Si[up], want.imag(), scale, at);
                // On the diagonal low and up are the same element. Its imaginary part would be
                // compared with its own negative, and +0 and -0 differ in their bits, so the check
                // would fail for a correct zero.
                if (b == a) continue;
                EXPECT_EQ(lpsd_test::bits(Sr[low]), lpsd_test::bits(Sr[up])) << at;
                EXPECT_EQ(lpsd_test::bits(Si[low]), lpsd_test::bits(-Si[up])) << at;
              }
          }
        }
      }
  }
}

/* The g and the tone's share of tapered trends against the fit written
   out: the kernel projected by the weighted least-squares fit, in long
   double, from the window of the frequency; a tone at the frequency
   itself through the same projection. */
TEST(LpsdOptions, TaperedGainAndToneAreThoseOfTheFit) {
  typedef long double ld;
  const int nx = 900;
  // A record of zeros is enough: the two outputs checked here are compared with values formed from
  // the window, the frequency and the trend alone.
  const std::vector<double> x(nx, 0.0);
  // The plan runs from zero frequency to 450 / 900, half a cycle per sample, where the sine part
  // vanishes apart from rounding. Between them lie fractional bins such as 0.5 and 7.5, and one
  // fractional length, 128.4.
  const std::vector<double> m = {0.0, 0.5, 1.0, 1.7, 3.0, 7.5, 40.0, 100.0, 450.0},
                            L = {900, 900, 300, 300, 128.4, 64, 100, 200, 900};
  for (const Win &win : windows())
    for (int dt : {1, 2}) {
      Array opts = options(dt, 0.0, 1);
      std::vector<Array> in = inputs(x, nx, 1, m, L, win.st.get(), 1, opts.get());
      CallResult r = clean_call(lpsd_test::core(), 6, list(in));
      ASSERT_TRUE(r.ok) << r.error;
      const std::vector<double> g = zhost::values(r.out(4)), tone = zhost::values(r.out(5));
      specwin w{};
      const int win_no = set_window(&w.win_alpha, win.request, win.psll, w.name, &w.psll, &w.rov,
                                    &w.nenbw, &w.w3db, &w.flatness);
      for (size_t j = 0; j < m.size(); ++j) {
        std::vector<double> sine, cosine, wv;
        const int n = lpsd_test::reference_kernels(w, win_no, m[j], L[j], sine, cosine, &wv);
        const ld c = (n - 1) / 2.0L;
        ld M00 = 0, M01 = 0, M11 = 0, ws2 = 0, sw = 0;
        std::complex<ld> h0 = 0, h1 = 0;
        for (int k = 0; k < n; ++k) {
          // u is the weight of the fit, w for the mean and w squared for the line, and must agree
          // with the choice in tapered_segment. The kernel value e already contains wk once.
          const ld wk = wv[size_t(k)], t = k - c, u = dt == 2 ? wk * wk : wk;
          const std::complex<ld> e(cosine[size_t(k)], -sine[size_t(k)]);
          M00 += u;
          M01 += u * t;
          M11 += u * t * t;
          ws2 += wk * wk;
          sw += wk;
          h0 += e;
          h1 += t * e;
        }
        /* (alpha, beta) = M^-1 h; a_k = e_k - u_k (alpha + beta t_k) */
        std::complex<ld> al, be = 0;
        // Fitting and subtracting a trend is linear in the samples, so it can be moved onto the
        // kernel: transforming the detrended data with e equals transforming the raw data with a.
        // Solving for al and be once per frequency therefore describes what happens to any record.
        if (dt == 2) {
          const ld det = M00 * M11 - M01 * M01;
          al = (M11 * h0 - M01 * h1) / det;
          be = (M00 * h1 - M01 * h0) / det;
        } else {
          al = h0 / M00;
        }
        // kept gathers the energy left in the projected kernel and az its answer to a tone at the
        // frequency itself. For the weighted mean at frequency 0, e equals w, so h0 = M00, al = 1
        // and a is 0 throughout: both results are 0 there, because the constant has been removed.
        ld kept = 0;
        std::complex<ld> az = 0;
        // The phase step divides by the unrounded L[j], not by n. For L = 128.4 the segment has
        // 128 samples, and a tone at 3 / 128 would miss the kernel's frequency.
        const ld phi = (6.283185307179586L * m[j]) / L[j];
        for (int k = 0; k < n; ++k) {
          const ld wk = wv[size_t(k)], t = k - c, u = dt == 2 ? wk * wk : wk;
          const std::complex<ld> e(cosine[size_t(k)], -sine[size_t(k)]);
          const std::complex<ld> a = e - u * (al + be * t);
          kept += std::norm(a);
          az += a * std::complex<ld>(std::cos(phi * k), std::sin(phi * k));
        }
        // Without a projection az would be the plain sum of the weights, so dividing by sw squared
        // makes the share 1 for a kernel that loses nothing.
        const ld tone_want = std::norm(az) / (sw * sw);
        const std::string what =
            win.label + " detrend " + std::to_string(dt) + " frequency " + std::to_string(j);
        EXPECT_NEAR(g[j], double(std::max<ld>(0, kept / ws2)), 1e-9) << what;
        EXPECT_NEAR(tone[j], double(tone_want), 1e-9) << what;
      }
    }
}

/* Thread counts 1, 2, 3 and 0 give the same bits, with every option. */
TEST(LpsdOptions, EveryThreadCountGivesTheSameBits) {
  std::mt19937_64 rng(77);
  const int nx = 3000;
  std::vector<double> m, L;
  lpsd_test::random_plan(rng, nx, 40, m, L);
  const std::vector<double> x = data(rng, nx, 3, -2.0, 0.002);
  Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  for (const auto &plugin : {&lpsd_test::core(), &lpsd_test::lcsd_core()})
    for (int dt : {0, 1, 2})
      for (double ov : {0.0, 0.5, 0.82}) {
        Array opts = options(dt, ov);
        // The plug-in is told apart by its address, which relies on core() returning a reference
        // to the same object at each call. The samples lie channel after channel, so the first nx
        // * nch of them are a complete record for one channel or for three.
        const int nch = plugin == &lpsd_test::core() ? 1 : 3;
        std::vector<std::vector<double>> first;
        for (double t : {1.0, 2.0, 3.0, 0.0}) {
          std::vector<Array> in = inputs(std::vector<double>(x.begin(), x.begin() + nx * nch), nx,
                                         nch, m, L, hann.get(), t, opts.get());
          CallResult r = clean_call(*plugin, 4, list(in));
          ASSERT_TRUE(r.ok) << r.error;
          std::vector<std::vector<double>> got;
          for (int o = 0; o < 4; ++o) {
            got.push_back(zhost::values(r.out(o)));
            got.push_back(zhost::imag_values(r.out(o)));
          }
          // The single-thread result is stored on the first pass and serves as the standard for
          // the counts 2, 3 and 0. The real and imaginary parts alternate in the list, so index o
          // in a failure message is twice the output number, plus one for the imaginary part.
          if (first.empty())
            first = got;
          else
            for (size_t o = 0; o < got.size(); ++o)
              EXPECT_EQ(first_difference(got[o], first[o]), -1)
                  << "threads " << t << " detrend " << dt << " overlap " << ov << " output " << o;
        }
      }
}

/* Every sums path gives the bits of the scalar path; the cross sums'
   diagonal is the one-channel sum of each channel. */
TEST(LpsdOptions, EverySumsPathGivesTheSameBits) {
  std::mt19937_64 rng(5);
  const int nx = 2500, nch = 3;
  const std::vector<double> x = data(rng, nx, nch, 1e3, 0.1);
  const int paths[] = {LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR,   LPSD_SUMS_AVX2, LPSD_SUMS_AVX512,
                       LPSD_SUMS_NEON,   LPSD_SUMS_PORTABLE, LPSD_SUMS_AUTO};
  // The lengths include 1 and 2, shorter than a typical vector register, 7 and 333, which leave
  // odd remainders, and 2500, the whole record with K = 1. At overlap 0.999 the distance for 64
  // samples is held at 1, giving 2437 segments.
  for (int nfft : {1, 2, 7, 64, 333, 2500})
    for (double ov : {0.0, 0.5, 0.82, 0.999})
      for (int dt : {0, 1, 2}) {
        std::vector<double> sk((size_t)nfft), ck((size_t)nfft);
        for (int k = 0; k < nfft; ++k) {
          // These kernels belong to no window; their amplitudes drift with k. That is enough here,
          // as the paths are compared only with one another and with the scalar one, not with a
          // spectrum.
          sk[size_t(k)] = std::sin(0.3 * k) * (1.0 + 0.01 * k);
          ck[size_t(k)] = std::cos(0.3 * k) * (1.0 - 0.001 * k);
        }
        const int32_t K = lpsd_segments(nfft, nx, ov);
        // The library's count is tied to the rule written out in count_of before it is used, so
        // the sums below run over segments known to lie inside the record.
        ASSERT_EQ(K, count_of(nx, nfft, ov));
        const double D = lpsd_step(nfft, ov);
        const double want = lpsd_segment_sums_detrended(x.data(), nfft, K, D, dt, sk.data(),
                                                        ck.data(), LPSD_SUMS_SCALAR);
        for (int p : paths) {
          // A path this machine or build lacks is skipped, so a pass covers only the paths that
          // are available here.
          if (!lpsd_sums_path_available(p)) continue;
          const double got =
              lpsd_segment_sums_detrended(x.data(), nfft, K, D, dt, sk.data(), ck.data(), p);
          EXPECT_EQ(lpsd_test::bits(got), lpsd_test::bits(want))
              << "path " << p << " nfft " << nfft << " overlap " << ov << " detrend " << dt;
          // Scratch space and result of the cross sums, sized by the number of channels. The
          // diagonal checked below is read from the first nch * nch entries of acc, at c * nch +
          // c: 0, 4 and 8 for three channels.
          std::vector<double> parts(16 * nch), acc(2 * nch * nch);
          lpsd_segment_cross_sums_detrended(x.data(), nx, nch, nfft, K, D, dt, sk.data(), ck.data(),
                                            parts.data(), acc.data(), p);
          for (int c = 0; c < nch; ++c) {
            const double one = lpsd_segment_sums_detrended(x.data() + c * nx, nfft, K, D, dt,
                                                           sk.data(), ck.data(), p);
            EXPECT_EQ(lpsd_test::bits(acc[size_t(c * nch + c)]), lpsd_test::bits(one))
                << "path " << p << " channel " << c;
          }
        }
        // With no trend there is nothing to fit with the window's weights, so the tapered sums are
        // run for the mean and the line only.
        if (dt == 0) continue;
        /* tapered trends: a window, its sums, every path the same bits */
        std::vector<double> w((size_t)nfft);
        for (int k = 0; k < nfft; ++k) w[size_t(k)] = 0.6 + 0.4 * std::sin(0.01 * k + 0.2);
        // g has to be cleared and then filled from the window and the kernels, here as one part
        // from 0 to nfft, before a tapered sum reads it. It depends on nfft and the trend but not
        // on the samples, so the paths and channels share it.
        lpsd_gain_sums g;
        std::memset(&g, 0, sizeof g);
        lpsd_taper_sums_part(w.data(), sk.data(), ck.data(), 0, nfft, nfft, dt, &g);
        const double tw = lpsd_segment_sums_tapered(x.data(), nfft, K, D, dt, w.data(), sk.data(),
                                                    ck.data(), &g, LPSD_SUMS_SCALAR);
        for (int p : paths) {
          if (!lpsd_sums_path_available(p)) continue;
          const double got = lpsd_segment_sums_tapered(x.data(), nfft, K, D, dt, w.data(),
                                                       sk.data(), ck.data(), &g, p);
          EXPECT_EQ(lpsd_test::bits(got), lpsd_test::bits(tw))
              << "tapered, path " << p << " nfft " << nfft << " overlap " << ov << " detrend "
              << dt;
          std::vector<double> parts(16 * nch), acc(2 * nch * nch);
          lpsd_segment_cross_sums_tapered(x.data(), nx, nch, nfft, K, D, dt, w.data(), sk.data(),
                                          ck.data(), &g, parts.data(), acc.data(), p);
          // x.data() + nx is the start of channel 1, whose diagonal entry is acc[nch + 1], that is
          // acc[4].
          const double one = lpsd_segment_sums_tapered(x.data() + nx, nfft, K, D, dt, w.data(),
                                                       sk.data(), ck.data(), &g, p);
          EXPECT_EQ(lpsd_test::bits(acc[size_t(nch + 1)]), lpsd_test::bits(one))
              << "tapered, path " << p << " channel 1";
        }
      }
}

/* An offset a million times the noise: the detrended spectrum stays as
   accurate as subtracting first and transforming after. */
TEST(LpsdOptions, LargeOffsetKeepsItsAccuracy) {
  std::mt19937_64 rng(1234);
  const int nx = 20000;
  const std::vector<double> x = data(rng, nx, 1, 1e6, 0.0);
  std::vector<double> xl = x;
  // Over 20000 samples this line climbs by 20, against noise of standard deviation 1. A mean would
  // not remove it, so the mean cases below use x and the line cases xl.
  for (int i = 0; i < nx; ++i) xl[size_t(i)] += 1e-3 * i; /* a line for detrend 2 */
  const std::vector<double> m = {1.0, 2.0, 3.5, 10.0, 100.25, 0.5},
                            L = {4000, 1000, 1000.4, 500, 256, 20000};
  for (const Win &win : windows())
    for (int trend : {1, 2, 3, 4})
      for (double ov : {0.0, 0.5}) {
        const int dt = trend > 2 ? trend - 2 : trend;
        const bool taper = trend > 2;
        const std::vector<double> &d = dt == 1 ? x : xl;
        // Here the untapered cases pass taper_trend = 0 explicitly, where the first test leaves
        // the field out.
        Array opts = options(dt, ov, taper ? 1 : 0);
        const Ref ref = reference(d, nx, 1, m, L, win, dt, ov, taper);
        std::vector<Array> in = inputs(d, nx, 1, m, L, win.st.get(), 1, opts.get());
        CallResult r = clean_call(lpsd_test::core(), 4, list(in));
        ASSERT_TRUE(r.ok) << r.error;
        const std::vector<double> P = zhost::values(r.out(0));
        // The bound is relative to the detrended level alone. The offset's own power is about 1e12
        // times that of the noise, and no term scaled by it is added as in expect_close, so
        // rounding left over from the offset shows up as a failure.
        for (size_t j = 0; j < L.size(); ++j)
          EXPECT_LE(std::abs(P[j] - ref.S[j][0].real()), 1e-10 * ref.S[j][0].real())
              << win.label << " detrend " << dt << (taper ? " tapered" : "") << " overlap " << ov
              << " frequency " << j;
      }
}

/* nav is K of the segment rule, with three or four outputs. */
TEST(LpsdOptions, NavCountsTheSegmentsOfTheRule) {
  const int nx = 1000;
  const std::vector<double> L = {1, 2, 3, 7.5, 10, 99.6, 333, 500, 999, 1000};
  const std::vector<double> m(L.size(), 1.0);
  std::vector<double> x(nx);
  for (int i = 0; i < nx; ++i) x[size_t(i)] = std::sin(0.1 * i);
  Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  for (double ov : {0.0, 0.25, 0.5, 0.6667, 0.82, 0.9, 0.99999})
    for (const auto &plugin : {&lpsd_test::core(), &lpsd_test::lcsd_core()}) {
      // The negative detrend leaves that field out, so overlap is the only option given and the
      // count must follow from it alone.
      Array opts = options(-1, ov);
      std::vector<Array> in = inputs(x, nx, 1, m, L, hann.get(), 2, opts.get());
      CallResult r = clean_call(*plugin, 4, list(in));
      ASSERT_TRUE(r.ok) << r.error;
      const std::vector<double> nav = zhost::values(r.out(3));
      ASSERT_EQ(nav.size(), L.size());
      for (size_t j = 0; j < L.size(); ++j) {
        const int nfft = int(std::floor(L[j] + 0.5));
        EXPECT_EQ(nav[j], count_of(nx, nfft, ov)) << ov << " " << L[j];
        // Without overlap the rule must reduce to whole division: L = 7.5 rounds to 8 and gives
        // 125 segments, and 333 gives 3.
        if (ov == 0.0) {
          EXPECT_EQ(nav[j], nx / nfft);
        }
        /* The last segment ends inside the record, one more would not. */
        const double D = step_of(nfft, ov);
        // For nfft 10 and overlap 0.25, D is 7.5 and the count floor(990 / 7.5) + 1 = 133: the
        // last start is 990 and the segment ends at exactly 1000. One more would start at 997.5
        // and reach 1007.5.
        EXPECT_LE(std::floor((nav[j] - 1) * D + 0.5) + nfft, nx);
        EXPECT_GT((nav[j]) * D + nfft, nx);
      }
      // Asking for the segment counts must not change the spectrum, so the call is repeated
      // without the fourth output and output 0 is compared bit for bit.
      CallResult three = clean_call(*plugin, 3, list(in));
      ASSERT_TRUE(three.ok) << three.error;
      EXPECT_EQ(first_difference(zhost::values(three.out(0)), zhost::values(r.out(0))), -1);
    }
}

/* Options outside their ranges, or not options at all: refused under
   badOptions before any work, naming the field. */
TEST(LpsdOptions, BadOptionsAreRefusedBeforeAnyWork) {
  const int nx = 200;
  std::vector<double> x(nx, 1.0);
  const std::vector<double> m = {1.0}, L = {50.0};
  Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  const std::string not_struct =
      "### input 9 (opts) must be a 1 x 1 structure with the fields detrend and/or overlap.";
  Array two = zhost::struct_array(1, 2, {"detrend"});
  Array unknown = zhost::struct_array(1, 1, {"detrend", "noverlap"});
  zhost::set_field(unknown.get(), 0, "detrend", zhost::num(1));
  zhost::set_field(unknown.get(), 0, "noverlap", zhost::num(1));
  Array vec = zhost::struct_array(1, 1, {"detrend"});
  zhost::set_field(vec.get(), 0, "detrend", zhost::row({1.0, 2.0}));
  Array text = zhost::struct_array(1, 1, {"overlap"});
  zhost::set_field(text.get(), 0, "overlap", zhost::str("half"));
  Array empty = zhost::struct_array(1, 1, {"overlap"});
  zhost::set_field(empty.get(), 0, "overlap", zhost::matrix(0, 0));
  Array num = zhost::num(0.5);
  Array d3 = options(3, -1), dhalf = options(0.5, -1), dneg = options(0, 0.0),
        dnan = options(NAN, -1), o1 = options(-1, 1.0), o12 = options(-1, 1.2),
        oneg = options(0, 0.0), onan = options(-1, NAN);
  // options() drops negative values, so these two structures are made with valid fields first and
  // the refused value is written over one of them. The other field stays valid, so the message can
  // only concern the one under test.
  zhost::set_field(dneg.get(), 0, "detrend", zhost::num(-1));
  zhost::set_field(oneg.get(), 0, "overlap", zhost::num(-0.1));
  /* The gateway's own fields. */
  auto one_field = [](const std::string &name, Array v) {
    // The value is moved into the structure, which owns it afterwards; the structure is returned
    // to the caller.
    Array a = zhost::struct_array(1, 1, {name});
    zhost::set_field(a.get(), 0, name, std::move(v));
    return a;
  };
  Array q2 = one_field("quiet", zhost::num(2)), qtext = one_field("quiet", zhost::str("yes")),
        qvec = one_field("quiet", zhost::row({1.0, 1.0})),
        pnum = one_field("progress", zhost::num(1)),
        plong = one_field("progress", zhost::str(std::string(64, 'a'))),
        pto = one_field("progress_to", zhost::str("nowhere")),
        pto_num = one_field("progress_to", zhost::num(1)),
        pto_empty = one_field("progress_to", zhost::str("")),
        pto_stdout = one_field("progress_to", zhost::str("stdout")),
        pto_null = one_field("progress_to", zhost::str("/dev/null")), /* no terminal */
      pto_shm = one_field("progress_to", zhost::str("/dev/shm/zumka-progress-test"));

  // The label is valid on its own, so the refusal has to come from progress_to.
  Array pbad = zhost::struct_array(1, 1, {"progress", "progress_to"});
  zhost::set_field(pbad.get(), 0, "progress", zhost::str("zumka_lpsd"));
  zhost::set_field(pbad.get(), 0, "progress_to", zhost::str("tty"));
  const std::string quiet_msg = "### opts.quiet must be true or false.";
  const std::string fast_msg = "### opts.fast must be true or false.";
  Array f2 = one_field("fast", zhost::num(2)), ftext = one_field("fast", zhost::str("yes")),
        fvec = one_field("fast", zhost::row({1.0, 1.0})), fnan = one_field("fast", zhost::num(NAN));
  const std::string label_msg =
      "### opts.progress must be the label of the progress line (a character row of at most 63 "
      "characters).";
  const std::string to_msg =
      "### opts.progress_to must be 'lines', 'backspace' or the path of a terminal device.";
  const struct {
    // Borrowed from the Arrays declared above, which live until the end of the test.
    const mxArray *opts;
    std::string msg;
  } cases[] = {
      {num.get(), not_struct},
      {two.get(), not_struct},
      {unknown.get(),
       "### opts.noverlap: unknown field; the fields are detrend, overlap, fast, taper_trend, "
       "average, quiet, progress, progress_to and (zumka_lcsd_core) pairs."},
      {vec.get(), "### opts.detrend must be a real double scalar."},
      {text.get(), "### opts.overlap must be a real double scalar."},
      {empty.get(), "### opts.overlap must be a real double scalar."},
      {d3.get(), "### opts.detrend = 3: it must be 0 (none), 1 (the mean) or 2 (a straight line)."},
      {dhalf.get(),
       "### opts.detrend = 0.5: it must be 0 (none), 1 (the mean) or 2 (a straight line)."},
      {dneg.get(),
       "### opts.detrend = -1: it must be 0 (none), 1 (the mean) or 2 (a straight line)."},
      {dnan.get(),
       "### opts.detrend = nan: it must be 0 (none), 1 (the mean) or 2 (a straight line)."},
      {o1.get(), "### opts.overlap = 1: it must be from 0 to below 1."},
      {o12.get(), "### opts.overlap = 1.2: it must be from 0 to below 1."},
      {oneg.get(), "### opts.overlap = -0.1: it must be from 0 to below 1."},
      {onan.get(), "### opts.overlap = nan: it must be from 0 to below 1."},
      {q2.get(), quiet_msg},
      {qtext.get(), quiet_msg},
      {qvec.get(), quiet_msg},
      {f2.get(), fast_msg},
      {ftext.get(), fast_msg},
      {fvec.get(), fast_msg},
      {fnan.get(), fast_msg},
      {pnum.get(), label_msg},
      {plong.get(), label_msg},
      {pto_num.get(), to_msg},
      {pbad.get(), to_msg},
      {pto.get(), to_msg},
      {pto_empty.get(), to_msg},
      {pto_stdout.get(), to_msg},
      {pto_null.get(), to_msg},
      {pto_shm.get(), to_msg},
  };
  for (const auto &c : cases)
    for (const auto &plugin : {&lpsd_test::core(), &lpsd_test::lcsd_core()}) {
      const std::string id = plugin == &lpsd_test::core() ? "zumka:lpsd_core:badOptions"
                                                          : "zumka:lcsd_core:badOptions";
      // The other inputs are valid, so a failure can come only from the options. The message is
      // compared whole, while the identifier depends on the plug-in called.
      std::vector<Array> in = inputs(x, nx, 1, m, L, hann.get(), 1, c.opts);
      CallResult r = clean_call(*plugin, 4, list(in));
      EXPECT_FALSE(r.ok) << c.msg;
      EXPECT_EQ(r.error, c.msg);
      EXPECT_EQ(r.error_id, id);
      // The console must not show the line that announces a run, which is how the test sees that
      // the refusal came before any work.
      EXPECT_EQ(r.console.find("starting"), std::string::npos) << r.console;
    }
  // Opening for reading does not create the file, so a handle here means that one of the calls
  // above did.
  FILE *created = fopen("/dev/shm/zumka-progress-test", "r");
  EXPECT_EQ(created, nullptr) << "a refused progress_to created its path";
  if (created) fclose(created);
  /* The library refuses the same values on its own. */
  const lpsd_options bad[] = {{3, 0.0, 0, 0, 0},  {-1, 0.0, 0, 0, 0}, {0, 1.0, 0, 0, 0},
                              {0, -0.5, 0, 0, 0}, {1, NAN, 0, 0, 0},  {0, 0.0, 2, 0, 0},
                              {0, 0.0, -1, 0, 0}, {0, 0.0, 0, 0, 2},  {0, 0.0, 0, 0, -1}};
  for (const lpsd_options &o : bad) {
    double e = 0, S = 0, Sxx = 0, nav = 0;
    const lpsd_request rq = {x.data(), nx,  1,  1000,    m.data(), L.data(), 1,
                             0,        0.0, &o, nullptr, 0,        1,        nullptr};
    const lpsd_outputs out = {&e, &S, &Sxx, nullptr, nullptr, &nav, nullptr, NULL};
    size_t bytes = 1;
    EXPECT_EQ(lpsd_workspace(&rq, &bytes), LPSD_BAD_OPTIONS);
    // The null workspace of size 0 could not serve a run either, yet the answer must be about the
    // options: they have to be checked before the workspace.
    EXPECT_EQ(lpsd_run(&rq, &out, nullptr, 0), LPSD_BAD_OPTIONS);
    lpsd_options set = {0, 0.0, 0, 0, 0};
    // Each entry of bad has one value out of range, so setting the fields in turn must fail at one
    // of them. The chain stops at the first refusal; fields before it are accepted. taper_trend is
    // valid in these entries and is not set here.
    EXPECT_TRUE(lpsd_option_set(&set, "detrend", o.detrend) != LPSD_OK ||
                lpsd_option_set(&set, "overlap", o.overlap) != LPSD_OK ||
                lpsd_option_set(&set, "fast", o.fast) != LPSD_OK ||
                lpsd_option_set(&set, "average", o.average) != LPSD_OK);
  }
}

#if !defined(_WIN32)
/* A path from /dev/ that leads to an ordinary file by "..", or through a
   link: refused, and the file keeps its contents. */
TEST(LpsdOptions, ProgressToOpensNoOrdinaryFile) {
  std::mt19937_64 rng(7);
  const int nx = 600;
  std::vector<double> m, L;
  lpsd_test::random_plan(rng, nx, 5, m, L);
  const std::vector<double> x = data(rng, nx, 1, 0.3, 0.0);
  Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  // mkstemp writes the chosen name over the X characters, so this has to be a writable array. The
  // offsets used below depend on its prefix: kept + 1 drops the leading slash and kept + 5 the
  // whole "/tmp/".
  char kept[] = "/tmp/zumka-progress-XXXXXX";
  const int fd = mkstemp(kept);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "kept\n", 5), 5);
  close(fd);
  const std::string link = std::string(kept) + ".link";
  ASSERT_EQ(symlink("/dev/../tmp", link.c_str()), 0);
  // The three spellings lead to the same temporary file: through one "..", through two, and
  // through the link to the directory. The first two begin with /dev/, so a check of the prefix
  // alone would let them pass.
  for (const std::string &to :
       {std::string("/dev/..") + kept, std::string("/dev/../dev/../") + (kept + 1),
        link + "/" + (kept + 5)}) {
    Array o = zhost::struct_array(1, 1, {"progress", "progress_to"});
    zhost::set_field(o.get(), 0, "progress", zhost::str("zumka_lpsd"));
    zhost::set_field(o.get(), 0, "progress_to", zhost::str(to));
    std::vector<Array> in = inputs(x, nx, 1, m, L, hann.get(), 1, o.get());
    CallResult r = clean_call(lpsd_test::core(), 4, list(in));
    EXPECT_FALSE(r.ok) << to;
    EXPECT_EQ(r.error_id, "zumka:lpsd_core:badOptions") << to;
  }
  // The file is read back only after the three calls. The buffer is larger than the five bytes
  // written, so appended output would show up as well as a truncated file.
  FILE *fp = fopen(kept, "r");
  ASSERT_NE(fp, nullptr);
  char back[16] = "";
  EXPECT_EQ(fread(back, 1, sizeof back, fp), 5u);
  fclose(fp);
  EXPECT_EQ(std::string(back, 5), "kept\n");
  unlink(link.c_str());
  unlink(kept);
}
#endif

/* Default options, given or left out, give the bits and the console of
   the eight-input call. */
TEST(LpsdOptions, DefaultOptionsGiveTheOldCall) {
  std::mt19937_64 rng(31);
  const int nx = 1500;
  std::vector<double> m, L;
  lpsd_test::random_plan(rng, nx, 25, m, L);
  const std::vector<double> x = data(rng, nx, 3, 0.3, 0.0);
  Array hft = lpsd_test::specwin_struct("HFT248D", 8, nullptr);
  // Four ways of saying the default: no fields, both at 0, and each one alone.
  Array none = zhost::struct_array(1, 1, {}), zeros = options(0, 0), d0 = options(0, -1),
        o0 = options(-1, 0);
  for (const auto &plugin : {&lpsd_test::core(), &lpsd_test::lcsd_core()})
    for (double t : {1.0, 3.0}) {
      const int nch = plugin == &lpsd_test::core() ? 1 : 3;
      const std::vector<double> xs(x.begin(), x.begin() + nx * nch);
      std::vector<Array> old = inputs(xs, nx, nch, m, L, hft.get(), t, nullptr);
      // The old call asks for three outputs and the new ones for four, so the equal consoles below
      // also show that requesting the segment counts prints nothing extra.
      CallResult want = clean_call(*plugin, 3, list(old));
      ASSERT_TRUE(want.ok) << want.error;
      for (const Array *o : {&none, &zeros, &d0, &o0}) {
        std::vector<Array> in = inputs(xs, nx, nch, m, L, hft.get(), t, o->get());
        CallResult got = clean_call(*plugin, 4, list(in));
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.console, want.console);
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(first_difference(zhost::values(got.out(k)), zhost::values(want.out(k))), -1);
          EXPECT_EQ(
              first_difference(zhost::imag_values(got.out(k)), zhost::imag_values(want.out(k))),
              -1);
        }
      }
    }
}

/* opts.quiet: no console line at all, the same bits; a quiet refusal still
   ends the call with its message.  A progress line asked for is drawn
   only once a run has taken half a second: a short run prints nothing. */
TEST(LpsdOptions, QuietCallsPrintNothing) {
  std::mt19937_64 rng(37);
  const int nx = 1200;
  std::vector<double> m, L;
  lpsd_test::random_plan(rng, nx, 20, m, L);
  const std::vector<double> x = data(rng, nx, 2, 0.3, 0.0);
  Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  /* detrend 1, overlap 0.5 and the fields named (set after). */
  auto quiet_options = [](std::vector<std::string> more) {
    // The list is taken by value, so the two common fields can be put in front without touching
    // the caller's. Fields named by the caller are only created here; it has to give them values
    // before the call.
    more.insert(more.begin(), {"detrend", "overlap"});
    Array a = zhost::struct_array(1, 1, more);
    zhost::set_field(a.get(), 0, "detrend", zhost::num(1));
    zhost::set_field(a.get(), 0, "overlap", zhost::num(0.5));
    return a;
  };
  for (const auto &plugin : {&lpsd_test::core(), &lpsd_test::lcsd_core()}) {
    const int nch = plugin == &lpsd_test::core() ? 1 : 2;
    const std::vector<double> xs(x.begin(), x.begin() + nx * nch);
    Array loud = options(1, 0.5);
    std::vector<Array> in = inputs(xs, nx, nch, m, L, hann.get(), 2, loud.get());
    CallResult want = clean_call(*plugin, 5, list(in));
    ASSERT_TRUE(want.ok) << want.error;
    // If the ordinary call printed nothing, the empty console under quiet would prove nothing.
    ASSERT_FALSE(want.console.empty());
    // The flag is accepted as a logical true and as the number 1, and both must silence the call.
    for (bool logical : {false, true}) {
      Array q = quiet_options({"quiet", "progress", "progress_to"});
      zhost::set_field(q.get(), 0, "quiet", logical ? zhost::logical(true) : zhost::num(1));
      zhost::set_field(q.get(), 0, "progress", zhost::str("zumka_lpsd"));
      // Progress sent as lines could reach the console, so the empty console below also depends on
      // this run ending before the line is due.
      zhost::set_field(q.get(), 0, "progress_to", zhost::str("lines"));
      std::vector<Array> qin = inputs(xs, nx, nch, m, L, hann.get(), 2, q.get());
      CallResult got = clean_call(*plugin, 5, list(qin));
      ASSERT_TRUE(got.ok) << got.error;
      EXPECT_EQ(got.console, "");
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(first_difference(zhost::values(got.out(k)), zhost::values(want.out(k))), -1);
        EXPECT_EQ(first_difference(zhost::imag_values(got.out(k)), zhost::imag_values(want.out(k))),
                  -1);
      }
    }
    /* quiet = false prints as without it. */
    Array q0 = quiet_options({"quiet"});
    zhost::set_field(q0.get(), 0, "quiet", zhost::num(0));
    std::vector<Array> in0 = inputs(xs, nx, nch, m, L, hann.get(), 2, q0.get());
    CallResult loud0 = clean_call(*plugin, 5, list(in0));
    ASSERT_TRUE(loud0.ok) << loud0.error;
    EXPECT_EQ(loud0.console, want.console);
    /* A refusal under quiet: its message, nothing printed. */
    Array qbad = quiet_options({"quiet"});
    zhost::set_field(qbad.get(), 0, "quiet", zhost::num(1));
    // The window is replaced by a plain number to provoke a refusal. The temporary lasts to the
    // end of this statement, and inputs() copies it, so the list made in the next line refers to
    // the copy.
    std::vector<Array> bad = inputs(xs, nx, nch, m, L, zhost::num(3).get(), 2, qbad.get());
    CallResult refused = clean_call(*plugin, 5, list(bad));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.console, "");
    EXPECT_NE(refused.error.find("###"), std::string::npos) << refused.error;
  }
}

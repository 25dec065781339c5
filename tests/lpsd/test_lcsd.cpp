/*
 * zumka_lcsd_core, the multi-channel core, through the standalone host:
 * its diagonal against zumka_lpsd_core on each column, bit for bit; its
 * cross terms against a plain re-implementation, bit for bit; the
 * conjugation convention on a signal of known phase; the console, the
 * shapes, the refusals and the allocation failures.  And the cross sums
 * themselves on every path, from the channel-major data and from the
 * channels side by side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lpsd_sums.h"
#include "lpsd_test_util.h"
#include "specwin.h"

using lpsd_test::bits;
using lpsd_test::clean_call;
using lpsd_test::first_difference;
using zhost::Array;
using zhost::CallResult;

namespace {

/* Channels of nx samples, column-major. */
struct Data {
  size_t nx = 0, nch = 0;
  std::vector<double> v;
  // Copies out channel c, the half-open range [c * nx, (c + 1) * nx) of v: with nx = 100,
  // column(2) is v[200] to v[299]. c must be below nch.
  std::vector<double> column(size_t c) const {
    return std::vector<double>(v.begin() + long(c * nx), v.begin() + long((c + 1) * nx));
  }
};

/* Channels that are related (so that the cross terms are not noise alone):
   channel c is noise plus c/2 times channel 0, channel 2 is constant. */
Data related_channels(std::mt19937_64 &rng, size_t nx, size_t nch) {
  std::normal_distribution<double> noise(0.1, 1.0);
  Data d;
  d.nx = nx;
  d.nch = nch;
  d.v.resize(nx * nch);
  // The channels are the outer loop because a later channel reads d.v[i] of channel 0, which must
  // be complete by then. Channel 2 takes no number from the generator, so its place in the random
  // sequence is empty and channel 3 continues where channel 1 stopped.
  for (size_t c = 0; c < nch; ++c)
    for (size_t i = 0; i < nx; ++i)
      d.v[c * nx + i] = c == 2 ? 0.75 : noise(rng) + (c > 0 ? 0.5 * double(c) * d.v[i] : 0.0);
  return d;
}

/* Results of one call: S and Sxx as nf x C x C, real and imaginary parts. */
struct Cross {
  CallResult call;
  // Empty when the call failed. For one channel run_lcsd fills the imaginary parts with zeros
  // itself, so that the comparisons need no special case.
  std::vector<double> S_re, S_im, Sxx_re, Sxx_im, enbw;
};

// The pointers are borrowed: the arrays in `in` must outlive the call that uses the list.
std::vector<const mxArray *> list(const std::vector<Array> &in) {
  std::vector<const mxArray *> v;
  for (const Array &a : in) v.push_back(a.get());
  return v;
}

/* Inputs of a call; nthreads < 0 for the seven-input call. */
std::vector<Array> inputs(const Data &d, double fs, const std::vector<double> &m,
                          const std::vector<double> &L, const mxArray *win, double nthreads = -1) {
  // The expected results are computed from m and L alone; f and r are filled with constants of the
  // right length because the call takes them by position.
  std::vector<double> f(L.size(), 0.0), r(L.size(), -1.0);
  std::vector<Array> in;
  in.push_back(zhost::matrix(d.nx, d.nch, d.v));
  in.push_back(zhost::num(fs));
  in.push_back(zhost::row(f));
  in.push_back(zhost::row(r));
  in.push_back(zhost::row(m));
  in.push_back(zhost::col(L));
  in.push_back(zhost::copy(win));
  // 0 is a value in its own right (every available CPU) and is passed on; a negative count leaves
  // the eighth input out.
  if (nthreads >= 0) in.push_back(zhost::num(nthreads));
  return in;
}

// Runs the core with three outputs and checks their shapes before reading them. After a refused
// call the result vectors stay empty, so callers test call.ok first.
Cross run_lcsd(const Data &d, double fs, const std::vector<double> &m, const std::vector<double> &L,
               const mxArray *win, double nthreads = -1) {
  std::vector<Array> in = inputs(d, fs, m, L, win, nthreads);
  Cross c;
  c.call = clean_call(lpsd_test::lcsd_core(), 3, list(in));
  if (!c.call.ok) return c;
  const size_t nf = L.size();
  // S and Sxx share one shape: complex nf x C x C from two channels up, but a real nf x 1 column
  // for one channel.
  for (int o = 0; o < 2; ++o) {
    const mxArray *a = c.call.out(size_t(o));
    EXPECT_EQ(mxIsComplex(a), d.nch > 1);
    if (d.nch > 1)
      EXPECT_EQ(zhost::dims_of(a), (std::vector<size_t>{nf, d.nch, d.nch}));
    else
      EXPECT_EQ(zhost::dims_of(a), (std::vector<size_t>{nf, 1}));
  }
  EXPECT_EQ(zhost::dims_of(c.call.out(2)), (std::vector<size_t>{nf, 1}));
  c.S_re = zhost::values(c.call.out(0));
  c.Sxx_re = zhost::values(c.call.out(1));
  c.S_im = zhost::imag_values(c.call.out(0));
  c.Sxx_im = zhost::imag_values(c.call.out(1));
  if (d.nch == 1) c.S_im = c.Sxx_im = std::vector<double>(nf, 0.0);
  c.enbw = zhost::values(c.call.out(2));
  return c;
}

// The three outputs of zumka_lpsd_core for one channel, each of nf elements; empty after a failed
// call.
struct Single {
  std::vector<double> P, Pxx, enbw;
};

// Wraps the vector as one-channel data and sends it through the same inputs() as the multi-channel
// call, without a thread count, so that both cores see identical arguments.
Single run_lpsd(const std::vector<double> &x, double fs, const std::vector<double> &m,
                const std::vector<double> &L, const mxArray *win) {
  Data d;
  d.nx = x.size();
  d.nch = 1;
  d.v = x;
  std::vector<Array> in = inputs(d, fs, m, L, win);
  CallResult r = clean_call(lpsd_test::core(), 3, list(in));
  EXPECT_TRUE(r.ok) << r.error;
  Single s;
  if (!r.ok) return s;
  s.P = zhost::values(r.out(0));
  s.Pxx = zhost::values(r.out(1));
  s.enbw = zhost::values(r.out(2));
  return s;
}

/* Element (j, a, b) of an nf x C x C result. */
std::vector<double> slice(const std::vector<double> &v, size_t nf, size_t nch, size_t a, size_t b) {
  // Column-major offset of the first frequency, with a varying faster than b. With nf = 3 and nch
  // = 2, element (0, 1, 0) is at 3 and element (0, 0, 1) at 6.
  const size_t at = nf * (a + nch * b);
  return std::vector<double>(v.begin() + long(at), v.begin() + long(at + nf));
}

/* Every (j, b, a) is the conjugate of (j, a, b), bit for bit, and the
   diagonal is real (+0 imaginary parts). */
void expect_hermitian(const Cross &c, size_t nf, size_t nch, const std::string &what) {
  // b starts at a, so each pair of mirrored elements is visited once and the diagonal is compared
  // with itself.
  for (size_t a = 0; a < nch; ++a)
    for (size_t b = a; b < nch; ++b)
      for (size_t j = 0; j < nf; ++j) {
        // The two mirrored places: with nf = 3, nch = 2, a = 0, b = 1 and j = 2, up is 8 and low
        // is 5.
        const size_t up = j + nf * (a + nch * b), low = j + nf * (b + nch * a);
        for (const auto *pair : {&c.S_re, &c.Sxx_re})
          EXPECT_EQ(bits((*pair)[up]), bits((*pair)[low])) << what;
        // Comparing bits tells +0 from -0. The diagonal must be +0 exactly, and off the diagonal
        // the lower element must be the upper one with its sign bit flipped, even where the value
        // is zero.
        for (const auto *pair : {&c.S_im, &c.Sxx_im}) {
          if (a == b)
            EXPECT_EQ(bits((*pair)[up]), 0u) << what << " diagonal " << a;
          else
            EXPECT_EQ(bits((*pair)[up]), bits(-(*pair)[low])) << what << " " << a << "," << b;
        }
      }
}

// Each window is run with one, two and five channels, and each diagonal element is compared with a
// separate single-channel call on that column. A difference of one bit fails, so both cores must
// do the same arithmetic in the same order.
TEST(LcsdCore, DiagonalIsTheSingleChannelCoreBitForBit) {
  std::mt19937_64 rng(4242);
  std::vector<lpsd_test::WindowCase> windows = lpsd_test::every_kind_of_window(rng);
  std::uniform_int_distribution<int> nx_dist(1, 1500), nf_dist(1, 9);
  // -1 leaves the thread count out of the call and 0 asks for every available CPU. Four entries
  // against three channel counts: since 3 and 4 have no common factor, twelve calls in a row meet
  // each combination once.
  const double thread_counts[] = {-1, 1, 3, 0};
  int calls = 0;
  for (const lpsd_test::WindowCase &wc : windows) {
    for (size_t nch : {size_t(1), size_t(2), size_t(5)}) {
      // Every fifth call has 1 to 30 samples, so that very short data and plans of very few
      // segments come up regularly and not by luck.
      const int nx = calls % 5 == 0 ? nx_dist(rng) % 30 + 1 : nx_dist(rng);
      const Data d = related_channels(rng, size_t(nx), nch);
      std::vector<double> m, L;
      lpsd_test::random_plan(rng, nx, nf_dist(rng), m, L);
      // 1234.9 has a fraction, so the cores must also agree on how fs is truncated.
      const double fs = calls % 2 ? 977.0 : 1234.9;
      const double nt = thread_counts[size_t(calls) % 4];
      const std::string what = wc.label + " C=" + std::to_string(nch) +
                               " nx=" + std::to_string(nx) + " nthreads=" + std::to_string(nt);
      const Cross got = run_lcsd(d, fs, m, L, wc.st.get(), nt);
      ASSERT_TRUE(got.call.ok) << what << ": " << got.call.error;
      const size_t nf = L.size();
      for (size_t c = 0; c < nch; ++c) {
        // The same plan and window structure as the multi-channel call, but without a thread
        // count: the result must not depend on the number of threads either.
        const Single one = run_lpsd(d.column(c), fs, m, L, wc.st.get());
        EXPECT_EQ(first_difference(slice(got.S_re, nf, nch, c, c), one.P), -1)
            << what << " S " << c;
        EXPECT_EQ(first_difference(slice(got.Sxx_re, nf, nch, c, c), one.Pxx), -1)
            << what << " Sxx " << c;
        EXPECT_EQ(first_difference(got.enbw, one.enbw), -1) << what;
      }
      expect_hermitian(got, nf, nch, what);
      ++calls;
    }
  }
  // Guards against a window list that has shrunk. Three calls a window means at least 34 windows;
  // 10 of them (five Kaiser levels, one flat-top request, four hand-made structures) come on top
  // of the catalogue.
  EXPECT_GT(calls, 100);
}

/*
 * The cross terms written out one step at a time: a window from the
 * allocating makewin per frequency, sin and cos called separately, each
 * segment's parts by the plain loop, each pair's products added in
 * ascending segment order.
 */
Cross reference(const Data &d, double fs_in, const std::vector<double> &m,
                const std::vector<double> &L, int type, double psll) {
  // The core truncates fs toward zero, so 500.5 counts as 500 in both enbw and Sxx. With the
  // untruncated value the bits would differ.
  const double fs = double(int(fs_in));
  const size_t nf = L.size(), nch = d.nch, nx = d.nx;
  specwin w{};
  // set_window turns the type into the window number that makewin takes and fills in the window's
  // figures. This is done once; ws and ws2 depend on the length and are set anew for each
  // frequency.
  const int win_no =
      set_window(&w.win_alpha, type, psll, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db, &w.flatness);
  Cross out;
  // The zeros matter beyond the start: the loops below do not write the imaginary parts of the
  // diagonal, which therefore stay +0.
  for (auto *v : {&out.S_re, &out.S_im, &out.Sxx_re, &out.Sxx_im}) v->assign(nf * nch * nch, 0.0);
  out.enbw.assign(nf, 0.0);
  for (size_t j = 0; j < nf; ++j) {
    std::vector<double> sine, cosine;
    // Also leaves the sums ws and ws2 of this window in w, which the scaling after the segment
    // loop reads. They belong to this j until the next call replaces them.
    const int nfft = lpsd_test::reference_kernels(w, win_no, m[j], L[j], sine, cosine);
    // Segments lie end to end and the remainder is dropped: 13 samples with nfft = 5 give 2
    // segments, and the last 3 samples are not read. random_plan keeps nfft between 1 and nx, so
    // nseg is at least 1.
    const size_t nseg = nx / size_t(nfft);
    // Sums over the segments, row by row (a * nch + b) and with b >= a filled alone. The results
    // use the column-major order instead, so the index changes at the scaling step.
    std::vector<double> cr(nch * nch, 0.0), ci(nch * nch, 0.0);
    for (size_t i = 0; i < nseg; ++i) {
      std::vector<double> re(nch, 0.0), im(nch, 0.0);
      for (size_t c = 0; c < nch; ++c)
        for (int k = 0; k < nfft; ++k) {
          // Channel c starts at c * nx, segment i of it at i * nfft further on. With nx = 700,
          // nfft = 100, c = 1, i = 2 and k = 5 that is v[905].
          const double v = d.v[c * nx + i * size_t(nfft) + size_t(k)];
          im[c] += v * sine[size_t(k)];
          re[c] += v * cosine[size_t(k)];
        }
      for (size_t a = 0; a < nch; ++a)
        for (size_t b = a; b < nch; ++b) {
          if (a == b) {
            // Taking the root and squaring it again is not the same as re^2 + im^2 in rounded
            // arithmetic. The comparison is bit for bit, so this detour must not be simplified
            // away.
            const double mag = std::sqrt(re[a] * re[a] + im[a] * im[a]);
            cr[a * nch + a] += mag * mag;
            continue;
          }
          /* conj(re_a - i im_a) * (re_b - i im_b) */
          const double pr = re[a] * re[b] + im[a] * im[b];
          // With re_a = 1, im_a = 2, re_b = 3, im_b = 4 the product (1 + 2i)(3 - 4i) is 11 + 2i:
          // pr = 3 + 8 and pi = 6 - 4. Swapping a and b would flip the sign of pi.
          const double pi = im[a] * re[b] - re[a] * im[b];
          cr[a * nch + b] += pr;
          ci[a * nch + b] += pi;
        }
    }
    out.enbw[j] = (fs * w.ws2) / (w.ws * w.ws);
    for (size_t a = 0; a < nch; ++a)
      for (size_t b = a; b < nch; ++b) {
        // Mean over the segments, doubled. The order of the operations here and in the four
        // quotients below is part of the expected result: (Ar / fs) / ws2 may round differently
        // from Ar / (fs * ws2).
        const double Ar = (2.0 * cr[a * nch + b]) / double(nseg);
        const double Ai = (2.0 * ci[a * nch + b]) / double(nseg);
        const size_t up = j + nf * (a + nch * b), low = j + nf * (b + nch * a);
        out.Sxx_re[up] = out.Sxx_re[low] = (Ar / fs) / w.ws2;
        out.S_re[up] = out.S_re[low] = Ar / (w.ws * w.ws);
        if (a != b) { /* the diagonal is real: 0 even where ws2 = 0 makes it NaN */
          out.Sxx_im[up] = (Ai / fs) / w.ws2;
          out.S_im[up] = Ai / (w.ws * w.ws);
          // The lower element is the negated upper one, not a sum of its own, so that a zero gets
          // the opposite sign, as expect_hermitian demands of the core.
          out.Sxx_im[low] = -out.Sxx_im[up];
          out.S_im[low] = -out.S_im[up];
        }
      }
  }
  return out;
}

/* Every output of a call, bit for bit. */
void expect_same_bits(const Cross &got, const Cross &want, const std::string &what) {
  EXPECT_EQ(first_difference(got.S_re, want.S_re), -1) << what;
  EXPECT_EQ(first_difference(got.S_im, want.S_im), -1) << what;
  EXPECT_EQ(first_difference(got.Sxx_re, want.Sxx_re), -1) << what;
  EXPECT_EQ(first_difference(got.Sxx_im, want.Sxx_im), -1) << what;
  EXPECT_EQ(first_difference(got.enbw, want.enbw), -1) << what;
}

TEST(LcsdCore, CrossTermsAgainstAPlainReferenceBitForBit) {
  std::mt19937_64 rng(99);
  // name and type must mean the same window: the core receives the structure made from the name,
  // the reference calls set_window with the type. psll is used for Kaiser, the entry with type -2.
  const struct {
    const char *name;
    int type;
    double psll;
  } windows[] = {{"Hanning", 3, 0.0}, {"HFT248D", 30, 0.0}, {"Kaiser", -2, 150.0}};
  for (const auto &wd : windows) {
    const double level = wd.psll;
    // A level is handed to zumka_specwin for Kaiser alone; the other two windows are requested by
    // name.
    Array st = lpsd_test::specwin_struct(wd.name, 8, wd.type == -2 ? &level : nullptr);
    for (size_t nch : {size_t(2), size_t(5), size_t(9)}) {
      for (int nx : {13, 700, 2049}) {
        const Data d = related_channels(rng, size_t(nx), nch);
        std::vector<double> m, L;
        lpsd_test::random_plan(rng, nx, 12, m, L);
        // Computed once for both thread counts, as the number of threads must not change a bit.
        // The plan has 12 frequencies, and at nx = 13 some of its segments are only a few samples
        // long.
        const Cross want = reference(d, 500.5, m, L, wd.type, level);
        for (double nt : {-1.0, 4.0}) {
          const std::string what = std::string(wd.name) + " C=" + std::to_string(nch) +
                                   " nx=" + std::to_string(nx) + " nthreads=" + std::to_string(nt);
          const Cross got = run_lcsd(d, 500.5, m, L, st.get(), nt);
          ASSERT_TRUE(got.call.ok) << what << ": " << got.call.error;
          expect_same_bits(got, want, what);
        }
      }
    }
  }
}

/* Channel 1 lags channel 0 by theta at a bin-centred frequency: the phase
   of Sxx(j, 0, 1) is -theta (the first argument conjugated), of
   Sxx(j, 1, 0) +theta, and both magnitudes are the product of the two
   amplitudes' powers. */
TEST(LcsdCore, FirstChannelIsConjugated) {
  // 4096 samples are 16 whole segments of 256, and 17 whole periods fit in a segment. With the
  // rectangular window the tone therefore leaks into no other bin, which is what allows the
  // tolerance of 1e-12.
  const size_t nx = 4096, nfft = 256;
  const double bin = 17.0, theta = 0.6, a0 = 1.5, a1 = 0.4;
  Data d;
  d.nx = nx;
  d.nch = 2;
  d.v.resize(2 * nx);
  // With sine and cosine sums, channel 0 has im = 0, and channel 1 has re and im in the ratio
  // cos(theta) to sin(theta). im_0 re_1 - re_0 im_1 is then negative, hence the phase -theta for
  // (0, 1).
  for (size_t i = 0; i < nx; ++i) {
    const double t = 2 * M_PI * bin * double(i) / double(nfft);
    d.v[i] = a0 * std::cos(t);
    d.v[nx + i] = a1 * std::cos(t - theta);
  }
  Array rect = lpsd_test::specwin_struct("Rectangular", 8, nullptr);
  const Cross c = run_lcsd(d, 1000, {bin}, {double(nfft)}, rect.get());
  ASSERT_TRUE(c.call.ok) << c.call.error;
  /* index (0, a, b) = a + 2 b */
  const double phase01 = std::atan2(c.S_im[2], c.S_re[2]);
  const double phase10 = std::atan2(c.S_im[1], c.S_re[1]);
  EXPECT_NEAR(phase01, -theta, 1e-12);
  EXPECT_NEAR(phase10, theta, 1e-12);
  /* S is the power spectrum: a sine of amplitude A gives A^2 / 2. */
  EXPECT_NEAR(c.S_re[0], a0 * a0 / 2, 1e-12);
  // Index 3 is element (0, 1, 1), the power of channel 1: 0.4^2 / 2 = 0.08. The cross term below
  // is 1.5 * 0.4 / 2 = 0.3.
  EXPECT_NEAR(c.S_re[3], a1 * a1 / 2, 1e-12);
  EXPECT_NEAR(std::hypot(c.S_re[2], c.S_im[2]), a0 * a1 / 2, 1e-12);
}

// Printed when the computation starts. Its presence or absence in the console tells a refusal
// inside the core from one before it.
const char kStart[] = "*** starting lcsd_core...\n";

// Pins the console text character by character, with and without a thread count, and the output
// shapes when the plan is empty.
TEST(LcsdCore, ConsoleAndShapes) {
  std::mt19937_64 rng(5);
  Array hann = lpsd_test::specwin_struct("Hanning", 16, nullptr);
  const Data d = related_channels(rng, 1000, 3);
  const std::vector<double> m = {1.5, 3, 2.25}, L = {1000, 100, 37.5};
  Cross c = run_lcsd(d, 1000, m, L, hann.get());
  ASSERT_TRUE(c.call.ok) << c.call.error;
  EXPECT_EQ(c.call.console, std::string("*** nx = 1000, nf = 3, channels = 3\n"
                                        "*** window: Hanning with psll=31.000000\n"
                                        "*** got window type: 3\n") +
                                kStart + "\n");
  EXPECT_EQ(c.call.blocks_released, 1u) << "only the name string is left to the host";
  c = run_lcsd(d, 1000, m, L, hann.get(), 2);
  ASSERT_TRUE(c.call.ok) << c.call.error;
  // The thread line appears because a count was passed; the seven-input call above prints none.
  // Only the head is compared, as the window lines were checked there.
  const std::string head = "*** nx = 1000, nf = 3, channels = 3\n*** threads: 2\n";
  EXPECT_EQ(c.call.console.substr(0, head.size()), head);

  /* No frequencies: 0 x C x C. */
  std::vector<Array> in = inputs(d, 1000, {}, {}, hann.get());
  CallResult r = clean_call(lpsd_test::lcsd_core(), 3, list(in));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(zhost::dims_of(r.out(0)), (std::vector<size_t>{0, 3, 3}));
  EXPECT_EQ(zhost::dims_of(r.out(2)), (std::vector<size_t>{0, 1}));
  // sizeof counts the terminating null as well, and that extra one stands for the line feed after
  // kStart: the piece cut off is kStart plus one character.
  EXPECT_EQ(r.console.substr(r.console.size() - sizeof kStart), std::string(kStart) + "\n");
}

// Wrong numbers of inputs or outputs are answered with the usage text and one fixed error, before
// the values of the inputs matter.
TEST(LcsdCore, WrongCountsPrintTheUsage) {
  std::mt19937_64 rng(6);
  Array hann = lpsd_test::specwin_struct("Hanning", 16, nullptr);
  const Data d = related_channels(rng, 100, 2);
  std::vector<Array> in = inputs(d, 1000, {1}, {50}, hann.get(), 1);
  // Two more inputs make ten in total, so that the cases can cut a list of 0 to 10 inputs from the
  // front of it.
  in.push_back(zhost::num(1));
  in.push_back(zhost::num(1));
  const std::vector<const mxArray *> all = list(in);
  const std::string usage =
      "zumka_lcsd_core version 1.0\n"
      "  usage:    function [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads); \n";
  // Pairs of output and input counts. Four outputs are refused with seven or eight inputs, and
  // seven outputs even with the nine that include the options.
  const struct {
    int nlhs;
    size_t nrhs;
  } cases[] = {{0, 7}, {1, 7}, {2, 8}, {4, 7}, {4, 8}, {3, 0}, {3, 6}, {3, 10}, {5, 8}, {7, 9}};
  for (const auto &k : cases) {
    CallResult r =
        clean_call(lpsd_test::lcsd_core(), k.nlhs,
                   std::vector<const mxArray *>(all.begin(), all.begin() + long(k.nrhs)));
    EXPECT_EQ(r.error, "### incorrect usage") << k.nlhs << " " << k.nrhs;
    EXPECT_EQ(r.error_id, "zumka:lcsd_core:usage");
    EXPECT_EQ(r.console, usage);
  }
}

/* Every refusal of the data and of the outputs' size, and a sample of the
   ones shared with zumka_lpsd_core: the message, and the core never starts. */
TEST(LcsdCore, BadInputsAreRefusedBeforeTheCore) {
  std::mt19937_64 rng(7);
  Array hann = lpsd_test::specwin_struct("Hanning", 16, nullptr);
  const Data good = related_channels(rng, 300, 2);
  const std::string not_matrix =
      "### input 1 (X) must be a real double matrix, nx x C (one channel per column).";
  struct Case {
    // Index of the input to replace, counted from 0, while the messages count from 1: entry 2 is
    // the one reported as input 3 (f).
    size_t input;
    std::function<Array()> make;
    std::string error;
    std::string what; /* the identifier is zumka:lcsd_core:<what> */
  };
  const std::vector<Case> cases = {
      {0, [] { return zhost::str("abc"); }, not_matrix, "badInput"},
      {0, [] { return Array(mxCreateDoubleMatrix(300, 2, mxCOMPLEX)); }, not_matrix, "badInput"},
      {0, [] { return Array(mxCreateNumericMatrix(300, 2, mxINT32_CLASS, mxREAL)); }, not_matrix,
       "badInput"},
      {0,
       [] {
         // Three dimensions with an otherwise valid type: the count of dimensions alone has to
         // cause the refusal.
         return zhost::array({100, 2, 3});
       },
       not_matrix, "badInput"},
      {0, [] { return zhost::struct_array(1, 1, {"a"}); }, not_matrix, "badInput"},
      {0, [] { return zhost::matrix(0, 2); }, "### X has no rows: nx must be at least 1.",
       "badData"},
      {0, [] { return zhost::matrix(300, 0); },
       "### X has no columns: there must be at least one channel.", "badData"},
      {1, [] { return zhost::num(0.5); },
       "### fs = 0.5 is below 1 after truncation toward zero; it must be at least 1.", "badFs"},
      {2, [] { return zhost::str("f"); }, "### input 3 (f) must be a real double array.",
       "badInput"},
      {5, [] { return zhost::row({301}); },
       "### L(1) = 301 rounds to 301; segment lengths must round to 1..nx = 300.", "badPlan"},
      {6, [] { return lpsd_test::hand_struct("Hanning", 31.5, 10); },
       "### correct the input window structure.", "badWindow"},
      {7, [] { return zhost::num(-1); },
       "### nthreads = -1: it must be 0 (every available CPU) or a whole number from 1 to 1024.",
       "badThreads"},
  };
  for (const Case &c : cases) {
    // A fresh set of valid inputs with one replaced, so the message can only come from that one.
    // The thread count is included, since the last case replaces input 7.
    std::vector<Array> in = inputs(good, 1000, {1}, {50}, hann.get(), 1);
    in[c.input] = c.make();
    CallResult r = clean_call(lpsd_test::lcsd_core(), 3, list(in));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.error_id, "zumka:lcsd_core:" + c.what) << c.error;
    EXPECT_EQ(r.console.find(kStart), std::string::npos) << c.error;
    // A refusal leaves all three requested outputs unset.
    EXPECT_EQ(r.missing_outputs(3), 3u) << c.error;
  }

  /* Outputs beyond any memory: 20000 channels of one sample, 3000
     frequencies, two 3000 x 20000 x 20000 complex arrays (38 TB). */
  Data wide;
  // One sample a channel keeps the input small while the outputs explode: 3000 * 20000 * 20000 =
  // 1.2e12 elements of 16 bytes, twice, is 3.84e13 bytes. L = 1 is a valid plan for nx = 1, so the
  // size is what gets refused.
  wide.nx = 1;
  wide.nch = 20000;
  wide.v.assign(20000, 1.0);
  std::vector<Array> in = inputs(wide, 1000, std::vector<double>(3000, 0.0),
                                 std::vector<double>(3000, 1.0), hann.get());
  CallResult r = clean_call(lpsd_test::lcsd_core(), 3, list(in));
  // The comparison stops at "at most": the limit that follows is not fixed by this test.
  const std::string head =
      "### the outputs need 3.84e+04 GB (S and Sxx, nf x C x C = 3000 x 20000 x 20000 complex) "
      "and as much again as they are handed over; at most ";
  EXPECT_EQ(r.error.substr(0, head.size()), head);
  EXPECT_EQ(r.error_id, "zumka:lcsd_core:tooLarge");
  EXPECT_EQ(r.console.find(kStart), std::string::npos);
}

/* Window requests set_window refuses: refused inside the core, on one
   thread and on several. */
TEST(LcsdCore, WindowRequestsTheLibraryRefuses) {
  std::mt19937_64 rng(9);
  const Data d = related_channels(rng, 300, 3);
  const struct {
    const char *name;
    double psll;
  } cases[] = {{"Kaiser", 20}, {"Flattop", 260}, {"anything else", 300}};
  for (const auto &c : cases)
    for (double nt : {-1.0, 3.0}) {
      // The structure is made by hand, so the name and the level reach the core without
      // zumka_specwin having been asked about them.
      Array win = lpsd_test::hand_struct(c.name, c.psll);
      std::vector<Array> in = inputs(d, 1000, {1, 2, 3}, {50, 30, 30}, win.get(), nt);
      CallResult r = clean_call(lpsd_test::lcsd_core(), 3, list(in));
      EXPECT_FALSE(r.ok) << c.name;
      EXPECT_EQ(r.error, "### Error creating window. Call to set_window failed.") << c.name;
      EXPECT_EQ(r.error_id, "zumka:lcsd_core:windowFailed") << c.name;
      // The opposite of the bad-input cases: the inputs pass the checks, the start line is
      // printed, and the error arises afterwards, with the same message for one thread and for
      // three.
      EXPECT_NE(r.console.find(kStart), std::string::npos) << "refused inside the core";
    }
}

/* Every host allocation failing in turn: its message, nothing left over. */
TEST(LcsdCore, AllocationFailures) {
  std::mt19937_64 rng(8);
  Array hann = lpsd_test::specwin_struct("Hanning", 16, nullptr);
  const Data d = related_channels(rng, 300, 3);
  // Taken after the window and the data exist, so the counts include them; whatever the loop
  // creates must be gone again when they are compared at the end.
  const size_t live_before = zhost::live_blocks(), arrays_before = zhost::live_arrays();
  for (double nt : {-1.0, 2.0}) {
    /* The name string and one workspace for every worker. */
    const size_t blocks = 2;
    // Runs one past the expected number of blocks. Failing the third allocation must not disturb
    // the call, which proves that it makes two and no more, whatever the number of threads.
    for (size_t k = 1; k <= blocks + 1; ++k) {
      std::vector<Array> in = inputs(d, 1000, {1, 2}, {50, 30}, hann.get(), nt);
      // Armed after the inputs are built, so that their own allocations do not count, and disarmed
      // straight after the call, so that the next round can build its inputs.
      zhost::fail_allocation_after(k);
      CallResult r = clean_call(lpsd_test::lcsd_core(), 3, list(in));
      zhost::fail_allocation_after(0);
      if (k == 1)
        EXPECT_EQ(r.error, "### unable to read the window name.");
      else if (k <= blocks)
        EXPECT_EQ(r.error, "### error allocating exponent memory") << k;
      else
        EXPECT_TRUE(r.ok) << "the call takes " << blocks << " blocks: " << r.error;
      if (k <= blocks) {
        EXPECT_EQ(r.error_id, "zumka:lcsd_core:outOfMemory") << k;
      }
    }
  }
  EXPECT_EQ(zhost::live_blocks(), live_before);
  EXPECT_EQ(zhost::live_arrays(), arrays_before);
}

/* The cross sums on every path: the same bits, the diagonal those of
   lpsd_segment_sums, entries below the diagonal zero, every segment count
   around the lane width. */
TEST(LcsdCore, EveryCrossSumsPathGivesTheSameBits) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  const int paths[] = {LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR,   LPSD_SUMS_AVX2, LPSD_SUMS_AVX512,
                       LPSD_SUMS_NEON,   LPSD_SUMS_PORTABLE, LPSD_SUMS_AUTO};
  for (int nch : {1, 3, 8}) {
    for (int nfft : {1, 3, 4, 7, 33}) {
      for (int nseg : {1, 4, 5, 8, 9, 17}) {
        // Three samples more than the segments need, so the distance between channels differs from
        // the length summed, and a path that mixes up the two fails.
        const size_t nx = size_t(nfft * nseg + 3);
        std::vector<double> x(nx * size_t(nch)), sk(static_cast<size_t>(nfft)),
            ck(static_cast<size_t>(nfft));
        for (double &v : x) v = noise(rng);
        for (int k = 0; k < nfft; ++k) {
          sk[size_t(k)] = noise(rng);
          ck[size_t(k)] = noise(rng);
        }
        std::vector<double> parts(16 * size_t(nch)), first;
        for (int p : paths) {
          if (!lpsd_sums_path_available(p)) continue;
          // acc holds the nch x nch real parts row by row, then the imaginary parts in the same
          // order from nch * nch on. It starts at 7.0 so that an entry the function forgets to
          // write shows up.
          std::vector<double> acc(2 * size_t(nch * nch), 7.0);
          lpsd_segment_cross_sums(x.data(), nx, nch, nfft, nseg, sk.data(), ck.data(), parts.data(),
                                  acc.data(), p);
          // The first path available on this machine sets the result that the others are held to.
          if (first.empty()) first = acc;
          EXPECT_EQ(first_difference(acc, first), -1) << p << " " << nch << " " << nfft;
          for (int a = 0; a < nch; ++a) {
            const double one =
                lpsd_segment_sums(x.data() + size_t(a) * nx, nfft, nseg, sk.data(), ck.data(), p);
            EXPECT_EQ(bits(acc[size_t(a * nch + a)]), bits(one)) << p << " channel " << a;
            // Bits of zero mean +0 on the diagonal; the entries below it are compared by value, so
            // there a -0 would pass too.
            EXPECT_EQ(bits(acc[size_t(nch * nch + a * nch + a)]), 0u);
            for (int b = 0; b < a; ++b) {
              EXPECT_EQ(acc[size_t(a * nch + b)], 0.0);
              EXPECT_EQ(acc[size_t(nch * nch + a * nch + b)], 0.0);
            }
          }
        }
      }
    }
  }
}

/*
 * The cross sums with the lanes across channels, on every path, against
 * the plain loop on the channel-major data: channel counts around the
 * block widths 2, 4 and 8 (an odd count has a lane of zeros), segment
 * counts around the kernels' groups of 1, 2, 4 and 8 segments.
 */
TEST(LcsdCore, SideBySideCrossSumsAreThePlainLoopsOnEveryPath) {
  std::mt19937_64 rng(23);
  std::normal_distribution<double> noise(0.0, 1.0);
  const int paths[] = {LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR,   LPSD_SUMS_AVX2, LPSD_SUMS_AVX512,
                       LPSD_SUMS_NEON,   LPSD_SUMS_PORTABLE, LPSD_SUMS_AUTO};
  EXPECT_EQ(lpsd_side_by_side_size(100, 1), 0u);
  for (int nch : {2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 17}) {
    // An odd channel count is padded to the next even one: 100 samples of 3 channels take 400
    // doubles, of 4 channels also 400. One channel has no such layout and the size is 0.
    EXPECT_EQ(lpsd_side_by_side_size(100, nch), size_t(100 * (nch + nch % 2)));
    for (int nfft : {1, 2, 5, 33}) {
      for (int nseg : {1, 2, 3, 4, 5, 7, 8, 9, 17}) {
        // The remainder of nfft / 2 samples is shorter than a segment and must be ignored: nfft =
        // 33 with nseg = 2 gives 82 samples, of which 66 count.
        const size_t nx = size_t(nfft * nseg + nfft / 2);
        std::vector<double> x(nx * size_t(nch)), sk(static_cast<size_t>(nfft)),
            ck(static_cast<size_t>(nfft));
        for (double &v : x) v = noise(rng);
        for (int k = 0; k < nfft; ++k) {
          sk[size_t(k)] = noise(rng);
          ck[size_t(k)] = noise(rng);
        }
        std::vector<double> parts(16 * size_t(nch));
        std::vector<double> want(2 * size_t(nch * nch));
        // The scalar path on the channel-major data is the yardstick here; the test before this
        // one ties it to the other paths.
        lpsd_segment_cross_sums(x.data(), nx, nch, nfft, nseg, sk.data(), ck.data(), parts.data(),
                                want.data(), LPSD_SUMS_SCALAR);
        // Filled with 7.0 instead of zeros, so that the added lane of an odd channel count does
        // not start out as the zeros it has to hold.
        std::vector<double> xt(lpsd_side_by_side_size(nx, nch), 7.0);
        lpsd_side_by_side(x.data(), nx, nch, xt.data());
        for (int p : paths) {
          if (!lpsd_sums_path_available(p)) continue;
          std::vector<double> acc(want.size(), 7.0);
          lpsd_segment_cross_sums_side_by_side(xt.data(), nx, nch, nfft, nseg, sk.data(), ck.data(),
                                               parts.data(), acc.data(), p);
          EXPECT_EQ(first_difference(acc, want), -1)
              << "path " << p << " C=" << nch << " nfft=" << nfft << " nseg=" << nseg;
        }
      }
    }
  }
}

/*
 * Several frequencies in one pass, chunk by chunk, on every path: each
 * frequency's sums those of the plain loop whatever the chunk cuts (chunks
 * of 1 sample, shorter and longer than a segment, not dividing it).
 */
TEST(LcsdCore, OnePassOverSeveralFrequenciesIsThePlainLoopOfEach) {
  std::mt19937_64 rng(57);
  std::normal_distribution<double> noise(0.0, 1.0);
  const int paths[] = {LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR,   LPSD_SUMS_AVX2, LPSD_SUMS_AVX512,
                       LPSD_SUMS_NEON,   LPSD_SUMS_PORTABLE, LPSD_SUMS_AUTO};
  const size_t nx = 230;
  // Segment counts of 230, 32, 14, 5, 2 and 1. Some lengths divide the data and others leave a
  // remainder, and the last is a single segment as long as the data.
  const int nffts[] = {1, 7, 16, 45, 100, 230};
  for (int nch : {2, 3, 5, 8, 9, 17}) {
    std::vector<double> x(nx * size_t(nch));
    for (double &v : x) v = noise(rng);
    std::vector<double> xt(lpsd_side_by_side_size(nx, nch));
    lpsd_side_by_side(x.data(), nx, nch, xt.data());
    const size_t nn = size_t(nch * nch), npad = size_t(nch + nch % 2);
    std::vector<std::vector<double>> sk, ck, want;
    for (int nfft : nffts) {
      sk.emplace_back(size_t(nfft));
      ck.emplace_back(size_t(nfft));
      for (int k = 0; k < nfft; ++k) {
        sk.back()[size_t(k)] = noise(rng);
        ck.back()[size_t(k)] = noise(rng);
      }
      std::vector<double> parts(16 * size_t(nch)), acc(2 * nn);
      lpsd_segment_cross_sums(x.data(), nx, nch, nfft, int32_t(nx) / nfft, sk.back().data(),
                              ck.back().data(), parts.data(), acc.data(), LPSD_SUMS_SCALAR);
      want.push_back(acc);
    }
    const size_t nfr = want.size();
    for (int p : paths) {
      if (!lpsd_sums_path_available(p)) continue;
      // Chunks of 61 end at samples 61, 122 and 183, inside segments of 45 (45 to 89, 90 to 134,
      // 180 to 224), so partial sums have to be carried over. 1000 exceeds nx and puts all the
      // data into one chunk.
      for (size_t chunk : {size_t(1), size_t(6), size_t(16), size_t(61), size_t(1000)}) {
        // One block for each frequency: 2 * nn sums in acc and 2 * npad values in lanes, npad
        // being the padded channel count. The 7.0 in both shows whether the pass sets its own
        // starting values.
        std::vector<double> parts(16 * size_t(nch)), acc(nfr * 2 * nn, 7.0),
            lanes(nfr * 2 * npad, 7.0);
        std::vector<lpsd_pass_freq> fr(nfr);
        // The entries point into sk, ck, acc and lanes, so none of these may be resized before the
        // pass is done. They are built anew for each chunk size, so nothing is carried over from
        // the previous pass.
        for (size_t j = 0; j < nfr; ++j)
          fr[j] = {sk[j].data(),
                   ck[j].data(),
                   nffts[j],
                   int32_t(nx) / nffts[j],
                   acc.data() + j * 2 * nn,
                   lanes.data() + j * 2 * npad,
                   0};
        lpsd_cross_sums_pass(xt.data(), nx, nch, fr.data(), int32_t(nfr), chunk, parts.data(), p);
        for (size_t j = 0; j < nfr; ++j) {
          const std::vector<double> got(acc.begin() + long(j * 2 * nn),
                                        acc.begin() + long((j + 1) * 2 * nn));
          EXPECT_EQ(first_difference(got, want[j]), -1)
              << "path " << p << " C=" << nch << " nfft=" << nffts[j] << " chunk=" << chunk;
        }
      }
    }
  }
}

/* Whole calls on channel counts around the block widths against the plain
   reference, on one thread and on several; the longer data are cut into
   several chunks of the shared passes (eight channels or more). */
TEST(LcsdCore, ChannelCountsAroundTheBlockWidthsAgainstThePlainReference) {
  std::mt19937_64 rng(31);
  Array hann = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  const struct {
    size_t nch;
    int nx;
  } cases[] = {{3, 900},  {4, 900},  {7, 900},   {8, 900},
               {16, 900}, {17, 900}, {8, 20011}, {17, 9001}};
  for (const auto &cs : cases) {
    const size_t nch = cs.nch;
    const Data d = related_channels(rng, size_t(cs.nx), nch);
    std::vector<double> m, L;
    lpsd_test::random_plan(rng, cs.nx, 9, m, L);
    // Type 3 is the number of the Hanning window that hann was made with; the two must be changed
    // together.
    const Cross want = reference(d, 1000.0, m, L, 3, 0.0);
    for (double nt : {1.0, 3.0}) {
      const std::string what = "C=" + std::to_string(nch) + " nx=" + std::to_string(cs.nx) +
                               " nthreads=" + std::to_string(nt);
      const Cross got = run_lcsd(d, 1000.0, m, L, hann.get(), nt);
      ASSERT_TRUE(got.call.ok) << what << ": " << got.call.error;
      expect_same_bits(got, want, what);
    }
  }
}

} /* namespace */

namespace {

/* The nine-input call with the options structure opts. */
CallResult run_opts(const Data &d, const std::vector<double> &m, const std::vector<double> &L,
                    const mxArray *win, double nthreads, const mxArray *opts, int nlhs = 3) {
  // nthreads must not be negative here: inputs() would leave it out and the options would land in
  // its place as the eighth input.
  std::vector<Array> in = inputs(d, 1000, m, L, win, nthreads);
  in.push_back(zhost::copy(opts));
  return clean_call(lpsd_test::lcsd_core(), nlhs, list(in));
}

// The pairs come column by column, the first channels and then the second ones: (1, 2) and (1, 3)
// are {1, 1, 2, 3} with npairs = 2. The vector must hold 2 * npairs numbers.
Array options_with_pairs(const std::vector<double> &pairs_column_major, size_t npairs) {
  Array o = zhost::struct_array(1, 1, {"detrend", "overlap", "pairs"});
  zhost::set_field(o.get(), 0, "detrend", zhost::num(1));
  zhost::set_field(o.get(), 0, "overlap", zhost::num(0.5));
  zhost::set_field(o.get(), 0, "pairs", zhost::matrix(npairs, 2, pairs_column_major));
  return o;
}

} /* namespace */

/* opts.pairs: each column the entries of the full nf x C x C results for
   its pair, bit for bit; real for the diagonal alone; refusals of pairs
   that are no pairs of channels, and of the field in zumka_lpsd_core. */
TEST(LcsdCore, PairsAreTheEntriesOfTheFullResults) {
  std::mt19937_64 rng(77);
  const size_t nx = 1800, C = 4;
  const Data d = related_channels(rng, nx, C);
  std::vector<double> m, L;
  lpsd_test::random_plan(rng, int(nx), 20, m, L);
  Array win = lpsd_test::specwin_struct("HFT248D", 8, nullptr);
  // The same detrend and overlap as options_with_pairs sets; with other values the two results
  // could not agree bit for bit.
  Array all = zhost::struct_array(1, 1, {"detrend", "overlap"});
  zhost::set_field(all.get(), 0, "detrend", zhost::num(1));
  zhost::set_field(all.get(), 0, "overlap", zhost::num(0.5));
  CallResult full = run_opts(d, m, L, win.get(), 2, all.get());
  ASSERT_TRUE(full.ok) << full.error;
  const size_t nf = L.size();
  const std::vector<double> S = zhost::values(full.out(0)), Si = zhost::imag_values(full.out(0)),
                            Sxx = zhost::values(full.out(1));
  /* Rows (a, b), 1-based: the diagonal; channel 1 against the others, in
     both orders; a repeat. */
  const std::vector<std::vector<int>> lists = {
      {1, 1, 2, 2, 3, 3, 4, 4}, {1, 2, 1, 3, 4, 1, 2, 1, 2, 2}, {3, 3, 3, 3}};
  for (const auto &ab : lists) {
    const size_t np = ab.size() / 2;
    std::vector<double> col(2 * np);
    // Stays true if each pair joins a channel with itself, as in the first and third list; the
    // result is then real. The second list contains (2, 2) as well, but its other pairs make the
    // whole result complex.
    bool diagonal = true;
    for (size_t p = 0; p < np; ++p) {
      // Turns the rows of the list into columns: {1, 2, 1, 3} becomes {1, 1, 2, 3}.
      col[p] = ab[2 * p];
      col[np + p] = ab[2 * p + 1];
      diagonal = diagonal && ab[2 * p] == ab[2 * p + 1];
    }
    Array o = options_with_pairs(col, np);
    for (double t : {1.0, 3.0}) {
      CallResult r = run_opts(d, m, L, win.get(), t, o.get(), 5);
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(zhost::dims_of(r.out(0)), (std::vector<size_t>{nf, np}));
      EXPECT_EQ(mxIsComplex(r.out(0)), !diagonal);
      // Compared from the window line on, because the lines before it include the thread count,
      // which differs between the two calls.
      EXPECT_EQ(r.console.substr(r.console.find("*** window")),
                full.console.substr(full.console.find("*** window")));
      const std::vector<double> P = zhost::values(r.out(0)), Pi = zhost::imag_values(r.out(0)),
                                Px = zhost::values(r.out(1));
      bool ok = true;
      for (size_t p = 0; p < np; ++p)
        for (size_t j = 0; j < nf; ++j) {
          const size_t a = size_t(ab[2 * p] - 1), b = size_t(ab[2 * p + 1] - 1);
          // Where the pair sits in the full result, with channels counted from 0: the pair (4, 1)
          // gives a = 3, b = 0, hence fat = j + 3 * nf.
          const size_t at = j + nf * p, fat = j + nf * (a + C * b);
          ok = ok && bits(P[at]) == bits(S[fat]) && bits(Px[at]) == bits(Sxx[fat]);
          // A real result has no imaginary values to index, hence the condition.
          if (!diagonal) ok = ok && bits(Pi[at]) == bits(Si[fat]);
        }
      EXPECT_TRUE(ok);
    }
  }
  const std::string shape =
      "### opts.pairs must be a real double matrix of two columns, a pair of channels (1..C) a "
      "row.";
  struct Bad {
    // Column-major like the matrix it becomes: {2, NAN, 1, 1} as 2 x 2 has the NaN in row 2,
    // column 1, which is the position the message names.
    std::vector<double> v;
    size_t rows, cols;
    std::string msg;
  } bad[] = {
      {{1, 2, 3}, 1, 3, shape},
      {{}, 0, 2, shape},
      {{1, 5}, 1, 2, "### opts.pairs(1, 2) = 5: a channel must be a whole number from 1 to 4."},
      {{0, 1}, 1, 2, "### opts.pairs(1, 1) = 0: a channel must be a whole number from 1 to 4."},
      {{1, 1.5}, 1, 2, "### opts.pairs(1, 2) = 1.5: a channel must be a whole number from 1 to 4."},
      {{2, NAN, 1, 1},
       2,
       2,
       "### opts.pairs(2, 1) = nan: a channel must be a whole number from 1 to 4."}};
  for (const Bad &b : bad) {
    Array o = zhost::struct_array(1, 1, {"pairs"});
    zhost::set_field(o.get(), 0, "pairs", zhost::matrix(b.rows, b.cols, b.v));
    CallResult r = run_opts(d, m, L, win.get(), 1, o.get());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, b.msg);
    EXPECT_EQ(r.error_id, "zumka:lcsd_core:badOptions");
    EXPECT_EQ(r.console.find("starting"), std::string::npos);
  }
  /* zumka_lpsd_core has no pairs. */
  Array o = options_with_pairs({1, 1}, 1);
  std::vector<double> f(L.size(), 0.0), rr(L.size(), -1.0);
  std::vector<Array> in;
  // One channel and the valid pair (1, 1), so the refusal is due to the field as such and not to
  // its value.
  in.push_back(zhost::matrix(nx, 1, d.column(0)));
  in.push_back(zhost::num(1000));
  in.push_back(zhost::row(f));
  in.push_back(zhost::row(rr));
  in.push_back(zhost::row(m));
  in.push_back(zhost::col(L));
  in.push_back(zhost::copy(win.get()));
  in.push_back(zhost::num(1));
  in.push_back(zhost::copy(o.get()));
  CallResult r = clean_call(lpsd_test::core(), 3, list(in));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error_id, "zumka:lpsd_core:badOptions");
  EXPECT_NE(r.error.find("opts.pairs: unknown field"), std::string::npos) << r.error;
}

/* A call with nothing to compute takes no working storage, however many
   channels: one row of 1e5 samples read as 1e5 channels and no
   frequencies (the sums of every pair would be 160 GB a worker). */
TEST(LcsdCore, NoFrequenciesTakeNoStorage) {
  Data d;
  d.nx = 1;
  d.nch = 100000;
  // A vector passed as a row by mistake looks like this. The sums for each pair would be 1e5 * 1e5
  // * 2 doubles, or 1.6e11 bytes.
  d.v.assign(d.nch, 0.0);
  Array win = lpsd_test::specwin_struct("Hanning", 8, nullptr);
  for (double t : {-1.0, 4.0}) {
    std::vector<Array> in = inputs(d, 1000, {}, {}, win.get(), t);
    CallResult r = clean_call(lpsd_test::lcsd_core(), 3, list(in));
    ASSERT_TRUE(r.ok) << r.error;
    // The channel dimensions are kept although the arrays hold no elements, the number of
    // frequencies being 0.
    EXPECT_EQ(zhost::dims_of(r.out(0)), (std::vector<size_t>{0, d.nch, d.nch}));
    EXPECT_EQ(zhost::dims_of(r.out(2)), (std::vector<size_t>{0, 1}));
    EXPECT_NE(r.console.find("*** starting lcsd_core...\n\n"), std::string::npos) << r.console;
  }
}

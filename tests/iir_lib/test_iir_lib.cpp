/* Tests of the IIR library against a reference written in a different style:
   the history and the block are joined into one array, every output is
   computed from that array with the gain multiplied in at every term, and the
   new history is the tail of the joined array. */
#include "bits.h"
#include "iir_filter.h"
#include "poles.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif
#include <unistd.h> /* dup, dup2, close; MinGW has them too */

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Used as a filler: a value wrongly read from it spreads into the sums, and an output left
// unwritten differs from a finite expected value.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// 1 + 2^-52 is the double right after 1.0, so this gain catches a filter that treats gains merely
// close to one as exactly one.
const double kGainUlp = 1.0 + std::ldexp(1.0, -52);

using zumka_test::bits;

/* Bit-for-bit comparison of two sequences, reporting the first difference. */
::testing::AssertionResult SameBits(const double *x, const double *y, size_t count) {
  // Comparing bits rather than values makes +0 and -0 differ and lets two NaNs with the same
  // pattern count as equal, which == would do the other way round in both cases.
  for (size_t i = 0; i < count; ++i)
    if (bits(x[i]) != bits(y[i]))
      return ::testing::AssertionFailure()
             << "first difference at " << i << ": " << x[i] << " vs " << y[i];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameBits(const std::vector<double> &x, const std::vector<double> &y) {
  // The pointer overload takes a single count for both sides, so unequal sizes have to be turned
  // away before it reads past the shorter vector.
  if (x.size() != y.size())
    return ::testing::AssertionFailure() << "sizes " << x.size() << " vs " << y.size();
  return SameBits(x.data(), y.data(), x.size());
}

/* ---------------------------------------------------------------------------
   Reference filter
   --------------------------------------------------------------------------- */

struct RefFilter {
  // With ntaps below 1 ref_filter returns zeros and leaves the histories alone; otherwise a and b
  // need ntaps entries and hin and hout ntaps - 1, because the loops index by ntaps and not by the
  // vectors' sizes.
  int ntaps = 0;
  std::vector<double> a, b; /* ntaps each; b[0] ignored */
  double gain = 1.0;
  std::vector<double> hin, hout; /* ntaps - 1 each, oldest first */
};

/* One block through the filter; updates ref's histories. */
std::vector<double> ref_filter(RefFilter &ref, const std::vector<double> &x) {
  const size_t len = x.size();
  if (ref.ntaps < 1) return std::vector<double>(len, 0.0);
  // n is the history length. It is computed after the check on ntaps, since ntaps = 0 would wrap
  // to a huge size_t here.
  const size_t n = static_cast<size_t>(ref.ntaps - 1);
  // With the n old inputs in front, block sample i sits at X[n + i], and k up to n reaches back to
  // X[i] at the lowest. For 4 taps, i = 0 and k = 3 read X[0], the oldest history entry, without a
  // special case for the block's start.
  std::vector<double> X(ref.hin.begin(), ref.hin.end());
  X.insert(X.end(), x.begin(), x.end());
  std::vector<double> Y(ref.hout.begin(), ref.hout.end());
  // Y has the same layout as X: n old outputs, then room for len new ones that the loop fills in
  // order.
  Y.resize(n + len, 0.0);
  for (size_t i = 0; i < len; ++i) {
    // Starting at +0 matters for the sign of zero: a first term of -0 gives +0 here, while an
    // accumulator initialised with that term would keep -0.
    double acc = 0.0;
    for (size_t k = 0; k <= n; ++k) {
      // The gain is multiplied into the coefficient before the sample. Regrouping as gain * (a *
      // x) can round differently and would break the bit-for-bit comparisons.
      acc += (ref.gain * ref.a[k]) * X[n + i - k];
      /* The k = 0 feedback term multiplies the running sum by b[0] = 0. */
      const double fb = k == 0 ? 0.0 * acc : ref.b[k] * Y[n + i - k];
      // Feedback is taken off after each numerator term rather than as one sum at the end; the
      // order decides the rounding, so it is part of what the tests check.
      acc -= fb;
    }
    // Stored before i advances, because the next sample's k = 1 term reads this output.
    Y[n + i] = acc;
  }
  // The tail also covers blocks shorter than the history: hin {10, 20, 30} and x {7, 8} join to
  // {10, 20, 30, 7, 8}, whose last three, {30, 7, 8}, are the new history.
  ref.hin.assign(X.end() - static_cast<std::ptrdiff_t>(n), X.end());
  ref.hout.assign(Y.end() - static_cast<std::ptrdiff_t>(n), Y.end());
  return std::vector<double>(Y.begin() + static_cast<std::ptrdiff_t>(n), Y.end());
}

/* ---------------------------------------------------------------------------
   Random filters and records
   --------------------------------------------------------------------------- */

/* Denominator 1 + b1 z^-1 + ... with its ntaps-1 poles inside |z| < 0.8. */
std::vector<double> stable_denominator(int ntaps, std::mt19937_64 &rng) {
  // Angles over 0 to pi are enough, because each pair brings its conjugate at the negative angle.
  // Radii up to 0.8 make the response die away, so long streams stay finite.
  std::uniform_real_distribution<double> radius(0.2, 0.8), angle(0.0, M_PI);
  return denominator_from_poles(
      ntaps,
      [&](int) {
        // Radius and angle are drawn in separate declarators, which are evaluated left to right,
        // so a seed gives the same pair each time.
        const double r = radius(rng), t = angle(rng);
        return std::make_pair(r, t);
      },
      [&] { return -(radius(rng) * (rng() % 2 ? 1.0 : -1.0)); });
}

// Draws one value per entry from the shared generator, so the order of calls is part of what a
// seed determines: an added or moved call changes all data drawn after it.
std::vector<double> random_vector(size_t len, std::mt19937_64 &rng, double scale = 1.0) {
  std::uniform_real_distribution<double> u(-scale, scale);
  std::vector<double> v(len);
  for (double &e : v) e = u(rng);
  return v;
}

// Needs ntaps of at least 1, since ntaps - 1 is cast to an unsigned size. The gain uses no random
// draw, so two filters made from equal seeds and tap counts differ in nothing but the gain.
RefFilter random_filter(int ntaps, double gain, std::mt19937_64 &rng) {
  RefFilter f;
  f.ntaps = ntaps;
  f.a = random_vector(static_cast<size_t>(ntaps), rng);
  f.b = stable_denominator(ntaps, rng);
  f.gain = gain;
  f.hin = random_vector(static_cast<size_t>(ntaps - 1), rng);
  f.hout = random_vector(static_cast<size_t>(ntaps - 1), rng, 0.5);
  return f;
}

/* The record of a reference filter. Every entry the filtering must not read
   holds NaN, and b[0] holds the given junk value. */
iir_filter_t make_record(const RefFilter &f, double b0 = 5.0) {
  iir_filter_t r;
  // Clearing the whole struct first gives the bytes that no later line sets a known value, which
  // the memcmp comparisons of two records depend on.
  std::memset(&r, 0, sizeof r);
  std::snprintf(r.name, sizeof r.name, "test");
  r.fs = 16384;
  r.ntaps = f.ntaps;
  // All entries are poisoned first and the used ones overwritten below. With 4 taps, histin[0..2]
  // receive real values and histin[3] onward stay NaN, so reading one entry too many turns the
  // output into NaN.
  for (int i = 0; i < IIR_MAX_TAPS; ++i) r.a[i] = r.b[i] = r.histin[i] = r.histout[i] = kNaN;
  std::copy(f.a.begin(), f.a.end(), r.a);
  std::copy(f.b.begin(), f.b.end(), r.b);
  // Has to follow the copy of b, which puts the denominator's leading 1 here. With 5.0 in its
  // place, the filter's own write of 1.0 becomes visible to expect_state.
  r.b[0] = b0;
  r.gain = f.gain;
  std::copy(f.hin.begin(), f.hin.end(), r.histin);
  std::copy(f.hout.begin(), f.hout.end(), r.histout);
  return r;
}

// Filters through r in place, so consecutive calls on one record continue one stream. The output
// starts as NaN to expose samples the call did not write.
std::vector<double> run(iir_filter_t &r, const std::vector<double> &x) {
  std::vector<double> y(x.size(), kNaN);
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns a vector.
  EXPECT_EQ(mIIRfilter(&r, x.data(), y.data(), static_cast<int32_t>(x.size())), 0);
  return y;
}

/* Record r agrees with the reference state: histories bit for bit, b[0] = 1,
   the rest as made by make_record. */
void expect_state(const iir_filter_t &r, const RefFilter &f) {
  // Meant for records from make_record that have been through a filter call: the b[0] check needs
  // that call's write, and the last loop needs the NaN filling.
  const size_t n = static_cast<size_t>(f.ntaps - 1);
  EXPECT_TRUE(SameBits(r.histin, f.hin.data(), n)) << "histin";
  EXPECT_TRUE(SameBits(r.histout, f.hout.data(), n)) << "histout";
  EXPECT_EQ(bits(r.b[0]), bits(1.0));
  EXPECT_TRUE(SameBits(r.a, f.a.data(), f.a.size())) << "a";
  // Starts at index 1 because b[0] differs on purpose between the record and the reference.
  EXPECT_TRUE(SameBits(r.b + 1, f.b.data() + 1, f.b.size() - 1)) << "b";
  EXPECT_EQ(bits(r.gain), bits(f.gain));
  // Entries from ntaps - 1 on must still be NaN, which shows that the history update wrote nothing
  // behind the part in use.
  for (size_t i = n; i < IIR_MAX_TAPS; ++i) {
    EXPECT_TRUE(std::isnan(r.histin[i]) && std::isnan(r.histout[i])) << i;
  }
}

/* Random block sizes adding up to total; zeros and sizes below n included. */
std::vector<size_t> random_split(size_t total, int n, std::mt19937_64 &rng) {
  std::vector<size_t> sizes;
  // The cap lets sizes fall on both sides of the history length: n = 4 gives 11, so blocks of 0 to
  // 10 samples. The minimum of 8 keeps filters with little or no history from getting tiny blocks
  // alone.
  const size_t cap = static_cast<size_t>(std::max(2 * n + 3, 8));
  size_t left = total;
  while (left > 0) {
    size_t s = rng() % cap;
    if (rng() % 8 == 0) s = 0;
    // Clipping to what is left makes the sizes add up to exactly total.
    s = std::min(s, left);
    sizes.push_back(s);
    left -= s;
  }
  // One zero is inserted at a random place, ends included, so each split has at least one empty
  // block whatever the draws were. A total of 0 yields the single size 0.
  sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(rng() % (sizes.size() + 1)), 0);
  return sizes;
}

/* ---------------------------------------------------------------------------
   mIIRfilter against the reference: random stable filters of 1 .. 40 taps
   --------------------------------------------------------------------------- */

struct FilterCase {
  int ntaps;
  double gain;
};

void PrintTo(const FilterCase &c, std::ostream *os) {
  *os << "ntaps " << c.ntaps << ", gain " << c.gain;
}

std::string gain_name(double g) {
  // NaN is tested first because it fails the comparisons below and would come out as "other".
  // Words are used since a test name may not contain a point or a minus sign.
  if (std::isnan(g)) return "nan";
  if (g == 1.0) return "one";
  if (g == kGainUlp) return "one_plus_ulp";
  return g < 0 ? "neg" : "other";
}

// Each tap count is paired with gain one, its next double, a fraction and a negative value. A NaN
// gain makes all outputs NaN whatever the coefficients are, so a few sizes are enough for it.
std::vector<FilterCase> filter_cases() {
  std::vector<FilterCase> cases;
  for (int nt = 1; nt <= IIR_MAX_TAPS; ++nt)
    for (double g : {1.0, kGainUlp, 0.3125, -1.7}) cases.push_back({nt, g});
  for (int nt : {1, 2, 5, 17, 40}) cases.push_back({nt, kNaN});
  return cases;
}

class FilterVsReference : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterVsReference, OneBlockAndSplitStreams) {
  const FilterCase c = GetParam();
  // The seed comes from the parameters alone, so a failing case repeats with the same data when it
  // is run by itself.
  std::mt19937_64 rng(static_cast<uint64_t>(c.ntaps) * 7919u + bits(c.gain));
  const RefFilter start = random_filter(c.ntaps, c.gain, rng);
  const std::vector<double> x = random_vector(600, rng);

  // ref_filter advances the histories of what it is given. It works on a copy so that start
  // remains the entry state for the records built below.
  RefFilter ref = start;
  const std::vector<double> want = ref_filter(ref, x);
  if (!std::isnan(c.gain)) {
    // A diverging filter would turn both sides into infinities or NaN, and their agreement would
    // then say little about the arithmetic.
    for (double v : want) ASSERT_TRUE(std::isfinite(v)); /* the cases must exercise real numbers */
  }

  iir_filter_t whole = make_record(start);
  EXPECT_TRUE(SameBits(run(whole, x), want)) << "one block";
  expect_state(whole, ref);

  /* The same stream in blocks of random sizes (0 and below ntaps - 1
     included), three different splits. */
  for (int split = 0; split < 3; ++split) {
    // Each split starts again from the same entry state, while rng moves on and so gives different
    // block sizes.
    iir_filter_t r = make_record(start);
    std::vector<double> got;
    size_t pos = 0;
    for (size_t len : random_split(x.size(), c.ntaps - 1, rng)) {
      const std::vector<double> blk(x.begin() + static_cast<std::ptrdiff_t>(pos),
                                    x.begin() + static_cast<std::ptrdiff_t>(pos + len));
      // The histories that r keeps between these calls are the sole link from one block to the
      // next, so a wrong update shows up in the following block's first outputs.
      const std::vector<double> y = run(r, blk);
      got.insert(got.end(), y.begin(), y.end());
      pos += len;
    }
    EXPECT_TRUE(SameBits(got, want)) << "split " << split;
    // The final state has to be independent of how the stream was cut, so it is compared with the
    // state after one single block.
    expect_state(r, ref);
  }
}

INSTANTIATE_TEST_SUITE_P(RandomStable, FilterVsReference, ::testing::ValuesIn(filter_cases()),
                         [](const ::testing::TestParamInfo<FilterCase> &info) {
                           // The index keeps names unique even if two gains map to the same word;
                           // the first case is ntaps1_gain_one_0.
                           return "ntaps" + std::to_string(info.param.ntaps) + "_gain_" +
                                  gain_name(info.param.gain) + "_" + std::to_string(info.index);
                         });

/* ---------------------------------------------------------------------------
   mIIRfilter: single behaviours
   --------------------------------------------------------------------------- */

TEST(MIIRfilter, GainOneAndOnePlusUlpDiffer) {
  std::mt19937_64 rng(11);
  RefFilter f = random_filter(5, 1.0, rng);
  const std::vector<double> x = random_vector(200, rng);
  iir_filter_t r1 = make_record(f);
  // r1 already holds its own copy of gain 1.0, so the two records differ in the gain alone. Equal
  // outputs would mean that the last bit of the gain was lost.
  f.gain = kGainUlp;
  iir_filter_t r2 = make_record(f);
  EXPECT_FALSE(SameBits(run(r1, x), run(r2, x)));
}

TEST(MIIRfilter, B0OnEntryPlaysNoPart) {
  std::mt19937_64 rng(12);
  const RefFilter f = random_filter(6, 0.75, rng);
  const std::vector<double> x = random_vector(100, rng);
  for (double b0 : {5.0, 1.0, 0.0, kNaN, -kInf}) {
    iir_filter_t r = make_record(f, b0);
    // The comparison record is rebuilt in each round because run changes its histories.
    iir_filter_t one = make_record(f, 1.0);
    EXPECT_TRUE(SameBits(run(r, x), run(one, x))) << b0;
    EXPECT_EQ(bits(r.b[0]), bits(1.0));
    // Comparing bytes works although the unused entries are NaN, which would be unequal to
    // themselves under ==.
    EXPECT_EQ(std::memcmp(&r, &one, sizeof r), 0);
  }
}

TEST(MIIRfilter, OneTap) {
  RefFilter f;
  // One tap means no history, so hin and hout stay empty and make_record copies nothing into the
  // record's histories.
  f.ntaps = 1;
  f.a = {-0.7};
  f.b = {3.0};
  f.gain = 1.5;
  const std::vector<double> x = {1.0, -2.0, 0.1, 1e300, 3.0};
  iir_filter_t r = make_record(f);
  // Index 0 is the first entry past a history of length 0. A marker here shows both a stray read,
  // through the output, and a stray write, through the checks at the end.
  r.histin[0] = r.histout[0] = 42.0; /* not part of a 1-tap filter's state */
  const std::vector<double> y = run(r, x);
  // For these inputs the reference sum 0 + v - 0 * v is exactly v, so each output is the single
  // product, with gain and coefficient multiplied first: for -2.0 that is about 2.1.
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(bits(y[i]), bits((1.5 * -0.7) * x[i])) << i;
  EXPECT_EQ(r.histin[0], 42.0);
  EXPECT_EQ(r.histout[0], 42.0);
  EXPECT_EQ(r.b[0], 1.0);
}

TEST(MIIRfilter, ShortBlockShiftsHistory) {
  RefFilter f;
  f.ntaps = 4;
  f.a = {0.5, 0.25, -0.125, 0.0625};
  f.b = {1.0, -0.5, 0.25, -0.125};
  f.gain = 2.0;
  f.hin = {10.0, 20.0, 30.0};
  f.hout = {-1.0, -2.0, -3.0};
  iir_filter_t r = make_record(f);
  // Two samples against a history of three: one old entry has to move to the front and the two new
  // ones follow it.
  const std::vector<double> y = run(r, {7.0, 8.0});
  EXPECT_EQ(r.histin[0], 30.0);
  EXPECT_EQ(r.histin[1], 7.0);
  EXPECT_EQ(r.histin[2], 8.0);
  EXPECT_EQ(r.histout[0], -3.0);
  EXPECT_EQ(bits(r.histout[1]), bits(y[0]));
  EXPECT_EQ(bits(r.histout[2]), bits(y[1]));
  /* y[0] written out from the filter equation, terms in their order. */
  double s = 0.0 + (2.0 * 0.5) * 7.0;
  s = s - 0.0 * s;
  // From here k = 1 to 3 walk both histories from newest to oldest, so 30 pairs with -3, 20 with
  // -2 and 10 with -1. The sum runs 7, 22, 20.5, 15.5, 16, 17.25 and ends at 17.125.
  s = s + (2.0 * 0.25) * 30.0;
  s = s - (-0.5) * -3.0;
  s = s + (2.0 * -0.125) * 20.0;
  s = s - 0.25 * -2.0;
  s = s + (2.0 * 0.0625) * 10.0;
  s = s - (-0.125) * -1.0;
  EXPECT_EQ(bits(y[0]), bits(s));
}

/* Special values: the k = 0 feedback term is 0 * (running sum), which makes
   an infinite first numerator term NaN; the running sum starts at +0. */
struct SpecialCase {
  const char *label;
  int ntaps;
  double a0;
  double gain;
  size_t where; /* position of the special input */
  double input;
};

void PrintTo(const SpecialCase &c, std::ostream *os) { *os << c.label; }

class FilterSpecialValues : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(FilterSpecialValues, MatchReference) {
  const SpecialCase c = GetParam();
  std::mt19937_64 rng(13);
  RefFilter f = random_filter(c.ntaps, c.gain, rng);
  // The leading coefficient is replaced so that the first numerator term at the special sample is
  // exactly gain * a0 * input, a value the checks below can work out.
  f.a[0] = c.a0;
  std::vector<double> x = random_vector(40, rng);
  x[c.where] = c.input;
  RefFilter ref = f;
  const std::vector<double> want = ref_filter(ref, x);
  iir_filter_t r = make_record(f);
  EXPECT_TRUE(SameBits(run(r, x), want));
  // Grouped as in the filter, so that an overflow in gain * a0 happens here as well: 1e300 * 1e10
  // is already infinite before the input comes in.
  const double first = (c.gain * c.a0) * c.input;
  if (std::isinf(first)) {
    // An infinite first term leaves the sum infinite, and 0 * infinity in the k = 0 feedback term
    // is NaN. Dropping that term as a no-op would return infinity instead.
    EXPECT_TRUE(std::isnan(want[c.where]));
  }
  // Restricted to one tap, since with more taps the later terms decide the value and the sign.
  if (c.ntaps == 1 && first == 0.0) {
    EXPECT_FALSE(std::signbit(want[c.where])) << "0 + (-0) is +0";
  }
}

// Position 0 mixes the special value with the entry history, while position 20 with 4 taps lies
// where the whole window is inside the block. The two negative-zero cases get their minus sign
// from a0 and from the gain respectively.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterSpecialValues,
    ::testing::Values(SpecialCase{"inf_head", 4, 1.0, 1.0, 0, kInf},
                      SpecialCase{"inf_tail", 4, 1.0, 1.0, 20, -kInf},
                      SpecialCase{"inf_one_tap", 1, 1.0, 2.0, 3, kInf},
                      SpecialCase{"inf_gain_overflow", 3, 1e300, 1e10, 10, 1e10},
                      SpecialCase{"neg_zero_one_tap", 1, -1.0, 1.0, 5, 0.0},
                      SpecialCase{"neg_zero_one_tap_gain", 1, 1.0, -3.0, 5, 0.0},
                      SpecialCase{"nan_input", 9, 0.5, 0.5, 30, kNaN}),
    [](const ::testing::TestParamInfo<SpecialCase> &info) { return info.param.label; });

/* Calls that must leave the histories (and, where nothing is filtered, the
   output buffer) alone. */
struct NoFilterCase {
  const char *label;
  int32_t ntaps;
  int32_t ndata;
  int32_t result;
  bool zeros_out; /* dataout[0 .. ndata-1] become 0 */
  bool b0_set;    /* b[0] ends as 1.0 */
};

void PrintTo(const NoFilterCase &c, std::ostream *os) { *os << c.label; }

class FilterNoFiltering : public ::testing::TestWithParam<NoFilterCase> {};

TEST_P(FilterNoFiltering, HistoriesUntouched) {
  const NoFilterCase c = GetParam();
  iir_filter_t r;
  std::memset(&r, 0, sizeof r);
  r.ntaps = c.ntaps;
  for (int i = 0; i < IIR_MAX_TAPS; ++i) {
    // The values differ by index and by array, so a shifted history, or one copied into the other,
    // changes the bytes compared below. For instance histin[3] is 103 and histout[3] is 203.
    r.a[i] = 0.5 + i;
    r.b[i] = 0.01 * i;
    r.histin[i] = 100.0 + i;
    r.histout[i] = 200.0 + i;
  }
  r.b[0] = 5.0;
  r.gain = 2.0;
  const iir_filter_t before = r;
  // The buffers are longer than the largest ndata in the cases, 10, so the last six entries show
  // whether zero filling stops where it should.
  std::vector<double> x(16, 1.0), y(16, -9.0);
  EXPECT_EQ(mIIRfilter(&r, x.data(), y.data(), c.ndata), c.result);
  iir_filter_t expect = before;
  // The expected record is the earlier one with at most b[0] changed, so the byte comparison
  // covers the histories, coefficients, gain and tap count together.
  if (c.b0_set) expect.b[0] = 1.0;
  EXPECT_EQ(std::memcmp(&r, &expect, sizeof r), 0);
  for (int32_t i = 0; i < 16; ++i)
    EXPECT_EQ(y[static_cast<size_t>(i)], c.zeros_out && i < c.ndata ? 0.0 : -9.0) << i;
}

// Too few taps give zero output and success, while more than 40 are refused before b[0] is set. A
// block of no samples succeeds and still sets b[0].
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterNoFiltering,
    ::testing::Values(NoFilterCase{"ndata0", 5, 0, 0, false, true},
                      NoFilterCase{"ndata_negative", 5, -3, 0, false, true},
                      NoFilterCase{"ntaps0", 0, 10, 0, true, true},
                      NoFilterCase{"ntaps_negative", -4, 10, 0, true, true},
                      NoFilterCase{"ntaps41_refused", 41, 10, -1, false, false},
                      NoFilterCase{"ntaps_huge_refused", 1 << 30, 10, -1, false, false}),
    [](const ::testing::TestParamInfo<NoFilterCase> &info) { return info.param.label; });

/* ---------------------------------------------------------------------------
   mIIRfiltfilt
   --------------------------------------------------------------------------- */

struct FiltfiltCase {
  int ntaps;
  size_t ndata;
  double gain;
};

void PrintTo(const FiltfiltCase &c, std::ostream *os) {
  *os << "ntaps " << c.ntaps << ", ndata " << c.ndata << ", gain " << c.gain;
}

class FiltfiltVsTwoPasses : public ::testing::TestWithParam<FiltfiltCase> {};

TEST_P(FiltfiltVsTwoPasses, BitForBit) {
  const FiltfiltCase c = GetParam();
  // The gain is left out of the seed, so cases with equal sizes, such as 3 taps and 300 samples
  // with gains 1 and 1 + 2^-52, share coefficients, histories and input.
  std::mt19937_64 rng(static_cast<uint64_t>(c.ntaps) * 31u + c.ndata);
  const RefFilter f = random_filter(c.ntaps, c.gain, rng);
  const std::vector<double> x = random_vector(c.ndata, rng);
  const int32_t nd = static_cast<int32_t>(c.ndata);

  iir_filter_t r = make_record(f);
  // The extra element is a guard behind the block, and it also gives the case with ndata = 0 a
  // buffer that is not empty.
  std::vector<double> out(c.ndata + 1, -7.0);
  ASSERT_EQ(mIIRfiltfilt(&r, x.data(), out.data(), nd), 0);
  EXPECT_EQ(out[c.ndata], -7.0); /* nothing written past the block */

  /* Two explicit passes on one record. */
  iir_filter_t two = make_record(f);
  // Both passes use one record, so the backward pass starts from the histories the forward pass
  // left and not from the original ones. This is the behaviour mIIRfiltfilt is held to.
  std::vector<double> fwd = run(two, x);
  std::vector<double> rev(fwd.rbegin(), fwd.rend());
  std::vector<double> bwd = run(two, rev);
  std::vector<double> want(bwd.rbegin(), bwd.rend());
  EXPECT_TRUE(SameBits(out.data(), want.data(), c.ndata));
  EXPECT_EQ(std::memcmp(&r, &two, sizeof r), 0);

  /* The same through the reference, and the state it describes. */
  RefFilter ref = f;
  // The comparison above uses mIIRfilter itself and would miss an error common to both routines;
  // this one depends on the reference alone.
  std::vector<double> rf = ref_filter(ref, x);
  std::vector<double> rb = ref_filter(ref, std::vector<double>(rf.rbegin(), rf.rend()));
  EXPECT_TRUE(SameBits(out.data(), std::vector<double>(rb.rbegin(), rb.rend()).data(), c.ndata));
  expect_state(r, ref);
  const size_t n = static_cast<size_t>(c.ntaps - 1);
  // With fewer samples than history entries, values from the forward pass remain in the histories
  // and the simple formula below does not hold, as with 5 taps and 3 samples.
  if (c.ndata >= n) {
    for (size_t v = 0; v < n; ++v) {
      // The backward pass reads the forward output from its end to its start, so its last inputs
      // are rf[n-1] down to rf[0]. With 3 taps, histin ends as {rf[1], rf[0]}, oldest first.
      EXPECT_EQ(bits(r.histin[v]), bits(rf[n - 1 - v])) << v;
      EXPECT_EQ(bits(r.histout[v]), bits(out[n - 1 - v])) << v;
    }
  }
}

// Sizes below, at and above the history length are mixed with long ones. 1063 is 2 * 512 + 39, two
// full chunks and a rest as long as the history of 40 taps.
INSTANTIATE_TEST_SUITE_P(Cases, FiltfiltVsTwoPasses,
                         ::testing::Values(FiltfiltCase{1, 50, 0.8}, FiltfiltCase{2, 1, 1.0},
                                           FiltfiltCase{3, 300, 1.0},
                                           FiltfiltCase{3, 300, kGainUlp}, FiltfiltCase{5, 3, 0.6},
                                           FiltfiltCase{9, 8, 1.0}, FiltfiltCase{9, 9, -0.4},
                                           FiltfiltCase{17, 1000, 1.0}, FiltfiltCase{17, 1000, 2.5},
                                           FiltfiltCase{40, 25, 0.9}, FiltfiltCase{40, 700, 1.0},
                                           FiltfiltCase{12, 0, 1.1},
                                           /* around the in-place pass's 512-sample chunks */
                                           FiltfiltCase{3, 512, 1.0}, FiltfiltCase{3, 513, 0.7},
                                           FiltfiltCase{40, 1063, 1.0}, FiltfiltCase{40, 5000, 1.3},
                                           FiltfiltCase{25, 1024, 1.0}));

TEST(MIIRfiltfilt, OneTapAppliesGainTwice) {
  RefFilter f;
  f.ntaps = 1;
  f.a = {1.0};
  f.b = {1.0};
  f.gain = 1.0 / 3.0;
  const std::vector<double> x = {1.0, 7.0, -0.3, 1e-300, 5e307};
  iir_filter_t r = make_record(f);
  std::vector<double> y(x.size());
  ASSERT_EQ(mIIRfiltfilt(&r, x.data(), y.data(), static_cast<int32_t>(x.size())), 0);
  // The gain is a rounded 1/3, so multiplying by it twice can differ in the last bit from
  // multiplying once by its square. The nesting follows the two passes.
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(bits(y[i]), bits(f.gain * (f.gain * x[i]))) << i;
}

TEST(MIIRfiltfilt, SecondCallContinuesFromFirst) {
  std::mt19937_64 rng(21);
  const RefFilter f = random_filter(4, 1.0, rng);
  const std::vector<double> x = random_vector(64, rng);
  iir_filter_t r = make_record(f);
  std::vector<double> y1(64), y2(64);
  ASSERT_EQ(mIIRfiltfilt(&r, x.data(), y1.data(), 64), 0);
  ASSERT_EQ(mIIRfiltfilt(&r, x.data(), y2.data(), 64), 0);
  // The input is the same in both calls, so the outputs can differ only because the second call
  // takes over the histories left by the first.
  EXPECT_FALSE(SameBits(y1, y2));
}

/* Runs fn with the process's stderr redirected; returns what was written. */
template <class Fn>
std::string capture_stderr(Fn fn) {
  // Text already buffered for the real stderr is written out now; otherwise it would end up in the
  // captured string.
  std::fflush(stderr);
  FILE *tmp = std::tmpfile();
  // A duplicate of descriptor 2 is kept, because dup2 closes the old target and there would be no
  // way back to it.
  const int saved = dup(2);
  dup2(fileno(tmp), 2);
  fn();
  // Has to come before the descriptor is restored, or text still buffered from fn would go to the
  // real stderr and be missing from the result.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  // Descriptor 2 shared the temporary file's offset, which now stands behind the captured text, so
  // reading has to start over from the beginning.
  std::rewind(tmp);
  // ch is an int so that a byte of value 255 stays distinct from EOF.
  for (int ch; (ch = std::fgetc(tmp)) != EOF;) text.push_back(static_cast<char>(ch));
  std::fclose(tmp);
  return text;
}

struct FiltfiltRefusal {
  const char *label;
  int32_t ntaps;
  int32_t ndata;
  // The whole of stderr must equal this text, so an empty string demands a silent refusal.
  const char *message;
};

void PrintTo(const FiltfiltRefusal &c, std::ostream *os) { *os << c.label; }

class FiltfiltRefused : public ::testing::TestWithParam<FiltfiltRefusal> {};

TEST_P(FiltfiltRefused, NothingTouched) {
  const FiltfiltRefusal c = GetParam();
  std::mt19937_64 rng(22);
  // Built with 5 taps whatever the case says, because make_record copies by the filter's own sizes
  // and 41 taps would overrun the record's arrays. The tap count under test is put in afterwards.
  RefFilter f = random_filter(5, 0.5, rng);
  iir_filter_t r = make_record(f);
  r.ntaps = c.ntaps;
  const iir_filter_t before = r;
  std::vector<double> x(8, 1.0), y(8, -9.0);
  int32_t result = 0;
  const std::string err =
      capture_stderr([&] { result = mIIRfiltfilt(&r, x.data(), y.data(), c.ndata); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(err, c.message);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  for (double v : y) EXPECT_EQ(v, -9.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FiltfiltRefused,
    ::testing::Values(FiltfiltRefusal{"ndata_minus1", 5, -1,
                                      "### mIIRfiltfilt: error allocating tmp1 vector.\n"},
                      FiltfiltRefusal{"ndata_min", 5, INT32_MIN,
                                      "### mIIRfiltfilt: error allocating tmp1 vector.\n"},
                      FiltfiltRefusal{"ntaps41", 41, 8, ""}),
    [](const ::testing::TestParamInfo<FiltfiltRefusal> &info) { return info.param.label; });

TEST(MIIRfiltfilt, EmptyBlock) {
  std::mt19937_64 rng(23);
  const RefFilter f = random_filter(6, 0.5, rng);
  iir_filter_t r = make_record(f);
  double x = 1.0, y = -9.0;
  EXPECT_EQ(mIIRfiltfilt(&r, &x, &y, 0), 0);
  EXPECT_EQ(y, -9.0);
  // An empty block leaves the histories as they were but still replaces the junk in b[0] by 1,
  // which expect_state checks along with them.
  expect_state(r, f);
}

/* Not with the sanitizers (their allocators do not honour an address-space
   cap), nor under an emulator (the cap would bound the emulator, and the
   death test re-runs the program, which qemu-user cannot do without
   binfmt_misc), nor off Linux (no setrlimit). */
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && \
    !defined(ZUMKA_UNDER_EMULATOR)
/* Computes the two-pass reference of a 64 MB block, then caps the address
   space so that not even 16 MB more can be mapped, calls mIIRfiltfilt and
   exits 0 when it returned 0 with the reference's bits and state: the
   routine needs no memory beyond its arguments. */
[[noreturn]] void filtfilt_without_spare_memory() {
  // 8 << 20 is 8388608 samples, which at 8 bytes each make 64 MB, four times the headroom left
  // under the cap.
  const int32_t nd = 8 << 20;
  std::mt19937_64 rng(24);
  std::vector<double> x = random_vector(static_cast<size_t>(nd), rng);
  std::vector<double> y(static_cast<size_t>(nd), -9.0);
  const RefFilter f = random_filter(3, 1.0, rng);
  iir_filter_t r = make_record(f);
  iir_filter_t two = make_record(f);
  // The expected result and all large buffers are produced before the limit is set, since run
  // allocates another 64 MB for each pass.
  std::vector<double> want = run(two, x);
  std::reverse(want.begin(), want.end());
  want = run(two, want);
  std::reverse(want.begin(), want.end());
  long pages = 0;
  if (FILE *fp = std::fopen("/proc/self/statm", "r")) {
    // The first number in statm is the process's total mapped size in pages, the quantity that
    // RLIMIT_AS bounds.
    if (std::fscanf(fp, "%ld", &pages) != 1) pages = 0;
    std::fclose(fp);
  }
  const rlim_t cap =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16u << 20);
  struct rlimit lim;
  lim.rlim_cur = lim.rlim_max = cap;
  // Exit code 3 stands for a limit that could not be set up, as opposed to 1 for a wrong result.
  // Going on without the cap would let the test pass without showing anything.
  if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0) std::_Exit(3);
  const int32_t result = mIIRfiltfilt(&r, x.data(), y.data(), nd);
  const bool ok = result == 0 && SameBits(y.data(), want.data(), y.size()) &&
                  std::memcmp(&r, &two, sizeof r) == 0;
  // _Exit ends the process without destructors or exit handlers, so nothing but the comparison
  // decides the exit code.
  std::_Exit(ok ? 0 : 1);
}

/* A block whose temporaries would not fit is filtered all the same. */
TEST(MIIRfiltfiltDeathTest, NoMemoryNeeded) {
  // In this style the child runs the test program afresh, and the address-space cap is set in that
  // child, leaving the parent and the other tests without it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(filtfilt_without_spare_memory(), ::testing::ExitedWithCode(0), "");
}
#endif

/* ---------------------------------------------------------------------------
   mIIRfilterAdapt
   --------------------------------------------------------------------------- */

using AdaptPtr = std::unique_ptr<iir_adapt_filter_t>;

AdaptPtr new_adapt() {
  return AdaptPtr(new iir_adapt_filter_t()); /* zeroed, on the heap (10 MB) */
}

/* Per-sample coefficients of a stream: column i holds the taps for stream
   sample i (numerator random, denominator a stable one slightly perturbed). */
struct AdaptStream {
  int ntaps = 0;
  double gain = 1.0;
  // The tap comes first, as in the record, so the coefficients for one sample lie across ntaps
  // separate vectors.
  std::vector<std::vector<double>> a, b; /* [tap][sample] */
  std::vector<double> hin, hout;
};

AdaptStream random_adapt(int ntaps, double gain, size_t len, std::mt19937_64 &rng) {
  AdaptStream s;
  s.ntaps = ntaps;
  s.gain = gain;
  const std::vector<double> den = stable_denominator(ntaps, rng);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  s.a.assign(static_cast<size_t>(ntaps), std::vector<double>(len));
  s.b.assign(static_cast<size_t>(ntaps), std::vector<double>(len));
  for (size_t k = 0; k < static_cast<size_t>(ntaps); ++k)
    for (size_t i = 0; i < len; ++i) {
      s.a[k][i] = u(rng);
      // Each coefficient moves by at most 0.1 percent around a stable set, so the columns really
      // differ while the recursion stays close to a stable filter. Column values of tap 0 are
      // perturbed too but are not used as feedback.
      s.b[k][i] = den[k] * (1.0 + 1e-3 * u(rng));
    }
  s.hin = random_vector(static_cast<size_t>(ntaps - 1), rng);
  s.hout = random_vector(static_cast<size_t>(ntaps - 1), rng, 0.5);
  return s;
}

/* Reference: joined arrays, two sums subtracted once; column i - off of the
   stream's coefficients for block sample i. */
std::vector<double> ref_adapt(AdaptStream &s, const std::vector<double> &x, size_t off) {
  const size_t n = static_cast<size_t>(s.ntaps - 1), len = x.size();
  std::vector<double> X(s.hin), Y(s.hout);
  X.insert(X.end(), x.begin(), x.end());
  Y.resize(n + len);
  for (size_t i = 0; i < len; ++i) {
    // Unlike ref_filter, this keeps numerator and feedback apart and subtracts once at the end.
    // The two orders round differently, so neither reference can stand in for the other.
    double num = 0.0, fb = 0.0;
    for (size_t k = 0; k <= n; ++k) num += (s.gain * s.a[k][off + i]) * X[n + i - k];
    // Begins at 1, so b[0] has no influence and there is no term of zero times the sum.
    for (size_t k = 1; k <= n; ++k) fb += s.b[k][off + i] * Y[n + i - k];
    Y[n + i] = num - fb;
  }
  s.hin.assign(X.end() - static_cast<std::ptrdiff_t>(n), X.end());
  s.hout.assign(Y.end() - static_cast<std::ptrdiff_t>(n), Y.end());
  return std::vector<double>(Y.begin() + static_cast<std::ptrdiff_t>(n), Y.end());
}

/* Loads the stream's state and the columns off .. off+len-1 into the record
   (columns starting at 0); b[0][*] gets junk. */
void load_adapt(iir_adapt_filter_t &r, const AdaptStream &s, size_t off, size_t len,
                bool with_state) {
  r.ntaps = s.ntaps;
  r.gain = s.gain;
  for (size_t k = 0; k < static_cast<size_t>(s.ntaps); ++k)
    for (size_t i = 0; i < len; ++i) {
      // Stream column off + i moves to record column i: for a block starting at sample 100, column
      // 100 lands in column 0. Columns from len on keep what they held.
      r.a[k][i] = s.a[k][off + i];
      // Junk goes into tap 0 again at each load, so a filter that used b[0] as a coefficient would
      // give a wrong output.
      r.b[k][i] = k == 0 ? 5.0 : s.b[k][off + i];
    }
  // Left out when a stream is continued, because the record then holds the histories from the
  // previous block and loading the start state would rewind them.
  if (with_state) {
    std::copy(s.hin.begin(), s.hin.end(), r.histin);
    std::copy(s.hout.begin(), s.hout.end(), r.histout);
  }
}

std::vector<double> run_adapt(iir_adapt_filter_t &r, const std::vector<double> &x) {
  std::vector<double> y(x.size(), kNaN);
  EXPECT_EQ(mIIRfilterAdapt(&r, x.data(), y.data(), static_cast<int32_t>(x.size())), 0);
  return y;
}

struct AdaptCase {
  int ntaps;
  double gain;
  size_t len;
};

void PrintTo(const AdaptCase &c, std::ostream *os) {
  *os << "ntaps " << c.ntaps << ", gain " << c.gain << ", ndata " << c.len;
}

class AdaptVsReference : public ::testing::TestWithParam<AdaptCase> {};

TEST_P(AdaptVsReference, OneBlockAndSplitStreams) {
  const AdaptCase c = GetParam();
  std::mt19937_64 rng(static_cast<uint64_t>(c.ntaps) * 131u + c.len);
  const AdaptStream start = random_adapt(c.ntaps, c.gain, c.len, rng);
  const std::vector<double> x = random_vector(c.len, rng);
  const size_t n = static_cast<size_t>(c.ntaps - 1);

  AdaptStream ref = start;
  const std::vector<double> want = ref_adapt(ref, x, 0);

  AdaptPtr r = new_adapt();
  load_adapt(*r, start, 0, c.len, true);
  EXPECT_TRUE(SameBits(run_adapt(*r, x), want));
  EXPECT_TRUE(SameBits(r->histin, ref.hin.data(), n));
  EXPECT_TRUE(SameBits(r->histout, ref.hout.data(), n));
  // The loop runs over the full column capacity, not just the c.len columns in use, so b[0] is
  // expected to be set throughout. ASSERT stops at the first bad column instead of printing
  // thousands.
  for (size_t i = 0; i < IIR_ADAPT_MAX_NDATA; ++i) ASSERT_EQ(bits(r->b[0][i]), bits(1.0)) << i;

  /* Blocks of random sizes, short ones included, each block's columns
     starting at 0. */
  AdaptPtr s = new_adapt();
  // A length of 0 loads the tap count, gain and histories without any coefficients; the loop then
  // brings in each block's columns.
  load_adapt(*s, start, 0, 0, true);
  std::vector<double> got;
  size_t pos = 0;
  for (size_t len : random_split(c.len, c.ntaps - 1, rng)) {
    load_adapt(*s, start, pos, len, false);
    const std::vector<double> blk(x.begin() + static_cast<std::ptrdiff_t>(pos),
                                  x.begin() + static_cast<std::ptrdiff_t>(pos + len));
    const std::vector<double> y = run_adapt(*s, blk);
    got.insert(got.end(), y.begin(), y.end());
    pos += len;
  }
  EXPECT_TRUE(SameBits(got, want));
  EXPECT_TRUE(SameBits(s->histin, ref.hin.data(), n));
  EXPECT_TRUE(SameBits(s->histout, ref.hout.data(), n));
}

// The 30-sample case with 40 taps is shorter than its history of 39, and the last case fills the
// record to its largest block.
INSTANTIATE_TEST_SUITE_P(Cases, AdaptVsReference,
                         ::testing::Values(AdaptCase{1, 1.0, 100}, AdaptCase{2, 0.7, 300},
                                           AdaptCase{3, 1.0, 300}, AdaptCase{7, -1.3, 500},
                                           AdaptCase{16, 1.0, 400}, AdaptCase{40, 0.9, 300},
                                           AdaptCase{40, 1.0, 30}, AdaptCase{5, kNaN, 50},
                                           AdaptCase{4, 1.0, IIR_ADAPT_MAX_NDATA}));

TEST(MIIRfilterAdapt, OneTap) {
  AdaptPtr r = new_adapt();
  r->ntaps = 1;
  r->gain = 1.25;
  // 2e-310 is subnormal, and its output of about 1e-310 is too, so the check fails if such values
  // are flushed to zero. The coefficients grow by sample, so using a wrong column also shows.
  const std::vector<double> x = {1.0, -3.0, 0.7, 2e-310, 9.0};
  for (size_t i = 0; i < x.size(); ++i) r->a[0][i] = 0.1 * static_cast<double>(i + 1);
  const std::vector<double> y = run_adapt(*r, x);
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_EQ(bits(y[i]), bits((1.25 * r->a[0][i]) * x[i])) << i;
}

TEST(MIIRfilterAdapt, ColumnChangeAtSample5) {
  std::mt19937_64 rng(31);
  const AdaptStream s = random_adapt(4, 0.8, 40, rng);
  const std::vector<double> x = random_vector(40, rng);
  AdaptPtr r1 = new_adapt(), r2 = new_adapt();
  load_adapt(*r1, s, 0, 40, true);
  load_adapt(*r2, s, 0, 40, true);
  // At sample 5 this tap multiplies x[3] and the changed b[1] multiplies y[4], so both take effect
  // there for the first time.
  r2->a[2][5] += 0.25;
  r2->b[1][5] *= 0.5;
  const std::vector<double> y1 = run_adapt(*r1, x), y2 = run_adapt(*r2, x);
  EXPECT_TRUE(SameBits(y1.data(), y2.data(), 5));
  // Columns 6 onward are equal in both records; their outputs differ because the changed y[5] is
  // fed back into the later samples.
  for (size_t i = 5; i < 40; ++i) EXPECT_NE(bits(y1[i]), bits(y2[i])) << i;
}

struct AdaptRefusal {
  const char *label;
  int32_t ntaps;
  int32_t ndata;
};

void PrintTo(const AdaptRefusal &c, std::ostream *os) { *os << c.label; }

class AdaptRefused : public ::testing::TestWithParam<AdaptRefusal> {};

TEST_P(AdaptRefused, NothingTouched) {
  const AdaptRefusal c = GetParam();
  std::mt19937_64 rng(32);
  const AdaptStream s = random_adapt(3, 0.5, 64, rng);
  AdaptPtr r = new_adapt();
  load_adapt(*r, s, 0, 64, true);
  // Set after loading with 3 taps, since load_adapt loops over the tap count and 41 would run past
  // the record's arrays.
  r->ntaps = c.ntaps;
  AdaptPtr before(new iir_adapt_filter_t(*r));
  // Longer than the largest ndata tried, so a call that was wrongly accepted would still write
  // inside y and be found by the count below.
  const size_t len = IIR_ADAPT_MAX_NDATA + 8;
  std::vector<double> x(len, 1.0), y(len, -9.0);
  EXPECT_EQ(mIIRfilterAdapt(r.get(), x.data(), y.data(), c.ndata), -1);
  EXPECT_EQ(std::memcmp(r.get(), before.get(), sizeof *r), 0);
  EXPECT_EQ(std::count(y.begin(), y.end(), -9.0), static_cast<std::ptrdiff_t>(len));
}

INSTANTIATE_TEST_SUITE_P(Cases, AdaptRefused,
                         ::testing::Values(AdaptRefusal{"ndata16385", 3, IIR_ADAPT_MAX_NDATA + 1},
                                           AdaptRefusal{"ntaps0", 0, 10},
                                           AdaptRefusal{"ntaps_negative", -2, 10},
                                           AdaptRefusal{"ntaps41", 41, 10}),
                         [](const ::testing::TestParamInfo<AdaptRefusal> &info) {
                           return info.param.label;
                         });

TEST(MIIRfilterAdapt, EmptyBlockKeepsHistories) {
  std::mt19937_64 rng(33);
  const AdaptStream s = random_adapt(6, 0.5, 8, rng);
  AdaptPtr r = new_adapt();
  load_adapt(*r, s, 0, 8, true);
  double x = 1.0, y = -9.0;
  for (int32_t nd : {0, -5}) {
    EXPECT_EQ(mIIRfilterAdapt(r.get(), &x, &y, nd), 0);
    EXPECT_EQ(y, -9.0);
    EXPECT_TRUE(SameBits(r->histin, s.hin.data(), 5));
    // Five entries are the whole history of a 6-tap filter. Zero and negative lengths both count
    // as success, and b[0] is set to 1 even then.
    EXPECT_TRUE(SameBits(r->histout, s.hout.data(), 5));
    EXPECT_EQ(r->b[0][0], 1.0);
  }
}

} /* namespace */

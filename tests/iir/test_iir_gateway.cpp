/* miir_filter and miir_filtfilt as a MATLAB user meets them, through zhost. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "iir_filter.h"
#include "zhost.h"

using zhost::Array;
using zhost::CallResult;

namespace {

// The order matters: returned structures are compared with this list, and the tests below use its
// indexes, such as 5 for gain.
const std::vector<std::string> kFields = {"name", "fs",   "ntaps",  "a",
                                          "b",    "gain", "histin", "histout"};

// A valid three-tap filter from which each test changes what it needs. The scalars are doubles so
// that a test can pass 3.9 or NaN, and ntaps is not tied to the lengths of the arrays, so that
// they can be made to disagree.
struct Filter {
  std::string name = "test";
  double fs = 16384, ntaps = 3;
  std::vector<double> a = {0.2, 0.4, 0.2}, b = {1, -0.6, 0.25};
  double gain = 0.5;
  std::vector<double> histin = {0, 0}, histout = {0, 0};

  // Nothing is checked here, so a spoiled filter reaches the gateway as it stands.
  Array make() const {
    Array s = zhost::struct_array(1, 1, kFields);
    zhost::set_field(s.get(), 0, "name", zhost::str(name));
    zhost::set_field(s.get(), 0, "fs", zhost::num(fs));
    zhost::set_field(s.get(), 0, "ntaps", zhost::num(ntaps));
    zhost::set_field(s.get(), 0, "a", zhost::row(a));
    zhost::set_field(s.get(), 0, "b", zhost::row(b));
    zhost::set_field(s.get(), 0, "gain", zhost::num(gain));
    zhost::set_field(s.get(), 0, "histin", zhost::row(histin));
    zhost::set_field(s.get(), 0, "histout", zhost::row(histout));
    return s;
  }
  /* The library record the gateway should build from this structure. */
  iir_filter_t record() const {
    // Needs a valid filter: a no longer than ntaps, b at least ntaps long, and a name that fits
    // the record. The casts cut fractions off, so 100.7 becomes 100 and 3.9 becomes 3.
    iir_filter_t f;
    // Clearing first leaves zeros in the taps and history places that a short numerator does not
    // fill.
    std::memset(&f, 0, sizeof f);
    std::strcpy(f.name, name.c_str());
    f.fs = int32_t(fs);
    f.ntaps = int32_t(ntaps);
    size_t m = a.size();
    for (size_t i = 0; i < m; ++i) f.a[i] = a[i];
    for (int i = 0; i < f.ntaps; ++i) f.b[i] = b[size_t(i)];
    f.gain = gain;
    // The m - 1 values go to the end of the ntaps - 1 places. With ntaps 3 and m 2 the single
    // value lands in histin[1] and histin[0] stays zero; with m equal to ntaps the shift is zero.
    for (size_t i = 0; i + 1 < m; ++i) f.histin[size_t(f.ntaps) - m + i] = histin[i];
    for (int i = 0; i + 1 < f.ntaps; ++i) f.histout[i] = histout[size_t(i)];
    return f;
  }
};

// Both plug-ins are loaded on the first call, whichever is asked for, and stay loaded for the
// tests that follow.
const zhost::Plugin &plugin(const char *name) {
  static zhost::Plugin filter("miir_filter"), filtfilt("miir_filtfilt");
  return std::strcmp(name, "miir_filter") == 0 ? filter : filtfilt;
}

// Every call made through here, also one that ends in an error, must leave no array behind, free
// no foreign pointer, leave its inputs unchanged and let no C++ exception out. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
CallResult call(const char *p, int nlhs, const std::vector<const mxArray *> &in) {
  CallResult r = plugin(p).call(nlhs, in);
  EXPECT_EQ(r.arrays_leaked, 0u);
  EXPECT_EQ(r.bad_frees, 0u);
  EXPECT_FALSE(r.inputs_modified);
  EXPECT_TRUE(r.exception.empty()) << r.exception;
  return r;
}

// The count is separate from the length of x, so that a test can ask for fewer samples than it
// passes, for more, or for a fraction.
CallResult run(const char *p, const mxArray *filter, const std::vector<double> &x, double ndata) {
  auto xin = zhost::row(x);
  auto n = zhost::num(ndata);
  return call(p, 2, {filter, xin.get(), n.get()});
}

// The fixed seed gives the same samples each time, so a gateway call and the library call it is
// compared with can share them.
std::vector<double> noise(size_t n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::normal_distribution<double> d;
  std::vector<double> x(n);
  for (double &v : x) v = d(g);
  return x;
}

// Compares bytes, not values, so 0.0 and -0.0 differ and a rounding difference in the last bit
// fails. The size is asserted first because memcmp would otherwise read past a result that is too
// short.
void expect_bits(const std::vector<double> &got, const double *want, size_t n) {
  ASSERT_EQ(got.size(), n);
  EXPECT_EQ(std::memcmp(got.data(), want, n * 8), 0);
}

const char *kPlugins[] = {"miir_filter", "miir_filtfilt"};

/* The identifier of a refusal of plug-in p. */
std::string id_of(const char *p, const char *what) {
  // For example, miir_filter and usage give zumka:miir_filter:usage.
  return std::string("zumka:") + p + ":" + what;
}

} /* namespace */

TEST(IirGateway, ExportsVersion) {
  for (const char *p : kPlugins) EXPECT_EQ(plugin(p).version(), "MATLAB R14 native");
}

TEST(IirGateway, WrongCounts) {
  const std::string form = "Inputs: <filter> <datain> <ndata>\nOutputs: <filter> <dataout>\n";
  auto f = Filter().make();
  auto x = zhost::row({1, 2});
  auto n = zhost::num(2);
  for (const char *p : kPlugins) {
    // None, two and four inputs, on both sides of the three that are accepted.
    for (auto in : std::vector<std::vector<const mxArray *>>{
             {}, {f.get(), x.get()}, {f.get(), x.get(), n.get(), n.get()}}) {
      auto r = call(p, 2, in);
      EXPECT_EQ(r.error, "invalid inputs");
      EXPECT_EQ(r.error_id, id_of(p, "usage"));
      EXPECT_EQ(r.console, "### Incorrect number of input arguments\n" + form);
    }
    // The inputs are valid here, so only the number of outputs, which must be two, can be refused.
    for (int nlhs : {0, 1, 3}) {
      auto r = call(p, nlhs, {f.get(), x.get(), n.get()});
      EXPECT_EQ(r.error, "invalid outputs");
      EXPECT_EQ(r.error_id, id_of(p, "usage"));
      EXPECT_EQ(r.console, "### Incorrect number of output arguments\n" + form);
    }
  }
}

TEST(IirGateway, StructureShapeChecks) {
  const std::string example =
      "### there is something wrong with the input filter.\n"
      "*** filter structure example ***\n"
      "     name: 'test' \n"
      "       fs: 16384 \n"
      "    ntaps: 3 \n"
      "        a: [1xntaps array] \n"
      "        b: [1xntaps array] \n"
      "     gain: 1 \n"
      "   histin: [1xntaps-1 array]; \n"
      "  histout: [1xntaps-1 array]; \n";
  // Leaves out histout, so the structure has one field too few.
  std::vector<std::string> seven(kFields.begin(), kFields.end() - 1);
  auto s7 = zhost::struct_array(1, 1, seven);
  // Eight numbers, as many as there are fields, so a count of eight alone must not pass for a
  // filter.
  auto notstruct = zhost::row({1, 2, 3, 4, 5, 6, 7, 8});
  for (const char *p : kPlugins) {
    for (const mxArray *bad : {(const mxArray *)s7.get(), (const mxArray *)notstruct.get()}) {
      auto r = run(p, bad, {1}, 1);
      EXPECT_EQ(r.error, "### correct the input filter");
      EXPECT_EQ(r.error_id, id_of(p, "badFilter"));
      EXPECT_EQ(r.console, example);
    }
  }
  /* A 1 x 2 array whose second element has no gain: the first empty field
     in field order, then element order. */
  Filter f;
  auto arr = zhost::struct_array(1, 2, kFields);
  Array one = f.make();
  for (size_t k = 0; k < 8; ++k) {
    // Each element gets its own copy because the structure takes over the array it is given, while
    // one keeps its fields for the ninth-field case below.
    zhost::set_field(arr.get(), 0, kFields[k],
                     zhost::copy(mxGetFieldByNumber(one.get(), 0, int(k))));
    if (k != 5)
      zhost::set_field(arr.get(), 1, kFields[k],
                       zhost::copy(mxGetFieldByNumber(one.get(), 0, int(k))));
  }
  auto none = zhost::struct_array(1, 0, kFields); /* no element at all */
  for (const char *p : kPlugins) {
    auto r = run(p, arr.get(), {1}, 1);
    EXPECT_EQ(r.error, "Above field is empty!");
    EXPECT_EQ(r.error_id, id_of(p, "badFilter"));
    // Both numbers count from one: index 5 (gain) is field 6, and element 1 is structure 2.
    EXPECT_EQ(r.console, "FIELD:6\tSTRUCT INDEX :2\n");
    r = run(p, none.get(), {1}, 1);
    EXPECT_EQ(r.error, "### the filter structure array has no element.");
    EXPECT_EQ(r.error_id, id_of(p, "badFilter"));
  }
  zhost::set_field(arr.get(), 1, "gain", zhost::empty()); /* an empty array is a value */
  auto r = run("miir_filter", arr.get(), {1}, 1);
  EXPECT_TRUE(r.ok) << r.error;
  /* A ninth field is not read. */
  std::vector<std::string> nine = kFields;
  nine.push_back("extra");
  auto s9 = zhost::struct_array(1, 1, nine);
  for (size_t k = 0; k < 8; ++k)
    zhost::set_field(s9.get(), 0, kFields[k],
                     zhost::copy(mxGetFieldByNumber(one.get(), 0, int(k))));
  zhost::set_field(s9.get(), 0, "extra", zhost::str("ignored"));
  r = run("miir_filter", s9.get(), {1, 2}, 2);
  ASSERT_TRUE(r.ok) << r.error;
  // The result is built from the eight known fields alone; extra is not carried over.
  EXPECT_EQ(zhost::field_names(r.out(0)), kFields);
}

TEST(IirGateway, ReturnedStructureAndData) {
  Filter f;
  f.name = "lowpass";
  f.fs = 100.7;
  f.ntaps = 3.9;
  // The leading 5 must come back as 1 with the other coefficients unscaled: 5, 0.1, 0.2 returns as
  // 1, 0.1, 0.2.
  f.b = {5, 0.1, 0.2};
  auto s = f.make();
  auto x = noise(10, 1);
  // Ten samples are passed but only four asked for, so the printed size and the output must follow
  // ndata, not the length of the data.
  auto r = run("miir_filter", s.get(), x, 4);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.console, "*** input data size: 4\n");
  const mxArray *o = r.out(0);
  EXPECT_EQ(zhost::field_names(o), kFields);
  EXPECT_EQ(mxGetNumberOfElements(o), 1u);
  EXPECT_EQ(zhost::string_of(zhost::field(o, "name")), "lowpass");
  EXPECT_EQ(zhost::values(zhost::field(o, "fs")), std::vector<double>{100});
  EXPECT_EQ(zhost::values(zhost::field(o, "ntaps")), std::vector<double>{3});
  EXPECT_EQ(zhost::values(zhost::field(o, "a")), f.a);
  EXPECT_EQ(zhost::values(zhost::field(o, "b")), (std::vector<double>{1, 0.1, 0.2}));
  EXPECT_EQ(mxGetM(zhost::field(o, "histin")), 1u);
  EXPECT_EQ(mxGetN(zhost::field(o, "histout")), 2u);
  /* The data: a 4 x 1 column equal to the library's output for b[0] = 1. */
  const mxArray *y = r.out(1);
  EXPECT_EQ(mxGetM(y), 4u);
  EXPECT_EQ(mxGetN(y), 1u);
  Filter g = f;
  // The library is given the coefficient the gateway puts in place of the 5; the other fields are
  // cut to integers by record().
  g.b[0] = 1;
  iir_filter_t rec = g.record();
  double want[4];
  // The library updates the histories in rec as it filters, so the history comparisons below are
  // only valid after this call.
  mIIRfilter(&rec, x.data(), want, 4);
  expect_bits(zhost::values(y), want, 4);
  expect_bits(zhost::values(zhost::field(o, "histin")), rec.histin, 2);
  expect_bits(zhost::values(zhost::field(o, "histout")), rec.histout, 2);
  /* filtfilt prints no size line and matches the library's zero-phase filter. */
  r = run("miir_filtfilt", s.get(), x, 10);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.console, "");
  // Built afresh because the filter call above moved the histories in rec on, while s still holds
  // the starting ones.
  rec = g.record();
  double want2[10];
  mIIRfiltfilt(&rec, x.data(), want2, 10);
  expect_bits(zhost::values(r.out(1)), want2, 10);
  expect_bits(zhost::values(zhost::field(r.out(0), "histout")), rec.histout, 2);
}

/* Feeding the returned structure into the next call continues the stream
   exactly, for every numerator length from 1 to ntaps. */
TEST(IirGateway, BlocksContinueTheStream) {
  // Draws the block lengths; the fixed seed makes the same cuts on each run.
  std::mt19937 g(7);
  auto x = noise(500, 3);
  for (int ntaps : {1, 2, 3, 6, 11, 40}) {
    // Goes through 1, 2 and 3 and then in steps of ntaps / 3 + 1: for ntaps 11 the lengths are 1,
    // 2, 3, 7 and 11, for ntaps 40 they are 1, 2, 3, 17 and 31.
    for (int m = 1; m <= ntaps; m = m < 3 ? m + 1 : m + ntaps / 3 + 1) {
      SCOPED_TRACE("ntaps " + std::to_string(ntaps) + " m " + std::to_string(m));
      Filter f;
      f.ntaps = ntaps;
      f.a.assign(size_t(m), 0);
      f.b.assign(size_t(ntaps), 0);
      for (int i = 0; i < m; ++i) f.a[size_t(i)] = 1.0 / (i + 1);
      f.b[0] = 1;
      // The sizes fall quickly (0.3, 0.045, 0.009) and add up to less than 0.36, which keeps the
      // feedback small over the 500 samples.
      for (int i = 1; i < ntaps; ++i) f.b[size_t(i)] = std::pow(-0.3, i) / i;
      // Histories other than zero, so that a value put in the wrong place or dropped changes the
      // first outputs. For m = 1 this one is empty.
      f.histin = noise(size_t(m - 1), 11);
      f.histout = noise(size_t(ntaps - 1), 12);
      Array whole = f.make();
      auto r_all = run("miir_filter", whole.get(), x, 500);
      ASSERT_TRUE(r_all.ok) << r_all.error;
      /* The one-call result is the library's, with the histories in the
         newest places of the record. */
      iir_filter_t rec = f.record();
      std::vector<double> want(500);
      mIIRfilter(&rec, x.data(), want.data(), 500);
      expect_bits(zhost::values(r_all.out(1)), want.data(), 500);

      // Starts from the same filter as the single call; from here on only the returned structures
      // carry the histories from block to block.
      Array state = f.make();
      std::vector<double> joined;
      size_t pos = 0;
      while (pos < x.size()) {
        // Lengths run from 0 to 39, cut to what is left. A block of length 0 does not advance pos,
        // but it still passes through the gateway and must hand the state on unchanged.
        size_t len = std::min(x.size() - pos, size_t(g() % 40));
        std::vector<double> block(x.begin() + long(pos), x.begin() + long(pos + len));
        auto r = run("miir_filter", state.get(), block, double(len));
        ASSERT_TRUE(r.ok) << r.error;
        auto y = zhost::values(r.out(1));
        joined.insert(joined.end(), y.begin(), y.end());
        // Takes the structure out of the result, which would otherwise release it at the end of
        // this pass. The samples were read from the other output before.
        state = std::move(r.outputs[0]);
        pos += len;
      }
      expect_bits(joined, want.data(), 500);
      // Equal samples alone would not show a wrong final state, so the histories after the last
      // block are compared with those of the single call.
      for (const char *h : {"histin", "histout"})
        EXPECT_EQ(zhost::values(zhost::field(state.get(), h)),
                  zhost::values(zhost::field(r_all.out(0), h)));
    }
  }
}

TEST(IirGateway, ShortNumeratorMarksMissingTaps) {
  Filter f;
  f.a = {0.5, 0.5};
  f.histin = {0};
  auto s = f.make();
  auto r = run("miir_filter", s.get(), {1, 2, 3}, 3);
  ASSERT_TRUE(r.ok) << r.error;
  // The numerator has two coefficients for three taps, and the marker text comes before the size
  // line without a line break.
  EXPECT_EQ(r.console, "***                     \t*** input data size: 3\n");
  EXPECT_EQ(mxGetN(zhost::field(r.out(0), "histin")), 1u);
  // The returned history keeps length(a) - 1 values, here one: the last input sample, 3.
  EXPECT_EQ(zhost::values(zhost::field(r.out(0), "histin")), std::vector<double>{3});
}

TEST(IirGateway, SingleTapWithEmptyHistories) {
  Filter f;
  f.ntaps = 1;
  f.a = {2};
  f.b = {1};
  f.gain = 3;
  f.histin = {};
  f.histout = {};
  Array s = f.make();
  for (int round = 0; round < 2; ++round) { /* the returned 1 x 0 histories are accepted */
    auto r = run("miir_filtfilt", s.get(), {1, -1}, 2);
    ASSERT_TRUE(r.ok) << r.error;
    // Without histories each pass only multiplies by gain times a[0], 3 * 2 = 6, and the two
    // passes of filtfilt give 36. The second round must give the same values, as there is no state
    // to carry.
    EXPECT_EQ(zhost::values(r.out(1)), (std::vector<double>{36, -36}));
    EXPECT_EQ(mxGetN(zhost::field(r.out(0), "histin")), 0u);
    s = std::move(r.outputs[0]);
  }
  /* An empty block. */
  auto r = run("miir_filter", s.get(), {}, 0);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(mxGetNumberOfElements(r.out(1)), 0u);
}

TEST(IirGateway, BadInputsEndInErrors) {
  // One way to spoil a valid filter and the message expected for it. The lambdas capture nothing,
  // so they convert to plain function pointers.
  struct Case {
    const char *what;
    void (*spoil)(Filter &);
    const char *error;
  } cases[] = {
      {"a too long",
       [](Filter &f) {
         // Four coefficients against three taps. The histin of two values is then too short for
         // this numerator as well, so the expected message also fixes that the lengths of a and
         // ntaps are compared first.
         f.a = {1, 2, 3, 4};
       },
       "the number of denominator coefficients must be greater than                 or equal to "
       "the number of numerator coefficients."},
      {"ntaps 0", [](Filter &f) { f.ntaps = 0; },
       "### the filter field ntaps must be a real double from 1 to 40."},
      {"ntaps 0.9", [](Filter &f) { f.ntaps = 0.9; },
       "### the filter field ntaps must be a real double from 1 to 40."},
      {"ntaps 41", [](Filter &f) { f.ntaps = 41; },
       "### the filter field ntaps must be a real double from 1 to 40."},
      {"ntaps NaN", [](Filter &f) { f.ntaps = NAN; },
       "### the filter field ntaps must be a real double from 1 to 40."},
      {"ntaps Inf", [](Filter &f) { f.ntaps = INFINITY; },
       "### the filter field ntaps must be a real double from 1 to 40."},
      {"fs NaN", [](Filter &f) { f.fs = NAN; },
       "### the filter field fs must be a real double within the 32-bit range."},
      {"fs 3e9", [](Filter &f) { f.fs = 3e9; },
       "### the filter field fs must be a real double within the 32-bit range."},
      {"name 52", [](Filter &f) { f.name = std::string(52, 'x'); },
       "### the filter name must be a character array of at most 51 characters."},
      {"a empty", [](Filter &f) { f.a = {}; },
       "### the filter field a must be a real double array of at least one coefficient."},
      {"b short",
       [](Filter &f) {
         f.b = {1, 0.5};
       },
       "### the filter field b must hold at least ntaps real doubles."},
      {"histin short", [](Filter &f) { f.histin = {0}; },
       "### the filter field histin must hold at least length(a)-1 real doubles."},
      {"histout short", [](Filter &f) { f.histout = {0}; },
       "### the filter field histout must hold at least ntaps-1 real doubles."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh filter for each case, so that no earlier change is still in it.
    Filter f;
    c.spoil(f);
    auto s = f.make();
    for (const char *p : kPlugins) {
      auto r = run(p, s.get(), {1, 2}, 2);
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.error_id, id_of(p, "badFilter"));
    }
  }
  /* Fields of the wrong class. */
  struct ClassCase {
    const char *field;
    const char *error;
  } class_cases[] = {
      {"name", "### the filter name must be a character array of at most 51 characters."},
      {"fs", "### the filter field fs must be a real double within the 32-bit range."},
      {"ntaps", "### the filter field ntaps must be a real double from 1 to 40."},
      {"a", "### the filter field a must be a real double array of at least one coefficient."},
      {"b", "### the filter field b must hold at least ntaps real doubles."},
      {"gain", "### the filter field gain must be a real double."},
      {"histin", "### the filter field histin must hold at least length(a)-1 real doubles."},
      {"histout", "### the filter field histout must hold at least ntaps-1 real doubles."},
  };
  for (const auto &c : class_cases) {
    SCOPED_TRACE(c.field);
    // Kind 0 is an integer array, kind 1 a complex one, and kind 2 text, or a number where text is
    // wanted. Three elements are enough for a, b and both histories, so there it is the type that
    // is refused and not the length.
    for (int kind = 0; kind < 3; ++kind) {
      Array s = Filter().make();
      Array bad;
      if (kind == 0) bad = Array(mxCreateNumericMatrix(1, 3, mxINT32_CLASS, mxREAL));
      if (kind == 1) bad = Array(mxCreateDoubleMatrix(1, 3, mxCOMPLEX));
      if (kind == 2) bad = std::string(c.field) == "name" ? zhost::row({1}) : zhost::str("abc");
      zhost::set_field(s.get(), 0, c.field, std::move(bad));
      for (const char *p : kPlugins) {
        auto r = run(p, s.get(), {1, 2}, 2);
        EXPECT_EQ(r.error, c.error) << kind;
        EXPECT_EQ(r.error_id, id_of(p, "badFilter")) << kind;
      }
    }
  }
  /* The data and its count. */
  auto s = Filter().make();
  const char *ndata_msg = "### ndata must be a finite number from 0 to 2147483647.";
  const char *data_msg = "### datain must be a real double array of at least ndata values.";
  // Four values are more than the two asked for, so these arrays can only be refused for being
  // complex or of integer class.
  Array cplx(mxCreateDoubleMatrix(1, 4, mxCOMPLEX));
  Array i32(mxCreateNumericMatrix(1, 4, mxINT32_CLASS, mxREAL));
  // Two values, so a count of 2 would be accepted and n3 asks for one too many.
  auto xs = zhost::row({1, 2});
  auto n2 = zhost::num(2), n3 = zhost::num(3), nneg = zhost::num(-1), nnan = zhost::num(NAN),
       ninf = zhost::num(INFINITY), nbig = zhost::num(3e9);
  auto nstr = zhost::str("2");
  auto nempty = zhost::empty();
  // The pointers are borrowed from the arrays above, which stay alive until the test ends.
  struct DataCase {
    const mxArray *x, *n;
    const char *error, *what;
  } data_cases[] = {
      {xs.get(), nneg.get(), ndata_msg, "badNdata"},
      {xs.get(), nnan.get(), ndata_msg, "badNdata"},
      {xs.get(), ninf.get(), ndata_msg, "badNdata"},
      {xs.get(), nbig.get(), ndata_msg, "badNdata"},
      {xs.get(), nstr.get(), ndata_msg, "badNdata"},
      {xs.get(), nempty.get(), ndata_msg, "badNdata"},
      {xs.get(), n3.get(), data_msg, "badInput"},
      {cplx.get(), n2.get(), data_msg, "badInput"},
      {i32.get(), n2.get(), data_msg, "badInput"},
  };
  for (const auto &c : data_cases) {
    for (const char *p : kPlugins) {
      auto r = call(p, 2, {s.get(), c.x, c.n});
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.error_id, id_of(p, c.what));
    }
  }
  /* No memory for the name. */
  for (const char *p : kPlugins) {
    // Set again for each plug-in; the message shows that the allocation which fails is the one for
    // the name.
    zhost::fail_allocation_after(1);
    auto r = run(p, s.get(), {1, 2}, 2);
    EXPECT_EQ(r.error, "### unable to allocate string memory.");
    EXPECT_EQ(r.error_id, id_of(p, "outOfMemory"));
    // Put back before the calls that follow, which have to succeed.
    zhost::fail_allocation_after(0);
  }
  /* A name of 51 characters is fine. */
  Filter ok;
  // The longest name accepted, one character less than the refused case above.
  ok.name = std::string(51, 'n');
  auto so = ok.make();
  // The count 2.9 is cut to 2. Rounded up to 3, it would exceed the two values passed and the call
  // would be refused.
  auto r = run("miir_filter", so.get(), {1, 2}, 2.9);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(zhost::string_of(zhost::field(r.out(0), "name")), ok.name);
  EXPECT_EQ(mxGetM(r.out(1)), 2u);
}

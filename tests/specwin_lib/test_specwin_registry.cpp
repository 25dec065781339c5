/*
 * The catalogue rows (specwin_catalogue.h) as the one source of every
 * window: the count, the names, the shapes and the synthesis all follow
 * the rows; and the status convention: the quiet calls return the reason
 * of a refusal and print nothing, the printing calls write that reason's
 * line and return their historic codes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bits.h"
#include "specwin.h"
#include "window_reference.h"
#include "specwin_internal.h"
#include "specwin_names.h"

namespace {

/* The rows of the list, counted here from the list itself. */
constexpr int32_t kListedRows = 0
#define SPECWIN_ROW(...) +1
#include "specwin_catalogue.h"
#undef SPECWIN_ROW
    ;

/* The names of the list, as written there. */
const char *const kListedNames[] = {
#define SPECWIN_ROW(NAME, ...) #NAME,
#include "specwin_catalogue.h"
#undef SPECWIN_ROW
};

void captured(const std::function<void()> &fn, std::string *out, std::string *err) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  *err = testing::internal::GetCapturedStderr();
  *out = testing::internal::GetCapturedStdout();
}

/* The same double, bit for bit (a NaN equals only the same NaN). */
#define ASSERT_BITS(a, b) ASSERT_EQ(zumka_test::bits(a), zumka_test::bits(b))

bool is_cosine_kind(specwin_shape_kind k) {
  return k == SPECWIN_SHAPE_HANNING || k == SPECWIN_SHAPE_COSINE_SUM ||
         k == SPECWIN_SHAPE_CENTRED_COSINE_SUM;
}

long double abs_sum(const specwin_shape &s) {
  long double t = 1.0L;
  for (int32_t k = 0; k < s.nterms; ++k) t += fabsl((long double)s.c[k]);
  return t;
}

TEST(Registry, CountIsTheNumberOfRows) {
  EXPECT_EQ(kListedRows, SPECWIN_NWINS);
  EXPECT_EQ(getNwins(), kListedRows);
  EXPECT_EQ((int32_t)(sizeof winlist / sizeof winlist[0]), kListedRows);
  /* One past the last row is no window for makewin or set_window. */
  specwin w;
  std::memset(&w, 0, sizeof w);
  w.nfft = 8;
  double buf[8];
  EXPECT_EQ(specwin_make_into(&w, 0, getNwins() - 1, buf), SPECWIN_OK);
  EXPECT_EQ(specwin_make_into(&w, 0, getNwins(), buf), SPECWIN_BAD_NUMBER);
  EXPECT_EQ(specwin_select(&w.win_alpha, getNwins(), 0.0, w.name, &w.psll, &w.rov, &w.nenbw,
                           &w.w3db, &w.flatness),
            SPECWIN_SELECT_BAD_NUMBER);
  EXPECT_EQ(specwin_shape_of(getNwins()), nullptr);
}

/* Every name leads back to its row: the lookup, the request code, the
   closest names, and set_window's copy. */
TEST(Registry, NamesRoundTrip) {
  std::set<std::string> seen;
  for (int32_t i = 0; i < getNwins(); ++i) {
    const std::string name = winName(i);
    SCOPED_TRACE(name);
    EXPECT_EQ(name, kListedNames[i]);
    EXPECT_TRUE(seen.insert(name).second) << "a name of two rows";
    EXPECT_LT(name.size(), (size_t)SPECWIN_NAME_LEN);
    EXPECT_NE(name, "Kaiser");
    EXPECT_NE(name, "Flattop");
    EXPECT_EQ(getWinNum(name.c_str()), i);
    EXPECT_EQ(specwin_type_code(name.c_str()), i);
    char buf[256];
    EXPECT_EQ(specwin_closest_names(name.c_str(), buf, sizeof buf, 3), 1);
    EXPECT_EQ(std::string(buf), "'" + name + "'");
    specwin w;
    std::memset(&w, 0, sizeof w);
    EXPECT_EQ(
        set_window(&w.win_alpha, i, 0.0, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db, &w.flatness),
        i);
    EXPECT_EQ(std::string(w.name), name);
  }
}

/* Each row's shape is well formed for its kind, and the shape of a window
   number is its row's. */
TEST(Registry, ShapesAreWellFormed) {
  for (int32_t i = 0; i < getNwins(); ++i) {
    const window_t &r = winlist[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(specwin_shape_of(i), &r.shape);
    const specwin_shape &s = r.shape;
    EXPECT_NE(s.kind, SPECWIN_SHAPE_KAISER) << "Kaiser is window -1, not a row";
    if (is_cosine_kind(s.kind)) {
      EXPECT_GE(s.nterms, 2);
      EXPECT_LE(s.nterms, SPECWIN_MAX_TERMS);
    } else {
      EXPECT_EQ(s.nterms, 0);
    }
    for (int32_t k = s.nterms; k < SPECWIN_MAX_TERMS; ++k) EXPECT_EQ(s.c[k], 0.0) << k;
    if (s.kind == SPECWIN_SHAPE_HANNING) {
      EXPECT_EQ(s.c[0], 0.5);
      EXPECT_EQ(s.c[1], -0.5);
    }
    /* At angle 0 every cosine is 1: the value is the sum of the
       coefficients (z = 0 for the sums of 2pi z, z = 1/2 for the centred
       sum). */
    if (is_cosine_kind(s.kind)) {
      double c_sum = 0.0;
      for (int32_t k = 0; k < s.nterms; ++k) c_sum += s.c[k];
      const double at_start = r.winfun(s.kind == SPECWIN_SHAPE_CENTRED_COSINE_SUM ? 0.5 : 0.0);
      EXPECT_NEAR(at_start, c_sum, 1e-15 * (double)abs_sum(s));
    }
  }
  ASSERT_NE(specwin_shape_of(-1), nullptr);
  EXPECT_EQ(specwin_shape_of(-1)->kind, SPECWIN_SHAPE_KAISER);
  EXPECT_TRUE(std::isnan(specwin_shape_value(specwin_shape_of(-1), 0.5)));
  for (int32_t no : {-2, -3, -10, (int32_t)SPECWIN_NWINS, INT32_MAX, INT32_MIN})
    EXPECT_EQ(specwin_shape_of(no), nullptr) << no;
}

/* The samples makewin makes are the values of the row's shape, bit for bit
   (and those of the row's shape function), and the shape's values are
   those of the row's coefficients: a window follows its row. */
TEST(Registry, SynthesisFollowsTheRow) {
  for (int32_t i = 0; i < getNwins(); ++i) {
    const window_t &r = winlist[i];
    SCOPED_TRACE(r.name);
    const long double scale = abs_sum(r.shape);
    for (int32_t n : {1, 2, 7, 64, 1001}) {
      specwin w;
      std::memset(&w, 0, sizeof w);
      w.nfft = n;
      std::vector<double> buf((size_t)n);
      ASSERT_EQ(specwin_make_into(&w, 0, i, buf.data()), SPECWIN_OK);
      for (int32_t j = 0; j < n; ++j) {
        const double z = (double)j / (double)n;
        ASSERT_BITS(buf[(size_t)j], specwin_shape_value(&r.shape, z)) << "n=" << n << " j=" << j;
        ASSERT_BITS(buf[(size_t)j], r.winfun(z)) << "n=" << n << " j=" << j;
        ASSERT_LE(fabsl((long double)buf[(size_t)j] - zumka_test::window_by_definition(r.shape, z)),
                  1e-15L * scale)
            << "n=" << n << " j=" << j;
      }
    }
  }
}

/* The shape evaluator reads the coefficients it is given: shapes that are
   no row (other coefficients, other lengths, each kind) against their
   definition. */
TEST(Registry, ShapeValueTakesTheGivenCoefficients) {
  const specwin_shape cases[] = {
      {SPECWIN_SHAPE_COSINE_SUM, 2, {0.5, -0.5}},
      {SPECWIN_SHAPE_COSINE_SUM, 3, {0.25, 0.5, 0.25}},
      {SPECWIN_SHAPE_COSINE_SUM, 11, {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1}},
      {SPECWIN_SHAPE_COSINE_SUM, 6, {1.0, -1.9, 1.4, -0.6, 0.12, -0.0066}},
      {SPECWIN_SHAPE_CENTRED_COSINE_SUM, 2, {1.0, 2.0}},
      {SPECWIN_SHAPE_CENTRED_COSINE_SUM, 5, {1.0, 1.9, 1.1, 0.18, 0.01}},
      {SPECWIN_SHAPE_HANNING, 2, {0.5, -0.5}},
      {SPECWIN_SHAPE_WELCH, 0, {}},
      {SPECWIN_SHAPE_BARTLETT, 0, {}},
      {SPECWIN_SHAPE_RECTANGULAR, 0, {}},
  };
  for (const specwin_shape &s : cases) {
    SCOPED_TRACE("kind " + std::to_string((int)s.kind) + ", " + std::to_string(s.nterms) +
                 " terms");
    for (double z : {0.0, 0.03125, 0.1, 0.25, 0.3, 0.5, 0.61, 0.75, 0.999})
      EXPECT_LE(
          fabsl((long double)specwin_shape_value(&s, z) - zumka_test::window_by_definition(s, z)),
          2e-15L * abs_sum(s))
          << "z=" << z;
  }
}

/* The refusals of the window calls, each with its reason and the line the
   printing calls write for it. */
struct Refusal {
  const char *label;
  int32_t nfft, win_no;
  bool null_buffer;
  int half;
  specwin_status reason;
  const char *line;
};

const Refusal kRefusals[] = {
    {"length 0", 0, 3, false, 0, SPECWIN_BAD_LENGTH, "### makewin: illegal window length.\n"},
    {"length -5", -5, -1, false, 0, SPECWIN_BAD_LENGTH, "### makewin: illegal window length.\n"},
    {"number past the rows", 8, SPECWIN_NWINS, false, 0, SPECWIN_BAD_NUMBER,
     "### makewin: illegal window number.\n"},
    {"number -3", 8, -3, false, 0, SPECWIN_BAD_NUMBER, "### makewin: illegal window number.\n"},
    {"no buffer", 8, 3, true, 0, SPECWIN_NO_BUFFER, "### makewin: no sample vector given.\n"},
    {"not selected", 8, -2, false, 0, SPECWIN_NOT_SELECTED,
     "### makewin: set_window has not been called.\n"},
    {"half, odd", 7, 3, false, 1, SPECWIN_HALF_ODD,
     "### makewin: 'half=YES' can only be used for even NFFT..\n"},
};

TEST(Status, QuietCallsReturnTheReasonPrintingCallsItsLine) {
  for (const Refusal &c : kRefusals) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(std::string(specwin_status_message(c.reason)), c.line);
    double buf[8] = {0};
    double *b = c.null_buffer ? nullptr : buf;
    specwin w;
    std::memset(&w, 0, sizeof w);
    w.nfft = c.nfft;
    std::string out, err;
    specwin_status st = SPECWIN_OK;
    captured([&] { st = specwin_make_into(&w, c.half, c.win_no, b); }, &out, &err);
    EXPECT_EQ(st, c.reason);
    EXPECT_EQ(out + err, "");
    std::memset(&w, 0, sizeof w);
    w.nfft = c.nfft;
    int32_t rc = 0;
    captured([&] { rc = makewin_into(&w, c.half, c.win_no, b); }, &out, &err);
    EXPECT_EQ(rc, SPECWIN_FAILED);
    EXPECT_EQ(err, c.line);
    EXPECT_EQ(out, "");
    if (c.half) continue; /* makewin_part makes no half windows */
    specwin_sums sums = {0.0, 0.0};
    std::memset(&w, 0, sizeof w);
    w.nfft = c.nfft;
    captured([&] { st = specwin_make_part(&w, c.win_no, 0, c.nfft > 0 ? c.nfft : 1, b, &sums); },
             &out, &err);
    EXPECT_EQ(st, c.reason);
    EXPECT_EQ(out + err, "");
    captured([&] { rc = makewin_part(&w, c.win_no, 0, c.nfft > 0 ? c.nfft : 1, b, &sums); }, &out,
             &err);
    EXPECT_EQ(rc, SPECWIN_FAILED);
    EXPECT_EQ(out + err, "") << "makewin_part runs on worker threads: it prints nothing";
  }
}

/* The sample ranges makewin_part refuses, after the refusals above. */
TEST(Status, PartRangesAreRefusedQuietly) {
  struct {
    int32_t k0, k1;
  } ranges[] = {{-1, 4}, {4, 4}, {5, 4}, {0, 9}, {8, 9}, {INT32_MIN, 1}};
  for (const auto &r : ranges) {
    specwin w;
    std::memset(&w, 0, sizeof w);
    w.nfft = 8;
    double buf[16];
    specwin_sums sums = {0.0, 0.0};
    std::string out, err;
    specwin_status st = SPECWIN_OK;
    captured([&] { st = specwin_make_part(&w, 3, r.k0, r.k1, buf, &sums); }, &out, &err);
    EXPECT_EQ(st, SPECWIN_BAD_RANGE) << r.k0 << ".." << r.k1;
    EXPECT_EQ(out + err, "");
    EXPECT_EQ(specwin_check_part(&w, 3, r.k0, r.k1, buf, &sums), SPECWIN_BAD_RANGE);
  }
  EXPECT_EQ(std::string(specwin_status_message(SPECWIN_BAD_RANGE)),
            "### makewin: illegal sample range.\n");
}

/* set_window: the reason of each refusal from the quiet call, its line and
   -10 from set_window, nothing written on either. */
TEST(Status, SelectionRefusals) {
  const double inf = INFINITY, nan = NAN;
  struct {
    int32_t type;
    double level;
    specwin_status reason;
  } cases[] = {
      {SPECWIN_NWINS, 0.0, SPECWIN_SELECT_BAD_NUMBER},
      {INT32_MAX, 0.0, SPECWIN_SELECT_BAD_NUMBER},
      {-1, nan, SPECWIN_SELECT_PSLL_NAN},
      {-2, nan, SPECWIN_SELECT_PSLL_NAN},
      {-1, 248.4, SPECWIN_SELECT_NO_FLATTOP},
      {-1, inf, SPECWIN_SELECT_NO_FLATTOP},
      {-2, 24.9, SPECWIN_SELECT_KAISER_RANGE},
      {-2, 250.1, SPECWIN_SELECT_KAISER_RANGE},
      {-3, 100.0, SPECWIN_SELECT_BAD_TYPE},
      {INT32_MIN, 100.0, SPECWIN_SELECT_BAD_TYPE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", level " + std::to_string(c.level));
    specwin w;
    std::memset(&w, 0x55, sizeof w);
    const specwin before = w;
    std::string out, err;
    int32_t no = 0;
    captured(
        [&] {
          no = specwin_select(&w.win_alpha, c.type, c.level, w.name, &w.psll, &w.rov, &w.nenbw,
                              &w.w3db, &w.flatness);
        },
        &out, &err);
    EXPECT_EQ(no, (int32_t)c.reason);
    EXPECT_EQ(out + err, "");
    captured(
        [&] {
          no = set_window(&w.win_alpha, c.type, c.level, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db,
                          &w.flatness);
        },
        &out, &err);
    EXPECT_EQ(no, SPECWIN_SELECT_FAILED);
    EXPECT_LT(no, -9);
    EXPECT_EQ(err, specwin_status_message(c.reason));
    EXPECT_EQ(out, "");
    EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0) << "a refusal writes no output";
  }
  /* Every reason has its own line; success and the summary codes none. */
  std::set<std::string> lines;
  for (specwin_status s :
       {SPECWIN_BAD_LENGTH, SPECWIN_BAD_NUMBER, SPECWIN_NO_BUFFER, SPECWIN_NOT_SELECTED,
        SPECWIN_HALF_ODD, SPECWIN_BAD_RANGE, SPECWIN_NO_MEMORY, SPECWIN_SELECT_BAD_NUMBER,
        SPECWIN_SELECT_PSLL_NAN, SPECWIN_SELECT_NO_FLATTOP, SPECWIN_SELECT_KAISER_RANGE,
        SPECWIN_SELECT_BAD_TYPE})
    EXPECT_TRUE(lines.insert(specwin_status_message(s)).second) << (int)s;
  for (specwin_status s : {SPECWIN_OK, SPECWIN_FAILED, SPECWIN_SELECT_FAILED})
    EXPECT_STREQ(specwin_status_message(s), "") << (int)s;
}

} /* namespace */

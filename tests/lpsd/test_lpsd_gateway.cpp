/* The zumka_lpsd_core plug-in as a MATLAB user meets it, through zhost. */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "lpsd_test_util.h"

using lpsd_test::bits;
using lpsd_test::clean_call;
using lpsd_test::core;
using zhost::Array;
using zhost::CallResult;

namespace {

// The wrong-count tests compare this with the entire console output by equality, so the blank
// between the semicolon and the line break counts, and any extra line printed by a refused call
// fails them.
const std::string kUsage =
    "zumka_lpsd_core version 1.0\n"
    "  usage:    function [P, Pxx, enbw] = zumka_lpsd_core(x, f, r, m, L); \n";
// Printed once the gateway's own checks have passed. The tests below look for it to tell the two
// kinds of refusal apart: absent when the gateway rejects an input, present when the window design
// is rejected inside lpsd.
const std::string kStart = "*** starting lpsd_core...\n";

/* A valid call: 1000 samples, 10 frequencies, a Hanning structure.  Tests
   replace single inputs. */
struct Inputs {
  // In call order: x, fs, f, r, m, L and the window structure. The arrays belong to this object
  // and list() hands out bare pointers into it, so an Inputs must outlive the call made with its
  // list.
  Array in[7];
  Inputs() {
    std::vector<double> x(1000), f(10), r(10), m(10), L(10);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.37 * double(i)) + 1e-3 * double(i % 11);
    // Builds a consistent plan for 1000 samples at fs = 1000, with r = fs / L and f = m * r. For j
    // = 0 that is L = 1000, r = 1, m = 1.5, f = 1.5; for j = 9 it is L = 100, r = 10, m = 10.5, f
    // = 105. The first segment is as long as the data, which is the longest length the gateway
    // accepts.
    for (size_t j = 0; j < 10; ++j) {
      L[j] = 1000.0 / double(j + 1);
      m[j] = 1.5 + double(j);
      r[j] = 1000.0 / L[j];
      f[j] = m[j] * r[j];
    }
    in[0] = zhost::col(x);
    in[1] = zhost::num(1000);
    in[2] = zhost::row(f);
    in[3] = zhost::row(r);
    in[4] = zhost::row(m);
    in[5] = zhost::row(L);
    in[6] = lpsd_test::specwin_struct("Hanning", 16, nullptr);
  }
  // Gives the first n inputs, so a call with too few arguments is a prefix of the valid one. n may
  // not exceed 7, the size of the array; longer calls append their extra pointers to the returned
  // vector.
  std::vector<const mxArray *> list(size_t n = 7) const {
    std::vector<const mxArray *> v;
    for (size_t i = 0; i < n; ++i) v.push_back(in[i].get());
    return v;
  }
};

TEST(LpsdGateway, WrongCountsPrintTheUsage) {
  Inputs base;
  // The first four cases have the right seven inputs and a wrong output count, the next two the
  // right three outputs and too few inputs, and the last has both wrong. Each count is thus shown
  // to be refused on its own.
  const struct {
    int nlhs;
    size_t nrhs;
  } cases[] = {{0, 7}, {1, 7}, {2, 7}, {4, 7}, {3, 0}, {3, 6}, {0, 0}};
  for (const auto &c : cases) {
    std::vector<const mxArray *> in = base.list(c.nrhs > 7 ? 7 : c.nrhs);
    CallResult r = clean_call(core(), c.nlhs, in);
    EXPECT_FALSE(r.ok) << c.nlhs << " " << c.nrhs;
    EXPECT_EQ(r.error, "### incorrect usage");
    EXPECT_EQ(r.error_id, "zumka:lpsd_core:usage");
    EXPECT_EQ(r.console, kUsage);
  }
  /* Eight inputs are the threaded call, nine the call with options; ten
     or more are no call form. */
  Array one = zhost::num(1);
  // Three and four extras on top of the seven make ten and eleven inputs. The extras are plain
  // valid scalars, so the count is the reason for the refusal.
  for (size_t extra : {3, 4}) {
    std::vector<const mxArray *> more = base.list();
    for (size_t e = 0; e < extra; ++e) more.push_back(one.get());
    CallResult r = clean_call(core(), 3, more);
    EXPECT_EQ(r.error, "### incorrect usage") << 7 + extra;
    EXPECT_EQ(r.error_id, "zumka:lpsd_core:usage");
    EXPECT_EQ(r.console, kUsage);
  }
  // Eight inputs are a valid count, so here the outputs alone are wrong: the longer call form
  // still demands exactly three.
  for (int nlhs : {0, 1, 2, 4}) {
    std::vector<const mxArray *> eight = base.list();
    eight.push_back(one.get());
    CallResult r = clean_call(core(), nlhs, eight);
    EXPECT_EQ(r.error, "### incorrect usage") << nlhs;
    EXPECT_EQ(r.error_id, "zumka:lpsd_core:usage");
    EXPECT_EQ(r.console, kUsage);
  }
}

TEST(LpsdGateway, ConsoleOfANormalCall) {
  Inputs in;
  CallResult r = clean_call(core(), 3, in.list());
  ASSERT_TRUE(r.ok) << r.error;
  // The whole console is compared, so a line added anywhere in a normal call fails here. The level
  // is shown after truncation, which is why it ends in zeros, and the call closes with an empty
  // line after the start line.
  EXPECT_EQ(r.console,
            "*** nx = 1000, nf = 10\n"
            "*** window: Hanning with psll=31.000000\n"
            "*** got window type: 3\n" +
                kStart + "\n");
  // f went in as a row, yet each output is a column with one value per frequency.
  for (size_t o = 0; o < 3; ++o) {
    ASSERT_NE(r.out(o), nullptr);
    EXPECT_EQ(mxGetM(r.out(o)), 10u);
    EXPECT_EQ(mxGetN(r.out(o)), 1u);
  }
  EXPECT_EQ(r.blocks_released, 1u) << "only the name string is left to the host";
}

// r keeps its ten values while f, m and L are emptied. The number of frequencies comes from f, and
// a plan vector is refused for having fewer values than f, not for having more.
TEST(LpsdGateway, NoFrequencies) {
  Inputs in;
  in.in[2] = zhost::matrix(0, 0);
  in.in[4] = zhost::matrix(0, 0);
  in.in[5] = zhost::matrix(0, 0);
  CallResult r = clean_call(core(), 3, in.list());
  ASSERT_TRUE(r.ok) << r.error;
  // 22 is the length of the expected line including its line break; the window lines that follow
  // are left unchecked here.
  EXPECT_EQ(r.console.substr(0, 22), "*** nx = 1000, nf = 0\n");
  // The tail is the start line plus the closing line break, so the core is still entered with
  // nothing to compute. The outputs are then 0 by 1 rather than missing.
  EXPECT_EQ(r.console.substr(r.console.size() - kStart.size() - 1), kStart + "\n");
  for (size_t o = 0; o < 3; ++o) {
    EXPECT_EQ(mxGetM(r.out(o)), 0u);
    EXPECT_EQ(mxGetN(r.out(o)), 1u);
  }
}

TEST(LpsdGateway, WindowStructureFieldCount) {
  Inputs in;
  // Ten is one field short of the eleven required, and three is far short. The expected text shows
  // that the data sizes are printed before the structure is examined, and that the actual count is
  // reported.
  for (size_t n : {size_t(10), size_t(3)}) {
    in.in[6] = lpsd_test::hand_struct("Hanning", 31.5, n);
    CallResult r = clean_call(core(), 3, in.list());
    EXPECT_EQ(r.error, "### correct the input window structure.");
    EXPECT_EQ(r.error_id, "zumka:lpsd_core:badWindow");
    EXPECT_EQ(r.console,
              "*** nx = 1000, nf = 10\n"
              "### there is something wrong with the input window structure.\n"
              "### It should have 11 fields; it has " +
                  std::to_string(n) + " fields\n");
  }
  in.in[6] = zhost::num(3); /* not a structure: no fields */
  CallResult r = clean_call(core(), 3, in.list());
  EXPECT_EQ(r.error, "### correct the input window structure.");
  EXPECT_EQ(r.error_id, "zumka:lpsd_core:badWindow");
  EXPECT_NE(r.console.find("it has 0 fields\n"), std::string::npos);

  /* Twelve fields are fine and give the same spectrum as the eleven. */
  Inputs ref;
  CallResult a = clean_call(core(), 3, ref.list());
  in.in[6] = lpsd_test::hand_struct("Hanning", 31.5, 12);
  CallResult b = clean_call(core(), 3, in.list());
  ASSERT_TRUE(a.ok && b.ok) << b.error;
  // A result of -1 stands for no differing value, so all three outputs must agree.
  for (size_t o = 0; o < 3; ++o)
    EXPECT_EQ(lpsd_test::first_difference(zhost::values(a.out(o)), zhost::values(b.out(o))), -1);
}

/* The window line, the type code and what the structure's name selects. */
TEST(LpsdGateway, WindowNameAndLevel) {
  // Each case runs two calls: one with name and psll, whose console is checked, and one with the
  // same_as pair, whose outputs must equal those of the first. This shows which window was really
  // used, which the console alone does not tell.
  struct Case {
    std::string name;
    double psll;
    std::string line; /* window line and type line */
    std::string same_as_name;
    double same_as_psll;
  };
  // The name is matched with regard to case: Kaiser gives type -2, while kaiser gives -1 like any
  // unknown name. With -1 the level picks a flat-top window that reaches it: 100.7 gives HFT116D,
  // 120 is beyond that one's 116.8 and gives HFT144D, and 0.5 gives HFT90D. The name of 99
  // characters is the longest accepted.
  const Case cases[] = {
      {"Kaiser", 99.9, "*** window: Kaiser with psll=99.000000\n*** got window type: -2\n",
       "Kaiser", 99.0},
      {"kaiser", 120, "*** window: kaiser with psll=120.000000\n*** got window type: -1\n",
       "HFT144D", 144.1},
      {"Flattop", 100.7, "*** window: Flattop with psll=100.000000\n*** got window type: -1\n",
       "HFT116D", 116.8},
      {"HFT248D", 248.4, "*** window: HFT248D with psll=248.000000\n*** got window type: 30\n",
       "HFT248D", 248.4},
      {std::string(99, 'w'), 0.5,
       "*** window: " + std::string(99, 'w') + " with psll=0.000000\n*** got window type: -1\n",
       "HFT90D", 90.2},
  };
  for (const Case &c : cases) {
    Inputs in, same;
    in.in[6] = lpsd_test::hand_struct(c.name, c.psll);
    same.in[6] = lpsd_test::hand_struct(c.same_as_name, c.same_as_psll);
    CallResult r = clean_call(core(), 3, in.list());
    CallResult s = clean_call(core(), 3, same.list());
    ASSERT_TRUE(r.ok && s.ok) << c.name << ": " << r.error << s.error;
    // The pieces are searched for as one string, so nothing may be printed between the size line,
    // the window lines and the start line.
    EXPECT_NE(r.console.find("*** nx = 1000, nf = 10\n" + c.line + kStart), std::string::npos)
        << r.console;
    for (size_t o = 0; o < 3; ++o)
      EXPECT_EQ(lpsd_test::first_difference(zhost::values(r.out(o)), zhost::values(s.out(o))), -1)
          << c.name;
  }
  /* The level is truncated before the design: 99.9 designs for 99. */
  Inputs a, b;
  // Both levels truncate to 99, so a and b must agree although an untruncated design would see two
  // different levels. The third structure comes from the other helper with the same 99.9 and must
  // also agree, so the result does not depend on which helper filled the fields.
  a.in[6] = lpsd_test::hand_struct("Kaiser", 99.9);
  b.in[6] = lpsd_test::hand_struct("Kaiser", 99.95);
  CallResult ra = clean_call(core(), 3, a.list()), rb = clean_call(core(), 3, b.list());
  const double lvl = 99.9;
  Inputs c;
  c.in[6] = lpsd_test::specwin_struct("Kaiser", 16, &lvl);
  CallResult rc = clean_call(core(), 3, c.list());
  EXPECT_EQ(lpsd_test::first_difference(zhost::values(ra.out(0)), zhost::values(rb.out(0))), -1);
  EXPECT_EQ(lpsd_test::first_difference(zhost::values(ra.out(0)), zhost::values(rc.out(0))), -1);
}

TEST(LpsdGateway, WindowRequestsTheLibraryRefuses) {
  // The limits apply to the truncated level: Kaiser 24.9 becomes 24, below the lowest design at
  // 25, and 251 is above the highest at 250. The other names go by level alone, and 249 is already
  // more than any window offered to them reaches.
  for (const auto &w : std::vector<std::pair<std::string, double>>{{"Kaiser", 24.9},
                                                                   {"Kaiser", 20},
                                                                   {"Kaiser", 251},
                                                                   {"Flattop", 249},
                                                                   {"Flattop", 250},
                                                                   {"anything else", 300}}) {
    Inputs in;
    in.in[6] = lpsd_test::hand_struct(w.first, w.second);
    CallResult r = clean_call(core(), 3, in.list());
    EXPECT_FALSE(r.ok) << w.first << " " << w.second;
    EXPECT_EQ(r.error, "### Error creating window. Call to set_window failed.");
    EXPECT_EQ(r.error_id, "zumka:lpsd_core:windowFailed");
    EXPECT_NE(r.console.find(kStart), std::string::npos) << "refused inside lpsd";
  }
  /* The bounds themselves are designs (250.9 truncates to 250). */
  for (double level : {25.0, 250.9}) {
    Inputs in;
    in.in[6] = lpsd_test::hand_struct("Kaiser", level);
    EXPECT_TRUE(clean_call(core(), 3, in.list()).ok) << level;
  }
}

/* Every refused input: its message, and lpsd never starts. */
TEST(LpsdGateway, BadInputsAreRefusedBeforeTheCore) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The array has the right ten elements, so being complex is its one fault.
  auto complex_row = [] {
    Array a(mxCreateDoubleMatrix(1, 10, mxCOMPLEX));
    return a;
  };
  // Starts from a valid structure and replaces one field, moving the new array into it, so the
  // structure owns the field afterwards. with_psll does the same for the level.
  auto with_name = [](Array name) {
    Array s = lpsd_test::hand_struct("Hanning", 31.5);
    zhost::set_field(s.get(), 0, "name", std::move(name));
    return s;
  };
  auto with_psll = [](Array psll) {
    Array s = lpsd_test::hand_struct("Hanning", 31.5);
    zhost::set_field(s.get(), 0, "psll", std::move(psll));
    return s;
  };
  auto row_of = [](size_t n, double v) { return zhost::row(std::vector<double>(n, v)); };
  // at counts from 0 but the messages count from 1, so L_with(2, 0.49) is reported as L(3). The
  // other nine lengths stay at 100, which is valid for 1000 samples.
  auto L_with = [](size_t at, double v) {
    std::vector<double> L(10, 100.0);
    L[at] = v;
    return zhost::row(L);
  };
  struct Case {
    size_t input; /* 0-based position replaced */
    // A function rather than an array, so each bad input is built only when its case runs.
    std::function<Array()> make;
    std::string error;
    std::string what; /* the identifier is zumka:lpsd_core:<what> */
  };
  // Two conversions are at work. fs is truncated, so 0.99 becomes 0 and is too small, and 3e9 does
  // not fit 32 bits. Lengths are rounded, so 0.49 becomes 0 and 1000.5 becomes 1001, one more than
  // nx. The messages quote the value as given, and are compared in full.
  const std::vector<Case> cases = {
      {0, [] { return zhost::str("abc"); }, "### input 1 (x) must be a real double array.",
       "badInput"},
      {1, [] { return zhost::str("1000"); }, "### input 2 (fs) must be a real double array.",
       "badInput"},
      {2, complex_row, "### input 3 (f) must be a real double array.", "badInput"},
      {3, [] { return zhost::struct_array(1, 1, {"a"}); },
       "### input 4 (r) must be a real double array.", "badInput"},
      {4, [] { return Array(mxCreateLogicalMatrix(1, 10)); },
       "### input 5 (m) must be a real double array.", "badInput"},
      {5, [] { return Array(mxCreateNumericMatrix(1, 10, mxINT32_CLASS, mxREAL)); },
       "### input 6 (L) must be a real double array.", "badInput"},
      {1, [] { return zhost::empty(); }, "### fs is empty.", "badFs"},
      {1, [=] { return zhost::num(nan); }, "### fs is not a number.", "badFs"},
      {1, [] { return zhost::num(0.99); },
       "### fs = 0.99 is below 1 after truncation toward zero; it must be at least 1.", "badFs"},
      {1, [] { return zhost::num(-4); },
       "### fs = -4 is below 1 after truncation toward zero; it must be at least 1.", "badFs"},
      {1, [=] { return zhost::num(-inf); },
       "### fs = -inf is below 1 after truncation toward zero; it must be at least 1.", "badFs"},
      {1, [] { return zhost::num(3e9); },
       "### fs = 3e+09 is too large: after truncation toward zero it must fit a 32-bit integer.",
       "badFs"},
      {1, [=] { return zhost::num(inf); },
       "### fs = inf is too large: after truncation toward zero it must fit a 32-bit integer.",
       "badFs"},
      {4, [=] { return row_of(9, 1.0); }, "### m has 9 values, fewer than the 10 frequencies of f.",
       "badPlan"},
      {5, [=] { return row_of(0, 1.0); }, "### L has 0 values, fewer than the 10 frequencies of f.",
       "badPlan"},
      {5, [=] { return L_with(2, 0.49); },
       "### L(3) = 0.49 rounds to 0; segment lengths must round to 1..nx = 1000.", "badPlan"},
      {5, [=] { return L_with(9, 1000.5); },
       "### L(10) = 1000.5 rounds to 1001; segment lengths must round to 1..nx = 1000.", "badPlan"},
      {5, [=] { return L_with(0, -3); },
       "### L(1) = -3 rounds to -3; segment lengths must round to 1..nx = 1000.", "badPlan"},
      {5, [=] { return L_with(4, nan); },
       "### L(5) = nan is not finite; segment lengths must round to 1..nx = 1000.", "badPlan"},
      {5, [=] { return L_with(4, inf); },
       "### L(5) = inf is not finite; segment lengths must round to 1..nx = 1000.", "badPlan"},
      {6,
       [] {
         // All eleven fields are named so that the field count passes; the refusal then comes from
         // the array having no element to read.
         return zhost::struct_array(0, 0,
                                    {"name", "alpha", "psll", "rov", "nenbw", "w3db", "flatness",
                                     "ws", "ws2", "nfft", "win"});
       },
       "### the window structure is empty.", "badWindow"},
      {6, [=] { return with_name(zhost::num(3)); },
       "### the window name (field 'name') must be a character array.", "badWindow"},
      {6,
       [] {
         Array s = zhost::struct_array(1, 1,
                                       {"name", "alpha", "psll", "rov", "nenbw", "w3db", "flatness",
                                        "ws", "ws2", "nfft", "win"});
         // With a valid level in place, the missing name is the only thing left to refuse.
         zhost::set_field(s.get(), 0, "psll", zhost::num(31.5));
         return s; /* name left empty */
       },
       "### the window name (field 'name') must be a character array.", "badWindow"},
      {6, [=] { return with_name(zhost::str(std::string(100, 'a'))); },
       "### the window name has 100 characters; at most 99 are allowed.", "badWindow"},
      {6, [=] { return with_psll(zhost::empty()); },
       "### the window psll (field 'psll') must be a non-empty real double array.", "badWindow"},
      {6, [=] { return with_psll(zhost::str("31.5")); },
       "### the window psll (field 'psll') must be a non-empty real double array.", "badWindow"},
      {6, [=] { return with_psll(Array(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL))); },
       "### the window psll (field 'psll') must be a non-empty real double array.", "badWindow"},
      {6, [=] { return with_psll(zhost::num(nan)); }, "### the window psll = nan is not finite.",
       "badWindow"},
      {6, [=] { return with_psll(zhost::num(-inf)); }, "### the window psll = -inf is not finite.",
       "badWindow"},
  };
  for (const Case &c : cases) {
    // Fresh inputs for each case, so that exactly one position differs from the valid call.
    Inputs in;
    in.in[c.input] = c.make();
    CallResult r = clean_call(core(), 3, in.list());
    EXPECT_FALSE(r.ok) << c.error;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.error_id, "zumka:lpsd_core:" + c.what) << c.error;
    EXPECT_EQ(r.console.find(kStart), std::string::npos) << c.error;
    // A refused call leaves none of its three outputs set.
    EXPECT_EQ(r.missing_outputs(3), 3u) << c.error;
  }
  /* Fields are read by number, not by name: an 11-field structure of other
     names is refused on its first field, which is empty. */
  Inputs in;
  Array odd = zhost::struct_array(1, 1, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"});
  in.in[6] = std::move(odd);
  CallResult r = clean_call(core(), 3, in.list());
  EXPECT_EQ(r.error, "### the window name (field 'name') must be a character array.");
  EXPECT_EQ(r.error_id, "zumka:lpsd_core:badWindow");
}

/* Every host allocation failing in turn: its message, nothing left over. */
TEST(LpsdGateway, AllocationFailures) {
  // Entry k - 1 is the message when the k-th allocation fails, so the table follows the order in
  // which a call allocates. Changing that order, or adding an allocation, means changing this
  // table and the loop bounds with it.
  const std::string expected[] = {
      "### unable to read the window name.", /* mxArrayToString */
      "### error allocating S memory",
      "### error allocating Sxx memory",
      "### error allocating enbw memory",
      "### error allocating exponent memory", /* the core's one workspace */
  };
  Inputs in;
  // Taken after the inputs are built, so their own blocks are part of the baseline and are not
  // mistaken for leftovers.
  const size_t live_before = zhost::live_blocks();
  for (size_t k = 1; k <= 6; ++k) {
    zhost::fail_allocation_after(k);
    CallResult r = clean_call(core(), 3, in.list());
    // Disarms the countdown. In the last round the call takes only five blocks and the sixth
    // failure is still pending; left armed, it would strike a later allocation outside the call.
    zhost::fail_allocation_after(0);
    if (k <= 5) {
      EXPECT_FALSE(r.ok) << k;
      EXPECT_EQ(r.error, expected[k - 1]) << k;
      EXPECT_EQ(r.error_id, "zumka:lpsd_core:outOfMemory") << k;
      // Before the k-th allocation fails, k - 1 have succeeded, and the host must release at least
      // those: with k = 3, the window name and S.
      EXPECT_GE(r.blocks_released, k - 1) << k;
    } else {
      EXPECT_TRUE(r.ok) << "the gateway and lpsd take five blocks: " << r.error;
    }
  }
  // Each result is destroyed at the end of its round, including the outputs of the one successful
  // call, so the count must be back at the baseline exactly.
  EXPECT_EQ(zhost::live_blocks(), live_before);
}

} /* namespace */

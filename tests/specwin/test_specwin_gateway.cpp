/* The zumka_specwin plug-in as a MATLAB user meets it, through zhost. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "specwin.h"
#include "zhost.h"

using zhost::Array;
using zhost::CallResult;

namespace {

// The plug-in is loaded at the first call, and the same instance then serves all the tests here,
// so whatever state it keeps carries over from one test to the next.
const zhost::Plugin &plugin() {
  static zhost::Plugin p("zumka_specwin");
  return p;
}

// Runs the gateway and checks what must hold whether the call succeeds or fails: no leaked arrays,
// no bad frees, untouched inputs and no C++ exception. Judging r.ok, the error and the console is
// left to the caller. The checks are EXPECT because gtest's ASSERT macros need a function that
// returns void.
CallResult call(int nlhs, const std::vector<const mxArray *> &in) {
  CallResult r = plugin().call(nlhs, in);
  EXPECT_EQ(r.arrays_leaked, 0u);
  EXPECT_EQ(r.bad_frees, 0u);
  EXPECT_FALSE(r.inputs_modified);
  EXPECT_TRUE(r.exception.empty()) << r.exception;
  return r;
}

// The names are taken from the library's catalogue in its own order, so a window added there needs
// no change here. The result is compared with the whole console text, so each space and newline
// counts.
std::string usage_text() {
  std::string u =
      "zumka_specwin version 1.0\n"
      "function types = zumka_specwin();\n"
      "           win = zumka_specwin(type, nfft);\n"
      "           win = zumka_specwin('Kaiser', nfft, psll);\n"
      "           win = zumka_specwin('Flattop', nfft, psll);\n"
      "\n\nStandard windows:\n";
  for (int i = 0; i < getNwins(); ++i) u += std::string("   ") + winName(i) + "\n";
  return u + "\n\n";
}

double scalar(const mxArray *s, const char *name) {
  const mxArray *f = zhost::field(s, name);
  EXPECT_NE(f, nullptr) << name;
  EXPECT_EQ(mxGetNumberOfElements(f), 1u) << name;
  return f ? mxGetScalar(f) : NAN;
}

/* The library's own window for the same request, to compare bit for bit. */
specwin library_window(int type, double level, int nfft) {
  // The window is returned by value, but its samples are not copied with it: the caller owns w.win
  // and must pass it to std::free.
  specwin w;
  // The number returned can differ from the type asked for: a flat-top request, type -1, at level
  // 120 settles on HFT144D. That is why makewin below gets no and not type.
  int no = set_window(&w.win_alpha, type, level, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db,
                      &w.flatness);
  EXPECT_GT(no, -9);
  w.nfft = nfft;
  w.win = nullptr;
  EXPECT_EQ(makewin(&w, 0, no), 0);
  return w;
}

// A failed ASSERT leaves only this helper. The calling test goes on and still frees w.win.
void expect_same_window(const mxArray *s, const specwin &w) {
  const std::vector<std::string> names = {"name",     "alpha", "psll", "rov",  "nenbw", "w3db",
                                          "flatness", "ws",    "ws2",  "nfft", "win"};
  // The order of the names matters as well as their presence, since the loop below reads fields by
  // number: 0 is the name, 1 to 9 are the numeric fields in the order of expect, and 10 is win.
  ASSERT_EQ(zhost::field_names(s), names);
  EXPECT_EQ(mxGetNumberOfElements(s), 1u);
  EXPECT_EQ(zhost::string_of(zhost::field(s, "name")), std::string(w.name));
  const double expect[] = {w.win_alpha, w.psll, w.rov, w.nenbw,       w.w3db,
                           w.flatness,  w.ws,   w.ws2, double(w.nfft)};
  for (int f = 1; f <= 9; ++f) {
    // Comparing the eight bytes instead of the values tells 0.0 from -0.0 and shows a difference
    // in the last bit. Field 1, alpha, goes with expect[0], and field 9, nfft, with expect[8].
    EXPECT_EQ(std::memcmp(&expect[f - 1], mxGetPr(mxGetFieldByNumber(s, 0, f)), 8), 0)
        << names[f] << ": " << mxGetScalar(mxGetFieldByNumber(s, 0, f)) << " vs " << expect[f - 1];
  }
  const mxArray *win = zhost::field(s, "win");
  // The shape is asserted first because the memcmp below reads nfft * 8 bytes from both sides and
  // would run past the end of a shorter array.
  ASSERT_EQ(mxGetM(win), 1u);
  ASSERT_EQ(mxGetN(win), size_t(w.nfft));
  EXPECT_EQ(std::memcmp(mxGetPr(win), w.win, size_t(w.nfft) * 8), 0);
}

} /* namespace */

TEST(SpecwinGateway, ExportsVersion) { EXPECT_EQ(plugin().version(), "MATLAB R14 native"); }

TEST(SpecwinGateway, WrongCountsPrintUsage) {
  auto t = zhost::str("Hanning");
  auto n = zhost::num(8);
  // A valid call has exactly one output, and either no input or at least two. The table breaks one
  // condition at a time: no output or two outputs with inputs that would otherwise do, and one
  // output with the type alone.
  struct Case {
    int nlhs;
    std::vector<const mxArray *> in;
  } cases[] = {{0, {}}, {0, {t.get(), n.get()}}, {1, {t.get()}}, {2, {}}, {2, {t.get(), n.get()}}};
  for (const auto &c : cases) {
    auto r = call(c.nlhs, c.in);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "### incorrect usage");
    EXPECT_EQ(r.error_id, "zumka:specwin:usage");
    EXPECT_EQ(r.console, usage_text());
  }
}

TEST(SpecwinGateway, NameList) {
  auto r = call(1, {});
  ASSERT_TRUE(r.ok) << r.error;
  const mxArray *m = r.out(0);
  // The size is asserted before any row is indexed. The width of 11 is the length of
  // "Rectangular"; shorter names are filled up to it.
  ASSERT_EQ(mxGetM(m), 31u);
  ASSERT_EQ(mxGetN(m), 11u);
  auto rows = zhost::rows_of(m);
  EXPECT_EQ(rows[0], "Rectangular");
  EXPECT_EQ(rows[3], "Hanning    ");
  EXPECT_EQ(rows[30], "HFT248D    ");
  for (int i = 0; i < 31; ++i) {
    std::string name = winName(i);
    // "Hanning" has 7 characters and so gets 4 spaces. The subtraction is unsigned, so a catalogue
    // name longer than 11 would make it wrap to a huge count.
    EXPECT_EQ(rows[size_t(i)], name + std::string(11 - name.size(), ' '));
  }
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.blocks_released, 0u) << "the gateway frees its name buffers";
}

TEST(SpecwinGateway, AllocationFailures) {
  auto t = zhost::str("Hanning");
  auto n = zhost::num(8);
  // With fail_after = N the Nth allocation fails, which leaves N - 1 blocks for the host to
  // release. For the name list the first allocation is the string array, so 5 fails on a later
  // name buffer with 4 blocks already taken.
  struct Case {
    size_t fail_after;
    std::vector<const mxArray *> in;
    const char *error;
    size_t blocks_released; /* the name buffers taken before the failure */
  } cases[] = {
      {1, {}, "### unable to allocate string array.", 0},
      {5, {}, "### unable to allocate string memory.", 4},
      {1, {t.get(), n.get()}, "### unable to allocate string memory.", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fail_after);
    // This is set just before the call, when the inputs already exist, so that the count starts
    // with the gateway's own allocations.
    zhost::fail_allocation_after(c.fail_after);
    auto r = call(1, c.in);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.error_id, "zumka:specwin:outOfMemory");
    EXPECT_EQ(r.blocks_released, c.blocks_released);
  }
  // Without this reset the setting of the last case could reach into the tests that follow.
  zhost::fail_allocation_after(0);
}

TEST(SpecwinGateway, HanningFour) {
  auto t = zhost::str("Hanning");
  auto n = zhost::num(4);
  auto r = call(1, {t.get(), n.get()});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.console, "* window type: Hanning\n* nfft: 4\n* got 0 from makewin()\n");
  EXPECT_EQ(r.blocks_released, 1u) << "the type buffer is left to the host";
  const mxArray *s = r.out(0);
  auto win = zhost::values(zhost::field(s, "win"));
  ASSERT_EQ(win.size(), 4u);
  // These are the samples of the periodic form, 0.5 * (1 - cos(2 pi j / 4)); a symmetric window
  // would end in 0 instead. They give ws = 0.5 + 1 + 0.5 = 2, ws2 = 0.25 + 1 + 0.25 = 1.5 and
  // nenbw = 4 * 1.5 / 2^2 = 1.5.
  const double expect[] = {0, 0.5, 1, 0.5};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(win[size_t(i)], expect[i], 1e-15);
  EXPECT_NEAR(scalar(s, "ws"), 2, 1e-15);
  EXPECT_NEAR(scalar(s, "ws2"), 1.5, 1e-15);
  EXPECT_NEAR(scalar(s, "nenbw"), 1.5, 1e-15);
  EXPECT_EQ(scalar(s, "nfft"), 4);
  // Alpha, psll, rov, w3db and flatness come from set_window before any sample is made, so they
  // are compared exactly, whereas the sums above are allowed a rounding error.
  EXPECT_EQ(scalar(s, "alpha"), 0);
  EXPECT_EQ(scalar(s, "psll"), 31.5);
  EXPECT_EQ(scalar(s, "rov"), 50);
  EXPECT_EQ(scalar(s, "w3db"), 1.4382);
  EXPECT_EQ(scalar(s, "flatness"), -1.4236);
  specwin w = library_window(3, 0, 4);
  expect_same_window(s, w);
  std::free(w.win);
}

/* Every way of asking for a window, against the library's own answer. */
TEST(SpecwinGateway, RequestsMatchTheLibrary) {
  // A lib_type of 0 or more is a catalogue index, -1 asks for a flat-top window by level and -2
  // for Kaiser. Names are case-sensitive, and an unknown one becomes a flat-top request at level 0
  // whatever level was passed, as "hanning" with 150 shows. A fourth argument makes the gateway
  // drop the level and use the default of 120.
  struct Case {
    std::vector<double> args; /* nfft [, level [, extra]] */
    const char *type;
    int lib_type;
    double lib_level;
    const char *name;
    const char *level_line; /* console line for the level, or "" */
  } cases[] = {
      {{5}, "Rectangular", 0, 0, "Rectangular", ""},
      {{1000}, "Flattop", -1, 120, "HFT144D", "* psll: 120 [DEFAULT]\n"},
      {{64, 0}, "Flattop", -1, 0, "HFT90D", "* psll: 0\n"},
      {{64, 90.2}, "Flattop", -1, 90.2, "HFT116D", "* psll: 90.2\n"},
      {{333, 25}, "Kaiser", -2, 25, "Kaiser", "* psll: 25\n"},
      {{334, 250}, "Kaiser", -2, 250, "Kaiser", "* psll: 250\n"},
      {{1024, 150}, "Kaiser", -2, 150, "Kaiser", "* psll: 150\n"},
      {{100}, "Kaiser", -2, 120, "Kaiser", "* psll: 120 [DEFAULT]\n"},
      {{100, 100, 0}, "Kaiser", -2, 120, "Kaiser", "* psll: 120 [DEFAULT]\n"},
      {{16}, "kaiser", -1, 0, "HFT90D", ""},
      {{16}, "KaiserX", -1, 0, "HFT90D", ""},
      {{16}, "", -1, 0, "HFT90D", ""},
      {{16, 150}, "hanning", -1, 0, "HFT90D", ""},
      {{77, 100}, "Hanning", 3, 0, "Hanning", ""},
      {{10.9}, "BH92", 10, 0, "BH92", ""},
      {{4097}, "HFT248D", 30, 0, "HFT248D", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.args[0]));
    auto t = zhost::str(c.type);
    // The handles in args keep the numbers alive while in holds bare pointers to them for the
    // call.
    std::vector<Array> args;
    std::vector<const mxArray *> in = {t.get()};
    for (double v : c.args) {
      args.push_back(zhost::num(v));
      in.push_back(args.back().get());
    }
    auto r = call(1, in);
    ASSERT_TRUE(r.ok) << r.error;
    // The cast truncates as the gateway does, so 10.9 asks for 10 samples.
    int nfft = int(c.args[0]);
    EXPECT_EQ(r.console, std::string("* window type: ") + c.type +
                             "\n* nfft: " + std::to_string(nfft) + "\n" + c.level_line +
                             "* got 0 from makewin()\n");
    specwin w = library_window(c.lib_type, c.lib_level, nfft);
    EXPECT_STREQ(w.name, c.name);
    expect_same_window(r.out(0), w);
    std::free(w.win);
    /* Only a name outside the catalogue warns, once, naming what it got. */
    const bool unknown = c.lib_type == -1 && std::strcmp(c.type, "Flattop") != 0;
    ASSERT_EQ(r.warnings.size(), unknown ? 1u : 0u);
    if (unknown) {
      EXPECT_EQ(r.warning_ids[0], "zumka:specwin:unknownName");
      EXPECT_NE(r.warnings[0].find(std::string("'") + c.type +
                                   "' is no window name: it gives "
                                   "the flat-top window HFT90D; the closest name"),
                std::string::npos)
          << r.warnings[0];
    }
  }
}

/* The names the warning suggests. */
TEST(SpecwinGateway, UnknownNameWarningSuggestsTheClosestNames) {
  // Expected names are listed in the order of the message, nearest first. "Nutall4" becomes
  // Nuttall4 with one added letter, while Nuttall3 and Nuttall4a each take two edits.
  struct Case {
    const char *type;
    const char *closest;
  } cases[] = {
      {"hann", "'Hanning'"}, /* a prefix */
      {"hamm", "'Hamming'"},
      {"hanning", "'Hanning'"}, /* case only: that name alone */
      {"HANNING", "'Hanning'"},
      {"kaiser", "'Kaiser'"},
      {"flattop", "'Flattop'"},
      {"hft248", "'HFT248D'"},
      {"Nuttall", "'Nuttall3', 'Nuttall4', 'Nuttall3a'"}, /* at most three */
      {"", "'Rectangular', 'Welch', 'Bartlett'"},         /* every name begins with "" */
      {"rect", "'Rectangular'"},
      {"HFT9", "'HFT90D', 'HFT95'"},
      {"Hamning", "'Hanning', 'Hamming'"},                /* one edit each */
      {"HFT248E", "'HFT248D'"},                           /* one edit; the next has three */
      {"Nutall4", "'Nuttall4', 'Nuttall3', 'Nuttall4a'"}, /* one, then two edits */
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    auto t = zhost::str(c.type);
    auto n = zhost::num(8);
    auto r = call(1, {t.get(), n.get()});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    const std::string &w = r.warnings[0];
    // A comma in the expected list selects the plural wording. Because the tail starts with that
    // wording and must end the message, a name too many, too few or out of order fails.
    const std::string tail = std::string(std::strchr(c.closest, ',') ? "the closest names are "
                                                                     : "the closest name is ") +
                             c.closest;
    // The length is tested first because the unsigned subtraction in the next operand would wrap
    // for a message shorter than the tail.
    EXPECT_TRUE(w.size() >= tail.size() &&
                w.compare(w.size() - tail.size(), tail.size(), tail) == 0)
        << w;
  }
  /* A long name is cut in the message, not in the lookup. */
  auto t = zhost::str(std::string(5000, 'x'));
  auto n = zhost::num(8);
  auto r = call(1, {t.get(), n.get()});
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].find(std::string("'") + std::string(60, 'x') + "...' is no window name"),
            0u)
      << r.warnings[0].substr(0, 100);
}

TEST(SpecwinGateway, LevelsTheLibraryRefuses) {
  // Both Kaiser limits are themselves valid: 25 and 250 are accepted in RequestsMatchTheLibrary,
  // so 20 and 250.0000001 lie outside. A null stderr_text means that only the start of the message
  // is checked.
  struct Case {
    const char *type;
    double level;
    const char *stderr_text;
  } cases[] = {
      {"Flattop", 250, "### set_window:  no matching flat-top window found.\n"},
      {"Flattop", 248.4, "### set_window:  no matching flat-top window found.\n"},
      {"Kaiser", 20, "### set_window:  Kaiser window requested PSLL outside range 25..250\n"},
      {"Kaiser", 250.0000001,
       "### set_window:  Kaiser window requested PSLL outside range 25..250\n"},
      {"Kaiser", INFINITY, "### set_window:  Kaiser window requested PSLL outside range 25..250\n"},
      {"Kaiser", NAN, nullptr},
      {"Flattop", NAN, nullptr},
      {"Flattop", INFINITY, "### set_window:  no matching flat-top window found.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.level));
    auto t = zhost::str(c.type);
    auto n = zhost::num(64);
    auto l = zhost::num(c.level);
    // The capture has to begin before the call and be collected in the same round, as gtest allows
    // only one stderr capture at a time.
    testing::internal::CaptureStderr();
    auto r = call(1, {t.get(), n.get(), l.get()});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "### Error creating window. Call to set_window failed.");
    EXPECT_EQ(r.error_id, "zumka:specwin:windowFailed");
    if (c.stderr_text)
      EXPECT_EQ(err, c.stderr_text);
    else
      EXPECT_EQ(err.rfind("### set_window:", 0), 0u) << err;
  }
}

TEST(SpecwinGateway, BadInputsEndInErrors) {
  auto t = zhost::str("Hanning");
  auto ok_n = zhost::num(8);
  zhost::Array i32(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL));
  static_cast<int32_t *>(mxGetData(i32.get()))[0] = 8;
  zhost::Array cell(mxCreateCellMatrix(1, 1));
  auto s = zhost::struct_array(1, 1, {"x"});
  const std::string range = "### nfft must be a finite number from 1 to 2147483647.";
  const std::string type = "zumka:specwin:badInput", nfft = "zumka:specwin:badNfft";
  struct Case {
    Array first, second;
    std::string error, id;
    std::string console;
  };
  std::vector<Case> cases;
  // Each case owns its two arrays, so they are moved in, and cell and s are copied for each use.
  auto add = [&](Array a, Array b, std::string e, std::string id, std::string con) {
    cases.push_back({std::move(a), std::move(b), std::move(e), std::move(id), std::move(con)});
  };
  // The type is checked before anything is printed, so these cases expect an empty console. The
  // row {72, 97} holds the character codes of "Ha", but as doubles it is still no string.
  add(zhost::num(3), zhost::num(8), "### the window type must be a string.", type, "");
  add(zhost::row({72, 97}), zhost::num(8), "### the window type must be a string.", type, "");
  add(zhost::copy(cell.get()), zhost::num(8), "### the window type must be a string.", type, "");
  const std::string line = "* window type: Hanning\n";
  // From here on the type is good and its line has been printed before nfft is looked at.
  add(zhost::str("Hanning"), zhost::empty(), "### nfft must be a number.", nfft, line);
  add(zhost::str("Hanning"), zhost::str("8"), "### nfft must be a number.", nfft, line);
  add(zhost::str("Hanning"), zhost::copy(cell.get()), "### nfft must be a number.", nfft, line);
  add(zhost::str("Hanning"), zhost::copy(s.get()), "### nfft must be a number.", nfft, line);
  add(zhost::str("Hanning"), zhost::num(NAN), range, nfft, line);
  add(zhost::str("Hanning"), zhost::num(INFINITY), range, nfft, line);
  add(zhost::str("Hanning"), zhost::num(-INFINITY), range, nfft, line);
  // This is 2^31, one more than the largest int32_t. Values that do not fit that type, NaN and the
  // infinities included, are refused before the nfft line is printed.
  add(zhost::str("Hanning"), zhost::num(2147483648.0), range, nfft, line);
  add(zhost::str("Hanning"), zhost::num(-3e9), range, nfft, line);
  // Values that fit are truncated and printed before the range check, so 0.99 shows as 0 and -3.7
  // as -3 ahead of the same error.
  add(zhost::str("Hanning"), zhost::num(0), range, nfft, line + "* nfft: 0\n");
  add(zhost::str("Hanning"), zhost::num(0.99), range, nfft, line + "* nfft: 0\n");
  add(zhost::str("Hanning"), zhost::num(-3.7), range, nfft, line + "* nfft: -3\n");
  for (const auto &c : cases) {
    auto r = call(1, {c.first.get(), c.second.get()});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.error_id, c.id) << c.error;
    EXPECT_EQ(r.console, c.console);
  }
  /* A level that is no number. */
  auto k = zhost::str("Kaiser");
  // Both arrays are released from their handles when the list is built, and each is taken over
  // again by owned in its own round. The body uses EXPECT only, so a failure does not end the loop
  // before the second array has an owner.
  for (const mxArray *level : {zhost::empty().release(), zhost::str("100").release()}) {
    Array owned(const_cast<mxArray *>(level));
    auto r = call(1, {k.get(), ok_n.get(), level});
    EXPECT_EQ(r.error, "### psll must be a number.");
    EXPECT_EQ(r.error_id, "zumka:specwin:badPsll");
  }
  /* Other numeric classes are numbers. */
  auto r = call(1, {t.get(), i32.get()});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(mxGetN(zhost::field(r.out(0), "win")), 8u);
}

TEST(SpecwinGateway, LargeWindowHasNoLeaksAndExactSamples) {
  auto t = zhost::str("Kaiser");
  auto n = zhost::num(100000);
  auto l = zhost::num(200);
  // The count is taken with the three inputs alive, and they still are at the second count. The
  // inner block destroys r and its output struct in between, so any difference is an array left
  // behind.
  size_t before = zhost::live_arrays();
  {
    auto r = call(1, {t.get(), n.get(), l.get()});
    ASSERT_TRUE(r.ok);
    specwin w = library_window(-2, 200, 100000);
    expect_same_window(r.out(0), w);
    std::free(w.win);
  }
  EXPECT_EQ(zhost::live_arrays(), before);
}

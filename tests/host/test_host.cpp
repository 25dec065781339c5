/*
 * Checks the host itself by letting the probe plug-in act in a chosen way and reading the result
 * of the call. The helper run turns an action name into the only input; tests that need more
 * inputs call the plug-in directly. Several tests count live blocks or arrays before a call and
 * again afterwards, so that whatever the plug-in left behind must be gone. The last test needs no
 * plug-in and tries the array functions on arrays it makes itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zhost.h"

using zhost::Plugin;

namespace {

// Loaded on first use and then shared by the tests, so one plug-in serves many calls.
const Plugin &probe() {
  static Plugin p("host_probe");
  return p;
}

zhost::CallResult run(const char *action, int nlhs = 1) {
  auto a = zhost::str(action);
  return probe().call(nlhs, {a.get()});
}

} /* namespace */

TEST(Host, LoadsPluginAndVersion) {
  EXPECT_EQ(probe().version(), "MATLAB R14 native");
  EXPECT_THROW(Plugin("no_such_plugin"), std::runtime_error);
}

TEST(Host, CapturesConsoleWarningsAndOutputs) {
  auto r = run("print", 0);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.console, "n=42 x\n");
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0], "careful");
  EXPECT_EQ(r.warnings[1], "level 3 of five");
  // A warning without an identifier still adds an empty one, so warnings and warning_ids stay
  // index for index.
  EXPECT_EQ(r.warning_ids, (std::vector<std::string>{"", "probe:warn:id"}));
  /* nlhs = 0 still gives one slot, as MATLAB does (for ans). */
  ASSERT_EQ(r.outputs.size(), 1u);
  EXPECT_EQ(zhost::values(r.out(0)), std::vector<double>{0.0});
}

TEST(Host, ReleasesBlocksTheGatewayKept) {
  size_t blocks = zhost::live_blocks();
  auto r = run("blocks");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.blocks_released, 2u); /* the kept block and the string copy */
  EXPECT_EQ(r.bad_frees, 0u);
  EXPECT_EQ(zhost::live_blocks(), blocks);
  EXPECT_EQ(zhost::string_of(r.out(0)), "done");
}

TEST(Host, ErrorEndsCallAndReleasesEverything) {
  size_t arrays = zhost::live_arrays();
  auto r = run("error");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "### failed");
  EXPECT_EQ(r.blocks_released, 1u);
  EXPECT_EQ(r.arrays_leaked, 0u); /* an output discarded by the error is no leak */
  EXPECT_EQ(r.out(0), nullptr);
  EXPECT_EQ(zhost::live_arrays(), arrays);
}

TEST(Host, ReportsLeakedTemporariesButKeepsStructureFields) {
  size_t arrays = zhost::live_arrays();
  {
    auto r = run("leak");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.arrays_leaked, 1u);
    EXPECT_EQ(zhost::values(zhost::field(r.out(0), "a")), std::vector<double>{7.0});
    // Counted while r still owns its output; the dropped 1 x 3 matrix is already gone. Leaving the
    // scope destroys r, and the count returns to its start.
    EXPECT_EQ(zhost::live_arrays(), arrays + 2); /* the struct and its field */
  }
  EXPECT_EQ(zhost::live_arrays(), arrays);
}

TEST(Host, NoticesWritesToInputsAndForeignFrees) {
  auto x = zhost::row({1, 2});
  auto a = zhost::str("scribble");
  auto r = probe().call(1, {a.get(), x.get()});
  EXPECT_TRUE(r.inputs_modified);
  EXPECT_EQ(run("badfree").bad_frees, 1u);
  // A later ordinary call reports false, so the flag belongs to one call and is not carried over.
  EXPECT_FALSE(run("print").inputs_modified);
}

TEST(Host, OutputOfOneCallIsInputOfTheNext) {
  auto a = zhost::str("echo");
  auto s = zhost::struct_array(1, 2, {"x", "y"});
  zhost::set_field(s.get(), 1, "y", zhost::row({3, 4}));
  auto r1 = probe().call(1, {a.get(), s.get()});
  ASSERT_TRUE(r1.ok);
  // r1 still owns the array passed here, so it has to outlive this call.
  auto r2 = probe().call(1, {a.get(), r1.out(0)});
  ASSERT_TRUE(r2.ok);
  const mxArray *out = r2.out(0);
  EXPECT_EQ(mxGetNumberOfElements(out), 2u);
  EXPECT_EQ(mxGetFieldByNumber(out, 0, 1), nullptr); /* never assigned: null */
  EXPECT_EQ(zhost::values(zhost::field(out, "y", 1)), (std::vector<double>{3, 4}));
}

TEST(Host, AllocationFailureInjection) {
  zhost::fail_allocation_after(1);
  auto r = run("nomem");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(zhost::values(r.out(0)), std::vector<double>{1.0});
  // No new failure is set, and the same action now gets its block: the injected failure is used up
  // by one call.
  EXPECT_EQ(zhost::values(run("nomem").out(0)), std::vector<double>{0.0});
}

TEST(Host, ArrayOperations) {
  const char *rows[] = {"ab", "cde"};
  zhost::Array m(mxCreateCharMatrixFromStrings(2, rows));
  EXPECT_EQ(zhost::rows_of(m.get()), (std::vector<std::string>{"ab ", "cde"}));
  char buf[4];
  // The shorter row is padded to "ab ", so the columns read a c, b d, blank e; four bytes hold
  // three of these characters and the terminator.
  EXPECT_EQ(mxGetString(m.get(), buf, 4), 1); /* six characters do not fit */
  EXPECT_STREQ(buf, "acb");                   /* column-major, as MATLAB copies */
  EXPECT_EQ(mxGetString(m.get(), buf, 0), 1);
  auto d = zhost::num(2.5);
  EXPECT_EQ(mxGetString(d.get(), buf, 4), 1);
  EXPECT_EQ(mxArrayToString(d.get()), nullptr);
  zhost::Array i32(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL));
  static_cast<int32_t *>(mxGetData(i32.get()))[0] = -7;
  EXPECT_EQ(mxGetScalar(i32.get()), -7.0);
  EXPECT_TRUE(mxIsNumeric(i32.get()));
  EXPECT_FALSE(mxIsDouble(i32.get()));
  EXPECT_EQ(mxGetScalar(zhost::empty().get()), 0.0);
  EXPECT_EQ(mxGetM(zhost::str("").get()), 0u) << "an empty string is 0 x 0";
  zhost::Array cell(mxCreateCellMatrix(1, 2));
  mxSetCell(cell.get(), 1, mxCreateDoubleScalar(1));
  EXPECT_EQ(mxGetCell(cell.get(), 0), nullptr);
  EXPECT_EQ(mxGetScalar(mxGetCell(cell.get(), 1)), 1.0);
  EXPECT_EQ(mxGetFieldByNumber(cell.get(), 0, 0), nullptr);
  EXPECT_EQ(mxGetNumberOfFields(cell.get()), 0);
}

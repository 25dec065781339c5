/*
 * Tests of the spectral window library against an independent reference
 * written out here per window: its own coefficient tables, its own angle
 * and cosine-sum evaluation, its own I0 and Kaiser fits and its own
 * synthesis loop (no library internals are used to build expected values).
 * Samples, sums and figures are compared bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bits.h"
#include "specwin_extended.h"
#include "specwin.h"
#include "specwin_internal.h"

namespace {

/* ======================================================================
 * Reference
 * ==================================================================== */
namespace ref {

/* Products with 2pi and pi held to 64 significant bits, rounded once to
   double. Where long double is the x87 format it is the reference (and an
   independent check of the library's products, also when the library is
   built with its emulation); elsewhere the emulation stands in, checked
   against x87 in test_extended. */
#if LDBL_MANT_DIG == 64
const long double kTwoPi = 6.283185307179586477L;
// The L suffix keeps the literal in long double; without it the digits would be rounded to the 53
// bits of a double before being stored here.
const long double kPi = 3.1415926535897932385L;
// Widening z is exact, so the product is formed with 64 significant bits and the outer cast brings
// it down to double. A plain double product can differ in the last bit, which the bit comparisons
// would report.
double two_pi_times(double z) { return (double)(kTwoPi * (long double)z); }
double pi_times(double t) { return (double)(kPi * (long double)t); }
// Evaluated left to right as (pi * a) * b, with the intermediate still in 64 bits. Rounding it to
// double in between, or multiplying a by b first, could change the last bit.
double pi_times2(double a, double b) { return (double)(kPi * (long double)a * (long double)b); }
#else
namespace ze = zumka_extended::emulated;
double two_pi_times(double z) { return ze::ext_to_double(ze::ext_mul(ze::ext_two_pi(), z)); }
double pi_times(double t) { return ze::ext_to_double(ze::ext_mul(ze::ext_pi(), t)); }
// The inner ext_mul result goes straight into the outer one without becoming a double, mirroring
// the order (pi * a) * b of the long double branch.
double pi_times2(double a, double b) {
  return ze::ext_to_double(ze::ext_mul(ze::ext_mul(ze::ext_pi(), a), b));
}
#endif

/* Cosine-sum coefficients c0, c1, ... per window. */
const std::map<std::string, std::vector<double>> &cosine_tables() {
  // Built on the first call and shared afterwards. Signs are stored with the coefficients, so
  // shape() just adds terms. Rows starting with 1.0 are scaled to c0 = 1 and peak above 4; the
  // other rows peak at or very near 1.
  static const std::map<std::string, std::vector<double>> t = {
      {"Hamming", {0.54, -0.46}},
      {"Nuttall3", {0.375, -0.5, 0.125}},
      {"Nuttall4", {0.3125, -0.46875, 0.1875, -0.03125}},
      {"Nuttall3a", {0.40897, -0.5, 0.09103}},
      {"Nuttall3b", {0.4243801, -0.4973406, 0.0782793}},
      {"Nuttall4a", {0.338946, -0.481973, 0.161054, -0.018027}},
      {"BH92", {0.35875, -0.48829, 0.14128, -0.01168}},
      {"Nuttall4b", {0.355768, -0.487396, 0.144232, -0.012604}},
      {"Nuttall4c", {0.3635819, -0.4891775, 0.1365995, -0.0106411}},
      {"SFT3F", {0.26526, -0.5, 0.23474}},
      {"SFT3M", {0.28235, -0.52105, 0.19659}},
      {"FTNI", {0.2810639, -0.5208972, 0.1980399}},
      {"SFT4F", {0.21706, -0.42103, 0.28294, -0.07897}},
      {"SFT5F", {0.1881, -0.36923, 0.28702, -0.13077, 0.02488}},
      {"SFT4M", {0.241906, -0.460841, 0.255381, -0.041872}},
      {"HFT70", {1.0, -1.90796, 1.07349, -0.18199}},
      {"FTSRS", {1.0, -1.93, 1.29, -0.388, 0.028}},
      {"SFT5M", {0.209671, -0.407331, 0.281225, -0.092669, 0.0091036}},
      {"HFT90D", {1.0, -1.942604, 1.340318, -0.440811, 0.043097}},
      {"HFT95", {1.0, -1.9383379, 1.3045202, -0.402827, 0.0350665}},
      {"HFT116D", {1.0, -1.9575375, 1.4780705, -0.6367431, 0.1228389, -0.0066288}},
      {"HFT144D", {1.0, -1.96760033, 1.57983607, -0.81123644, 0.22583558, -0.02773848, 0.0009036}},
      {"HFT169D",
       {1.0, -1.97441843, 1.65409889, -0.95788187, 0.3367342, -0.06364622, 0.00521942,
        -0.00010599}},
      {"HFT196D",
       {1.0, -1.97928042, 1.710288951, -1.081629853, 0.448734314, -0.112376628, 0.015122992,
        -0.000871252, 1.1896e-05}},
      {"HFT223D",
       {1.0, -1.98298997309, 1.75556083063, -1.19037717712, 0.56155440797, -0.17296769663,
        0.03233247087, -0.00324954578, 0.0001380104, -1.32725e-06}},
      {"HFT248D",
       {1.0, -1.985844164102, 1.791176438506, -1.282075284005, 0.667777530266, -0.240160796576,
        0.056656381764, -0.008134974479, 0.00062454465, -1.9808998e-05, 1.32974e-07}},
  };
  return t;
}

// Picks the formula by name; a name without its own branch must be a key of cosine_tables(), since
// at() throws otherwise. Results are compared bit for bit, so the order of the operations is part
// of the expected value: regrouping terms that are equal in algebra can change the last bit.
double shape(const std::string &name, double z) {
  if (name == "Rectangular") return 1.0;
  // A parabola centred on z = 0.5. For z = 0.25, t becomes 0.5 - 1 = -0.5 and the result is 1 -
  // 0.25 = 0.75.
  if (name == "Welch") {
    double t = z + z;
    t = t - 1.0;
    return 1.0 - t * t;
  }
  // A triangle without clamping: z = 0.7 gives x = 1.4 and returns 0.6, while z = 1.25 gives x =
  // 2.5 and returns -0.5. NaN fails the comparison and comes back through x.
  if (name == "Bartlett") {
    const double x = z + z;
    if (x > 1.0) return 2.0 - x;
    return x;
  }
  // The angle is measured from the middle of the window: t runs from -1 to 1 and is 0 at z = 0.5,
  // where the three cosines are all 1. That is why the coefficients here are all positive, unlike
  // the alternating signs of the tables.
  if (name == "FTHP") {
    double t = z + z;
    t = t - 1.0;
    const double th = pi_times(t);
    const double c1 = std::cos(th);
    // Doubling by addition is exact, whereas the factor 3.0 in the next line can round. Both start
    // from the already rounded th and not from a fresh extended product.
    const double c2 = std::cos(th + th);
    const double c3 = std::cos(th * 3.0);
    double s = 1.912510941 * c1;
    s = s + 1.0;
    s = s + 1.079173272 * c2;
    s = s + 0.1832630879 * c3;
    return s;
  }
  // The one extended-precision step for the remaining windows; the higher harmonics are multiples
  // of this rounded double, so its rounding carries into each of them.
  const double a = two_pi_times(z);
  if (name == "Hanning") {
    const double d = 1.0 - std::cos(a);
    return d * 0.5;
  }
  const std::vector<double> &c = cosine_tables().at(name);
  // The first harmonic is formed before the constant term is added, then the others follow in
  // ascending k. Floating-point addition is not associative, so this order fixes the last bits of
  // the sum.
  double s = c[1] * std::cos(a);
  s = s + c[0];
  for (size_t k = 2; k < c.size(); ++k) {
    double ak;
    // Both a + a and a * 2.0 are exact, so this branch does not alter the value; k = 3 is the
    // first multiple that can round.
    if (k == 2)
      ak = a + a;
    else
      ak = a * (double)k;
    s = s + c[k] * std::cos(ak);
  }
  return s;
}

/* I0 by the rational approximations; returns false when nothing would be
   written (NaN argument). */
bool calci0(double arg, int jint, double *out) {
  // Numerator coefficients, highest power first, for a degree 14 polynomial in x * x used below
  // 15. The jint argument selects the result: 1 gives I0(x), 2 gives exp(-|x|) * I0(x).
  static const double P[15] = {
      -5.2487866627945699800e-18, -1.5982226675653184646e-14, -2.6843448573468483278e-11,
      -3.0517226450451067446e-08, -2.5172644670688975051e-05, -1.5453977791786851041e-02,
      -7.0935347449210549190e+00, -2.4125195876041896775e+03, -5.9545626019847898221e+05,
      -1.0313066708737980747e+08, -1.1912746104985237192e+10, -8.4925101247114157499e+11,
      -3.2940087627407749166e+13, -5.5050369673018427753e+14, -2.2335582639474375249e+15};
  // Denominator of the same range, a degree 5 polynomial in x * x - 225. Its leading coefficient 1
  // is not stored, which is why evaluation starts with xx + Q[0].
  static const double Q[5] = {-3.7277560179962773046e+03, 6.5158506418655165707e+06,
                              -6.5626560740833869295e+09, 3.7604188704092954661e+12,
                              -9.7087946179594019126e+14};
  // Numerator for 15 and above, a degree 7 polynomial in 1/x - 1/15. PP[0] is used a second time
  // when the result is assembled.
  static const double PP[8] = {-3.9843750000000000000e-01, 2.9205384596336793945e+00,
                               -2.4708469169133954315e+00, 4.7914889422856814203e-01,
                               -3.7384991926068969150e-03, -2.6801520353328635310e-03,
                               9.9168777670983678974e-05,  -2.1877128189032726730e-06};
  // Denominator for 15 and above, also of degree 7 with an implied leading 1, hence seven stored
  // values against eight in PP.
  static const double QQ[7] = {-3.1446690275135491500e+01, 8.5539563258012929600e+01,
                               -6.0228002066743340583e+01, 1.3982595353892851542e+01,
                               -1.1151759188741312645e+00, 3.2547697594819615062e-02,
                               -5.5194330231005480228e-04};
  // Taking the magnitude makes the function even. A NaN stays NaN here, and each of the range
  // tests below is then false.
  const double x = std::fabs(arg);
  // I0(x) is about 1 + x * x / 4, and here the second term is below 1e-33, far under the
  // resolution of a double. The factor exp(-x) also rounds to 1, so both selectors share this
  // result.
  if (x < 5.55e-17) {
    *out = 1.0;
    return true;
  }
  // The bound is strict: exactly 15.0 belongs to the large-argument formula.
  if (x < 15.0) {
    double xx = x * x;
    double num = P[0];
    for (int i = 1; i < 15; ++i) num = num * xx + P[i];
    // The shift has to come after the numerator loop, because the numerator is a polynomial in x *
    // x and the denominator one in x * x - 225. For x = 5 they see 25 and -200.
    xx = xx - 225.0;
    double den = xx + Q[0];
    den = den * xx + Q[1];
    den = den * xx + Q[2];
    den = den * xx + Q[3];
    den = den * xx + Q[4];
    double r = num / den;
    if (jint == 2) r = r * std::exp(-x);
    *out = r;
    return true;
  }
  if (x >= 15.0) {
    // Past this bound the unscaled value no longer fits a double, so a large finite constant
    // stands in for it. Selector 2 skips the cap because the scaled function shrinks as x grows,
    // down to 0 for infinity.
    if (jint == 1 && x > 713.986) {
      *out = 1.79e308;
      return true;
    }
    // Maps the open-ended range onto a short interval: about 0 at x = 15, -0.0333 at x = 30, and
    // towards -0.0667 as x goes to infinity.
    const double xx = 1.0 / x - 0.06666666666666667;
    double num = PP[0];
    for (int i = 1; i < 8; ++i) num = num * xx + PP[i];
    double den = xx + QQ[0];
    for (int i = 1; i < 7; ++i) den = den * xx + QQ[i];
    double r = num / den;
    // The scaled form needs no exponential and so has no overflow case. Subtracting PP[0] =
    // -0.3984375 adds back the leading part of the limit 1/sqrt(2 pi), about 0.3989, with r
    // supplying the small remainder.
    if (jint == 2) {
      *out = (r - PP[0]) / std::sqrt(x);
      return true;
    }
    double ea, eb;
    // exp(x) itself overflows a little above 709 although I0 still fits, because of the division
    // by sqrt(x). From 698.986 on, the exponent is therefore lowered by 40 and eb, which is
    // exp(40), restores it.
    if (x <= 713.986 - 15.0) {
      ea = std::exp(x);
      eb = 1.0;
    } else {
      ea = std::exp(x - 40.0);
      eb = 2.3538526683702e+17;
    }
    // The two products are rounded separately before the subtraction; (r - PP[0]) * ea would round
    // differently. Multiplying by eb comes last, after the division by sqrt(x) has made room, so
    // the intermediate values stay finite.
    const double t1 = r * ea;
    const double t2 = PP[0] * ea;
    *out = ((t1 - t2) / std::sqrt(x)) * eb;
    return true;
  }
  // Reached just for NaN, with *out untouched.
  return false;
}

// Unscaled I0 by value. The preset 0.0 is what a NaN argument returns, because calci0 then writes
// nothing.
double i0(double x) {
  double r = 0.0;
  calci0(x, 1, &r);
  return r;
}

// Cubic in x, the level in units of 100 dB, nested so that the two highest coefficients combine
// first. At 100 dB x is 1 and the result is -0.4043118 + 4.71469 - 0.0821377, about 4.228.
double k_alpha(double psll) {
  const double x = psll / 100.0;
  const double x3 = x * 0.0889732 - 0.493285;
  return x * (x3 * x + 4.71469) - 0.0821377;
}
// The fit is made on a reciprocal: d is a cubic in alpha and the overlap in percent is 100 - 1/d.
// For alpha = 4, d is about 0.0306 and the result about 67.3. Nothing is clamped, so alpha = 0
// gives about -63.7.
double k_rov(double a) {
  const double d = a * ((a * 4.42204e-05 - 0.000925946) * a + 0.00912223) + 0.0061076;
  return -1.0 / d + 100.0;
}
// A plain cubic in nested form, in bins: alpha = 4 gives about 2.054, and alpha = 0 leaves the
// constant 0.768049.
double k_nenbw(double a) { return a * ((a * 0.000962211 - 0.0264817) * a + 0.411986) + 0.768049; }
// Same nesting as the noise bandwidth fit; alpha = 4 gives about 1.942 bins.
double k_w3db(double a) { return a * ((a * 0.00086012 - 0.0238342) * a + 0.377847) + 0.757185; }
// Negative reciprocal of a cubic, so the loss in dB moves towards zero as d grows: alpha = 4 gives
// d of about 1.268 and a flatness of about -0.789 dB.
double k_flatness(double a) {
  const double d = a * ((a * -0.000405621 + 0.00642551) * a + 0.262425) + 0.141273;
  return -1.0 / d;
}

// Expected output of one synthesis: the samples, their sum ws, the sum of their squares ws2, and
// the noise bandwidth in bins that follows from the two sums.
struct Window {
  std::vector<double> win;
  double ws, ws2, nenbw;
};

/* One sample j of an nfft-point window: catalogue name, or "Kaiser". */
double sample(const std::string &name, double alpha, int32_t j, int32_t nfft) {
  // Kaiser is the one window that depends on alpha; for a catalogue name the argument is ignored.
  if (name == "Kaiser") {
    const double jd = (double)j;
    // Runs from -1 at j = 0 to 0 at j = nfft / 2. With nfft = 8 and j = 2, x = 4/8 - 1 = -0.5 and
    // r = sqrt(0.75), about 0.866. As j < nfft, x * x does not exceed 1 and the root is real.
    const double x = (jd + jd) / (double)nfft - 1.0;
    const double r = std::sqrt(1.0 - x * x);
    // At j = 0, r is 0 and the sample is 1 / I0(pi * alpha). In the middle of an even length r is
    // 1, both arguments agree and the quotient is exactly 1.
    return i0(pi_times2(alpha, r)) / i0(pi_times(alpha));
  }
  // Dividing by nfft and not nfft - 1 gives the periodic form: z starts at 0 and stops one step
  // short of 1, so for nfft = 4 the points are 0, 0.25, 0.5 and 0.75.
  const double z = (double)j / (double)nfft;
  return shape(name, z);
}

/* The synthesis steps: first pass 0..m, then the second pass. */
Window make(const std::string &name, double alpha, int32_t nfft, bool half,
            std::vector<double> start = {}) {
  Window w;
  // In half mode the entries above nfft / 2 are not written and keep these initial values, zero
  // unless start is given. A non-empty start must be long enough for each index written below.
  w.win = start.empty() ? std::vector<double>((size_t)nfft, 0.0) : start;
  const int32_t m = nfft / 2;
  // The sums are accumulated in sample order across both passes. Another order, or compensated
  // summation, would alter the low bits that the tests compare.
  double sum = 0.0, sum2 = 0.0;
  // The middle index m is included, so an even length needs nothing beyond this pass for its peak.
  // With nfft = 5, m is 2 and three samples are made here, two in the next pass; with nfft = 1
  // this pass makes the single sample.
  for (int32_t j = 0; j <= m; ++j) {
    const double s = sample(name, alpha, j, nfft);
    w.win[(size_t)j] = s;
    sum = sum + s;
    sum2 = sum2 + s * s;
  }
  if (!half) {
    for (int32_t j = m + 1; j < nfft; ++j) {
      const double s = sample(name, alpha, j, nfft);
      w.win[(size_t)j] = s;
      sum = sum + s;
      sum2 = sum2 + s * s;
    }
  } else {
    // Counts the mirrored samples a second time without computing them. Index 0 and index m have
    // no mirror image: for nfft = 8 the first pass adds 0 to 4, and 1, 2, 3 then stand for 7, 6,
    // 5, making eight terms.
    for (int32_t j = 1; j <= m - 1; ++j) {
      const double s = w.win[(size_t)j];
      sum = sum + s;
      sum2 = sum2 + s * s;
    }
  }
  // Multiplication by the length comes before the division. For the four Hanning samples 0, 0.5,
  // 1, 0.5 this is 1.5 * 4 / (2 * 2) = 1.5 bins.
  w.nenbw = (sum2 * (double)nfft) / (sum * sum);
  w.ws = sum;
  w.ws2 = sum2;
  return w;
}

} /* namespace ref */

/* ======================================================================
 * Helpers
 * ==================================================================== */

using zumka_test::bits;

::testing::AssertionResult SameBits(const char *ea, const char *eb, double a, double b) {
  // Stricter than ==, as 0.0 and -0.0 count as different, but any two NaNs match whatever their
  // payload.
  if (bits(a) == bits(b) || (std::isnan(a) && std::isnan(b))) return ::testing::AssertionSuccess();
  char buf[200];
  // Seventeen significant digits tell any two doubles apart, and the hex form shows how many low
  // bits differ. A long expression text is cut at the buffer size.
  snprintf(buf, sizeof buf, "%s = %.17g (0x%016llx) vs %s = %.17g (0x%016llx)", ea, a,
           (unsigned long long)bits(a), eb, b, (unsigned long long)bits(b));
  return ::testing::AssertionFailure() << buf;
}
// Passes the source text of both arguments along with their values, and accepts further text with
// << like the standard gtest macros.
#define EXPECT_BITS(a, b) EXPECT_PRED_FORMAT2(SameBits, a, b)

/* The window numbers and names callers select windows by (the numbering of
   the README table). The figures of the rows are not repeated here: they
   are measured from the windows' responses (Figures tests below). */
const char *const kNames[31] = {
    "Rectangular", "Welch",     "Bartlett",  "Hanning", "Hamming",   "Nuttall3",  "Nuttall4",
    "Nuttall3a",   "Nuttall3b", "Nuttall4a", "BH92",    "Nuttall4b", "Nuttall4c", "SFT3F",
    "SFT3M",       "FTNI",      "SFT4F",     "SFT5F",   "SFT4M",     "FTHP",      "HFT70",
    "FTSRS",       "SFT5M",     "HFT90D",    "HFT95",   "HFT116D",   "HFT144D",   "HFT169D",
    "HFT196D",     "HFT223D",   "HFT248D"};

/* A record filled by set_window, with sentinels elsewhere. */
struct Selected {
  specwin w;
  // The return value of set_window: a catalogue row, -1 for a Kaiser design, or -10 for a refusal.
  // It is what makewin expects as its window number.
  int32_t no;
};

Selected select(int32_t type, double req) {
  Selected s;
  // Zeroing leaves win null, so a later makewin allocates its own vector, and gives the outputs a
  // known value when set_window refuses and writes nothing.
  std::memset(&s.w, 0, sizeof s.w);
  // The length, the sample pointer and the two sums are not among the outputs; callers fill in
  // nfft before synthesis and makewin supplies the rest.
  s.no = set_window(&s.w.win_alpha, type, req, s.w.name, &s.w.psll, &s.w.rov, &s.w.nenbw, &s.w.w3db,
                    &s.w.flatness);
  return s;
}

/* Calls fn with stderr and stdout captured. */
template <class F>
void captured(F fn, std::string *out, std::string *err) {
  // The gtest captures are process-wide and one per stream, so fn must not start another. Results
  // other than the text come back through variables that fn captures by reference.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  *err = testing::internal::GetCapturedStderr();
  *out = testing::internal::GetCapturedStdout();
}

// Includes the degenerate lengths 1 and 2, odd and even values, and the neighbours of powers of
// two, so that both parities of the split at nfft / 2 are exercised.
const int32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 64, 127, 128, 129, 255, 256, 1000, 4097};

/* ======================================================================
 * Catalogue
 * ==================================================================== */

TEST(Catalogue, RowsNamesAndShapeFunctions) {
  // Fatal on purpose of indexing: the loops below read 31 rows of winlist and kNames without
  // asking again.
  ASSERT_EQ(getNwins(), 31);
  for (int32_t i = 0; i < 31; ++i) {
    SCOPED_TRACE(kNames[i]);
    const window_t &r = winlist[i];
    EXPECT_STREQ(r.name, kNames[i]);
    EXPECT_EQ(winName(i), r.name) << "winName must return the row's own storage";
    // Starts at the terminator and runs to the end of the array, so the whole tail of the name
    // field must be zero.
    for (size_t k = std::strlen(r.name); k < sizeof r.name; ++k) EXPECT_EQ(r.name[k], 0);
    /* The row's shape function is the one of its name (the reference). */
    for (double z : {0.0, 0.1, 0.25, 0.4, 0.5, 0.7})
      EXPECT_BITS(r.winfun(z), ref::shape(kNames[i], z)) << "z=" << z;
  }
  EXPECT_STREQ(winName(0), "Rectangular");
  EXPECT_STREQ(winName(30), "HFT248D");
}

TEST(Catalogue, FlatTopFlagsOnlyOnTheDRows) {
  for (int32_t i = 0; i < 31; ++i) {
    // Row 24, HFT95, sits between two flagged rows without being one itself, hence the gap in the
    // condition.
    const bool d_row = (i == 23 || i >= 25);
    EXPECT_EQ(winlist[i].isft, d_row ? 1 : 0) << winlist[i].name;
    // Requests by level rely on this order: FlatTopChoice expects the first flagged row whose psll
    // exceeds the request. Row 23 is left out because it has no flagged predecessor and the
    // backward search would run off the list; for row 25 the search passes 24 and stops at 23.
    if (i > 23 && d_row) { /* rising psll among the flagged rows */
      int32_t prev = i - 1;
      while (winlist[prev].isft == 0) --prev;
      EXPECT_GT(winlist[i].psll, winlist[prev].psll);
    }
  }
}

/* ======================================================================
 * Catalogue figures, measured from the windows' responses
 *
 * Every catalogue window is made by makewin_into at kFigN samples and its
 * amplitude response |W(f)| (f in bins of kFigN) is taken from a transform
 * zero-padded kFigPad times, then refined at single frequencies by the
 * plain transform sum. kFigN is large enough for the response to be that of
 * the continuous window at the catalogue's decimals.
 *
 *   psll      dB of the highest sidelobe (beyond the first null of the
 *             main lobe) below the main-lobe peak
 *   w3db      twice the offset where the response is 3 dB below W(0)
 *   flatness  the response within half a bin of the centre, in dB
 *             relative to W(0): the catalogue gives the deviation of
 *             largest magnitude, so it must be the maximum or the minimum
 *             of that range and at least as large in magnitude as both
 *   nenbw     kFigN sum(w^2) / sum(w)^2 of the samples
 *
 * Tolerance: half a unit of the catalogue's printed last decimal (0.1 dB
 * for psll, 0.0001 for the others) plus an allowance for the figures of
 * the source tables that sit just outside their rounding: psll 0.02 dB
 * (Nuttall4c, SFT4M, HFT144D: equiripple designs whose sidelobes lie within
 * hundredths of a dB of each other), w3db 0.00015 bins (several flat-tops,
 * HFT95 the furthest, whose table width is slightly narrow). Nothing else
 * is allowed: the figures measured at four times kFigN differ by less than
 * 0.002 dB in psll and 1e-6 in the others.
 * ==================================================================== */

constexpr int32_t kFigN = 4096;
// Together with kFigN this gives 4096 * 8 = 32768 points, a power of two as fft() requires, and a
// grid spacing of 1/8 bin.
constexpr int32_t kFigPad = 8;

/* In-place radix-2 transform, twiddles from direct cos/sin. */
void fft(std::vector<double> &re, std::vector<double> &im) {
  // The length must be a power of two and im must be as long as re; neither is checked here.
  const size_t n = re.size();
  // Bit-reversal permutation, with j following i as the reversed counter. For n = 8, i = 1 pairs
  // with j = 4 and is swapped; when i reaches 4, j is 1 and the i < j test prevents swapping back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    // Adds one to a reversed number: the carry moves down from the top bit, clearing set bits
    // until it finds a clear one to set.
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  // Each stage merges transforms of length len / 2 into transforms of length len, so the stages
  // have to run in ascending order.
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t half = len / 2;
    // With k outermost each twiddle is computed once per stage and applied to every block. Calling
    // cos and sin directly avoids the error that builds up when twiddles are derived by repeated
    // multiplication.
    for (size_t k = 0; k < half; ++k) {
      const double a = -2.0 * M_PI * (double)k / (double)len;
      const double wr = std::cos(a), wi = std::sin(a);
      for (size_t i = k; i < n; i += len) {
        const size_t j = i + half;
        // Both products must be taken before re[j] and im[j] are overwritten, and the differences
        // below must be stored before re[i] and im[i] change.
        const double tr = re[j] * wr - im[j] * wi, ti = re[j] * wi + im[j] * wr;
        re[j] = re[i] - tr;
        im[j] = im[i] - ti;
        re[i] += tr;
        im[i] += ti;
      }
    }
  }
}

// Holds the samples of one window and evaluates its amplitude response at any real frequency, not
// just at grid points. Each evaluation walks the whole vector, so callers locate features on a
// coarse grid first and use this for refinement.
struct Response {
  std::vector<double> w;
  /* |W(f)| by the plain sum; the angle is reduced modulo one turn first. */
  double at(double f) const {
    const double n = (double)w.size();
    double re = 0.0, im = 0.0;
    for (size_t j = 0; j < w.size(); ++j) {
      // Keeps the angle within one turn, where cos and sin lose no accuracy to large arguments.
      // For n = 4096, f = 10.5 and j = 1000, the product 10500 reduces to 2308, which is about
      // 0.5635 turns.
      const double turns = std::fmod(f * (double)j, n) / n;
      re += w[j] * std::cos(2.0 * M_PI * turns);
      im -= w[j] * std::sin(2.0 * M_PI * turns);
    }
    return std::hypot(re, im);
  }
  /* Golden-section search of the extreme of sign*|W| in [a, b]. */
  double extreme(double a, double b, double sign, double *where = nullptr) const {
    // The inverse golden ratio satisfies g * g = 1 - g, so after each cut one of the two inner
    // points is already in place and a step costs a single evaluation. The bracket should contain
    // one extreme.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = sign * at(c), fd = sign * at(d);
    // The bracket shrinks by about 0.618 each time, so a quarter-bin bracket takes about 41 steps
    // to reach this width.
    while (b - a > 1e-9) {
      if (fc > fd) {
        // The order of these assignments matters: d and fd must take over the old c and fc before
        // those are replaced. The kept interval is [a, old d].
        b = d, d = c, fd = fc, c = b - g * (b - a), fc = sign * at(c);
      } else {
        a = c, c = d, fc = fd, d = a + g * (b - a), fd = sign * at(d);
      }
    }
    // The ends are evaluated too, so an extreme lying on the edge of the bracket is not missed.
    // The sign steers the search alone; the value returned is the unsigned amplitude.
    const double x = (a + b) / 2.0, v = at(x);
    const double ea = at(a), eb = at(b);
    if (where) *where = x;
    return sign > 0 ? std::max({v, ea, eb}) : std::min({v, ea, eb});
  }
};

// psll and the flat values are in dB, w3db and nenbw in bins. flat_hi is at least 0 and flat_lo at
// most 0, because both searches start from the centre response itself.
struct Figures {
  double psll, w3db, flat_hi, flat_lo, nenbw;
};

// Derives every figure from the samples that makewin_into delivers and none from the catalogue
// row. The order below matters: the 3 dB point is the starting place for the null search, and the
// null bounds the sidelobe search.
Figures measure(int32_t k) {
  const Selected s = select(k, 0.0);
  specwin w = s.w;
  w.nfft = kFigN;
  Response r;
  r.w.assign((size_t)kFigN, 0.0);
  // A non-fatal check, because the gtest ASSERT macros need a function returning void and this one
  // returns the figures.
  EXPECT_EQ(makewin_into(&w, 0, k, r.w.data()), 0);
  Figures fig;
  double sum = 0.0, sum2 = 0.0;
  for (double v : r.w) sum += v, sum2 += v * v;
  fig.nenbw = (double)kFigN * sum2 / (sum * sum);

  const size_t m = (size_t)kFigN * kFigPad;
  // The entries after the kFigN samples stay zero; this padding is what places the transform's
  // points at 1/8 bin.
  std::vector<double> re(m, 0.0), im(m, 0.0);
  std::copy(r.w.begin(), r.w.end(), re.begin());
  fft(re, im);
  // The window is real, so its response is symmetric and the points from 0 to m / 2 hold all of
  // it.
  std::vector<double> mag(m / 2 + 1);
  for (size_t i = 0; i < mag.size(); ++i) mag[i] = std::hypot(re[i], im[i]);
  const double step = 1.0 / kFigPad; /* bins per grid point */
  const double w0 = r.at(0.0);

  /* Within half a bin: extremes of the response on a fine grid, refined. */
  double hi = w0, lo = w0;
  // Spacing is 0.5 / 100 = 0.005 bin. Including i = 100 brings in the half-bin edge, where a
  // window whose response falls steadily has its minimum.
  const int kFine = 100;
  for (int i = 1; i <= kFine; ++i) {
    const double f = 0.5 * i / kFine, v = r.at(f);
    hi = std::max(hi, v);
    lo = std::min(lo, v);
    if (i < kFine) {
      const double vl = r.at(0.5 * (i - 1) / kFine), vr = r.at(0.5 * (i + 1) / kFine);
      const double a = 0.5 * (i - 1) / kFine, b = 0.5 * (i + 1) / kFine;
      // A point no lower than both neighbours brackets a local maximum, which the golden-section
      // search then narrows; the next line does the same for minima. The edge itself has no right
      // neighbour within the range and is taken as it is.
      if (v >= vl && v >= vr) hi = std::max(hi, r.extreme(a, b, 1.0));
      if (v <= vl && v <= vr) lo = std::min(lo, r.extreme(a, b, -1.0));
    }
  }
  fig.flat_hi = 20.0 * std::log10(hi / w0);
  fig.flat_lo = 20.0 * std::log10(lo / w0);

  /* 3 dB point: first grid point below the level, then bisection. */
  const double level = w0 * std::pow(10.0, -3.0 / 20.0);
  // Starting at 1 is valid because mag[0] is the centre response and lies above the level, so i3 -
  // 1 is a point still above it.
  size_t i3 = 1;
  while (i3 < mag.size() && mag[i3] > level) ++i3;
  double a = (double)(i3 - 1) * step, b = (double)i3 * step;
  // Throughout, a stays above the level and b at or below it. Sixty halvings of a 1/8 bin interval
  // go beyond what a double can resolve, so the loop needs no tolerance.
  for (int it = 0; it < 60; ++it) {
    const double c = 0.5 * (a + b);
    (r.at(c) > level ? a : b) = c;
  }
  // The response is symmetric about the centre, so the full width is twice the offset.
  fig.w3db = a + b; /* twice the midpoint */

  /* First null: the first grid minimum below half the centre response. */
  size_t null = i3;
  while (null + 1 < mag.size() && !(mag[null + 1] >= mag[null] && mag[null] < 0.5 * w0)) ++null;
  // Taken from the null outwards to keep the main lobe out. The half-amplitude condition of the
  // null search keeps it from stopping at a shallow dip near the top of a flat-top response.
  double grid_max = 0.0;
  for (size_t i = null; i < mag.size(); ++i) grid_max = std::max(grid_max, mag[i]);
  /* A grid point is at most 1/16 bin from a peak: within 0.2 dB of it. Refine
     every grid maximum that close to the largest. */
  double side = 0.0;
  // Both neighbours must exist, hence the bounds. The factor 0.9 is about 0.92 dB, comfortably
  // wider than the 0.2 dB a grid point may fall short, so the true highest sidelobe stays among
  // the candidates.
  for (size_t i = null + 1; i + 1 < mag.size(); ++i)
    if (mag[i] >= mag[i - 1] && mag[i] >= mag[i + 1] && mag[i] > grid_max * 0.9)
      side = std::max(side, r.extreme((double)(i - 1) * step, (double)(i + 1) * step, 1.0));
  // Referred to hi, not to the centre value, since a flat-top response can peak slightly away from
  // the centre. The sign makes the figure positive: a ratio of 0.001 gives 60 dB.
  fig.psll = -20.0 * std::log10(side / hi);
  return fig;
}

/* Half a unit of the last decimal of the catalogue column plus the allowance
   above. */
constexpr double kTolPsll = 0.05 + 0.02;
// Adds up to 0.0002 bins.
constexpr double kTolW3db = 0.00005 + 0.00015;
// No allowance is added here or for nenbw; these columns have to match to their rounding.
constexpr double kTolFlatness = 0.00005;
constexpr double kTolNenbw = 0.00005;

TEST(Figures, CatalogueFiguresAreTheMeasuredOnes) {
  // A failing row is reported under its name by the trace and the loop goes on, so one run shows
  // every row that is off.
  for (int32_t k = 0; k < getNwins(); ++k) {
    SCOPED_TRACE(winName(k));
    const window_t &row = winlist[k];
    const Figures fig = measure(k);
    EXPECT_NEAR(row.psll, fig.psll, kTolPsll);
    EXPECT_NEAR(row.w3db, fig.w3db, kTolW3db);
    EXPECT_NEAR(row.nenbw, fig.nenbw, kTolNenbw);
    // The row keeps the sign of its deviation, so it may match either extreme. This alone would
    // accept the smaller one, which the magnitude check after it rules out.
    EXPECT_TRUE(std::fabs(row.flatness - fig.flat_hi) <= kTolFlatness ||
                std::fabs(row.flatness - fig.flat_lo) <= kTolFlatness)
        << "flatness " << row.flatness << " is neither the maximum " << fig.flat_hi
        << " nor the minimum " << fig.flat_lo << " within half a bin";
    EXPECT_GE(std::fabs(row.flatness), std::max(fig.flat_hi, -fig.flat_lo) - kTolFlatness)
        << "flatness " << row.flatness << " is not the largest deviation";
    /* The catalogue figures reach set_window's outputs unchanged. */
    const Selected s = select(k, 0.0);
    EXPECT_BITS(s.w.psll, row.psll);
    EXPECT_BITS(s.w.nenbw, row.nenbw);
    EXPECT_BITS(s.w.w3db, row.w3db);
    EXPECT_BITS(s.w.flatness, row.flatness);
    EXPECT_BITS(s.w.rov, row.rov);
  }
}

/* ======================================================================
 * Shape functions
 * ==================================================================== */

TEST(Shapes, MatchReferenceBitForBit) {
  std::vector<double> zs = {0.0,    0.25,     0.5,  0.75, 1.0 / 3.0, 0.1, 0.9,
                            1e-300, 0.999999, -0.3, 1.2,  -1.0,      2.5};
  // Long lengths are sampled at a stride of n / 97, for example 10 for n = 1000 and 675 for 65536,
  // which keeps the list short while spreading points over the whole range.
  for (int32_t n : {7, 64, 1000, 4097, 65536})
    for (int32_t j = 0; j < n; j += (n > 100 ? n / 97 : 1)) zs.push_back((double)j / n);
  for (const window_t &r : winlist)
    for (double z : zs) EXPECT_BITS(r.winfun(z), ref::shape(r.name, z)) << r.name << " z=" << z;
}

// Takes a name and returns a pointer to the matching shape function. The callers below call the
// result directly, so a name missing from winlist would mean a call through a null pointer.
double (*shape_named(const std::string &name))(double) {
  for (const window_t &r : winlist)
    if (name == r.name) return r.winfun;
  return nullptr;
}

TEST(Shapes, ValuesAtHalf) {
  /* Cosines at z = 0.5 are +1, -1, +1, ...: the sum of |coefficients|. */
  for (const auto &kv : ref::cosine_tables()) {
    // Works because the table signs alternate starting with plus, just as the cosines do at this
    // point, which makes each product positive.
    double abs_sum = 0.0;
    for (double c : kv.second) abs_sum += std::fabs(c);
    EXPECT_NEAR(shape_named(kv.first)(0.5), abs_sum, 4e-15 * abs_sum) << kv.first;
  }
  // Their coefficient magnitudes add up to 1 as printed; for BH92, 0.35875 + 0.48829 + 0.14128 +
  // 0.01168 = 1. The tolerance covers the rounding of the terms.
  for (const char *exactly_one :
       {"Hamming", "Nuttall3", "Nuttall4", "Nuttall3a", "Nuttall3b", "Nuttall4a", "BH92",
        "Nuttall4b", "Nuttall4c", "SFT3F", "SFT4F", "SFT5F", "SFT4M"}) {
    EXPECT_NEAR(shape_named(exactly_one)(0.5), 1.0, 3e-16) << exactly_one;
  }
  // Here the printed decimals miss 1 slightly, and the window keeps that: SFT3M adds up to
  // 0.99999. Requiring inequality catches a library that rescales its peak.
  for (const char *near_one : {"SFT3M", "FTNI", "SFT5M"}) {
    EXPECT_NE(shape_named(near_one)(0.5), 1.0) << near_one;
    EXPECT_NEAR(shape_named(near_one)(0.5), 1.0, 2e-5) << near_one;
  }
  // These have a constant term of 1, so the other terms come on top: HFT70 reaches 1 + 1.90796 +
  // 1.07349 + 0.18199 = 4.16344.
  for (const char *above : {"HFT70", "FTSRS", "HFT90D", "HFT95", "HFT116D", "HFT144D", "HFT169D",
                            "HFT196D", "HFT223D", "HFT248D", "FTHP"}) {
    EXPECT_GT(shape_named(above)(0.5), 4.0) << above;
  }
  EXPECT_EQ(win_Rectangular(0.5), 1.0);
  EXPECT_EQ(win_Welch(0.5), 1.0);
  EXPECT_EQ(win_Bartlett(0.5), 1.0);
  EXPECT_EQ(win_Hanning(0.5), 1.0);
  EXPECT_NEAR(win_FTHP(0.5), 1.0 + 1.912510941 + 1.079173272 + 0.1832630879, 1e-14);
}

TEST(Shapes, ValuesAtZeroAndQuarter) {
  // A tolerance of 0.0 demands the exact value. The 2e-16 entries allow for decimal coefficients
  // that cancel on paper but not quite in binary.
  struct {
    double (*fn)(double);
    double v0, tol;
  } at0[] = {
      {win_Nuttall3, 0.0, 0.0},    {win_Nuttall4, 0.0, 0.0},   {win_Nuttall3a, 0.0, 0.0},
      {win_SFT3F, 0.0, 0.0},       {win_Welch, 0.0, 0.0},      {win_Bartlett, 0.0, 0.0},
      {win_Hanning, 0.0, 0.0},     {win_Hamming, 0.08, 2e-17}, {win_Nuttall4a, 0.0, 2e-16},
      {win_Nuttall4b, 0.0, 2e-16}, {win_SFT4F, 0.0, 2e-16},    {win_SFT5F, 0.0, 2e-16},
      {win_FTSRS, 0.0, 2e-16},     {win_HFT90D, 0.0, 2e-16},   {win_HFT116D, 0.0, 2e-16},
      {win_HFT144D, 0.0, 2e-16},   {win_HFT169D, 0.0, 2e-16},  {win_HFT196D, 0.0, 2e-16},
      {win_HFT223D, 0.0, 2e-16},   {win_HFT248D, 0.0, 2e-16},
  };
  for (auto &c : at0) EXPECT_NEAR(c.fn(0.0), c.v0, c.tol);
  // Windows that do not close to zero: the Nuttall3b coefficients add up to about 0.0053.
  for (auto fn : {win_Nuttall3b, win_BH92, win_Nuttall4c}) EXPECT_GT(fn(0.0), 1e-6);
  // Windows whose edge lies below zero: for HFT70, 1 - 1.90796 + 1.07349 - 0.18199 = -0.01646.
  for (auto fn : {win_SFT3M, win_FTNI, win_SFT4M, win_HFT70, win_HFT95, win_SFT5M, win_FTHP})
    EXPECT_LT(fn(0.0), -1e-8);
  EXPECT_EQ(win_Bartlett(0.25), 0.5);
  EXPECT_EQ(win_Welch(0.25), 0.75);
  // The cosine of the rounded quarter-turn angle is a tiny nonzero number, so exact equality is
  // not required here, unlike for the two polynomial shapes above.
  EXPECT_NEAR(win_Hamming(0.25), 0.54, 1.2e-16);
  EXPECT_NEAR(win_Hanning(0.25), 0.5, 1.2e-16);
}

TEST(Shapes, SymmetricAndTotalOutsideTheRange) {
  for (const window_t &r : winlist)
    for (double z : {0.01, 0.1, 0.2, 0.3, 0.4, 0.49}) {
      // The comparison is approximate because 1.0 - z is rounded and the cosines then see slightly
      // different angles.
      const double a = r.winfun(z), b = r.winfun(1.0 - z);
      EXPECT_NEAR(a, b, 1e-13 * (1.0 + std::fabs(a))) << r.name << " z=" << z;
    }
  // The shapes are evaluated as written outside 0..1, without clamping: z = -0.25 gives x = -0.5,
  // and z = 1.25 gives 2 - 2.5.
  EXPECT_EQ(win_Bartlett(-0.25), -0.5);
  EXPECT_EQ(win_Bartlett(1.25), -0.5);
  EXPECT_LT(win_Welch(-0.1), 0.0);
  EXPECT_LT(win_Welch(1.1), 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const window_t &r : winlist) {
    // The rectangular shape does not use its argument, so NaN cannot pass through it.
    if (r.winfun == win_Rectangular) {
      EXPECT_EQ(r.winfun(nan), 1.0);
    } else {
      EXPECT_TRUE(std::isnan(r.winfun(nan))) << r.name;
    }
  }
}

/* ======================================================================
 * Catalogue windows: samples, sums and figures
 * ==================================================================== */

TEST(Makewin, EveryCatalogueWindowAtManyLengths) {
  for (int32_t k = 0; k < 31; ++k) {
    const Selected s = select(k, 0.0);
    ASSERT_EQ(s.no, k);
    for (int32_t n : kLengths) {
      SCOPED_TRACE(std::string(kNames[k]) + " nfft=" + std::to_string(n));
      // A fresh copy for each length, because makewin writes win, the sums and nenbw into the
      // record it is given.
      specwin w = s.w;
      w.nfft = n;
      // A null pointer makes makewin allocate; the vector then belongs to the caller, who releases
      // it with free at the end of the iteration.
      w.win = nullptr;
      ASSERT_EQ(makewin(&w, 0, s.no), 0);
      ASSERT_NE(w.win, nullptr);
      const ref::Window e = ref::make(kNames[k], 0.0, n, false);
      // Limits the output: after five differing samples the loop stops, since a wrong formula
      // would otherwise print thousands of failures.
      int bad = 0;
      for (int32_t j = 0; j < n && bad < 5; ++j) {
        if (bits(w.win[j]) != bits(e.win[(size_t)j])) ++bad;
        EXPECT_BITS(w.win[j], e.win[(size_t)j]) << "j=" << j;
        /* The synthesis loop must agree with the catalogue's shape
           function called at z = j / nfft. */
        EXPECT_BITS(w.win[j], winlist[k].winfun((double)j / (double)n)) << "j=" << j;
      }
      // Equal bits here also require the library to add the samples in the same order as
      // ref::make.
      EXPECT_BITS(w.ws, e.ws);
      EXPECT_BITS(w.ws2, e.ws2);
      EXPECT_BITS(w.nenbw, e.nenbw);
      /* makewin leaves the catalogue figures other than nenbw alone. */
      EXPECT_BITS(w.psll, winlist[k].psll);
      EXPECT_BITS(w.rov, winlist[k].rov);
      EXPECT_BITS(w.w3db, winlist[k].w3db);
      EXPECT_BITS(w.flatness, winlist[k].flatness);
      EXPECT_EQ(w.win_alpha, 0.0);
      EXPECT_EQ(w.nfft, n);
      free(w.win);
    }
  }
}

TEST(Makewin, KnownSmallWindows) {
  Selected s = select(0, 0.0);
  for (int32_t n : {1, 2, 5, 1000}) {
    specwin w = s.w;
    w.nfft = n;
    w.win = nullptr;
    ASSERT_EQ(makewin(&w, 0, 0), 0);
    for (int32_t j = 0; j < n; ++j) EXPECT_EQ(w.win[j], 1.0);
    // All samples are 1, so both sums equal the length and the noise bandwidth is n * n / (n * n)
    // = 1, with no rounding at these sizes.
    EXPECT_EQ(w.ws, (double)n);
    EXPECT_EQ(w.ws2, (double)n);
    EXPECT_EQ(w.nenbw, 1.0);
    free(w.win);
  }
  s = select(3, 0.0);
  specwin w = s.w;
  w.nfft = 4;
  w.win = nullptr;
  ASSERT_EQ(makewin(&w, 0, 3), 0);
  // Samples at z = 0, 0.25, 0.5 and 0.75. Their sum is 2, their squares add up to 0.25 + 1 + 0.25
  // = 1.5, and the bandwidth is 1.5 * 4 / 4 = 1.5.
  const double expect[4] = {0.0, 0.5, 1.0, 0.5};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(w.win[j], expect[j], 1.2e-16);
  EXPECT_NEAR(w.ws, 2.0, 1e-15);
  EXPECT_NEAR(w.ws2, 1.5, 1e-15);
  EXPECT_NEAR(w.nenbw, 1.5, 1e-15);
  free(w.win);
  /* nfft = 1: one sample at z = 0. */
  s = select(4, 0.0);
  w = s.w;
  w.nfft = 1;
  w.win = nullptr;
  ASSERT_EQ(makewin(&w, 0, 4), 0);
  EXPECT_BITS(w.win[0], win_Hamming(0.0));
  EXPECT_BITS(w.ws, win_Hamming(0.0));
  free(w.win);
}

TEST(Makewin, LongWindowsStayBitExact) {
  // One row for each kind of evaluation: the half-cosine form, a four-term table, the centred
  // angle of FTHP, and the longest table with eleven coefficients.
  for (int32_t k : {3, 10, 19, 30}) {
    const Selected s = select(k, 0.0);
    const int32_t n = 100003;
    specwin w = s.w;
    w.nfft = n;
    w.win = nullptr;
    ASSERT_EQ(makewin(&w, 0, k), 0);
    const ref::Window e = ref::make(kNames[k], 0.0, n, false);
    // Differences are counted and not asserted one by one, so a failure prints one number instead
    // of up to 100003 messages.
    int32_t mismatches = 0;
    for (int32_t j = 0; j < n; ++j) mismatches += bits(w.win[j]) != bits(e.win[(size_t)j]);
    EXPECT_EQ(mismatches, 0) << kNames[k];
    EXPECT_BITS(w.ws, e.ws);
    EXPECT_BITS(w.ws2, e.ws2);
    EXPECT_BITS(w.nenbw, e.nenbw);
    free(w.win);
  }
}

TEST(Makewin, IntoCallerBufferGivesTheSameBitsAndNoNotice) {
  for (int32_t type : {0, 3, 12, 19, 30, -2}) {
    // The level matters just for type -2, where it designs a Kaiser window; rows ignore it.
    const Selected s = select(type, 133.3);
    for (int32_t n : {1, 6, 129, 1000}) {
      SCOPED_TRACE("type=" + std::to_string(type) + " n=" + std::to_string(n));
      specwin a = s.w, b = s.w;
      a.nfft = b.nfft = n;
      a.win = nullptr;
      ASSERT_EQ(makewin(&a, 0, s.no), 0);
      // The filler -7.0 would show up as a mismatch wherever makewin_into failed to write a
      // sample.
      std::vector<double> buf((size_t)n, -7.0);
      std::string out, err;
      int32_t rc = 99;
      captured([&] { rc = makewin_into(&b, 0, s.no, buf.data()); }, &out, &err);
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(out, "");
      EXPECT_EQ(err, "");
      EXPECT_EQ(b.win, buf.data());
      for (int32_t j = 0; j < n; ++j) EXPECT_BITS(buf[(size_t)j], a.win[j]);
      EXPECT_BITS(b.ws, a.ws);
      EXPECT_BITS(b.ws2, a.ws2);
      EXPECT_BITS(b.nenbw, a.nenbw);
      free(a.win);
    }
  }
}

/* ======================================================================
 * set_window
 * ==================================================================== */

TEST(SetWindow, CatalogueIndexCopiesTheRowAndIgnoresTheLevel) {
  for (int32_t k = 0; k < 31; ++k)
    for (double req : {0.0, 120.0, std::numeric_limits<double>::quiet_NaN()}) {
      // NaN is among the levels because a row number must be accepted before the level is looked
      // at; for types -1 and -2 the same value is refused.
      Selected s = select(k, req);
      EXPECT_EQ(s.no, k);
      EXPECT_STREQ(s.w.name, kNames[k]);
      // Compared as bits so that a negative zero would not pass.
      EXPECT_EQ(bits(s.w.win_alpha), bits(0.0));
      EXPECT_BITS(s.w.psll, winlist[k].psll);
      EXPECT_BITS(s.w.rov, winlist[k].rov);
      EXPECT_BITS(s.w.nenbw, winlist[k].nenbw);
      EXPECT_BITS(s.w.w3db, winlist[k].w3db);
      EXPECT_BITS(s.w.flatness, winlist[k].flatness);
    }
}

TEST(SetWindow, FlatTopChoice) {
  // The chosen row must exceed the request strictly. A request of 120 skips HFT116D and takes row
  // 26; 90.1999 still fits row 23, while 90.2 moves on to row 25, passing HFT95, which is not
  // flagged.
  struct {
    double req;
    int32_t expect;
  } cases[] = {
      {120.0, 26}, {0.0, 23},   {-1e300, 23}, {90.1999, 23},
      {90.2, 25},  {116.8, 26}, {144.09, 26}, {144.1, 27},
      {169.5, 28}, {196.2, 29}, {223.0, 30},  {std::nextafter(248.4, 0.0), 30},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.req);
    std::string out, err;
    Selected s;
    captured([&] { s = select(-1, c.req); }, &out, &err);
    EXPECT_EQ(err, "");
    ASSERT_EQ(s.no, c.expect);
    EXPECT_STREQ(s.w.name, kNames[c.expect]);
    EXPECT_EQ(s.w.win_alpha, 0.0);
    EXPECT_BITS(s.w.psll, winlist[c.expect].psll);
    EXPECT_BITS(s.w.nenbw, winlist[c.expect].nenbw);
    EXPECT_BITS(s.w.flatness, winlist[c.expect].flatness);
  }
}

/* Every refusal: -10, the message, and no output written. */
TEST(SetWindow, RefusalsWriteTheirMessageAndLeaveOutputsAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The pairs sit right at the limits: 31 is the first number past the catalogue, 248.4 is no
  // longer exceeded by any flagged row, and nextafter steps one representable value outside
  // 25..250. NaN has its own message, whereas infinity counts as an ordinary level that is too
  // high.
  struct {
    int32_t type;
    double req;
    const char *msg;
  } cases[] = {
      {31, 0.0, "### set_window: illegal window number requested.\n"},
      {1000, 0.0, "### set_window: illegal window number requested.\n"},
      {INT32_MAX, 0.0, "### set_window: illegal window number requested.\n"},
      {-1, 248.4, "### set_window:  no matching flat-top window found.\n"},
      {-1, 1000.0, "### set_window:  no matching flat-top window found.\n"},
      {-1, inf, "### set_window:  no matching flat-top window found.\n"},
      {-1, nan, "### set_window:  requested PSLL is not a number\n"},
      {-2, nan, "### set_window:  requested PSLL is not a number\n"},
      {-2, std::nextafter(25.0, 0.0),
       "### set_window:  Kaiser window requested PSLL outside range 25..250\n"},
      {-2, std::nextafter(250.0, 300.0),
       "### set_window:  Kaiser window requested PSLL outside range 25..250\n"},
      {-2, 0.0, "### set_window:  Kaiser window requested PSLL outside range 25..250\n"},
      {-2, inf, "### set_window:  Kaiser window requested PSLL outside range 25..250\n"},
      {-2, -inf, "### set_window:  Kaiser window requested PSLL outside range 25..250\n"},
      {-3, 100.0, "### set_window:  illegal window type\n"},
      {-10, 100.0, "### set_window:  illegal window type\n"},
      {INT32_MIN, 100.0, "### set_window:  illegal window type\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("type=" + std::to_string(c.type) + " req=" + std::to_string(c.req));
    // The fillers make a stray write visible. The name buffer has no terminator, so it is checked
    // character by character and not as a string.
    double alpha = -5.0, psll = -5.0, rov = -5.0, nenbw = -5.0, w3db = -5.0, flat = -5.0;
    char name[SPECWIN_NAME_LEN];
    std::memset(name, 'x', sizeof name);
    std::string out, err;
    int32_t rc = 0;
    captured(
        [&] { rc = set_window(&alpha, c.type, c.req, name, &psll, &rov, &nenbw, &w3db, &flat); },
        &out, &err);
    EXPECT_EQ(rc, -10);
    EXPECT_EQ(err, c.msg);
    EXPECT_EQ(out, "");
    for (double v : {alpha, psll, rov, nenbw, w3db, flat}) EXPECT_EQ(v, -5.0);
    for (char ch : name) EXPECT_EQ(ch, 'x');
  }
}

/* ======================================================================
 * Kaiser
 * ==================================================================== */

TEST(Kaiser, FitsMatchTheirPolynomials) {
  // At 100 dB the scaled level is 1, so the cubic reduces to this sum of its coefficients in
  // nesting order.
  EXPECT_BITS(kaiser_alpha(100.0), ((0.0889732 - 0.493285) + 4.71469) - 0.0821377);
  // The list goes beyond 25..250 because the fit functions accept any number; the range is
  // enforced by set_window.
  for (double psll : {0.0, 25.0, 33.3, 100.0, 150.0, 250.0, 400.0, -50.0}) {
    EXPECT_BITS(kaiser_alpha(psll), ref::k_alpha(psll));
  }
  for (double a : {0.0, 0.5, 1.0, 2.2, 3.14159, 5.0, 7.77, 10.0, 12.5, -1.0}) {
    SCOPED_TRACE(a);
    EXPECT_BITS(kaiser_rov(a), ref::k_rov(a));
    EXPECT_BITS(kaiser_nenbw(a), ref::k_nenbw(a));
    EXPECT_BITS(kaiser_w3db(a), ref::k_w3db(a));
    EXPECT_BITS(kaiser_flatness(a), ref::k_flatness(a));
  }
  /* Over the admitted levels alpha stays between about 1 and 10. */
  EXPECT_GT(kaiser_alpha(25.0), 0.9);
  EXPECT_LT(kaiser_alpha(250.0), 10.5);
}

// Includes both ends of the admitted range, 25 and 250, which must be accepted.
const double kKaiserLevels[] = {25.0,  30.0,  47.3,  60.0,  90.0,  100.0,
                                120.0, 150.0, 180.5, 200.0, 240.0, 250.0};

TEST(Kaiser, DesignFigures) {
  for (double lvl : kKaiserLevels) {
    SCOPED_TRACE(lvl);
    const Selected s = select(-2, lvl);
    // Type -2 asks for a Kaiser design and -1 comes back as the window number for makewin. The two
    // must not be mixed up: makewin refuses -2 as a record that was not set up.
    ASSERT_EQ(s.no, -1);
    const double a = ref::k_alpha(lvl);
    EXPECT_STREQ(s.w.name, "Kaiser");
    EXPECT_BITS(s.w.win_alpha, a);
    // The level stored is the one requested, not one recomputed from alpha.
    EXPECT_BITS(s.w.psll, lvl);
    EXPECT_BITS(s.w.rov, ref::k_rov(a));
    EXPECT_BITS(s.w.nenbw, ref::k_nenbw(a));
    EXPECT_BITS(s.w.w3db, ref::k_w3db(a));
    EXPECT_BITS(s.w.flatness, ref::k_flatness(a));
  }
}

TEST(Kaiser, WindowsAtManyLengthsAndLevels) {
  for (double lvl : kKaiserLevels) {
    const Selected s = select(-2, lvl);
    ASSERT_EQ(s.no, -1);
    for (int32_t n : kLengths) {
      SCOPED_TRACE("level=" + std::to_string(lvl) + " nfft=" + std::to_string(n));
      specwin w = s.w;
      w.nfft = n;
      w.win = nullptr;
      ASSERT_EQ(makewin(&w, 0, -1), 0);
      const ref::Window e = ref::make("Kaiser", s.w.win_alpha, n, false);
      int32_t mismatches = 0;
      for (int32_t j = 0; j < n; ++j) mismatches += bits(w.win[j]) != bits(e.win[(size_t)j]);
      EXPECT_EQ(mismatches, 0);
      EXPECT_BITS(w.ws, e.ws);
      EXPECT_BITS(w.ws2, e.ws2);
      EXPECT_BITS(w.nenbw, e.nenbw);
      // At j = 0 the root is 0 and I0(0) is 1, whatever the length, which leaves the reciprocal of
      // the normalising value.
      EXPECT_BITS(w.win[0], 1.0 / ref::i0(ref::pi_times(s.w.win_alpha)));
      // An even length has a sample exactly in the middle, where numerator and denominator are the
      // same; an odd length has none there.
      if (n % 2 == 0) {
        EXPECT_EQ(w.win[n / 2], 1.0);
      }
      free(w.win);
    }
  }
}

/* win_alpha is taken from the record, whatever set it. */
TEST(Kaiser, AlphaIsReadFromTheRecord) {
  // alpha = 0 turns every sample into 1. At 300 the argument pi * alpha is about 942, beyond the
  // I0 cap, so samples near the middle divide the capped constant by itself and also give 1.
  for (double alpha : {0.0, 1e-3, 3.0, 11.0, 300.0}) {
    specwin w;
    std::memset(&w, 0, sizeof w);
    w.win_alpha = alpha;
    w.nfft = 33;
    ASSERT_EQ(makewin(&w, 0, -1), 0);
    const ref::Window e = ref::make("Kaiser", alpha, 33, false);
    for (int32_t j = 0; j < 33; ++j) EXPECT_BITS(w.win[j], e.win[(size_t)j]) << alpha;
    EXPECT_BITS(w.nenbw, e.nenbw);
    free(w.win);
  }
}

/* ======================================================================
 * I0
 * ==================================================================== */

TEST(BesselI0, MatchesReferenceAcrossRanges) {
  const double xmax = 713.986;
  // Values sit on and right beside each branch limit, 5.55e-17, 15, xmax - 15 and xmax, so that a
  // < written as <= or the reverse takes the other formula and can show up in the bits.
  const double args[] = {0.0,
                         -0.0,
                         1e-300,
                         1e-20,
                         5.5e-17,
                         std::nextafter(5.55e-17, 0.0),
                         5.55e-17,
                         1e-16,
                         1e-8,
                         0.25,
                         0.5,
                         1.0,
                         2.0,
                         3.14159,
                         7.5,
                         10.0,
                         std::nextafter(15.0, 0.0),
                         15.0,
                         std::nextafter(15.0, 20.0),
                         20.0,
                         31.4,
                         50.0,
                         100.0,
                         500.0,
                         xmax - 15.0,
                         std::nextafter(xmax - 15.0, 1000.0),
                         705.0,
                         713.0,
                         xmax,
                         std::nextafter(xmax, 1000.0),
                         714.0,
                         800.0,
                         1e6,
                         1e300,
                         std::numeric_limits<double>::infinity()};
  for (double a : args)
    for (double x : {a, -a})
      for (int32_t jint : {1, 2}) {
        SCOPED_TRACE("x=" + std::to_string(x) + " jint=" + std::to_string(jint));
        // The filler -123.0 cannot be a value of I0, so an unwritten result is noticed.
        double arg = x, result = -123.0;
        int32_t sel = jint;
        EXPECT_EQ(calci0_(&arg, &result, &sel), 0);
        // The routine takes its inputs by pointer; these two checks confirm it leaves the caller's
        // argument and selector as they were.
        EXPECT_EQ(arg, x);
        EXPECT_EQ(sel, jint);
        double expect = 0.0;
        ASSERT_TRUE(ref::calci0(x, jint, &expect));
        EXPECT_BITS(result, expect);
        double xv = x;
        // Ties the wrappers to the core routine: besi0_ and netlibi0 return the unscaled value of
        // selector 1, besei0_ the scaled one of selector 2.
        if (jint == 1) {
          EXPECT_BITS(besi0_(&xv), expect);
          EXPECT_BITS(netlibi0(x), expect);
        } else {
          EXPECT_BITS(besei0_(&xv), expect);
        }
      }
}

TEST(BesselI0, EdgeCases) {
  const double xmax = 713.986;
  /* Below xsmall both selectors give exactly 1. */
  for (double x : {0.0, 1e-300, 5.5e-17, -5.5e-17, std::nextafter(5.55e-17, 0.0)}) {
    // The besi0_ and besei0_ functions take a pointer, so the value needs a variable of its own.
    double v = x;
    EXPECT_EQ(besi0_(&v), 1.0);
    EXPECT_EQ(besei0_(&v), 1.0);
    EXPECT_EQ(netlibi0(x), 1.0);
  }
  /* Even. */
  for (double x : {0.3, 1.0, 14.0, 15.0, 30.0, 700.0, 800.0}) {
    double p = x, m = -x;
    EXPECT_BITS(besi0_(&p), besi0_(&m));
    EXPECT_BITS(besei0_(&p), besei0_(&m));
  }
  /* Small range against the mathematical values (to a few ulp). */
  EXPECT_NEAR(netlibi0(1.0), 1.2660658777520083, 4.5e-16);
  EXPECT_NEAR(netlibi0(0.5), 1.0634833707413236, 4.5e-16);
  EXPECT_NEAR(netlibi0(10.0), 2815.7166284662544, 2815.7 * 4e-16);
  /* x = 15 takes the large-argument formula. */
  {
    double large = 0.0;
    ASSERT_TRUE(ref::calci0(15.0, 1, &large));
    EXPECT_BITS(netlibi0(15.0), large);
    EXPECT_NEAR(netlibi0(15.0), 339649.37329791387, 339649.4 * 1e-15);
  }
  /* The exp(40) split keeps the unscaled result finite near xmax. */
  for (double x : {xmax - 15.0 + 0.001, 705.0, 713.0, xmax}) {
    // These arguments all use the split exponential; for 713 a direct exp(x) would already be
    // infinite, while I0 is still below 1.79e308.
    const double v = netlibi0(x);
    EXPECT_TRUE(std::isfinite(v)) << x;
    EXPECT_GT(v, 1e300) << x;
    double xv = x;
    const double scaled = besei0_(&xv);
    /* I0(x) = exp(x) * I0e(x): compare in logs. */
    EXPECT_NEAR(std::log(v), x + std::log(scaled), 1e-12 * x) << x;
  }
  /* Above xmax: xinf for selector 1, the finite scaled value for 2. */
  for (double x :
       {std::nextafter(xmax, 1000.0), 714.0, 1e5, 1e300, std::numeric_limits<double>::infinity()}) {
    // The cap is a finite number just under the largest double, and infinity as an argument yields
    // it too.
    EXPECT_EQ(netlibi0(x), 1.79e308) << x;
    double xv = x;
    EXPECT_EQ(besi0_(&xv), 1.79e308);
    const double s = besei0_(&xv);
    EXPECT_TRUE(std::isfinite(s));
    if (std::isfinite(x)) {
      // Compared with the leading asymptotic term. The next term is smaller by about 1 / (8 x),
      // under 2e-4 at x = 714, which the tolerance covers.
      EXPECT_NEAR(s, 1.0 / std::sqrt(2.0 * M_PI * x), 1e-3 / std::sqrt(x));
    }
  }
}

TEST(BesselI0, NaNGivesNaNNotAStaleResult) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A valid call goes first, so a value left over from it would be seen if the NaN calls returned
  // it.
  double five = 5.0;
  ASSERT_FALSE(std::isnan(besi0_(&five)));
  ASSERT_FALSE(std::isnan(besei0_(&five)));
  double n = nan, result = 42.0;
  int32_t sel = 1;
  EXPECT_EQ(calci0_(&n, &result, &sel), 0);
  EXPECT_TRUE(std::isnan(result));
  sel = 2;
  result = 42.0;
  EXPECT_EQ(calci0_(&n, &result, &sel), 0);
  EXPECT_TRUE(std::isnan(result));
  EXPECT_TRUE(std::isnan(besi0_(&n)));
  EXPECT_TRUE(std::isnan(besei0_(&n)));
  (void)netlibi0(5.0);
  EXPECT_TRUE(std::isnan(netlibi0(nan)));
  EXPECT_TRUE(std::isnan(netlibi0(-nan)));
}

/* ======================================================================
 * makewin: half mode, pre-allocated vectors, refusals
 * ==================================================================== */

TEST(HalfMode, FirstHalfAndSumsOfTheWholeWindow) {
  for (int32_t type : {0, 2, 3, 10, 19, 30, -2}) {
    // The level 150 affects just the Kaiser case.
    const Selected s = select(type, 150.0);
    const std::string name = type == -2 ? "Kaiser" : kNames[type];
    // Even lengths, as half mode requires. With n = 2 the second pass has nothing to add, because
    // both samples belong to the first.
    for (int32_t n : {2, 4, 6, 8, 64, 256, 258, 1000, 4096}) {
      SCOPED_TRACE(name + " nfft=" + std::to_string(n));
      specwin w = s.w;
      w.nfft = n;
      w.win = nullptr;
      ASSERT_EQ(makewin(&w, 1, s.no), 0);
      const ref::Window e = ref::make(name, s.w.win_alpha, n, true);
      for (int32_t j = 0; j <= n / 2; ++j) EXPECT_BITS(w.win[j], e.win[(size_t)j]) << j;
      // The upper part of a vector that makewin allocates itself must hold positive zeros in half
      // mode.
      for (int32_t j = n / 2 + 1; j < n; ++j) EXPECT_EQ(bits(w.win[j]), 0u) << j;
      EXPECT_BITS(w.ws, e.ws);
      EXPECT_BITS(w.ws2, e.ws2);
      EXPECT_BITS(w.nenbw, e.nenbw);
      const ref::Window whole = ref::make(name, s.w.win_alpha, n, false);
      // Approximate, because half mode repeats the lower samples where the full window computes
      // its upper ones, and it adds them in the opposite direction.
      EXPECT_NEAR(w.ws, whole.ws, 1e-12 * std::fabs(whole.ws) + 1e-15);
      EXPECT_NEAR(w.ws2, whole.ws2, 1e-12 * whole.ws2 + 1e-15);
      free(w.win);
    }
  }
}

TEST(HalfMode, PreallocatedUpperEntriesAreLeftAlone) {
  const Selected s = select(3, 0.0);
  std::vector<double> buf(16, 7.25);
  specwin w = s.w;
  w.nfft = 16;
  // A non-null pointer makes makewin use this vector and print its notice to stdout.
  w.win = buf.data();
  std::string out, err;
  int32_t rc = 1;
  captured([&] { rc = makewin(&w, 1, 3); }, &out, &err);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "* makewin: not allocating memory since it appears to be pre-allocated.\n");
  EXPECT_EQ(w.win, buf.data());
  for (int j = 0; j <= 8; ++j) EXPECT_BITS(buf[(size_t)j], win_Hanning(j / 16.0));
  // The filler 7.25 must survive above the middle index 8; a caller wanting the whole window has
  // to mirror the lower half itself.
  for (int j = 9; j < 16; ++j) EXPECT_EQ(buf[(size_t)j], 7.25);
}

TEST(Makewin, PreallocatedVectorIsOverwrittenWithANotice) {
  const Selected s = select(12, 0.0);
  std::vector<double> buf(100, -3.0);
  // The vector is sized to match nfft, as makewin receives a bare pointer and has no way to know
  // how many entries it holds.
  specwin w = s.w;
  w.nfft = 100;
  w.win = buf.data();
  std::string out, err;
  int32_t rc = 1;
  captured([&] { rc = makewin(&w, 0, 12); }, &out, &err);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "* makewin: not allocating memory since it appears to be pre-allocated.\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(w.win, buf.data());
  const ref::Window e = ref::make("Nuttall4c", 0.0, 100, false);
  for (int j = 0; j < 100; ++j) EXPECT_BITS(buf[(size_t)j], e.win[(size_t)j]);
  EXPECT_BITS(w.ws, e.ws);
}

/* The refusals after the allocation step keep the vector in win. */
TEST(Makewin, RefusalsAfterAllocation) {
  // The odd lengths 7 and 1 trigger the half-mode message, for a catalogue row and for Kaiser, and
  // -2 is refused in either mode.
  struct {
    int half;
    int32_t win_no;
    int32_t nfft;
    const char *msg;
  } cases[] = {
      {0, -2, 10, "### makewin: set_window has not been called.\n"},
      {1, -2, 10, "### makewin: set_window has not been called.\n"},
      {1, 3, 7, "### makewin: 'half=YES' can only be used for even NFFT..\n"},
      {1, -1, 1, "### makewin: 'half=YES' can only be used for even NFFT..\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.msg);
    specwin w;
    std::memset(&w, 0, sizeof w);
    w.win_alpha = 3.0;
    w.nfft = c.nfft;
    // Sums are preset to a value a real window would not give, to show that a refusal leaves them
    // alone.
    w.ws = w.ws2 = w.nenbw = -9.0;
    std::string out, err;
    int32_t rc = 0;
    captured([&] { rc = makewin(&w, c.half, c.win_no); }, &out, &err);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, c.msg);
    EXPECT_EQ(out, "");
    // Even though the call failed, the caller owns a zeroed vector and has to free it.
    ASSERT_NE(w.win, nullptr);
    for (int32_t j = 0; j < c.nfft; ++j) EXPECT_EQ(w.win[j], 0.0);
    EXPECT_EQ(w.ws, -9.0);
    EXPECT_EQ(w.nenbw, -9.0);
    free(w.win);
    /* The same through makewin_into: the buffer is recorded, not touched. */
    std::vector<double> buf((size_t)c.nfft, 4.5);
    // Clears the pointer that was just freed before the record is used again.
    std::memset(&w, 0, sizeof w);
    w.nfft = c.nfft;
    captured([&] { rc = makewin_into(&w, c.half, c.win_no, buf.data()); }, &out, &err);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, c.msg);
    EXPECT_EQ(out, "");
    EXPECT_EQ(w.win, buf.data());
    for (double v : buf) EXPECT_EQ(v, 4.5);
  }
}

/* Length and window number are refused before anything is allocated or
   written, so a bad number never indexes the catalogue. */
TEST(Makewin, BadLengthOrWindowNumberRefusedBeforeAllocation) {
  // The entries with length 0 and numbers -2 or 99 fix the order of the checks: the length is
  // judged first. Number -2 with a good length is absent here because it is refused later, after
  // allocation.
  struct {
    int32_t nfft;
    int32_t win_no;
    const char *msg;
  } cases[] = {
      {0, 3, "### makewin: illegal window length.\n"},
      {-1, 3, "### makewin: illegal window length.\n"},
      {INT32_MIN, -1, "### makewin: illegal window length.\n"},
      {0, -2, "### makewin: illegal window length.\n"},
      {0, 99, "### makewin: illegal window length.\n"},
      {8, 31, "### makewin: illegal window number.\n"},
      {8, -3, "### makewin: illegal window number.\n"},
      {8, -10, "### makewin: illegal window number.\n"},
      {8, INT32_MAX, "### makewin: illegal window number.\n"},
      {8, INT32_MIN, "### makewin: illegal window number.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("nfft=" + std::to_string(c.nfft) + " win_no=" + std::to_string(c.win_no));
    // Variant 0 lets makewin allocate, variant 1 presets win, and variant 2 passes the vector to
    // makewin_into.
    for (int variant = 0; variant < 3; ++variant) {
      specwin w;
      std::memset(&w, 0, sizeof w);
      w.nfft = c.nfft;
      w.ws = w.ws2 = w.nenbw = -9.0;
      double sentinel[8] = {1, 1, 1, 1, 1, 1, 1, 1};
      if (variant == 1) w.win = sentinel; /* pre-set vector: no notice either */
      std::string out, err;
      int32_t rc = 0;
      if (variant == 2) {
        captured([&] { rc = makewin_into(&w, 0, c.win_no, sentinel); }, &out, &err);
      } else {
        captured([&] { rc = makewin(&w, 0, c.win_no); }, &out, &err);
      }
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(err, c.msg);
      EXPECT_EQ(out, "");
      // In variant 2 the buffer is not even recorded, in contrast to the later refusals, where win
      // ends up pointing at it.
      EXPECT_EQ(w.win, variant == 1 ? sentinel : nullptr);
      for (double v : sentinel) EXPECT_EQ(v, 1.0);
      EXPECT_EQ(w.ws, -9.0);
      EXPECT_EQ(w.nenbw, -9.0);
    }
  }
}

TEST(Makewin, IntoRefusesANullBuffer) {
  specwin w;
  std::memset(&w, 0, sizeof w);
  // Length and window number are valid, so the null buffer is the one thing left to refuse.
  w.nfft = 8;
  std::string out, err;
  int32_t rc = 0;
  captured([&] { rc = makewin_into(&w, 0, 3, nullptr); }, &out, &err);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, "### makewin: no sample vector given.\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(w.win, nullptr);
}

/* ======================================================================
 * Dumps
 * ==================================================================== */

specwin dump_record(std::vector<double> &samples) {
  // The record borrows the vector's storage: samples must outlive it and must not be resized while
  // it is in use. An empty vector gives nfft = 0.
  specwin w;
  std::memset(&w, 0, sizeof w);
  std::strcpy(w.name, "Bartlett");
  w.win_alpha = 2.5;
  w.psll = 150.0;
  // The figures are picked for their formatting: 73.1234567 shortens to 73.1235, while 1.0e-7 and
  // 12345678.0 switch to exponent form.
  w.rov = 73.1234567;
  w.nenbw = 1.0e-7;
  w.w3db = 12345678.0;
  w.flatness = -0.00012345;
  w.ws = 111.0;
  w.ws2 = 222.0;
  w.nfft = (int32_t)samples.size();
  w.win = samples.data();
  return w;
}

TEST(Dump, ConsoleFormat) {
  std::vector<double> v = {0.5, -0.25, 12.5, 1.0 / 3.0};
  const specwin w = dump_record(v);
  std::string out, err;
  captured([&] { dump_window(w); }, &out, &err);
  // Fixes the layout to the character, with six significant digits for the figures and twenty
  // decimals for the samples. The sums ws and ws2 have no line of their own.
  EXPECT_EQ(out,
            "*----- dump of Bartlett ------------------*\n"
            "    alpha = 2.5\n"
            "     psll = 150\n"
            "      rov = 73.1235\n"
            "    nenbw = 1e-07\n"
            "     w3db = 1.23457e+07\n"
            " flatness = -0.00012345\n"
            "     nfft = 4\n"
            "*----- dump of Bartlett ------------------*\n"
            "0000:  0.50000000000000000000\n"
            "0001:  -0.25000000000000000000\n"
            "0002:  12.50000000000000000000\n"
            "0003:  0.33333333333333331483\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(v[1], -0.25);
}

TEST(Dump, ConsoleEmptyAndWideIndices) {
  std::vector<double> none;
  specwin w = dump_record(none);
  // A negative length must print as it is and produce no sample lines, leaving the nine heading
  // lines.
  w.nfft = -3;
  std::string out, err;
  captured([&] { dump_window(w); }, &out, &err);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 9);
  EXPECT_EQ(out,
            "*----- dump of Bartlett ------------------*\n"
            "    alpha = 2.5\n"
            "     psll = 150\n"
            "      rov = 73.1235\n"
            "    nenbw = 1e-07\n"
            "     w3db = 1.23457e+07\n"
            " flatness = -0.00012345\n"
            "     nfft = -3\n"
            "*----- dump of Bartlett ------------------*\n");
  // The index is padded to at least four digits and simply grows wider at 10000, as the searched
  // lines show.
  std::vector<double> many(10001, 0.0);
  many[10000] = -1.5;
  many[12] = 0.5;
  w = dump_record(many);
  captured([&] { dump_window(w); }, &out, &err);
  EXPECT_NE(out.find("\n0012:  0.50000000000000000000\n"), std::string::npos);
  EXPECT_NE(out.find("\n9999:  0.00000000000000000000\n10000:  -1.50000000000000000000\n"),
            std::string::npos);
}

/* Read as text: a text file has the system's line ends (CR LF on Windows),
   which this turns back into "\n". */
std::string read_file(const std::string &path) {
  // A file that cannot be opened yields an empty string, so callers compare with non-empty text to
  // prove that it exists.
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Gives each dump test its own directory, so files left by another test or run cannot satisfy a
// comparison.
class FileDump : public ::testing::Test {
 protected:
  void SetUp() override {
    /* A fresh directory of the system's temporary folder. */
    std::random_device rd;
    for (int tries = 0; tries < 100 && dir_.empty(); ++tries) {
      const std::filesystem::path p =
          std::filesystem::temp_directory_path() / ("specwin_dump_test_" + std::to_string(rd()));
      std::error_code ec;
      // create_directory returns true just when it made the directory, so an existing one with the
      // same random name leads to another try.
      if (std::filesystem::create_directory(p, ec)) dir_ = p.string();
    }
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a path
    // starting at the root.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    /* Paths beyond MAX_PATH may not be removable on Windows: best effort. */
    std::error_code ec;
    // The overload with an error code does not throw, so a failed removal does not fail the test.
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

// The part common to all dumps of dump_record(); each test appends the nfft line and the samples,
// which differ.
const char *kFileHeader =
    "#     name = Bartlett\n"
    "#    alpha = 2.5\n"
    "#     psll = 150\n"
    "#      rov = 73.1235\n"
    "#    nenbw = 1e-07\n"
    "#     w3db = 1.23457e+07\n"
    "# flatness = -0.00012345\n";

TEST_F(FileDump, WritesHeaderAndSamplesAndOverwrites) {
  std::vector<double> v = {0.5, -0.25, 12.5};
  specwin w = dump_record(v);
  std::string out, err;
  // Starts at 1 so that the expected 0 has to come from the call.
  int rc = 1;
  captured([&] { rc = fdump_window(w, dir_.c_str()); }, &out, &err);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(read_file(dir_ + "/Bartlett.txt"), std::string(kFileHeader) +
                                                   "#     nfft = 3\n"
                                                   "0.50000000000000000000\n"
                                                   "-0.25000000000000000000\n"
                                                   "12.50000000000000000000\n");
  /* A second dump replaces the first. */
  std::vector<double> v2 = {1.0};
  // Built anew because both the sample pointer and the length change. The shorter content also
  // shows that the old file is truncated and not just overwritten at its start.
  w = dump_record(v2);
  EXPECT_EQ(fdump_window(w, dir_.c_str()), 0);
  EXPECT_EQ(read_file(dir_ + "/Bartlett.txt"),
            std::string(kFileHeader) + "#     nfft = 1\n1.00000000000000000000\n");
  /* No samples: the eight header lines only. */
  w.nfft = 0;
  // The record still points at a sample, so it is the length that decides how many lines are
  // written.
  EXPECT_EQ(fdump_window(w, dir_.c_str()), 0);
  EXPECT_EQ(read_file(dir_ + "/Bartlett.txt"), std::string(kFileHeader) + "#     nfft = 0\n");
  /* A trailing separator is kept: the path has "//" and names the same file. */
  w.nfft = 1;
  captured([&] { rc = fdump_window(w, (dir_ + "/").c_str()); }, &out, &err);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read_file(dir_ + "/Bartlett.txt"),
            std::string(kFileHeader) + "#     nfft = 1\n1.00000000000000000000\n");
}

TEST_F(FileDump, MissingDirectoryIsReportedWithTheFullPath) {
  std::vector<double> v = {0.5};
  specwin w = dump_record(v);
  const std::string missing = dir_ + "/no/such/dir";
  std::string out, err;
  int rc = 0;
  captured([&] { rc = fdump_window(w, missing.c_str()); }, &out, &err);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, "### main: error opening output file " + missing + "/Bartlett.txt\n");
  EXPECT_EQ(out, "");
  // The dump must not create the missing directories on its own.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

/* The path buffer holds 999 characters: a directory that fills it exactly is
   used, one character more is refused without writing anything. */
TEST_F(FileDump, DirectoryThatDoesNotFitThePathBuffer) {
  std::vector<double> v = {0.5};
  specwin w = dump_record(v);
  // The file part is 13 characters long, so the directory may have 999 - 13 = 986.
  const size_t fit = 999 - std::strlen("/Bartlett.txt");
  std::string deep = dir_;
  // Grows the path one nested directory at a time, with names of at most 200 characters since file
  // systems limit a single component. The 1 subtracted in left is for the separator.
  while (deep.size() < fit) {
    const size_t left = fit - deep.size() - 1;
    deep += "/" + std::string(left > 200 ? 200 : left, 'd');
    // With one character missing, the separator alone would fill it and leave an empty name. It is
    // replaced by an e, which makes a sibling of the last directory whose path has exactly the
    // wanted length.
    if (left == 0) deep.pop_back(), deep += "e";
    // Each level is created before the next is added, because create_directory does not make
    // missing parents.
    ASSERT_TRUE(std::filesystem::create_directory(deep) || std::filesystem::is_directory(deep));
  }
  ASSERT_EQ(deep.size(), fit);
  std::string out, err;
  int rc = 1;
  captured([&] { rc = fdump_window(w, deep.c_str()); }, &out, &err);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(err, "");
  const std::string file = deep + "/Bartlett.txt";
  ASSERT_EQ(file.size(), 999u);
  const std::string first = read_file(file);
  EXPECT_EQ(first, std::string(kFileHeader) + "#     nfft = 1\n0.50000000000000000000\n");

  // Changes the sample so that a refused dump which wrote anyway would alter the file and fail the
  // comparison below.
  v[0] = 0.75;
  // One character too many as a separator, one as part of the name, and a path far beyond the
  // buffer. The first names the same existing directory, so the refusal depends on the length and
  // not on whether the path exists.
  for (const std::string &too_long : {deep + "/", deep + "x", deep + std::string(5000, 'y')}) {
    captured([&] { rc = fdump_window(w, too_long.c_str()); }, &out, &err);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, "### fdump_window: output directory name too long.\n");
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(read_file(file), first) << "a refused dump must not write";
  EXPECT_FALSE(std::filesystem::exists(deep + "x"));

  captured([&] { rc = fdump_window(w, nullptr); }, &out, &err);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(err, "### fdump_window: no output directory given.\n");
}

} /* namespace */

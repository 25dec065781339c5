/* The emulated extended-precision products against the x87 unit, and a
   table of cases with their x87 results that every platform must meet. */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "bits.h"
#include "specwin_extended.h"

namespace {

namespace ze = zumka_extended::emulated;

using zumka_test::bits;
using zumka_test::from_bits;

/* Same bits, or both NaN (the payload of a NaN is not specified). */
bool same(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

double emu1(uint64_t sig, int e, double a) {
  return ze::ext_to_double(ze::ext_mul(ze::ext_from_parts(sig, e), a));
}
double emu2(uint64_t sig, int e, double a, double b) {
  return ze::ext_to_double(ze::ext_mul(ze::ext_mul(ze::ext_from_parts(sig, e), a), b));
}

const double kMax = std::numeric_limits<double>::max();
const double kMinNormal = std::numeric_limits<double>::min();
const double kTiny = std::numeric_limits<double>::denorm_min();
const double kInf = std::numeric_limits<double>::infinity();
const uint64_t kTwoPiSig = UINT64_C(0xc90fdaa22168c235);

/* Cases whose results were taken from the x87 unit: sig * 2^exp2 times a,
   and, where `two` is set, that times b. */
struct Case {
  const char *what;
  uint64_t sig;
  int exp2;
  double a;
  bool two;
  double b;
  uint64_t expect;
};

const Case kCases[] = {
    {"2pi", kTwoPiSig, -61, 1.0, false, 0, UINT64_C(0x401921fb54442d18)},
    {"pi", kTwoPiSig, -62, 1.0, false, 0, UINT64_C(0x400921fb54442d18)},
    {"2pi * 0.1", kTwoPiSig, -61, 0.1, false, 0, UINT64_C(0x3fe41b2f769cf0e1)},
    {"pi * -1", kTwoPiSig, -62, -1.0, false, 0, UINT64_C(0xc00921fb54442d18)},
    /* (1 + 2^-63) * 1.5: a tie at 64 bits, to even upwards; then 1.5 */
    {"tie at 64 bits", UINT64_C(0x8000000000000001), -63, 1.5, false, 0,
     UINT64_C(0x3ff8000000000000)},
    /* 1 + 2^-53 exactly: a tie at 53 bits, to even downwards */
    {"tie at 53 bits down", UINT64_C(0x8000000000000400), -63, 1.0, false, 0,
     UINT64_C(0x3ff0000000000000)},
    /* 1 + 3 * 2^-53: a tie at 53 bits, to even upwards */
    {"tie at 53 bits up", UINT64_C(0x8000000000000c00), -63, 1.0, false, 0,
     UINT64_C(0x3ff0000000000002)},
    /* The exact product lies just above ...3ff.8 in the last place of 64
       bits and rounds up to a tie at 53 bits, which goes to the even
       neighbour upwards: twice rounded ...96 where once rounded gives ...95. */
    {"double rounding", UINT64_C(0xe7af4723c0949d85), -63, 1.0 + 0x1p-52, false, 0,
     UINT64_C(0x3ffcf5e8e4781296)},
    {"overflow to inf", kTwoPiSig, -61, kMax, false, 0, UINT64_C(0x7ff0000000000000)},
    {"largest below overflow", UINT64_C(0xffffffffffffffff), -64, kMax, false, 0,
     UINT64_C(0x7fefffffffffffff)},
    {"rounds up to overflow", UINT64_C(0xfffffffffffffc00), -63, 0x1.fffffffffffffp+1023, false, 0,
     UINT64_C(0x7ff0000000000000)},
    {"subnormal result", kTwoPiSig, -62, kTiny, false, 0, UINT64_C(0x0000000000000003)},
    {"half the smallest subnormal", UINT64_C(0x8000000000000000), -64, kTiny, false, 0,
     UINT64_C(0x0000000000000000)},
    {"above half the smallest subnormal", UINT64_C(0x8000000000000001), -64, kTiny, false, 0,
     UINT64_C(0x0000000000000001)},
    {"subnormal rounds up to normal", UINT64_C(0xffffffffffffffff), -64, kMinNormal, false, 0,
     UINT64_C(0x0010000000000000)},
    {"smallest normal * 2pi", kTwoPiSig, -61, kMinNormal, false, 0, UINT64_C(0x003921fb54442d18)},
    {"negative zero", kTwoPiSig, -61, -0.0, false, 0, UINT64_C(0x8000000000000000)},
    {"infinity", kTwoPiSig, -61, -kInf, false, 0, UINT64_C(0xfff0000000000000)},
    {"chain pi * alpha * r", kTwoPiSig, -62, 38.47, true, 0.7071067811865476,
     UINT64_C(0x40555d5dda4be868)},
    {"chain to zero", kTwoPiSig, -62, 12.0, true, 0.0, UINT64_C(0x0000000000000000)},
    {"chain through a subnormal", kTwoPiSig, -62, kTiny, true, 0x1p+60,
     UINT64_C(0x00a921fb54442d18)},
};

TEST(Extended, TableOfX87Results) {
  for (const Case &c : kCases) {
    const double got = c.two ? emu2(c.sig, c.exp2, c.a, c.b) : emu1(c.sig, c.exp2, c.a);
    EXPECT_TRUE(same(got, from_bits(c.expect))) << c.what << ": " << std::hexfloat << got;
  }
  EXPECT_TRUE(std::isnan(emu1(kTwoPiSig, -61, std::nan(""))));
  EXPECT_TRUE(std::isnan(emu2(kTwoPiSig, -61, kInf, 0.0)));
  EXPECT_TRUE(std::isnan(emu2(kTwoPiSig, -61, 0.0, kInf)));
}

/* The library's own choice gives the same bits as the emulation. */
TEST(Extended, SelectedProductsAgreeWithTheEmulation) {
  using namespace zumka_extended;
  for (double z : {0.0, 1e-300, 0.25, 0.3, 0.999999, -1.0, 38.47}) {
    EXPECT_TRUE(same(ext_to_double(ext_mul(ext_two_pi(), z)),
                     ze::ext_to_double(ze::ext_mul(ze::ext_two_pi(), z))));
    EXPECT_TRUE(same(ext_to_double(ext_mul(ext_mul(ext_pi(), z), 0.5)),
                     ze::ext_to_double(ze::ext_mul(ze::ext_mul(ze::ext_pi(), z), 0.5))));
  }
}

/* Wherever long double is the x87 format: x86-64 Linux, and Windows with
   MinGW-w64, whose start-up code sets the unit to 64-bit precision. */
#if LDBL_MANT_DIG == 64

long double x87_of(uint64_t sig, int e) { return ldexpl((long double)sig, e); }

/* The table's own figures come from this unit. */
TEST(ExtendedX87, TableMatchesTheUnit) {
  for (const Case &c : kCases) {
    const long double p = x87_of(c.sig, c.exp2) * (long double)c.a;
    const double want = c.two ? (double)(p * (long double)c.b) : (double)p;
    EXPECT_TRUE(same(want, from_bits(c.expect))) << c.what;
  }
}

/* A double from random bits: any finite or special value, subnormals
   included. */
double any_double(std::mt19937_64 &g) { return from_bits(g()); }

/* A double in the ranges the library meets: angles' fractions, Kaiser
   parameters and roots, with random exponents near 0. */
double library_double(std::mt19937_64 &g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> e(-60, 10);
  return std::ldexp(u(g), e(g));
}

uint64_t sig_of(std::mt19937_64 &g) { return g() | (UINT64_C(1) << 63); }

/* The significand of a finite nonzero double, shifted up to bit 63. */
uint64_t top_aligned(double m) {
  const uint64_t u = bits(m), frac = u & ((UINT64_C(1) << 52) - 1);
  const uint64_t s = (u >> 52) & 0x7ff ? frac | (UINT64_C(1) << 52) : frac;
  return s << zumka_clz64(s);
}

TEST(ExtendedX87, RandomOperandsGiveTheUnitsBits) {
  std::mt19937_64 g(20240611);
  std::uniform_int_distribution<int> ce(-70, 6);
  const long n = 10000000;
  long mismatches = 0;
  for (long i = 0; i < n; ++i) {
    const uint64_t sig = (i & 3) == 0 ? kTwoPiSig : sig_of(g);
    const int e = (i & 3) == 0 ? -61 - (int)(i & 4) / 4 : ce(g);
    const double a = (i & 1) ? any_double(g) : library_double(g);
    const double b = (i & 2) ? any_double(g) : library_double(g);
    const long double p = x87_of(sig, e) * (long double)a;
    const bool ok1 = same(emu1(sig, e, a), (double)p);
    const bool ok2 = same(emu2(sig, e, a, b), (double)(p * (long double)b));
    if (!ok1 || !ok2) {
      if (++mismatches <= 5) {
        ADD_FAILURE() << std::hex << "sig " << sig << std::dec << " exp " << e << " a "
                      << std::hexfloat << a << " b " << b;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << n;
}

/* Runs of consecutive significands times small multipliers hit ties at
   64 bits, ties at 53 bits and ties made by the first rounding; the counts
   show that each kind was met. */
TEST(ExtendedX87, TiesAtBothRoundings) {
  const double mults[] = {1.0,  1.5, 3.0,           0.75,          5.0,
                          1.25, 7.0, 1.0 + 0x1p-52, 1.0 + 0x1p-40, 3.0 * 0x1p-1074};
  std::mt19937_64 g(7);
  long tie64 = 0, tie53 = 0, made53 = 0, mismatches = 0;
  for (double m : mults) {
    for (int run = 0; run < 64; ++run) {
      const uint64_t start = sig_of(g) & ~UINT64_C(0xfff);
      for (uint64_t k = 0; k < 4096; ++k) {
        const uint64_t sig = start + k;
        uint64_t hi;
        const uint64_t lo = zumka_mul_64x64(sig, top_aligned(m), &hi);
        const uint64_t rest = (hi >> 63) ? lo : lo << 1;
        const uint64_t kept = (hi >> 63) ? hi : (hi << 1) | (lo >> 63);
        if (rest == UINT64_C(1) << 63) ++tie64;
        if ((kept & 0x7ff) == 0x400 && rest == 0) ++tie53;
        if ((kept & 0x7ff) == 0x3ff && rest > UINT64_C(1) << 63) ++made53;
        const long double p = x87_of(sig, -63) * (long double)m;
        mismatches += !same(emu1(sig, -63, m), (double)p);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(tie64, 100);
  EXPECT_GT(tie53, 100);
  EXPECT_GT(made53, 100);
}

TEST(ExtendedX87, EdgeOperands) {
  const double edges[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          0.5,
                          2.0,
                          0x1p-1022,
                          0x1p-1074,
                          0x1p+1023,
                          kMax,
                          -kMax,
                          kMinNormal,
                          kTiny,
                          3 * kTiny,
                          0x1.fffffffffffffp-1023,
                          0.999999999999999889,
                          1.0 - 0x1p-53,
                          1.0 + 0x1p-52,
                          25.0,
                          250.0,
                          38.47,
                          kInf,
                          -kInf};
  const uint64_t sigs[] = {kTwoPiSig, UINT64_C(0x8000000000000000), UINT64_C(0xffffffffffffffff),
                           UINT64_C(0x8000000000000001), UINT64_C(0xfffffffffffff800)};
  const int exps[] = {-61, -62, -63, -64, -1100, 0, 1000};
  long mismatches = 0;
  for (uint64_t s : sigs)
    for (int e : exps)
      for (double a : edges)
        for (double b : edges) {
          const long double p = x87_of(s, e) * (long double)a;
          mismatches += !same(emu1(s, e, a), (double)p);
          mismatches += !same(emu2(s, e, a, b), (double)(p * (long double)b));
        }
  EXPECT_EQ(mismatches, 0);
}

#endif

} /* namespace */

/*
 * Products with constants held to a 64-bit significand, as the x87
 * extended format holds them.
 *
 * A `zumka_ext` is such a value. ext_mul(c, b) forms the product of an
 * extended value and a double exactly and rounds it to a 64-bit significand
 * (ties to even); ext_to_double rounds an extended value to double (ties to
 * even, gradual underflow, overflow to infinity). A chain
 * ext_to_double(ext_mul(ext_mul(c, a), b)) therefore gives the bits of
 * (double)((long double)c * a * b) on x86-64 with the x87 unit in its
 * default 64-bit precision.
 *
 * Two implementations with the same bits:
 *   - native: the x87 `long double`, where it is the 80-bit format and the
 *     precision of the unit is known (x86-64 outside Windows), where it is
 *     the faster of the two (bench/specwin_lib/bench_extended);
 *   - emulated: a 64 x 64 -> 128-bit integer product and two roundings done
 *     here. Used wherever `long double` is not the 80-bit format (aarch64
 *     Linux: IEEE quad; Apple arm64 and MSVC: plain double) and on Windows,
 *     where the process that loads a plug-in (MATLAB) may have set the x87
 *     unit to 53-bit precision. ZUMKA_EMULATE_EXTENDED=1 forces it.
 *
 * The emulated exponent is a plain int: products of a constant with up to a
 * few doubles never leave the extended exponent range, so that range is not
 * modelled. Zeros, infinities and NaNs are carried as the double they equal.
 */
#ifndef ZUMKA_SPECWIN_EXTENDED_H
#define ZUMKA_SPECWIN_EXTENDED_H

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "platform_compat.h"

#ifndef ZUMKA_EMULATE_EXTENDED
#if LDBL_MANT_DIG == 64 && ZUMKA_ARCH_X86_64 && !defined(_WIN32)
#define ZUMKA_EMULATE_EXTENDED 0
#else
#define ZUMKA_EMULATE_EXTENDED 1
#endif
#endif

namespace zumka_extended {

#if LDBL_MANT_DIG == 64
/* The x87 format itself (where `long double` is it). */
namespace native {

struct zumka_ext {
  long double v;
};

inline zumka_ext ext_mul(zumka_ext c, double b) { return zumka_ext{c.v * (long double)b}; }
inline double ext_to_double(zumka_ext c) { return (double)c.v; }
inline zumka_ext ext_two_pi() { return zumka_ext{6.283185307179586477L}; }
inline zumka_ext ext_pi() { return zumka_ext{3.1415926535897932385L}; }

} /* namespace native */
#endif

namespace emulated {

struct zumka_ext {
  uint64_t sig; /* top bit set when finite and nonzero */
  int32_t exp2; /* value = sig * 2^exp2 */
  uint32_t neg;
  int special; /* nonzero: the value is `d` (a zero, an infinity or a NaN) */
  double d;
};

inline zumka_ext ext_from_parts(uint64_t sig, int exp2) { return zumka_ext{sig, exp2, 0u, 0, 0.0}; }

inline uint64_t ext_bits_of(double b) {
  uint64_t u;
  memcpy(&u, &b, sizeof u);
  return u;
}

inline double ext_double_of(uint64_t u) {
  double b;
  memcpy(&b, &u, sizeof b);
  return b;
}

/* Rounds sig + rest / 2^64 to an integer, ties to even (without a branch:
   the direction is as good as random); *carry is set when the result
   wrapped to 0 (sig was all ones). */
inline uint64_t ext_round_half_even(uint64_t sig, uint64_t rest, uint64_t half, int *carry) {
  const uint64_t up = (uint64_t)(rest > half) | ((uint64_t)(rest == half) & sig & 1u);
  sig += up;
  *carry = (int)(up & (uint64_t)(sig == 0));
  return sig;
}

inline zumka_ext ext_mul(zumka_ext c, double b) {
  const uint64_t ub = ext_bits_of(b);
  const uint32_t bneg = (uint32_t)(ub >> 63);
  const uint32_t bexp = (uint32_t)(ub >> 52) & 0x7ffu;
  const uint64_t bfrac = ub & ((UINT64_C(1) << 52) - 1);
  if (c.special || bexp == 0x7ffu || (bexp == 0 && bfrac == 0)) {
    /* Zero, infinity or NaN on one side: the sign rules and the invalid
       cases are those of a double product with a stand-in of the same
       sign for the finite nonzero side. */
    const double cd = c.special ? c.d : (c.neg ? -1.0 : 1.0);
    return zumka_ext{0u, 0, 0u, 1, cd * b};
  }
  uint64_t mb;
  int eb;
  if (bexp == 0) {
    mb = bfrac;
    eb = -1074;
  } else {
    mb = bfrac | (UINT64_C(1) << 52);
    eb = (int)bexp - 1075;
  }
  const int sh = zumka_clz64(mb);
  mb <<= sh;
  eb -= sh;

  uint64_t hi;
  const uint64_t lo = zumka_mul_64x64(c.sig, mb, &hi);
  /* The product lies in [2^126, 2^128). */
  uint64_t sig, rest;
  int32_t e = c.exp2 + eb;
  if (hi >> 63) {
    sig = hi;
    rest = lo;
    e += 64;
  } else {
    sig = (hi << 1) | (lo >> 63);
    rest = lo << 1;
    e += 63;
  }
  int carry;
  sig = ext_round_half_even(sig, rest, UINT64_C(1) << 63, &carry);
  if (carry) {
    sig = UINT64_C(1) << 63;
    ++e;
  }
  return zumka_ext{sig, e, c.neg ^ bneg, 0, 0.0};
}

inline double ext_to_double(zumka_ext c) {
  if (c.special) return c.d;
  const uint64_t sign = (uint64_t)c.neg << 63;
  const uint64_t inf = UINT64_C(0x7ff) << 52;
  /* Binary exponent of the value: it lies in [2^E, 2^(E+1)). */
  int32_t E = c.exp2 + 63;
  if (E > 1023) return ext_double_of(sign | inf);
  int carry;
  if (E >= -1022) {
    uint64_t m =
        ext_round_half_even(c.sig >> 11, (c.sig & 0x7ffu) << 53, UINT64_C(1) << 63, &carry);
    if (m >> 53) {
      m >>= 1;
      ++E;
    }
    if (E > 1023) return ext_double_of(sign | inf);
    return ext_double_of(sign | ((uint64_t)(E + 1023) << 52) | (m & ((UINT64_C(1) << 52) - 1)));
  }
  /* Below the normal range: the value in units of 2^-1074 is
     sig / 2^shift with shift > 11. A result of 2^52 units is the smallest
     normal double, whose bits are the same number. */
  const int32_t shift = -(c.exp2 + 1074);
  uint64_t m;
  if (shift > 64) {
    m = 0;
  } else if (shift == 64) {
    m = ext_round_half_even(0, c.sig, UINT64_C(1) << 63, &carry);
  } else {
    m = ext_round_half_even(c.sig >> shift, c.sig << (64 - shift), UINT64_C(1) << 63, &carry);
  }
  return ext_double_of(sign | m);
}

inline zumka_ext ext_two_pi() { return ext_from_parts(UINT64_C(0xc90fdaa22168c235), -61); }
inline zumka_ext ext_pi() { return ext_from_parts(UINT64_C(0xc90fdaa22168c235), -62); }

} /* namespace emulated */

#if ZUMKA_EMULATE_EXTENDED
using namespace emulated;
#else
using namespace native;
#endif

} /* namespace zumka_extended */

#endif

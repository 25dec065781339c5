/*
 * Compiler and processor specifics, in one place.
 *
 * Every attribute, builtin and processor query that is not standard C++
 * lives here, with a form for GCC and Clang and one for MSVC (the MSVC
 * forms are untested).  The rest of the sources use only these names.
 */
#ifndef ZUMKA_PLATFORM_COMPAT_H
#define ZUMKA_PLATFORM_COMPAT_H

#include <stddef.h>

/* Target architecture. */
#if defined(__x86_64__) || defined(_M_X64)
#define ZUMKA_ARCH_X86_64 1
#else
#define ZUMKA_ARCH_X86_64 0
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
#define ZUMKA_ARCH_AARCH64 1
#else
#define ZUMKA_ARCH_AARCH64 0
#endif

/*
 * ZUMKA_NORETURN          a function that never returns
 * ZUMKA_PRINTF(f, a)      printf-style format checking (argument numbers)
 * ZUMKA_NOINLINE          keep a function out of line
 * ZUMKA_ALWAYS_INLINE     inline a function into every caller
 * ZUMKA_TARGET_AVX2       compile one function for AVX2 (x86-64 only; the
 *                         caller checks zumka_cpu_has_avx2 first)
 * ZUMKA_TARGET_AVX512     the same for AVX-512F (zumka_cpu_has_avx512), where
 *                         ZUMKA_HAVE_AVX512 says the build has such code
 * ZUMKA_WEAK              a weak declaration (may resolve to null)
 * ZUMKA_RESTRICT          a pointer through which nothing else is reached
 */
#if defined(__GNUC__) || defined(__clang__)
#define ZUMKA_NORETURN __attribute__((noreturn))
#define ZUMKA_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define ZUMKA_NOINLINE __attribute__((noinline))
#define ZUMKA_ALWAYS_INLINE inline __attribute__((always_inline))
#define ZUMKA_TARGET_AVX2 __attribute__((target("avx2")))
#define ZUMKA_TARGET_AVX512 __attribute__((target("avx512f")))
#define ZUMKA_WEAK __attribute__((weak))
#define ZUMKA_RESTRICT __restrict__
#elif defined(_MSC_VER)
#define ZUMKA_NORETURN __declspec(noreturn)
#define ZUMKA_PRINTF(f, a)
#define ZUMKA_NOINLINE __declspec(noinline)
#define ZUMKA_ALWAYS_INLINE __forceinline
#define ZUMKA_TARGET_AVX2
#define ZUMKA_TARGET_AVX512
#define ZUMKA_WEAK
#define ZUMKA_RESTRICT __restrict
#else
#define ZUMKA_NORETURN
#define ZUMKA_PRINTF(f, a)
#define ZUMKA_NOINLINE
#define ZUMKA_ALWAYS_INLINE inline
#define ZUMKA_TARGET_AVX2
#define ZUMKA_TARGET_AVX512
#define ZUMKA_WEAK
#define ZUMKA_RESTRICT
#endif

/* GCC 12's AVX-512 intrinsics pass an undefined vector as the unused
   operand of their masked forms, which -Wmaybe-uninitialized reports at
   every use once inlined; a file of such code says this once after its
   includes. */
#if defined(__GNUC__) && !defined(__clang__)
#define ZUMKA_QUIET_UNDEFINED_VECTORS _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#else
#define ZUMKA_QUIET_UNDEFINED_VECTORS
#endif

/* Whether the build has AVX-512 code paths: x86-64 with GCC or Clang, not
   on Windows, whose 64-bit ABI does not align the stack for the spills of
   64-byte registers in every compiler. */
#if ZUMKA_ARCH_X86_64 && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define ZUMKA_HAVE_AVX512 1
#else
#define ZUMKA_HAVE_AVX512 0
#endif

#include <stdint.h>

#if defined(_MSC_VER) && !defined(__clang__) && (ZUMKA_ARCH_X86_64 || ZUMKA_ARCH_AARCH64)
#include <intrin.h>
#endif

/* The 128-bit product of two 64-bit integers: *hi gets bits 64..127, the
   result bits 0..63. */
static inline uint64_t zumka_mul_64x64(uint64_t a, uint64_t b, uint64_t *hi) {
#if defined(__SIZEOF_INT128__)
  const unsigned __int128 p = (unsigned __int128)a * b;
  *hi = (uint64_t)(p >> 64);
  return (uint64_t)p;
#elif defined(_MSC_VER) && ZUMKA_ARCH_X86_64
  return _umul128(a, b, hi);
#elif defined(_MSC_VER) && ZUMKA_ARCH_AARCH64
  *hi = __umulh(a, b);
  return a * b;
#else
  const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  *hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return (mid << 32) | (p00 & 0xffffffffu);
#endif
}

/* Number of leading zero bits of a nonzero 64-bit integer. */
static inline int zumka_clz64(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_clzll(v);
#elif defined(_MSC_VER) && (ZUMKA_ARCH_X86_64 || ZUMKA_ARCH_AARCH64)
  unsigned long i;
  _BitScanReverse64(&i, v);
  return 63 - (int)i;
#else
  int n = 0;
  while (!(v & (UINT64_C(1) << 63))) {
    v <<= 1;
    ++n;
  }
  return n;
#endif
}

/* a * b into *r; nonzero when the product does not fit a size_t. */
static inline int zumka_mul_overflow(size_t a, size_t b, size_t *r) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_mul_overflow(a, b, r) ? 1 : 0;
#else
  *r = a * b;
  return a != 0 && *r / a != b;
#endif
}

/* Whether this processor (and the operating system, which must save the
   wide registers) runs AVX2 code.  0 off x86-64. */
static inline int zumka_cpu_has_avx2(void) {
#if !ZUMKA_ARCH_X86_64
  return 0;
#elif defined(__GNUC__) || defined(__clang__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? 1 : 0;
#elif defined(_MSC_VER)
  int r[4];
  __cpuid(r, 1);
  const int osxsave_avx = (1 << 27) | (1 << 28);
  if ((r[2] & osxsave_avx) != osxsave_avx) return 0;
  if ((_xgetbv(0) & 6) != 6) return 0; /* XMM and YMM state enabled */
  __cpuidex(r, 7, 0);
  return (r[1] & (1 << 5)) ? 1 : 0;
#else
  return 0;
#endif
}

/* Whether this processor and the operating system (which must save the
   mask and the 512-bit registers) run AVX-512F code.  0 where the build has
   no such code (ZUMKA_HAVE_AVX512). */
static inline int zumka_cpu_has_avx512(void) {
#if ZUMKA_HAVE_AVX512
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") ? 1 : 0;
#else
  return 0;
#endif
}

#endif

/*
 * Fast mode for SSE2 (baseline x86-64): kernels and cosines from SLEEF's
 * deterministic SSE2 forms, two values a vector.  See lpsd_fast.h.  A
 * last odd value goes through the same function in lane 0 of a vector.
 */
#include "lpsd_fast.h"

#include "platform_compat.h"

#if ZUMKA_HAVE_SLEEF && ZUMKA_ARCH_X86_64

#include <emmintrin.h>
#include <sleef.h>

namespace {

void kernels_sse2(const double *win, int32_t k0, int32_t n, double phi, double *sk, double *ck) {
  const __m128d ph = _mm_set1_pd(phi);
  int32_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const __m128d a = _mm_mul_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, k0 + k + 1, k0 + k)), ph);
    const Sleef___m128d_2 sc = Sleef_cinz_sincosd2_u10sse2(a);
    const __m128d w = _mm_loadu_pd(win + k);
    _mm_storeu_pd(sk + k, _mm_mul_pd(sc.x, w));
    _mm_storeu_pd(ck + k, _mm_mul_pd(w, sc.y));
  }
  if (k < n) {
    const __m128d a = _mm_set_sd((double)(k0 + k) * phi);
    const Sleef___m128d_2 sc = Sleef_cinz_sincosd2_u10sse2(a);
    const __m128d w = _mm_set_sd(win[k]);
    _mm_store_sd(sk + k, _mm_mul_sd(sc.x, w));
    _mm_store_sd(ck + k, _mm_mul_sd(w, sc.y));
  }
}

void cosines_sse2(const double *a, int32_t n, double *c) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(c + i, Sleef_cinz_cosd2_u10sse2(_mm_loadu_pd(a + i)));
  if (i < n) _mm_store_sd(c + i, Sleef_cinz_cosd2_u10sse2(_mm_set_sd(a[i])));
}

} /* namespace */

void lpsd_fast_fns_sse2(lpsd_fast_fns *f) {
  f->kernels = kernels_sse2;
  f->cosines = cosines_sse2;
}

#endif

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
    const Sleef___m128d_2 sc = Sleef_cinz_sincosd2_u35sse2(a);
    const __m128d w = _mm_loadu_pd(win + k);
    _mm_storeu_pd(sk + k, _mm_mul_pd(sc.x, w));
    _mm_storeu_pd(ck + k, _mm_mul_pd(w, sc.y));
  }
  if (k < n) {
    const __m128d a = _mm_set_sd((double)(k0 + k) * phi);
    const Sleef___m128d_2 sc = Sleef_cinz_sincosd2_u35sse2(a);
    const __m128d w = _mm_set_sd(win[k]);
    _mm_store_sd(sk + k, _mm_mul_sd(sc.x, w));
    _mm_store_sd(ck + k, _mm_mul_sd(w, sc.y));
  }
}

void cosines_sse2(const double *a, int32_t n, double *c) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(c + i, Sleef_cinz_cosd2_u35sse2(_mm_loadu_pd(a + i)));
  if (i < n) _mm_store_sd(c + i, Sleef_cinz_cosd2_u35sse2(_mm_set_sd(a[i])));
}

/* Four vectors of two values side by side (eight for the series), each
   lane the plain loop's operations; the rest through the plain loop. */
void clenshaw_sse2(const double *c, int32_t K, const double *x, int32_t n, double *y) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128d xv[4], t[4], b1[4], b2[4];
    for (int g = 0; g < 4; ++g) {
      xv[g] = _mm_loadu_pd(x + i + 2 * g);
      t[g] = _mm_add_pd(xv[g], xv[g]);
      b1[g] = b2[g] = _mm_setzero_pd();
    }
    for (int32_t k = K - 1; k >= 1; --k) {
      const __m128d ck = _mm_set1_pd(c[k]);
      for (int g = 0; g < 4; ++g) {
        const __m128d b0 = _mm_sub_pd(_mm_add_pd(ck, _mm_mul_pd(t[g], b1[g])), b2[g]);
        b2[g] = b1[g];
        b1[g] = b0;
      }
    }
    const __m128d c0 = _mm_set1_pd(c[0]);
    for (int g = 0; g < 4; ++g)
      _mm_storeu_pd(y + i + 2 * g, _mm_sub_pd(_mm_add_pd(c0, _mm_mul_pd(xv[g], b1[g])), b2[g]));
  }
  lpsd_fast_clenshaw_plain(c, K, x + i, n - i, y + i);
}

void series_sse2(const double *a, int32_t N, double div, const double *x, int32_t n, double *y) {
  int32_t i = 0;
  const __m128d dv = _mm_set1_pd(div);
  for (; i + 16 <= n; i += 16) {
    __m128d xv[8], p[8];
    for (int g = 0; g < 8; ++g) {
      xv[g] = _mm_loadu_pd(x + i + 2 * g);
      p[g] = _mm_set1_pd(a[N]);
    }
    for (int32_t k = N - 1; k >= 0; --k) {
      const __m128d ak = _mm_set1_pd(a[k]);
      for (int g = 0; g < 8; ++g) p[g] = _mm_add_pd(_mm_mul_pd(p[g], xv[g]), ak);
    }
    for (int g = 0; g < 8; ++g) _mm_storeu_pd(y + i + 2 * g, _mm_div_pd(p[g], dv));
  }
  lpsd_fast_series_plain(a, N, div, x + i, n - i, y + i);
}

} /* namespace */

void lpsd_fast_fns_sse2(lpsd_fast_fns *f) {
  f->kernels = kernels_sse2;
  f->cosines = cosines_sse2;
  f->clenshaw = clenshaw_sse2;
  f->series = series_sse2;
}

#endif

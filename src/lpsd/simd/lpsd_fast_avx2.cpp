/*
 * Fast mode for the AVX2 path: kernels and cosines from SLEEF's
 * deterministic AVX forms (no FMA), four values a vector.  See
 * lpsd_fast.h.  The functions are compiled for AVX2 one by one
 * (ZUMKA_TARGET_AVX2) and run only where the dispatch found AVX2; sleef.h
 * declares its AVX forms only to code compiled for AVX, so the two used
 * here are declared below as the library exports them.  The last one to
 * three values go through the same functions in the low lanes of a
 * vector.
 */
#include "lpsd_fast.h"

#include "platform_compat.h"

#if ZUMKA_HAVE_SLEEF && ZUMKA_ARCH_X86_64

#include <immintrin.h>

extern "C" {
typedef struct {
  __m256d x, y;
} zumka_sleef_m256d_2;
ZUMKA_TARGET_AVX2 __m256d Sleef_cinz_cosd4_u35avx(__m256d);
ZUMKA_TARGET_AVX2 zumka_sleef_m256d_2 Sleef_cinz_sincosd4_u35avx(__m256d);
}

namespace {

ZUMKA_TARGET_AVX2 void kernels_avx2(const double *win, int32_t k0, int32_t n, double phi,
                                    double *sk, double *ck) {
  const __m256d ph = _mm256_set1_pd(phi);
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128i j = _mm_add_epi32(_mm_set1_epi32(k0 + k), _mm_set_epi32(3, 2, 1, 0));
    const __m256d a = _mm256_mul_pd(_mm256_cvtepi32_pd(j), ph);
    const zumka_sleef_m256d_2 sc = Sleef_cinz_sincosd4_u35avx(a);
    const __m256d w = _mm256_loadu_pd(win + k);
    _mm256_storeu_pd(sk + k, _mm256_mul_pd(sc.x, w));
    _mm256_storeu_pd(ck + k, _mm256_mul_pd(w, sc.y));
  }
  if (k < n) {
    alignas(32) double a[4] = {0.0, 0.0, 0.0, 0.0}, w[4] = {0.0, 0.0, 0.0, 0.0};
    alignas(32) double s[4], c[4];
    const int32_t r = n - k;
    for (int32_t i = 0; i < r; ++i) {
      a[i] = (double)(k0 + k + i) * phi;
      w[i] = win[k + i];
    }
    const zumka_sleef_m256d_2 sc = Sleef_cinz_sincosd4_u35avx(_mm256_load_pd(a));
    const __m256d wv = _mm256_load_pd(w);
    _mm256_store_pd(s, _mm256_mul_pd(sc.x, wv));
    _mm256_store_pd(c, _mm256_mul_pd(wv, sc.y));
    for (int32_t i = 0; i < r; ++i) {
      sk[k + i] = s[i];
      ck[k + i] = c[i];
    }
  }
}

ZUMKA_TARGET_AVX2 void cosines_avx2(const double *a, int32_t n, double *c) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_pd(c + i, Sleef_cinz_cosd4_u35avx(_mm256_loadu_pd(a + i)));
  if (i < n) {
    alignas(32) double t[4] = {0.0, 0.0, 0.0, 0.0};
    const int32_t r = n - i;
    for (int32_t l = 0; l < r; ++l) t[l] = a[i + l];
    _mm256_store_pd(t, Sleef_cinz_cosd4_u35avx(_mm256_load_pd(t)));
    for (int32_t l = 0; l < r; ++l) c[i + l] = t[l];
  }
}

/* Four vectors of four values side by side (eight for the series, whose
   steps are shorter), each lane the plain loop's operations (separate
   multiplications and additions: no FMA); the rest through the plain
   loop. */
ZUMKA_TARGET_AVX2 void clenshaw_avx2(const double *c, int32_t K, const double *x, int32_t n,
                                     double *y) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256d xv[4], t[4], b1[4], b2[4];
    for (int g = 0; g < 4; ++g) {
      xv[g] = _mm256_loadu_pd(x + i + 4 * g);
      t[g] = _mm256_add_pd(xv[g], xv[g]);
      b1[g] = b2[g] = _mm256_setzero_pd();
    }
    for (int32_t k = K - 1; k >= 1; --k) {
      const __m256d ck = _mm256_set1_pd(c[k]);
      for (int g = 0; g < 4; ++g) {
        const __m256d b0 = _mm256_sub_pd(_mm256_add_pd(ck, _mm256_mul_pd(t[g], b1[g])), b2[g]);
        b2[g] = b1[g];
        b1[g] = b0;
      }
    }
    const __m256d c0 = _mm256_set1_pd(c[0]);
    for (int g = 0; g < 4; ++g)
      _mm256_storeu_pd(y + i + 4 * g,
                       _mm256_sub_pd(_mm256_add_pd(c0, _mm256_mul_pd(xv[g], b1[g])), b2[g]));
  }
  lpsd_fast_clenshaw_plain(c, K, x + i, n - i, y + i);
}

ZUMKA_TARGET_AVX2 void series_avx2(const double *a, int32_t N, double div, const double *x,
                                   int32_t n, double *y) {
  int32_t i = 0;
  const __m256d dv = _mm256_set1_pd(div);
  for (; i + 32 <= n; i += 32) {
    __m256d xv[8], p[8];
    for (int g = 0; g < 8; ++g) {
      xv[g] = _mm256_loadu_pd(x + i + 4 * g);
      p[g] = _mm256_set1_pd(a[N]);
    }
    for (int32_t k = N - 1; k >= 0; --k) {
      const __m256d ak = _mm256_set1_pd(a[k]);
      for (int g = 0; g < 8; ++g) p[g] = _mm256_add_pd(_mm256_mul_pd(p[g], xv[g]), ak);
    }
    for (int g = 0; g < 8; ++g) _mm256_storeu_pd(y + i + 4 * g, _mm256_div_pd(p[g], dv));
  }
  lpsd_fast_series_plain(a, N, div, x + i, n - i, y + i);
}

} /* namespace */

void lpsd_fast_fns_avx2(lpsd_fast_fns *f) {
  f->kernels = kernels_avx2;
  f->cosines = cosines_avx2;
  f->clenshaw = clenshaw_avx2;
  f->series = series_avx2;
}

#endif

/*
 * Fast mode for SSE2 (baseline x86-64): the kernels' rotation and the
 * cosines from SLEEF's deterministic SSE2 forms, two values a vector.  See
 * lpsd_fast.h.  A last odd cosine goes through the same function in lane 0
 * of a vector.
 */
#include "lpsd_fast.h"

#include "platform_compat.h"

#if ZUMKA_HAVE_SLEEF && ZUMKA_ARCH_X86_64

#include <emmintrin.h>
#include <sleef.h>

namespace {

/* Chain values s, c at samples kd with the rounding of their angles put
   back (lpsd_fast.h): into *so and *co. */
inline void put_back(__m128d s, __m128d c, __m128d kd, __m128d e0, __m128d ph, __m128d hi,
                     __m128d lo, __m128d *so, __m128d *co) {
  const __m128d a = _mm_mul_pd(kd, ph);
  const __m128d e = _mm_sub_pd(_mm_sub_pd(a, _mm_mul_pd(kd, hi)), _mm_mul_pd(kd, lo));
  const __m128d d = _mm_sub_pd(e, e0);
  *so = _mm_add_pd(s, _mm_mul_pd(c, d));
  *co = _mm_sub_pd(c, _mm_mul_pd(s, d));
}

/* The rotation of lpsd_fast.h, the sixteen chains in eight vectors (chain
   2g + l in lane l of vector g); rows wholly inside the part are stored
   from the vectors, the others lane by lane. */
void kernels_sse2(const double *win, int32_t k0, int32_t n, double phi, double *sk, double *ck) {
  constexpr int32_t kRotBlock = LPSD_FAST_ROT_BLOCK, kChains = LPSD_FAST_ROT_CHAINS;
  static_assert(kChains == 16, "eight vectors of two chains");
  if (n <= 0) return;
  double step_s, step_c;
  lpsd_fast_step(phi, &step_s, &step_c);
  const __m128d S = _mm_set1_pd(step_s), C = _mm_set1_pd(step_c), R = _mm_set1_pd((double)kChains);
  double phi_hi, phi_lo;
  lpsd_fast_split(phi, &phi_hi, &phi_lo);
  const __m128d ph = _mm_set1_pd(phi), hi_v = _mm_set1_pd(phi_hi), lo_v = _mm_set1_pd(phi_lo);
  const int64_t end = (int64_t)k0 + n;
  for (int64_t b = k0 - k0 % kRotBlock; b < end; b += kRotBlock) {
    const int64_t lo = b < k0 ? k0 - b : 0, hi = end - b < kRotBlock ? end - b : kRotBlock;
    alignas(16) double a[kChains];
    for (int32_t j = 0; j < kChains; ++j) a[j] = (double)(b + j);
    __m128d s[8], c[8], kd[8], e0[8];
    for (int g = 0; g < 8; ++g) {
      kd[g] = _mm_load_pd(a + 2 * g);
      const __m128d ag = _mm_mul_pd(kd[g], ph);
      const Sleef___m128d_2 sc = Sleef_cinz_sincosd2_u35sse2(ag);
      s[g] = sc.x;
      c[g] = sc.y;
      e0[g] = _mm_sub_pd(_mm_sub_pd(ag, _mm_mul_pd(kd[g], hi_v)), _mm_mul_pd(kd[g], lo_v));
    }
    for (int64_t r = 0; r < hi; r += kChains) {
      if (r >= lo && r + kChains <= hi) {
        const int64_t k = b + r - k0;
        for (int g = 0; g < 8; ++g) {
          __m128d so, co;
          put_back(s[g], c[g], kd[g], e0[g], ph, hi_v, lo_v, &so, &co);
          const __m128d w = _mm_loadu_pd(win + k + 2 * g);
          _mm_storeu_pd(sk + k + 2 * g, _mm_mul_pd(so, w));
          _mm_storeu_pd(ck + k + 2 * g, _mm_mul_pd(w, co));
        }
      } else if (r + kChains > lo) {
        alignas(16) double sv[kChains], cv[kChains];
        for (int g = 0; g < 8; ++g) {
          __m128d so, co;
          put_back(s[g], c[g], kd[g], e0[g], ph, hi_v, lo_v, &so, &co);
          _mm_store_pd(sv + 2 * g, so);
          _mm_store_pd(cv + 2 * g, co);
        }
        const int64_t j0 = lo > r ? lo - r : 0, j1 = hi - r < kChains ? hi - r : kChains;
        for (int64_t j = j0; j < j1; ++j) {
          const int64_t k = b + r + j - k0;
          const double w = win[k];
          sk[k] = sv[j] * w;
          ck[k] = w * cv[j];
        }
      }
      if (r + kChains >= hi) break;
      for (int g = 0; g < 8; ++g) {
        const __m128d cn = _mm_sub_pd(_mm_mul_pd(c[g], C), _mm_mul_pd(s[g], S));
        const __m128d sn = _mm_add_pd(_mm_mul_pd(s[g], C), _mm_mul_pd(c[g], S));
        c[g] = cn;
        s[g] = sn;
        kd[g] = _mm_add_pd(kd[g], R);
      }
    }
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

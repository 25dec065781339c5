/*
 * Fast mode for the AVX2 path: the kernels' rotation and the cosines from
 * SLEEF's deterministic AVX forms (no FMA), four values a vector.  See
 * lpsd_fast.h.  The functions are compiled for AVX2 one by one
 * (ZUMKA_TARGET_AVX2) and run only where the dispatch found AVX2; sleef.h
 * declares its AVX forms only to code compiled for AVX, so the two used
 * here are declared below as the library exports them.  The last one to
 * three cosines go through the same function in the low lanes of a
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

/* Chain values s, c at samples kd with the rounding of their angles put
   back (lpsd_fast.h): into *so and *co. */
ZUMKA_TARGET_AVX2 inline void put_back(__m256d s, __m256d c, __m256d kd, __m256d e0, __m256d ph,
                                       __m256d hi, __m256d lo, __m256d *so, __m256d *co) {
  const __m256d a = _mm256_mul_pd(kd, ph);
  const __m256d e = _mm256_sub_pd(_mm256_sub_pd(a, _mm256_mul_pd(kd, hi)), _mm256_mul_pd(kd, lo));
  const __m256d d = _mm256_sub_pd(e, e0);
  *so = _mm256_add_pd(s, _mm256_mul_pd(c, d));
  *co = _mm256_sub_pd(c, _mm256_mul_pd(s, d));
}

/* The rotation of lpsd_fast.h, the sixteen chains in four vectors (chain
   4g + l in lane l of vector g); rows wholly inside the part are stored
   from the vectors, the others lane by lane. */
ZUMKA_TARGET_AVX2 void kernels_avx2(const double *win, int32_t k0, int32_t n, double phi,
                                    double *sk, double *ck) {
  constexpr int32_t kRotBlock = LPSD_FAST_ROT_BLOCK, kChains = LPSD_FAST_ROT_CHAINS;
  static_assert(kChains == 16, "four vectors of four chains");
  if (n <= 0) return;
  double step_s, step_c;
  lpsd_fast_step(phi, &step_s, &step_c);
  const __m256d S = _mm256_set1_pd(step_s), C = _mm256_set1_pd(step_c),
                R = _mm256_set1_pd((double)kChains);
  double phi_hi, phi_lo;
  lpsd_fast_split(phi, &phi_hi, &phi_lo);
  const __m256d ph = _mm256_set1_pd(phi), hi_v = _mm256_set1_pd(phi_hi),
                lo_v = _mm256_set1_pd(phi_lo);
  const int64_t end = (int64_t)k0 + n;
  for (int64_t b = k0 - k0 % kRotBlock; b < end; b += kRotBlock) {
    const int64_t lo = b < k0 ? k0 - b : 0, hi = end - b < kRotBlock ? end - b : kRotBlock;
    alignas(32) double a[kChains];
    for (int32_t j = 0; j < kChains; ++j) a[j] = (double)(b + j);
    __m256d s[4], c[4], kd[4], e0[4];
    for (int g = 0; g < 4; ++g) {
      kd[g] = _mm256_load_pd(a + 4 * g);
      const __m256d ag = _mm256_mul_pd(kd[g], ph);
      const zumka_sleef_m256d_2 sc = Sleef_cinz_sincosd4_u35avx(ag);
      s[g] = sc.x;
      c[g] = sc.y;
      e0[g] =
          _mm256_sub_pd(_mm256_sub_pd(ag, _mm256_mul_pd(kd[g], hi_v)), _mm256_mul_pd(kd[g], lo_v));
    }
    for (int64_t r = 0; r < hi; r += kChains) {
      if (r >= lo && r + kChains <= hi) {
        const int64_t k = b + r - k0;
        for (int g = 0; g < 4; ++g) {
          __m256d so, co;
          put_back(s[g], c[g], kd[g], e0[g], ph, hi_v, lo_v, &so, &co);
          const __m256d w = _mm256_loadu_pd(win + k + 4 * g);
          _mm256_storeu_pd(sk + k + 4 * g, _mm256_mul_pd(so, w));
          _mm256_storeu_pd(ck + k + 4 * g, _mm256_mul_pd(w, co));
        }
      } else if (r + kChains > lo) {
        alignas(32) double sv[kChains], cv[kChains];
        for (int g = 0; g < 4; ++g) {
          __m256d so, co;
          put_back(s[g], c[g], kd[g], e0[g], ph, hi_v, lo_v, &so, &co);
          _mm256_store_pd(sv + 4 * g, so);
          _mm256_store_pd(cv + 4 * g, co);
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
      for (int g = 0; g < 4; ++g) {
        const __m256d cn = _mm256_sub_pd(_mm256_mul_pd(c[g], C), _mm256_mul_pd(s[g], S));
        const __m256d sn = _mm256_add_pd(_mm256_mul_pd(s[g], C), _mm256_mul_pd(c[g], S));
        c[g] = cn;
        s[g] = sn;
        kd[g] = _mm256_add_pd(kd[g], R);
      }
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

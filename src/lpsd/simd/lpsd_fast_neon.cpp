/*
 * Fast mode for AArch64 Advanced SIMD: the kernels' rotation and the
 * cosines from SLEEF's deterministic Advanced SIMD forms without FMA, two
 * values a vector.  See lpsd_fast.h.  A last odd cosine goes through the
 * same function in lane 0 of a vector.
 */
#include "lpsd_fast.h"

#include "platform_compat.h"

#if ZUMKA_HAVE_SLEEF && ZUMKA_ARCH_AARCH64

#include <arm_neon.h>
#include <sleef.h>

namespace {

/* Chain values s, c at samples kd with the rounding of their angles put
   back (lpsd_fast.h): into *so and *co. */
inline void put_back(float64x2_t s, float64x2_t c, float64x2_t kd, float64x2_t e0, float64x2_t ph,
                     float64x2_t hi, float64x2_t lo, float64x2_t *so, float64x2_t *co) {
  const float64x2_t a = vmulq_f64(kd, ph);
  const float64x2_t e = vsubq_f64(vsubq_f64(a, vmulq_f64(kd, hi)), vmulq_f64(kd, lo));
  const float64x2_t d = vsubq_f64(e, e0);
  *so = vaddq_f64(s, vmulq_f64(c, d));
  *co = vsubq_f64(c, vmulq_f64(s, d));
}

/* The rotation of lpsd_fast.h, the sixteen chains in eight vectors (chain
   2g + l in lane l of vector g; vmulq, vsubq and vaddq: no fused
   multiply-add); rows wholly inside the part are stored from the vectors,
   the others lane by lane. */
void kernels_neon(const double *win, int32_t k0, int32_t n, double phi, double *sk, double *ck) {
  constexpr int32_t kRotBlock = LPSD_FAST_ROT_BLOCK, kChains = LPSD_FAST_ROT_CHAINS;
  static_assert(kChains == 16, "eight vectors of two chains");
  if (n <= 0) return;
  double step_s, step_c;
  lpsd_fast_step(phi, &step_s, &step_c);
  const float64x2_t S = vdupq_n_f64(step_s), C = vdupq_n_f64(step_c),
                    R = vdupq_n_f64((double)kChains);
  double phi_hi, phi_lo;
  lpsd_fast_split(phi, &phi_hi, &phi_lo);
  const float64x2_t ph = vdupq_n_f64(phi), hi_v = vdupq_n_f64(phi_hi), lo_v = vdupq_n_f64(phi_lo);
  const int64_t end = (int64_t)k0 + n;
  for (int64_t b = k0 - k0 % kRotBlock; b < end; b += kRotBlock) {
    const int64_t lo = b < k0 ? k0 - b : 0, hi = end - b < kRotBlock ? end - b : kRotBlock;
    double a[kChains];
    for (int32_t j = 0; j < kChains; ++j) a[j] = (double)(b + j);
    float64x2_t s[8], c[8], kd[8], e0[8];
    for (int g = 0; g < 8; ++g) {
      kd[g] = vld1q_f64(a + 2 * g);
      const float64x2_t ag = vmulq_f64(kd[g], ph);
      const Sleef_float64x2_t_2 sc = Sleef_cinz_sincosd2_u35advsimdnofma(ag);
      s[g] = sc.x;
      c[g] = sc.y;
      e0[g] = vsubq_f64(vsubq_f64(ag, vmulq_f64(kd[g], hi_v)), vmulq_f64(kd[g], lo_v));
    }
    for (int64_t r = 0; r < hi; r += kChains) {
      if (r >= lo && r + kChains <= hi) {
        const int64_t k = b + r - k0;
        for (int g = 0; g < 8; ++g) {
          float64x2_t so, co;
          put_back(s[g], c[g], kd[g], e0[g], ph, hi_v, lo_v, &so, &co);
          const float64x2_t w = vld1q_f64(win + k + 2 * g);
          vst1q_f64(sk + k + 2 * g, vmulq_f64(so, w));
          vst1q_f64(ck + k + 2 * g, vmulq_f64(w, co));
        }
      } else if (r + kChains > lo) {
        double sv[kChains], cv[kChains];
        for (int g = 0; g < 8; ++g) {
          float64x2_t so, co;
          put_back(s[g], c[g], kd[g], e0[g], ph, hi_v, lo_v, &so, &co);
          vst1q_f64(sv + 2 * g, so);
          vst1q_f64(cv + 2 * g, co);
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
        const float64x2_t cn = vsubq_f64(vmulq_f64(c[g], C), vmulq_f64(s[g], S));
        const float64x2_t sn = vaddq_f64(vmulq_f64(s[g], C), vmulq_f64(c[g], S));
        c[g] = cn;
        s[g] = sn;
        kd[g] = vaddq_f64(kd[g], R);
      }
    }
  }
}

void cosines_neon(const double *a, int32_t n, double *c) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) vst1q_f64(c + i, Sleef_cinz_cosd2_u35advsimdnofma(vld1q_f64(a + i)));
  if (i < n) {
    const double t[2] = {a[i], 0.0};
    c[i] = vgetq_lane_f64(Sleef_cinz_cosd2_u35advsimdnofma(vld1q_f64(t)), 0);
  }
}

/* Four vectors of two values side by side (eight for the series), each
   lane the plain loop's operations (vmulq and vaddq: no fused
   multiply-add); the rest through the plain loop. */
void clenshaw_neon(const double *c, int32_t K, const double *x, int32_t n, double *y) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    float64x2_t xv[4], t[4], b1[4], b2[4];
    for (int g = 0; g < 4; ++g) {
      xv[g] = vld1q_f64(x + i + 2 * g);
      t[g] = vaddq_f64(xv[g], xv[g]);
      b1[g] = b2[g] = vdupq_n_f64(0.0);
    }
    for (int32_t k = K - 1; k >= 1; --k) {
      const float64x2_t ck = vdupq_n_f64(c[k]);
      for (int g = 0; g < 4; ++g) {
        const float64x2_t b0 = vsubq_f64(vaddq_f64(ck, vmulq_f64(t[g], b1[g])), b2[g]);
        b2[g] = b1[g];
        b1[g] = b0;
      }
    }
    const float64x2_t c0 = vdupq_n_f64(c[0]);
    for (int g = 0; g < 4; ++g)
      vst1q_f64(y + i + 2 * g, vsubq_f64(vaddq_f64(c0, vmulq_f64(xv[g], b1[g])), b2[g]));
  }
  lpsd_fast_clenshaw_plain(c, K, x + i, n - i, y + i);
}

void series_neon(const double *a, int32_t N, double div, const double *x, int32_t n, double *y) {
  int32_t i = 0;
  const float64x2_t dv = vdupq_n_f64(div);
  for (; i + 16 <= n; i += 16) {
    float64x2_t xv[8], p[8];
    for (int g = 0; g < 8; ++g) {
      xv[g] = vld1q_f64(x + i + 2 * g);
      p[g] = vdupq_n_f64(a[N]);
    }
    for (int32_t k = N - 1; k >= 0; --k) {
      const float64x2_t ak = vdupq_n_f64(a[k]);
      for (int g = 0; g < 8; ++g) p[g] = vaddq_f64(vmulq_f64(p[g], xv[g]), ak);
    }
    for (int g = 0; g < 8; ++g) vst1q_f64(y + i + 2 * g, vdivq_f64(p[g], dv));
  }
  lpsd_fast_series_plain(a, N, div, x + i, n - i, y + i);
}

} /* namespace */

void lpsd_fast_fns_neon(lpsd_fast_fns *f) {
  f->kernels = kernels_neon;
  f->cosines = cosines_neon;
  f->clenshaw = clenshaw_neon;
  f->series = series_neon;
}

#endif

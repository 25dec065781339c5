/*
 * Fast mode for AArch64 Advanced SIMD: kernels and cosines from SLEEF's
 * deterministic Advanced SIMD forms without FMA, two values a vector.  See
 * lpsd_fast.h.  A last odd value goes through the same function in lane 0
 * of a vector.
 */
#include "lpsd_fast.h"

#include "platform_compat.h"

#if ZUMKA_HAVE_SLEEF && ZUMKA_ARCH_AARCH64

#include <arm_neon.h>
#include <sleef.h>

namespace {

void kernels_neon(const double *win, int32_t k0, int32_t n, double phi, double *sk, double *ck) {
  int32_t k = 0;
  for (; k + 2 <= n; k += 2) {
    const double j[2] = {(double)(k0 + k), (double)(k0 + k + 1)};
    const float64x2_t a = vmulq_n_f64(vld1q_f64(j), phi);
    const Sleef_float64x2_t_2 sc = Sleef_cinz_sincosd2_u35advsimdnofma(a);
    const float64x2_t w = vld1q_f64(win + k);
    vst1q_f64(sk + k, vmulq_f64(sc.x, w));
    vst1q_f64(ck + k, vmulq_f64(w, sc.y));
  }
  if (k < n) {
    const double a[2] = {(double)(k0 + k) * phi, 0.0};
    const Sleef_float64x2_t_2 sc = Sleef_cinz_sincosd2_u35advsimdnofma(vld1q_f64(a));
    const double w = win[k];
    sk[k] = vgetq_lane_f64(sc.x, 0) * w;
    ck[k] = w * vgetq_lane_f64(sc.y, 0);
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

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
    const Sleef_float64x2_t_2 sc = Sleef_cinz_sincosd2_u10advsimdnofma(a);
    const float64x2_t w = vld1q_f64(win + k);
    vst1q_f64(sk + k, vmulq_f64(sc.x, w));
    vst1q_f64(ck + k, vmulq_f64(w, sc.y));
  }
  if (k < n) {
    const double a[2] = {(double)(k0 + k) * phi, 0.0};
    const Sleef_float64x2_t_2 sc = Sleef_cinz_sincosd2_u10advsimdnofma(vld1q_f64(a));
    const double w = win[k];
    sk[k] = vgetq_lane_f64(sc.x, 0) * w;
    ck[k] = w * vgetq_lane_f64(sc.y, 0);
  }
}

void cosines_neon(const double *a, int32_t n, double *c) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) vst1q_f64(c + i, Sleef_cinz_cosd2_u10advsimdnofma(vld1q_f64(a + i)));
  if (i < n) {
    const double t[2] = {a[i], 0.0};
    c[i] = vgetq_lane_f64(Sleef_cinz_cosd2_u10advsimdnofma(vld1q_f64(t)), 0);
  }
}

} /* namespace */

void lpsd_fast_fns_neon(lpsd_fast_fns *f) {
  f->kernels = kernels_neon;
  f->cosines = cosines_neon;
}

#endif

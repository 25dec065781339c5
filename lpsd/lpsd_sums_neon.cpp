/*
 * Lane kernels of the segment sums for AArch64 (Advanced SIMD, present on
 * every AArch64 processor): two segments a vector, G vectors side by side.
 * See lpsd_sums_lanes.h.
 *
 * Blocks of two values of k are loaded row-wise and transposed, so that
 * each vector holds one k of two segments.  vmulq_f64 and vaddq_f64 stay
 * separate instructions (the file is compiled with -ffp-contract=off; the
 * fused vfmaq_f64 is never used).
 */
#include "lpsd_sums_lanes.h"

#if ZUMKA_ARCH_AARCH64

#include <arm_neon.h>

namespace {

template <int G>
ZUMKA_ALWAYS_INLINE void lanes_neon(const double *const *rows, int32_t nfft, const double *sk,
                                    const double *ck, double *re_out, double *im_out) {
  float64x2_t re[G], im[G];
  for (int g = 0; g < G; ++g) re[g] = im[g] = vdupq_n_f64(0.0);
  int32_t k = 0;
  for (; k + 2 <= nfft; k += 2) {
    float64x2_t xt[G][2];
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const float64x2_t a0 = vld1q_f64(r[0] + k), a1 = vld1q_f64(r[1] + k);
      xt[g][0] = vzip1q_f64(a0, a1); /* x[k] of both rows */
      xt[g][1] = vzip2q_f64(a0, a1); /* x[k + 1] */
    }
    for (int q = 0; q < 2; ++q) {
      const float64x2_t s = vdupq_n_f64(sk[k + q]), c = vdupq_n_f64(ck[k + q]);
      for (int g = 0; g < G; ++g) {
        im[g] = vaddq_f64(im[g], vmulq_f64(xt[g][q], s));
        re[g] = vaddq_f64(re[g], vmulq_f64(xt[g][q], c));
      }
    }
  }
  for (; k < nfft; ++k) {
    const float64x2_t s = vdupq_n_f64(sk[k]), c = vdupq_n_f64(ck[k]);
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const double pair[2] = {r[0][k], r[1][k]};
      const float64x2_t xv = vld1q_f64(pair);
      im[g] = vaddq_f64(im[g], vmulq_f64(xv, s));
      re[g] = vaddq_f64(re[g], vmulq_f64(xv, c));
    }
  }
  for (int g = 0; g < G; ++g) {
    vst1q_f64(re_out + 2 * g, re[g]);
    vst1q_f64(im_out + 2 * g, im[g]);
  }
}

}  // namespace

void lpsd_lanes8_neon(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  lanes_neon<4>(rows, nfft, sk, ck, re, im);
}

void lpsd_lanes4_neon(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  lanes_neon<2>(rows, nfft, sk, ck, re, im);
}

#endif

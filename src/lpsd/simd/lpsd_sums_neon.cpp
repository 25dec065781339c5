/*
 * Lane kernels of the segment sums for AArch64 (Advanced SIMD, present on
 * every AArch64 processor): two segments a vector, G vectors side by side.
 * See lpsd_sums.h.
 *
 * Blocks of two values of k are loaded row-wise and transposed, so that
 * each vector holds one k of two segments.  The channel lanes load two
 * channels of one k as they lie and need no transpose.  vmulq_f64 and vaddq_f64 stay
 * separate instructions (the file is compiled with -ffp-contract=off; the
 * fused vfmaq_f64 is never used).
 */
#include "lpsd_sums.h"

#if ZUMKA_ARCH_AARCH64

#include <arm_neon.h>

namespace {

template <int G>
ZUMKA_ALWAYS_INLINE void lanes_neon(const double *const *rows, int32_t nfft, const double *sk,
                                    const double *ck, double *re_out, double *im_out) {
  float64x2_t re[G], im[G];
  for (int g = 0; g < G; ++g) { /* the sums so far, continued */
    re[g] = vld1q_f64(re_out + 2 * g);
    im[g] = vld1q_f64(im_out + 2 * g);
  }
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

/* G segments of a block of 2 * V channels side by side. */
template <int V, int G>
ZUMKA_ALWAYS_INLINE void chans_neon(const double *const *segs, int32_t nfft, const double *sk,
                                    const double *ck, double *re_out, double *im_out) {
  const int W = 2 * V;
  float64x2_t re[G][V], im[G][V];
  for (int g = 0; g < G; ++g)
    for (int v = 0; v < V; ++v) {
      re[g][v] = vld1q_f64(re_out + g * W + 2 * v);
      im[g][v] = vld1q_f64(im_out + g * W + 2 * v);
    }
  for (int32_t k = 0; k < nfft; ++k) {
    const float64x2_t s = vdupq_n_f64(sk[k]), c = vdupq_n_f64(ck[k]);
    for (int g = 0; g < G; ++g)
      for (int v = 0; v < V; ++v) {
        const float64x2_t xv = vld1q_f64(segs[g] + (size_t)k * W + 2 * v);
        im[g][v] = vaddq_f64(im[g][v], vmulq_f64(xv, s));
        re[g][v] = vaddq_f64(re[g][v], vmulq_f64(xv, c));
      }
  }
  for (int g = 0; g < G; ++g)
    for (int v = 0; v < V; ++v) {
      vst1q_f64(re_out + g * W + 2 * v, re[g][v]);
      vst1q_f64(im_out + g * W + 2 * v, im[g][v]);
    }
}

/* F frequencies on one piece of a block of eight channels. */
template <int F>
ZUMKA_ALWAYS_INLINE void freqs8_neon(const double *seg, int32_t n, const double *const *sk,
                                     const double *const *ck, double *const *re_out,
                                     double *const *im_out) {
  float64x2_t re[F][4], im[F][4];
  for (int f = 0; f < F; ++f)
    for (int v = 0; v < 4; ++v) {
      re[f][v] = vld1q_f64(re_out[f] + 2 * v);
      im[f][v] = vld1q_f64(im_out[f] + 2 * v);
    }
  for (int32_t k = 0; k < n; ++k) {
    float64x2_t xv[4];
    for (int v = 0; v < 4; ++v) xv[v] = vld1q_f64(seg + (size_t)k * 8 + 2 * v);
    for (int f = 0; f < F; ++f) {
      const float64x2_t s = vdupq_n_f64(sk[f][k]), c = vdupq_n_f64(ck[f][k]);
      for (int v = 0; v < 4; ++v) {
        im[f][v] = vaddq_f64(im[f][v], vmulq_f64(xv[v], s));
        re[f][v] = vaddq_f64(re[f][v], vmulq_f64(xv[v], c));
      }
    }
  }
  for (int f = 0; f < F; ++f)
    for (int v = 0; v < 4; ++v) {
      vst1q_f64(re_out[f] + 2 * v, re[f][v]);
      vst1q_f64(im_out[f] + 2 * v, im[f][v]);
    }
}

/* Segments G at a time (with 32 vector registers, sixteen chains of adds
   in flight), the rest one by one. */
template <int V, int G>
void chans_groups_neon(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                       const double *ck, double *re, double *im) {
  const int W = 2 * V;
  int32_t s = 0;
  for (; s + G <= nseg; s += G) chans_neon<V, G>(segs + s, nfft, sk, ck, re + W * s, im + W * s);
  for (; s < nseg; ++s) chans_neon<V, 1>(segs + s, nfft, sk, ck, re + W * s, im + W * s);
}

void lpsd_chans8_neon(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  chans_groups_neon<4, 2>(segs, nseg, nfft, sk, ck, re, im);
}

void lpsd_chans4_neon(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  chans_groups_neon<2, 4>(segs, nseg, nfft, sk, ck, re, im);
}

void lpsd_chans2_neon(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  chans_groups_neon<1, 8>(segs, nseg, nfft, sk, ck, re, im);
}

/* Two frequencies at a time: sixteen chains of adds in flight. */
void lpsd_chans8f_neon(const double *seg, int32_t n, const double *const *sk,
                       const double *const *ck, int32_t nfr, double *const *re, double *const *im) {
  int32_t f = 0;
  for (; f + 2 <= nfr; f += 2) freqs8_neon<2>(seg, n, sk + f, ck + f, re + f, im + f);
  for (; f < nfr; ++f) freqs8_neon<1>(seg, n, sk + f, ck + f, re + f, im + f);
}

void lpsd_lanes8_neon(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                      double *re, double *im) {
  lanes_neon<4>(rows, nfft, sk, ck, re, im);
}

void lpsd_lanes4_neon(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                      double *re, double *im) {
  lanes_neon<2>(rows, nfft, sk, ck, re, im);
}

} /* namespace */

void lpsd_sums_kernels_neon(lpsd_sums_kernels *k) {
  k->f8 = lpsd_lanes8_neon;
  k->f4 = lpsd_lanes4_neon;
  k->w8 = lpsd_chans8_neon;
  k->w4 = lpsd_chans4_neon;
  k->w2 = lpsd_chans2_neon;
  k->w8f = lpsd_chans8f_neon;
}

#endif

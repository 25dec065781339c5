/*
 * Lane kernels of the segment sums for SSE2 (every x86-64 processor): two
 * segments a vector, G vectors side by side.  See lpsd_sums_lanes.h.
 *
 * Blocks of two values of k are loaded row-wise and transposed, so that
 * each vector holds one k of two segments.  Multiplications and additions
 * are separate instructions (no multiply-add exists in SSE2).
 */
#include "lpsd_sums_lanes.h"

#if ZUMKA_ARCH_X86_64

#include <emmintrin.h>

namespace {

template <int G>
ZUMKA_ALWAYS_INLINE void lanes_sse2(const double *const *rows, int32_t nfft, const double *sk,
                                    const double *ck, double *re_out, double *im_out) {
  __m128d re[G], im[G];
  for (int g = 0; g < G; ++g) re[g] = im[g] = _mm_setzero_pd(); /* +0.0 */
  int32_t k = 0;
  for (; k + 2 <= nfft; k += 2) {
    __m128d xt[G][2];
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const __m128d a0 = _mm_loadu_pd(r[0] + k), a1 = _mm_loadu_pd(r[1] + k);
      xt[g][0] = _mm_unpacklo_pd(a0, a1); /* x[k] of both rows */
      xt[g][1] = _mm_unpackhi_pd(a0, a1); /* x[k + 1] */
    }
    for (int q = 0; q < 2; ++q) {
      const __m128d s = _mm_set1_pd(sk[k + q]), c = _mm_set1_pd(ck[k + q]);
      for (int g = 0; g < G; ++g) {
        im[g] = _mm_add_pd(im[g], _mm_mul_pd(xt[g][q], s));
        re[g] = _mm_add_pd(re[g], _mm_mul_pd(xt[g][q], c));
      }
    }
  }
  for (; k < nfft; ++k) {
    const __m128d s = _mm_set1_pd(sk[k]), c = _mm_set1_pd(ck[k]);
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const __m128d xv = _mm_set_pd(r[1][k], r[0][k]);
      im[g] = _mm_add_pd(im[g], _mm_mul_pd(xv, s));
      re[g] = _mm_add_pd(re[g], _mm_mul_pd(xv, c));
    }
  }
  for (int g = 0; g < G; ++g) {
    _mm_storeu_pd(re_out + 2 * g, re[g]);
    _mm_storeu_pd(im_out + 2 * g, im[g]);
  }
}

}  // namespace

void lpsd_lanes8_sse2(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  lanes_sse2<4>(rows, nfft, sk, ck, re, im);
}

void lpsd_lanes4_sse2(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  lanes_sse2<2>(rows, nfft, sk, ck, re, im);
}

#endif

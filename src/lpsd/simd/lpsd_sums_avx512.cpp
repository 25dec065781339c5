/*
 * Lane kernels of the segment sums for AVX-512: the eight segments of a
 * group in one vector.  See lpsd_sums.h.  The functions are compiled for
 * AVX-512F one by one (ZUMKA_TARGET_AVX512), so the file needs no flags of
 * its own; they run only where lpsd_sums_best_path found AVX-512F.
 *
 * Blocks of eight values of k are loaded row-wise and transposed (8 x 8),
 * so that each vector holds one k of the eight segments; per lane the
 * operations are those of the plain loop, so the bits are those of every
 * other path.  The kernels this file does not have (the four-lane ones,
 * the channel lanes) are those of AVX2.  Multiplications and additions are
 * separate instructions: the file is not compiled for FMA.
 */
#include "lpsd_sums.h"

#if ZUMKA_HAVE_AVX512

#include <immintrin.h>

ZUMKA_QUIET_UNDEFINED_VECTORS

namespace {

/* Samples k .. k+7 of the eight rows transposed: xt[q] holds sample k + q
   of rows 0..7, in lane order. */
ZUMKA_TARGET_AVX512 ZUMKA_ALWAYS_INLINE void rows8x8_avx512(const double *const *r, int32_t k,
                                                            __m512d xt[8]) {
  __m512d a[8], t[8], u[8];
  for (int l = 0; l < 8; ++l) a[l] = _mm512_loadu_pd(r[l] + k);
  for (int l = 0; l < 4; ++l) {
    t[2 * l] = _mm512_unpacklo_pd(a[2 * l], a[2 * l + 1]);     /* k 0 2 4 6 of rows 2l, 2l+1 */
    t[2 * l + 1] = _mm512_unpackhi_pd(a[2 * l], a[2 * l + 1]); /* k 1 3 5 7 */
  }
  /* Pairs of rows 0-1 with 2-3, and 4-5 with 6-7: k {0, 4} and {2, 6}
     from the even unpacks, {1, 5} and {3, 7} from the odd ones. */
  for (int h = 0; h < 2; ++h) {
    const __m512d *p = t + 4 * h;
    u[4 * h + 0] = _mm512_shuffle_f64x2(p[0], p[2], 0x88); /* k 0, 4 */
    u[4 * h + 1] = _mm512_shuffle_f64x2(p[0], p[2], 0xDD); /* k 2, 6 */
    u[4 * h + 2] = _mm512_shuffle_f64x2(p[1], p[3], 0x88); /* k 1, 5 */
    u[4 * h + 3] = _mm512_shuffle_f64x2(p[1], p[3], 0xDD); /* k 3, 7 */
  }
  xt[0] = _mm512_shuffle_f64x2(u[0], u[4], 0x88);
  xt[4] = _mm512_shuffle_f64x2(u[0], u[4], 0xDD);
  xt[2] = _mm512_shuffle_f64x2(u[1], u[5], 0x88);
  xt[6] = _mm512_shuffle_f64x2(u[1], u[5], 0xDD);
  xt[1] = _mm512_shuffle_f64x2(u[2], u[6], 0x88);
  xt[5] = _mm512_shuffle_f64x2(u[2], u[6], 0xDD);
  xt[3] = _mm512_shuffle_f64x2(u[3], u[7], 0x88);
  xt[7] = _mm512_shuffle_f64x2(u[3], u[7], 0xDD);
}

/* Sample k of the eight rows. */
ZUMKA_TARGET_AVX512 ZUMKA_ALWAYS_INLINE __m512d column_avx512(const double *const *r, int32_t k) {
  return _mm512_set_pd(r[7][k], r[6][k], r[5][k], r[4][k], r[3][k], r[2][k], r[1][k], r[0][k]);
}

/* The plain segment lanes (lpsd_lanes_fn). */
ZUMKA_TARGET_AVX512 void lpsd_lanes8_avx512(const double *const *rows, int32_t nfft,
                                            const double *sk, const double *ck, double *re_out,
                                            double *im_out) {
  __m512d re = _mm512_loadu_pd(re_out), im = _mm512_loadu_pd(im_out);
  int32_t k = 0;
  for (; k + 8 <= nfft; k += 8) {
    __m512d xt[8];
    rows8x8_avx512(rows, k, xt);
    for (int q = 0; q < 8; ++q) {
      im = _mm512_add_pd(im, _mm512_mul_pd(xt[q], _mm512_set1_pd(sk[k + q])));
      re = _mm512_add_pd(re, _mm512_mul_pd(xt[q], _mm512_set1_pd(ck[k + q])));
    }
  }
  for (; k < nfft; ++k) {
    const __m512d xv = column_avx512(rows, k);
    im = _mm512_add_pd(im, _mm512_mul_pd(xv, _mm512_set1_pd(sk[k])));
    re = _mm512_add_pd(re, _mm512_mul_pd(xv, _mm512_set1_pd(ck[k])));
  }
  _mm512_storeu_pd(re_out, re);
  _mm512_storeu_pd(im_out, im);
}

/* The trends of the eight segments (lpsd_sums.h): the operations of the
   plain loop; Line: a straight line, else the mean (b 0). */
template <bool Line>
ZUMKA_TARGET_AVX512 ZUMKA_ALWAYS_INLINE void trends_avx512(const double *const *rows, int32_t nfft,
                                                           __m512d *mu, __m512d *b) {
  const double n = (double)nfft, c = (n - 1.0) * 0.5;
  __m512d acc = _mm512_setzero_pd(), tacc = _mm512_setzero_pd();
  const __m512d x0 = column_avx512(rows, 0);
  int32_t k = 0;
  for (; k + 8 <= nfft; k += 8) {
    __m512d xt[8];
    rows8x8_avx512(rows, k, xt);
    for (int q = 0; q < 8; ++q) {
      acc = _mm512_add_pd(acc, xt[q]);
      if (Line) {
        const __m512d kc = _mm512_set1_pd((double)(k + q) - c);
        tacc = _mm512_add_pd(tacc, _mm512_mul_pd(kc, _mm512_sub_pd(xt[q], x0)));
      }
    }
  }
  for (; k < nfft; ++k) {
    const __m512d xv = column_avx512(rows, k);
    acc = _mm512_add_pd(acc, xv);
    if (Line) {
      const __m512d kc = _mm512_set1_pd((double)k - c);
      tacc = _mm512_add_pd(tacc, _mm512_mul_pd(kc, _mm512_sub_pd(xv, x0)));
    }
  }
  *mu = _mm512_div_pd(acc, _mm512_set1_pd(n));
  *b = Line ? _mm512_div_pd(tacc, _mm512_set1_pd((n * (n * n - 1.0)) / 12.0)) : _mm512_setzero_pd();
}

/* The sums of samples koff .. koff+len-1 of the eight segments without
   their trends mu and b, continuing re and im. */
template <bool Line>
ZUMKA_TARGET_AVX512 ZUMKA_ALWAYS_INLINE void detrended_sums_avx512(
    const double *const *rows, int32_t len, int32_t koff, int32_t nfft, const double *sk,
    const double *ck, __m512d mu, __m512d b, __m512d *re, __m512d *im) {
  const double c = ((double)nfft - 1.0) * 0.5;
  __m512d r = *re, i = *im;
  int32_t k = 0;
  for (; k + 8 <= len; k += 8) {
    __m512d xt[8];
    rows8x8_avx512(rows, k, xt);
    for (int q = 0; q < 8; ++q) {
      const __m512d kc = _mm512_set1_pd((double)(koff + k + q) - c);
      const __m512d v = Line ? _mm512_sub_pd(xt[q], _mm512_add_pd(mu, _mm512_mul_pd(b, kc)))
                             : _mm512_sub_pd(xt[q], mu);
      i = _mm512_add_pd(i, _mm512_mul_pd(v, _mm512_set1_pd(sk[k + q])));
      r = _mm512_add_pd(r, _mm512_mul_pd(v, _mm512_set1_pd(ck[k + q])));
    }
  }
  for (; k < len; ++k) {
    const __m512d kc = _mm512_set1_pd((double)(koff + k) - c);
    const __m512d xv = column_avx512(rows, k);
    const __m512d v =
        Line ? _mm512_sub_pd(xv, _mm512_add_pd(mu, _mm512_mul_pd(b, kc))) : _mm512_sub_pd(xv, mu);
    i = _mm512_add_pd(i, _mm512_mul_pd(v, _mm512_set1_pd(sk[k])));
    r = _mm512_add_pd(r, _mm512_mul_pd(v, _mm512_set1_pd(ck[k])));
  }
  *re = r;
  *im = i;
}

/* Detrended segment lanes (lpsd_detrended_fn). */
ZUMKA_TARGET_AVX512 void lpsd_detrended8_avx512(const double *const *rows, int32_t nfft,
                                                int32_t detrend, const double *sk, const double *ck,
                                                double *mu_out, double *b_out, double *re_out,
                                                double *im_out) {
  __m512d mu, b, re = _mm512_setzero_pd(), im = _mm512_setzero_pd();
  if (detrend >= 2 && nfft >= 2) {
    trends_avx512<true>(rows, nfft, &mu, &b);
    detrended_sums_avx512<true>(rows, nfft, 0, nfft, sk, ck, mu, b, &re, &im);
  } else {
    trends_avx512<false>(rows, nfft, &mu, &b);
    detrended_sums_avx512<false>(rows, nfft, 0, nfft, sk, ck, mu, b, &re, &im);
  }
  _mm512_storeu_pd(mu_out, mu);
  _mm512_storeu_pd(b_out, b);
  _mm512_storeu_pd(re_out, re);
  _mm512_storeu_pd(im_out, im);
}

/* The two steps for segments worked in blocks (lpsd_trends_fn,
   lpsd_detrended_part_fn). */
ZUMKA_TARGET_AVX512 void lpsd_trends8_avx512(const double *const *rows, int32_t nfft,
                                             int32_t detrend, double *mu_out, double *b_out) {
  __m512d mu, b;
  if (detrend >= 2 && nfft >= 2)
    trends_avx512<true>(rows, nfft, &mu, &b);
  else
    trends_avx512<false>(rows, nfft, &mu, &b);
  _mm512_storeu_pd(mu_out, mu);
  _mm512_storeu_pd(b_out, b);
}

ZUMKA_TARGET_AVX512 void lpsd_detrended_part8_avx512(const double *const *rows, int32_t len,
                                                     int32_t koff, int32_t nfft, int32_t detrend,
                                                     const double *sk, const double *ck,
                                                     const double *mu_in, const double *b_in,
                                                     double *re_out, double *im_out) {
  const __m512d mu = _mm512_loadu_pd(mu_in), b = _mm512_loadu_pd(b_in);
  __m512d re = _mm512_loadu_pd(re_out), im = _mm512_loadu_pd(im_out);
  if (detrend >= 2 && nfft >= 2)
    detrended_sums_avx512<true>(rows, len, koff, nfft, sk, ck, mu, b, &re, &im);
  else
    detrended_sums_avx512<false>(rows, len, koff, nfft, sk, ck, mu, b, &re, &im);
  _mm512_storeu_pd(re_out, re);
  _mm512_storeu_pd(im_out, im);
}

/* One k of the tapered sums of the eight segments (xv their samples). */
template <bool Line, bool Weights>
ZUMKA_TARGET_AVX512 ZUMKA_ALWAYS_INLINE void tapered_step_avx512(__m512d xv, double kk, double c,
                                                                 double wk, double skk, double ckk,
                                                                 __m512d mu, __m512d b, __m512d &re,
                                                                 __m512d &im, __m512d &sa,
                                                                 __m512d &sb) {
  const double u = Line ? wk * wk : wk, ut = u * (kk - c);
  const __m512d v = Line
                        ? _mm512_sub_pd(xv, _mm512_add_pd(mu, _mm512_mul_pd(b, _mm512_set1_pd(kk))))
                        : _mm512_sub_pd(xv, mu);
  im = _mm512_add_pd(im, _mm512_mul_pd(v, _mm512_set1_pd(skk)));
  re = _mm512_add_pd(re, _mm512_mul_pd(v, _mm512_set1_pd(ckk)));
  if (Weights) {
    sa = _mm512_add_pd(sa, _mm512_mul_pd(v, _mm512_set1_pd(u)));
    if (Line) sb = _mm512_add_pd(sb, _mm512_mul_pd(v, _mm512_set1_pd(ut)));
  }
}

/* Tapered trends (lpsd_tapered_fn): samples koff .. koff+len-1 of the
   eight segments less their references mu + b k, continuing re, im and
   (Weights) the weighted sums sa and sb (Line: u = w^2, else u = w). */
template <bool Line, bool Weights>
ZUMKA_TARGET_AVX512 ZUMKA_ALWAYS_INLINE void tapered_avx512(
    const double *const *rows, int32_t len, int32_t koff, int32_t nfft, const double *w,
    const double *sk, const double *ck, const double *mu_in, const double *b_in, double *re_out,
    double *im_out, double *sa_out, double *sb_out) {
  const double c = ((double)nfft - 1.0) * 0.5;
  const __m512d mu = _mm512_loadu_pd(mu_in), b = _mm512_loadu_pd(b_in);
  __m512d re = _mm512_loadu_pd(re_out), im = _mm512_loadu_pd(im_out);
  __m512d sa = Weights ? _mm512_loadu_pd(sa_out) : _mm512_setzero_pd();
  __m512d sb = Weights && Line ? _mm512_loadu_pd(sb_out) : _mm512_setzero_pd();
  int32_t k = 0;
  for (; k + 8 <= len; k += 8) {
    __m512d xt[8];
    rows8x8_avx512(rows, k, xt);
    for (int q = 0; q < 8; ++q)
      tapered_step_avx512<Line, Weights>(xt[q], (double)(koff + k + q), c, w[k + q], sk[k + q],
                                         ck[k + q], mu, b, re, im, sa, sb);
  }
  for (; k < len; ++k)
    tapered_step_avx512<Line, Weights>(column_avx512(rows, k), (double)(koff + k), c, w[k], sk[k],
                                       ck[k], mu, b, re, im, sa, sb);
  _mm512_storeu_pd(re_out, re);
  _mm512_storeu_pd(im_out, im);
  if (Weights) {
    _mm512_storeu_pd(sa_out, sa);
    if (Line) _mm512_storeu_pd(sb_out, sb);
  }
}

ZUMKA_TARGET_AVX512 void lpsd_tapered8_avx512(const double *const *rows, int32_t len, int32_t koff,
                                              int32_t nfft, int32_t detrend, const double *w,
                                              const double *sk, const double *ck, const double *mu,
                                              const double *b, double *re, double *im, double *sa,
                                              double *sb) {
  const bool line = detrend >= 2 && nfft >= 2;
  if (line && sa)
    tapered_avx512<true, true>(rows, len, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else if (line)
    tapered_avx512<true, false>(rows, len, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else if (sa)
    tapered_avx512<false, true>(rows, len, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else
    tapered_avx512<false, false>(rows, len, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
}

} /* namespace */

void lpsd_sums_kernels_avx512(lpsd_sums_kernels *k) {
  lpsd_sums_kernels_avx2(k); /* the four-lane and the channel kernels */
  k->f8 = lpsd_lanes8_avx512;
  k->d8 = lpsd_detrended8_avx512;
  k->t8 = lpsd_trends8_avx512;
  k->p8 = lpsd_detrended_part8_avx512;
  k->ta8 = lpsd_tapered8_avx512;
}

#endif

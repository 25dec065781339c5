/*
 * Lane kernels of the segment sums for AVX2: four segments a vector, G
 * vectors side by side.  See lpsd_sums.h.  The functions are compiled
 * for AVX2 one by one (ZUMKA_TARGET_AVX2), so the file needs no flags of
 * its own; they run only where lpsd_segment_sums found AVX2.
 *
 * Blocks of four values of k are loaded row-wise and transposed (4 x 4), so
 * that each vector holds one k of four segments.  The channel lanes load
 * four channels of one k as they lie and need no transpose; blocks of two
 * channels use half vectors.  Multiplications and additions are separate
 * instructions: the file is not compiled for FMA.
 */
#include "lpsd_sums.h"

#if ZUMKA_ARCH_X86_64

#include <immintrin.h>

namespace {

// Multiplies samples by two tables, sk and ck, and adds the products into im and re, for several
// segments, channels or frequencies at once. Inlined templates hold the loops, thin functions fix
// their widths, and lpsd_sums_kernels_avx2 hands those out as pointers. Lane kernels take one row
// pointer per segment, channel kernels interleaved samples. Detrending kernels subtract mu and b
// before the products: the whole-segment ones work them out first, the part and tapered ones get
// them from the caller. Sums continue from re and im, so the caller sets their start, except in
// the whole-segment detrended kernels, which begin at zero.
template <int G>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void lanes_avx2(const double *const *rows, int32_t nfft,
                                                      const double *sk, const double *ck,
                                                      double *re_out, double *im_out) {
  __m256d re[G], im[G];
  for (int g = 0; g < G; ++g) { /* the sums so far, continued */
    re[g] = _mm256_loadu_pd(re_out + 4 * g);
    im[g] = _mm256_loadu_pd(im_out + 4 * g);
  }
  // The vector loop runs while four samples remain, so no load goes past nfft. With nfft = 10 it
  // takes k = 0 and 4, and the loop below finishes samples 8 and 9.
  int32_t k = 0;
  for (; k + 4 <= nfft; k += 4) {
    __m256d xt[G][4];
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 4 * g;
      const __m256d a0 = _mm256_loadu_pd(r[0] + k), a1 = _mm256_loadu_pd(r[1] + k);
      const __m256d a2 = _mm256_loadu_pd(r[2] + k), a3 = _mm256_loadu_pd(r[3] + k);
      // Unpacking works inside each 128-bit half, so t0 and t1 hold the right pairs but with
      // samples k and k + 2, or k + 1 and k + 3, sharing a vector. The half permutes below
      // separate them.
      const __m256d t0 = _mm256_unpacklo_pd(a0, a1); /* a0[0] a1[0] a0[2] a1[2] */
      const __m256d t1 = _mm256_unpackhi_pd(a0, a1); /* a0[1] a1[1] a0[3] a1[3] */
      const __m256d t2 = _mm256_unpacklo_pd(a2, a3);
      const __m256d t3 = _mm256_unpackhi_pd(a2, a3);
      // Selector 0x20 joins the two low halves and 0x31 the two high ones. So xt[g][0] becomes
      // a0[0] a1[0] a2[0] a3[0], and xt[g][2] the same rows at sample k + 2.
      xt[g][0] = _mm256_permute2f128_pd(t0, t2, 0x20);
      xt[g][1] = _mm256_permute2f128_pd(t1, t3, 0x20);
      xt[g][2] = _mm256_permute2f128_pd(t0, t2, 0x31);
      xt[g][3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    // The four samples are added one after another, so a lane adds its products in rising k, as a
    // loop over a single segment would. Adding them in pairs first would change the rounding.
    for (int q = 0; q < 4; ++q) {
      const __m256d s = _mm256_set1_pd(sk[k + q]), c = _mm256_set1_pd(ck[k + q]);
      for (int g = 0; g < G; ++g) {
        im[g] = _mm256_add_pd(im[g], _mm256_mul_pd(xt[g][q], s));
        re[g] = _mm256_add_pd(re[g], _mm256_mul_pd(xt[g][q], c));
      }
    }
  }
  for (; k < nfft; ++k) {
    const __m256d s = _mm256_set1_pd(sk[k]), c = _mm256_set1_pd(ck[k]);
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 4 * g;
      // _mm256_set_pd takes the highest lane first, so row 3 is named first to land in lane 3. The
      // order has to match the transposed blocks above, or the tail of one segment would be added
      // to the sums of another.
      const __m256d xv = _mm256_set_pd(r[3][k], r[2][k], r[1][k], r[0][k]);
      im[g] = _mm256_add_pd(im[g], _mm256_mul_pd(xv, s));
      re[g] = _mm256_add_pd(re[g], _mm256_mul_pd(xv, c));
    }
  }
  for (int g = 0; g < G; ++g) {
    _mm256_storeu_pd(re_out + 4 * g, re[g]);
    _mm256_storeu_pd(im_out + 4 * g, im[g]);
  }
}

/* G segments of a block of 4 * V channels side by side. */
template <int V, int G>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void chans_avx2(const double *const *segs, int32_t nfft,
                                                      const double *sk, const double *ck,
                                                      double *re_out, double *im_out) {
  // W is the number of channels in a sample, and also the distance between the results of two
  // segments in re_out and im_out.
  const int W = 4 * V;
  __m256d re[G][V], im[G][V];
  for (int g = 0; g < G; ++g)
    for (int v = 0; v < V; ++v) {
      re[g][v] = _mm256_loadu_pd(re_out + g * W + 4 * v);
      im[g][v] = _mm256_loadu_pd(im_out + g * W + 4 * v);
    }
  for (int32_t k = 0; k < nfft; ++k) {
    const __m256d s = _mm256_set1_pd(sk[k]), c = _mm256_set1_pd(ck[k]);
    for (int g = 0; g < G; ++g)
      for (int v = 0; v < V; ++v) {
        // Samples lie one after another with their W channels together. For V = 2, W is 8, and
        // sample k = 3 with v = 1 starts at element 3 * 8 + 4 = 28. The cast to size_t makes the
        // product 64 bits wide, so a long segment does not overflow int32_t.
        const __m256d xv = _mm256_loadu_pd(segs[g] + (size_t)k * W + 4 * v);
        im[g][v] = _mm256_add_pd(im[g][v], _mm256_mul_pd(xv, s));
        re[g][v] = _mm256_add_pd(re[g][v], _mm256_mul_pd(xv, c));
      }
  }
  for (int g = 0; g < G; ++g)
    for (int v = 0; v < V; ++v) {
      _mm256_storeu_pd(re_out + g * W + 4 * v, re[g][v]);
      _mm256_storeu_pd(im_out + g * W + 4 * v, im[g][v]);
    }
}

/* G segments of a block of two channels, half vectors. */
template <int G>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void chans2_avx2(const double *const *segs, int32_t nfft,
                                                       const double *sk, const double *ck,
                                                       double *re_out, double *im_out) {
  // Half vectors fit a sample of two channels exactly. A four-wide load would also take in the
  // following sample, and at the last k it would read past the end of the segment.
  __m128d re[G], im[G];
  for (int g = 0; g < G; ++g) {
    re[g] = _mm_loadu_pd(re_out + g * 2);
    im[g] = _mm_loadu_pd(im_out + g * 2);
  }
  for (int32_t k = 0; k < nfft; ++k) {
    const __m128d s = _mm_set1_pd(sk[k]), c = _mm_set1_pd(ck[k]);
    for (int g = 0; g < G; ++g) {
      const __m128d xv = _mm_loadu_pd(segs[g] + (size_t)k * 2);
      im[g] = _mm_add_pd(im[g], _mm_mul_pd(xv, s));
      re[g] = _mm_add_pd(re[g], _mm_mul_pd(xv, c));
    }
  }
  for (int g = 0; g < G; ++g) {
    _mm_storeu_pd(re_out + g * 2, re[g]);
    _mm_storeu_pd(im_out + g * 2, im[g]);
  }
}

/* F frequencies on one piece of a block of eight channels. */
template <int F>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void freqs8_avx2(const double *seg, int32_t n,
                                                       const double *const *sk,
                                                       const double *const *ck,
                                                       double *const *re_out,
                                                       double *const *im_out) {
  // Two vectors cover the eight channels, so F = 2 keeps eight running sums. Each frequency has
  // its own tables and its own output arrays, re_out[f] and im_out[f], of eight values.
  __m256d re[F][2], im[F][2];
  for (int f = 0; f < F; ++f)
    for (int v = 0; v < 2; ++v) {
      re[f][v] = _mm256_loadu_pd(re_out[f] + 4 * v);
      im[f][v] = _mm256_loadu_pd(im_out[f] + 4 * v);
    }
  for (int32_t k = 0; k < n; ++k) {
    // The sample is loaded once and used for all F frequencies, which saves passes over seg. The
    // frequencies share no sums, so taking them together or singly gives the same additions in the
    // same order.
    const __m256d x0 = _mm256_loadu_pd(seg + (size_t)k * 8);
    const __m256d x1 = _mm256_loadu_pd(seg + (size_t)k * 8 + 4);
    for (int f = 0; f < F; ++f) {
      const __m256d s = _mm256_set1_pd(sk[f][k]), c = _mm256_set1_pd(ck[f][k]);
      im[f][0] = _mm256_add_pd(im[f][0], _mm256_mul_pd(x0, s));
      im[f][1] = _mm256_add_pd(im[f][1], _mm256_mul_pd(x1, s));
      re[f][0] = _mm256_add_pd(re[f][0], _mm256_mul_pd(x0, c));
      re[f][1] = _mm256_add_pd(re[f][1], _mm256_mul_pd(x1, c));
    }
  }
  for (int f = 0; f < F; ++f)
    for (int v = 0; v < 2; ++v) {
      _mm256_storeu_pd(re_out[f] + 4 * v, re[f][v]);
      _mm256_storeu_pd(im_out[f] + 4 * v, im[f][v]);
    }
}

/* Segments G at a time (eight chains of adds in flight), the rest one by
   one; V = 0 is a block of two channels in half vectors. */
template <int V, int G>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void chans_groups_avx2(const double *const *segs,
                                                             int32_t nseg, int32_t nfft,
                                                             const double *sk, const double *ck,
                                                             double *re, double *im) {
  // V = 0 cannot go through 4 * V, which would give a width of zero, so it stands for two channels
  // here.
  const int W = V == 0 ? 2 : 4 * V;
  int32_t s = 0;
  // The choice has to be made at compile time: with V = 0 an ordinary if would still instantiate
  // chans_avx2, whose arrays would then have length zero.
  if constexpr (V == 0) {
    for (; s + G <= nseg; s += G) chans2_avx2<G>(segs + s, nfft, sk, ck, re + W * s, im + W * s);
    for (; s < nseg; ++s) chans2_avx2<1>(segs + s, nfft, sk, ck, re + W * s, im + W * s);
  } else {
    // With nseg = 5 and G = 2 the pairs start at s = 0 and 2, and segment 4 goes alone through the
    // G = 1 form. Results are packed by segment, so segment s writes from re + W * s on. An nseg
    // of zero leaves re and im as they are.
    for (; s + G <= nseg; s += G) chans_avx2<V, G>(segs + s, nfft, sk, ck, re + W * s, im + W * s);
    for (; s < nseg; ++s) chans_avx2<V, 1>(segs + s, nfft, sk, ck, re + W * s, im + W * s);
  }
}

// Two vectors per sample times two segments, for re and im, make the eight running sums. An
// addition takes several cycles, and independent sums let the next ones start before the earlier
// ones are done.
ZUMKA_TARGET_AVX2 void lpsd_chans8_avx2(const double *const *segs, int32_t nseg, int32_t nfft,
                                        const double *sk, const double *ck, double *re,
                                        double *im) {
  chans_groups_avx2<2, 2>(segs, nseg, nfft, sk, ck, re, im);
}

// One vector holds a whole sample here, so four segments are needed side by side to reach the same
// eight running sums.
ZUMKA_TARGET_AVX2 void lpsd_chans4_avx2(const double *const *segs, int32_t nseg, int32_t nfft,
                                        const double *sk, const double *ck, double *re,
                                        double *im) {
  chans_groups_avx2<1, 4>(segs, nseg, nfft, sk, ck, re, im);
}

ZUMKA_TARGET_AVX2 void lpsd_chans2_avx2(const double *const *segs, int32_t nseg, int32_t nfft,
                                        const double *sk, const double *ck, double *re,
                                        double *im) {
  chans_groups_avx2<0, 4>(segs, nseg, nfft, sk, ck, re, im);
}

/* Two frequencies at a time: eight chains of adds in flight. */
ZUMKA_TARGET_AVX2 void lpsd_chans8f_avx2(const double *seg, int32_t n, const double *const *sk,
                                         const double *const *ck, int32_t nfr, double *const *re,
                                         double *const *im) {
  // An odd last frequency is taken alone: nfr = 5 gives pairs at f = 0 and 2, then f = 4.
  int32_t f = 0;
  for (; f + 2 <= nfr; f += 2) freqs8_avx2<2>(seg, n, sk + f, ck + f, re + f, im + f);
  for (; f < nfr; ++f) freqs8_avx2<1>(seg, n, sk + f, ck + f, re + f, im + f);
}

// Takes exactly eight segments: rows must hold eight pointers, and re and im eight values each.
// There is no loop for a remainder, so the caller has to split its segments into eights and fours
// and handle what is left.
ZUMKA_TARGET_AVX2 void lpsd_lanes8_avx2(const double *const *rows, int32_t nfft, const double *sk,
                                        const double *ck, double *re, double *im) {
  lanes_avx2<2>(rows, nfft, sk, ck, re, im);
}

ZUMKA_TARGET_AVX2 void lpsd_lanes4_avx2(const double *const *rows, int32_t nfft, const double *sk,
                                        const double *ck, double *re, double *im) {
  lanes_avx2<1>(rows, nfft, sk, ck, re, im);
}

/* Four rows of samples k .. k+3 transposed: xt[q] holds sample k + q of
   the four rows.  Pairs of samples are loaded into the halves of a vector
   (rows 0 and 2, rows 1 and 3), so that one unpack per pair of k finishes
   the transpose. */
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE __m256d pair_avx2(const double *lo, const double *hi) {
  // The cast leaves the upper half undefined. The insert fills it at once, so no undefined lane
  // reaches the caller.
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void rows4x4_avx2(const double *const *r, int32_t k,
                                                        __m256d xt[4]) {
  // For h = 1, a holds r0[k+2] r0[k+3] r2[k+2] r2[k+3], and b the same of rows 1 and 3. The low
  // unpack then gives sample k + 2 of rows 0, 1, 2, 3 in lane order, which is xt[2]. All four rows
  // must be readable up to k + 3.
  for (int h = 0; h < 2; ++h) {
    const __m256d a = pair_avx2(r[0] + k + 2 * h, r[2] + k + 2 * h);
    const __m256d b = pair_avx2(r[1] + k + 2 * h, r[3] + k + 2 * h);
    xt[2 * h] = _mm256_unpacklo_pd(a, b);     /* r0[k] r1[k] r2[k] r3[k] */
    xt[2 * h + 1] = _mm256_unpackhi_pd(a, b); /* the same at k + 1 */
  }
}

/* The trends of 4 * G segments (lpsd_sums.h): per lane the operations of
   the plain loop; Line: a straight line (detrend 2 on two or more
   samples), else the mean (b 0). */
template <int G, bool Line>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void trends_avx2(const double *const *rows, int32_t nfft,
                                                       __m256d *mu, __m256d *b) {
  // c is the middle index of the segment, so the positions k - c add up to zero. For nfft = 5, c
  // is 2 and they run from -2 to 2. This lets mean and slope be found independently, in one pass.
  const double n = (double)nfft, c = (n - 1.0) * 0.5;
  __m256d acc[G], tacc[G], x0[G];
  const bool line = Line;
  for (int g = 0; g < G; ++g) {
    const double *const *r = rows + 4 * g;
    acc[g] = tacc[g] = _mm256_setzero_pd();
    // The first sample is taken off before the slope products. As the positions add up to zero
    // this does not change the exact sum, but it keeps the products small when the data sit on a
    // large offset. It reads sample 0, so nfft must be at least 1.
    x0[g] = _mm256_set_pd(r[3][0], r[2][0], r[1][0], r[0][0]);
  }
  /* The means, and with a line the slopes, in one pass. */
  int32_t k = 0;
  for (; k + 4 <= nfft; k += 4)
    for (int g = 0; g < G; ++g) {
      __m256d xt[4];
      rows4x4_avx2(rows + 4 * g, k, xt);
      for (int q = 0; q < 4; ++q) {
        acc[g] = _mm256_add_pd(acc[g], xt[q]);
        if (line) {
          const __m256d kc = _mm256_set1_pd((double)(k + q) - c);
          tacc[g] = _mm256_add_pd(tacc[g], _mm256_mul_pd(kc, _mm256_sub_pd(xt[q], x0[g])));
        }
      }
    }
  for (; k < nfft; ++k)
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 4 * g;
      const __m256d xv = _mm256_set_pd(r[3][k], r[2][k], r[1][k], r[0][k]);
      acc[g] = _mm256_add_pd(acc[g], xv);
      if (line) {
        const __m256d kc = _mm256_set1_pd((double)k - c);
        tacc[g] = _mm256_add_pd(tacc[g], _mm256_mul_pd(kc, _mm256_sub_pd(xv, x0[g])));
      }
    }
  // This is the sum of (k - c)^2 over the segment. Samples 10, 12, 14 give tacc = -1 * 0 + 0 * 2 +
  // 1 * 4 = 4 and den = 3 * 8 / 12 = 2, so the slope is 2 and the mean 12. For one sample den is
  // zero, which is why Line is chosen from two samples on.
  const __m256d den = _mm256_set1_pd((n * (n * n - 1.0)) / 12.0);
  for (int g = 0; g < G; ++g) {
    mu[g] = _mm256_div_pd(acc[g], _mm256_set1_pd(n));
    b[g] = line ? _mm256_div_pd(tacc[g], den) : _mm256_setzero_pd();
  }
}

/* The sums of samples koff .. koff+len-1 of 4 * G segments of nfft samples
   without their trends mu and b (rows at sample koff, sk and ck from it
   on), continuing re and im: per lane the operations of the plain loop. */
template <int G, bool Line>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void detrended_sums_avx2(
    const double *const *rows, int32_t len, int32_t koff, int32_t nfft, const double *sk,
    const double *ck, const __m256d *mu, const __m256d *b, __m256d *re, __m256d *im) {
  // The middle comes from nfft, the whole segment, and not from len, because mu and b describe the
  // line of the whole segment even when this call covers a part of it.
  const double c = ((double)nfft - 1.0) * 0.5;
  const bool line = Line;
  int32_t k = 0;
  for (; k + 4 <= len; k += 4) {
    __m256d xt[G][4];
    for (int g = 0; g < G; ++g) rows4x4_avx2(rows + 4 * g, k, xt[g]);
    for (int q = 0; q < 4; ++q) {
      const __m256d s = _mm256_set1_pd(sk[k + q]), cv = _mm256_set1_pd(ck[k + q]);
      // koff turns the position in the part into one in the segment. With nfft = 8 and koff = 4
      // the first sample has kc = 4 - 3.5 = 0.5. The tables and rows are indexed without koff,
      // since they already start at the part.
      const __m256d kc = _mm256_set1_pd((double)(koff + k + q) - c);
      for (int g = 0; g < G; ++g) {
        // mu is the value of the line at the middle of the segment. With mu = 12, b = 2 and kc =
        // -1, the amount taken off is 10.
        const __m256d v =
            line ? _mm256_sub_pd(xt[g][q], _mm256_add_pd(mu[g], _mm256_mul_pd(b[g], kc)))
                 : _mm256_sub_pd(xt[g][q], mu[g]);
        im[g] = _mm256_add_pd(im[g], _mm256_mul_pd(v, s));
        re[g] = _mm256_add_pd(re[g], _mm256_mul_pd(v, cv));
      }
    }
  }
  // When a segment is cut into parts, a part finishes its last one to three samples here before
  // the next part starts. The additions therefore stay in rising k wherever the cuts lie.
  for (; k < len; ++k) {
    const __m256d s = _mm256_set1_pd(sk[k]), cv = _mm256_set1_pd(ck[k]);
    const __m256d kc = _mm256_set1_pd((double)(koff + k) - c);
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 4 * g;
      const __m256d xv = _mm256_set_pd(r[3][k], r[2][k], r[1][k], r[0][k]);
      const __m256d v = line ? _mm256_sub_pd(xv, _mm256_add_pd(mu[g], _mm256_mul_pd(b[g], kc)))
                             : _mm256_sub_pd(xv, mu[g]);
      im[g] = _mm256_add_pd(im[g], _mm256_mul_pd(v, s));
      re[g] = _mm256_add_pd(re[g], _mm256_mul_pd(v, cv));
    }
  }
}

/* The trends and the detrended sums of 4 * G whole segments. */
template <int G, bool Line>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void detrended_avx2(const double *const *rows, int32_t nfft,
                                                          int32_t detrend, const double *sk,
                                                          const double *ck, double *mu_out,
                                                          double *b_out, double *re_out,
                                                          double *im_out) {
  (void)detrend;
  __m256d mu[G], b[G], re[G], im[G];
  // The trends need a full pass of their own first, since the mean and slope must be known before
  // the first sample can be detrended. So the rows are read twice.
  trends_avx2<G, Line>(rows, nfft, mu, b);
  // Sums start at zero here, so whatever re_out and im_out held is overwritten and not continued.
  for (int g = 0; g < G; ++g) re[g] = im[g] = _mm256_setzero_pd();
  detrended_sums_avx2<G, Line>(rows, nfft, 0, nfft, sk, ck, mu, b, re, im);
  for (int g = 0; g < G; ++g) {
    _mm256_storeu_pd(mu_out + 4 * g, mu[g]);
    _mm256_storeu_pd(b_out + 4 * g, b[g]);
    _mm256_storeu_pd(re_out + 4 * g, re[g]);
    _mm256_storeu_pd(im_out + 4 * g, im[g]);
  }
}

template <int G>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void trends_out_avx2(const double *const *rows, int32_t nfft,
                                                           int32_t detrend, double *mu_out,
                                                           double *b_out) {
  __m256d mu[G], b[G];
  // The kind of trend is settled once, outside the loops, as a template argument. A single sample
  // has no slope and gets the mean, with b stored as zero.
  if (detrend >= 2 && nfft >= 2)
    trends_avx2<G, true>(rows, nfft, mu, b);
  else
    trends_avx2<G, false>(rows, nfft, mu, b);
  for (int g = 0; g < G; ++g) {
    _mm256_storeu_pd(mu_out + 4 * g, mu[g]);
    _mm256_storeu_pd(b_out + 4 * g, b[g]);
  }
}

template <int G>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void detrended_part_avx2(
    const double *const *rows, int32_t len, int32_t koff, int32_t nfft, int32_t detrend,
    const double *sk, const double *ck, const double *mu_in, const double *b_in, double *re_out,
    double *im_out) {
  __m256d mu[G], b[G], re[G], im[G];
  for (int g = 0; g < G; ++g) {
    mu[g] = _mm256_loadu_pd(mu_in + 4 * g);
    b[g] = _mm256_loadu_pd(b_in + 4 * g);
    re[g] = _mm256_loadu_pd(re_out + 4 * g);
    im[g] = _mm256_loadu_pd(im_out + 4 * g);
  }
  // nfft and detrend must be the ones the trends were computed with: nfft sets the middle the
  // slope refers to, and both decide whether b is used at all.
  if (detrend >= 2 && nfft >= 2)
    detrended_sums_avx2<G, true>(rows, len, koff, nfft, sk, ck, mu, b, re, im);
  else
    detrended_sums_avx2<G, false>(rows, len, koff, nfft, sk, ck, mu, b, re, im);
  for (int g = 0; g < G; ++g) {
    _mm256_storeu_pd(re_out + 4 * g, re[g]);
    _mm256_storeu_pd(im_out + 4 * g, im[g]);
  }
}

ZUMKA_TARGET_AVX2 void lpsd_trends8_avx2(const double *const *rows, int32_t nfft, int32_t detrend,
                                         double *mu, double *b) {
  trends_out_avx2<2>(rows, nfft, detrend, mu, b);
}

ZUMKA_TARGET_AVX2 void lpsd_trends4_avx2(const double *const *rows, int32_t nfft, int32_t detrend,
                                         double *mu, double *b) {
  trends_out_avx2<1>(rows, nfft, detrend, mu, b);
}

// For a segment taken in parts: get mu and b once from lpsd_trends8_avx2 over the whole segment,
// clear re and im, then call this for each part in rising koff. Parts of 1000 samples, for
// example, use koff = 0, 1000, 2000 with the same nfft throughout.
ZUMKA_TARGET_AVX2 void lpsd_detrended_part8_avx2(const double *const *rows, int32_t len,
                                                 int32_t koff, int32_t nfft, int32_t detrend,
                                                 const double *sk, const double *ck,
                                                 const double *mu, const double *b, double *re,
                                                 double *im) {
  detrended_part_avx2<2>(rows, len, koff, nfft, detrend, sk, ck, mu, b, re, im);
}

ZUMKA_TARGET_AVX2 void lpsd_detrended_part4_avx2(const double *const *rows, int32_t len,
                                                 int32_t koff, int32_t nfft, int32_t detrend,
                                                 const double *sk, const double *ck,
                                                 const double *mu, const double *b, double *re,
                                                 double *im) {
  detrended_part_avx2<1>(rows, len, koff, nfft, detrend, sk, ck, mu, b, re, im);
}

ZUMKA_TARGET_AVX2 void lpsd_detrended8_avx2(const double *const *rows, int32_t nfft,
                                            int32_t detrend, const double *sk, const double *ck,
                                            double *mu, double *b, double *re, double *im) {
  if (detrend >= 2 && nfft >= 2)
    detrended_avx2<2, true>(rows, nfft, detrend, sk, ck, mu, b, re, im);
  else
    detrended_avx2<2, false>(rows, nfft, detrend, sk, ck, mu, b, re, im);
}

ZUMKA_TARGET_AVX2 void lpsd_detrended4_avx2(const double *const *rows, int32_t nfft,
                                            int32_t detrend, const double *sk, const double *ck,
                                            double *mu, double *b, double *re, double *im) {
  if (detrend >= 2 && nfft >= 2)
    detrended_avx2<1, true>(rows, nfft, detrend, sk, ck, mu, b, re, im);
  else
    detrended_avx2<1, false>(rows, nfft, detrend, sk, ck, mu, b, re, im);
}

/* Tapered trends (lpsd_tapered_fn): samples koff .. koff+len-1 of 4 * G
   segments less their references mu + b k, continuing re, im and (Weights)
   the weighted sums sa and sb (Line: u = w^2, else u = w); per lane the
   operations of the portable lanes. */
template <int G, bool Line, bool Weights>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void tapered_avx2(const double *const *rows, int32_t len,
                                                        int32_t koff, int32_t nfft, const double *w,
                                                        const double *sk, const double *ck,
                                                        const double *mu_in, const double *b_in,
                                                        double *re_out, double *im_out,
                                                        double *sa_out, double *sb_out) {
  // c enters the weights of sb alone. The reference line below is taken at the plain index.
  const double c = ((double)nfft - 1.0) * 0.5;
  __m256d mu[G], b[G], re[G], im[G], sa[G], sb[G];
  for (int g = 0; g < G; ++g) {
    mu[g] = _mm256_loadu_pd(mu_in + 4 * g);
    b[g] = _mm256_loadu_pd(b_in + 4 * g);
    re[g] = _mm256_loadu_pd(re_out + 4 * g);
    im[g] = _mm256_loadu_pd(im_out + 4 * g);
    // Without Weights the caller may pass a null sa, and without Line sb is not touched either, so
    // both are loaded under the same conditions as they are stored.
    sa[g] = Weights ? _mm256_loadu_pd(sa_out + 4 * g) : _mm256_setzero_pd();
    sb[g] = Weights && Line ? _mm256_loadu_pd(sb_out + 4 * g) : _mm256_setzero_pd();
  }
  int32_t k = 0;
  for (; k + 4 <= len; k += 4) {
    __m256d xt[G][4];
    for (int g = 0; g < G; ++g) rows4x4_avx2(rows + 4 * g, k, xt[g]);
    for (int q = 0; q < 4; ++q) {
      const double kk = (double)(koff + k + q);
      // w is indexed from the start of the part, but kk counts from the start of the segment. With
      // Line, w = 0.5, nfft = 5 and kk = 4 give u = 0.25 and ut = 0.25 * (4 - 2) = 0.5. Without
      // Line u is 0.5 and ut goes unused.
      const double u = Line ? w[k + q] * w[k + q] : w[k + q], ut = u * (kk - c);
      const __m256d s = _mm256_set1_pd(sk[k + q]), cv = _mm256_set1_pd(ck[k + q]);
      const __m256d kv = _mm256_set1_pd(kk), uv = _mm256_set1_pd(u), utv = _mm256_set1_pd(ut);
      for (int g = 0; g < G; ++g) {
        // Here mu is the value of the line at sample 0, unlike in detrended_sums_avx2, where it
        // belongs to the middle. For samples 10, 12, 14 this code needs mu = 10 and b = 2, the
        // other mu = 12 and b = 2. The two kinds of mu must not be mixed when there is a slope.
        const __m256d v =
            Line ? _mm256_sub_pd(xt[g][q], _mm256_add_pd(mu[g], _mm256_mul_pd(b[g], kv)))
                 : _mm256_sub_pd(xt[g][q], mu[g]);
        im[g] = _mm256_add_pd(im[g], _mm256_mul_pd(v, s));
        re[g] = _mm256_add_pd(re[g], _mm256_mul_pd(v, cv));
        // sa and sb collect what is left after the reference, weighted by u and by u times the
        // centred position. w enters these two sums alone; re and im use sk and ck as they come.
        if (Weights) {
          sa[g] = _mm256_add_pd(sa[g], _mm256_mul_pd(v, uv));
          if (Line) sb[g] = _mm256_add_pd(sb[g], _mm256_mul_pd(v, utv));
        }
      }
    }
  }
  for (; k < len; ++k) {
    const double kk = (double)(koff + k);
    const double u = Line ? w[k] * w[k] : w[k], ut = u * (kk - c);
    const __m256d s = _mm256_set1_pd(sk[k]), cv = _mm256_set1_pd(ck[k]);
    const __m256d kv = _mm256_set1_pd(kk), uv = _mm256_set1_pd(u), utv = _mm256_set1_pd(ut);
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 4 * g;
      const __m256d xv = _mm256_set_pd(r[3][k], r[2][k], r[1][k], r[0][k]);
      const __m256d v = Line ? _mm256_sub_pd(xv, _mm256_add_pd(mu[g], _mm256_mul_pd(b[g], kv)))
                             : _mm256_sub_pd(xv, mu[g]);
      im[g] = _mm256_add_pd(im[g], _mm256_mul_pd(v, s));
      re[g] = _mm256_add_pd(re[g], _mm256_mul_pd(v, cv));
      if (Weights) {
        sa[g] = _mm256_add_pd(sa[g], _mm256_mul_pd(v, uv));
        if (Line) sb[g] = _mm256_add_pd(sb[g], _mm256_mul_pd(v, utv));
      }
    }
  }
  for (int g = 0; g < G; ++g) {
    _mm256_storeu_pd(re_out + 4 * g, re[g]);
    _mm256_storeu_pd(im_out + 4 * g, im[g]);
    // The tests are on template constants, so the forms without weights carry no cost for them and
    // leave sa_out and sb_out unwritten.
    if (Weights) {
      _mm256_storeu_pd(sa_out + 4 * g, sa[g]);
      if (Line) _mm256_storeu_pd(sb_out + 4 * g, sb[g]);
    }
  }
}

template <int G>
ZUMKA_TARGET_AVX2 ZUMKA_ALWAYS_INLINE void tapered_of_avx2(
    const double *const *rows, int32_t len, int32_t koff, int32_t nfft, int32_t detrend,
    const double *w, const double *sk, const double *ck, const double *mu, const double *b,
    double *re, double *im, double *sa, double *sb) {
  const bool line = detrend >= 2 && nfft >= 2;
  // A null sa asks for the sums without weights. If sa is given and a line is removed, sb must
  // point to as many values as sa, because it is then read and written too.
  if (line && sa)
    tapered_avx2<G, true, true>(rows, len, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else if (line)
    tapered_avx2<G, true, false>(rows, len, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else if (sa)
    tapered_avx2<G, false, true>(rows, len, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else
    tapered_avx2<G, false, false>(rows, len, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
}

ZUMKA_TARGET_AVX2 void lpsd_tapered8_avx2(const double *const *rows, int32_t len, int32_t koff,
                                          int32_t nfft, int32_t detrend, const double *w,
                                          const double *sk, const double *ck, const double *mu,
                                          const double *b, double *re, double *im, double *sa,
                                          double *sb) {
  tapered_of_avx2<2>(rows, len, koff, nfft, detrend, w, sk, ck, mu, b, re, im, sa, sb);
}

ZUMKA_TARGET_AVX2 void lpsd_tapered4_avx2(const double *const *rows, int32_t len, int32_t koff,
                                          int32_t nfft, int32_t detrend, const double *w,
                                          const double *sk, const double *ck, const double *mu,
                                          const double *b, double *re, double *im, double *sa,
                                          double *sb) {
  tapered_of_avx2<1>(rows, len, koff, nfft, detrend, w, sk, ck, mu, b, re, im, sa, sb);
}

} /* namespace */

// Stores addresses and runs no AVX2 code itself, as it lacks the target attribute of the kernels.
// The CPU must have AVX2 before any of the stored pointers is called. An entry ending in 8 or 4 in
// the f, d, t, p and ta groups takes that many segments; in the w group the number counts
// channels.
void lpsd_sums_kernels_avx2(lpsd_sums_kernels *k) {
  k->f8 = lpsd_lanes8_avx2;
  k->f4 = lpsd_lanes4_avx2;
  k->w8 = lpsd_chans8_avx2;
  k->w4 = lpsd_chans4_avx2;
  k->w2 = lpsd_chans2_avx2;
  k->w8f = lpsd_chans8f_avx2;
  k->d8 = lpsd_detrended8_avx2;
  k->d4 = lpsd_detrended4_avx2;
  k->t8 = lpsd_trends8_avx2;
  k->t4 = lpsd_trends4_avx2;
  k->p8 = lpsd_detrended_part8_avx2;
  k->p4 = lpsd_detrended_part4_avx2;
  k->ta8 = lpsd_tapered8_avx2;
  k->ta4 = lpsd_tapered4_avx2;
}

#endif

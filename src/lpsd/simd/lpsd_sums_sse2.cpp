/*
 * Lane kernels of the segment sums for SSE2 (every x86-64 processor): two
 * segments a vector, G vectors side by side.  See lpsd_sums.h.
 *
 * Blocks of two values of k are loaded row-wise and transposed, so that
 * each vector holds one k of two segments.  The channel lanes load two
 * channels of one k as they lie and need no transpose.  Multiplications
 * and additions are separate instructions (no multiply-add exists in SSE2).
 */
#include "lpsd_sums.h"

#if ZUMKA_ARCH_X86_64

#include <emmintrin.h>

namespace {

// Computes, for several segments or channels at once, the sums over k of x[k] * sk[k] (the im
// outputs) and x[k] * ck[k] (the re outputs). The function at the end puts the fixed-width kernels
// into a table of pointers, and each of them instantiates one of the templates. Lane and detrended
// kernels start at zero and overwrite their outputs. Channel and frequency kernels continue from
// the values already in re and im, so the caller must set those before the first call. The samples
// enter each sum in ascending k, whichever width runs.
template <int G>
ZUMKA_ALWAYS_INLINE void lanes_sse2(const double *const *rows, int32_t nfft, const double *sk,
                                    const double *ck, double *re_out, double *im_out) {
  __m128d re[G], im[G];
  for (int g = 0; g < G; ++g) re[g] = im[g] = _mm_setzero_pd(); /* +0.0 */
  int32_t k = 0;
  // Takes samples in pairs; an odd nfft leaves one for the loop below. With nfft = 5 the pairs
  // start at k = 0 and 2, and k = 4 is the remainder.
  for (; k + 2 <= nfft; k += 2) {
    __m128d xt[G][2];
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const __m128d a0 = _mm_loadu_pd(r[0] + k), a1 = _mm_loadu_pd(r[1] + k);
      xt[g][0] = _mm_unpacklo_pd(a0, a1); /* x[k] of both rows */
      xt[g][1] = _mm_unpackhi_pd(a0, a1); /* x[k + 1] */
    }
    // All of sample k is added before k + 1. Floating-point addition is not associative, so
    // swapping the two or summing them first could change the last bits of the result.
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
      // _mm_set_pd takes the high lane first, so row 0 lands in the low lane, as it does after the
      // unpacklo above.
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

/* G segments of a block of 2 * V channels side by side. */
template <int V, int G>
ZUMKA_ALWAYS_INLINE void chans_sse2(const double *const *segs, int32_t nfft, const double *sk,
                                    const double *ck, double *re_out, double *im_out) {
  // Channels per sample. The samples of one k lie next to each other, so channel j of sample k is
  // at segs[g][k * W + j], and segment g owns W consecutive outputs from g * W.
  const int W = 2 * V;
  __m128d re[G][V], im[G][V];
  for (int g = 0; g < G; ++g)
    for (int v = 0; v < V; ++v) {
      // Picks up the sums so far instead of zero, so a long segment can be fed in consecutive
      // pieces.
      re[g][v] = _mm_loadu_pd(re_out + g * W + 2 * v);
      im[g][v] = _mm_loadu_pd(im_out + g * W + 2 * v);
    }
  for (int32_t k = 0; k < nfft; ++k) {
    const __m128d s = _mm_set1_pd(sk[k]), c = _mm_set1_pd(ck[k]);
    for (int g = 0; g < G; ++g)
      for (int v = 0; v < V; ++v) {
        // The cast comes before the multiplication so that the offset is formed in size_t; with W
        // = 8, a k of 300 million would already exceed an int32_t.
        const __m128d xv = _mm_loadu_pd(segs[g] + (size_t)k * W + 2 * v);
        im[g][v] = _mm_add_pd(im[g][v], _mm_mul_pd(xv, s));
        re[g][v] = _mm_add_pd(re[g][v], _mm_mul_pd(xv, c));
      }
  }
  for (int g = 0; g < G; ++g)
    for (int v = 0; v < V; ++v) {
      _mm_storeu_pd(re_out + g * W + 2 * v, re[g][v]);
      _mm_storeu_pd(im_out + g * W + 2 * v, im[g][v]);
    }
}

/* F frequencies on one piece of a block of eight channels. */
template <int F>
ZUMKA_ALWAYS_INLINE void freqs8_sse2(const double *seg, int32_t n, const double *const *sk,
                                     const double *const *ck, double *const *re_out,
                                     double *const *im_out) {
  __m128d re[F][4], im[F][4];
  for (int f = 0; f < F; ++f)
    for (int v = 0; v < 4; ++v) {
      re[f][v] = _mm_loadu_pd(re_out[f] + 2 * v);
      im[f][v] = _mm_loadu_pd(im_out[f] + 2 * v);
    }
  // k counts from the start of this piece for the samples and the tables alike, so sk[f] and ck[f]
  // must already point at the entries belonging to the first sample of seg.
  for (int32_t k = 0; k < n; ++k) {
    __m128d xv[4];
    // The eight channels of sample k are loaded once and reused for every frequency.
    for (int v = 0; v < 4; ++v) xv[v] = _mm_loadu_pd(seg + (size_t)k * 8 + 2 * v);
    for (int f = 0; f < F; ++f) {
      const __m128d s = _mm_set1_pd(sk[f][k]), c = _mm_set1_pd(ck[f][k]);
      for (int v = 0; v < 4; ++v) {
        im[f][v] = _mm_add_pd(im[f][v], _mm_mul_pd(xv[v], s));
        re[f][v] = _mm_add_pd(re[f][v], _mm_mul_pd(xv[v], c));
      }
    }
  }
  for (int f = 0; f < F; ++f)
    for (int v = 0; v < 4; ++v) {
      _mm_storeu_pd(re_out[f] + 2 * v, re[f][v]);
      _mm_storeu_pd(im_out[f] + 2 * v, im[f][v]);
    }
}

/* Segments G at a time (eight chains of adds in flight), the rest one by
   one. */
template <int V, int G>
void chans_groups_sse2(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                       const double *ck, double *re, double *im) {
  const int W = 2 * V;
  int32_t s = 0;
  // With G = 4 and nseg = 7, one group covers segments 0 to 3 and the loop below takes 4, 5 and 6
  // singly. Segment s writes from W * s in both cases, so the grouping does not affect the output
  // layout.
  for (; s + G <= nseg; s += G) chans_sse2<V, G>(segs + s, nfft, sk, ck, re + W * s, im + W * s);
  for (; s < nseg; ++s) chans_sse2<V, 1>(segs + s, nfft, sk, ck, re + W * s, im + W * s);
}

void lpsd_chans8_sse2(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  // V * G is 4 in all three channel widths, which gives four re and four im accumulators. Narrower
  // blocks make up for fewer vectors per segment by running more segments together.
  chans_groups_sse2<4, 1>(segs, nseg, nfft, sk, ck, re, im);
}

void lpsd_chans4_sse2(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  chans_groups_sse2<2, 2>(segs, nseg, nfft, sk, ck, re, im);
}

void lpsd_chans2_sse2(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im) {
  chans_groups_sse2<1, 4>(segs, nseg, nfft, sk, ck, re, im);
}

/* One frequency at a time: eight chains of adds in flight already, and all sixteen registers in use. */
void lpsd_chans8f_sse2(const double *seg, int32_t n, const double *const *sk,
                       const double *const *ck, int32_t nfr, double *const *re, double *const *im) {
  // Shifting the four pointer arrays by f makes entry 0 of the single-frequency kernel the tables
  // and outputs of frequency f.
  for (int32_t f = 0; f < nfr; ++f) freqs8_sse2<1>(seg, n, sk + f, ck + f, re + f, im + f);
}

void lpsd_lanes8_sse2(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                      double *re, double *im) {
  lanes_sse2<4>(rows, nfft, sk, ck, re, im);
}

void lpsd_lanes4_sse2(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                      double *re, double *im) {
  lanes_sse2<2>(rows, nfft, sk, ck, re, im);
}

/* The trends and the detrended sums of 2 * G segments (lpsd_sums.h): per
   lane the operations of the plain loops; Line: a straight line
   (detrend 2 on two or more samples), else the mean. */
template <int G, bool Line>
ZUMKA_ALWAYS_INLINE void detrended_sse2(const double *const *rows, int32_t nfft, int32_t detrend,
                                        const double *sk, const double *ck, double *mu_out,
                                        double *b_out, double *re_out, double *im_out) {
  // c is the midpoint of the indices 0 .. nfft-1, so the values k - c add up to zero: for nfft =
  // 5, c = 2 and they run from -2 to 2. That makes the mean and the slope independent of each
  // other.
  const double n = (double)nfft, c = (n - 1.0) * 0.5;
  __m128d mu[G], b[G], acc[G], tacc[G], x0[G];
  // A compile-time constant, so the tests inside the loops cost nothing at run time; the detrend
  // argument itself is not read.
  const bool line = Line;
  (void)detrend;
  for (int g = 0; g < G; ++g) {
    const double *const *r = rows + 2 * g;
    acc[g] = tacc[g] = _mm_setzero_pd();
    // Reads the first sample of every row in both variants, so nfft must be at least 1.
    x0[g] = _mm_set_pd(r[1][0], r[0][0]);
  }
  /* The means, and with a line the slopes, in one pass. */
  int32_t k = 0;
  for (; k + 2 <= nfft; k += 2)
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const __m128d a0 = _mm_loadu_pd(r[0] + k), a1 = _mm_loadu_pd(r[1] + k);
      const __m128d xt[2] = {_mm_unpacklo_pd(a0, a1), _mm_unpackhi_pd(a0, a1)};
      for (int q = 0; q < 2; ++q) {
        acc[g] = _mm_add_pd(acc[g], xt[q]);
        if (line) {
          const __m128d kc = _mm_set1_pd((double)(k + q) - c);
          // Subtracting the first sample leaves the exact slope unchanged, because the k - c sum
          // to zero, but keeps a large constant offset out of the rounding.
          tacc[g] = _mm_add_pd(tacc[g], _mm_mul_pd(kc, _mm_sub_pd(xt[q], x0[g])));
        }
      }
    }
  for (; k < nfft; ++k)
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const __m128d xv = _mm_set_pd(r[1][k], r[0][k]);
      acc[g] = _mm_add_pd(acc[g], xv);
      if (line) {
        const __m128d kc = _mm_set1_pd((double)k - c);
        tacc[g] = _mm_add_pd(tacc[g], _mm_mul_pd(kc, _mm_sub_pd(xv, x0[g])));
      }
    }
  // Closed form of the sum of (k - c) squared: for n = 5, 5 * 24 / 12 = 10 = 4 + 1 + 0 + 1 + 4. It
  // is zero for n = 1, which is why a line needs two samples.
  const __m128d den = _mm_set1_pd((n * (n * n - 1.0)) / 12.0);
  for (int g = 0; g < G; ++g) {
    mu[g] = _mm_div_pd(acc[g], _mm_set1_pd(n));
    b[g] = line ? _mm_div_pd(tacc[g], den) : _mm_setzero_pd();
  }
  __m128d re[G], im[G];
  for (int g = 0; g < G; ++g) re[g] = im[g] = _mm_setzero_pd();
  // A second pass over the samples is needed because the trend is known only once all of them have
  // been read.
  for (k = 0; k + 2 <= nfft; k += 2) {
    __m128d xt[G][2];
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const __m128d a0 = _mm_loadu_pd(r[0] + k), a1 = _mm_loadu_pd(r[1] + k);
      xt[g][0] = _mm_unpacklo_pd(a0, a1);
      xt[g][1] = _mm_unpackhi_pd(a0, a1);
    }
    for (int q = 0; q < 2; ++q) {
      const __m128d s = _mm_set1_pd(sk[k + q]), cv = _mm_set1_pd(ck[k + q]);
      const __m128d kc = _mm_set1_pd((double)(k + q) - c);
      for (int g = 0; g < G; ++g) {
        // The trend at k is mu + b * (k - c). Samples 1, 3, 5 give mu = 3, tacc = 4, den = 2 and b
        // = 2, hence a trend of 1, 3, 5 and residuals of zero.
        const __m128d v = line ? _mm_sub_pd(xt[g][q], _mm_add_pd(mu[g], _mm_mul_pd(b[g], kc)))
                               : _mm_sub_pd(xt[g][q], mu[g]);
        im[g] = _mm_add_pd(im[g], _mm_mul_pd(v, s));
        re[g] = _mm_add_pd(re[g], _mm_mul_pd(v, cv));
      }
    }
  }
  for (; k < nfft; ++k) {
    const __m128d s = _mm_set1_pd(sk[k]), cv = _mm_set1_pd(ck[k]);
    const __m128d kc = _mm_set1_pd((double)k - c);
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + 2 * g;
      const __m128d xv = _mm_set_pd(r[1][k], r[0][k]);
      const __m128d v =
          line ? _mm_sub_pd(xv, _mm_add_pd(mu[g], _mm_mul_pd(b[g], kc))) : _mm_sub_pd(xv, mu[g]);
      im[g] = _mm_add_pd(im[g], _mm_mul_pd(v, s));
      re[g] = _mm_add_pd(re[g], _mm_mul_pd(v, cv));
    }
  }
  for (int g = 0; g < G; ++g) {
    _mm_storeu_pd(mu_out + 2 * g, mu[g]);
    // Without a line this stores zeros, so b_out is always written.
    _mm_storeu_pd(b_out + 2 * g, b[g]);
    _mm_storeu_pd(re_out + 2 * g, re[g]);
    _mm_storeu_pd(im_out + 2 * g, im[g]);
  }
}

void lpsd_detrended8_sse2(const double *const *rows, int32_t nfft, int32_t detrend,
                          const double *sk, const double *ck, double *mu, double *b, double *re,
                          double *im) {
  // Every detrend value below 2, including 0, removes the mean, and so does a single-sample
  // segment, whose slope would be 0 / 0.
  if (detrend >= 2 && nfft >= 2)
    detrended_sse2<4, true>(rows, nfft, detrend, sk, ck, mu, b, re, im);
  else
    detrended_sse2<4, false>(rows, nfft, detrend, sk, ck, mu, b, re, im);
}

void lpsd_detrended4_sse2(const double *const *rows, int32_t nfft, int32_t detrend,
                          const double *sk, const double *ck, double *mu, double *b, double *re,
                          double *im) {
  if (detrend >= 2 && nfft >= 2)
    detrended_sse2<2, true>(rows, nfft, detrend, sk, ck, mu, b, re, im);
  else
    detrended_sse2<2, false>(rows, nfft, detrend, sk, ck, mu, b, re, im);
}

} /* namespace */

// The kernels have internal linkage, so other sources reach them through these pointers. k must
// point to a table; only the eight entries below are set.
void lpsd_sums_kernels_sse2(lpsd_sums_kernels *k) {
  k->f8 = lpsd_lanes8_sse2;
  k->f4 = lpsd_lanes4_sse2;
  k->w8 = lpsd_chans8_sse2;
  k->w4 = lpsd_chans4_sse2;
  k->w2 = lpsd_chans2_sse2;
  k->w8f = lpsd_chans8f_sse2;
  k->d8 = lpsd_detrended8_sse2;
  k->d4 = lpsd_detrended4_sse2;
}

#endif

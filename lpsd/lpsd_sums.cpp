/*
 * Segment sums of the LPSD core: for each segment of nfft samples the
 * single-bin real and imaginary parts, summed over k in ascending order as
 * one chain per component, and the sum of the squared magnitudes over the
 * segments.  A single segment can only go through its chains at the
 * latency of an add; eight segments are therefore summed side by side in
 * vector lanes, each lane doing exactly the operations of the plain loop,
 * so every path gives the same bits.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "lpsd.h"

namespace {

/* ---------------------------------------------------------------------------
 * Segment sums
 * ------------------------------------------------------------------------- */

/* One segment at a time: the plain loop. */
double sums_scalar(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                   const double *ck) {
  double sum = 0.0;
  for (int32_t i = 0; i < nseg; ++i) {
    const double *seg = x + (size_t)i * (size_t)nfft;
    double re = 0.0, im = 0.0;
    for (int32_t k = 0; k < nfft; ++k) {
      im = im + seg[k] * sk[k];
      re = re + seg[k] * ck[k];
    }
    double p = sqrt(re * re + im * im);
    p = p * p;
    sum = sum + p;
  }
  return sum;
}

/* Vectors of W doubles (GCC vector extensions): W = 2 is baseline x86-64
   (SSE2), W = 4 is compiled for AVX2 only. */
template <int W>
struct Vec;
template <>
struct Vec<2> {
  typedef double type __attribute__((vector_size(16)));
};
template <>
struct Vec<4> {
  typedef double type __attribute__((vector_size(32)));
};

/*
 * re and im of W*G segments whose first samples are rows[0..W*G-1], in G
 * groups of W lanes.  Lane l adds x[rows[l] + k] * ck[k] and
 * x[rows[l] + k] * sk[k] for k = 0, 1, ..., nfft-1 in that order, as the
 * plain loop does.  Blocks of W values of k are loaded row-wise and
 * transposed so that each vector holds one k of W segments.
 *
 * Only pointers and scalars cross the boundary: the vector types stay
 * local, so the body is compiled for whatever target inlines it.
 */
template <int W, int G>
inline __attribute__((always_inline)) void lanes(const double *const *rows, int32_t nfft,
                                                 const double *sk, const double *ck,
                                                 double *re_out, double *im_out) {
  typedef typename Vec<W>::type V;
  V re[G] = {}, im[G] = {}; /* +0.0 in every lane */
  int32_t k = 0;
  for (; k + W <= nfft; k += W) {
    V xt[G][W];
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + W * g;
      if constexpr (W == 2) {
        V a0, a1;
        memcpy(&a0, r[0] + k, sizeof a0);
        memcpy(&a1, r[1] + k, sizeof a1);
        xt[g][0] = __builtin_shufflevector(a0, a1, 0, 2);
        xt[g][1] = __builtin_shufflevector(a0, a1, 1, 3);
      } else {
        V a0, a1, a2, a3;
        memcpy(&a0, r[0] + k, sizeof a0);
        memcpy(&a1, r[1] + k, sizeof a1);
        memcpy(&a2, r[2] + k, sizeof a2);
        memcpy(&a3, r[3] + k, sizeof a3);
        const V t0 = __builtin_shufflevector(a0, a1, 0, 4, 2, 6);
        const V t1 = __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
        const V t2 = __builtin_shufflevector(a2, a3, 0, 4, 2, 6);
        const V t3 = __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
        xt[g][0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        xt[g][1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        xt[g][2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        xt[g][3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
      }
    }
#pragma GCC unroll 4
    for (int q = 0; q < W; ++q) {
      const double s1 = sk[k + q], c1 = ck[k + q];
      V s, c;
      if constexpr (W == 2) {
        s = V{s1, s1};
        c = V{c1, c1};
      } else {
        s = V{s1, s1, s1, s1};
        c = V{c1, c1, c1, c1};
      }
      for (int g = 0; g < G; ++g) {
        im[g] = im[g] + xt[g][q] * s;
        re[g] = re[g] + xt[g][q] * c;
      }
    }
  }
  for (; k < nfft; ++k) {
    const double s1 = sk[k], c1 = ck[k];
    V s, c;
    if constexpr (W == 2) {
      s = V{s1, s1};
      c = V{c1, c1};
    } else {
      s = V{s1, s1, s1, s1};
      c = V{c1, c1, c1, c1};
    }
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + W * g;
      V xv;
      if constexpr (W == 2)
        xv = V{r[0][k], r[1][k]};
      else
        xv = V{r[0][k], r[1][k], r[2][k], r[3][k]};
      im[g] = im[g] + xv * s;
      re[g] = re[g] + xv * c;
    }
  }
  for (int g = 0; g < G; ++g) {
    memcpy(re_out + W * g, &re[g], sizeof re[g]);
    memcpy(im_out + W * g, &im[g], sizeof im[g]);
  }
}

typedef void (*lanes_fn)(const double *const *, int32_t, const double *, const double *,
                         double *, double *);

void lanes8_vector(const double *const *rows, int32_t nfft, const double *sk,
                   const double *ck, double *re, double *im) {
  lanes<2, 4>(rows, nfft, sk, ck, re, im);
}
void lanes4_vector(const double *const *rows, int32_t nfft, const double *sk,
                   const double *ck, double *re, double *im) {
  lanes<2, 2>(rows, nfft, sk, ck, re, im);
}
__attribute__((target("avx2"))) void lanes8_avx2(const double *const *rows, int32_t nfft,
                                                 const double *sk, const double *ck,
                                                 double *re, double *im) {
  lanes<4, 2>(rows, nfft, sk, ck, re, im);
}
__attribute__((target("avx2"))) void lanes4_avx2(const double *const *rows, int32_t nfft,
                                                 const double *sk, const double *ck,
                                                 double *re, double *im) {
  lanes<4, 1>(rows, nfft, sk, ck, re, im);
}

/*
 * Segments in groups of eight lanes; a last group of one to four segments
 * uses four lanes.  Lanes without a segment of their own repeat the last
 * one (valid memory) and are not added.  The powers are added to the sum
 * in ascending segment order.
 */
double sums_lanes(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                  const double *ck, lanes_fn f8, lanes_fn f4) {
  double sum = 0.0;
  const double *rows[8];
  double re[8], im[8];
  for (int32_t i0 = 0; i0 < nseg; i0 += 8) {
    const int32_t n = nseg - i0 < 8 ? nseg - i0 : 8;
    for (int l = 0; l < 8; ++l) {
      const int32_t i = i0 + (l < n ? l : n - 1);
      rows[l] = x + (size_t)i * (size_t)nfft;
    }
    if (n > 4)
      f8(rows, nfft, sk, ck, re, im);
    else
      f4(rows, nfft, sk, ck, re, im);
    for (int l = 0; l < n; ++l) {
      double p = sqrt(re[l] * re[l] + im[l] * im[l]);
      p = p * p;
      sum = sum + p;
    }
  }
  return sum;
}

bool cpu_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

int resolve_path(int path) {
  if (path == LPSD_SUMS_SCALAR || path == LPSD_SUMS_VECTOR) return path;
  if (path == LPSD_SUMS_AVX2 && cpu_has_avx2()) return path;
  return cpu_has_avx2() ? LPSD_SUMS_AVX2 : LPSD_SUMS_VECTOR;
}

}  // namespace

int lpsd_sums_path_available(int path) {
  switch (path) {
    case LPSD_SUMS_AUTO:
    case LPSD_SUMS_SCALAR:
    case LPSD_SUMS_VECTOR: return 1;
    case LPSD_SUMS_AVX2: return cpu_has_avx2() ? 1 : 0;
    default: return 0;
  }
}

double lpsd_segment_sums(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                         const double *ck, int path) {
  if (nseg <= 0 || nfft <= 0) return 0.0;
  switch (resolve_path(path)) {
    case LPSD_SUMS_SCALAR: return sums_scalar(x, nfft, nseg, sk, ck);
    case LPSD_SUMS_AVX2: return sums_lanes(x, nfft, nseg, sk, ck, lanes8_avx2, lanes4_avx2);
    default: return sums_lanes(x, nfft, nseg, sk, ck, lanes8_vector, lanes4_vector);
  }
}


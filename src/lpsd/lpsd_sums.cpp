/*
 * Kernels and segment sums of the LPSD cores (lpsd_sums.h): for each
 * segment of nfft samples the single-bin real and imaginary parts, summed
 * over k in ascending order as one chain per component, and the sum of the
 * squared magnitudes over the segments.  A single segment can only go
 * through its chains at the latency of an add; eight segments are
 * therefore summed side by side in lanes, each lane doing exactly the
 * operations of the plain loop, so every path gives the same bits.
 *
 * This file holds the kernel pass, the plain loop, the portable lanes
 * (plain C++, any target), the grouping of segments into lanes, and the
 * dispatch (also used by the cross sums, lpsd_sums_cross.cpp).  The lanes
 * for one instruction set each are in simd/lpsd_sums_<isa>.cpp.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd_sums.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "platform_compat.h"

// Runs the part version from sample 0, so a segment's kernels made whole and made in pieces come
// from the same arithmetic and have the same bits.
void lpsd_kernels(const double *win, int32_t nfft, double phi, double *sk, double *ck) {
  lpsd_kernels_part(win, 0, nfft, phi, sk, ck);
}

// win, sk and ck are indexed from the part's own first sample; k0 enters the angle alone. With k0
// = 100 and n = 50, win[0] is the weight of segment sample 100 and sk[0] gets the angle 100 * phi.
void lpsd_kernels_part(const double *win, int32_t k0, int32_t n, double phi, double *sk,
                       double *ck) {
  for (int32_t k = 0; k < n; ++k) {
    // The angle is a fresh product for each sample, not a running sum, so rounding does not build
    // up along the segment and a part gets the angle of the whole pass. The index is added in 32
    // bits: k0 + n - 1 must fit an int32_t.
    const double a = (double)(k0 + k) * phi;
    double s, c;
#ifdef __GLIBC__
    sincos(a, &s, &c); /* the bits of sin(a) and cos(a), in one call */
#else
    s = sin(a);
    c = cos(a);
#endif
    const double w = win[k];
    sk[k] = s * w;
    ck[k] = w * c;
  }
}

namespace {

/* One segment at a time: the plain loop. */
double sums_scalar(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                   const double *ck) {
  double sum = 0.0;
  for (int32_t i = 0; i < nseg; ++i) {
    // Segments lie back to back. The product is taken in size_t because it can pass 2^31: segment
    // 50000 of 100000 samples starts at 5e9.
    const double *seg = x + (size_t)i * (size_t)nfft;
    double re = 0.0, im = 0.0;
    for (int32_t k = 0; k < nfft; ++k) {
      im = im + seg[k] * sk[k];
      re = re + seg[k] * ck[k];
    }
    // The root is taken and squared again on purpose: the two roundings can give other last bits
    // than re * re + im * im. The other power loops take the same two steps, and shortening one of
    // them would break the equality between paths.
    double p = sqrt(re * re + im * im);
    p = p * p;
    sum = sum + p;
  }
  return sum;
}

/* The plain loop on N segments one after the other, in the form of a lane
   kernel (the multi-channel sums take their parts through lane kernels). */
template <int N>
void rows_scalar(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                 double *re_out, double *im_out) {
  for (int l = 0; l < N; ++l) {
    const double *seg = rows[l];
    // The sums continue from what re_out and im_out hold, so a segment can be fed in pieces in
    // ascending order. The caller must set them to zero before the first piece.
    double re = re_out[l], im = im_out[l];
    for (int32_t k = 0; k < nfft; ++k) {
      im = im + seg[k] * sk[k];
      re = re + seg[k] * ck[k];
    }
    re_out[l] = re;
    im_out[l] = im;
  }
}
void rows8_scalar(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                  double *re, double *im) {
  rows_scalar<8>(rows, nfft, sk, ck, re, im);
}
void rows4_scalar(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                  double *re, double *im) {
  rows_scalar<4>(rows, nfft, sk, ck, re, im);
}

/* N lanes in plain C++: the chains of N segments interleaved, which any
   compiler can schedule side by side. */
template <int N>
ZUMKA_ALWAYS_INLINE void lanes_portable(const double *const *rows, int32_t nfft, const double *sk,
                                        const double *ck, double *re_out, double *im_out) {
  // The sums live in local arrays during the loop, because the outputs might overlap the inputs as
  // far as the compiler can tell, which would force a store at each step.
  double re[N], im[N];
  for (int l = 0; l < N; ++l) {
    re[l] = re_out[l];
    im[l] = im_out[l];
  }
  // Samples are the outer loop and lanes the inner one, yet each lane still adds its own products
  // in ascending k. Interleaving independent chains changes no order within a chain, so the bits
  // are those of rows_scalar.
  for (int32_t k = 0; k < nfft; ++k) {
    const double s = sk[k], c = ck[k];
    for (int l = 0; l < N; ++l) {
      const double v = rows[l][k];
      im[l] = im[l] + v * s;
      re[l] = re[l] + v * c;
    }
  }
  for (int l = 0; l < N; ++l) {
    re_out[l] = re[l];
    im_out[l] = im[l];
  }
}

void lanes8_portable(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                     double *re, double *im) {
  lanes_portable<8>(rows, nfft, sk, ck, re, im);
}
void lanes4_portable(const double *const *rows, int32_t nfft, const double *sk, const double *ck,
                     double *re, double *im) {
  lanes_portable<4>(rows, nfft, sk, ck, re, im);
}

/* The plain loop on each channel of W side by side, one after the other. */
template <int W>
void chans_scalar(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                  const double *ck, double *re_out, double *im_out) {
  for (int32_t s = 0; s < nseg; ++s)
    for (int l = 0; l < W; ++l) {
      // Channels are interleaved: sample k of channel l is at segs[s][k * W + l], and its sums are
      // at s * W + l. With W = 4, sample 3 of channel 2 is element 14 of the segment.
      const double *seg = segs[s] + l;
      double re = re_out[s * W + l], im = im_out[s * W + l];
      for (int32_t k = 0; k < nfft; ++k) {
        im = im + seg[(size_t)k * W] * sk[k];
        re = re + seg[(size_t)k * W] * ck[k];
      }
      re_out[s * W + l] = re;
      im_out[s * W + l] = im;
    }
}

/* W channel lanes in plain C++, one segment at a time. */
template <int W>
void chans_portable(const double *const *segs, int32_t nseg, int32_t nfft, const double *sk,
                    const double *ck, double *re_out, double *im_out) {
  // Same layout and results as chans_scalar, but one pass over the samples serves all W channels
  // of a segment. Here too the sums continue from the outputs.
  for (int32_t s = 0; s < nseg; ++s) {
    double re[W], im[W];
    for (int l = 0; l < W; ++l) {
      re[l] = re_out[s * W + l];
      im[l] = im_out[s * W + l];
    }
    const double *seg = segs[s];
    for (int32_t k = 0; k < nfft; ++k) {
      const double sv = sk[k], cv = ck[k];
      for (int l = 0; l < W; ++l) {
        const double v = seg[(size_t)k * W + l];
        im[l] = im[l] + v * sv;
        re[l] = re[l] + v * cv;
      }
    }
    for (int l = 0; l < W; ++l) {
      re_out[s * W + l] = re[l];
      im_out[s * W + l] = im[l];
    }
  }
}

/* Several frequencies on one piece of a block of eight channels, one
   after the other: the plain loop of each channel, or the channel lanes in
   plain C++. */
template <bool Plain>
void freqs8_each(const double *seg, int32_t n, const double *const *sk, const double *const *ck,
                 int32_t nfr, double *const *re, double *const *im) {
  // Every frequency reads the same n samples with its own kernels. Passing a list of one segment
  // makes s = 0 in the channel kernels, so the eight sums of frequency f land in re[f][0..7] and
  // im[f][0..7].
  for (int32_t f = 0; f < nfr; ++f) {
    const double *segs[1] = {seg};
    if (Plain)
      chans_scalar<8>(segs, 1, n, sk[f], ck[f], re[f], im[f]);
    else
      chans_portable<8>(segs, 1, n, sk[f], ck[f], re[f], im[f]);
  }
}

/*
 * Segments in groups of eight lanes (lpsd_lanes_group).  The powers are
 * added to the sum in ascending segment order.
 */
double sums_lanes(const double *x, int32_t nfft, int32_t nseg, const double *sk, const double *ck,
                  const lpsd_sums_kernels *k) {
  double sum = 0.0;
  double re[8], im[8];
  for (int32_t i0 = 0; i0 < nseg; i0 += 8) {
    // The group call sets re and im to zero itself and returns how many lanes hold real segments.
    // Only those are added below; the filler lanes of a short last group must not be counted.
    const int32_t n = lpsd_lanes_group(k, x, nfft, nseg, i0, sk, ck, re, im);
    for (int l = 0; l < n; ++l) {
      double p = sqrt(re[l] * re[l] + im[l] * im[l]);
      p = p * p;
      sum = sum + p;
    }
  }
  return sum;
}

// Declared ahead because lpsd_sums_kernels_of_path takes the addresses of these functions before
// their definitions, which follow in a later block of the same unnamed namespace.
template <int N>
void detrended_rows(const double *const *rows, int32_t nfft, int32_t detrend, const double *sk,
                    const double *ck, double *mu, double *b, double *re, double *im);
template <int N>
void detrended_portable(const double *const *rows, int32_t nfft, int32_t detrend, const double *sk,
                        const double *ck, double *mu, double *b, double *re, double *im);
void trends4_portable(const double *const *rows, int32_t nfft, int32_t detrend, double *mu,
                      double *b);
void detrended_part4_portable(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                              int32_t detrend, const double *sk, const double *ck, const double *mu,
                              const double *b, double *re, double *im);

/* N segments with tapered trends in lanes, each lane the plain loop
   (lpsd_tapered_fn); Line: detrend 2 on two or more samples, Weights: sa
   and sb are summed. */
template <bool Line, bool Weights, int N>
void lanes_tapered(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                   const double *w, const double *sk, const double *ck, const double *mu,
                   const double *b, double *re_out, double *im_out, double *sa_out,
                   double *sb_out) {
  // The centre comes from the whole segment's length nfft, not from the n samples of this piece,
  // so all pieces of a segment share one time axis.
  const double c = ((double)nfft - 1.0) * 0.5;
  double re[N], im[N], sa[N], sb[N];
  for (int l = 0; l < N; ++l) {
    re[l] = re_out[l];
    im[l] = im_out[l];
    // Without Weights the callers may pass null for sa_out and sb_out, so they are neither read
    // here nor written at the end; sb_out is likewise left alone without Line.
    sa[l] = Weights ? sa_out[l] : 0.0;
    sb[l] = Weights && Line ? sb_out[l] : 0.0;
  }
  for (int32_t k = 0; k < n; ++k) {
    const double s = sk[k], cc = ck[k], kk = (double)(koff + k);
    // The fit's weight u is w for a mean and w squared for a line, as in taper_sums; the two must
    // agree or lpsd_taper_correct would solve another fit. With nfft = 5, koff = 2 and k = 1, kk
    // is 3, c is 2 and ut is u * 1.
    const double u = Line ? w[k] * w[k] : w[k], ut = u * (kk - c);
    for (int l = 0; l < N; ++l) {
      // The reference line is measured from sample 0 of the segment (kk), matching
      // lpsd_taper_references, where mu is the first sample. lanes_detrended differs: there mu is
      // the mean and the slope acts on the distance from the centre.
      const double v = Line ? rows[l][k] - (mu[l] + b[l] * kk) : rows[l][k] - mu[l];
      im[l] = im[l] + v * s;
      re[l] = re[l] + v * cc;
      if (Weights) {
        sa[l] = sa[l] + v * u;
        if (Line) sb[l] = sb[l] + v * ut;
      }
    }
  }
  for (int l = 0; l < N; ++l) {
    re_out[l] = re[l];
    im_out[l] = im[l];
    if (Weights) {
      sa_out[l] = sa[l];
      if (Line) sb_out[l] = sb[l];
    }
  }
}

// Turns the run-time detrend and a null or non-null sa into template arguments, so the inner loop
// carries no tests. A line asked for on a single sample becomes a mean, since one sample fixes no
// slope. When sa is given with a line, sb must be given too.
template <int N>
void tapered_portable(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                      int32_t detrend, const double *w, const double *sk, const double *ck,
                      const double *mu, const double *b, double *re, double *im, double *sa,
                      double *sb) {
  const bool line = detrend >= 2 && nfft >= 2;
  if (line && sa)
    lanes_tapered<true, true, N>(rows, n, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else if (line)
    lanes_tapered<true, false, N>(rows, n, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else if (sa)
    lanes_tapered<false, true, N>(rows, n, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
  else
    lanes_tapered<false, false, N>(rows, n, koff, nfft, w, sk, ck, mu, b, re, im, sa, sb);
}

// The local static asks the processor once, at the first call; C++ makes that initialization safe
// when several threads arrive together.
bool cpu_has_avx2() {
  static const bool has = zumka_cpu_has_avx2() != 0;
  return has;
}

// The AVX-512 path is offered only where AVX2 is present as well.
bool cpu_has_avx512() {
  static const bool has = zumka_cpu_has_avx512() != 0 && cpu_has_avx2();
  return has;
}

} /* namespace */

int lpsd_sums_best_path(void) {
#if ZUMKA_ARCH_X86_64
  if (cpu_has_avx512()) return LPSD_SUMS_AVX512;
  return cpu_has_avx2() ? LPSD_SUMS_AVX2 : LPSD_SUMS_VECTOR;
#elif ZUMKA_ARCH_AARCH64
  return LPSD_SUMS_NEON;
#else
  return LPSD_SUMS_PORTABLE;
#endif
}

// An unknown path number yields 0, and lpsd_sums_kernels_of_path then takes the best path instead
// of failing.
int lpsd_sums_path_available(int path) {
  switch (path) {
    case LPSD_SUMS_AUTO:
    case LPSD_SUMS_SCALAR:
    case LPSD_SUMS_PORTABLE:
      return 1;
    case LPSD_SUMS_VECTOR:
      return ZUMKA_ARCH_X86_64;
    case LPSD_SUMS_AVX2:
      return ZUMKA_ARCH_X86_64 && cpu_has_avx2() ? 1 : 0;
    case LPSD_SUMS_AVX512:
      return ZUMKA_HAVE_AVX512 && cpu_has_avx512() ? 1 : 0;
    case LPSD_SUMS_NEON:
      return ZUMKA_ARCH_AARCH64;
    default:
      return 0;
  }
}

// Fills every entry of k and returns the path really taken, which may differ from the one asked
// for. lpsd_segment_sums relies on that value to choose its plain loop.
int lpsd_sums_kernels_of_path(int path, lpsd_sums_kernels *k) {
  // LPSD_SUMS_AUTO counts as available, so it needs its own test here to be replaced by a real
  // path.
  if (path == LPSD_SUMS_AUTO || !lpsd_sums_path_available(path)) path = lpsd_sums_best_path();
  /* An instruction set without detrended lanes of its own takes the
     portable ones (the same bits). */
  k->d8 = detrended_portable<8>;
  k->d4 = detrended_portable<4>;
  // Cleared before the switch so that an entry still null after it means the chosen path brings no
  // kernel of its own; the lines after the switch then fill it in. Calling a path's function
  // without this would leave stray pointers wherever it sets nothing.
  k->t8 = k->t4 = NULL;
  k->p8 = k->p4 = NULL;
  k->ta8 = k->ta4 = NULL;
  switch (path) {
    case LPSD_SUMS_SCALAR:
      *k = {rows8_scalar,
            rows4_scalar,
            chans_scalar<8>,
            chans_scalar<4>,
            chans_scalar<2>,
            freqs8_each<true>,
            detrended_rows<8>,
            detrended_rows<4>,
            NULL,
            NULL,
            NULL,
            NULL,
            NULL,
            NULL};
      break;
#if ZUMKA_ARCH_X86_64
    case LPSD_SUMS_VECTOR:
      lpsd_sums_kernels_sse2(k);
      break;
    case LPSD_SUMS_AVX2:
      lpsd_sums_kernels_avx2(k);
      break;
#endif
#if ZUMKA_HAVE_AVX512
    case LPSD_SUMS_AVX512:
      lpsd_sums_kernels_avx512(k);
      break;
#endif
#if ZUMKA_ARCH_AARCH64
    case LPSD_SUMS_NEON:
      lpsd_sums_kernels_neon(k);
      break;
#endif
    default:
      // Also reached by a path whose case is not compiled for this target, so the path is set to
      // the one whose kernels are really stored.
      path = LPSD_SUMS_PORTABLE;
      *k = {lanes8_portable,
            lanes4_portable,
            chans_portable<8>,
            chans_portable<4>,
            chans_portable<2>,
            freqs8_each<false>,
            detrended_portable<8>,
            detrended_portable<4>,
            NULL,
            NULL,
            NULL,
            NULL,
            NULL,
            NULL};
      break;
  }
  // Portable replacements for what the path left null, the scalar path included. They follow the
  // same chains of operations, so mixing them with a path's own kernels keeps the bits.
  if (k->ta8 == NULL) k->ta8 = tapered_portable<8>;
  if (k->ta4 == NULL) k->ta4 = tapered_portable<4>;
  if (k->t8 == NULL) k->t8 = lpsd_trends_group;
  if (k->p8 == NULL) k->p8 = lpsd_detrended_part;
  if (k->t4 == NULL) k->t4 = trends4_portable;
  if (k->p4 == NULL) k->p4 = detrended_part4_portable;
  return path;
}

int32_t lpsd_lanes_group(const lpsd_sums_kernels *k, const double *x, int32_t nfft, int32_t nseg,
                         int32_t i0, const double *sk, const double *ck, double *re, double *im) {
  // Counts the segments left from i0, at most eight. With nseg = 11 and i0 = 8, n is 3.
  const int32_t n = nseg - i0 < 8 ? nseg - i0 : 8;
  const double *rows[8];
  for (int l = 0; l < 8; ++l) {
    // Lanes past the last segment repeat it, so a kernel of fixed width reads valid samples. For
    // nseg = 14 and i0 = 8, n is 6 and lanes 6 and 7 both read segment 13.
    const int32_t i = i0 + (l < n ? l : n - 1);
    rows[l] = x + (size_t)i * (size_t)nfft;
    re[l] = im[l] = 0.0;
  }
  // Up to four segments take the four-lane kernel, which leaves re[4..7] and im[4..7] at zero. The
  // lane kernels continue their sums, hence the zeros set above.
  if (n > 4)
    k->f8(rows, nfft, sk, ck, re, im);
  else
    k->f4(rows, nfft, sk, ck, re, im);
  return n;
}

double lpsd_segment_sums(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                         const double *ck, int path) {
  if (nseg <= 0 || nfft <= 0) return 0.0;
  lpsd_sums_kernels k;
  // The scalar path is computed by the true plain loop, without groups; every other path goes
  // through lanes and adds the powers in the same segment order.
  if (lpsd_sums_kernels_of_path(path, &k) == LPSD_SUMS_SCALAR)
    return sums_scalar(x, nfft, nseg, sk, ck);
  return sums_lanes(x, nfft, nseg, sk, ck, &k);
}

/* ---------------------------------------------------------------------------
 * Overlapped and detrended segments
 * ------------------------------------------------------------------------- */

int32_t lpsd_segment_start(double step, int32_t i) {
  // Rounds i * step to the nearest sample, halves upwards: a step of 2.5 gives the starts 0, 3, 5,
  // 8. Multiplying instead of adding up steps keeps rounding from drifting, and any segment's
  // start can be found alone. The result must fit an int32_t.
  return (int32_t)floor((double)i * step + 0.5);
}

void lpsd_segment_trend(const double *seg, int32_t nfft, int32_t detrend, double *mu, double *b) {
  *mu = 0.0;
  *b = 0.0;
  // With no detrending or no samples both results stay zero, and seg[0] is not read.
  if (detrend <= 0 || nfft <= 0) return;
  // c is the middle of the segment. Times counted from it sum to zero, so the mean and the slope
  // can be found independently; mu is then the line's value at the centre, not at sample 0.
  const double n = (double)nfft, c = (n - 1.0) * 0.5, x0 = seg[0];
  double s = 0.0, t = 0.0;
  if (detrend < 2 || nfft < 2) {
    for (int32_t k = 0; k < nfft; ++k) s = s + seg[k];
  } else {
    for (int32_t k = 0; k < nfft; ++k) {
      s = s + seg[k];
      // Taking x0 off does not change the exact sum, because the factors k - c add up to zero, but
      // it keeps a large constant offset out of the products and so reduces rounding. The divisor
      // below is the sum of (k - c)^2: for n = 4 it is 4 * 15 / 12 = 5, which is 2.25 + 0.25 +
      // 0.25 + 2.25.
      t = t + ((double)k - c) * (seg[k] - x0);
    }
    *b = t / ((n * (n * n - 1.0)) / 12.0);
  }
  *mu = s / n;
}

namespace {

/* The value of sample k of a segment without its trend (Mode 1: the mean,
   2: the line). */
template <int Mode>
ZUMKA_ALWAYS_INLINE double detrended(double v, double mu, double b, double kc) {
  // kc is the distance from the segment's centre, the axis on which lpsd_segment_trend gives mu
  // and b.
  if (Mode == 1) return v - mu;
  return v - (mu + b * kc);
}

/* One segment, the plain loop. */
template <int Mode>
void one_detrended(const double *seg, int32_t nfft, double mu, double b, const double *sk,
                   const double *ck, double *re_out, double *im_out) {
  const double c = ((double)nfft - 1.0) * 0.5;
  // Starts from zero and overwrites the outputs, so it takes whole segments only, unlike
  // lanes_detrended, which continues its sums.
  double re = 0.0, im = 0.0;
  for (int32_t k = 0; k < nfft; ++k) {
    const double v = detrended<Mode>(seg[k], mu, b, (double)k - c);
    im = im + v * sk[k];
    re = re + v * ck[k];
  }
  *re_out = re;
  *im_out = im;
}

/* N segments in lanes, each lane the plain loop: samples koff .. koff+n-1
   of segments of nfft samples (rows[l] at sample koff, sk and ck from
   koff on), continuing the sums in re_out and im_out. */
template <int Mode, int N>
void lanes_detrended(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                     const double *mu, const double *b, const double *sk, const double *ck,
                     double *re_out, double *im_out) {
  const double c = ((double)nfft - 1.0) * 0.5;
  double re[N], im[N];
  for (int l = 0; l < N; ++l) {
    re[l] = re_out[l];
    im[l] = im_out[l];
  }
  for (int32_t k = 0; k < n; ++k) {
    // koff moves the piece to its place in the segment: with nfft = 9, koff = 6 and k = 1, kc is 7
    // - 4 = 3. Dropping it would restart the line at each piece.
    const double s = sk[k], cc = ck[k], kc = (double)(koff + k) - c;
    for (int l = 0; l < N; ++l) {
      const double v = detrended<Mode>(rows[l][k], mu[l], b[l], kc);
      im[l] = im[l] + v * s;
      re[l] = re[l] + v * cc;
    }
  }
  for (int l = 0; l < N; ++l) {
    re_out[l] = re[l];
    im_out[l] = im[l];
  }
}

/* The trends of N segments side by side, each lane the ascending sums of
   lpsd_segment_trend (independent chains instead of one after the
   other). */
template <int N>
void trends_lanes(const double *const *rows, int32_t nfft, int32_t detrend, double *mu, double *b) {
  const double n = (double)nfft, c = (n - 1.0) * 0.5;
  double s[N], t[N], x0[N];
  for (int l = 0; l < N; ++l) {
    s[l] = t[l] = 0.0;
    // Reads the first sample without a test, so nfft must be at least 1. Nor is detrend 0 singled
    // out: it would get the mean, which is why lpsd_detrended_group sends that case to the plain
    // kernels.
    x0[l] = rows[l][0];
    b[l] = 0.0;
  }
  if (detrend < 2 || nfft < 2) {
    for (int32_t k = 0; k < nfft; ++k)
      for (int l = 0; l < N; ++l) s[l] = s[l] + rows[l][k];
  } else {
    for (int32_t k = 0; k < nfft; ++k) {
      const double kc = (double)k - c;
      for (int l = 0; l < N; ++l) {
        s[l] = s[l] + rows[l][k];
        t[l] = t[l] + kc * (rows[l][k] - x0[l]);
      }
    }
    const double den = (n * (n * n - 1.0)) / 12.0;
    for (int l = 0; l < N; ++l) b[l] = t[l] / den;
  }
  for (int l = 0; l < N; ++l) mu[l] = s[l] / n;
}

/* The detrended-lane kernels of the scalar path (one segment after the
   other) and of the portable lanes. */
template <int N>
void detrended_rows(const double *const *rows, int32_t nfft, int32_t detrend, const double *sk,
                    const double *ck, double *mu, double *b, double *re, double *im) {
  for (int l = 0; l < N; ++l) {
    // The trend needs the whole segment, so each one is read twice: once to fit and once to sum
    // what is left.
    lpsd_segment_trend(rows[l], nfft, detrend, &mu[l], &b[l]);
    if (detrend >= 2 && nfft >= 2)
      one_detrended<2>(rows[l], nfft, mu[l], b[l], sk, ck, &re[l], &im[l]);
    else
      one_detrended<1>(rows[l], nfft, mu[l], b[l], sk, ck, &re[l], &im[l]);
  }
}

// Fits all lanes first, then subtracts and sums in a second pass. The outputs are cleared in
// between because lanes_detrended adds to them, whereas this kernel, like detrended_rows, must
// overwrite.
template <int N>
void detrended_portable(const double *const *rows, int32_t nfft, int32_t detrend, const double *sk,
                        const double *ck, double *mu, double *b, double *re, double *im) {
  trends_lanes<N>(rows, nfft, detrend, mu, b);
  for (int l = 0; l < N; ++l) re[l] = im[l] = 0.0;
  if (detrend >= 2 && nfft >= 2)
    lanes_detrended<2, N>(rows, nfft, 0, nfft, mu, b, sk, ck, re, im);
  else
    lanes_detrended<1, N>(rows, nfft, 0, nfft, mu, b, sk, ck, re, im);
}

} /* namespace */

int32_t lpsd_detrended_group(const lpsd_sums_kernels *k, const double *x, int32_t nfft,
                             int32_t nseg, double step, int32_t detrend, int32_t i0,
                             const double *sk, const double *ck, double *re, double *im) {
  const int32_t n = nseg - i0 < 8 ? nseg - i0 : 8;
  const double *rows[8];
  // Segments may overlap, so each start comes from lpsd_segment_start; lanes past the last segment
  // repeat it, as in lpsd_lanes_group.
  for (int l = 0; l < 8; ++l) rows[l] = x + lpsd_segment_start(step, i0 + (l < n ? l : n - 1));
  double mu[8], b[8];
  for (int l = 0; l < 8; ++l) re[l] = im[l] = 0.0;
  // Without detrending the plain kernels do the work, and they continue from the zeros just set.
  // The line and mean kernels fit mu and b themselves, so those arrays are only scratch here.
  if (detrend == 0)
    (n > 4 ? k->f8 : k->f4)(rows, nfft, sk, ck, re, im);
  else
    (n > 4 ? k->d8 : k->d4)(rows, nfft, detrend, sk, ck, mu, b, re, im);
  return n;
}

// The share of ws2 that is left once the trend's part of the kernels is taken out. It runs the
// part and end functions over one whole segment; ws2 is a divisor and must not be zero.
double lpsd_detrend_gain(const double *sk, const double *ck, int32_t nfft, int32_t detrend,
                         double ws2) {
  if (detrend <= 0 || nfft <= 0) return 1.0;
  lpsd_gain_sums g;
  memset(&g, 0, sizeof g);
  lpsd_detrend_gain_part(sk, ck, 0, nfft, nfft, detrend, &g);
  return lpsd_detrend_gain_end(&g, nfft, detrend, ws2);
}

// Adds one piece of the kernels to the running sums in g, which must be all zero before the first
// piece. Pieces taken in ascending order give the bits of a single pass, since each sum continues
// its own chain and t counts from the whole segment's centre.
void lpsd_detrend_gain_part(const double *sk, const double *ck, int32_t k0, int32_t len,
                            int32_t nfft, int32_t detrend, lpsd_gain_sums *g) {
  const double n = (double)nfft, c = (n - 1.0) / 2.0;
  const bool line = detrend >= 2 && nfft >= 2;
  double sc0 = g->sc0, ss0 = g->ss0, sc1 = g->sc1, ss1 = g->ss1;
  for (int32_t k = 0; k < len; ++k) {
    sc0 += ck[k];
    ss0 += sk[k];
    if (line) {
      const double t = (double)(k0 + k) - c;
      sc1 += t * ck[k];
      ss1 += t * sk[k];
    }
  }
  g->sc0 = sc0;
  g->ss0 = ss0;
  g->sc1 = sc1;
  g->ss1 = ss1;
}

double lpsd_detrend_gain_end(const lpsd_gain_sums *gs, int32_t nfft, int32_t detrend, double ws2) {
  if (detrend <= 0 || nfft <= 0) return 1.0;
  const double n = (double)nfft;
  const bool line = detrend >= 2 && nfft >= 2;
  const double sc0 = gs->sc0, ss0 = gs->ss0, sc1 = gs->sc1, ss1 = gs->ss1;
  // A constant and a ramp about the centre are orthogonal, so what each takes from the kernels
  // simply adds up, divided by its own sum of squares. With ck all 1 and sk all 0 over 4 samples,
  // sc0 is 4 and removed is 16 / 4 = 4; ws2 = 4 then gives a gain of 0, as a removed mean leaves
  // nothing at frequency zero.
  double removed = (sc0 * sc0 + ss0 * ss0) / n;
  if (line) removed += (sc1 * sc1 + ss1 * ss1) / ((n * (n * n - 1.0)) / 12.0);
  const double g = 1.0 - removed / ws2;
  // Rounding can push a gain of zero slightly negative, so it is cut off at 0.
  return g < 0.0 ? 0.0 : g;
}

namespace {

/* The sum over segments 0..nseg-1 of (sqrt(re*re + im*im))^2, ascending,
   from group(i0, re, im), which fills the parts of segments i0.. and
   returns how many. */
template <class Group>
double squared_magnitudes(int32_t nseg, Group group) {
  double sum = 0.0;
  double re[8], im[8];
  for (int32_t i0 = 0; i0 < nseg; i0 += 8) {
    // group must return the number of real segments from i0, which is eight except perhaps in the
    // last call; the loop steps by eight whatever it returns.
    const int32_t n = group(i0, re, im);
    for (int l = 0; l < n; ++l) {
      double p = sqrt(re[l] * re[l] + im[l] * im[l]);
      p = p * p;
      sum = sum + p;
    }
  }
  return sum;
}

} /* namespace */

double lpsd_segment_sums_detrended(const double *x, int32_t nfft, int32_t nseg, double step,
                                   int32_t detrend, const double *sk, const double *ck, int path) {
  if (nseg <= 0 || nfft <= 0) return 0.0;
  lpsd_sums_kernels k;
  // The returned path is not needed: on the scalar path the table itself holds the
  // one-after-the-other kernels.
  lpsd_sums_kernels_of_path(path, &k);
  return squared_magnitudes(nseg, [&](int32_t i0, double *re, double *im) {
    return lpsd_detrended_group(&k, x, nfft, nseg, step, detrend, i0, sk, ck, re, im);
  });
}

namespace {

// mu and b are inputs here and must describe the whole segment, so the trends are found before the
// first piece is summed. Pieces then follow in ascending koff, with re and im carried from one to
// the next.
template <int N>
void detrended_part_portable(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                             int32_t detrend, const double *sk, const double *ck, const double *mu,
                             const double *b, double *re, double *im) {
  if (detrend >= 2 && nfft >= 2)
    lanes_detrended<2, N>(rows, n, koff, nfft, mu, b, sk, ck, re, im);
  else
    lanes_detrended<1, N>(rows, n, koff, nfft, mu, b, sk, ck, re, im);
}

void trends4_portable(const double *const *rows, int32_t nfft, int32_t detrend, double *mu,
                      double *b) {
  trends_lanes<4>(rows, nfft, detrend, mu, b);
}

void detrended_part4_portable(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                              int32_t detrend, const double *sk, const double *ck, const double *mu,
                              const double *b, double *re, double *im) {
  detrended_part_portable<4>(rows, n, koff, nfft, detrend, sk, ck, mu, b, re, im);
}

} /* namespace */

void lpsd_trends_group(const double *const *rows, int32_t nfft, int32_t detrend, double *mu,
                       double *b) {
  trends_lanes<8>(rows, nfft, detrend, mu, b);
}

void lpsd_detrended_part(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                         int32_t detrend, const double *sk, const double *ck, const double *mu,
                         const double *b, double *re, double *im) {
  detrended_part_portable<8>(rows, n, koff, nfft, detrend, sk, ck, mu, b, re, im);
}

/* ---------------------------------------------------------------------------
 * Tapered trends
 * ------------------------------------------------------------------------- */

void lpsd_taper_references(const double *seg, int32_t nfft, int32_t detrend, double *r0,
                           double *beta) {
  *r0 = 0.0;
  *beta = 0.0;
  // The result is only a reference near the data, not the fit. lpsd_taper_correct later removes
  // what the weighted fit finds in the remainder, so another reference would give the same answer
  // but for rounding; one close to the samples keeps the sums small.
  if (detrend <= 0 || nfft <= 0) return;
  *r0 = seg[0];
  // The slope joins the first and last samples: from 10 to 26 over 9 samples it is 16 / 8 = 2. Two
  // samples or more make the divisor at least 1.
  if (detrend >= 2 && nfft >= 2) *beta = (seg[nfft - 1] - seg[0]) / ((double)nfft - 1.0);
}

namespace {

/* The sums of lpsd_taper_sums_part, those of lpsd_detrend_gain_part among
   them, in one loop: each sum its own chain in ascending k, as the two
   loops would take them. */
template <bool Line>
void taper_sums(const double *w, const double *sk, const double *ck, int32_t k0, int32_t len,
                int32_t nfft, lpsd_gain_sums *g) {
  const double c = ((double)nfft - 1.0) / 2.0;
  lpsd_gain_sums s = *g;
  for (int32_t k = 0; k < len; ++k) {
    const double wk = w[k], t = (double)(k0 + k) - c;
    // u must be the weight lanes_tapered uses: w for a mean, w squared for a line.
    const double u = Line ? wk * wk : wk, ut = u * t, uu = u * u;
    s.sc0 += ck[k];
    s.ss0 += sk[k];
    s.qc0 += u * ck[k];
    s.qs0 += u * sk[k];
    s.sw += u;
    s.su2 += uu;
    s.s1 += wk;
    if (Line) {
      const double wt = wk * t;
      s.sc1 += t * ck[k];
      s.ss1 += t * sk[k];
      s.qc1 += ut * ck[k];
      s.qs1 += ut * sk[k];
      s.swt += ut;
      s.swt2 += ut * t;
      s.su2t += uu * t;
      s.su2t2 += (uu * t) * t;
      // As ck is the window times the cosine, wk * ck sums w squared times the cosine, the
      // transform of the line's weights u. Without a line u is w and sc0 already holds that sum,
      // so these fields stay untouched.
      s.pc0 += wk * ck[k];
      s.ps0 += wk * sk[k];
      s.pc1 += wt * ck[k];
      s.ps1 += wt * sk[k];
    }
  }
  *g = s;
}

} /* namespace */

void lpsd_taper_sums_part(const double *w, const double *sk, const double *ck, int32_t k0,
                          int32_t len, int32_t nfft, int32_t detrend, lpsd_gain_sums *g) {
  if (detrend >= 2 && nfft >= 2)
    taper_sums<true>(w, sk, ck, k0, len, nfft, g);
  else
    taper_sums<false>(w, sk, ck, k0, len, nfft, g);
}

namespace {

/* The inverse G of the weighted normal matrix [Sw Swt; Swt Swt2] (of Sw
   alone without a line), in G[0], G[1] = G[2], G[3]; false where it is
   singular. */
bool taper_inverse(const lpsd_gain_sums *s, bool line, double G[4]) {
  if (!line) {
    G[1] = G[2] = G[3] = 0.0;
    // No positive total weight means no mean can be fitted; G is then all zero and the result
    // false.
    G[0] = s->sw > 0.0 ? 1.0 / s->sw : 0.0;
    return s->sw > 0.0;
  }
  const double det = s->sw * s->swt2 - s->swt * s->swt;
  // Written as a negated test so that a NaN counts as singular too. G is left unset in this case
  // and must not be read. For Sw = 3, Swt = 0 and Swt2 = 2, det is 6 and G is [1/3 0; 0 1/2].
  if (!(det > 0.0)) return false;
  G[0] = s->swt2 / det;
  G[1] = G[2] = -s->swt / det;
  G[3] = s->sw / det;
  return true;
}

/* u' G v for 2-vectors. */
double quad(const double G[4], double u0, double u1, double v0, double v1) {
  return u0 * (G[0] * v0 + G[1] * v1) + u1 * (G[2] * v0 + G[3] * v1);
}

bool taper_line(const lpsd_gain_sums *s, int32_t nfft, int32_t detrend) {
  // If all the weight sits on the centre sample, as with weights 0, 1, 0, swt2 is 0 and no slope
  // can be found, so the fit drops to a mean. The gain, the shape and the correction all ask this
  // function, which keeps them on the same fit.
  return detrend >= 2 && nfft >= 2 && s->swt2 > 0.0;
}

/* K = G N G with N = [su2 su2t; su2t su2t2] (su2 alone without a line):
   the weights' second moments through the fit's inverse. */
void taper_GNG(const lpsd_gain_sums *g, bool line, const double G[4], double K[4]) {
  // Without a line the zeros here, with those in G, leave K[0] = su2 * G[0]^2 as the only term.
  const double N0 = g->su2, N1 = line ? g->su2t : 0.0, N3 = line ? g->su2t2 : 0.0;
  const double NG0 = N0 * G[0] + N1 * G[2], NG1 = N0 * G[1] + N1 * G[3];
  const double NG2 = N1 * G[0] + N3 * G[2], NG3 = N1 * G[1] + N3 * G[3];
  K[0] = G[0] * NG0 + G[1] * NG2;
  K[1] = G[0] * NG1 + G[1] * NG3;
  K[2] = G[2] * NG0 + G[3] * NG2;
  K[3] = G[2] * NG1 + G[3] * NG3;
}

} /* namespace */

double lpsd_taper_gain_end(const lpsd_gain_sums *g, int32_t nfft, int32_t detrend, double ws2,
                           double *tone) {
  if (tone) *tone = 1.0;
  if (detrend <= 0 || nfft <= 0) return 1.0;
  const bool line = taper_line(g, nfft, detrend);
  double G[4];
  // Where no fit is possible both results are 0, in step with lpsd_taper_correct, which clears re
  // and im for a singular fit.
  if (!taper_inverse(g, line, G) || !(ws2 > 0.0) || !(g->s1 > 0.0)) {
    if (tone) *tone = 0.0;
    return 0.0;
  }
  double K[4];
  taper_GNG(g, line, G, K);
  const double sc1 = line ? g->sc1 : 0.0, ss1 = line ? g->ss1 : 0.0;
  const double qc1 = line ? g->qc1 : 0.0, qs1 = line ? g->qs1 : 0.0;
  // The fit replaces the kernel h by h less a combination of the weights; expanding its sum of
  // squares gives a cross term taken twice and a square term with K. With all weights 1 and a mean
  // over n samples, both quadratic forms equal sc0^2 / n for the cosine, so 2 - 1 of them remain:
  // the result of lpsd_detrend_gain_end.
  const double removed =
      2.0 * (quad(G, g->qc0, qc1, g->sc0, sc1) + quad(G, g->qs0, qs1, g->ss0, ss1)) -
      (quad(K, g->sc0, sc1, g->sc0, sc1) + quad(K, g->ss0, ss1, g->ss0, ss1));
  /* a tone at the frequency: its transform S1 less conj(p)' G h, p the
     transform of the weights, sum u exp(-i phi k) (h itself for u = w) */
  const double pc0 = line ? g->pc0 : g->sc0, ps0 = line ? g->ps0 : g->ss0;
  const double pc1 = line ? g->pc1 : 0.0, ps1 = line ? g->ps1 : 0.0;
  const double zr = g->s1 - (quad(G, pc0, pc1, g->sc0, sc1) + quad(G, ps0, ps1, g->ss0, ss1));
  const double zi = quad(G, ps0, ps1, g->sc0, sc1) - quad(G, pc0, pc1, g->ss0, ss1);
  if (tone) {
    // Dividing by s1, the sum of the window, compares the tone with what it would give without a
    // fit; tone is therefore a ratio of powers. With unit weights at frequency zero, zr is s1 - s1
    // * s1 / n = 0 and the tone vanishes.
    const double a = zr / g->s1, b = zi / g->s1;
    *tone = a * a + b * b;
  }
  const double gain = 1.0 - removed / ws2;
  return gain < 0.0 ? 0.0 : gain;
}

void lpsd_kernel_moments_part(const double *sk, const double *ck, int32_t len, lpsd_gain_sums *g) {
  // Second moments of the kernels, from which lpsd_periodogram_shape starts. They continue from g
  // like the other part functions.
  double cc = g->cc, ss = g->ss, cs = g->cs;
  for (int32_t k = 0; k < len; ++k) {
    cc += ck[k] * ck[k];
    ss += sk[k] * sk[k];
    cs += sk[k] * ck[k];
  }
  g->cc = cc;
  g->ss = ss;
  g->cs = cs;
}

// Treats vcc, vss and vcs as the covariance of the real and imaginary sums for white input and
// returns its smaller eigenvalue over the larger. 1 means equal spread in all directions; 0 means
// a single direction, as at frequency zero, where the sines vanish.
double lpsd_periodogram_shape(const lpsd_gain_sums *g, int32_t nfft, int32_t detrend, int tapered) {
  double vcc = g->cc, vss = g->ss, vcs = g->cs;
  if (detrend > 0 && nfft > 0 && tapered) {
    const bool line = taper_line(g, nfft, detrend);
    double G[4];
    if (!taper_inverse(g, line, G)) return 1.0;
    double K[4];
    taper_GNG(g, line, G, K);
    const double sc1 = line ? g->sc1 : 0.0, ss1 = line ? g->ss1 : 0.0;
    const double qc1 = line ? g->qc1 : 0.0, qs1 = line ? g->qs1 : 0.0;
    // Each moment is that of the corrected kernel: the original, less twice the cross term, plus
    // the square term through K. In the mixed moment the two cross terms differ, so each is taken
    // once.
    vcc = (vcc - 2.0 * quad(G, g->sc0, sc1, g->qc0, qc1)) + quad(K, g->sc0, sc1, g->sc0, sc1);
    vss = (vss - 2.0 * quad(G, g->ss0, ss1, g->qs0, qs1)) + quad(K, g->ss0, ss1, g->ss0, ss1);
    vcs = (vcs - (quad(G, g->sc0, sc1, g->qs0, qs1) + quad(G, g->ss0, ss1, g->qc0, qc1))) +
          quad(K, g->sc0, sc1, g->ss0, ss1);
  } else if (detrend > 0 && nfft > 0) {
    const double n = (double)nfft;
    // The unweighted fit is an orthogonal projection, so a single subtraction per fitted component
    // is enough.
    vcc -= g->sc0 * g->sc0 / n;
    vss -= g->ss0 * g->ss0 / n;
    vcs -= g->sc0 * g->ss0 / n;
    if (detrend >= 2 && nfft >= 2) {
      const double t2 = (n * (n * n - 1.0)) / 12.0;
      vcc -= g->sc1 * g->sc1 / t2;
      vss -= g->ss1 * g->ss1 / t2;
      vcs -= g->sc1 * g->ss1 / t2;
    }
  }
  const double tr = vcc + vss;
  // Catches zero and NaN before the division; with a positive trace l1 is at least tr / 2.
  if (!(tr > 0.0)) return 1.0;
  const double half = (vcc - vss) / 2.0;
  const double root = sqrt(half * half + vcs * vcs);
  // For vcc = 3, vss = 1 and vcs = 0, tr is 4 and root is 1, so l1 = 3, l2 = 1 and the ratio is
  // 1/3. Rounding may carry it just outside 0 to 1, hence the limits on return.
  const double l1 = tr / 2.0 + root, l2 = tr / 2.0 - root;
  const double r = l2 / l1;
  return r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);
}

void lpsd_taper_correct(const lpsd_gain_sums *g, int32_t nfft, int32_t detrend, double sa,
                        double sb, double *re, double *im) {
  if (detrend <= 0 || nfft <= 0) return;
  const bool line = taper_line(g, nfft, detrend);
  double G[4];
  if (!taper_inverse(g, line, G)) {
    *re = *im = 0.0; /* the fit takes every sample: nothing is left */
    return;
  }
  // sa and sb are the weighted sums of the samples less their reference, and G turns them into the
  // fit's level A and slope B. Taking A * sc0 and B * sc1 off the finished sum equals subtracting
  // the fit from each sample, without a second pass over the data. With G[0] = 1/4 and sa = 8, A
  // is 2 and re loses 2 * sc0.
  const double A = line ? G[0] * sa + G[1] * sb : G[0] * sa;
  double r = *re - A * g->sc0, i = *im - A * g->ss0;
  if (line) {
    const double B = G[2] * sa + G[3] * sb;
    r = r - B * g->sc1;
    i = i - B * g->ss1;
  }
  *re = r;
  *im = i;
}

int32_t lpsd_tapered_group(const lpsd_sums_kernels *k, const double *x, int32_t nfft, int32_t nseg,
                           double step, int32_t detrend, int32_t i0, const double *w,
                           const double *sk, const double *ck, const lpsd_gain_sums *g, double *re,
                           double *im) {
  const int32_t n = nseg - i0 < 8 ? nseg - i0 : 8;
  const double *rows[8];
  double r0[8], beta[8], sa[8], sb[8];
  for (int l = 0; l < 8; ++l) {
    rows[l] = x + lpsd_segment_start(step, i0 + (l < n ? l : n - 1));
    // Filler lanes need references as well, since the kernel computes them along with the rest.
    lpsd_taper_references(rows[l], nfft, detrend, &r0[l], &beta[l]);
    re[l] = im[l] = sa[l] = sb[l] = 0.0;
  }
  (n > 4 ? k->ta8 : k->ta4)(rows, nfft, 0, nfft, detrend, w, sk, ck, r0, beta, re, im, sa, sb);
  // Must follow the whole segment's sums, because sa and sb are complete only then. g has to hold
  // the sums of lpsd_taper_sums_part for these same kernels, nfft and detrend.
  for (int32_t l = 0; l < n; ++l)
    lpsd_taper_correct(g, nfft, detrend, sa[l], sb[l], &re[l], &im[l]);
  return n;
}

double lpsd_segment_sums_tapered(const double *x, int32_t nfft, int32_t nseg, double step,
                                 int32_t detrend, const double *w, const double *sk,
                                 const double *ck, const lpsd_gain_sums *g, int path) {
  if (nseg <= 0 || nfft <= 0) return 0.0;
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(path, &k);
  return squared_magnitudes(nseg, [&](int32_t i0, double *re, double *im) {
    return lpsd_tapered_group(&k, x, nfft, nseg, step, detrend, i0, w, sk, ck, g, re, im);
  });
}

/* ---------------------------------------------------------------------------
 * Several frequencies in one sweep over the record
 * ------------------------------------------------------------------------- */

void lpsd_sweep_start(lpsd_sweep_freq *fr, int32_t nfr) {
  // Needed once before the first lpsd_sweep_part: sum and next are the only progress a frequency
  // carries from call to call.
  for (int32_t f = 0; f < nfr; ++f) {
    fr[f].sum = 0.0;
    fr[f].next = 0;
  }
}

// Advances each frequency through the groups whose segments all start before end, and returns 1
// while any segment remains. x is the start of the record in every call, not of the new stretch.
// end limits the starts, not the reads: a segment may run up to nfft - 1 samples past it, and
// those must be there.
int lpsd_sweep_part(const double *x, lpsd_sweep_freq *fr, int32_t nfr, int64_t end, int path) {
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(path, &k);
  int left = 0;
  double re[8], im[8];
  for (int32_t f = 0; f < nfr; ++f) {
    lpsd_sweep_freq &q = fr[f];
    // Plain segments lie back to back, so their step is nfft, matching the starts used by
    // lpsd_lanes_group.
    const double step = q.kind == LPSD_SWEEP_PLAIN ? (double)q.nfft : q.step;
    while (q.next < q.nseg) {
      // The last segment of the next group: with nseg = 20, next = 8 gives 15 and next = 16 gives
      // 19.
      const int32_t last = (q.nseg - q.next < 8 ? q.nseg : q.next + 8) - 1;
      // A group waits until its last segment starts before end instead of being split. The groups,
      // and with them the lanes and the order of additions, are then the same however the sweep is
      // cut.
      if ((int64_t)lpsd_segment_start(step, last) >= end) break;
      int32_t n;
      if (q.kind == LPSD_SWEEP_TAPERED)
        n = lpsd_tapered_group(&k, x, q.nfft, q.nseg, q.step, q.detrend, q.next, q.w, q.sk, q.ck,
                               q.g, re, im);
      else if (q.kind == LPSD_SWEEP_DETRENDED)
        n = lpsd_detrended_group(&k, x, q.nfft, q.nseg, q.step, q.detrend, q.next, q.sk, q.ck, re,
                                 im);
      else
        n = lpsd_lanes_group(&k, x, q.nfft, q.nseg, q.next, q.sk, q.ck, re, im);
      double sum = q.sum;
      for (int32_t l = 0; l < n; ++l) {
        double p = sqrt(re[l] * re[l] + im[l] * im[l]);
        p = p * p;
        sum = sum + p;
      }
      q.sum = sum;
      // next grows by eight until the last group, so it stays a multiple of eight while work
      // remains.
      q.next += n;
    }
    if (q.next < q.nseg) left = 1;
  }
  return left;
}

/*
 * The inner passes of the LPSD cores, host-free: the kernels of one
 * frequency, the segment sums of one channel, the cross sums of several
 * channels, and the lane kernels they run on, one set per instruction set
 * (simd/lpsd_sums_<isa>.cpp) behind one dispatch (lpsd_sums_kernels_of_path).
 *
 * lpsd_sums.cpp: kernels, plain and portable lanes, grouping, dispatch,
 *                segment sums.
 * lpsd_sums_cross.cpp: cross sums, the channels side by side, shared passes.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#ifndef ZUMKA_LPSD_SUMS_H
#define ZUMKA_LPSD_SUMS_H

#include <stddef.h>
#include <stdint.h>

#include "lpsd_types.h"
#include "platform_compat.h"

/* ---------------------------------------------------------------------------
 * Kernels and segment sums of one channel
 * ------------------------------------------------------------------------- */

/*
 * Kernels of one frequency in one pass over the window samples win[0..nfft-1]:
 *   a = k * phi,  sk[k] = sin(a) * win[k],  ck[k] = win[k] * cos(a).
 */
void lpsd_kernels(const double *win, int32_t nfft, double phi, double *sk, double *ck);

/* The same for kernel samples k0 .. k0+n-1 only, from the window samples
   win[0..n-1] of that part into sk[0..n-1] and ck[0..n-1] (a = (k0 + k) *
   phi): the bits of lpsd_kernels at those samples. */
void lpsd_kernels_part(const double *win, int32_t k0, int32_t n, double phi, double *sk,
                       double *ck);

/* Ways of computing the segment sums; all give the same bits. */
enum lpsd_sums_path {
  LPSD_SUMS_AUTO = 0,     /* the fastest path this target and CPU run */
  LPSD_SUMS_SCALAR = 1,   /* one segment at a time */
  LPSD_SUMS_VECTOR = 2,   /* eight segments in lanes, baseline x86-64 (SSE2) */
  LPSD_SUMS_AVX2 = 3,     /* eight segments in lanes, AVX2 (x86-64) */
  LPSD_SUMS_NEON = 4,     /* eight segments in lanes, AArch64 Advanced SIMD */
  LPSD_SUMS_PORTABLE = 5, /* eight segments in lanes, plain C++ (any target) */
  LPSD_SUMS_AVX512 = 6    /* eight segments a vector, AVX-512F (x86-64, not Windows);
                             the kernels it has no own form of are AVX2's */
};

/* Whether `path` can run on this CPU. */
int lpsd_sums_path_available(int path);

/* The path LPSD_SUMS_AUTO takes: the fastest of this target and CPU (the
   one choice the sums and the fast-mode functions share). */
int lpsd_sums_best_path(void);

/*
 * Sum over the segments i = 0..nseg-1 (ascending) of |X_i|^2, with
 *   im = sum_k x[i*nfft + k] * sk[k],  re = sum_k x[i*nfft + k] * ck[k]
 * (ascending k) and |X_i|^2 = (sqrt(re*re + im*im))^2.  An unavailable path
 * falls back to LPSD_SUMS_AUTO.
 */
double lpsd_segment_sums(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                         const double *ck, int path);

/* ---------------------------------------------------------------------------
 * Cross sums of several channels
 * ------------------------------------------------------------------------- */

/*
 * The cross sums of the pairs (lpsd.h) of a call: null (or n = 0) for
 * every pair, in the layout below (2 * nch * nch doubles); else sum p of
 * pair ab[2p], ab[2p + 1] at acc[p] (real part) and acc[n + p] (imaginary
 * part), 2 * n doubles: the sums of the full layout for
 * (min(a, b), max(a, b)), bit for bit (the caller conjugates those with
 * a > b).
 */
/* Doubles of the cross sums of nch channels for the pairs (may be null). */
size_t lpsd_pairs_doubles(int32_t nch, const lpsd_pairs *pairs);

/*
 * The cross sums of one frequency.  Channel c's samples start at x + c * ldx.
 * With the single-bin transform of segment i of channel c X_c = re - i*im,
 *   re = sum_k x_c[i*nfft + k] * ck[k],  im = sum_k x_c[i*nfft + k] * sk[k],
 * for every a <= b:
 *   acc[a * nch + b]             = sum_i (re_a * re_b + im_a * im_b)   (a < b)
 *                                = sum_i (sqrt(re_a^2 + im_a^2))^2      (a = b)
 *   acc[nch * nch + a * nch + b] = sum_i (im_a * re_b - re_a * im_b)   (a < b)
 *                                = 0                                    (a = b)
 * that is the real and imaginary parts of sum_i conj(X_a) X_b, every sum
 * started at +0 and taken in ascending i, each product rounded before it
 * is added.  The diagonal is lpsd_segment_sums of that channel, bit for
 * bit; every path gives the same bits.  Entries with a > b are set to 0.
 * acc has 2 * nch * nch doubles (lpsd_pairs_doubles with pairs), parts
 * (the per-segment re and im of one group of segments) 16 * nch.
 */
void lpsd_segment_cross_sums(const double *x, size_t ldx, int32_t nch, int32_t nfft, int32_t nseg,
                             const double *sk, const double *ck, double *parts, double *acc,
                             int path, const lpsd_pairs *pairs = NULL);

/*
 * The side-by-side layout of the channels, in which the cross sums of two
 * or more channels run their vector lanes across channels.  The channels
 * go in blocks of 8 while 8 or more remain, then a block of 4 while 4 or
 * more remain, then blocks of 2; an odd last channel shares its block of 2
 * with a lane of zeros.  A block of W channels whose first is c0 holds
 * sample k of channel c0 + l at xt[nx * c0 + k * W + l].
 *
 * lpsd_side_by_side_size: doubles of the layout, nx * (nch rounded up to
 * even), or 0 when nch < 2 or the size overflows size_t.
 * lpsd_side_by_side: the copy of x (channel c at x + c * nx) into xt;
 * lpsd_side_by_side_part: the same for samples k0 .. k1-1 only.
 */
size_t lpsd_side_by_side_size(size_t nx, int32_t nch);
void lpsd_side_by_side(const double *x, size_t nx, int32_t nch, double *xt);
void lpsd_side_by_side_part(const double *x, size_t nx, int32_t nch, double *xt, size_t k0,
                            size_t k1);

/*
 * lpsd_segment_cross_sums on data in the side-by-side layout (nch >= 2),
 * with the same results bit for bit and the same use of parts and acc.
 */
void lpsd_segment_cross_sums_side_by_side(const double *xt, size_t nx, int32_t nch, int32_t nfft,
                                          int32_t nseg, const double *sk, const double *ck,
                                          double *parts, double *acc, int path,
                                          const lpsd_pairs *pairs = NULL);

/*
 * The cross sums of several frequencies in one pass over the data.  The
 * channels side by side of all frequencies are read chunk by chunk, `chunk`
 * samples at a time, and each frequency takes from a chunk the segments,
 * or the pieces of segments, that lie in it, so that a chunk is read from
 * memory once for all of them.  A segment cut by the edge of a chunk keeps
 * its sums (lanes) and continues them on the next chunk in ascending k;
 * its products are added when it is complete, segments in ascending order:
 * each frequency's acc is that of lpsd_segment_cross_sums, bit for bit.
 */
typedef struct {
  const double *sk, *ck; /* the kernels, nfft values each */
  int32_t nfft, nseg;
  double *acc;   /* lpsd_pairs_doubles: the cross sums (out) */
  double *lanes; /* 2 * (nch rounded up to even) doubles: the sums of
                            a segment cut by a chunk's edge */
  size_t pos;    /* work state: the next sample to take */
} lpsd_pass_freq;

/* parts: 16 * nch doubles.  chunk >= 1.  Up to LPSD_PASS_MAX frequencies
   whose segments are longer than a chunk share the loads of each piece of
   data; more frequencies are each taken alone. */
enum { LPSD_PASS_MAX = 16 };
void lpsd_cross_sums_pass(const double *xt, size_t nx, int32_t nch, lpsd_pass_freq *fr, int32_t nfr,
                          size_t chunk, double *parts, int path, const lpsd_pairs *pairs = NULL);

/* ---------------------------------------------------------------------------
 * Lane kernels and their dispatch
 * ------------------------------------------------------------------------- */

/*
 * A segment-lane kernel takes the first samples rows[0..7] of eight
 * segments (or of pieces of them) and continues the sums it finds in re[l]
 * and im[l] of segment l:
 *   im[l] = ((im[l] + x[rows[l] + 0] * sk[0]) + x[rows[l] + 1] * sk[1]) + ...
 *   re[l] = ((re[l] + x[rows[l] + 0] * ck[0]) + x[rows[l] + 1] * ck[1]) + ...
 * in ascending k, each product rounded, then each sum, exactly as the plain
 * loop does (started at +0 by the caller, and continued on the next piece
 * of a segment).  The "4" kernels do the same for rows[0..3] only (re[0..3],
 * im[0..3]).  Only pointers and scalars cross this boundary.
 */
typedef void (*lpsd_lanes_fn)(const double *const *rows, int32_t nfft, const double *sk,
                              const double *ck, double *re, double *im);

/*
 * Channel lanes: the same sums with the lanes across channels instead of
 * segments.  The data of a block of W channels lie side by side, sample k
 * of channel l of a segment at seg[k * W + l]; a channel-lane kernel takes
 * nseg such segments (or pieces of segments), segs[0..nseg-1], all of nfft
 * samples, and continues the sums it finds in re and im:
 *   im[s * W + l] = ((im[s * W + l] + segs[s][0 * W + l] * sk[0]) + segs[s][1 * W + l] * sk[1]) + ...
 *   re[s * W + l] = ((re[s * W + l] + segs[s][0 * W + l] * ck[0]) + segs[s][1 * W + l] * ck[1]) + ...
 * in ascending k, each product rounded, then each sum: the plain loop of
 * each channel (started at +0 by the caller, and continued on the next
 * piece of a segment), so the bits are those of the segment lanes.  The loads are
 * contiguous and the kernels broadcast per k; nothing is transposed.
 */
typedef void (*lpsd_chan_fn)(const double *const *segs, int32_t nseg, int32_t nfft,
                             const double *sk, const double *ck, double *re, double *im);

/*
 * The same for several frequencies on one piece of data: nfr kernel pairs
 * sk[f], ck[f] applied to the n samples at seg of a block of 8 channels,
 * continuing the sums re[f][0..7] and im[f][0..7] of each frequency.  The
 * data are loaded once for all of them.
 */
typedef void (*lpsd_chan_freqs_fn)(const double *seg, int32_t n, const double *const *sk,
                                   const double *const *ck, int32_t nfr, double *const *re,
                                   double *const *im);

/*
 * Detrended segment lanes: the trends of the segments at rows[0..7]
 * (rows[0..3] for the "4" kernels) into mu[l] and b[l] (b 0 unless
 * detrend is 2 and nfft >= 2), then re[l] and im[l] of the samples
 * without their trend, each lane exactly the plain loops of
 * lpsd_segment_trend and of the sums (lpsd_sums.h, overlapped and
 * detrended segments) for detrend 1 or 2.
 */
typedef void (*lpsd_detrended_fn)(const double *const *rows, int32_t nfft, int32_t detrend,
                                  const double *sk, const double *ck, double *mu, double *b,
                                  double *re, double *im);

/*
 * The same in two steps, for segments worked in blocks of samples: the
 * trends of the whole segments at rows[0..7] (rows[0..3] for the "4"
 * kernels) into mu[l] and b[l]; then the
 * detrended sums of samples koff .. koff+n-1 of segments of nfft samples
 * (rows[l] at sample koff, sk and ck from that sample on) with those
 * trends, continuing re[l] and im[l].  Each lane the plain loops.
 */
typedef void (*lpsd_trends_fn)(const double *const *rows, int32_t nfft, int32_t detrend, double *mu,
                               double *b);
typedef void (*lpsd_detrended_part_fn)(const double *const *rows, int32_t n, int32_t koff,
                                       int32_t nfft, int32_t detrend, const double *sk,
                                       const double *ck, const double *mu, const double *b,
                                       double *re, double *im);

/*
 * Lanes of segments whose trend is fitted with the window's weights
 * (lpsd_sums.h, tapered trends): samples koff .. koff+n-1 of segments of
 * nfft samples (rows[l] at sample koff; w, sk and ck from that sample on)
 * less their references mu[l] + b[l] * k, continuing re[l] and im[l] and,
 * unless sa is null, the weighted sums sa[l] (of w) and sb[l] (of
 * w * (k - c), detrend 2 only).  Each lane the plain loop.
 */
typedef void (*lpsd_tapered_fn)(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                                int32_t detrend, const double *w, const double *sk,
                                const double *ck, const double *mu, const double *b, double *re,
                                double *im, double *sa, double *sb);

/* Every kernel of one path: the segment lanes (8 and 4), the channel lanes
   for blocks of 8, 4 and 2 channels, several frequencies on a block of 8,
   the detrended segment lanes (8 and 4), their two steps (8 and 4), and
   the lanes of tapered trends (8 and 4). */
typedef struct {
  lpsd_lanes_fn f8, f4;
  lpsd_chan_fn w8, w4, w2;
  lpsd_chan_freqs_fn w8f;
  lpsd_detrended_fn d8, d4;
  lpsd_trends_fn t8, t4;
  lpsd_detrended_part_fn p8, p4;
  lpsd_tapered_fn ta8, ta4;
} lpsd_sums_kernels;

/*
 * The kernels of `path` (an lpsd_sums_path) into *k; LPSD_SUMS_AUTO or a
 * path this CPU cannot run gives the fastest one.  Returns the path chosen.
 * For LPSD_SUMS_SCALAR they are the plain loop, one segment (channel) after
 * the other.
 */
int lpsd_sums_kernels_of_path(int path, lpsd_sums_kernels *k);

/*
 * One group of the segments of nfft samples at x, of nseg in all: segments
 * i0 .. i0+n-1 with n = min(8, nseg - i0), with the kernels sk and ck
 * through the 8-lane kernel of k,
 * or its 4-lane kernel when n <= 4.  Lanes without a segment of their own
 * repeat the last one (valid memory).  re[0..n-1] and im[0..n-1] are the
 * segments' parts (re and im have room for 8).  Returns n.
 */
int32_t lpsd_lanes_group(const lpsd_sums_kernels *k, const double *x, int32_t nfft, int32_t nseg,
                         int32_t i0, const double *sk, const double *ck, double *re, double *im);

/* ---------------------------------------------------------------------------
 * Overlapped and detrended segments
 * ------------------------------------------------------------------------- */

/*
 * Segments of nfft samples whose starts lie `step` samples apart (step >= 1,
 * not rounded): segment i starts at sample floor(i * step + 0.5).  Before
 * its sums a segment may lose a trend (detrend 1: its mean mu; 2: its
 * least-squares straight line mu + b * (k - c), c = (nfft - 1) / 2), taken
 * from the samples in ascending k:
 *   mu = (sum_k seg[k]) / nfft,
 *   b  = (sum_k (k - c) * (seg[k] - seg[0])) / ((nfft * (nfft * nfft - 1)) / 12)
 *        (0 for nfft = 1; the same slope as with seg[k] - mu, as the k - c
 *        sum to 0, from values as small as the segment's own variation, in
 *        the same pass as the mean),
 * and subtracted from each sample inside the sums,
 *   v = seg[k] - mu  or  v = seg[k] - (mu + b * (k - c)),
 *   im = sum_k v * sk[k],  re = sum_k v * ck[k]  (ascending k),
 * so that a large offset costs no accuracy.  detrend 0 sums the samples as
 * they are.  Every path gives the same bits.
 */
int32_t lpsd_segment_start(double step, int32_t i);
void lpsd_segment_trend(const double *seg, int32_t nfft, int32_t detrend, double *mu, double *b);

/*
 * One group of such segments: i0 .. i0+n-1 with n = min(8, nseg - i0), their
 * parts into re[0..n-1] and im[0..n-1] (room for 8 each), through the lane
 * kernels of k (f8, f4 for detrend 0; d8, d4 otherwise).  Lanes without a
 * segment of their own repeat the last one.  Returns n.
 */
int32_t lpsd_detrended_group(const lpsd_sums_kernels *k, const double *x, int32_t nfft,
                             int32_t nseg, double step, int32_t detrend, int32_t i0,
                             const double *sk, const double *ck, double *re, double *im);

/* lpsd_segment_sums on such segments: the sum over i = 0..nseg-1 of
   (sqrt(re*re + im*im))^2, ascending i. */
double lpsd_segment_sums_detrended(const double *x, int32_t nfft, int32_t nseg, double step,
                                   int32_t detrend, const double *sk, const double *ck, int path);

/* lpsd_segment_cross_sums on such segments, each channel's segments
   detrended on their own (its diagonal is lpsd_segment_sums_detrended of
   that channel, bit for bit). */
void lpsd_segment_cross_sums_detrended(const double *x, size_t ldx, int32_t nch, int32_t nfft,
                                       int32_t nseg, double step, int32_t detrend, const double *sk,
                                       const double *ck, double *parts, double *acc, int path,
                                       const lpsd_pairs *pairs = NULL);

/*
 * The fraction of white-noise power a segment keeps at one frequency after
 * its detrending (1 for detrend 0).  The transform of a segment is
 * X = sum_k v[k] * e[k] with e[k] = ck[k] - i * sk[k]; detrending projects
 * the samples onto the complement of span{1} (detrend 1) or of
 * span{1, k - c} (detrend 2, c = (nfft - 1) / 2, the two orthogonal).  For
 * white noise of variance s2 the expected |X|^2 is then s2 * (ws2 - removed)
 * with ws2 the window's sum of squares and
 *   removed = (sc0 * sc0 + ss0 * ss0) / nfft
 *           + [detrend 2, nfft >= 2] (sc1 * sc1 + ss1 * ss1) / ((nfft * (nfft * nfft - 1)) / 12),
 *   sc0 = sum_k ck[k], ss0 = sum_k sk[k],
 *   sc1 = sum_k (k - c) * ck[k], ss1 = sum_k (k - c) * sk[k]  (ascending k),
 * and the result is 1 - removed / ws2, raised to 0 where rounding leaves
 * it below (0 where the trend takes every sample: nfft 1 with the mean,
 * nfft 2 with a line).
 */
double lpsd_detrend_gain(const double *sk, const double *ck, int32_t nfft, int32_t detrend,
                         double ws2);

/* The same in parts of the kernels, for segments longer than a block: the
   four sums carried from part to part (start them at +0), samples
   k0 .. k0+len-1 of nfft from sk[0..len-1] and ck[0..len-1], then the
   result from the sums: the bits of lpsd_detrend_gain. */
typedef struct {
  double sc0, ss0, sc1, ss1;
  /* tapered trends (lpsd_taper_sums_part), with the weights u (u = w for
     the mean, w^2 for the line) and t = k - c: sums of u ck, u sk, u t ck,
     u t sk; u, u t, u t^2, u^2, u^2 t, u^2 t^2; w; and for the line w ck,
     w sk, w t ck, w t sk */
  double qc0, qs0, qc1, qs1;
  double sw, swt, swt2, su2, su2t, su2t2;
  double s1;
  double pc0, ps0, pc1, ps1;
  /* the medians' (lpsd_kernel_moments_part): sums of ck^2, sk^2, sk ck */
  double cc, ss, cs;
} lpsd_gain_sums;
void lpsd_detrend_gain_part(const double *sk, const double *ck, int32_t k0, int32_t len,
                            int32_t nfft, int32_t detrend, lpsd_gain_sums *g);
double lpsd_detrend_gain_end(const lpsd_gain_sums *g, int32_t nfft, int32_t detrend, double ws2);

/*
 * The shape of a segment's periodogram for white noise.  With the
 * detrending, X = re - i im is a linear map of the samples whose real and
 * imaginary parts have the covariance V = [Vcc Vcs; Vcs Vss] per unit of
 * noise variance: the kernels' moments cc = sum ck^2, ss = sum sk^2 and
 * cs = sum sk ck less what the trend takes (the projection of the plain
 * trends, the oblique one of tapered trends, from the sums g as the
 * gains take them).  |X|^2 is then l1 Z1^2 + l2 Z2^2 with l1 >= l2 the
 * eigenvalues of V and Z1, Z2 independent standard normal: exponential
 * where l1 = l2 (away from DC and fs/2), chi-squared of one degree of
 * freedom at fs/2.  lpsd_kernel_moments_part adds samples 0..len-1 of the
 * kernels to g's moments; lpsd_periodogram_shape gives l2 / l1 (1 where
 * V is 0).
 */
void lpsd_kernel_moments_part(const double *sk, const double *ck, int32_t len, lpsd_gain_sums *g);
double lpsd_periodogram_shape(const lpsd_gain_sums *g, int32_t nfft, int32_t detrend, int tapered);

/* ---------------------------------------------------------------------------
 * Tapered trends
 * ------------------------------------------------------------------------- */

/*
 * A trend fitted with the window's weights: the weighted least-squares
 * mean a (detrend 1, weights u = w: a = sum w x / sum w) or line a + b t
 * (detrend 2, nfft >= 2, weights u = w^2: the fit of the tapered samples
 * w x by w and w t, which keeps a positive definite normal matrix for
 * windows with negative parts), t = k - c, c = (nfft - 1) / 2, minimising
 * sum_k u_k (x_k - a - b t_k)^2, so that a tone far from DC, which the
 * window's sidelobes keep out of the weighted sums, leaves the trend
 * alone.  The segment's transform is that of x - a - b t.  It is summed in
 * one pass from the samples less a reference r0 + beta * k (r0 the first
 * sample; beta, for detrend 2, the slope between the first and the last
 * sample, 0 otherwise), so that an offset or a drift costs no accuracy:
 *   v_k = x_k - (r0 + beta * k),
 *   re = sum_k v_k ck[k],  im = sum_k v_k sk[k],
 *   sa = sum_k v_k u_k,    sb = sum_k v_k (u_k t_k)  (ascending k);
 * then (A, B) = G (sa, sb) with G the inverse of the normal matrix
 * [Su Sut; Sut Sut2] (A = sa / Su and B = 0 for the mean), and with the
 * frequency's sums sc0 = sum ck, ss0 = sum sk, sc1 = sum t ck,
 * ss1 = sum t sk,
 *   re' = (re - A * sc0) - B * sc1,  im' = (im - A * ss0) - B * ss1.
 * A line is annihilated by the fit of a line, a constant by that of a
 * mean, so the reference changes nothing but the rounding.
 *
 * lpsd_taper_sums_part accumulates the frequency's sums (every field of
 * lpsd_gain_sums, from +0) over samples k0 .. k0+len-1 of the window w and
 * the kernels; lpsd_taper_gain_end gives from them the fraction g of
 * white-noise power the fit keeps: with h = (sc0, sc1) and (ss0, ss1) the
 * kernel's trend sums, q = (qc0, qc1) and (qs0, qs1) their weighted ones
 * and N = [Su2 Su2t; Su2t Su2t2],
 *   removed = 2 (qc' G hc + qs' G hs) - (hc' G N G hc + hs' G N G hs),
 *   g = 1 - removed / ws2
 * (the oblique projection of the fit applied to the kernel; raised to 0
 * where rounding leaves it below), and in *tone the fraction of a tone's
 * power at the frequency itself that the fit keeps (its mirror term
 * aside), |S1 - conj(p)' G h|^2 / S1^2 with S1 = sum w and p the
 * transform of the weights (h for the mean, the sums of w times the
 * kernels for the line).  Both 1 for detrend 0; 0 where
 * the normal matrix is singular.
 */
void lpsd_taper_references(const double *seg, int32_t nfft, int32_t detrend, double *r0,
                           double *beta);
void lpsd_taper_sums_part(const double *w, const double *sk, const double *ck, int32_t k0,
                          int32_t len, int32_t nfft, int32_t detrend, lpsd_gain_sums *g);
double lpsd_taper_gain_end(const lpsd_gain_sums *g, int32_t nfft, int32_t detrend, double ws2,
                           double *tone);
void lpsd_taper_correct(const lpsd_gain_sums *g, int32_t nfft, int32_t detrend, double sa,
                        double sb, double *re, double *im);

/* One group of segments (as lpsd_detrended_group) with tapered trends:
   the whole window w and the frequency's complete sums g. */
int32_t lpsd_tapered_group(const lpsd_sums_kernels *k, const double *x, int32_t nfft, int32_t nseg,
                           double step, int32_t detrend, int32_t i0, const double *w,
                           const double *sk, const double *ck, const lpsd_gain_sums *g, double *re,
                           double *im);

/* lpsd_segment_sums_detrended and lpsd_segment_cross_sums_detrended with
   tapered trends. */
double lpsd_segment_sums_tapered(const double *x, int32_t nfft, int32_t nseg, double step,
                                 int32_t detrend, const double *w, const double *sk,
                                 const double *ck, const lpsd_gain_sums *g, int path);
void lpsd_segment_cross_sums_tapered(const double *x, size_t ldx, int32_t nch, int32_t nfft,
                                     int32_t nseg, double step, int32_t detrend, const double *w,
                                     const double *sk, const double *ck, const lpsd_gain_sums *g,
                                     double *parts, double *acc, int path,
                                     const lpsd_pairs *pairs = NULL);

/* ---------------------------------------------------------------------------
 * Several frequencies in one sweep over the record
 * ------------------------------------------------------------------------- */

/*
 * The segment sums of several frequencies of one channel, the record swept
 * once for all of them: it is taken a chunk at a time, and in each chunk
 * every frequency in turn works the groups of eight of its segments
 * (i0 = 0, 8, 16, ..., the groups of its own sums) whose last segment
 * starts before the chunk's end, so that the samples a chunk brings into
 * the cache serve every frequency of the sweep.  Each frequency's sum is
 * that of its own function, bit for bit (the same groups, its squared
 * magnitudes added in ascending i):
 *   LPSD_SWEEP_PLAIN      lpsd_segment_sums (consecutive segments; step and
 *                         detrend are not read),
 *   LPSD_SWEEP_DETRENDED  lpsd_segment_sums_detrended,
 *   LPSD_SWEEP_TAPERED    lpsd_segment_sums_tapered (w and g as it takes them).
 * lpsd_sweep_start sets sum and next to 0; lpsd_sweep_part works the groups
 * whose last segment starts before sample `end` and returns whether any
 * frequency has segments left.
 */
enum { LPSD_SWEEP_PLAIN = 0, LPSD_SWEEP_DETRENDED = 1, LPSD_SWEEP_TAPERED = 2 };
typedef struct {
  int kind;
  const double *w, *sk, *ck; /* window (tapered only) and kernels, nfft values each */
  const lpsd_gain_sums *g;   /* the frequency's sums (tapered only) */
  int32_t nfft, nseg;
  double step;
  int32_t detrend;
  double sum;   /* out */
  int32_t next; /* work state: the first segment not summed */
} lpsd_sweep_freq;
void lpsd_sweep_start(lpsd_sweep_freq *fr, int32_t nfr);
int lpsd_sweep_part(const double *x, lpsd_sweep_freq *fr, int32_t nfr, int64_t end, int path);

/* ---------------------------------------------------------------------------
 * Segments in blocks of samples
 * ------------------------------------------------------------------------- */

/*
 * Segments longer than a block of kernel samples are worked block by block:
 * for samples k0 .. k0+n-1 of the kernels, every segment of the frequency
 * continues its sums re and im (of each channel) over the same samples of
 * its own, in the lanes and order of the whole-segment sums, so that after
 * the last block re and im are those of the whole segments, bit for bit.
 * Then the products go to the sums in ascending segment order.  A run of
 * segments s0 .. s1-1 is worked at a time; its state is laid out per
 * segment, lpsd_block_stride(nch) doubles of re (and as many of im, mu, b)
 * each, channel c of segment s at [(s - s0) * stride + c].
 */
typedef struct {
  const double *x; /* channel c at x + c * ldx; or null with xt */
  size_t ldx;
  const double *xt; /* the channels side by side (nx samples each), or null */
  size_t nx;
  int32_t nch;
  int32_t nfft;
  double step;             /* segment i starts at lpsd_segment_start(step, i) */
  int32_t detrend;         /* 0, 1 or 2; only 0 with xt */
  const lpsd_pairs *pairs; /* the pairs of the products (null: every pair) */
} lpsd_block_data;

size_t lpsd_block_stride(int32_t nch);

/* The trends (lpsd_segment_trend, each lane its plain loops) of segments
   s0 .. s1-1 of every channel into mu and b; without xt. */
void lpsd_block_trends(const lpsd_block_data *d, int32_t s0, int32_t s1, double *mu, double *b,
                       int path);

/* Samples k0 .. k0+n-1 of segments s0 .. s1-1 of every channel, kernels
   sk[0..n-1] and ck[0..n-1] of those samples, continuing re and im (the
   detrended sums with the trends mu and b when d->detrend is set). */
void lpsd_block_part(const lpsd_block_data *d, int32_t s0, int32_t s1, int32_t k0, int32_t n,
                     const double *sk, const double *ck, const double *mu, const double *b,
                     double *re, double *im, int path);

/* With tapered trends (lpsd_taper_references; without xt): the
   references of segments s0 .. s1-1 of every channel into mu and b; the
   samples k0 .. k0+n-1 with the window's samples w[0..n-1], continuing re
   and im and (unless sa is null) sa and sb; after the last block the
   corrections of the frequency's sums g (lpsd_taper_correct) on re and
   im. */
void lpsd_block_references(const lpsd_block_data *d, int32_t s0, int32_t s1, double *mu, double *b);
void lpsd_block_part_tapered(const lpsd_block_data *d, int32_t s0, int32_t s1, int32_t k0,
                             int32_t n, const double *w, const double *sk, const double *ck,
                             const double *mu, const double *b, double *re, double *im, double *sa,
                             double *sb, int path);
void lpsd_block_taper_end(const lpsd_block_data *d, int32_t s0, int32_t s1, const lpsd_gain_sums *g,
                          const double *sa, const double *sb, double *re, double *im);

/* Adds the products of ns segments (state as above) to the cross sums acc
   (lpsd_pairs_doubles, as lpsd_segment_cross_sums; not cleared here), in
   ascending segment order.  For nch = 1, acc[0] is the sum of
   lpsd_segment_sums. */
void lpsd_block_products(int32_t nch, int32_t ns, const double *re, const double *im, double *acc,
                         const lpsd_pairs *pairs = NULL);

/* The two steps in plain C++ (portable lanes, 8 of them), the kernels t8
   and p8 of the paths without their own. */
void lpsd_trends_group(const double *const *rows, int32_t nfft, int32_t detrend, double *mu,
                       double *b);
void lpsd_detrended_part(const double *const *rows, int32_t n, int32_t koff, int32_t nfft,
                         int32_t detrend, const double *sk, const double *ck, const double *mu,
                         const double *b, double *re, double *im);

/* The kernels of one instruction set, each in its own file of simd/ and
   only reached through lpsd_sums_kernels_of_path. */
#if ZUMKA_ARCH_X86_64
void lpsd_sums_kernels_sse2(lpsd_sums_kernels *k); /* two lanes a vector (baseline x86-64) */
void lpsd_sums_kernels_avx2(lpsd_sums_kernels *k); /* four lanes a vector; run only where
                                                      zumka_cpu_has_avx2 */
#endif
#if ZUMKA_HAVE_AVX512
void lpsd_sums_kernels_avx512(lpsd_sums_kernels *k); /* eight lanes a vector; run only where
                                                        zumka_cpu_has_avx512 */
#endif
#if ZUMKA_ARCH_AARCH64
void lpsd_sums_kernels_neon(lpsd_sums_kernels *k); /* two lanes a vector (baseline AArch64) */
#endif

#endif

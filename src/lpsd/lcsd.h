/*
 * Multi-channel LPSD core: cross-spectral densities of C channels on the
 * frequency plan of the LPSD core (lpsd.h).
 *
 * For frequency j, every channel is cut into the segments the LPSD core
 * uses (nfft = floor(L[j] + 0.5), nx / nfft of them, no overlap), and the
 * single-bin transform of segment i of channel c is X = re - i*im with
 *   re = sum_k x_c[i*nfft + k] * ck[k],  im = sum_k x_c[i*nfft + k] * sk[k]
 * (the kernels of lpsd_kernels, made once per frequency for all channels).
 * The cross sums are taken over the segments of conj(X_a) * X_b; the
 * diagonal is the LPSD core's sum of squared magnitudes, bit for bit.
 */
#ifndef ZUMKA_LCSD_H
#define ZUMKA_LCSD_H

#include <stddef.h>
#include <stdint.h>

/*
 * Runs the estimator on `nthreads` threads (as lpsd_threads: below 1
 * counts as 1, more than nf as nf).  x holds nch channels of nx samples,
 * channel c at x + c * nx.  The results are nf x nch x nch arrays, column
 * major (element (j, a, b) at j + nf * (a + nch * b)), written once each:
 *   S(j, a, b)   = A / (ws * ws),   Sxx(j, a, b) = (A / fs) / ws2,
 * with A = (2 * sum) / nseg applied to the real and the imaginary part of
 * the sum over the segments of conj(X_a) * X_b.  Entries (j, b, a) with
 * b > a are the conjugates of (j, a, b), made from the same sums; the
 * diagonal is real.  S_im and Sxx_im may be null when nch is 1.  enbw has
 * nf values.  f and r belong to the plan and are not read.
 *
 * Runs inside a MEX call: the calling thread takes all storage with
 * mxCalloc before any helper thread starts and ends the call with
 * mexErrMsgTxt on the failures of lpsd_threads (same messages).  Prints one
 * "\n" with mexPrintf after the last frequency.  For nch = 1 the results
 * are those of lpsd_threads, bit for bit.
 */
void lcsd_threads(double *enbw, double *S_re, double *S_im, double *Sxx_re, double *Sxx_im,
                  const double *x, int32_t nx, int32_t nch, const double *m, const double *L,
                  int32_t fs, int32_t nf, int32_t wintype, double psll, int32_t nthreads);

/*
 * The cross sums of one frequency, exposed for tests and benchmarks.
 * Channel c's samples start at x + c * ldx.  With X_c of segment i as
 * above, for every a <= b:
 *   acc[a * nch + b]             = sum_i (re_a * re_b + im_a * im_b)   (a < b)
 *                                = sum_i (sqrt(re_a^2 + im_a^2))^2      (a = b)
 *   acc[nch * nch + a * nch + b] = sum_i (im_a * re_b - re_a * im_b)   (a < b)
 *                                = 0                                    (a = b)
 * that is the real and imaginary parts of sum_i conj(X_a) X_b, every sum
 * started at +0 and taken in ascending i, each product rounded before it
 * is added.  The diagonal is lpsd_segment_sums of that channel, bit for
 * bit; every path gives the same bits.  Entries with a > b are set to 0.
 * acc has 2 * nch * nch doubles, parts (the per-segment re and im of one
 * group of segments) 16 * nch.
 */
void lpsd_segment_cross_sums(const double *x, size_t ldx, int32_t nch, int32_t nfft,
                             int32_t nseg, const double *sk, const double *ck, double *parts,
                             double *acc, int path);

/*
 * The side-by-side layout of the channels, in which the cross sums of two
 * or more channels run their vector lanes across channels.  The channels
 * go in blocks of 8 while 8 or more remain, then a block of 4 while 4 or
 * more remain, then blocks of 2; an odd last channel shares its block of 2
 * with a lane of zeros.  A block of W channels whose first is c0 holds
 * sample k of channel c0 + l at xt[nx * c0 + k * W + l].
 *
 * lcsd_side_by_side_size: doubles of the layout, nx * (nch rounded up to
 * even), or 0 when nch < 2 or the size overflows size_t.
 * lcsd_side_by_side: the copy of x (channel c at x + c * nx) into xt;
 * lcsd_side_by_side_part: the same for samples k0 .. k1-1 only.
 */
size_t lcsd_side_by_side_size(size_t nx, int32_t nch);
void lcsd_side_by_side(const double *x, size_t nx, int32_t nch, double *xt);
void lcsd_side_by_side_part(const double *x, size_t nx, int32_t nch, double *xt, size_t k0,
                            size_t k1);

/*
 * lpsd_segment_cross_sums on data in the side-by-side layout (nch >= 2),
 * with the same results bit for bit and the same use of parts and acc.
 */
void lpsd_segment_cross_sums_side_by_side(const double *xt, size_t nx, int32_t nch,
                                          int32_t nfft, int32_t nseg, const double *sk,
                                          const double *ck, double *parts, double *acc,
                                          int path);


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
  double *acc;           /* 2 * nch * nch doubles: the cross sums (out) */
  double *lanes;         /* 2 * (nch rounded up to even) doubles: the sums of
                            a segment cut by a chunk's edge */
  size_t pos;            /* work state: the next sample to take */
} lcsd_pass_freq;

/* parts: 16 * nch doubles.  chunk >= 1.  Up to LCSD_PASS_MAX frequencies
   whose segments are longer than a chunk share the loads of each piece of
   data; more frequencies are each taken alone. */
enum { LCSD_PASS_MAX = 16 };
void lcsd_cross_sums_pass(const double *xt, size_t nx, int32_t nch, lcsd_pass_freq *fr,
                          int32_t nfr, size_t chunk, double *parts, int path);

#endif

/*
 * LPSD estimators: power spectrum, power spectral density and equivalent
 * noise bandwidth of one channel, and the cross-spectral densities of
 * several channels, on a caller-made frequency plan.
 *
 * For frequency j the segment length is nfft = floor(L[j] + 0.5) and the
 * bin is m[j] (both may be fractional; the phase step is 2pi * m[j] / L[j]
 * with the unrounded L[j]).  The data are cut into segments (where they lie
 * and how many: lpsd_geometry.h), each is multiplied by the window and the
 * single-bin kernels, and the squared magnitudes (the products of the
 * channels' transforms) are averaged.  The options may overlap the
 * segments and take each segment's mean or least-squares straight line out
 * of its samples before the window (lpsd_sums.h gives the arithmetic).
 * With the default options (no detrending, no overlap, exact arithmetic)
 * the results are those of a call without options, bit for bit.
 *
 * One call is one request: the data, the plan, the window, the options,
 * the threads and the poll.  lpsd_workspace tells how many bytes of working
 * storage the request needs; the caller takes one block of at least that
 * many (it need not be cleared, nor aligned) and hands it to lpsd_run,
 * which runs the request and returns a status.  The library makes no host
 * call and takes no storage; each thread count gives the same bits.
 */
#ifndef ZUMKA_LPSD_H
#define ZUMKA_LPSD_H

#include <stddef.h>
#include <stdint.h>

#include "lpsd_types.h"

/*
 * What a call computes.
 *
 * cross 0: the one-channel estimator; nch must be 1.  cross 1: the cross-
 * spectra of nch >= 1 channels (for nch = 1 the results of cross 0, bit for
 * bit), of every pair, or of the listed pairs.
 *
 * wintype and psll are the set_window request (0..30 catalogue index, -1
 * flat-top choice, -2 Kaiser design).  opts null: the defaults.  nthreads
 * below 1 counts as 1, more than nf as nf (lpsd_workers): the calling
 * thread selects the window, starts the helper threads, works beside them
 * and joins them all before it returns.  poll null: none (lpsd_types.h).
 */
typedef struct {
  const double *x; /* nch channels of nx samples, channel c at x + c * nx */
  int32_t nx;
  int32_t nch;
  int32_t fs;      /* the sampling frequency, a whole number */
  const double *m; /* bin of each frequency, nf values */
  const double *L; /* segment length of each frequency, nf values */
  int32_t nf;
  int32_t wintype;
  double psll;
  const lpsd_options *opts;
  const lpsd_pairs *pairs; /* cross 1 only; null or n = 0: every pair */
  int32_t cross;
  int32_t nthreads;
  const lpsd_poll *poll;
} lpsd_request;

/*
 * Where a call writes, each element once.  enbw: nf values.  S and Sxx:
 *   cross 0: nf values;
 *   cross 1, every pair: nf x nch x nch arrays, column major (element
 *     (j, a, b) at j + nf * (a + nch * b)), the real parts, with the
 *     imaginary parts in S_im and Sxx_im:
 *       S(j, a, b) = A / (ws * ws),   Sxx(j, a, b) = (A / fs) / ws2,
 *     A = (2 * sum) / nseg applied to the real and the imaginary part of the
 *     sum over the segments of conj(X_a) * X_b.  Entries (j, b, a) with
 *     b > a are the conjugates of (j, a, b), made from the same sums; the
 *     diagonal is real;
 *   cross 1 with pairs: nf x n arrays, result p of frequency j at j + nf * p:
 *     entry (j, a, b) of the full results for a = ab[2p], b = ab[2p + 1],
 *     bit for bit.
 * S_im and Sxx_im are null for cross 0 and may be null when the results are
 * real (nch 1, or every listed pair a channel with itself).
 * nav (may be null; nf values): the number of segments averaged at each
 * frequency, K.  gain (may be null; nf values): g, the fraction of
 * white-noise power the detrending keeps at each frequency (1 without
 * detrending); divide S and Sxx (and the cross terms) by g for estimates
 * that are unbiased on white noise; S and Sxx themselves are the plain
 * detrended estimates.  For a segment of nfft = N samples, window w and
 * phase step phi,
 *   g = 1 - (|sum_k e_k|^2 / N
 *            + [line] |sum_k (k - c) e_k|^2 / sum_k (k - c)^2) / sum_k w_k^2,
 * e_k = w_k exp(-i phi k), c = (N - 1) / 2: the expected |X|^2 of detrended
 * white noise over that of the noise itself (0 where the trend takes every
 * sample).  It depends on the plan, the window and the detrending only,
 * never on the data.  With opts->taper_trend the trend is fitted with the
 * window's weights and g is that of the fit (lpsd_sums.h, tapered trends).
 * tone (may be null; nf values): the share of a tone's power at the
 * frequency itself that the detrending keeps (1 without tapered trends);
 * divide S by it, not by g, for a tone's power.
 */
typedef struct {
  double *enbw;
  double *S, *Sxx;
  double *S_im, *Sxx_im;
  double *nav;
  double *gain;
  double *tone;
} lpsd_outputs;

/*
 * The bytes of working storage lpsd_run needs for the request into *bytes
 * (0 when nf is 0).  Per worker that is about 3 * 8 * LPSD_BLOCK_SAMPLES
 * bytes of kernels and window and 8 * LPSD_STATE_DOUBLES of running sums,
 * whatever nx; the cross-spectra add each worker's sums of the pairs and,
 * without detrending and overlap, one copy of the channels side by side
 * (8 nx nch bytes, shared).  Returns LPSD_OK, LPSD_BAD_REQUEST,
 * LPSD_BAD_OPTIONS (also a pair naming a channel outside 0..nch-1),
 * LPSD_BAD_PLAN, or LPSD_TOO_LARGE when the size does not fit size_t.
 */
int lpsd_workspace(const lpsd_request *rq, size_t *bytes);

/*
 * Runs the request on `bytes` bytes of storage at `workspace` (at least
 * what lpsd_workspace asked for).  Returns LPSD_OK, one of the statuses of
 * lpsd_workspace, LPSD_SMALL_WORKSPACE, LPSD_BAD_WINDOW (set_window refused
 * the window; it printed its own message), LPSD_WINDOW_FAILED (a window of
 * the plan could not be made) or LPSD_INTERRUPTED (the poll asked to stop;
 * the results are incomplete).  Results are written only from LPSD_BAD_WINDOW
 * on: a refused request leaves them as they were.
 */
int lpsd_run(const lpsd_request *rq, const lpsd_outputs *out, void *workspace, size_t bytes);

/*
 * The estimator in the argument order the plug-in has always used: one
 * channel, no options, the calling thread alone, no poll.  f and r belong
 * to the plan and are not read; the storage as lpsd_workspace sizes it for
 * that request.  Returns as lpsd_run.
 */
int lpsd(double *enbw, double *S, double *Sxx, const double *x, const double *f, const double *r,
         const double *m, const double *L, int32_t fs, int32_t nx, int32_t nf, int32_t wintype,
         double psll, void *workspace, size_t bytes);

/* 1 when this build has the fast mode (it was built with SLEEF), else 0. */
int lpsd_fast_available(void);

#endif

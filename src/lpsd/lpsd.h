/*
 * LPSD estimators: power spectrum, power spectral density and equivalent
 * noise bandwidth of one channel, and the cross-spectral densities of
 * several channels, on a caller-made frequency plan.
 *
 * For frequency j the segment length is nfft = floor(L[j] + 0.5) and the
 * bin is m[j] (both may be fractional; the phase step is 2pi * m[j] / L[j]
 * with the unrounded L[j]).  The data are cut into segments, each is
 * multiplied by the window and the single-bin kernels, and the squared
 * magnitudes (the products of the channels' transforms) are averaged.
 *
 * Segments.  With the overlap ov of the options (0 <= ov < 1; 0 without
 * options) the segments of frequency j lie D = max(1, nfft * (1 - ov))
 * samples apart (a double, not rounded): segment i starts at sample
 * floor(i * D + 0.5), counted from 0, for i = 0 .. K-1 with
 * K = floor((nx - nfft) / D) + 1 (lpsd_segments).  Without overlap that is
 * K = nx / nfft consecutive segments.  The options may also take each
 * segment's mean or least-squares straight line out of its samples before
 * the window (lpsd_sums.h gives the arithmetic).  With the default options
 * (no detrending, no overlap) the results are those of the calls without
 * options, bit for bit.
 *
 * The library makes no host call and takes no storage: the caller takes
 * the working storage (sizes below) before a call and releases it after,
 * and each call returns a status.  Every thread count gives the same bits.
 */
#ifndef ZUMKA_LPSD_H
#define ZUMKA_LPSD_H

#include <stddef.h>
#include <stdint.h>

/* What a call returns. */
enum lpsd_status {
  LPSD_OK = 0,
  LPSD_BAD_PLAN = 1,      /* a segment length outside 1..nx (lpsd_plan_error) */
  LPSD_BAD_WINDOW = 2,    /* set_window refused the window request */
  LPSD_WINDOW_FAILED = 3, /* makewin refused a window of the plan */
  LPSD_TOO_LARGE = 4,     /* the working storage does not fit size_t */
  LPSD_BAD_OPTIONS = 5,   /* options outside their ranges (lpsd_options_check) */
  LPSD_INTERRUPTED = 6    /* the call's poll asked to stop (lpsd_poll) */
};

/*
 * A poll for the calls that take one (null: none).  The calling thread, and
 * only it, calls fn(ctx) while the call works: between its blocks of work
 * (a block is at most about LPSD_BLOCK_SAMPLES samples of a window and its
 * kernels, or one frequency of shorter segments) once at least interval_us
 * microseconds have passed since the last poll (0: 50000; below 0: at
 * every block, for tests), and as often while it waits for the helper
 * threads.  A nonzero result asks the call to stop: no further work is
 * handed out, every worker stops at its next block, every thread is
 * joined, and the call returns LPSD_INTERRUPTED with its results
 * incomplete.  Without a stop the results are those of the call without a
 * poll, bit for bit.
 */
typedef struct {
  int (*fn)(void *ctx); /* may be null when progress is not */
  void *ctx;
  int32_t interval_us;
  /* May be null.  Called at the same times, just before fn, with the share
     of the call's work done so far (0 to 1; an estimate from the segment
     lengths, the segments and the channels of the frequencies done, and
     the blocks done of long segments).  It cannot stop the call. */
  void (*progress)(void *ctx, double done);
} lpsd_poll;

/*
 * What the calls with options take; all zero: the calls without them.
 *
 * fast 1 asks for the fast mode (lpsd_fast.h): windows and kernels from
 * SLEEF's deterministic vector functions instead of the platform's sin
 * and cos, about 1e-14 apart from the exact ones, the same bits on every
 * platform, instruction set and thread count; the segment sums are
 * unchanged.  Where the build has no SLEEF (lpsd_fast_available() 0) the
 * calls take the exact path.  The window figures the calls report are
 * those of the exact window; ws and ws2 (scaling, enbw) are the sums of
 * the window used.
 */
typedef struct {
  int32_t detrend; /* 0 none, 1 each segment's mean, 2 its least-squares line */
  double overlap;  /* of consecutive segments, 0 <= overlap < 1 */
  int32_t fast;    /* 0 exact, 1 fast mode */
} lpsd_options;

/* LPSD_OK, or LPSD_BAD_OPTIONS when a field is outside its range. */
int lpsd_options_check(const lpsd_options *opts);

/* 1 when this build has the fast mode (it was built with SLEEF), else 0. */
int lpsd_fast_available(void);

/* For tests: the instruction-set path (an lpsd_sums_path of lpsd_sums.h)
   the fast mode's windows and kernels take in place of the fastest one
   (0: the fastest); every path gives the same bits.  Not for use while a
   call runs.  Returns the path set before. */
int lpsd_set_fast_path_for_tests(int path);

/* ---------------------------------------------------------------------------
 * The plan
 * ------------------------------------------------------------------------- */

/*
 * The segment length lpsd uses for L: floor(L + 0.5).  `ok` (may be null)
 * tells whether that length lies in 1..nx; when it does not (or L is not
 * finite) the result is 0.
 */
int32_t lpsd_nfft(double L, int32_t nx, int *ok);

/* Index of the first frequency whose segment length breaks 1..nx, or -1. */
int32_t lpsd_plan_error(const double *L, int32_t nf, int32_t nx);

/* LPSD_BAD_PLAN when the plan breaks its limits; else LPSD_OK and *nmax the
   plan's longest segment (at least 1, so that nf = 0 needs no empty
   storage). */
int lpsd_plan_check(const double *L, int32_t nf, int32_t nx, int32_t *nmax);

/* The distance D of the segments of length nfft (nfft >= 1) and their
   number K in nx samples (nfft <= nx), as the header comment says. */
double lpsd_step(int32_t nfft, double overlap);
int32_t lpsd_segments(int32_t nfft, int32_t nx, double overlap);

/* The number of workers for `nthreads` threads and nf frequencies: values
   below 1 count as 1, more than nf as nf. */
int32_t lpsd_workers(int32_t nthreads, int32_t nf);

/* ---------------------------------------------------------------------------
 * One channel
 * ------------------------------------------------------------------------- */

/*
 * Working storage.  What a worker holds does not grow with the record:
 * kernels and windows are made for at most LPSD_BLOCK_SAMPLES samples at a
 * time (shorter segments whole, and their window kept while the length
 * stays the same), and longer segments are worked block by block, every
 * segment of the frequency carrying its running sums (and trends) from one
 * block to the next in the lanes and order of the whole segments, so that
 * the bits do not depend on the block.  The sums of a run of at most
 * LPSD_STATE_DOUBLES doubles' worth of segments are carried at a time (a
 * frequency of more segments takes several runs, each making its kernels
 * anew).  Per worker that is about 3 * 8 * LPSD_BLOCK_SAMPLES bytes and
 * 8 * LPSD_STATE_DOUBLES bytes, whatever nx, the plan and the thread count.
 */
enum { LPSD_BLOCK_SAMPLES = 32768, LPSD_STATE_DOUBLES = 131072 };

/*
 * Working storage of lpsd_threads and lpsd_threads_opts for
 * nworkers = lpsd_workers(...) workers, nx samples, the longest segment
 * nmax of lpsd_plan_check and the options of the call (null: none):
 *   blocks   nworkers * LPSD_BLOCKS blocks, block k of each worker of
 *            sizes[k] doubles (a sine kernel, a cosine kernel, a window
 *            buffer, the running sums of long segments), written before
 *            they are read: they need no clearing;
 *   records  nworkers records of lpsd_record_bytes() bytes, or null when
 *            nworkers is 1 (the one record then lives on the stack).
 * The sizes do not depend on nworkers.  Returns LPSD_OK, or
 * LPSD_BAD_OPTIONS.
 */
enum { LPSD_BLOCKS = 4 };
int lpsd_storage(int32_t nx, int32_t nmax, const lpsd_options *opts, size_t sizes[LPSD_BLOCKS]);
size_t lpsd_record_bytes(void);

/* For tests: the block of kernel samples and the most segments of a run
   in place of the defaults (0: the default), so that short records reach
   the edges of blocks and runs.  Set before a call's storage is sized and
   kept until the call has returned; not for use while a call runs.
   Returns the block size in force before. */
int32_t lpsd_set_blocks_for_tests(int32_t block, int32_t run);

/*
 * The estimator in the argument order the plug-in has always used, on the
 * calling thread alone: lpsd_threads with one worker and no records.  f and
 * r belong to the plan and are not read; blocks as for lpsd_threads (one
 * worker's LPSD_BLOCKS blocks).  Same results and statuses.
 */
int lpsd(double *enbw, double *S, double *Sxx, const double *x, const double *f, const double *r,
         const double *m, const double *L, int32_t fs, int32_t nx, int32_t nf, int32_t wintype,
         double psll, double *const *blocks);

/*
 * Runs the estimator on nworkers workers: the calling thread selects the
 * window, starts the helper threads, works beside them and joins them all
 * before it returns.  enbw, S and Sxx have nf values each, element j
 * written once.  wintype and psll are the set_window request (0..30
 * catalogue index, -1 flat-top choice, -2 Kaiser design).  Returns LPSD_OK,
 * LPSD_BAD_PLAN, LPSD_BAD_WINDOW or LPSD_WINDOW_FAILED.
 */
int lpsd_threads(double *enbw, double *S, double *Sxx, const double *x, const double *m,
                 const double *L, int32_t fs, int32_t nx, int32_t nf, int32_t wintype, double psll,
                 int32_t nworkers, void *records, double *const *blocks);

/*
 * lpsd_threads with options (null: the defaults) on the same storage, and
 * nav (may be null; nf values) the number of segments averaged per
 * frequency, K, and gain (may be null; nf values) g, the fraction of
 * white-noise power the detrending keeps at each frequency (1 without
 * detrending); divide S and Sxx by g for estimates that are unbiased on
 * white noise.  S and Sxx themselves are the plain detrended estimates.
 * For a segment of nfft = N samples, window w and phase step phi,
 *   g = 1 - (|sum_k e_k|^2 / N
 *            + [line] |sum_k (k - c) e_k|^2 / sum_k (k - c)^2) / sum_k w_k^2,
 * e_k = w_k exp(-i phi k), c = (N - 1) / 2: the expected |X|^2 of detrended
 * white noise over that of the noise itself (0 where the trend takes every
 * sample).  It depends on the plan, the window and the detrending only,
 * never on the data.  Returns as lpsd_threads, or LPSD_BAD_OPTIONS.
 */
int lpsd_threads_opts(double *enbw, double *S, double *Sxx, double *nav, double *gain,
                      const double *x, const double *m, const double *L, int32_t fs, int32_t nx,
                      int32_t nf, int32_t wintype, double psll, const lpsd_options *opts,
                      int32_t nworkers, void *records, double *const *blocks);

/* lpsd_threads_opts with a poll (may be null); returns as lpsd_threads_opts,
   or LPSD_INTERRUPTED. */
int lpsd_threads_poll(double *enbw, double *S, double *Sxx, double *nav, double *gain,
                      const double *x, const double *m, const double *L, int32_t fs, int32_t nx,
                      int32_t nf, int32_t wintype, double psll, const lpsd_options *opts,
                      int32_t nworkers, void *records, double *const *blocks,
                      const lpsd_poll *poll);

/* ---------------------------------------------------------------------------
 * Several channels
 * ------------------------------------------------------------------------- */

/*
 * Working storage of lpsd_cross_threads and lpsd_cross_threads_opts for
 * nch channels of nx samples, nworkers workers, the plan's longest segment
 * nmax and the options of the call (null: none):
 *   block    *first_bytes bytes, cleared: the workers' records, then (two
 *            or more channels, and options that neither detrend nor
 *            overlap) the channels side by side;
 *   blocks   nworkers * LPSD_CROSS_BLOCKS blocks, block k of each worker of
 *            sizes[k] doubles, cleared (as lpsd_storage: kernels, window,
 *            then the cross sums' parts, the sums, the running sums of
 *            long segments; none grows with nx but through nch).
 * Returns LPSD_OK, LPSD_BAD_OPTIONS, or LPSD_TOO_LARGE when a size does not
 * fit size_t.
 */
enum { LPSD_CROSS_BLOCKS = 6 };
int lpsd_cross_storage(int32_t nx, int32_t nch, int32_t nworkers, int32_t nmax,
                       const lpsd_options *opts, size_t *first_bytes,
                       size_t sizes[LPSD_CROSS_BLOCKS]);

/*
 * Runs the multi-channel estimator on nworkers workers (as lpsd_threads).
 * x holds nch channels of nx samples, channel c at x + c * nx.  The results
 * are nf x nch x nch arrays, column major (element (j, a, b) at
 * j + nf * (a + nch * b)), written once each:
 *   S(j, a, b)   = A / (ws * ws),   Sxx(j, a, b) = (A / fs) / ws2,
 * with A = (2 * sum) / nseg applied to the real and the imaginary part of
 * the sum over the segments of conj(X_a) * X_b.  Entries (j, b, a) with
 * b > a are the conjugates of (j, a, b), made from the same sums; the
 * diagonal is real.  S_im and Sxx_im may be null when nch is 1.  enbw has
 * nf values.  For nch = 1 the results are those of lpsd_threads, bit for
 * bit.  Returns as lpsd_threads.
 */
int lpsd_cross_threads(double *enbw, double *S_re, double *S_im, double *Sxx_re, double *Sxx_im,
                       const double *x, int32_t nx, int32_t nch, const double *m, const double *L,
                       int32_t fs, int32_t nf, int32_t wintype, double psll, int32_t nworkers,
                       void *block, double *const *blocks);

/* lpsd_cross_threads with options, nav and gain, as lpsd_threads_opts; the
   diagonal is that of lpsd_threads_opts on each channel, bit for bit, the
   cross terms come from the same detrended segments, and gain is that of
   lpsd_threads_opts (divide the cross terms by it too). */
int lpsd_cross_threads_opts(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                            double *Sxx_im, double *nav, double *gain, const double *x, int32_t nx,
                            int32_t nch, const double *m, const double *L, int32_t fs, int32_t nf,
                            int32_t wintype, double psll, const lpsd_options *opts,
                            int32_t nworkers, void *block, double *const *blocks);

/* lpsd_cross_threads_opts with a poll (may be null); returns as
   lpsd_cross_threads_opts, or LPSD_INTERRUPTED. */
int lpsd_cross_threads_poll(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                            double *Sxx_im, double *nav, double *gain, const double *x, int32_t nx,
                            int32_t nch, const double *m, const double *L, int32_t fs, int32_t nf,
                            int32_t wintype, double psll, const lpsd_options *opts,
                            int32_t nworkers, void *block, double *const *blocks,
                            const lpsd_poll *poll);

/*
 * Chosen pairs of channels.  The cross-spectra of C channels cost time and
 * storage in C * C; a caller that needs fewer (each channel's own spectrum,
 * or one channel against the others) lists them: n pairs, pair p the
 * 0-based channels ab[2p] and ab[2p + 1] (any order, repeats allowed).
 */
typedef struct {
  int32_t n;
  const int32_t *ab;
} lpsd_pairs;

/* lpsd_cross_storage for the listed pairs (null or n = 0: every pair);
   LPSD_BAD_OPTIONS also when a pair names a channel outside 0..nch-1. */
int lpsd_cross_storage_pairs(int32_t nx, int32_t nch, int32_t nworkers, int32_t nmax,
                             const lpsd_options *opts, const lpsd_pairs *pairs, size_t *first_bytes,
                             size_t sizes[LPSD_CROSS_BLOCKS]);

/*
 * lpsd_cross_threads_poll for the listed pairs (null or n = 0: every pair,
 * as lpsd_cross_threads_poll) on the storage of lpsd_cross_storage_pairs.
 * The results are nf x n arrays, result p of frequency j at j + nf * p:
 * entry (j, a, b) of the full results for a = ab[2p], b = ab[2p + 1], bit
 * for bit.  S_im and Sxx_im may be null when every pair has a = b (the
 * results are then real).  Returns as lpsd_cross_threads_poll, or
 * LPSD_BAD_OPTIONS for a pair outside the channels.
 */
int lpsd_cross_threads_pairs(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                             double *Sxx_im, double *nav, double *gain, const double *x, int32_t nx,
                             int32_t nch, const double *m, const double *L, int32_t fs, int32_t nf,
                             int32_t wintype, double psll, const lpsd_options *opts,
                             const lpsd_pairs *pairs, int32_t nworkers, void *block,
                             double *const *blocks, const lpsd_poll *poll);

#endif

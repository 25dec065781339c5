/*
 * The plan, job and worker layer of the LPSD cores, shared by the one- and
 * the multi-channel estimator (lpsd.cpp): what every frequency reads (a
 * job), what one worker owns (a worker on caller storage), and the work
 * of a run of frequencies.  Host-free and thread-free: the functions that
 * take a worker run on its worker's thread and make no host call.
 *
 * lpsd_job.cpp: the job, the window and kernels of a frequency, the
 *               scaling, the one-channel work.
 * lpsd_job_cross.cpp: the multi-channel work.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#ifndef ZUMKA_LPSD_JOB_H
#define ZUMKA_LPSD_JOB_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "lpsd_geometry.h"
#include "lpsd_sums.h"
#include "lpsd_types.h"
#include "specwin.h"

/*
 * The stop of a call with a poll (lpsd_poll), shared by its workers: the
 * flag every worker reads between its blocks, and the time of the last
 * poll, kept by the calling thread alone.
 */
typedef struct {
  lpsd_poll poll;
  int64_t interval_ns; /* below 0: at every check */
  int64_t last_ns;     /* calling thread only */
  std::atomic<int> stop;
  std::atomic<int64_t> done; /* units of work done (lpsd_bin_cost) */
  double total;              /* units of work of the call (lpsd_plan_cost) */
} lpsd_stop;

/* Sets up the stop of a call with the poll p (not null) and `total` units
   of work; the interval runs from here. */
void lpsd_stop_init(lpsd_stop *s, const lpsd_poll *p, double total);

/* Counts `units` of work done (any thread; nothing when s is null). */
static inline void lpsd_stop_add(lpsd_stop *s, double units) {
  if (s) s->done.fetch_add((int64_t)units, std::memory_order_relaxed);
}

/* On the calling thread (caller nonzero): polls when the interval has
   passed and sets the flag when the poll asks to stop.  On every thread:
   whether the call is to stop.  0 when s is null. */
int lpsd_stop_check(lpsd_stop *s, int caller);

/* What the work functions below return when the call is to stop. */
enum { LPSD_STOPPED = -2 };

/* ---------------------------------------------------------------------------
 * One channel
 * ------------------------------------------------------------------------- */

/* What every frequency reads; not changed during the work. */
typedef struct {
  const double *x; /* nx data values */
  const double *m; /* bin positions, nf values */
  const double *L; /* segment lengths, nf values, each rounding to 1..nx */
  int32_t nx;
  int32_t nf;
  double fs;              /* the sampling frequency as a double */
  specwin props;          /* window properties as set_window filled them */
  int32_t win_no;         /* set_window's result, a valid makewin number */
  double *enbw, *S, *Sxx; /* results, element j written for frequency j */
  int32_t detrend;        /* options (lpsd.h); 0 and 0: the sums without them */
  double overlap;
  double *nav;   /* the number of segments per frequency, or null */
  double *gain;  /* the white-noise power the detrending keeps, or null */
  int32_t fast;  /* fast mode (lpsd_fast.h): windows and kernels from SLEEF */
  int32_t taper; /* the trends fitted with the window's weights (lpsd_sums.h) */
  double *tone;  /* the share of a tone's power the detrending keeps, or null */
} lpsd_job;

/* Whether the job's frequencies take the sums with options (detrending or
   overlap), not the sums of consecutive whole segments. */
static inline int lpsd_job_options(const lpsd_job *job) {
  return job->detrend != 0 || job->overlap != 0.0;
}

/*
 * A job on the data and a plan whose segment lengths all round to 1..nx,
 * its window chosen by set_window (wintype and psll: 0..30 catalogue index,
 * -1 flat-top choice, -2 Kaiser design); the result pointers are left null
 * for the caller to set.  Returns 0, or -1 when set_window refuses.
 */
int lpsd_job_setup(lpsd_job *job, const double *x, const double *m, const double *L, int32_t nx,
                   int32_t nf, int32_t fs, int32_t wintype, double psll);

/*
 * The work of frequency j on nch channels in the units of progress (about
 * one multiply-add of the segment sums): its kernels, its window where the
 * segment length differs from the frequency before, and each segment's
 * sums on every channel.  An estimate for progress only.  lpsd_plan_cost:
 * the sum over every frequency of the job.
 */
double lpsd_bin_cost(const lpsd_job *job, int32_t j, int32_t nch);
double lpsd_plan_cost(const lpsd_job *job, int32_t nch);

/*
 * One worker's storage: the two kernels and the window buffer, each of
 * g.block samples, the last window made, which is reused while the segment
 * length stays the same (whole windows only), and the running sums and
 * trends of g.run segments (state: re, im, mu, b and, with tapered
 * trends, the weighted sums sa and sb, lpsd_block_stride doubles a segment
 * each).
 */
typedef struct {
  double *sk, *ck, *wbuf;
  double *pool; /* lpsd_sweep_doubles: the windows and kernels of a sweep, or null */
  specwin w;    /* the worker's own record: ws, ws2 of the window in wbuf */
  int32_t have; /* length of the window in wbuf; 0: none (or a part) */
  double *state;
  lpsd_geometry g;
  lpsd_stop *stop; /* null: no poll */
  int32_t caller;  /* whether the calling thread works on this worker */
  double *keep;    /* null; or, for the medians, where lpsd_long_bins leaves
                      each segment's parts instead of their products */
  double shape;    /* with keep: the frequency's lpsd_periodogram_shape */
} lpsd_worker;

/* Sets up a worker on the four buffers, with no window made yet, no pool
   and no stop (set pool, stop and caller after this where the call has
   them). */
void lpsd_worker_init(lpsd_worker *ws, const lpsd_job *job, const lpsd_geometry *g, double *sk,
                      double *ck, double *wbuf, double *state);

/*
 * Consecutive frequencies of segments no longer than the block share one
 * sweep over the record (lpsd_sweep_part), up to LPSD_SWEEP_FREQS of them
 * whose windows and kernels (3 * nfft doubles each) fit the worker's pool
 * of lpsd_sweep_doubles(g) doubles; the record is swept LPSD_SWEEP_CHUNK
 * samples at a time, the stop checked between chunks.
 */
enum { LPSD_SWEEP_FREQS = 8, LPSD_SWEEP_CHUNK = 65536, LPSD_SWEEP_LONGEST = 8192 };
size_t lpsd_sweep_doubles(const lpsd_geometry *g);

/* Whether frequency j's segments are longer than the worker's block. */
static inline int lpsd_is_long(const lpsd_job *job, const lpsd_worker *ws, int32_t j) {
  return lpsd_segment_length(job->L[j]) > (double)ws->g.block;
}

/*
 * Frequencies j .. j+q-1, whose segments are all of one length d->nfft
 * longer than the block (and so nseg segments each), with q * nseg at most
 * the worker's run or q = 1 (lpsd_long_count): window and kernels block
 * by block, each block of the window made once for all of them (its sums
 * carried from block to block, so ws->w.ws and ws->w.ws2 are those of the
 * whole window), the blocked sums of d's segments (lpsd_sums.h), their
 * products into acc (2 * nch * nch doubles), g as lpsd_bin_gain gives it
 * from whole kernels; then done(ctx, ...) for each frequency in ascending
 * order, with acc holding its sums.  Returns 0, -1 when makewin refuses
 * the window, or LPSD_STOPPED (checked before each block).
 *
 * With ws->keep (q = 1 only) the segments' parts are kept instead: re and
 * im of segment s of channel c at keep[c * nseg + s] and
 * keep[(nch + c) * nseg + s], ws->shape is set to the shape of the
 * frequency's periodograms (lpsd_periodogram_shape), and done gets a null
 * acc (acc is not used).
 */
enum { LPSD_LONG_SHARE = 16 };
typedef void (*lpsd_long_result_fn)(void *ctx, int32_t j, int32_t nseg, const double *acc,
                                    double gain, double ws1, double ws2);
int32_t lpsd_long_count(const lpsd_job *job, const lpsd_worker *ws, int32_t j, int32_t j1);
int lpsd_long_bins(const lpsd_job *job, lpsd_worker *ws, int32_t j, int32_t q,
                   const lpsd_block_data *d, int32_t nseg, double *acc, lpsd_long_result_fn done,
                   void *ctx);

/*
 * The data-independent part of frequency j: the window into ws->wbuf (made
 * only when its length differs from the worker's last one; ws->w.ws and
 * ws->w.ws2 are its sums) and the two kernels into sk and ck (ws->sk and
 * ws->ck, or other buffers of at least the segment length).  Returns the
 * segment length, or 0 when makewin refuses the window.
 */
int32_t lpsd_bin_setup(const lpsd_job *job, lpsd_worker *ws, int32_t j, double *sk, double *ck);

/* The fraction of white-noise power the job's detrending keeps at a
   frequency of segment length nfft with the kernels sk, ck and the
   workspace's window (lpsd_detrend_gain; lpsd_taper_gain_end with tapered
   trends, *gs then holding the frequency's sums for the corrections);
   1 without detrending.  *tone: the share of a tone's power kept (1
   without tapered trends). */
double lpsd_bin_gain(const lpsd_job *job, const lpsd_worker *ws, int32_t nfft, const double *sk,
                     const double *ck, lpsd_gain_sums *gs, double *tone);

/* Whether the job's sums take tapered trends. */
static inline int lpsd_job_tapered(const lpsd_job *job) {
  return job->taper != 0 && job->detrend != 0;
}

/*
 * The scaling of a frequency's sum over nseg segments (of the squared
 * magnitudes, or one part of a cross sum), with the window sums ws1 and
 * ws2 and the sampling frequency fs:
 *   A = (2 * sum) / nseg,  *S = A / (ws1 * ws1),  *Sxx = (A / fs) / ws2;
 * and the equivalent noise bandwidth (fs * ws2) / (ws1 * ws1).
 */
void lpsd_scale(double sum, int32_t nseg, double fs, double ws1, double ws2, double *S,
                double *Sxx);
double lpsd_enbw(double fs, double ws1, double ws2);

/*
 * Frequencies j0 .. j1-1 of the job, in ascending order: window (when its
 * length differs from the worker's last one), kernels, segment sums,
 * results.  Returns 0, -1 when makewin refuses a window (the results of
 * that frequency are not written), or LPSD_STOPPED (checked before each
 * frequency and each block of long segments).
 */
int lpsd_bins(const lpsd_job *job, lpsd_worker *ws, int32_t j0, int32_t j1);

/* Frequencies per chunk handed to one worker at a time. */
int32_t lpsd_chunk_size(int32_t nf, int32_t nworkers);

/* ---------------------------------------------------------------------------
 * Several channels
 * ------------------------------------------------------------------------- */

/* What every frequency reads; not changed during the work. */
typedef struct {
  lpsd_job base;                         /* channel 0's data, the plan, fs and the window; its
                      result pointers are not used */
  int32_t nch;                           /* channels, each of base.nx samples, channel c at
                      base.x + c * base.nx */
  const double *xt;                      /* the same channels side by side (lpsd_side_by_side),
                       or null: the sums then read base.x */
  double *enbw;                          /* nf values */
  double *S_re, *S_im, *Sxx_re, *Sxx_im; /* nf x nch x nch, column major
                                            (nf x pairs.n with pairs); the _im
                                            arrays null for nch 1 (or pairs
                                            all on the diagonal) */
  lpsd_pairs pairs;                      /* n = 0: every pair */
} lpsd_cross_job;

/* The entries of frequency j that do not depend on the pair (enbw, nav
   from nseg, gain), and those of the pair of channels a and c (result p
   with pairs; both entries (a, c) and (c, a) without) from the real and
   imaginary parts re and im of its sum over nseg segments, each scaled
   by lpsd_scale, (c, a) the conjugate of (a, c), im not read for a = c. */
void lpsd_cross_put_common(const lpsd_cross_job *job, int32_t j, int32_t nseg, double ws1,
                           double ws2, double gain);
void lpsd_cross_put(const lpsd_cross_job *job, int32_t j, int32_t a, int32_t c, int32_t p,
                    double re, double im, int32_t nseg, double ws1, double ws2);

/* Frequencies whose sums share one pass over the channels side by side. */
enum { LPSD_CROSS_GROUP = 8 };

/* One worker's storage: the single-channel worker (kernels, window)
   and the cross sums with their per-segment parts; with the channels side
   by side, the kernels of the further frequencies of a group and the sums
   of all of them. */
typedef struct {
  lpsd_worker one;
  double *parts; /* 16 * nch doubles */
  double *acc;   /* lpsd_pairs_doubles; LPSD_CROSS_GROUP times that with xt */
  double *lanes; /* with xt: LPSD_CROSS_GROUP * 2 * (nch rounded up to even) */
  double *pool;  /* with xt: npool doubles for further kernels */
  size_t npool;
} lpsd_cross_worker;

/* Doubles of the parts block (parts, lanes, pool) and of the sums block of
   a worker, for nch channels, the block of kernel samples (nmax), and
   whether the channels are side by side. */
size_t lpsd_cross_parts_doubles(int32_t nch, int32_t nmax, int side_by_side);
size_t lpsd_cross_acc_doubles(int32_t nch, int side_by_side, const lpsd_pairs *pairs);

/* Frequencies per chunk handed to one worker at a time: those of the
   single-channel core, but at least two where frequencies share passes
   (more would balance the threads worse than they save). */
int32_t lpsd_cross_chunk_size(int32_t nf, int32_t nworkers, int32_t nch, int side_by_side);

/* Points the worker's parts, lanes, pool and acc into the two blocks. */
void lpsd_cross_worker_init(lpsd_cross_worker *ws, int32_t nch, int32_t nmax, int side_by_side,
                            double *parts_block, double *acc_block);

/*
 * Frequencies j0 .. j1-1 of the job, in ascending order: window and kernels
 * (lpsd_bin_setup), the cross sums of all channels, results.  With the
 * channels side by side, up to LPSD_CROSS_GROUP consecutive frequencies
 * whose kernels fit the pool share one pass over the data.  Returns 0,
 * -1 when makewin refuses a window (that frequency's results not written),
 * or LPSD_STOPPED (checked as lpsd_bins does, and before each group).
 */
int lpsd_cross_bins(const lpsd_cross_job *job, lpsd_cross_worker *ws, int32_t j0, int32_t j1);

/* ---------------------------------------------------------------------------
 * Medians
 * ------------------------------------------------------------------------- */

/*
 * With opts->average 1 each frequency takes, in place of the mean of its
 * segments' periodograms (and cross products), their median divided by
 * the median's bias (lpsd_median_bias_shape of the number of segments
 * and the shape of their periodograms: that of the exponential away from
 * DC and fs/2; the cross terms' parts divided by the same): the
 * segments' parts re and im are those of the sums above, bit for bit
 * (every path, detrending, overlap, tapered trends and long segments in
 * blocks alike), the diagonal's values (sqrt(re^2 + im^2))^2, the cross
 * terms' real and imaginary parts each their own median; a NaN among a
 * frequency's values gives NaN.  An even count takes the mean of the two
 * middle values.  The work of one channel runs on this job as nch 1.
 *
 * One worker's storage: the single-channel worker (kernels, window,
 * running sums of long segments) and, for the most segments a frequency
 * of the plan has (most), the parts of every segment of every channel
 * (2 * nch * most doubles) and one pair's values (2 * most).
 */
typedef struct {
  lpsd_worker one;
  double *seg;  /* 2 * nch * most doubles */
  double *vals; /* 2 * most doubles */
} lpsd_median_worker;

/* Doubles of the medians' block for nch channels and `most` segments
   (0 when that does not fit size_t). */
size_t lpsd_median_doubles(int32_t nch, int64_t most);

/* Frequencies j0 .. j1-1 of the job with medians; returns as
   lpsd_cross_bins. */
int lpsd_median_bins(const lpsd_cross_job *job, lpsd_median_worker *ws, int32_t j0, int32_t j1);

#endif

/*
 * LPSD estimators (lpsd.h).
 *
 * Both entry points check the plan and select the window on the calling
 * thread, set up one workspace per worker on the caller's storage, then
 * hand the frequencies to platform_parallel_for (lpsd_job.cpp and
 * lpsd_job_cross.cpp do the work of each).  Several channels are first
 * copied side by side (lpsd_side_by_side), once per call and shared by the
 * workers, so that the sums of every frequency run their lanes across
 * channels; that copy shares one block with the workers' records.
 *
 * Per frequency the work is: the window (makewin, into a buffer of the
 * worker's, and only when the segment length differs from the worker's
 * previous frequency's: a window depends on nothing but its type and
 * length), the two kernels in one pass over the window with one sincos per
 * sample, and the segment sums.  The sums of one segment run in ascending k
 * as one chain per component, which a single segment can only go through at
 * the latency of an add; eight segments are therefore summed side by side
 * in vector lanes, each lane doing exactly the operations of the plain
 * loop, so every path gives the same bits.  Segments longer than the
 * block of a worker's buffers are worked block by block of window and
 * kernel samples (makewin_part, lpsd_kernels_part), each segment continuing
 * its sums from one block to the next in the same lanes and order
 * (lpsd_long_bins), so that no buffer grows with the record.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd.h"

#include <math.h>
#include <string.h>

#include "lpsd_job.h"
#include "lpsd_sums.h"
#include "platform_threads.h"

/* ---------------------------------------------------------------------------
 * The plan
 * ------------------------------------------------------------------------- */

int32_t lpsd_nfft(double L, int32_t nx, int *ok) {
  const double n = lpsd_segment_length(L);
  const bool in = n >= 1.0 && n <= (double)nx; /* false for NaN */
  if (ok) *ok = in ? 1 : 0;
  return in ? (int32_t)n : 0;
}

int32_t lpsd_plan_error(const double *L, int32_t nf, int32_t nx) {
  for (int32_t j = 0; j < nf; ++j) {
    int ok;
    lpsd_nfft(L[j], nx, &ok);
    if (!ok) return j;
  }
  return -1;
}

int lpsd_plan_check(const double *L, int32_t nf, int32_t nx, int32_t *nmax) {
  /* A plan outside 1..nx would index past the data. */
  if (nf > 0 && lpsd_plan_error(L, nf, nx) >= 0) return LPSD_BAD_PLAN;
  int32_t longest = 1;
  for (int32_t j = 0; j < nf; ++j) {
    const int32_t n = lpsd_nfft(L[j], nx, NULL);
    if (n > longest) longest = n;
  }
  *nmax = longest;
  return LPSD_OK;
}

int lpsd_options_check(const lpsd_options *opts) {
  if (opts == NULL) return LPSD_OK;
  if (opts->detrend < 0 || opts->detrend > 2) return LPSD_BAD_OPTIONS;
  if (!(opts->overlap >= 0.0 && opts->overlap < 1.0)) return LPSD_BAD_OPTIONS; /* and NaN */
  if (opts->fast != 0 && opts->fast != 1) return LPSD_BAD_OPTIONS;
  return LPSD_OK;
}

double lpsd_step(int32_t nfft, double overlap) {
  const double D = (double)nfft * (1.0 - overlap);
  return D > 1.0 ? D : 1.0;
}

int32_t lpsd_segments(int32_t nfft, int32_t nx, double overlap) {
  if (nfft < 1 || nfft > nx) return 0;
  if (overlap == 0.0) return nx / nfft;
  return (int32_t)floor((double)(nx - nfft) / lpsd_step(nfft, overlap)) + 1;
}

int32_t lpsd_workers(int32_t nthreads, int32_t nf) {
  int32_t nworkers = nthreads < 1 ? 1 : nthreads;
  if (nworkers > nf) nworkers = nf > 0 ? nf : 1;
  return nworkers;
}

/* ---------------------------------------------------------------------------
 * The hand-off to the workers
 * ------------------------------------------------------------------------- */

namespace {

/* The work of one call: one channel (one, one_ws) or several (cross,
   cross_ws), one workspace per worker. */
struct Work {
  const lpsd_job *one;
  lpsd_workspace *one_ws;
  const lpsd_cross_job *cross;
  lpsd_cross_workspace *cross_ws;
};

int run_chunk(void *ctx, int32_t worker, int32_t j0, int32_t j1) {
  const Work *w = (const Work *)ctx;
  if (w->cross) return lpsd_cross_bins(w->cross, &w->cross_ws[worker], j0, j1);
  return lpsd_bins(w->one, &w->one_ws[worker], j0, j1);
}

/* The calling thread's poll while it waits for the helpers. */
void poll_idle(void *ctx) { lpsd_stop_check((lpsd_stop *)ctx, 1); }

/* Frequencies 0..nf-1 in chunks of `chunk` on nworkers workers; every
   thread has ended when this returns.  Workers only compute.  With a stop
   the calling thread polls while it waits for the helpers too. */
int hand_off(Work *w, int32_t nf, int32_t chunk, int32_t nworkers, lpsd_stop *stop) {
  if (lpsd_stop_check(stop, 1)) return LPSD_INTERRUPTED;
  const int rc =
      stop ? platform_parallel_for_idle(nf, chunk, nworkers, run_chunk, w, poll_idle, stop, 10)
           : platform_parallel_for(nf, chunk, nworkers, run_chunk, w);
  if (rc == LPSD_STOPPED) return LPSD_INTERRUPTED;
  return rc != 0 ? LPSD_WINDOW_FAILED : LPSD_OK;
}

/* The stop of a call with the poll p (may be null) into s, with the work
   of the job's frequencies on nch channels when p follows the progress;
   null without a poll. */
lpsd_stop *stop_of(lpsd_stop *s, const lpsd_poll *p, const lpsd_job *job, int32_t nch) {
  if (p == NULL || (p->fn == NULL && p->progress == NULL)) return NULL;
  lpsd_stop_init(s, p, p->progress ? lpsd_plan_cost(job, nch) : 0.0);
  return s;
}

} /* namespace */

/* ---------------------------------------------------------------------------
 * One channel
 * ------------------------------------------------------------------------- */

size_t lpsd_record_bytes(void) { return sizeof(lpsd_workspace); }

int lpsd_storage(int32_t nx, int32_t nmax, const lpsd_options *opts, size_t sizes[LPSD_BLOCKS]) {
  if (lpsd_options_check(opts) != LPSD_OK) return LPSD_BAD_OPTIONS;
  lpsd_geometry g;
  lpsd_geometry_of(nx, nmax, 1, opts ? opts->overlap : 0.0, &g);
  sizes[0] = sizes[1] = sizes[2] = (size_t)g.block;
  sizes[3] = lpsd_state_doubles(&g, 1);
  return LPSD_OK;
}

int lpsd(double *enbw, double *S, double *Sxx, const double *x, const double *f, const double *r,
         const double *m, const double *L, int32_t fs, int32_t nx, int32_t nf, int32_t wintype,
         double psll, double *const *blocks) {
  (void)f;
  (void)r;
  return lpsd_threads(enbw, S, Sxx, x, m, L, fs, nx, nf, wintype, psll, 1, NULL, blocks);
}

int lpsd_threads(double *enbw, double *S, double *Sxx, const double *x, const double *m,
                 const double *L, int32_t fs, int32_t nx, int32_t nf, int32_t wintype, double psll,
                 int32_t nworkers, void *records, double *const *blocks) {
  return lpsd_threads_opts(enbw, S, Sxx, NULL, NULL, x, m, L, fs, nx, nf, wintype, psll, NULL,
                           nworkers, records, blocks);
}

int lpsd_threads_opts(double *enbw, double *S, double *Sxx, double *nav, double *gain,
                      const double *x, const double *m, const double *L, int32_t fs, int32_t nx,
                      int32_t nf, int32_t wintype, double psll, const lpsd_options *opts,
                      int32_t nworkers, void *records, double *const *blocks) {
  return lpsd_threads_poll(enbw, S, Sxx, nav, gain, x, m, L, fs, nx, nf, wintype, psll, opts,
                           nworkers, records, blocks, NULL);
}

int lpsd_threads_poll(double *enbw, double *S, double *Sxx, double *nav, double *gain,
                      const double *x, const double *m, const double *L, int32_t fs, int32_t nx,
                      int32_t nf, int32_t wintype, double psll, const lpsd_options *opts,
                      int32_t nworkers, void *records, double *const *blocks,
                      const lpsd_poll *poll) {
  if (lpsd_options_check(opts) != LPSD_OK) return LPSD_BAD_OPTIONS;
  int32_t nmax;
  if (lpsd_plan_check(L, nf, nx, &nmax) != LPSD_OK) return LPSD_BAD_PLAN;
  nworkers = lpsd_workers(nworkers, nf);

  lpsd_job job;
  if (lpsd_job_setup(&job, x, m, L, nx, nf, fs, wintype, psll) != 0) return LPSD_BAD_WINDOW;
  job.enbw = enbw;
  job.S = S;
  job.Sxx = Sxx;
  job.nav = nav;
  job.gain = gain;
  if (opts) {
    job.detrend = opts->detrend;
    job.overlap = opts->overlap;
    job.fast = opts->fast && lpsd_fast_available();
  }

  /* One worker keeps its record on the stack. */
  lpsd_geometry g;
  lpsd_geometry_of(nx, nmax, 1, job.overlap, &g);
  lpsd_workspace one;
  lpsd_workspace *ws = nworkers > 1 ? (lpsd_workspace *)records : &one;
  for (int32_t t = 0; t < nworkers; ++t) {
    double *const *b = blocks + LPSD_BLOCKS * t;
    lpsd_workspace_init(&ws[t], &job, &g, b[0], b[1], b[2], b[3]);
  }
  lpsd_stop st;
  lpsd_stop *stop = stop_of(&st, poll, &job, 1);
  for (int32_t t = 0; t < nworkers; ++t) {
    ws[t].stop = stop;
    ws[t].caller = t == 0; /* worker 0 is the calling thread */
  }

  Work w = {&job, ws, NULL, NULL};
  return hand_off(&w, nf, lpsd_chunk_size(nf, nworkers), nworkers, stop);
}

/* ---------------------------------------------------------------------------
 * Several channels
 * ------------------------------------------------------------------------- */

namespace {

/* Bytes of the workers' records at the start of the first block, rounded
   up to 64 so that the channels side by side start on a cache line. */
size_t records_head(int32_t nworkers) {
  return ((size_t)nworkers * sizeof(lpsd_cross_workspace) + 63) / 64 * 64;
}

/* Whether the options detrend or overlap the segments: their sums then
   read the channels as they are, one segment group of each channel after
   the other. */
bool with_options(const lpsd_options *opts) {
  return opts != NULL && (opts->detrend != 0 || opts->overlap != 0.0);
}

/* Doubles of the channels side by side (lpsd_side_by_side_size), which
   only the sums of consecutive whole segments read: 0 with options. */
size_t side_by_side(int32_t nx, int32_t nch, const lpsd_options *opts) {
  return with_options(opts) ? 0 : lpsd_side_by_side_size((size_t)nx, nch);
}

/* The side-by-side copy in parts of kCopyPart samples, shared by the
   workers (the first writes to fresh memory cost as much as the copy). */
const int32_t kCopyPart = 65536;

struct CopyCtx {
  const double *x;
  size_t nx;
  int32_t nch;
  double *xt;
};

int copy_parts(void *ctx, int32_t, int32_t p0, int32_t p1) {
  const CopyCtx *c = (const CopyCtx *)ctx;
  const size_t k0 = (size_t)p0 * kCopyPart, k1 = (size_t)p1 * kCopyPart;
  lpsd_side_by_side_part(c->x, c->nx, c->nch, c->xt, k0, k1 < c->nx ? k1 : c->nx);
  return 0;
}

/* Whether every listed pair names channels 0..nch-1. */
bool pairs_fit(const lpsd_pairs *pairs, int32_t nch) {
  if (pairs == NULL) return true;
  if (pairs->n < 0 || (pairs->n > 0 && pairs->ab == NULL)) return false;
  for (int64_t k = 0; k < 2 * (int64_t)pairs->n; ++k)
    if (pairs->ab[k] < 0 || pairs->ab[k] >= nch) return false;
  return true;
}

/* The pairs of a call, or null for every pair. */
const lpsd_pairs *listed(const lpsd_pairs *pairs) {
  return pairs != NULL && pairs->n > 0 ? pairs : NULL;
}

} /* namespace */

int lpsd_cross_storage(int32_t nx, int32_t nch, int32_t nworkers, int32_t nmax,
                       const lpsd_options *opts, size_t *first_bytes,
                       size_t sizes[LPSD_CROSS_BLOCKS]) {
  return lpsd_cross_storage_pairs(nx, nch, nworkers, nmax, opts, NULL, first_bytes, sizes);
}

int lpsd_cross_storage_pairs(int32_t nx, int32_t nch, int32_t nworkers, int32_t nmax,
                             const lpsd_options *opts, const lpsd_pairs *pairs, size_t *first_bytes,
                             size_t sizes[LPSD_CROSS_BLOCKS]) {
  if (lpsd_options_check(opts) != LPSD_OK || !pairs_fit(pairs, nch)) return LPSD_BAD_OPTIONS;
  /* The workers' records, then (two or more channels, no detrending and
     no overlap) the channels side by side, nx * nch doubles (nch rounded
     up to even). */
  const size_t nxt = side_by_side(nx, nch, opts);
  if (nch > 1 && !with_options(opts) && nxt == 0) return LPSD_TOO_LARGE;
  const size_t head = records_head(nworkers);
  if (nxt > ((size_t)-1 - head) / sizeof(double)) return LPSD_TOO_LARGE;
  *first_bytes = head + nxt * sizeof(double);
  /* Per worker: sine and cosine kernels, window, parts (with the lanes and
     the kernel pool of shared passes), sums. */
  const int sbs = nxt > 0;
  lpsd_geometry g;
  lpsd_geometry_of(nx, nmax, nch, opts ? opts->overlap : 0.0, &g);
  if (nch > 0 && lpsd_block_stride(nch) > ((size_t)-1 / 8) / (size_t)(g.run > 0 ? g.run : 1))
    return LPSD_TOO_LARGE;
  sizes[0] = sizes[1] = sizes[2] = (size_t)g.block;
  sizes[3] = lpsd_cross_parts_doubles(nch, g.block, sbs);
  /* The sums of every pair grow with nch * nch. */
  const double nacc = (double)(sbs ? LPSD_CROSS_GROUP : 1) *
                      (listed(pairs) ? 2.0 * (double)pairs->n : 2.0 * (double)nch * (double)nch);
  if (nacc > (double)((size_t)-1 / 16)) return LPSD_TOO_LARGE;
  sizes[4] = lpsd_cross_acc_doubles(nch, sbs, listed(pairs));
  sizes[5] = lpsd_state_doubles(&g, nch);
  return LPSD_OK;
}

int lpsd_cross_threads(double *enbw, double *S_re, double *S_im, double *Sxx_re, double *Sxx_im,
                       const double *x, int32_t nx, int32_t nch, const double *m, const double *L,
                       int32_t fs, int32_t nf, int32_t wintype, double psll, int32_t nworkers,
                       void *block, double *const *blocks) {
  return lpsd_cross_threads_opts(enbw, S_re, S_im, Sxx_re, Sxx_im, NULL, NULL, x, nx, nch, m, L, fs,
                                 nf, wintype, psll, NULL, nworkers, block, blocks);
}

int lpsd_cross_threads_opts(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                            double *Sxx_im, double *nav, double *gain, const double *x, int32_t nx,
                            int32_t nch, const double *m, const double *L, int32_t fs, int32_t nf,
                            int32_t wintype, double psll, const lpsd_options *opts,
                            int32_t nworkers, void *block, double *const *blocks) {
  return lpsd_cross_threads_poll(enbw, S_re, S_im, Sxx_re, Sxx_im, nav, gain, x, nx, nch, m, L, fs,
                                 nf, wintype, psll, opts, nworkers, block, blocks, NULL);
}

int lpsd_cross_threads_poll(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                            double *Sxx_im, double *nav, double *gain, const double *x, int32_t nx,
                            int32_t nch, const double *m, const double *L, int32_t fs, int32_t nf,
                            int32_t wintype, double psll, const lpsd_options *opts,
                            int32_t nworkers, void *block, double *const *blocks,
                            const lpsd_poll *poll) {
  return lpsd_cross_threads_pairs(enbw, S_re, S_im, Sxx_re, Sxx_im, nav, gain, x, nx, nch, m, L, fs,
                                  nf, wintype, psll, opts, NULL, nworkers, block, blocks, poll);
}

int lpsd_cross_threads_pairs(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                             double *Sxx_im, double *nav, double *gain, const double *x, int32_t nx,
                             int32_t nch, const double *m, const double *L, int32_t fs, int32_t nf,
                             int32_t wintype, double psll, const lpsd_options *opts,
                             const lpsd_pairs *pairs, int32_t nworkers, void *block,
                             double *const *blocks, const lpsd_poll *poll) {
  if (lpsd_options_check(opts) != LPSD_OK || !pairs_fit(pairs, nch)) return LPSD_BAD_OPTIONS;
  int32_t nmax;
  if (lpsd_plan_check(L, nf, nx, &nmax) != LPSD_OK) return LPSD_BAD_PLAN;
  nworkers = lpsd_workers(nworkers, nf);
  const size_t nxt = side_by_side(nx, nch, opts);
  lpsd_cross_workspace *ws = (lpsd_cross_workspace *)block;
  double *xt = nxt ? (double *)((char *)block + records_head(nworkers)) : NULL;
  const int sbs = nxt > 0;

  lpsd_cross_job job;
  memset(&job, 0, sizeof job);
  if (lpsd_job_setup(&job.base, x, m, L, nx, nf, fs, wintype, psll) != 0) return LPSD_BAD_WINDOW;
  job.nch = nch;
  if (listed(pairs)) job.pairs = *pairs;
  job.base.nav = nav;
  job.base.gain = gain;
  if (opts) {
    job.base.detrend = opts->detrend;
    job.base.overlap = opts->overlap;
    job.base.fast = opts->fast && lpsd_fast_available();
  }
  if (xt) {
    /* Every thread of the copy has ended before the sums start. */
    CopyCtx cc = {x, (size_t)nx, nch, xt};
    platform_parallel_for((nx + kCopyPart - 1) / kCopyPart, 1, nworkers, copy_parts, &cc);
  }
  job.xt = xt;
  job.enbw = enbw;
  job.S_re = S_re;
  job.S_im = S_im;
  job.Sxx_re = Sxx_re;
  job.Sxx_im = Sxx_im;
  lpsd_geometry g;
  lpsd_geometry_of(nx, nmax, nch, job.base.overlap, &g);
  for (int32_t t = 0; t < nworkers; ++t) {
    double *const *b = blocks + LPSD_CROSS_BLOCKS * t;
    lpsd_workspace_init(&ws[t].one, &job.base, &g, b[0], b[1], b[2], b[5]);
    lpsd_cross_workspace_init(&ws[t], nch, g.block, sbs, b[3], b[4]);
  }
  lpsd_stop st;
  lpsd_stop *stop = stop_of(&st, poll, &job.base, nch);
  for (int32_t t = 0; t < nworkers; ++t) {
    ws[t].one.stop = stop;
    ws[t].one.caller = t == 0; /* worker 0 is the calling thread */
  }

  Work w = {NULL, NULL, &job, ws};
  return hand_off(&w, nf, lpsd_cross_chunk_size(nf, nworkers, nch, sbs), nworkers, stop);
}

/*
 * LPSD estimators (lpsd.h): the one request, its workspace, and the hand-off
 * of its frequencies to the workers.
 *
 * A call checks the request, cuts the caller's block into the workers'
 * records and buffers (lpsd_layout: the same sizes for lpsd_workspace and
 * lpsd_run), selects the window on the calling thread, sets up one worker
 * per thread, then hands the frequencies to platform_parallel_for
 * (lpsd_job.cpp and lpsd_job_cross.cpp do the work of each).  Several
 * channels without detrending or overlap are first copied side by side
 * (lpsd_side_by_side), once per call and shared by the workers, so that the
 * sums of every frequency run their lanes across channels.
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

#include <stdint.h>
#include <string.h>

#include "lpsd_fast.h"
#include "lpsd_geometry.h"
#include "lpsd_job.h"
#include "lpsd_sums.h"
#include "platform_threads.h"

namespace {

/* ---------------------------------------------------------------------------
 * The hand-off to the workers
 * ------------------------------------------------------------------------- */

/* The work of one call: one channel (one, one_ws) or several (cross,
   cross_ws), one worker each thread. */
struct Work {
  const lpsd_job *one;
  lpsd_worker *one_ws;
  const lpsd_cross_job *cross;
  lpsd_cross_worker *cross_ws;
  lpsd_median_worker *median_ws; /* the medians (on cross) */
};

int run_chunk(void *ctx, int32_t worker, int32_t j0, int32_t j1) {
  const Work *w = (const Work *)ctx;
  if (w->median_ws) return lpsd_median_bins(w->cross, &w->median_ws[worker], j0, j1);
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

/* ---------------------------------------------------------------------------
 * The workspace
 * ------------------------------------------------------------------------- */

/* Blocks of each worker: sine and cosine kernels, window, running sums of
   long segments, and the sweeps' pool; the cross-spectra's per-segment
   parts and sums between the window and the running sums; the medians'
   parts and values after the running sums. */
enum { kOneBlocks = 5, kCrossBlocks = 6, kMedianBlocks = 5 };

/* Every piece of the workspace starts on a cache line. */
const size_t kAlign = 64;

size_t round_up(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

/* Whether the options detrend or overlap the segments: their sums then
   read the channels as they are, one segment group of each channel after
   the other. */
bool with_options(const lpsd_options *opts) {
  return opts != NULL && (opts->detrend != 0 || opts->overlap != 0.0);
}

/* Whether the call takes medians (lpsd_job.h). */
bool medians(const lpsd_options *opts) { return opts != NULL && opts->average == 1; }

/* The most segments a frequency of the plan has: that of its shortest
   segments. */
int64_t most_segments(const lpsd_request *rq) {
  double shortest = 0.0;
  for (int32_t j = 0; j < rq->nf; ++j) {
    const double n = lpsd_segment_length(rq->L[j]);
    if (j == 0 || n < shortest) shortest = n;
  }
  return lpsd_segments((int32_t)shortest, rq->nx, rq->opts ? rq->opts->overlap : 0.0);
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

/* How a request's workspace is cut: the workers' records, the channels
   side by side (nxt doubles; cross-spectra without options only), then
   each worker's blocks of sizes[k] doubles, every piece on a cache line.
   `total` counts the bytes of an aligned start as well. */
struct Layout {
  int32_t nworkers;
  int32_t nmax;
  lpsd_geometry g;
  int nblocks;
  size_t sizes[kCrossBlocks];
  size_t records, nxt, per_worker, total;
};

/* Adds b to *a unless the sum overflows size_t. */
bool add_to(size_t *a, size_t b) {
  if (b > SIZE_MAX - *a) return false;
  *a += b;
  return true;
}

/* The checks every entry makes, then the layout of the request. */
int layout_of(const lpsd_request *rq, Layout *lo) {
  if (rq == NULL || rq->nx < 0 || rq->nf < 0 || rq->nch < 1 || (rq->cross == 0 && rq->nch != 1) ||
      (rq->cross != 0 && rq->cross != 1) || (rq->nx > 0 && rq->x == NULL) ||
      (rq->nf > 0 && (rq->m == NULL || rq->L == NULL)))
    return LPSD_BAD_REQUEST;
  if (lpsd_options_check(rq->opts) != LPSD_OK) return LPSD_BAD_OPTIONS;
  if (rq->cross && !pairs_fit(rq->pairs, rq->nch)) return LPSD_BAD_OPTIONS;
  if (lpsd_plan_check(rq->L, rq->nf, rq->nx, &lo->nmax) != LPSD_OK) return LPSD_BAD_PLAN;
  const int32_t nx = rq->nx, nch = rq->nch;
  lo->nworkers = lpsd_workers(rq->nthreads, rq->nf);
  const size_t nw = (size_t)lo->nworkers;
  const double overlap = rq->opts ? rq->opts->overlap : 0.0;
  lpsd_geometry_of(nx, lo->nmax, nch, overlap, &lo->g);
  const lpsd_geometry &g = lo->g;
  if (medians(rq->opts)) {
    /* Every segment's parts of every channel, and one pair's values. */
    if (lpsd_block_stride(nch) > ((size_t)-1 / 8) / (size_t)(g.run > 0 ? g.run : 1))
      return LPSD_TOO_LARGE;
    lo->nblocks = kMedianBlocks;
    lo->sizes[0] = lo->sizes[1] = lo->sizes[2] = (size_t)g.block;
    lo->sizes[3] = lpsd_state_doubles(&g, nch);
    lo->sizes[4] = lpsd_median_doubles(nch, rq->nf > 0 ? most_segments(rq) : 1);
    if (lo->sizes[4] == 0) return LPSD_TOO_LARGE;
    lo->records = round_up(nw * sizeof(lpsd_median_worker));
    lo->nxt = 0;
  } else if (!rq->cross) {
    lo->nblocks = kOneBlocks;
    lo->sizes[0] = lo->sizes[1] = lo->sizes[2] = (size_t)g.block;
    lo->sizes[3] = lpsd_state_doubles(&g, 1);
    lo->sizes[4] = lpsd_sweep_doubles(&g);
    lo->records = round_up(nw * sizeof(lpsd_worker));
    lo->nxt = 0;
  } else {
    /* Two or more channels, no detrending and no overlap: the channels
       side by side, nx * nch doubles (nch rounded up to even). */
    lo->nxt = with_options(rq->opts) ? 0 : lpsd_side_by_side_size((size_t)nx, nch);
    if (nch > 1 && !with_options(rq->opts) && lo->nxt == 0) return LPSD_TOO_LARGE;
    if (lo->nxt > SIZE_MAX / sizeof(double) - kAlign) return LPSD_TOO_LARGE;
    const int sbs = lo->nxt > 0;
    if (lpsd_block_stride(nch) > ((size_t)-1 / 8) / (size_t)(g.run > 0 ? g.run : 1))
      return LPSD_TOO_LARGE;
    /* The sums of every pair grow with nch * nch. */
    const lpsd_pairs *pairs = listed(rq->pairs);
    const double nacc = (double)(sbs ? LPSD_CROSS_GROUP : 1) *
                        (pairs ? 2.0 * (double)pairs->n : 2.0 * (double)nch * (double)nch);
    if (nacc > (double)((size_t)-1 / 16)) return LPSD_TOO_LARGE;
    lo->nblocks = kCrossBlocks;
    lo->sizes[0] = lo->sizes[1] = lo->sizes[2] = (size_t)g.block;
    lo->sizes[3] = lpsd_cross_parts_doubles(nch, g.block, sbs);
    lo->sizes[4] = lpsd_cross_acc_doubles(nch, sbs, pairs);
    lo->sizes[5] = lpsd_state_doubles(&g, nch);
    lo->records = round_up(nw * sizeof(lpsd_cross_worker));
  }
  size_t per = 0;
  for (int k = 0; k < lo->nblocks; ++k) {
    if (lo->sizes[k] > (SIZE_MAX - kAlign) / sizeof(double)) return LPSD_TOO_LARGE;
    if (!add_to(&per, round_up(lo->sizes[k] * sizeof(double)))) return LPSD_TOO_LARGE;
  }
  lo->per_worker = per;
  size_t total = kAlign - 1;
  if (!add_to(&total, lo->records) || !add_to(&total, round_up(lo->nxt * sizeof(double))) ||
      (per > 0 && nw > SIZE_MAX / per) || !add_to(&total, nw * per))
    return LPSD_TOO_LARGE;
  lo->total = total;
  return LPSD_OK;
}

/* The workspace's blocks of worker t from its aligned start. */
void blocks_of(const Layout &lo, char *base, int32_t t, double *b[kCrossBlocks]) {
  char *p = base + lo.records + round_up(lo.nxt * sizeof(double)) + (size_t)t * lo.per_worker;
  for (int k = 0; k < lo.nblocks; ++k) {
    b[k] = (double *)p;
    p += round_up(lo.sizes[k] * sizeof(double));
  }
}

/* The job every frequency reads: the window chosen (set_window, on this
   thread), the plan, the data and the options. */
int job_of(const lpsd_request *rq, double *enbw, double *nav, double *gain, double *tone,
           lpsd_job *job) {
  if (lpsd_job_setup(job, rq->x, rq->m, rq->L, rq->nx, rq->nf, rq->fs, rq->wintype, rq->psll) != 0)
    return LPSD_BAD_WINDOW;
  job->enbw = enbw;
  job->nav = nav;
  job->gain = gain;
  job->tone = tone;
  if (rq->opts) {
    job->detrend = rq->opts->detrend;
    job->overlap = rq->opts->overlap;
    job->fast = rq->opts->fast && lpsd_fast_available();
    job->taper = rq->opts->taper_trend;
  }
  return LPSD_OK;
}

/* The one-channel part of a worker's storage. */
lpsd_worker &one_of(lpsd_worker &w) { return w; }
lpsd_worker &one_of(lpsd_cross_worker &w) { return w.one; }
lpsd_worker &one_of(lpsd_median_worker &w) { return w.one; }

/* The stop of the call (may be null) to every worker; worker 0 is the
   calling thread. */
template <class Worker>
void attach_stop(Worker *ws, int32_t nworkers, lpsd_stop *stop) {
  for (int32_t t = 0; t < nworkers; ++t) {
    one_of(ws[t]).stop = stop;
    one_of(ws[t]).caller = t == 0;
  }
}

int run_one(const lpsd_request *rq, const lpsd_outputs *out, const Layout &lo, char *base) {
  lpsd_job job;
  const int st = job_of(rq, out->enbw, out->nav, out->gain, out->tone, &job);
  if (st != LPSD_OK) return st;
  job.S = out->S;
  job.Sxx = out->Sxx;
  lpsd_worker *ws = (lpsd_worker *)base;
  for (int32_t t = 0; t < lo.nworkers; ++t) {
    double *b[kCrossBlocks];
    blocks_of(lo, base, t, b);
    lpsd_worker_init(&ws[t], &job, &lo.g, b[0], b[1], b[2], b[3]);
    ws[t].pool = b[4];
  }
  lpsd_stop st_;
  lpsd_stop *stop = stop_of(&st_, rq->poll, &job, 1);
  attach_stop(ws, lo.nworkers, stop);
  Work w = {&job, ws, NULL, NULL, NULL};
  return hand_off(&w, rq->nf, lpsd_chunk_size(rq->nf, lo.nworkers), lo.nworkers, stop);
}

int run_cross(const lpsd_request *rq, const lpsd_outputs *out, const Layout &lo, char *base) {
  lpsd_cross_job job;
  memset(&job, 0, sizeof job);
  const int st = job_of(rq, NULL, out->nav, out->gain, out->tone, &job.base);
  if (st != LPSD_OK) return st;
  job.nch = rq->nch;
  if (listed(rq->pairs)) job.pairs = *rq->pairs;
  const int sbs = lo.nxt > 0;
  double *xt = sbs ? (double *)(base + lo.records) : NULL;
  if (xt) {
    /* Every thread of the copy has ended before the sums start. */
    CopyCtx cc = {rq->x, (size_t)rq->nx, rq->nch, xt};
    platform_parallel_for((rq->nx + kCopyPart - 1) / kCopyPart, 1, lo.nworkers, copy_parts, &cc);
  }
  job.xt = xt;
  job.enbw = out->enbw;
  job.S_re = out->S;
  job.S_im = out->S_im;
  job.Sxx_re = out->Sxx;
  job.Sxx_im = out->Sxx_im;
  lpsd_cross_worker *ws = (lpsd_cross_worker *)base;
  for (int32_t t = 0; t < lo.nworkers; ++t) {
    double *b[kCrossBlocks];
    blocks_of(lo, base, t, b);
    /* The cross sums' blocks start cleared. */
    for (int k = 0; k < lo.nblocks; ++k) memset(b[k], 0, lo.sizes[k] * sizeof(double));
    lpsd_worker_init(&ws[t].one, &job.base, &lo.g, b[0], b[1], b[2], b[5]);
    lpsd_cross_worker_init(&ws[t], rq->nch, lo.g.block, sbs, b[3], b[4]);
  }
  lpsd_stop st_;
  lpsd_stop *stop = stop_of(&st_, rq->poll, &job.base, rq->nch);
  attach_stop(ws, lo.nworkers, stop);
  Work w = {NULL, NULL, &job, ws, NULL};
  return hand_off(&w, rq->nf, lpsd_cross_chunk_size(rq->nf, lo.nworkers, rq->nch, sbs), lo.nworkers,
                  stop);
}

/* The medians, of one channel (nch 1, its results those of entry (0, 0))
   or of several. */
int run_median(const lpsd_request *rq, const lpsd_outputs *out, const Layout &lo, char *base) {
  lpsd_cross_job job;
  memset(&job, 0, sizeof job);
  const int st = job_of(rq, NULL, out->nav, out->gain, out->tone, &job.base);
  if (st != LPSD_OK) return st;
  job.nch = rq->nch;
  if (rq->cross && listed(rq->pairs)) job.pairs = *rq->pairs;
  job.enbw = out->enbw;
  job.S_re = out->S;
  job.S_im = rq->cross ? out->S_im : NULL;
  job.Sxx_re = out->Sxx;
  job.Sxx_im = rq->cross ? out->Sxx_im : NULL;
  lpsd_median_worker *ws = (lpsd_median_worker *)base;
  const size_t most = lo.sizes[4] / (2 * (size_t)rq->nch + 2);
  for (int32_t t = 0; t < lo.nworkers; ++t) {
    double *b[kCrossBlocks];
    blocks_of(lo, base, t, b);
    lpsd_worker_init(&ws[t].one, &job.base, &lo.g, b[0], b[1], b[2], b[3]);
    ws[t].seg = b[4];
    ws[t].vals = b[4] + 2 * (size_t)rq->nch * most;
  }
  lpsd_stop st_;
  lpsd_stop *stop = stop_of(&st_, rq->poll, &job.base, rq->nch);
  attach_stop(ws, lo.nworkers, stop);
  Work w = {NULL, NULL, &job, NULL, ws};
  return hand_off(&w, rq->nf, lpsd_chunk_size(rq->nf, lo.nworkers), lo.nworkers, stop);
}

/* Whether the outputs have room for what the request writes. */
bool outputs_fit(const lpsd_request *rq, const lpsd_outputs *out) {
  if (out == NULL) return false;
  if (rq->nf == 0) return true;
  if (out->enbw == NULL || out->S == NULL || out->Sxx == NULL) return false;
  if (!rq->cross) return true;
  bool real = rq->nch == 1;
  if (listed(rq->pairs)) {
    real = true;
    for (int32_t p = 0; p < rq->pairs->n; ++p)
      if (rq->pairs->ab[2 * p] != rq->pairs->ab[2 * p + 1]) real = false;
  }
  return real || (out->S_im != NULL && out->Sxx_im != NULL);
}

} /* namespace */

int lpsd_workspace(const lpsd_request *rq, size_t *bytes) {
  Layout lo;
  const int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  *bytes = rq->nf > 0 ? lo.total : 0;
  return LPSD_OK;
}

int lpsd_run(const lpsd_request *rq, const lpsd_outputs *out, void *workspace, size_t bytes) {
  Layout lo;
  const int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  if (!outputs_fit(rq, out)) return LPSD_BAD_REQUEST;
  if (rq->nf > 0 && (workspace == NULL || bytes < lo.total)) return LPSD_SMALL_WORKSPACE;
  /* A call without frequencies selects its window and ends. */
  char *base = (char *)(((uintptr_t)workspace + (kAlign - 1)) / kAlign * kAlign);
  if (rq->nf == 0) {
    lpsd_job job;
    return job_of(rq, NULL, NULL, NULL, NULL, &job);
  }
  if (medians(rq->opts)) return run_median(rq, out, lo, base);
  return rq->cross ? run_cross(rq, out, lo, base) : run_one(rq, out, lo, base);
}

int lpsd(double *enbw, double *S, double *Sxx, const double *x, const double *f, const double *r,
         const double *m, const double *L, int32_t fs, int32_t nx, int32_t nf, int32_t wintype,
         double psll, void *workspace, size_t bytes) {
  (void)f;
  (void)r;
  const lpsd_request rq = {x, nx, 1, fs, m, L, nf, wintype, psll, NULL, NULL, 0, 1, NULL};
  const lpsd_outputs out = {enbw, S, Sxx, NULL, NULL, NULL, NULL, NULL};
  return lpsd_run(&rq, &out, workspace, bytes);
}

/*
 * Multi-channel LPSD core.
 *
 * lcsd_threads checks the plan, takes the working storage and selects the
 * window on the calling thread (the steps of lpsd_threads), then hands the
 * frequencies to platform_parallel_for; lcsd_bins.cpp does the work of each.
 * Two or more channels are first copied side by side (lcsd_side_by_side),
 * once per call and shared by the workers, so that the sums of every frequency run their lanes
 * across channels; that copy shares one host block with the workers'
 * records.
 */
#include "lcsd.h"

#include <stdlib.h>
#include <string.h>

#include "lcsd_bins.h"
#include "lpsd.h"
#include "mex_api.h"
#include "platform_threads.h"

namespace {

struct ParallelCtx {
  const lcsd_job *job;
  lcsd_workspace *ws;
};

int run_chunk(void *ctx, int32_t worker, int32_t j0, int32_t j1) {
  ParallelCtx *p = (ParallelCtx *)ctx;
  return lcsd_bins(p->job, &p->ws[worker], j0, j1);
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
  lcsd_side_by_side_part(c->x, c->nx, c->nch, c->xt, k0, k1 < c->nx ? k1 : c->nx);
  return 0;
}

/* Blocks per worker: sine and cosine kernels, window, parts (with the
   lanes and the kernel pool of shared passes), sums. */
const int kBlocks = 5;

}  // namespace

void lcsd_threads(double *enbw, double *S_re, double *S_im, double *Sxx_re, double *Sxx_im,
                  const double *x, int32_t nx, int32_t nch, const double *m, const double *L,
                  int32_t fs, int32_t nf, int32_t wintype, double psll, int32_t nthreads) {
  const int32_t nmax = lpsd_checked_plan(L, nf, nx);
  const int32_t nworkers = lpsd_workers(nthreads, nf);

  /* All storage from the host, taken before any worker starts: the
     workers' records, then (two or more channels) the channels side by
     side, nx * nch doubles (nch rounded up to even). */
  const size_t nxt = lcsd_side_by_side_size((size_t)nx, nch);
  if (nch > 1 && nxt == 0) lpsd_die("### error allocating exponent memory");
  const size_t head = ((size_t)nworkers * sizeof(lcsd_workspace) + 63) / 64 * 64;
  if (nxt > ((size_t)-1 - head) / sizeof(double)) lpsd_die("### error allocating exponent memory");
  void *block = mxCalloc(head + nxt * sizeof(double), 1);
  if (block == NULL) lpsd_die("### error allocating exponent memory");
  lcsd_workspace *ws = (lcsd_workspace *)block;
  double *xt = nxt ? (double *)((char *)block + head) : NULL;
  double **buf = (double **)mxCalloc((size_t)nworkers * kBlocks, sizeof(double *));
  if (buf == NULL) lpsd_die("### error allocating exponent memory");
  const int sbs = nxt > 0;
  const size_t sizes[kBlocks] = {(size_t)nmax, (size_t)nmax, (size_t)nmax,
                                 lcsd_parts_doubles(nch, nmax, sbs), lcsd_acc_doubles(nch, sbs)};
  for (int32_t t = 0; t < nworkers; ++t)
    for (int k = 0; k < kBlocks; ++k) {
      buf[kBlocks * t + k] = (double *)mxCalloc(sizes[k], sizeof(double));
      if (buf[kBlocks * t + k] == NULL) lpsd_die("### error allocating exponent memory");
    }

  lcsd_job job;
  memset(&job, 0, sizeof job);
  lpsd_job_setup(&job.base, x, m, L, nx, nf, fs, wintype, psll);
  job.nch = nch;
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
  for (int32_t t = 0; t < nworkers; ++t) {
    double **b = buf + kBlocks * t;
    lpsd_workspace_init(&ws[t].one, &job.base, b[0], b[1], b[2]);
    lcsd_workspace_init(&ws[t], nch, nmax, sbs, b[3], b[4]);
  }

  /* Workers only compute; every thread has ended when this returns. */
  ParallelCtx ctx = {&job, ws};
  const int rc =
      platform_parallel_for(nf, lcsd_chunk_size(nf, nworkers, nch, sbs), nworkers, run_chunk, &ctx);
  if (rc != 0) lpsd_die("### Error creating window. Call to makewin failed.");
  mexPrintf("\n");

  for (int32_t t = 0; t < nworkers; ++t)
    for (int k = 0; k < kBlocks; ++k) mxFree(buf[kBlocks * t + k]);
  mxFree(buf);
  mxFree(block);
}

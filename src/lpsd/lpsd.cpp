/*
 * LPSD core.
 *
 * lpsd validates the plan, takes the working storage and selects the
 * window on the calling thread, then hands the frequencies to
 * platform_parallel_for (lpsd_bins.cpp does the work of each).
 *
 * Per frequency the work is: the window (makewin, into a buffer taken once
 * per call and worker, and only when the segment length differs from the
 * worker's previous frequency's: a window depends on nothing but its type
 * and length), the
 * two kernels in one pass over the window with one sincos per sample, and
 * the segment sums.  The sums of one segment run in ascending k as one
 * chain per component, which a single segment can only go through at the
 * latency of an add; eight segments are therefore summed side by side in
 * vector lanes, each lane doing exactly the operations of the plain loop,
 * so every path gives the same bits.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "lpsd_bins.h"
#include "mex_api.h"
#include "platform_threads.h"
#include "specwin.h"
#include "specwin_internal.h"

/* mexErrMsgTxt does not return; not every host's header says so. */
void lpsd_die(const char *msg) {
  mexErrMsgTxt(msg);
  abort();
}

/* ---------------------------------------------------------------------------
 * Kernels
 * ------------------------------------------------------------------------- */

void lpsd_kernels(const double *win, int32_t nfft, double phi, double *sk, double *ck) {
  for (int32_t k = 0; k < nfft; ++k) {
    const double a = (double)k * phi;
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

/* ---------------------------------------------------------------------------
 * Plan limits
 * ------------------------------------------------------------------------- */

int32_t lpsd_nfft(double L, int32_t nx, int *ok) {
  const double n = floor(L + 0.5);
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

int32_t lpsd_checked_plan(const double *L, int32_t nf, int32_t nx) {
  /* A plan outside 1..nx would index past the data: refused before
     anything is taken. */
  if (nf > 0 && lpsd_plan_error(L, nf, nx) >= 0)
    lpsd_die("### lpsd: segment length outside 1..nx");
  int32_t nmax = 1;
  for (int32_t j = 0; j < nf; ++j) {
    const int32_t n = lpsd_nfft(L[j], nx, NULL);
    if (n > nmax) nmax = n;
  }
  return nmax;
}

int32_t lpsd_workers(int32_t nthreads, int32_t nf) {
  int32_t nworkers = nthreads < 1 ? 1 : nthreads;
  if (nworkers > nf) nworkers = nf > 0 ? nf : 1;
  return nworkers;
}

void lpsd_job_setup(lpsd_job *job, const double *x, const double *m, const double *L, int32_t nx,
                    int32_t nf, int32_t fs, int32_t wintype, double psll) {
  memset(job, 0, sizeof *job);
  specwin *p = &job->props;
  job->win_no = set_window(&p->win_alpha, wintype, psll, p->name, &p->psll, &p->rov, &p->nenbw,
                           &p->w3db, &p->flatness);
  if (job->win_no < -9) lpsd_die("### Error creating window. Call to set_window failed.");
  job->x = x;
  job->m = m;
  job->L = L;
  job->nx = nx;
  job->nf = nf;
  job->fs = (double)fs;
}

/* ---------------------------------------------------------------------------
 * The estimator
 * ------------------------------------------------------------------------- */

namespace {

struct ParallelCtx {
  const lpsd_job *job;
  lpsd_workspace *ws;
};

int run_chunk(void *ctx, int32_t worker, int32_t j0, int32_t j1) {
  ParallelCtx *p = (ParallelCtx *)ctx;
  return lpsd_bins(p->job, &p->ws[worker], j0, j1);
}

}  // namespace

void lpsd(double **enbw, double **S, double **Sxx, const double *x, const double *f,
          const double *r, const double *m, const double *L, int32_t fs, int32_t nx,
          int32_t nf, int32_t wintype, double psll) {
  lpsd_threads(enbw, S, Sxx, x, f, r, m, L, fs, nx, nf, wintype, psll, 1);
}

void lpsd_threads(double **enbw, double **S, double **Sxx, const double *x, const double *f,
                  const double *r, const double *m, const double *L, int32_t fs, int32_t nx,
                  int32_t nf, int32_t wintype, double psll, int32_t nthreads) {
  (void)f;
  (void)r;

  const int32_t nmax = lpsd_checked_plan(L, nf, nx);
  const int32_t nworkers = lpsd_workers(nthreads, nf);

  /* Working storage, all from the host and all taken before any worker
     starts: an error below leaves nothing for lpsd to release.  Per worker
     a sine kernel, a cosine kernel and a window buffer, each of the plan's
     longest segment (at most nx, at least 1 so that nx = 0 is no failure).
     One worker keeps its record on the stack: the one-thread call takes
     exactly these three blocks. */
  lpsd_workspace one;
  lpsd_workspace *ws = &one;
  if (nworkers > 1) {
    ws = (lpsd_workspace *)mxCalloc((size_t)nworkers, sizeof(lpsd_workspace));
    if (ws == NULL) lpsd_die("### error allocating exponent memory");
  }
  double **buf = NULL;
  double *bufs_one[3];
  if (nworkers > 1) {
    buf = (double **)mxCalloc((size_t)nworkers * 3, sizeof(double *));
    if (buf == NULL) lpsd_die("### error allocating exponent memory");
  } else {
    buf = bufs_one;
  }
  /* Every buffer is written before it is read (window, then kernels, for
     samples 0..nfft-1 of each frequency); with several workers they are
     not cleared first, so that each worker touches its own pages itself
     instead of the calling thread clearing all of them in turn. */
  for (int32_t t = 0; t < nworkers; ++t)
    for (int k = 0; k < 3; ++k) {
      buf[3 * t + k] = (double *)(nworkers > 1 ? mxMalloc((size_t)nmax * sizeof(double))
                                               : mxCalloc((size_t)nmax, sizeof(double)));
      if (buf[3 * t + k] == NULL) lpsd_die("### error allocating exponent memory");
    }

  lpsd_job job;
  lpsd_job_setup(&job, x, m, L, nx, nf, fs, wintype, psll);
  job.enbw = *enbw;
  job.S = *S;
  job.Sxx = *Sxx;
  for (int32_t t = 0; t < nworkers; ++t)
    lpsd_workspace_init(&ws[t], &job, buf[3 * t], buf[3 * t + 1], buf[3 * t + 2]);

  /* Workers only compute; every thread has ended when this returns. */
  ParallelCtx ctx = {&job, ws};
  const int rc = platform_parallel_for(nf, lpsd_chunk_size(nf, nworkers), nworkers, run_chunk, &ctx);
  if (rc != 0) lpsd_die("### Error creating window. Call to makewin failed.");
  mexPrintf("\n");

  for (int32_t t = 0; t < nworkers; ++t)
    for (int k = 0; k < 3; ++k) mxFree(buf[3 * t + k]);
  if (nworkers > 1) {
    mxFree(buf);
    mxFree(ws);
  }
}

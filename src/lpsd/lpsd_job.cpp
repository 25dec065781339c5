/*
 * The job and the one-channel work of the LPSD cores (lpsd_job.h).  Each
 * frequency depends only on the data, its own plan entries and the window
 * of its length, so frequencies can be computed in any order and on any
 * thread with the same bits.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd_job.h"

#include "lpsd.h"

#include <string.h>

#include "lpsd_sums.h"
#include "specwin_internal.h"

namespace {

/* 2pi as a double, the constant of the phase step. */
const double kTwoPi = 6.283185307179586;

} /* namespace */

int lpsd_job_setup(lpsd_job *job, const double *x, const double *m, const double *L, int32_t nx,
                   int32_t nf, int32_t fs, int32_t wintype, double psll) {
  memset(job, 0, sizeof *job);
  specwin *p = &job->props;
  job->win_no = set_window(&p->win_alpha, wintype, psll, p->name, &p->psll, &p->rov, &p->nenbw,
                           &p->w3db, &p->flatness);
  if (job->win_no < -9) return -1;
  job->x = x;
  job->m = m;
  job->L = L;
  job->nx = nx;
  job->nf = nf;
  job->fs = (double)fs;
  return 0;
}

void lpsd_workspace_init(lpsd_workspace *ws, const lpsd_job *job, double *sk, double *ck,
                         double *wbuf) {
  ws->sk = sk;
  ws->ck = ck;
  ws->wbuf = wbuf;
  ws->w = job->props;
  ws->w.win = NULL;
  ws->have = 0;
}

int32_t lpsd_bin_setup(const lpsd_job *job, lpsd_workspace *ws, int32_t j, double *sk, double *ck) {
  const int32_t nfft = (int32_t)lpsd_segment_length(job->L[j]);
  if (nfft != ws->have) {
    ws->w.nfft = nfft;
    ws->w.win = NULL;
    if (makewin_into(&ws->w, 0, job->win_no, ws->wbuf) != 0) {
      ws->have = 0;
      return 0;
    }
    ws->have = nfft;
  }
  const double phi = (kTwoPi * job->m[j]) / job->L[j];
  lpsd_kernels(ws->wbuf, nfft, phi, sk, ck);
  return nfft;
}

double lpsd_bin_gain(const lpsd_job *job, const lpsd_workspace *ws, int32_t nfft, const double *sk,
                     const double *ck) {
  if (job->detrend == 0) return 1.0;
  return lpsd_detrend_gain(sk, ck, nfft, job->detrend, ws->w.ws2);
}

void lpsd_scale(double sum, int32_t nseg, double fs, double ws1, double ws2, double *S,
                double *Sxx) {
  const double A = (2.0 * sum) / (double)nseg;
  *Sxx = (A / fs) / ws2;
  *S = A / (ws1 * ws1);
}

double lpsd_enbw(double fs, double ws1, double ws2) { return (fs * ws2) / (ws1 * ws1); }

int lpsd_bins(const lpsd_job *job, lpsd_workspace *ws, int32_t j0, int32_t j1) {
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t nfft = lpsd_bin_setup(job, ws, j, ws->sk, ws->ck);
    if (nfft == 0) return -1;
    const int32_t nseg = lpsd_segments(nfft, job->nx, job->overlap);
    const double sum =
        lpsd_job_options(job)
            ? lpsd_segment_sums_detrended(job->x, nfft, nseg, lpsd_step(nfft, job->overlap),
                                          job->detrend, ws->sk, ws->ck, LPSD_SUMS_AUTO)
            : lpsd_segment_sums(job->x, nfft, nseg, ws->sk, ws->ck, LPSD_SUMS_AUTO);
    if (job->nav) job->nav[j] = (double)nseg;
    if (job->gain) job->gain[j] = lpsd_bin_gain(job, ws, nfft, ws->sk, ws->ck);
    job->enbw[j] = lpsd_enbw(job->fs, ws->w.ws, ws->w.ws2);
    lpsd_scale(sum, nseg, job->fs, ws->w.ws, ws->w.ws2, &job->S[j], &job->Sxx[j]);
  }
  return 0;
}

int32_t lpsd_chunk_size(int32_t nf, int32_t nworkers) {
  /* About 16 chunks per worker: small enough to balance frequencies of
     very different cost, large enough that consecutive frequencies of one
     segment length mostly land on the same worker (one window each). */
  if (nworkers <= 1) return nf > 0 ? nf : 1;
  const int64_t c = (int64_t)nf / ((int64_t)nworkers * 16);
  return c < 1 ? 1 : (c > 64 ? 64 : (int32_t)c);
}

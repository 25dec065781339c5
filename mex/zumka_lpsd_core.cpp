/*
 * Gateway of zumka_lpsd_core:
 *
 *   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win)
 *   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads)
 *   [P, Pxx, enbw, nav] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads, opts)
 *   [P, Pxx, enbw, nav, g] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads, opts)
 *   has_fast = zumka_lpsd_core('fast')
 *
 * x the data, fs the sampling frequency (truncated to an integer), f, r, m, L
 * the frequency plan, win a window structure as zumka_specwin returns it,
 * nthreads the number of threads (0: every CPU the process may use; absent:
 * one, the seven-input call as it always was), opts a structure of options
 * (fields detrend, overlap and fast, each optional; lpsd.h), nav the number of
 * segments averaged per frequency, g the fraction of white-noise power the
 * detrending keeps at each frequency (1 without detrending; lpsd.h).
 * has_fast is 1 when the plug-in was built with the fast mode (SLEEF),
 * else 0 (opts.fast then takes the exact path).
 * Every input is checked before lpsd runs (gw_lpsd_inputs.cpp); each refusal
 * ends the call with a "### " message.
 *
 * Plain C style on purpose: mexErrMsgIdAndTxt (which never returns) may
 * leave this function without unwinding it, so nothing here owns anything
 * that needs a destructor, and all working storage comes from the host
 * (mxCalloc, mxMalloc; the host releases it).  Errors are raised under
 * "zumka:lpsd_core:<what>".
 */
#include <stdlib.h>

#include "lpsd.h"
#include "gw_lpsd_inputs.h"
#include "mex_api.h"

namespace {

const char *const kVersion = "1.0";

ZUMKA_NORETURN void print_usage(const char *version) {
  gw_lpsd_print("zumka_lpsd_core version %s\n", version);
  gw_lpsd_print("  usage:    function [P, Pxx, enbw] = zumka_lpsd_core(x, f, r, m, L); \n");
  gw_lpsd_die("usage", "### incorrect usage");
}

} /* namespace */

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  gw_lpsd_serve("lpsd_core", nrhs, prhs);
  if (gw_lpsd_fast_query(nlhs, plhs, nrhs, prhs)) return;
  if (gw_lpsd_stats_query(nlhs, plhs, nrhs, prhs)) return;

  /* 1. Counts. */
  if (nrhs < 7 || nrhs > 9 || !(nlhs == 3 || (nrhs == 9 && (nlhs == 4 || nlhs == 5))))
    print_usage(kVersion);

  /* 2. Data, sampling frequency and plan. */
  gw_lpsd_check_classes(prhs, 0);
  const int32_t nx = gw_lpsd_count(mxGetNumberOfElements(prhs[0]), "x");
  const int32_t nf = gw_lpsd_count(mxGetNumberOfElements(prhs[2]), "f");
  const double *x = mxGetPr(prhs[0]);
  const double *m = mxGetPr(prhs[4]);
  const double *L = mxGetPr(prhs[5]);
  gw_lpsd_print("*** nx = %d, nf = %d\n", nx, nf);

  /* 8th input: threads, 0 for every CPU the process may use; never more
     than there are frequencies. */
  const int32_t nthreads = nrhs >= 8 ? gw_lpsd_threads(prhs[7], nf) : 1;
  lpsd_options opts = {0, 0.0, 0};
  if (nrhs == 9) gw_lpsd_options(prhs[8], &opts);
  const int32_t fs = gw_lpsd_fs(prhs[1]);
  gw_lpsd_plan(prhs[4], prhs[5], nf, nx);

  /* 3.-5. Window structure: name, psll and type code. */
  gw_lpsd_window w;
  gw_lpsd_read_window(prhs[6], &w);

  /* 6. Results.  At least one element each: a zero-length request must not
     look like a failed allocation. */
  const size_t nres = nf > 0 ? (size_t)nf : 1;
  double *S = (double *)mxCalloc(nres, sizeof(double));
  if (S == NULL) gw_lpsd_die("outOfMemory", "### error allocating S memory");
  double *Sxx = (double *)mxCalloc(nres, sizeof(double));
  if (Sxx == NULL) gw_lpsd_die("outOfMemory", "### error allocating Sxx memory");
  double *enbw = (double *)mxCalloc(nres, sizeof(double));
  if (enbw == NULL) gw_lpsd_die("outOfMemory", "### error allocating enbw memory");
  double *nav = NULL;
  if (nrhs == 9) {
    nav = (double *)mxCalloc(nres, sizeof(double));
    if (nav == NULL) gw_lpsd_die("outOfMemory", "### error allocating nav memory");
  }
  double *gain = NULL;
  if (nlhs == 5) {
    gain = (double *)mxCalloc(nres, sizeof(double));
    if (gain == NULL) gw_lpsd_die("outOfMemory", "### error allocating g memory");
  }

  /* 7. The estimator.  Its working storage, all from the host and all
     taken before any worker starts (the host releases it when an error
     ends the call, with no worker running).  Per worker a sine kernel, a
     cosine kernel and a window buffer of at most a block of samples each,
     and the running sums of long segments, as lpsd_storage sizes them
     (none grows with nx or the thread count; at least 1 double each, so
     that nx = 0 is no failure).  One worker keeps its record on the stack:
     the one-thread call takes exactly these four blocks. */
  gw_lpsd_print("*** starting lpsd_core...\n");
  const int32_t nmax = gw_lpsd_longest_segment(L, nf, nx);
  const int32_t nworkers = lpsd_workers(nthreads, nf);
  size_t sizes[LPSD_BLOCKS];
  gw_lpsd_check_status(lpsd_storage(nx, nmax, nrhs == 9 ? &opts : NULL, sizes));
  void *records = NULL;
  double *blocks_one[LPSD_BLOCKS];
  double **blocks = blocks_one;
  if (nworkers > 1) {
    records = gw_lpsd_storage((size_t)nworkers, lpsd_record_bytes(), 1);
    blocks = (double **)gw_lpsd_storage((size_t)nworkers * LPSD_BLOCKS, sizeof(double *), 1);
  }
  /* Every block is written before it is read (window, then kernels, for
     samples 0..nfft-1 of each frequency); with several workers they are
     not cleared first, so that each worker touches its own pages itself
     instead of this thread clearing all of them in turn. */
  const int32_t nblocks = nworkers * LPSD_BLOCKS;
  for (int32_t b = 0; b < nblocks; ++b)
    blocks[b] = (double *)gw_lpsd_storage(sizes[b % LPSD_BLOCKS], sizeof(double), nworkers == 1);
  /* The calling thread polls the host's interrupt while it works; on one
     every worker is joined before the call ends as the host's interrupt. */
  const lpsd_poll poll = gw_lpsd_poll();
  gw_lpsd_check_status(lpsd_threads_poll(enbw, S, Sxx, nav, gain, x, m, L, fs, nx, nf, w.wintype,
                                         w.psll, nrhs == 9 ? &opts : NULL, nworkers, records,
                                         blocks, &poll));
  gw_lpsd_done();
  gw_lpsd_print("\n");
  for (int32_t b = 0; b < nblocks; ++b) mxFree(blocks[b]);
  if (nworkers > 1) {
    mxFree(blocks);
    mxFree(records);
  }

  /* 8. Outputs: nf x 1 columns, in the order S, Sxx, enbw (and nav, g). */
  const double *results[5] = {S, Sxx, enbw, nav, gain};
  for (int o = 0; o < nlhs; ++o) {
    plhs[o] = mxCreateDoubleMatrix((size_t)nf, 1, mxREAL);
    double *out = mxGetPr(plhs[o]);
    for (int32_t j = 0; j < nf; ++j) out[j] = results[o][j];
  }

  /* 9. */
  mxFree(enbw);
  mxFree(S);
  mxFree(Sxx);
  if (nav) mxFree(nav);
  if (gain) mxFree(gain);
}

/*
 * Gateway of zumka_lpsd_core:
 *
 *   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win)
 *   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads)
 *   [P, Pxx, enbw, nav] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads, opts)
 *   [P, Pxx, enbw, nav, g, tone] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads, opts)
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

#include "gw_lpsd_inputs.h"
#include "lpsd.h"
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
  if (gw_lpsd_stream_query(nlhs, plhs, nrhs, prhs, 0)) return;
  if (nrhs < 7 || nrhs > 9 || !(nlhs == 3 || (nrhs == 9 && nlhs >= 4 && nlhs <= 6)))
    print_usage(kVersion);

  /* Data, plan, threads, options, sampling frequency and window. */
  gw_lpsd_check_classes(prhs, 0);
  const int32_t nx = gw_lpsd_count(mxGetNumberOfElements(prhs[0]), "x");
  const int32_t nf = gw_lpsd_count(mxGetNumberOfElements(prhs[2]), "f");
  gw_lpsd_print("*** nx = %d, nf = %d\n", nx, nf);
  gw_lpsd_call c;
  gw_lpsd_read(&c, 0, mxGetPr(prhs[0]), nx, 1, nf, nrhs, prhs);
  gw_lpsd_read_window(&c, prhs[6]);

  /* Results, S, Sxx, enbw (and nav, g), at least one element each: a
     zero-length request must not look like a failed allocation. */
  const size_t nres = nf > 0 ? (size_t)nf : 1;
  static const char *const kNames[6] = {"S", "Sxx", "enbw", "nav", "g", "tone"};
  double *res[6] = {NULL, NULL, NULL, NULL, NULL, NULL};
  const int nres_arrays = nrhs == 9 ? (nlhs > 4 ? nlhs : 4) : 3; /* nav with opts, g, tone */
  for (int o = 0; o < nres_arrays; ++o)
    if ((res[o] = (double *)mxCalloc(nres, sizeof(double))) == NULL)
      gw_lpsd_fail("outOfMemory", "### error allocating %s memory", kNames[o]);

  gw_lpsd_print("*** starting lpsd_core...\n");
  const lpsd_outputs out = {res[2], res[0], res[1], NULL, NULL, res[3], res[4], res[5]};
  gw_lpsd_run(&c.rq, &out, gw_lpsd_workspace(&c.rq));

  /* Outputs: nf x 1 columns, in the order S, Sxx, enbw (and nav, g, tone). */
  for (int o = 0; o < nlhs; ++o) {
    plhs[o] = mxCreateDoubleMatrix((size_t)nf, 1, mxREAL);
    double *v = mxGetPr(plhs[o]);
    for (int32_t j = 0; j < nf; ++j) v[j] = res[o][j];
  }
  const int release[6] = {2, 0, 1, 3, 4, 5}; /* enbw, S, Sxx, nav, g, tone */
  for (int o : release)
    if (res[o]) mxFree(res[o]);
}

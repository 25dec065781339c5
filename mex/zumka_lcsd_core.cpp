/*
 * Gateway of zumka_lcsd_core:
 *
 *   [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win)
 *   [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads)
 *   [S, Sxx, enbw, nav] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads, opts)
 *   [S, Sxx, enbw, nav, g, tone] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads, opts)
 *   has_fast = zumka_lcsd_core('fast')
 *
 * With a field pairs in opts (a P x 2 matrix of channels 1..C, a pair a
 * row) S and Sxx are nf x P instead, column p the entries (:, a, b) of the
 * full results for the pair (a, b) of row p, bit for bit: the storage and
 * the time of the products then grow with P, not with C * C (real when
 * every pair is a channel with itself).
 *
 * X an nx x C matrix, one channel per column; fs, f, r, m, L, win and
 * nthreads, and opts, nav and g, as for zumka_lpsd_core (gw_lpsd_inputs.cpp
 * reads them the same way).  S and Sxx are nf x C x C: the power-spectrum and density scalings
 * of the cross-spectra, (j, a, b) from conj(X_a) .* X_b; complex where
 * C > 1, real for C = 1.  enbw is nf x 1.  Every input, and the size of
 * the outputs, is checked before any work; each refusal ends the call with
 * a "### " message.
 *
 * The outputs are made before the core runs and the core writes into them
 * (their pointers taken on this thread): no second copy of results that
 * may be large.  When the call ends in an error after the core has run,
 * the host discards them.  The core's working storage comes from the host
 * (mxCalloc; the host releases it on an error).  Errors are raised under
 * "zumka:lcsd_core:<what>".
 */
#include <stdint.h>
#include <stdlib.h>

#include "gw_args.h"
#include "gw_lpsd_inputs.h"
#include "lpsd.h"
#include "mex_api.h"

namespace {

const char *const kVersion = "1.0";

ZUMKA_NORETURN void print_usage(const char *version) {
  gw_lpsd_print("zumka_lcsd_core version %s\n", version);
  gw_lpsd_print(
      "  usage:    function [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads); "
      "\n");
  gw_lpsd_die("usage", "### incorrect usage");
}

/* Ends the call unless the two results fit in what the process can
   take: nf x C x C arrays (complex for C > 1), or nf x P with P pairs
   (complex unless every pair is on the diagonal), and as much again for
   the host's copies as it takes them over; that much is then set aside
   from what the working storage may use. */
void check_output_size(int32_t nf, int32_t nch, int32_t npairs, int real_pairs) {
  const double limit = gw_lpsd_memory_limit();
  double bytes;
  if (npairs > 0) {
    const double parts = real_pairs ? 1.0 : 2.0;
    bytes = 2.0 * (double)nf * (double)npairs * parts * sizeof(double);
    if (2.0 * bytes > limit)
      gw_lpsd_fail("tooLarge",
                   "### the outputs need %.4g GB (S and Sxx, nf x P = %d x %d%s) and as much again "
                   "as they are handed over; at most %.4g GB can be allocated.",
                   bytes / 1e9, nf, npairs, real_pairs ? "" : " complex", limit / 1e9);
  } else {
    const double parts = nch > 1 ? 2.0 : 1.0;
    bytes = 2.0 * (double)nf * (double)nch * (double)nch * parts * sizeof(double);
    if (2.0 * bytes > limit)
      gw_lpsd_fail("tooLarge",
                   "### the outputs need %.4g GB (S and Sxx, nf x C x C = %d x %d x %d%s) and as "
                   "much again as they are handed over; at most %.4g GB can be allocated.",
                   bytes / 1e9, nf, nch, nch, nch > 1 ? " complex" : "", limit / 1e9);
  }
  gw_lpsd_reserve(2.0 * bytes);
}

/* An nf x C x C double array in output slot o (nf x P with P pairs), its
   parts in re and im (im null for real results). */
void make_output(mxArray *plhs[], int o, int32_t nf, int32_t nch, int32_t npairs, int real_pairs,
                 double **re, double **im) {
  const bool complex = npairs > 0 ? !real_pairs : nch > 1;
  if (npairs > 0) {
    plhs[o] = mxCreateDoubleMatrix((size_t)nf, (size_t)npairs, complex ? mxCOMPLEX : mxREAL);
  } else {
    const mwSize dims[3] = {(mwSize)nf, (mwSize)nch, (mwSize)nch};
    plhs[o] = mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, complex ? mxCOMPLEX : mxREAL);
  }
  *re = mxGetPr(plhs[o]);
  *im = complex ? mxGetPi(plhs[o]) : NULL;
}

} /* namespace */

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  gw_lpsd_serve("lcsd_core", nrhs, prhs);
  if (gw_lpsd_fast_query(nlhs, plhs, nrhs, prhs)) return;
  if (gw_lpsd_stats_query(nlhs, plhs, nrhs, prhs)) return;
  if (gw_lpsd_stream_query(nlhs, plhs, nrhs, prhs, 1)) return;
  if (nrhs < 7 || nrhs > 9 || !(nlhs == 3 || (nrhs == 9 && nlhs >= 4 && nlhs <= 6)))
    print_usage(kVersion);

  /* Data: a real nx x C matrix with nx, C >= 1; then the plan, threads,
     options, pairs, sampling frequency, the outputs' size and the window. */
  if (!gw_is_real_double(prhs[0]) || mxGetNumberOfDimensions(prhs[0]) != 2)
    gw_lpsd_die("badInput",
                "### input 1 (X) must be a real double matrix, nx x C (one channel per column).");
  gw_lpsd_check_classes(prhs, 1);
  const int32_t nx = gw_lpsd_count(mxGetM(prhs[0]), "a column of X");
  const int32_t nch = gw_lpsd_count(mxGetN(prhs[0]), "a row of X");
  const int32_t nf = gw_lpsd_count(mxGetNumberOfElements(prhs[2]), "f");
  gw_lpsd_print("*** nx = %d, nf = %d, channels = %d\n", nx, nf, nch);
  if (nx == 0) gw_lpsd_die("badData", "### X has no rows: nx must be at least 1.");
  if (nch == 0) gw_lpsd_die("badData", "### X has no columns: there must be at least one channel.");
  gw_lpsd_call c;
  gw_lpsd_read(&c, 1, mxGetPr(prhs[0]), nx, nch, nf, nrhs, prhs);
  check_output_size(nf, nch, c.pairs.n, c.real_pairs);
  gw_lpsd_read_window(&c, prhs[6]);

  /* The working storage, checked against the machine's memory before any
     of it or of the outputs is made (none for a call without
     frequencies); the outputs, into which the core writes. */
  const size_t bytes = gw_lpsd_workspace(&c.rq);
  lpsd_outputs out = {NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL};
  make_output(plhs, 0, nf, nch, c.pairs.n, c.real_pairs, &out.S, &out.S_im);
  make_output(plhs, 1, nf, nch, c.pairs.n, c.real_pairs, &out.Sxx, &out.Sxx_im);
  double **columns[4] = {&out.enbw, &out.nav, &out.gain, &out.tone};
  for (int o = 2; o < nlhs; ++o) {
    plhs[o] = mxCreateDoubleMatrix((size_t)nf, 1, mxREAL);
    *columns[o - 2] = mxGetPr(plhs[o]);
  }

  gw_lpsd_print("*** starting lcsd_core...\n");
  if (nf > 0)
    gw_lpsd_run(&c.rq, &out, bytes);
  else
    gw_lpsd_print("\n");
  if (c.pairs.ab) mxFree((void *)c.pairs.ab);
}

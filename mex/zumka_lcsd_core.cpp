/*
 * Gateway of zumka_lcsd_core:
 *
 *   [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win)
 *   [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads)
 *   [S, Sxx, enbw, nav] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads, opts)
 *   [S, Sxx, enbw, nav, g] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads, opts)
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

#include "platform_memory.h"
#include "gw_args.h"
#include "lpsd.h"
#include "gw_lpsd_inputs.h"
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

/* What the host's memory allows a call, in bytes. */
double memory_limit(void) {
  const double have = platform_physical_memory();
  return have > 0.0 && have < (double)SIZE_MAX ? have : (double)SIZE_MAX;
}

/* Ends the call unless the two results fit in the machine's memory:
   nf x C x C arrays (complex for C > 1), or nf x P with P pairs (complex
   unless every pair is on the diagonal). */
void check_output_size(int32_t nf, int32_t nch, int32_t npairs, int real_pairs) {
  const double limit = memory_limit();
  if (npairs > 0) {
    const double parts = real_pairs ? 1.0 : 2.0;
    const double bytes = 2.0 * (double)nf * (double)npairs * parts * sizeof(double);
    if (bytes > limit)
      gw_lpsd_fail("tooLarge",
                   "### the outputs need %.4g GB (S and Sxx, nf x P = %d x %d%s); at most %.4g GB "
                   "can be allocated.",
                   bytes / 1e9, nf, npairs, real_pairs ? "" : " complex", limit / 1e9);
    return;
  }
  const double parts = nch > 1 ? 2.0 : 1.0;
  const double bytes = 2.0 * (double)nf * (double)nch * (double)nch * parts * sizeof(double);
  if (bytes > limit)
    gw_lpsd_fail("tooLarge",
                 "### the outputs need %.4g GB (S and Sxx, nf x C x C = %d x %d x %d%s); at most "
                 "%.4g GB can be allocated.",
                 bytes / 1e9, nf, nch, nch, nch > 1 ? " complex" : "", limit / 1e9);
}

/* Ends the call unless the working storage of nworkers workers fits in the
   machine's memory, before any of it is taken. */
void check_storage_size(size_t first_bytes, const size_t sizes[LPSD_CROSS_BLOCKS], int32_t nworkers,
                        int32_t nch) {
  double per = 0.0;
  for (int k = 0; k < LPSD_CROSS_BLOCKS; ++k) per += (double)sizes[k] * sizeof(double);
  const double bytes = (double)first_bytes + (double)nworkers * (per + LPSD_CROSS_BLOCKS * 8.0);
  const double limit = memory_limit();
  if (bytes > limit)
    gw_lpsd_fail("tooLarge",
                 "### the working storage needs %.4g GB (%d threads, %d channels); at most %.4g GB "
                 "can be allocated.",
                 bytes / 1e9, nworkers, nch, limit / 1e9);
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

  /* Counts. */
  if (nrhs < 7 || nrhs > 9 || !(nlhs == 3 || (nrhs == 9 && (nlhs == 4 || nlhs == 5))))
    print_usage(kVersion);

  /* Data: a real nx x C matrix with nx, C >= 1; then fs and the plan. */
  if (!gw_is_real_double(prhs[0]) || mxGetNumberOfDimensions(prhs[0]) != 2)
    gw_lpsd_die("badInput",
                "### input 1 (X) must be a real double matrix, nx x C (one channel per column).");
  gw_lpsd_check_classes(prhs, 1);
  const int32_t nx = gw_lpsd_count(mxGetM(prhs[0]), "a column of X");
  const int32_t nch = gw_lpsd_count(mxGetN(prhs[0]), "a row of X");
  const int32_t nf = gw_lpsd_count(mxGetNumberOfElements(prhs[2]), "f");
  const double *x = mxGetPr(prhs[0]);
  const double *m = mxGetPr(prhs[4]);
  const double *L = mxGetPr(prhs[5]);
  gw_lpsd_print("*** nx = %d, nf = %d, channels = %d\n", nx, nf, nch);
  if (nx == 0) gw_lpsd_die("badData", "### X has no rows: nx must be at least 1.");
  if (nch == 0) gw_lpsd_die("badData", "### X has no columns: there must be at least one channel.");

  const int32_t nthreads = nrhs >= 8 ? gw_lpsd_threads(prhs[7], nf) : 1;
  lpsd_options opts = {0, 0.0, 0};
  if (nrhs == 9) gw_lpsd_options(prhs[8], &opts);
  int32_t *ab = NULL;
  int real_pairs = 1;
  const int32_t npairs = nrhs == 9 ? gw_lpsd_pairs(prhs[8], nch, &ab, &real_pairs) : 0;
  const lpsd_pairs pairs = {npairs, ab};
  const int32_t fs = gw_lpsd_fs(prhs[1]);
  gw_lpsd_plan(prhs[4], prhs[5], nf, nx);
  check_output_size(nf, nch, npairs, real_pairs);

  /* Window structure: name, psll and type code. */
  gw_lpsd_window w;
  gw_lpsd_read_window(prhs[6], &w);

  /* The sizes of the core's working storage, checked against the
     machine's memory before any storage or output is made (none for a
     call without frequencies). */
  int32_t nworkers = 0;
  size_t first_bytes = 0, sizes[LPSD_CROSS_BLOCKS];
  if (nf > 0) {
    const int32_t nmax = gw_lpsd_longest_segment(L, nf, nx);
    nworkers = lpsd_workers(nthreads, nf);
    gw_lpsd_check_status(lpsd_cross_storage_pairs(nx, nch, nworkers, nmax, nrhs == 9 ? &opts : NULL,
                                                  &pairs, &first_bytes, sizes));
    check_storage_size(first_bytes, sizes, nworkers, nch);
  }

  /* Outputs, in the order S, Sxx, enbw. */
  double *S_re, *S_im, *Sxx_re, *Sxx_im;
  make_output(plhs, 0, nf, nch, npairs, real_pairs, &S_re, &S_im);
  make_output(plhs, 1, nf, nch, npairs, real_pairs, &Sxx_re, &Sxx_im);
  plhs[2] = mxCreateDoubleMatrix((size_t)nf, 1, mxREAL);
  double *enbw = mxGetPr(plhs[2]);
  double *nav = NULL;
  double *gain = NULL;
  if (nlhs >= 4) {
    plhs[3] = mxCreateDoubleMatrix((size_t)nf, 1, mxREAL);
    nav = mxGetPr(plhs[3]);
  }
  if (nlhs == 5) {
    plhs[4] = mxCreateDoubleMatrix((size_t)nf, 1, mxREAL);
    gain = mxGetPr(plhs[4]);
  }

  /* The core's working storage, all from the host and all taken before
     any worker starts: the first block (the workers' records, then the
     channels side by side), the table of the workers' blocks, and six
     blocks per worker, none of which grows with nx (lpsd.h); a call
     without frequencies takes none. */
  gw_lpsd_print("*** starting lcsd_core...\n");
  if (nf == 0) {
    gw_lpsd_print("\n");
    if (ab) mxFree(ab);
    return;
  }
  void *block = gw_lpsd_storage(first_bytes, 1, 1);
  double **blocks =
      (double **)gw_lpsd_storage((size_t)nworkers * LPSD_CROSS_BLOCKS, sizeof(double *), 1);
  for (int32_t t = 0; t < nworkers; ++t)
    for (int k = 0; k < LPSD_CROSS_BLOCKS; ++k)
      blocks[LPSD_CROSS_BLOCKS * t + k] = (double *)gw_lpsd_storage(sizes[k], sizeof(double), 1);
  /* The calling thread polls the host's interrupt (as zumka_lpsd_core). */
  const lpsd_poll poll = gw_lpsd_poll();
  gw_lpsd_check_status(lpsd_cross_threads_pairs(
      enbw, S_re, S_im, Sxx_re, Sxx_im, nav, gain, x, nx, nch, m, L, fs, nf, w.wintype, w.psll,
      nrhs == 9 ? &opts : NULL, &pairs, nworkers, block, blocks, &poll));
  gw_lpsd_done();
  gw_lpsd_print("\n");
  for (int32_t b = 0; b < nworkers * LPSD_CROSS_BLOCKS; ++b) mxFree(blocks[b]);
  if (ab) mxFree(ab);
  mxFree(blocks);
  mxFree(block);
}

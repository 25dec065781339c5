/*
 * Gateway of zumka_lpsd_core:
 *
 *   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win)
 *   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads)
 *
 * x the data, fs the sampling frequency (truncated to an integer), f, r, m, L
 * the frequency plan, win a window structure as zumka_specwin returns it,
 * nthreads the number of threads (0: every CPU the process may use; absent:
 * one, the seven-input call as it always was).
 * Every input is checked before lpsd runs; each refusal ends the call with a
 * "### " message.
 *
 * Plain C style on purpose: mexErrMsgTxt (which never returns) may leave
 * this function without unwinding it, so nothing here owns anything that needs a destructor, and
 * all working storage comes from mxCalloc (the host releases it).
 */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gateway_util.h"
#include "lpsd.h"
#include "mex_api.h"
#include "parallel_for.h"
#include "window_code.h"

namespace {

const char *const kVersion = "1.0";

/* Room of the window name: 99 characters and the terminator. */
const int kNameLen = 100;

/* Longest message below, with room for the numbers in it. */
const int kMsgLen = 256;

/* mexErrMsgTxt does not return; not every host's header says so. */
ZUMKA_NORETURN void die(const char *msg) {
  mexErrMsgTxt(msg);
  abort();
}

ZUMKA_NORETURN void print_usage(const char *version) {
  mexPrintf("zumka_lpsd_core version %s\n", version);
  mexPrintf("  usage:    function [P, Pxx, enbw] = zumka_lpsd_core(x, f, r, m, L); \n");
  die("### incorrect usage");
}

/* Ends the call with a formatted message.  The text is kept in static
   storage: it must outlive this function whichever way the host ends the
   call, and it owns nothing to release. */
ZUMKA_NORETURN ZUMKA_PRINTF(1, 2) void fail(const char *fmt, ...) {
  static char msg[kMsgLen];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, kMsgLen, fmt, ap);
  va_end(ap);
  die(msg);
}

/* Most threads a call may ask for. */
const double kMaxThreads = 1024.0;

/* Inputs 1 to 6 by position, as the messages name them. */
const char *const kInputName[6] = {"x", "fs", "f", "r", "m", "L"};

}  // namespace

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  /* 1. Counts. */
  if ((nrhs != 7 && nrhs != 8) || nlhs != 3) print_usage(kVersion);

  /* 2. Data, sampling frequency and plan. */
  for (int i = 0; i < 6; ++i)
    if (!zg_is_real_double(prhs[i]))
      fail("### input %d (%s) must be a real double array.", i + 1, kInputName[i]);
  const size_t nx_elems = mxGetNumberOfElements(prhs[0]);
  const size_t nf_elems = mxGetNumberOfElements(prhs[2]);
  if (nx_elems > 2147483647u) fail("### x has more than 2147483647 values.");
  if (nf_elems > 2147483647u) fail("### f has more than 2147483647 values.");
  const double *x = mxGetPr(prhs[0]);
  const int32_t nx = (int32_t)nx_elems;
  const double *f = mxGetPr(prhs[2]);
  const int32_t nf = (int32_t)nf_elems;
  const double *r = mxGetPr(prhs[3]);
  const double *m = mxGetPr(prhs[4]);
  const double *L = mxGetPr(prhs[5]);
  mexPrintf("*** nx = %d, nf = %d\n", nx, nf);

  /* 8th input: threads, 0 for every CPU the process may use; never more
     than there are frequencies. */
  int32_t nthreads = 1;
  if (nrhs == 8) {
    const mxArray *t = prhs[7];
    if (!zg_is_real_double(t) || mxGetNumberOfElements(t) != 1)
      die("### input 8 (nthreads) must be a real double scalar.");
    const double v = mxGetPr(t)[0];
    if (!(v >= 0.0 && v <= kMaxThreads) || v != floor(v))
      fail("### nthreads = %g: it must be 0 (every available CPU) or a whole number from 1 to "
           "%d.",
           v, (int)kMaxThreads);
    nthreads = v == 0.0 ? zk_available_cpus() : (int32_t)v;
    if (nthreads > nf) nthreads = nf > 0 ? nf : 1;
    mexPrintf("*** threads: %d\n", nthreads);
  }

  double fs_value = 0.0;
  if (!zg_first_double(prhs[1], &fs_value)) fail("### fs is empty.");
  if (isnan(fs_value)) fail("### fs is not a number.");
  int32_t fs = 0;
  if (!zg_trunc_int32(fs_value, &fs) && fs_value > 0)
    fail("### fs = %g is too large: after truncation toward zero it must fit a 32-bit integer.",
         fs_value);
  if (fs < 1)
    fail("### fs = %g is below 1 after truncation toward zero; it must be at least 1.",
         fs_value);

  if (mxGetNumberOfElements(prhs[4]) < nf_elems)
    fail("### m has %d values, fewer than the %d frequencies of f.",
         (int)mxGetNumberOfElements(prhs[4]), (int)nf);
  if (mxGetNumberOfElements(prhs[5]) < nf_elems)
    fail("### L has %d values, fewer than the %d frequencies of f.",
         (int)mxGetNumberOfElements(prhs[5]), (int)nf);
  const int32_t bad = lpsd_plan_error(L, nf, nx);
  if (bad >= 0) {
    if (!isfinite(L[bad]))
      fail("### L(%d) = %g is not finite; segment lengths must round to 1..nx = %d.", bad + 1,
           L[bad], nx);
    fail("### L(%d) = %g rounds to %.15g; segment lengths must round to 1..nx = %d.", bad + 1,
         L[bad], floor(L[bad] + 0.5), nx);
  }

  /* 3. Window structure. */
  const mxArray *ws = prhs[6];
  const int nfields = mxIsStruct(ws) ? mxGetNumberOfFields(ws) : 0;
  if (nfields <= 10) {
    mexPrintf("### there is something wrong with the input window structure.\n");
    mexPrintf("### It should have 11 fields; it has %d fields\n", nfields);
    die("### correct the input window structure.");
  }
  if (mxGetNumberOfElements(ws) < 1) die("### the window structure is empty.");

  /* 4. Name (field 0) and psll (field 2) of the first element. */
  const mxArray *name_field = mxGetFieldByNumber(ws, 0, 0);
  if (name_field == NULL || !mxIsChar(name_field))
    die("### the window name (field 'name') must be a character array.");
  if (mxGetNumberOfElements(name_field) > (size_t)(kNameLen - 1))
    fail("### the window name has %d characters; at most %d are allowed.",
         (int)(mxGetNumberOfElements(name_field) > 2147483647u
                   ? 2147483647u
                   : mxGetNumberOfElements(name_field)),
         kNameLen - 1);
  const char *name_string = mxArrayToString(name_field);
  if (name_string == NULL) die("### unable to read the window name.");
  char name[kNameLen];
  memset(name, 0, sizeof name);
  strncpy(name, name_string, kNameLen - 1);

  const mxArray *psll_field = mxGetFieldByNumber(ws, 0, 2);
  double psll_value = 0.0;
  if (!zg_first_double(psll_field, &psll_value))
    die("### the window psll (field 'psll') must be a non-empty real double array.");
  if (!isfinite(psll_value)) fail("### the window psll = %g is not finite.", psll_value);
  const double psll = trunc(psll_value);
  mexPrintf("*** window: %s with psll=%f\n", name, psll);

  /* 5. Window type code. */
  const int32_t wintype = window_type_code(name);
  mexPrintf("*** got window type: %d\n", wintype);

  /* 6. Results.  At least one element each: a zero-length request must not
     look like a failed allocation. */
  const size_t nres = nf > 0 ? (size_t)nf : 1;
  double *S = (double *)mxCalloc(nres, sizeof(double));
  if (S == NULL) die("### error allocating S memory");
  double *Sxx = (double *)mxCalloc(nres, sizeof(double));
  if (Sxx == NULL) die("### error allocating Sxx memory");
  double *enbw = (double *)mxCalloc(nres, sizeof(double));
  if (enbw == NULL) die("### error allocating enbw memory");

  /* 7. The estimator. */
  mexPrintf("*** starting lpsd_core...\n");
  if (nrhs == 8)
    lpsd_threads(&enbw, &S, &Sxx, x, f, r, m, L, fs, nx, nf, wintype, psll, nthreads);
  else
    lpsd(&enbw, &S, &Sxx, x, f, r, m, L, fs, nx, nf, wintype, psll);

  /* 8. Outputs: nf x 1 columns, in the order S, Sxx, enbw. */
  const double *results[3] = {S, Sxx, enbw};
  for (int o = 0; o < 3; ++o) {
    plhs[o] = mxCreateDoubleMatrix((size_t)nf, 1, mxREAL);
    double *out = mxGetPr(plhs[o]);
    for (int32_t j = 0; j < nf; ++j) out[j] = results[o][j];
  }

  /* 9. */
  mxFree(enbw);
  mxFree(S);
  mxFree(Sxx);
}

/*
 * LPSD core: power spectrum, power spectral density and equivalent noise
 * bandwidth on a caller-made frequency plan.
 *
 * For frequency j the segment length is nfft = floor(L[j] + 0.5) and the
 * bin is m[j] (both may be fractional; the phase step is 2pi * m[j] / L[j]
 * with the unrounded L[j]).  The data are cut into nx / nfft consecutive
 * segments without overlap, each is multiplied by the window and the
 * single-bin kernels, and the squared magnitudes are averaged.
 */
#ifndef ZUMKA_LPSD_H
#define ZUMKA_LPSD_H

#include <stdint.h>

#include "lpsd_bins.h"
#include "specwin.h"
#include "zumka_compat.h"

/*
 * Runs the estimator.  enbw, S and Sxx are the addresses of the caller's
 * arrays of nf doubles; element j of each is written once.  f and r belong
 * to the plan but are not read.  wintype and psll are the set_window request
 * (0..30 catalogue index, -1 flat-top choice, -2 Kaiser design).
 *
 * Runs inside a MEX call: working storage comes from mxCalloc, and the call
 * is ended with mexErrMsgTxt when
 *   - the working storage cannot be taken  ("### error allocating exponent memory"),
 *   - the plan breaks its limits, see lpsd_plan_error
 *                                          ("### lpsd: segment length outside 1..nx"),
 *   - set_window refuses the request      ("### Error creating window. Call to set_window failed."),
 *   - makewin refuses a window            ("### Error creating window. Call to makewin failed.").
 * Prints one "\n" with mexPrintf after the last frequency.
 */
void lpsd(double **enbw, double **S, double **Sxx, const double *x, const double *f,
          const double *r, const double *m, const double *L, int32_t fs, int32_t nx,
          int32_t nf, int32_t wintype, double psll);

/*
 * lpsd on up to `nthreads` threads (values below 1 count as 1, more than nf
 * as nf): the calling thread takes all storage (a kernel pair and a window
 * buffer per thread), selects the window, starts the helper threads, works
 * beside them and joins them all before it prints, ends an error or
 * returns.  The helper threads make no host call.  Every thread count gives
 * the bits of lpsd; nthreads = 1 is lpsd, storage and console included.
 */
void lpsd_threads(double **enbw, double **S, double **Sxx, const double *x, const double *f,
                  const double *r, const double *m, const double *L, int32_t fs, int32_t nx,
                  int32_t nf, int32_t wintype, double psll, int32_t nthreads);

/*
 * The segment length lpsd uses for L: floor(L + 0.5).  `ok` (may be null)
 * tells whether that length lies in 1..nx; when it does not (or L is not
 * finite) the result is 0.
 */
int32_t lpsd_nfft(double L, int32_t nx, int *ok);

/* Index of the first frequency whose segment length breaks 1..nx, or -1. */
int32_t lpsd_plan_error(const double *L, int32_t nf, int32_t nx);

/* ---------------------------------------------------------------------------
 * Steps of lpsd_threads that the multi-channel core (lcsd.cpp) shares; they
 * run on the calling thread inside a MEX call.
 * ------------------------------------------------------------------------- */

/* Ends the call with msg (mexErrMsgTxt, which does not return). */
ZUMKA_NORETURN void lpsd_die(const char *msg);

/* Ends the call ("### lpsd: segment length outside 1..nx") when the plan
   breaks its limits; else the plan's longest segment (at least 1). */
int32_t lpsd_checked_plan(const double *L, int32_t nf, int32_t nx);

/* The number of workers for `nthreads` threads and nf frequencies. */
int32_t lpsd_workers(int32_t nthreads, int32_t nf);

/* A job on the data and the plan, its window chosen by set_window (or the
   end of the call: "### Error creating window. Call to set_window
   failed."); the result arrays are left for the caller to set. */
void lpsd_job_setup(lpsd_job *job, const double *x, const double *m, const double *L, int32_t nx,
                    int32_t nf, int32_t fs, int32_t wintype, double psll);

/* ---------------------------------------------------------------------------
 * The two inner passes, exposed for tests and benchmarks.
 * ------------------------------------------------------------------------- */

/*
 * Kernels of one frequency in one pass over the window samples win[0..nfft-1]:
 *   a = k * phi,  sk[k] = sin(a) * win[k],  ck[k] = win[k] * cos(a).
 */
void lpsd_kernels(const double *win, int32_t nfft, double phi, double *sk, double *ck);

/* Ways of computing the segment sums; all give the same bits. */
enum lpsd_sums_path {
  LPSD_SUMS_AUTO = 0,     /* the fastest path this target and CPU run */
  LPSD_SUMS_SCALAR = 1,   /* one segment at a time */
  LPSD_SUMS_VECTOR = 2,   /* eight segments in lanes, baseline x86-64 (SSE2) */
  LPSD_SUMS_AVX2 = 3,     /* eight segments in lanes, AVX2 (x86-64) */
  LPSD_SUMS_NEON = 4,     /* eight segments in lanes, AArch64 Advanced SIMD */
  LPSD_SUMS_PORTABLE = 5  /* eight segments in lanes, plain C++ (any target) */
};

/* Whether `path` can run on this CPU. */
int lpsd_sums_path_available(int path);

/*
 * Sum over the segments i = 0..nseg-1 (ascending) of |X_i|^2, with
 *   im = sum_k x[i*nfft + k] * sk[k],  re = sum_k x[i*nfft + k] * ck[k]
 * (ascending k) and |X_i|^2 = (sqrt(re*re + im*im))^2.  An unavailable path
 * falls back to LPSD_SUMS_AUTO.
 */
double lpsd_segment_sums(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                         const double *ck, int path);

#endif

/*
 * The per-frequency work of the multi-channel core, host-free: no MEX call
 * is made here, so it can run on any thread.  The caller (lcsd_threads)
 * validates the plan, selects the window and takes all storage beforehand.
 */
#ifndef ZUMKA_LCSD_BINS_H
#define ZUMKA_LCSD_BINS_H

#include <stddef.h>
#include <stdint.h>

#include "lpsd_bins.h"

/* What every frequency reads; not changed during the work. */
typedef struct {
  lpsd_job base;   /* channel 0's data, the plan, fs and the window; its
                      result pointers are not used */
  int32_t nch;     /* channels, each of base.nx samples, channel c at
                      base.x + c * base.nx */
  const double *xt; /* the same channels side by side (lcsd_side_by_side),
                       or null: the sums then read base.x */
  double *enbw;    /* nf values */
  double *S_re, *S_im, *Sxx_re, *Sxx_im; /* nf x nch x nch, column major;
                                            the _im arrays null for nch 1 */
} lcsd_job;

/* One worker's storage: the single-channel workspace (kernels, window)
   and the cross sums with their per-segment parts. */
typedef struct {
  lpsd_workspace one;
  double *parts; /* 16 * nch doubles */
  double *acc;   /* 2 * nch * nch doubles */
} lcsd_workspace;

/*
 * Frequencies j0 .. j1-1 of the job, in ascending order: window and kernels
 * (lpsd_bin_setup), the cross sums of all channels, results.  Returns 0, or
 * -1 when makewin refuses a window (that frequency's results not written).
 */
int lcsd_bins(const lcsd_job *job, lcsd_workspace *ws, int32_t j0, int32_t j1);

#endif

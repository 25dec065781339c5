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

/* Frequencies whose sums share one pass over the channels side by side. */
enum { LCSD_GROUP = 8 };

/* One worker's storage: the single-channel workspace (kernels, window)
   and the cross sums with their per-segment parts; with the channels side
   by side, the kernels of the further frequencies of a group and the sums
   of all of them. */
typedef struct {
  lpsd_workspace one;
  double *parts; /* 16 * nch doubles */
  double *acc;   /* 2 * nch * nch doubles; LCSD_GROUP times that with xt */
  double *lanes; /* with xt: LCSD_GROUP * 2 * (nch rounded up to even) */
  double *pool;  /* with xt: npool doubles for further kernels */
  size_t npool;
} lcsd_workspace;

/* Doubles of the parts block (parts, lanes, pool) and of the sums block of
   a worker, for nch channels, the plan's longest segment nmax, and whether
   the channels are side by side. */
size_t lcsd_parts_doubles(int32_t nch, int32_t nmax, int side_by_side);
size_t lcsd_acc_doubles(int32_t nch, int side_by_side);

/* Frequencies per chunk handed to one worker at a time: those of the
   single-channel core, but at least two where frequencies share passes
   (more would balance the threads worse than they save). */
int32_t lcsd_chunk_size(int32_t nf, int32_t nworkers, int32_t nch, int side_by_side);

/* Points the workspace's parts, lanes, pool and acc into the two blocks. */
void lcsd_workspace_init(lcsd_workspace *ws, int32_t nch, int32_t nmax, int side_by_side,
                         double *parts_block, double *acc_block);

/*
 * Frequencies j0 .. j1-1 of the job, in ascending order: window and kernels
 * (lpsd_bin_setup), the cross sums of all channels, results.  With the
 * channels side by side, up to LCSD_GROUP consecutive frequencies whose
 * kernels fit the pool share one pass over the data.  Returns 0, or
 * -1 when makewin refuses a window (that frequency's results not written).
 */
int lcsd_bins(const lcsd_job *job, lcsd_workspace *ws, int32_t j0, int32_t j1);

#endif

/*
 * The per-frequency work of the LPSD core, host-free: no MEX call is made
 * here, so it can run on any thread.  The caller (lpsd) validates the plan,
 * selects the window with set_window and takes all storage beforehand.
 */
#ifndef ZUMKA_LPSD_BINS_H
#define ZUMKA_LPSD_BINS_H

#include <stdint.h>

#include "specwin.h"

/* What every frequency reads; not changed during the work. */
typedef struct {
  const double *x; /* nx data values */
  const double *m; /* bin positions, nf values */
  const double *L; /* segment lengths, nf values, each rounding to 1..nx */
  int32_t nx;
  int32_t nf;
  double fs;       /* the sampling frequency as a double */
  specwin props;   /* window properties as set_window filled them */
  int32_t win_no;  /* set_window's result, a valid makewin number */
  double *enbw, *S, *Sxx; /* results, element j written for frequency j */
} lpsd_job;

/*
 * One worker's storage: the two kernels and the window buffer, each of at
 * least the plan's longest segment, and the last window made, which is
 * reused while the segment length stays the same.
 */
typedef struct {
  double *sk, *ck, *wbuf;
  specwin w;    /* the worker's own record: ws, ws2 of the window in wbuf */
  int32_t have; /* length of the window in wbuf; 0: none yet */
} lpsd_workspace;

/* Sets up a workspace on the three buffers, with no window made yet. */
void lpsd_workspace_init(lpsd_workspace *ws, const lpsd_job *job, double *sk, double *ck,
                         double *wbuf);

/*
 * The data-independent part of frequency j: the window into ws->wbuf (made
 * only when its length differs from the workspace's last one; ws->w.ws and
 * ws->w.ws2 are its sums) and the two kernels into sk and ck (ws->sk and
 * ws->ck, or other buffers of at least the segment length).  Returns the
 * segment length, or 0 when makewin refuses the window.
 */
int32_t lpsd_bin_setup(const lpsd_job *job, lpsd_workspace *ws, int32_t j, double *sk,
                       double *ck);

/*
 * Frequencies j0 .. j1-1 of the job, in ascending order: window (when its
 * length differs from the workspace's last one), kernels, segment sums,
 * results.  Returns 0, or -1 when makewin refuses a window (the results of
 * that frequency are not written).
 */
int lpsd_bins(const lpsd_job *job, lpsd_workspace *ws, int32_t j0, int32_t j1);

/* Frequencies per chunk handed to one worker at a time. */
int32_t lpsd_chunk_size(int32_t nf, int32_t nworkers);

#endif

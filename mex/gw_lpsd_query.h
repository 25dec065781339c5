/*
 * The query forms of the LPSD gateways: the frequency plan, the degrees of
 * freedom and the confidence interval of the estimates, and the library's
 * constants, computed by the LPSD library (lpsd_plan.h, lpsd_stats.h) so
 * that every front-end gets the same numbers:
 *
 *   [f, r, m, L] = <plug-in>('plan', nx, fs)
 *   [f, r, m, L] = <plug-in>('plan', nx, fs, Jdes, Kdes, Kmin, overlap)
 *       the plan of zumka_lpsd_plan, bit for bit; trailing inputs may be
 *       left out and [] takes the default (Jdes 1000, Kdes 100, Kmin 2,
 *       overlap 0 percent); a default Jdes may exceed nx, a given one not
 *   nu = <plug-in>('dof', win, L, K, D)
 *       the degrees of freedom of each frequency of a plan, with the window
 *       the cores make for the window structure win (its name and psll):
 *       segment lengths L, averages K, shifts D (one value or one per
 *       frequency each)
 *   nu = <plug-in>('dof', w, K, D)
 *       of K segments of the window samples w, D apart (exact sums)
 *   nu = <plug-in>('dof', w, K, D, n)
 *       of windows of n samples of the shape sampled by w (the model,
 *       4 or more samples)
 *   [lo, hi] = <plug-in>('interval', P, nu)
 *   [lo, hi] = <plug-in>('interval', P, nu, p)
 *       the interval at confidence level p (default 0.95) of the estimates
 *       P (frequencies down the first dimension) of nu degrees of freedom
 *       (one value, one per row of P, or one per element)
 *   c = <plug-in>('constants')
 *       a structure of the library's sizes: block_samples, state_doubles
 *       (the working storage of a worker, lpsd.h), dof_exact, dof_model
 *       (lpsd_stats.h) and plan_bytes (a plan's bytes per frequency)
 *
 * Refusals end the call under "zumka:<plug-in>:<what>" with a "### "
 * message: usage, badInput, badNx, badFs, badJdes, badKdes, badKmin,
 * shortRecord, badOverlap, tooLarge, badWindow, badLevel.
 */
#ifndef ZUMKA_GW_LPSD_QUERY_H
#define ZUMKA_GW_LPSD_QUERY_H

#include "mex_api.h"

/* Serves the call when its first input is one of the words above
   (plhs set, returns 1); returns 0 for every other call. */
int gw_lpsd_stats_query(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]);

/* The stream forms ('stream_open', 'stream_feed', 'stream_result',
   'stream_merge'; gw_lpsd_stream.cpp) of one channel (cross 0) or the
   cross-spectra (cross 1); returns 1 when the call was one of them. */
int gw_lpsd_stream_query(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[],
                         int cross);

#endif

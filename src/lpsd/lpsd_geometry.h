/*
 * The geometry of a call of the LPSD estimators: segment lengths and their
 * limits, where the segments lie and how many there are, how many workers
 * share the frequencies, what each worker's storage is cut to, and the
 * options' ranges.  Host-free and thread-free; depends on the shared types
 * and the layout of the segment sums only.
 *
 * For frequency j the segment length is nfft = floor(L[j] + 0.5).  With the
 * overlap ov of the options (0 <= ov < 1; 0 without options) the segments
 * of frequency j lie D = max(1, nfft * (1 - ov)) samples apart (a double,
 * not rounded): segment i starts at sample floor(i * D + 0.5), counted from
 * 0, for i = 0 .. K-1 with K = floor((nx - nfft) / D) + 1.  Without overlap
 * that is K = nx / nfft consecutive segments.
 */
#ifndef ZUMKA_LPSD_GEOMETRY_H
#define ZUMKA_LPSD_GEOMETRY_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "lpsd_types.h"

/* ---------------------------------------------------------------------------
 * The plan
 * ------------------------------------------------------------------------- */

/* The segment length of plan entry L, floor(L + 0.5), before any check of
   its limits (NaN and infinities stay as they are). */
static inline double lpsd_segment_length(double L) { return floor(L + 0.5); }

/* The segment length for L: floor(L + 0.5).  `ok` (may be null) tells
   whether that length lies in 1..nx; when it does not (or L is not finite)
   the result is 0. */
int32_t lpsd_nfft(double L, int32_t nx, int *ok);

/* Index of the first frequency whose segment length breaks 1..nx, or -1. */
int32_t lpsd_plan_error(const double *L, int32_t nf, int32_t nx);

/* LPSD_BAD_PLAN when the plan breaks its limits; else LPSD_OK and *nmax the
   plan's longest segment (at least 1, so that nf = 0 needs no empty
   storage). */
int lpsd_plan_check(const double *L, int32_t nf, int32_t nx, int32_t *nmax);

/* The distance D of the segments of length nfft (nfft >= 1) and their
   number K in nx samples (0 unless 1 <= nfft <= nx), as above. */
double lpsd_step(int32_t nfft, double overlap);
int32_t lpsd_segments(int32_t nfft, int32_t nx, double overlap);

/* The number of workers for `nthreads` threads and nf frequencies: values
   below 1 count as 1, more than nf as nf. */
int32_t lpsd_workers(int32_t nthreads, int32_t nf);

/* ---------------------------------------------------------------------------
 * The options
 * ------------------------------------------------------------------------- */

/*
 * Sets the option `name` ("detrend": 0, 1 or 2; "overlap": 0 <= v < 1;
 * "fast", "taper_trend" and "average": 0 or 1) of *o to v.  Returns LPSD_OK, LPSD_BAD_OPTIONS (v outside
 * the option's range; *o unchanged) or LPSD_NO_OPTION (no option of that
 * name).  The one place that knows the options' ranges: lpsd_options_check
 * applies the same rules to a whole structure.
 */
int lpsd_option_set(lpsd_options *o, const char *name, double v);

/* LPSD_OK (also for null: the defaults), or LPSD_BAD_OPTIONS. */
int lpsd_options_check(const lpsd_options *opts);

/* ---------------------------------------------------------------------------
 * What a worker's storage is cut to
 * ------------------------------------------------------------------------- */

/*
 * Kernels and windows of `block` samples (the plan's longest segment when
 * that is shorter than lpsd_block_samples()); segments longer than that are
 * worked in blocks, `run` segments at a time (0 when the plan has no such
 * segment), with lpsd_state_doubles of running sums and trends.
 */
typedef struct {
  int32_t block;
  int32_t run;
} lpsd_geometry;

int32_t lpsd_block_samples(void);
void lpsd_geometry_of(int32_t nx, int32_t nmax, int32_t nch, double overlap, lpsd_geometry *g);
size_t lpsd_state_doubles(const lpsd_geometry *g, int32_t nch);

#endif

/*
 * The geometry of a call of the LPSD estimators (lpsd_geometry.h).
 */
#include "lpsd_geometry.h"

#include <string.h>

#include "lpsd_sums.h"
#include "lpsd_testing.h"

/* ---------------------------------------------------------------------------
 * The plan
 * ------------------------------------------------------------------------- */

int32_t lpsd_nfft(double L, int32_t nx, int *ok) {
  const double n = lpsd_segment_length(L);
  const bool in = n >= 1.0 && n <= (double)nx; /* false for NaN */
  if (ok) *ok = in ? 1 : 0;
  return in ? (int32_t)n : 0;
}

int32_t lpsd_plan_error(const double *L, int32_t nf, int32_t nx) {
  for (int32_t j = 0; j < nf; ++j) {
    int ok;
    lpsd_nfft(L[j], nx, &ok);
    if (!ok) return j;
  }
  return -1;
}

int lpsd_plan_check(const double *L, int32_t nf, int32_t nx, int32_t *nmax) {
  /* A plan outside 1..nx would index past the data. */
  if (nf > 0 && lpsd_plan_error(L, nf, nx) >= 0) return LPSD_BAD_PLAN;
  int32_t longest = 1;
  for (int32_t j = 0; j < nf; ++j) {
    const int32_t n = lpsd_nfft(L[j], nx, NULL);
    if (n > longest) longest = n;
  }
  *nmax = longest;
  return LPSD_OK;
}

double lpsd_step(int32_t nfft, double overlap) {
  const double D = (double)nfft * (1.0 - overlap);
  return D > 1.0 ? D : 1.0;
}

int32_t lpsd_segments(int32_t nfft, int32_t nx, double overlap) {
  if (nfft < 1 || nfft > nx) return 0;
  if (overlap == 0.0) return nx / nfft;
  return (int32_t)floor((double)(nx - nfft) / lpsd_step(nfft, overlap)) + 1;
}

int32_t lpsd_workers(int32_t nthreads, int32_t nf) {
  int32_t nworkers = nthreads < 1 ? 1 : nthreads;
  if (nworkers > nf) nworkers = nf > 0 ? nf : 1;
  return nworkers;
}

/* ---------------------------------------------------------------------------
 * The options
 * ------------------------------------------------------------------------- */

int lpsd_option_set(lpsd_options *o, const char *name, double v) {
  if (strcmp(name, "detrend") == 0) {
    if (!(v == 0.0 || v == 1.0 || v == 2.0)) return LPSD_BAD_OPTIONS;
    o->detrend = (int32_t)v;
  } else if (strcmp(name, "overlap") == 0) {
    if (!(v >= 0.0 && v < 1.0)) return LPSD_BAD_OPTIONS; /* and NaN */
    o->overlap = v;
  } else if (strcmp(name, "fast") == 0) {
    if (!(v == 0.0 || v == 1.0)) return LPSD_BAD_OPTIONS;
    o->fast = (int32_t)v;
  } else if (strcmp(name, "taper_trend") == 0) {
    if (!(v == 0.0 || v == 1.0)) return LPSD_BAD_OPTIONS;
    o->taper_trend = (int32_t)v;
  } else if (strcmp(name, "average") == 0) {
    if (!(v == 0.0 || v == 1.0)) return LPSD_BAD_OPTIONS;
    o->average = (int32_t)v;
  } else {
    return LPSD_NO_OPTION;
  }
  return LPSD_OK;
}

int lpsd_options_check(const lpsd_options *opts) {
  if (opts == NULL) return LPSD_OK;
  lpsd_options o = {0, 0.0, 0, 0, 0};
  if (lpsd_option_set(&o, "detrend", (double)opts->detrend) != LPSD_OK ||
      lpsd_option_set(&o, "overlap", opts->overlap) != LPSD_OK ||
      lpsd_option_set(&o, "fast", (double)opts->fast) != LPSD_OK ||
      lpsd_option_set(&o, "taper_trend", (double)opts->taper_trend) != LPSD_OK ||
      lpsd_option_set(&o, "average", (double)opts->average) != LPSD_OK)
    return LPSD_BAD_OPTIONS;
  return LPSD_OK;
}

/* ---------------------------------------------------------------------------
 * What a worker's storage is cut to
 * ------------------------------------------------------------------------- */

/* The block of kernel samples and the most segments of one run, as the
   tests may lower them (lpsd_set_blocks_for_tests); 0: the defaults. */
static int32_t test_block = 0, test_run = 0;

int32_t lpsd_set_blocks_for_tests(int32_t block, int32_t run) {
  const int32_t before = lpsd_block_samples();
  test_block = block > 0 ? block : 0;
  test_run = run > 0 ? run : 0;
  return before;
}

int32_t lpsd_block_samples(void) { return test_block > 0 ? test_block : LPSD_BLOCK_SAMPLES; }

void lpsd_geometry_of(int32_t nx, int32_t nmax, int32_t nch, double overlap, lpsd_geometry *g) {
  const int32_t B = lpsd_block_samples();
  g->block = nmax < B ? (nmax > 0 ? nmax : 1) : B;
  g->run = 0;
  if (nmax <= B) return;
  /* The most segments a frequency longer than a block may have (the
     count falls with the length), at most those whose state fits
     LPSD_STATE_DOUBLES (but one at least). */
  const int32_t most = lpsd_segments(B + 1, nx, overlap);
  const size_t per = 6 * lpsd_block_stride(nch > 0 ? nch : 1);
  size_t cap = LPSD_STATE_DOUBLES / per;
  if (test_run > 0 && (size_t)test_run < cap) cap = (size_t)test_run;
  if (cap < 1) cap = 1;
  g->run = (size_t)most < cap ? (most > 0 ? most : 1) : (int32_t)cap;
}

size_t lpsd_state_doubles(const lpsd_geometry *g, int32_t nch) {
  if (g->run <= 0) return 1;
  return 6 * lpsd_block_stride(nch > 0 ? nch : 1) * (size_t)g->run;
}

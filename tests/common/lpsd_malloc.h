/*
 * The LPSD library called directly, with its working storage from malloc
 * instead of the host (tests and benchmarks): one request, the workspace
 * it asks for (lpsd_workspace), lpsd_run, the storage released whatever the
 * status.  The functions below are the requests the tests make most often,
 * in the argument order of the results they compare.
 */
#ifndef ZUMKA_TESTS_LPSD_MALLOC_H
#define ZUMKA_TESTS_LPSD_MALLOC_H

#include <cstdint>
#include <cstdlib>
#include <new>

#include "lpsd.h"
#include "lpsd_geometry.h"

namespace lpsd_malloc {

/* Runs the request on storage from malloc (not cleared); returns the
   status of lpsd_workspace or lpsd_run.  A request the library refuses
   still reaches lpsd_run (on no storage), so that its own checks answer. */
inline int run(const lpsd_request &rq, const lpsd_outputs &out) {
  size_t bytes = 0;
  const int st = lpsd_workspace(&rq, &bytes);
  if (st != LPSD_OK) return lpsd_run(&rq, &out, nullptr, 0);
  void *ws = std::malloc(bytes > 0 ? bytes : 1);
  if (ws == nullptr) throw std::bad_alloc();
  const int rc = lpsd_run(&rq, &out, ws, bytes);
  std::free(ws);
  return rc;
}

/* One channel, without options, on `nthreads` threads. */
inline int lpsd_threads(double *enbw, double *S, double *Sxx, const double *x, const double *m,
                        const double *L, int32_t fs, int32_t nx, int32_t nf, int32_t wintype,
                        double psll, int32_t nthreads) {
  const lpsd_request rq = {x,       nx,   1,       fs,      m, L,        nf,
                           wintype, psll, nullptr, nullptr, 0, nthreads, nullptr};
  return run(rq, {enbw, S, Sxx, nullptr, nullptr, nullptr, nullptr, nullptr});
}

/* One channel with options and poll (either may be null), and the tone's
   share (may be null). */
inline int lpsd_threads_opts(double *enbw, double *S, double *Sxx, double *nav, double *gain,
                             const double *x, const double *m, const double *L, int32_t fs,
                             int32_t nx, int32_t nf, int32_t wintype, double psll,
                             const lpsd_options *opts, int32_t nthreads,
                             const lpsd_poll *poll = nullptr, double *tone = nullptr) {
  const lpsd_request rq = {x, nx, 1, fs, m, L, nf, wintype, psll, opts, nullptr, 0, nthreads, poll};
  return run(rq, {enbw, S, Sxx, nullptr, nullptr, nav, gain, tone});
}

/* The cross-spectra of every pair of nch channels, without options. */
inline int lpsd_cross_threads(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                              double *Sxx_im, const double *x, int32_t nx, int32_t nch,
                              const double *m, const double *L, int32_t fs, int32_t nf,
                              int32_t wintype, double psll, int32_t nthreads) {
  const lpsd_request rq = {x,       nx,   nch,     fs,      m, L,        nf,
                           wintype, psll, nullptr, nullptr, 1, nthreads, nullptr};
  return run(rq, {enbw, S_re, Sxx_re, S_im, Sxx_im, nullptr, nullptr, nullptr});
}

/* The cross-spectra with options, poll and pairs (each may be null: the
   defaults, none, every pair). */
inline int lpsd_cross_threads_opts(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                                   double *Sxx_im, double *nav, double *gain, const double *x,
                                   int32_t nx, int32_t nch, const double *m, const double *L,
                                   int32_t fs, int32_t nf, int32_t wintype, double psll,
                                   const lpsd_options *opts, int32_t nthreads,
                                   const lpsd_poll *poll = nullptr,
                                   const lpsd_pairs *pairs = nullptr, double *tone = nullptr) {
  const lpsd_request rq = {x, nx, nch, fs, m, L, nf, wintype, psll, opts, pairs, 1, nthreads, poll};
  return run(rq, {enbw, S_re, Sxx_re, S_im, Sxx_im, nav, gain, tone});
}

} /* namespace lpsd_malloc */

#endif

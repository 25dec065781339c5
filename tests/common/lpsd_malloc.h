/*
 * The LPSD library called directly, with its working storage from
 * malloc/calloc instead of the host (tests and benchmarks).  The blocks are
 * those a gateway takes (lpsd.h): with several one-channel workers not
 * cleared, so that each worker touches its own pages; released after the
 * call whatever its status.  A plan the library refuses still reaches it
 * (on storage for segments of one sample), so that its own check answers.
 */
#ifndef ZUMKA_TESTS_LPSD_MALLOC_H
#define ZUMKA_TESTS_LPSD_MALLOC_H

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "lpsd.h"

namespace lpsd_malloc {

/* Blocks taken one by one and released together. */
class Blocks {
 public:
  Blocks() = default;
  Blocks(const Blocks &) = delete;
  Blocks &operator=(const Blocks &) = delete;
  ~Blocks() {
    for (void *p : taken_) std::free(p);
  }
  void *take(size_t n, size_t size, bool cleared) {
    const size_t bytes = n * size > 0 ? n * size : 1;
    void *p = cleared ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    taken_.push_back(p);
    return p;
  }

 private:
  std::vector<void *> taken_;
};

inline int32_t longest_segment(const double *L, int32_t nf, int32_t nx) {
  int32_t nmax = 1;
  if (lpsd_plan_check(L, nf, nx, &nmax) != LPSD_OK) nmax = 1;
  return nmax;
}

/* The one-channel storage of nworkers workers as a gateway takes it (the
   per-worker blocks not cleared with several workers); LPSD_OK or the
   status of lpsd_storage. */
inline int one_channel_storage(Blocks &b, int32_t nx, int32_t nmax, const lpsd_options *opts,
                               int32_t nworkers, void **records, std::vector<double *> *blocks) {
  *records = nworkers > 1 ? b.take(size_t(nworkers), lpsd_record_bytes(), true) : nullptr;
  size_t sizes[LPSD_BLOCKS];
  const int st = lpsd_storage(nx, nmax, opts, sizes);
  if (st != LPSD_OK) return st;
  blocks->assign(size_t(nworkers) * LPSD_BLOCKS, nullptr);
  for (size_t i = 0; i < blocks->size(); ++i)
    (*blocks)[i] =
        static_cast<double *>(b.take(sizes[i % LPSD_BLOCKS], sizeof(double), nworkers == 1));
  return LPSD_OK;
}

/* lpsd_threads for `nthreads` threads; returns its status. */
inline int lpsd_threads(double *enbw, double *S, double *Sxx, const double *x, const double *m,
                        const double *L, int32_t fs, int32_t nx, int32_t nf, int32_t wintype,
                        double psll, int32_t nthreads) {
  const int32_t nworkers = lpsd_workers(nthreads, nf);
  Blocks b;
  void *records = nullptr;
  std::vector<double *> blocks;
  const int st =
      one_channel_storage(b, nx, longest_segment(L, nf, nx), nullptr, nworkers, &records, &blocks);
  if (st != LPSD_OK) return st;
  return ::lpsd_threads(enbw, S, Sxx, x, m, L, fs, nx, nf, wintype, psll, nworkers, records,
                        blocks.data());
}

/* lpsd_threads_poll for `nthreads` threads (options and poll may be null);
   returns its status. */
inline int lpsd_threads_opts(double *enbw, double *S, double *Sxx, double *nav, double *gain,
                             const double *x, const double *m, const double *L, int32_t fs,
                             int32_t nx, int32_t nf, int32_t wintype, double psll,
                             const lpsd_options *opts, int32_t nthreads,
                             const lpsd_poll *poll = nullptr) {
  const int32_t nworkers = lpsd_workers(nthreads, nf);
  Blocks b;
  void *records = nullptr;
  std::vector<double *> blocks;
  const int st =
      one_channel_storage(b, nx, longest_segment(L, nf, nx), opts, nworkers, &records, &blocks);
  if (st != LPSD_OK) return st;
  return ::lpsd_threads_poll(enbw, S, Sxx, nav, gain, x, m, L, fs, nx, nf, wintype, psll, opts,
                             nworkers, records, blocks.data(), poll);
}

/* lpsd_cross_threads for `nthreads` threads; returns its status. */
inline int lpsd_cross_threads(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                              double *Sxx_im, const double *x, int32_t nx, int32_t nch,
                              const double *m, const double *L, int32_t fs, int32_t nf,
                              int32_t wintype, double psll, int32_t nthreads) {
  const int32_t nmax = longest_segment(L, nf, nx);
  const int32_t nworkers = lpsd_workers(nthreads, nf);
  size_t first = 0, sizes[LPSD_CROSS_BLOCKS];
  const int st = lpsd_cross_storage(nx, nch, nworkers, nmax, nullptr, &first, sizes);
  if (st != LPSD_OK) return st;
  Blocks b;
  void *block = b.take(first, 1, true);
  std::vector<double *> blocks(size_t(nworkers) * LPSD_CROSS_BLOCKS);
  for (size_t i = 0; i < blocks.size(); ++i)
    blocks[i] = static_cast<double *>(b.take(sizes[i % LPSD_CROSS_BLOCKS], sizeof(double), true));
  return ::lpsd_cross_threads(enbw, S_re, S_im, Sxx_re, Sxx_im, x, nx, nch, m, L, fs, nf, wintype,
                              psll, nworkers, block, blocks.data());
}

/* lpsd_cross_threads_pairs for `nthreads` threads (options, poll and
   pairs may be null: every pair); returns its status. */
inline int lpsd_cross_threads_opts(double *enbw, double *S_re, double *S_im, double *Sxx_re,
                                   double *Sxx_im, double *nav, double *gain, const double *x,
                                   int32_t nx, int32_t nch, const double *m, const double *L,
                                   int32_t fs, int32_t nf, int32_t wintype, double psll,
                                   const lpsd_options *opts, int32_t nthreads,
                                   const lpsd_poll *poll = nullptr,
                                   const lpsd_pairs *pairs = nullptr) {
  const int32_t nmax = longest_segment(L, nf, nx);
  const int32_t nworkers = lpsd_workers(nthreads, nf);
  size_t first = 0, sizes[LPSD_CROSS_BLOCKS];
  const int st = lpsd_cross_storage_pairs(nx, nch, nworkers, nmax, opts, pairs, &first, sizes);
  if (st != LPSD_OK) return st;
  Blocks b;
  void *block = b.take(first, 1, true);
  std::vector<double *> blocks(size_t(nworkers) * LPSD_CROSS_BLOCKS);
  for (size_t i = 0; i < blocks.size(); ++i)
    blocks[i] = static_cast<double *>(b.take(sizes[i % LPSD_CROSS_BLOCKS], sizeof(double), true));
  return ::lpsd_cross_threads_pairs(enbw, S_re, S_im, Sxx_re, Sxx_im, nav, gain, x, nx, nch, m, L,
                                    fs, nf, wintype, psll, opts, pairs, nworkers, block,
                                    blocks.data(), poll);
}

} /* namespace lpsd_malloc */

#endif

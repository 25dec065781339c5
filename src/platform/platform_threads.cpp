/*
 * platform_parallel_for: one atomic chunk counter shared by the calling thread and
 * up to nworkers - 1 helper threads.
 */
#include "platform_threads.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Shared {
  int32_t n;
  int32_t chunk;
  platform_chunk_fn fn;
  void *ctx;
  std::atomic<int64_t> next{0};
  std::atomic<int> status{0};
};

void work(Shared *s, int32_t worker) {
  for (;;) {
    if (s->status.load(std::memory_order_relaxed) != 0) return;
    const int64_t j0 = s->next.fetch_add(s->chunk, std::memory_order_relaxed);
    if (j0 >= s->n) return;
    const int64_t j1 = j0 + s->chunk < s->n ? j0 + s->chunk : s->n;
    const int rc = s->fn(s->ctx, worker, (int32_t)j0, (int32_t)j1);
    if (rc != 0) {
      int expected = 0;
      s->status.compare_exchange_strong(expected, rc);
      return;
    }
  }
}

} /* namespace */

int platform_parallel_for(int32_t n, int32_t chunk, int32_t nworkers, platform_chunk_fn fn,
                          void *ctx) {
  if (n <= 0) return 0;
  Shared s;
  s.n = n;
  s.chunk = chunk > 0 ? chunk : 1;
  s.fn = fn;
  s.ctx = ctx;
  if (nworkers <= 1) {
    work(&s, 0);
    return s.status.load();
  }

  /* The vector and the threads may fail to come into being (memory, thread
     limits): whatever was started runs, the rest of the work goes to the
     workers that exist.  Nothing is thrown past this function. */
  std::vector<std::thread> helpers;
  try {
    helpers.reserve((size_t)(nworkers - 1));
  } catch (...) {
  }
  for (int32_t w = 1; w < nworkers && helpers.size() < helpers.capacity(); ++w) {
    try {
      helpers.emplace_back(work, &s, (int32_t)helpers.size() + 1);
    } catch (...) {
      break;
    }
  }
  work(&s, 0);
  for (std::thread &t : helpers) t.join();
  return s.status.load();
}

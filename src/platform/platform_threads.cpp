/*
 * platform_parallel_for: one atomic chunk counter shared by the calling thread and
 * up to nworkers - 1 helper threads.
 */
#include "platform_threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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
  /* Helpers still working, under `lock` (only with an idle function). */
  std::mutex lock;
  std::condition_variable ended;
  int32_t running = 0;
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

void help(Shared *s, int32_t worker) {
  work(s, worker);
  std::lock_guard<std::mutex> g(s->lock);
  if (--s->running == 0) s->ended.notify_one();
}

} /* namespace */

int platform_parallel_for(int32_t n, int32_t chunk, int32_t nworkers, platform_chunk_fn fn,
                          void *ctx) {
  return platform_parallel_for_idle(n, chunk, nworkers, fn, ctx, NULL, NULL, 0);
}

int platform_parallel_for_idle(int32_t n, int32_t chunk, int32_t nworkers, platform_chunk_fn fn,
                               void *ctx, platform_idle_fn idle, void *idle_ctx, int32_t idle_ms) {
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
      {
        std::lock_guard<std::mutex> g(s.lock);
        ++s.running;
      }
      helpers.emplace_back(help, &s, (int32_t)helpers.size() + 1);
    } catch (...) {
      std::lock_guard<std::mutex> g(s.lock);
      --s.running;
      break;
    }
  }
  work(&s, 0);
  if (idle != NULL) {
    /* Waits for the helpers in steps of idle_ms, calling idle after each
       step in which some helper still worked. */
    const std::chrono::milliseconds step(idle_ms > 0 ? idle_ms : 1);
    std::unique_lock<std::mutex> g(s.lock);
    while (s.running > 0) {
      if (s.ended.wait_for(g, step, [&s] { return s.running == 0; })) break;
      g.unlock();
      idle(idle_ctx);
      g.lock();
    }
  }
  for (std::thread &t : helpers) t.join();
  return s.status.load();
}

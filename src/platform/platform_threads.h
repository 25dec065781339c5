/*
 * Work sharing over a range of independent items (frequencies), host-free:
 * no MEX call is made here, so it may run inside a plug-in call on any
 * thread.
 */
#ifndef ZUMKA_PLATFORM_THREADS_H
#define ZUMKA_PLATFORM_THREADS_H

#include <stdint.h>

/*
 * Work on items [j0, j1) as worker `worker` (0 .. nworkers-1); returns 0,
 * or nonzero to report a failure (no further chunks are handed out then).
 */
typedef int (*platform_chunk_fn)(void *ctx, int32_t worker, int32_t j0, int32_t j1);

/*
 * Hands out the items 0 .. n-1 in consecutive chunks of `chunk` items, in
 * ascending order, from one atomic counter, to `nworkers` workers: worker 0
 * is the calling thread, the others are threads started here.  Each worker
 * takes the next chunk when it has finished its last one, so workers with
 * cheaper chunks take more of them.
 *
 * Every thread started here is joined before this returns, on every path.
 * A thread that cannot be started is no failure: its share goes to the
 * workers that run (at the least the calling thread); a worker number is
 * never used by two threads.
 *
 * Returns 0 when every chunk returned 0, else the first nonzero result
 * seen.  Each item is given to exactly one call of fn unless a chunk fails.
 */
int platform_parallel_for(int32_t n, int32_t chunk, int32_t nworkers, platform_chunk_fn fn,
                          void *ctx);

/*
 * platform_parallel_for, and when the calling thread has no chunk left but
 * helper threads still work, it calls idle(idle_ctx) about every
 * idle_ms milliseconds until they have all ended (idle may be null: it
 * then simply joins them).  idle runs on the calling thread only.
 */
typedef void (*platform_idle_fn)(void *idle_ctx);
int platform_parallel_for_idle(int32_t n, int32_t chunk, int32_t nworkers, platform_chunk_fn fn,
                               void *ctx, platform_idle_fn idle, void *idle_ctx, int32_t idle_ms);

/*
 * Number of CPUs this process may run on: the CPU affinity mask and the
 * CPU quota of its control group (cgroup v2 cpu.max or v1
 * cpu.cfs_quota_us / cpu.cfs_period_us, rounded up) where the platform
 * has them, else the machine's hardware threads.  At least 1.
 */
int32_t platform_available_cpus(void);

#endif

/*
 * Threads in the LPSD core: the eighth input of zumka_lpsd_core, the work
 * sharing underneath, and window synthesis from several threads at once.
 * (That every thread count gives the one-thread bits is in
 * test_lpsd_reference.cpp.)
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lpsd_test_util.h"
#include "platform_threads.h"
#include "specwin.h"
#include "specwin_internal.h"

using lpsd_test::clean_call;
using lpsd_test::core;
using zhost::Array;
using zhost::CallResult;

namespace {

/* 2000 samples, nf frequencies, a Kaiser structure; the eighth input is
   set per test. */
struct Call {
  // Owns the eight inputs. A test replaces an entry before it calls list(), since the pointers
  // handed out earlier would still refer to the old array.
  Array in[8];
  // nf may be 0: the four plan vectors are then empty rows, which the console test uses.
  explicit Call(size_t nf = 10) {
    // f and r stay all zero, as the tests here check messages, errors and allocations but no
    // spectrum values.
    std::vector<double> x(2000), f(nf), r(nf), m(nf), L(nf);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.011 * double(i * i % 977));
    for (size_t j = 0; j < nf; ++j) {
      // Lengths fall from 1000.3 at j = 0 to 100.3 at j = 9, and to 5.3 at j = 199 in the largest
      // call.
      L[j] = 1000.0 / double(j + 1) + 0.3;
      m[j] = 0.7 + double(j);
    }
    in[0] = zhost::col(x);
    in[1] = zhost::num(500);
    in[2] = zhost::row(f);
    in[3] = zhost::row(r);
    in[4] = zhost::row(m);
    in[5] = zhost::row(L);
    const double level = 180.0;
    in[6] = lpsd_test::specwin_struct("Kaiser", 16, &level);
    in[7] = zhost::num(2);
  }
  std::vector<const mxArray *> list() const {
    std::vector<const mxArray *> v;
    for (const Array &a : in) v.push_back(a.get());
    return v;
  }
};

// The exact console text of a successful call. The blank line at its end is printed once the core
// is started, and the allocation test looks for it to tell whether the core ran.
std::string threads_console(size_t nf, int n) {
  return "*** nx = 2000, nf = " + std::to_string(nf) + "\n*** threads: " + std::to_string(n) +
         "\n*** window: Kaiser with psll=180.000000\n*** got window type: -2\n"
         "*** starting lpsd_core...\n\n";
}

TEST(LpsdThreads, ConsoleNamesTheThreadsOnce) {
  const int all = platform_available_cpus();
  // asked is the eighth input and used the count that must be printed. The count is capped by the
  // number of frequencies (11 asked for 10 gives 10), 0 stands for the available CPUs under the
  // same cap, and with no frequencies it is still 1.
  const struct {
    size_t nf;
    double asked;
    int used;
  } cases[] = {
      {10, 1, 1},
      {10, 3, 3},
      {10, 10, 10},
      {10, 11, 10},
      {10, 1024, 10},
      {4, 0, std::min(all, 4)},
      {200, 0, std::min(all, 200)},
      {0, 5, 1},
      {0, 0, 1},
  };
  for (const auto &c : cases) {
    Call call(c.nf);
    call.in[7] = zhost::num(c.asked);
    CallResult r = clean_call(core(), 3, call.list());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.console, threads_console(c.nf, c.used)) << c.nf << " " << c.asked;
  }
}

TEST(LpsdThreads, BadThreadCountsAreRefusedBeforeAnyWork) {
  // Two kinds of refusal: a real double scalar with a bad value is quoted back in the message,
  // while a wrong class, shape or complexity gets the type message without a value.
  const std::string range =
      ": it must be 0 (every available CPU) or a whole number from 1 to 1024.";
  const std::string type = "### input 8 (nthreads) must be a real double scalar.";
  const struct {
    // A function per case, so that each input is created only when its case runs.
    Array (*make)();
    std::string error;
  } cases[] = {
      {[] { return zhost::num(std::numeric_limits<double>::quiet_NaN()); },
       "### nthreads = nan" + range},
      {[] { return zhost::num(-1); }, "### nthreads = -1" + range},
      {[] { return zhost::num(-0.5); }, "### nthreads = -0.5" + range},
      {[] { return zhost::num(2.5); }, "### nthreads = 2.5" + range},
      {[] { return zhost::num(1025); }, "### nthreads = 1025" + range},
      {[] { return zhost::num(std::numeric_limits<double>::infinity()); },
       "### nthreads = inf" + range},
      {[] { return zhost::num(-std::numeric_limits<double>::infinity()); },
       "### nthreads = -inf" + range},
      {[] { return zhost::empty(); }, type},
      {[] {
         return zhost::row({2, 2});
       },
       type},
      {[] { return zhost::str("4"); }, type},
      {[] { return Array(mxCreateDoubleMatrix(1, 1, mxCOMPLEX)); }, type},
      {[] { return Array(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL)); }, type},
      {[] { return Array(mxCreateLogicalMatrix(1, 1)); }, type},
  };
  for (const auto &c : cases) {
    Call call;
    call.in[7] = c.make();
    CallResult r = clean_call(core(), 3, call.list());
    EXPECT_FALSE(r.ok) << c.error;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.error_id, "zumka:lpsd_core:badThreads") << c.error;
    // Only the size line may appear: the refusal comes before the thread and window lines are
    // printed.
    EXPECT_EQ(r.console, "*** nx = 2000, nf = 10\n") << c.error;
    EXPECT_EQ(r.missing_outputs(3), 3u);
  }
}

/* Every host allocation of a three-thread call failing in turn: the
   gateway's (name string, S, Sxx, enbw), then the core's (the workspace
   records, the buffer table, four buffers per thread), all before any
   thread starts; nothing is left over. */
TEST(LpsdThreads, AllocationFailuresBeforeAnyThreadStarts) {
  Call call;
  call.in[7] = zhost::num(3);
  // Taken after the inputs exist, so that they count as part of the baseline and only blocks left
  // by the calls would show.
  const size_t live_before = zhost::live_blocks();
  /* The name string, S, Sxx, enbw, and one workspace for every worker. */
  const size_t blocks = 4 + 1;
  // The k-th allocation fails, for k from 1 to 5. The extra round with k = 6 must succeed, which
  // proves that the call makes no more than five; a new host allocation in the gateway or core
  // means raising blocks.
  for (size_t k = 1; k <= blocks + 1; ++k) {
    zhost::fail_allocation_after(k);
    CallResult r = clean_call(core(), 3, call.list());
    // Reset directly after the call, so that no later host allocation of the test is hit.
    zhost::fail_allocation_after(0);
    if (k <= blocks) {
      EXPECT_FALSE(r.ok) << k;
      EXPECT_EQ(r.console.find("\n\n"), std::string::npos) << "the core never ran";
      EXPECT_EQ(r.error_id, "zumka:lpsd_core:outOfMemory") << k;
      // Allocations 1 to 4 belong to the gateway; the fifth is the core's workspace and has a
      // message of its own.
      if (k > 4) {
        EXPECT_EQ(r.error, "### error allocating exponent memory") << k;
      }
    } else {
      EXPECT_TRUE(r.ok) << r.error;
    }
  }
  EXPECT_EQ(zhost::live_blocks(), live_before);
}

/* A window refusal found by a worker ends the call after all threads
   have joined: the flat-top search finds nothing above 250 dB. */
TEST(LpsdThreads, LibraryRefusalWithThreads) {
  Call call;
  call.in[6] = lpsd_test::hand_struct("Flattop", 260);
  call.in[7] = zhost::num(4);
  CallResult r = clean_call(core(), 3, call.list());
  EXPECT_EQ(r.error, "### Error creating window. Call to set_window failed.");
  EXPECT_EQ(r.error_id, "zumka:lpsd_core:windowFailed");
}

/* ---------------------------------------------------------------------------
 * platform_parallel_for
 * ------------------------------------------------------------------------- */

struct Tally {
  // Counts the visits to each item. Atomic, because workers raise the counts without taking the
  // mutex, which guards the two thread-id containers.
  std::vector<std::atomic<int>> seen;
  std::mutex mu;
  std::set<std::thread::id> threads;
  std::vector<std::set<std::thread::id>> by_worker;
  // The item whose chunk reports failure; -1 matches no item.
  int32_t fail_at = -1;
  std::atomic<int> calls{0};
  // The vector of atomics must get its size here, since atomics can be neither copied nor moved
  // and the vector could not grow later.
  Tally(size_t n, size_t workers) : seen(n), by_worker(workers) {}
};

// Handles items j0 to j1 - 1. A return of 0 means go on; any other value is a failure that
// platform_parallel_for passes back to its caller.
int tally_chunk(void *ctx, int32_t worker, int32_t j0, int32_t j1) {
  Tally *t = (Tally *)ctx;
  t->calls++;
  {
    // The lock covers only the bookkeeping and is released before the items are worked on, so
    // chunks can really overlap in time.
    std::lock_guard<std::mutex> lock(t->mu);
    t->threads.insert(std::this_thread::get_id());
    // A worker number out of range is left out here instead of writing past the end.
    if (worker >= 0 && size_t(worker) < t->by_worker.size())
      t->by_worker[size_t(worker)].insert(std::this_thread::get_id());
  }
  for (int32_t j = j0; j < j1; ++j) {
    // Returns before the count is raised, so the failing item and the rest of its chunk stay at 0.
    if (j == t->fail_at) return 7;
    t->seen[size_t(j)]++;
    /* Uneven costs: early items are slow. */
    volatile double s = 0;
    // s is volatile so that the compiler cannot drop the loop. The first 20 items take 200 times
    // as many steps as the others.
    for (int k = 0; k < (j < 20 ? 20000 : 100); ++k) s = s + k;
  }
  return 0;
}

TEST(ParallelFor, EveryItemOnceEachWorkerOneThread) {
  // Besides the plain cases: more workers than items (5 and 1 items), one chunk that holds exactly
  // all items (64), and a chunk larger than the whole range (97 with 1000).
  const struct {
    int32_t n, chunk, workers;
  } cases[] = {{1000, 3, 4}, {1000, 1, 7}, {5, 2, 16}, {1, 1, 3}, {64, 64, 2}, {97, 1000, 1}};
  for (const auto &c : cases) {
    Tally t(size_t(c.n), size_t(c.workers));
    ASSERT_EQ(platform_parallel_for(c.n, c.chunk, c.workers, tally_chunk, &t), 0);
    for (int32_t j = 0; j < c.n; ++j) ASSERT_EQ(t.seen[size_t(j)].load(), 1) << j;
    EXPECT_LE(t.threads.size(), size_t(c.workers));
    for (size_t w = 0; w < t.by_worker.size(); ++w)
      EXPECT_LE(t.by_worker[w].size(), 1u) << "worker " << w << " ran on two threads";
    // Worker 0 may have received no chunk at all if the others were quicker, so an empty set is
    // accepted too.
    EXPECT_TRUE(t.by_worker[0].count(std::this_thread::get_id()) == 1 || t.by_worker[0].empty())
        << "worker 0 is the calling thread";
    // The number of chunks, rounded up: 1000 items in chunks of 3 give 1002 / 3 = 334 calls, and
    // 97 items in chunks of 1000 give 1.
    EXPECT_EQ(t.calls.load(), (c.n + c.chunk - 1) / c.chunk);
  }
  Tally none(1, 4);
  // An empty range succeeds without a single callback.
  EXPECT_EQ(platform_parallel_for(0, 1, 4, tally_chunk, &none), 0);
  EXPECT_EQ(none.calls.load(), 0);
}

TEST(ParallelFor, AFailingChunkStopsTheHandOut) {
  Tally t(2000, 4);
  // With chunks of one item, item 3 is a chunk by itself. Other workers may be busy when it fails,
  // so the number of finished items varies from run to run.
  t.fail_at = 3;
  EXPECT_EQ(platform_parallel_for(2000, 1, 4, tally_chunk, &t), 7);
  int done = 0;
  for (auto &s : t.seen) done += s.load();
  EXPECT_LT(done, 2000);
}

TEST(ParallelFor, AvailableCpusIsAtMostTheAffinityMask) {
  const int32_t n = platform_available_cpus();
  EXPECT_GE(n, 1);
  // hardware_concurrency() may return 0 when the count is unknown; the bound is then 1.
  EXPECT_LE(unsigned(n), std::max(1u, std::thread::hardware_concurrency()));
}

/* ---------------------------------------------------------------------------
 * Windows made in several threads at once
 * ------------------------------------------------------------------------- */

/* Kaiser windows (I0 for every sample) and catalogue windows from eight
   threads at once, against the same windows made on one thread. */
TEST(ConcurrentWindows, KaiserAndCatalogueWindowsFromEightThreads) {
  struct Job {
    int32_t type;
    double psll;
    int32_t nfft;
  };
  std::vector<Job> jobs;
  // Every third job is a catalogue window and the others are type -2, Kaiser. Levels run from 30
  // to 241.5 dB and lengths from 37 to 5348, so the 48 jobs differ in cost as well as in kind.
  for (int i = 0; i < 48; ++i)
    jobs.push_back({i % 3 == 0 ? i % getNwins() : -2, 30.0 + 4.5 * i, 37 + 113 * i});
  // Makes one window and puts its sums ws and ws2 behind the samples, so a single comparison
  // covers all of them. The specwin is local and nothing is captured, so threads share no state
  // through this lambda.
  auto make = [](const Job &j, std::vector<double> &out) {
    specwin w{};
    const int32_t no = set_window(&w.win_alpha, j.type, j.psll, w.name, &w.psll, &w.rov, &w.nenbw,
                                  &w.w3db, &w.flatness);
    out.assign(size_t(j.nfft) + 2, 0.0);
    w.nfft = j.nfft;
    // A result below -9 from set_window is taken as a refusal. On either failure the two sums at
    // the end of out stay zero.
    if (no < -9 || makewin_into(&w, 0, no, out.data()) != 0) return false;
    out[size_t(j.nfft)] = w.ws;
    out[size_t(j.nfft) + 1] = w.ws2;
    return true;
  };
  std::vector<std::vector<double>> want(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) ASSERT_TRUE(make(jobs[i], want[i]));
  // Sized in full before any thread starts. Each thread writes only to its own got[t], so no lock
  // is needed.
  std::vector<std::vector<std::vector<double>>> got(8,
                                                    std::vector<std::vector<double>>(jobs.size()));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < jobs.size(); ++i) {
          // Thread 0 starts at job 0, thread 1 at job 7 and thread 7 at 49 % 48 = 1, so the
          // threads make different windows at the same time.
          const size_t k = (i + 7 * t) % jobs.size(); /* different orders */
          // The return value is not looked at here; a refusal is left for the comparison with want
          // to show.
          make(jobs[k], got[t][k]);
        }
    });
  // All threads must be joined before got is read, and before the vectors they refer to go out of
  // scope.
  for (std::thread &th : threads) th.join();
  for (size_t t = 0; t < 8; ++t)
    for (size_t i = 0; i < jobs.size(); ++i)
      ASSERT_EQ(lpsd_test::first_difference(got[t][i], want[i]), -1) << t << " " << i;
}

} /* namespace */

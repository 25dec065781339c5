/*
 * The poll of the LPSD cores (lpsd_poll): a poll that never asks to stop
 * changes no bit for any thread count; one that asks to stop after k polls
 * makes the call return LPSD_INTERRUPTED with every thread it started
 * ended (the process's thread count; the storage is released right after
 * the call, so a worker left running would show under the sanitizers), and
 * is only ever called on the calling thread.  The progress a poll is given
 * rises from 0 towards 1 and changes no bit either.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lpsd.h"
#include "lpsd_stream.h"
#include "lpsd_testing.h"
#include "lpsd_malloc.h"

namespace {

/* Threads of this process (Linux; -1 elsewhere). */
int process_threads() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 8, "Threads:") == 0) return std::stoi(line.substr(8));
  return -1;
}

/* The threads of this process once they are back to `want`, waiting up to
   a second: a joined thread may still be listed for a moment while the
   kernel ends it. */
int threads_back_to(int want) {
  int n = process_threads();
  for (int i = 0; i < 1000 && n != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = process_threads();
  }
  return n;
}

/* A poll that asks to stop at its stop-th call (0: never) and notes
   whether every call came from the thread that made the call. */
struct Poll {
  int stop = 0;
  int calls = 0;
  bool foreign = false;
  std::thread::id caller = std::this_thread::get_id();
  static int fn(void *ctx) {
    Poll *p = static_cast<Poll *>(ctx);
    if (std::this_thread::get_id() != p->caller) p->foreign = true;
    ++p->calls;
    return p->stop > 0 && p->calls >= p->stop;
  }
};

/* Blocks that cut the long segments of the plan into many parts, so that
   the workers check between many blocks; restored after each test. */
class LpsdPoll : public ::testing::Test {
 protected:
  void SetUp() override { lpsd_set_blocks_for_tests(96, 7); }
  void TearDown() override { lpsd_set_blocks_for_tests(0, 0); }
};

/* Every result of one call, and its status. */
struct Out {
  int status = -1;
  std::vector<double> enbw, S, Sxx, Si, Sxxi, nav, gain;
};

const int32_t kNx = 3000;

/* A plan of long segments (cut into blocks) and short ones, a mean or
   line detrend (options null for none). */
struct Plan {
  std::vector<double> x, m, L;
  int32_t nf;
  explicit Plan(int32_t nch) : nf(36) {
    x.resize(size_t(kNx) * size_t(nch));
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.013 * double(i * i % 1013)) + 0.1;
    for (int32_t j = 0; j < nf; ++j) {
      L.push_back(2900.0 / (1.0 + 0.25 * double(j)) + 0.2);
      m.push_back(1.3 + 0.5 * double(j));
    }
  }
};

Out run(const Plan &p, int32_t nch, int32_t threads, const lpsd_options *opts,
        const lpsd_poll *poll) {
  Out o;
  const size_t nf = size_t(p.nf), nn = nf * size_t(nch) * size_t(nch);
  o.enbw.assign(nf, 0.0);
  o.nav.assign(nf, 0.0);
  o.gain.assign(nf, 0.0);
  o.S.assign(nn, 0.0);
  o.Sxx.assign(nn, 0.0);
  o.Si.assign(nn, 0.0);
  o.Sxxi.assign(nn, 0.0);
  if (nch == 1)
    o.status = lpsd_malloc::lpsd_threads_opts(o.enbw.data(), o.S.data(), o.Sxx.data(), o.nav.data(),
                                              o.gain.data(), p.x.data(), p.m.data(), p.L.data(),
                                              1000, kNx, p.nf, -2, 150.0, opts, threads, poll);
  else
    o.status = lpsd_malloc::lpsd_cross_threads_opts(
        o.enbw.data(), o.S.data(), o.Si.data(), o.Sxx.data(), o.Sxxi.data(), o.nav.data(),
        o.gain.data(), p.x.data(), kNx, nch, p.m.data(), p.L.data(), 1000, p.nf, -2, 150.0, opts,
        threads, poll);
  return o;
}

bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Case {
  int32_t nch;
  int32_t detrend; /* -1: no options at all */
};
const Case kCases[] = {{1, -1}, {1, 2}, {3, -1}, {3, 1}, {2, 2}};
const int32_t kThreads[] = {1, 2, 3, 8};

TEST_F(LpsdPoll, ANeverStoppingPollChangesNoBit) {
  for (const Case &c : kCases) {
    const Plan p(c.nch);
    const lpsd_options o = {c.detrend < 0 ? 0 : c.detrend, c.detrend < 0 ? 0.0 : 0.5, 0, 0, 0};
    const lpsd_options *opts = c.detrend < 0 ? nullptr : &o;
    const Out plain = run(p, c.nch, 1, opts, nullptr);
    ASSERT_EQ(plain.status, LPSD_OK);
    for (int32_t t : kThreads) {
      for (int32_t interval : {-1, 0}) {
        SCOPED_TRACE("nch " + std::to_string(c.nch) + ", detrend " + std::to_string(c.detrend) +
                     ", threads " + std::to_string(t) + ", interval " + std::to_string(interval));
        Poll never;
        const lpsd_poll poll = {Poll::fn, &never, interval, nullptr};
        const Out polled = run(p, c.nch, t, opts, &poll);
        EXPECT_EQ(polled.status, LPSD_OK);
        EXPECT_TRUE(same_bits(plain.S, polled.S));
        EXPECT_TRUE(same_bits(plain.Sxx, polled.Sxx));
        EXPECT_TRUE(same_bits(plain.Si, polled.Si));
        EXPECT_TRUE(same_bits(plain.Sxxi, polled.Sxxi));
        EXPECT_TRUE(same_bits(plain.enbw, polled.enbw));
        EXPECT_TRUE(same_bits(plain.nav, polled.nav));
        EXPECT_TRUE(same_bits(plain.gain, polled.gain));
        if (interval < 0) {
          EXPECT_GT(never.calls, 0);
        }
        EXPECT_FALSE(never.foreign);
      }
    }
  }
}

TEST_F(LpsdPoll, AStopEndsTheCallWithEveryThreadJoined) {
  /* The threads of the process once threads have been started and joined
     (a sanitizer keeps one of its own from the first start on). */
  ASSERT_EQ(run(Plan(1), 1, 2, nullptr, nullptr).status, LPSD_OK);
  const int before = process_threads();
  int threaded_stops = 0, threaded_calls = 0;
  for (const Case &c : kCases) {
    const Plan p(c.nch);
    const lpsd_options o = {c.detrend < 0 ? 0 : c.detrend, 0.0, 0, 0, 0};
    const lpsd_options *opts = c.detrend < 0 ? nullptr : &o;
    for (int32_t t : kThreads) {
      for (int k : {1, 2, 5}) {
        SCOPED_TRACE("nch " + std::to_string(c.nch) + ", detrend " + std::to_string(c.detrend) +
                     ", threads " + std::to_string(t) + ", stop at poll " + std::to_string(k));
        Poll stop;
        stop.stop = k;
        const lpsd_poll poll = {Poll::fn, &stop, -1, nullptr};
        const Out o2 = run(p, c.nch, t, opts, &poll);
        if (t > 1) ++threaded_calls;
        /* The call stops when the poll asks, and only then; asked once, at
           the first block after the stop.  The calling thread polls before
           the work and at each of its blocks, and every 10 ms while it
           waits for the helpers: alone it always reaches the k-th poll,
           beside helpers it may have no block left to poll at. */
        if (o2.status == LPSD_OK) {
          EXPECT_LT(stop.calls, k);
          EXPECT_TRUE(t > 1 && k > 1);
        } else {
          EXPECT_EQ(o2.status, LPSD_INTERRUPTED);
          EXPECT_EQ(stop.calls, k);
          if (t > 1) ++threaded_stops;
        }
        EXPECT_FALSE(stop.foreign);
        /* The last frequency is the one the work reaches last. */
        if (t == 1) {
          EXPECT_EQ(o2.enbw[size_t(p.nf) - 1], 0.0);
        }
        if (before > 0) {
          EXPECT_EQ(threads_back_to(before), before);
        }
      }
    }
  }
  /* Beside helpers the calling thread mostly still has blocks to poll at. */
  EXPECT_GT(threaded_stops, threaded_calls / 2);
}

/* What a progress callback is given, and from which thread. */
struct Progress {
  std::vector<double> seen;
  bool foreign = false;
  std::thread::id caller = std::this_thread::get_id();
  static void fn(void *ctx, double done) {
    Progress *p = static_cast<Progress *>(ctx);
    if (std::this_thread::get_id() != p->caller) p->foreign = true;
    p->seen.push_back(done);
  }
};

TEST_F(LpsdPoll, ProgressRisesToTheEndAndChangesNoBit) {
  for (const Case &c : kCases) {
    const Plan p(c.nch);
    const lpsd_options o = {c.detrend < 0 ? 0 : c.detrend, c.detrend < 0 ? 0.0 : 0.5, 0, 0, 0};
    const lpsd_options *opts = c.detrend < 0 ? nullptr : &o;
    const Out plain = run(p, c.nch, 1, opts, nullptr);
    ASSERT_EQ(plain.status, LPSD_OK);
    for (int32_t t : kThreads) {
      SCOPED_TRACE("nch " + std::to_string(c.nch) + ", detrend " + std::to_string(c.detrend) +
                   ", threads " + std::to_string(t));
      /* A progress callback alone (no interrupt poll), at every block. */
      Progress pr;
      const lpsd_poll poll = {nullptr, &pr, -1, Progress::fn};
      const Out o2 = run(p, c.nch, t, opts, &poll);
      EXPECT_EQ(o2.status, LPSD_OK);
      EXPECT_TRUE(same_bits(plain.S, o2.S));
      EXPECT_TRUE(same_bits(plain.Sxx, o2.Sxx));
      EXPECT_TRUE(same_bits(plain.Si, o2.Si));
      EXPECT_TRUE(same_bits(plain.enbw, o2.enbw));
      EXPECT_TRUE(same_bits(plain.gain, o2.gain));
      EXPECT_FALSE(pr.foreign);
      ASSERT_FALSE(pr.seen.empty());
      EXPECT_EQ(pr.seen.front(), 0.0);
      bool rising = true, inside = true;
      for (size_t i = 0; i < pr.seen.size(); ++i) {
        inside = inside && pr.seen[i] >= 0.0 && pr.seen[i] <= 1.0;
        if (i > 0) rising = rising && pr.seen[i] >= pr.seen[i - 1];
      }
      EXPECT_TRUE(rising);
      EXPECT_TRUE(inside);
      /* Alone, the calling thread reports before its last frequency: all
         but that one's share is done by then.  Long segments report block
         by block, so a run of them is seen rising in many steps. */
      if (t == 1) {
        EXPECT_GT(pr.seen.back(), 0.9);
        size_t steps = 0;
        for (size_t i = 1; i < pr.seen.size(); ++i) steps += pr.seen[i] > pr.seen[i - 1];
        EXPECT_GT(steps, size_t(p.nf));
      }
    }
  }
}

/* Bad input is refused before any poll; a poll that never runs (the work
   ends before its interval) leaves the call as it is. */
TEST_F(LpsdPoll, RefusalsComeFirstAndAnUnreachedPollIsNoStop) {
  const Plan p(1), p3(3);
  Poll stop;
  stop.stop = 1;
  const lpsd_poll at_once = {Poll::fn, &stop, -1, nullptr};
  const lpsd_options bad = {3, 0.0, 0, 0, 0};
  EXPECT_EQ(run(p, 1, 2, &bad, &at_once).status, LPSD_BAD_OPTIONS);
  EXPECT_EQ(run(p3, 2, 2, &bad, &at_once).status, LPSD_BAD_OPTIONS);
  EXPECT_EQ(stop.calls, 0);
  const lpsd_poll an_hour = {Poll::fn, &stop, 2000000000, nullptr};
  EXPECT_EQ(run(p, 1, 3, nullptr, &an_hour).status, LPSD_OK);
  EXPECT_EQ(run(p3, 3, 3, nullptr, &an_hour).status, LPSD_OK);
  EXPECT_EQ(stop.calls, 0);
}

} /* namespace */

/* Every other path a call can take ends with no thread of its own left:
   an overlap of 99.9999 % (a segment shifted by one sample), medians,
   refusals of every kind, stopped and refused stream feeds, each with
   several threads; the process's threads counted after each case. */
TEST_F(LpsdPoll, EveryPathJoinsItsWorkers) {
  ASSERT_EQ(run(Plan(1), 1, 2, nullptr, nullptr).status, LPSD_OK);
  const int before = process_threads();
  if (before < 0) GTEST_SKIP() << "no /proc/self/status";
  const Plan p1(1), p3(3);
  const lpsd_options extreme = {1, 0.999999, 0, 1, 0}, median = {2, 0.5, 0, 0, 1},
                     bad = {7, 0.0, 0, 0, 0};
  struct Path {
    const char *what;
    int32_t nch;
    const lpsd_options *opts;
    int stop; /* 0: never */
    int want; /* the status */
  } paths[] = {
      {"overlap 99.9999 %, stopped", 1, &extreme, 3, LPSD_INTERRUPTED},
      {"overlap 99.9999 %, 3 channels, stopped", 3, &extreme, 2, LPSD_INTERRUPTED},
      {"median", 3, &median, 0, LPSD_OK},
      {"median, stopped", 3, &median, 4, LPSD_INTERRUPTED},
      {"bad options", 3, &bad, 0, LPSD_BAD_OPTIONS},
  };
  for (const Path &c : paths)
    for (int32_t t : {2, 5}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(t));
      Poll stop;
      stop.stop = c.stop;
      const lpsd_poll poll = {Poll::fn, &stop, -1, nullptr};
      const Out o = run(c.nch == 1 ? p1 : p3, c.nch, t, c.opts, &poll);
      /* beside helpers the calling thread may have no block left at which
         to reach a later poll (as above): then the call completes */
      if (c.want == LPSD_INTERRUPTED && o.status == LPSD_OK)
        EXPECT_LT(stop.calls, c.stop);
      else
        EXPECT_EQ(o.status, c.want);
      EXPECT_EQ(threads_back_to(before), before);
    }
  /* A bad window and a workspace too small, refused before any thread. */
  {
    std::vector<double> e(size_t(p1.nf)), S(e), Sxx(e);
    const lpsd_request rq = {p1.x.data(), kNx,   1,  1000,   p1.m.data(),
                             p1.L.data(), p1.nf, -2, 10.0,   nullptr,
                             nullptr,     0,     4,  nullptr};
    const lpsd_outputs out = {e.data(), S.data(), Sxx.data(), nullptr,
                              nullptr,  nullptr,  nullptr,    nullptr};
    size_t bytes = 0;
    ASSERT_EQ(lpsd_workspace(&rq, &bytes), LPSD_OK);
    std::vector<char> ws(bytes);
    EXPECT_EQ(lpsd_run(&rq, &out, ws.data(), bytes), LPSD_BAD_WINDOW); /* Kaiser 10 dB */
    EXPECT_EQ(lpsd_run(&rq, &out, ws.data(), bytes / 2), LPSD_SMALL_WORKSPACE);
    EXPECT_EQ(threads_back_to(before), before);
  }
  /* Stream feeds: stopped at every few polls, and refused (another
     channel count's state), on several threads. */
  const lpsd_options tapered = {1, 0.5, 0, 1, 0};
  const lpsd_stream_request srq = {3,     1000,     p3.m.data(), p3.L.data(), p3.nf, -2,
                                   150.0, &tapered, nullptr,     1,           0};
  size_t n = 0, bytes = 0;
  ASSERT_EQ(lpsd_stream_doubles(&srq, &n), LPSD_OK);
  ASSERT_EQ(lpsd_stream_workspace(&srq, 4, &bytes), LPSD_OK);
  std::vector<double> state(n), out(n);
  std::vector<char> ws(bytes + 1);
  ASSERT_EQ(lpsd_stream_init(&srq, state.data(), n), LPSD_OK);
  for (int k : {1, 2, 7}) {
    Poll stop;
    stop.stop = k;
    const lpsd_poll poll = {Poll::fn, &stop, -1, nullptr};
    const int st = lpsd_stream_feed(&srq, state.data(), out.data(), n, p3.x.data(), kNx, kNx, 4,
                                    &poll, ws.data(), bytes);
    EXPECT_TRUE(st == LPSD_INTERRUPTED || st == LPSD_OK) << st;
    EXPECT_EQ(threads_back_to(before), before) << "stream feed stopped at poll " << k;
  }
  lpsd_stream_request other = srq;
  other.nch = 2;
  size_t n2 = 0;
  ASSERT_EQ(lpsd_stream_doubles(&other, &n2), LPSD_OK);
  std::vector<double> wrong(n2);
  ASSERT_EQ(lpsd_stream_init(&other, wrong.data(), n2), LPSD_OK);
  EXPECT_NE(lpsd_stream_feed(&srq, wrong.data(), out.data(), n, p3.x.data(), kNx, kNx, 4, nullptr,
                             ws.data(), bytes),
            LPSD_OK);
  EXPECT_EQ(threads_back_to(before), before);
}

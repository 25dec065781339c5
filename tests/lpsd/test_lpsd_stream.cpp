/*
 * The estimate fed in blocks (lpsd_stream.h): after the whole record the
 * one-call results bit for bit, for block sizes from one sample to the
 * record (random ones too), thread counts, overlap, fast mode, long
 * segments worked in blocks, one channel and several, listed pairs; a
 * frequency without a completed segment reported as NaN; merges of
 * adjacent stretches within rounding of the one-call results, and a
 * merged state fed on; states of another plan, not adjacent, corrupted,
 * and an interrupted feed that leaves its input state as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "lpsd.h"
#include "lpsd_malloc.h"
#include "lpsd_stream.h"
#include "lpsd_testing.h"

namespace {

using zumka_test::same_bits;

struct Out {
  std::vector<double> enbw, S, Si, Sxx, Sxxi, nav, gain, tone;
  explicit Out(size_t nf, size_t n)
      : enbw(nf), S(n), Si(n), Sxx(n), Sxxi(n), nav(nf), gain(nf), tone(nf) {}
  lpsd_outputs outputs() {
    return {enbw.data(), S.data(),   Sxx.data(),  Si.data(),
            Sxxi.data(), nav.data(), gain.data(), tone.data()};
  }
};

struct Case {
  int32_t nch;
  double overlap;
  int32_t fast;
  bool pairs;
  bool tapered = false; /* each segment's mean fitted with the window's weights */
};

class LpsdStream : public ::testing::Test {
 protected:
  void TearDown() override { lpsd_set_blocks_for_tests(0, 0); }
};

struct Record {
  int32_t nx = 3000;
  std::vector<double> x, m, L;
  std::vector<int32_t> ab;
  lpsd_pairs pairs{0, nullptr};
  lpsd_options o{0, 0.0, 0, 0, 0};
  int32_t nch;
  Record(const Case &c, unsigned seed) : nch(c.nch) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    x.resize(size_t(nx) * size_t(nch));
    double walk = 0;
    for (int32_t k = 0; k < nx; ++k) {
      walk += g(rng);
      for (int32_t ch = 0; ch < nch; ++ch) x[size_t(ch) * nx + k] = 2.0 + walk * (1 + ch) + g(rng);
    }
    for (int32_t j = 0; j < 24; ++j) {
      const double t = j / 23.0;
      L.push_back(std::exp(std::log(2900.0) * (1 - t) + std::log(8.4) * t));
      m.push_back(std::min(1.3 + 40 * t, L.back() / 2 - 0.1));
    }
    o.overlap = c.overlap;
    o.fast = c.fast;
    if (c.tapered) o.detrend = o.taper_trend = 1;
    if (c.pairs) {
      ab = {0, 0, 2, 1, 1, 2, 0, 2};
      pairs = {int32_t(ab.size() / 2), ab.data()};
    }
  }
  size_t entries() const {
    return pairs.n > 0 ? m.size() * size_t(pairs.n) : m.size() * size_t(nch) * size_t(nch);
  }
  lpsd_stream_request request(int64_t start = 0) const {
    return {nch,
            1000,
            m.data(),
            L.data(),
            int32_t(m.size()),
            3,
            0.0,
            &o,
            pairs.n > 0 ? &pairs : nullptr,
            nch > 1 ? 1 : 0,
            start};
  }
  Out one_call(int32_t threads) const {
    Out r(m.size(), entries());
    const lpsd_request rq = {x.data(),
                             nx,
                             nch,
                             1000,
                             m.data(),
                             L.data(),
                             int32_t(m.size()),
                             3,
                             0.0,
                             &o,
                             pairs.n > 0 ? &pairs : nullptr,
                             nch > 1 ? 1 : 0,
                             threads,
                             nullptr};
    EXPECT_EQ(lpsd_malloc::run(rq, r.outputs()), LPSD_OK);
    return r;
  }
};

/* A state over samples [from, to) of the record, fed in the given sizes
   (cycled), on `threads` threads. */
std::vector<double> fed(const Record &s, int64_t from, int64_t to,
                        const std::vector<int64_t> &sizes, int32_t threads,
                        const std::vector<double> *primer = nullptr) {
  const lpsd_stream_request rq = s.request(from);
  size_t n = 0, bytes = 0;
  EXPECT_EQ(lpsd_stream_doubles(&rq, &n), LPSD_OK);
  EXPECT_EQ(lpsd_stream_workspace(&rq, threads, &bytes), LPSD_OK);
  std::vector<double> st(n), ws(bytes / sizeof(double) + 1);
  EXPECT_EQ(lpsd_stream_init(&rq, st.data(), n), LPSD_OK);
  if (primer) {
    EXPECT_EQ(lpsd_stream_prime(&rq, primer->data(), st.data(), n), LPSD_OK);
  }
  size_t k = 0;
  for (int64_t at = from; at < to;) {
    const int64_t nb = std::min<int64_t>(sizes[k++ % sizes.size()], to - at);
    EXPECT_EQ(lpsd_stream_feed(&rq, st.data(), st.data(), n, s.x.data() + at, size_t(s.nx), nb,
                               threads, nullptr, ws.data(), bytes),
              LPSD_OK);
    at += nb;
  }
  return st;
}

Out result(const Record &s, const std::vector<double> &st) {
  const lpsd_stream_request rq = s.request();
  Out r(s.m.size(), s.entries());
  lpsd_outputs o = r.outputs();
  EXPECT_EQ(lpsd_stream_result(&rq, st.data(), st.size(), &o, nullptr), LPSD_OK);
  return r;
}

const Case kCases[] = {
    {1, 0.0, 0, false},       {1, 0.5, 0, false},      {1, 0.9, 1, false},
    {3, 0.0, 0, false},       {3, 0.5, 1, false},      {3, 0.25, 0, true},
    {1, 0.5, 1, false, true}, {3, 0.0, 0, true, true}, {1, 0.75, 0, false, true}};

std::string name(const Case &c) {
  return "nch " + std::to_string(c.nch) + ", overlap " + std::to_string(c.overlap) + ", fast " +
         std::to_string(c.fast) + (c.pairs ? ", pairs" : "") + (c.tapered ? ", tapered mean" : "");
}

TEST_F(LpsdStream, FedInBlocksGivesTheOneCallBits) {
  std::mt19937_64 rng(5);
  std::vector<int64_t> random(40);
  for (int64_t &v : random) v = int64_t(rng() % 700) + 1;
  for (int32_t block : {0, 200}) {
    lpsd_set_blocks_for_tests(block, block ? 3 : 0);
    for (const Case &c : kCases) {
      const Record s(c, 11);
      const Out want = s.one_call(2);
      for (const std::vector<int64_t> &sizes :
           {std::vector<int64_t>{1}, std::vector<int64_t>{7}, std::vector<int64_t>{1000},
            std::vector<int64_t>{3000}, random}) {
        for (int32_t t : {1, 3}) {
          SCOPED_TRACE(name(c) + ", block " + std::to_string(block) + ", first size " +
                       std::to_string(sizes[0]) + ", threads " + std::to_string(t));
          if (sizes[0] == 1 && (t == 3 || c.nch == 3)) continue; /* a sample at a time: once */
          const std::vector<double> st = fed(s, 0, s.nx, sizes, t);
          /* the state itself does not depend on the blocks */
          EXPECT_TRUE(same_bits(st, fed(s, 0, s.nx, {s.nx}, 1)));
          const Out got = result(s, st);
          EXPECT_TRUE(same_bits(got.S, want.S) && same_bits(got.Sxx, want.Sxx));
          EXPECT_TRUE(same_bits(got.enbw, want.enbw) && same_bits(got.nav, want.nav));
          EXPECT_TRUE(same_bits(got.gain, want.gain) && same_bits(got.tone, want.tone));
          if (c.nch > 1) {
            EXPECT_TRUE(same_bits(got.Si, want.Si) && same_bits(got.Sxxi, want.Sxxi));
          }
        }
      }
    }
  }
}

/* Kernels kept between feeds, for none, some or all frequencies: the same
   bits; kept kernels of another plan are refused. */
TEST_F(LpsdStream, KeptKernelsGiveTheSameBits) {
  for (int32_t block : {0, 200}) {
    lpsd_set_blocks_for_tests(block, block ? 3 : 0);
    for (const Case &c : {kCases[1], kCases[2], kCases[4]}) {
      const Record s(c, 15);
      const Out want = s.one_call(1);
      const lpsd_stream_request rq = s.request();
      size_t n = 0, bytes = 0;
      ASSERT_EQ(lpsd_stream_doubles(&rq, &n), LPSD_OK);
      ASSERT_EQ(lpsd_stream_workspace(&rq, 2, &bytes), LPSD_OK);
      std::vector<double> ws(bytes / 8 + 1);
      for (size_t budget : {size_t(0), size_t(3000), size_t(1) << 30}) {
        SCOPED_TRACE(name(c) + ", block " + std::to_string(block) + ", budget " +
                     std::to_string(budget));
        size_t nk = 0;
        ASSERT_EQ(lpsd_stream_kernels_doubles(&rq, budget, &nk), LPSD_OK);
        std::vector<double> kept(std::max<size_t>(nk, 1));
        ASSERT_EQ(lpsd_stream_kernels_make(&rq, kept.data(), nk, ws.data(), bytes),
                  nk >= 4 + s.m.size() ? LPSD_OK : LPSD_SMALL_WORKSPACE);
        if (nk < 4 + s.m.size()) continue;
        std::vector<double> st(n);
        ASSERT_EQ(lpsd_stream_init(&rq, st.data(), n), LPSD_OK);
        for (int64_t at = 0; at < s.nx; at += 700)
          ASSERT_EQ(lpsd_stream_feed_kept(&rq, st.data(), st.data(), n, s.x.data() + at,
                                          size_t(s.nx), std::min<int64_t>(700, s.nx - at), 2,
                                          nullptr, ws.data(), bytes, kept.data(), nk),
                    LPSD_OK);
        const Out got = result(s, st);
        EXPECT_TRUE(same_bits(got.Sxx, want.Sxx) && same_bits(got.S, want.S));
        if (budget > 3000) {
          Record other = s;
          other.m[0] += 0.5;
          const lpsd_stream_request orq = other.request();
          EXPECT_EQ(lpsd_stream_feed_kept(&orq, st.data(), st.data(), n, s.x.data(), size_t(s.nx),
                                          10, 1, nullptr, ws.data(), bytes, kept.data(), nk),
                    LPSD_STREAM_MISMATCH);
        }
      }
    }
  }
}

/* Read after part of the record: the estimate of that part, frequencies
   whose segments have not completed as NaN with nav 0. */
TEST_F(LpsdStream, EarlyReadsAreThoseOfThePartFed) {
  const Case c = {1, 0.5, 0, false};
  Record s(c, 12);
  const std::vector<double> st = fed(s, 0, 1200, {333}, 2);
  const Out got = result(s, st);
  /* the plan's longest segments do not fit 1200 samples */
  int missing = 0;
  for (size_t j = 0; j < s.m.size(); ++j) {
    if (got.nav[j] == 0) {
      EXPECT_TRUE(std::isnan(got.Sxx[j]) && std::isnan(got.S[j])) << j;
      ++missing;
    }
  }
  EXPECT_GT(missing, 0);
  /* the frequencies that fit: the one-call results on the first 1200 */
  std::vector<double> m, L;
  for (size_t j = 0; j < s.m.size(); ++j)
    if (std::floor(s.L[j] + 0.5) <= 1200) {
      m.push_back(s.m[j]);
      L.push_back(s.L[j]);
    }
  const size_t first = s.m.size() - m.size();
  Out want(m.size(), m.size());
  const lpsd_request rq = {s.x.data(), 1200, 1,    1000,    m.data(), L.data(), int32_t(m.size()),
                           3,          0.0,  &s.o, nullptr, 0,        1,        nullptr};
  ASSERT_EQ(lpsd_malloc::run(rq, want.outputs()), LPSD_OK);
  for (size_t j = 0; j < m.size(); ++j) {
    EXPECT_EQ(zumka_test::bits(got.Sxx[first + j]), zumka_test::bits(want.Sxx[j])) << j;
    EXPECT_EQ(got.nav[first + j], want.nav[j]);
  }
}

/* Stretches fed on their own and merged in time order: within rounding
   of the one-call results, the counts exact, deterministic; a merged
   state fed on.  With the tapered mean too: a later stretch's part of a
   segment cut by its start is moved to the earlier one's reference. */
TEST_F(LpsdStream, MergedStretchesAgreeWithTheOneCall) {
  std::mt19937_64 rng(9);
  for (int32_t block : {0, 200}) {
    lpsd_set_blocks_for_tests(block, block ? 3 : 0);
    for (const Case &c : kCases) {
      const Record s(c, 13);
      const Out want = s.one_call(1);
      for (int trial = 0; trial < 4; ++trial) {
        std::vector<int64_t> cuts = {0};
        for (int k = 0; k < 1 + trial; ++k) cuts.push_back(int64_t(rng() % (s.nx - 1)) + 1);
        cuts.push_back(s.nx);
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        SCOPED_TRACE(name(c) + ", block " + std::to_string(block) + ", pieces " +
                     std::to_string(cuts.size() - 1));
        std::vector<double> acc = fed(s, cuts[0], cuts[1], {int64_t(rng() % 500) + 1}, 2);
        for (size_t k = 1; k + 1 < cuts.size(); ++k) {
          /* the last stretch is fed after the merge for one trial */
          const bool after = trial == 3 && k + 2 == cuts.size();
          const std::vector<double> b =
              fed(s, cuts[k], after ? cuts[k] : cuts[k + 1], {int64_t(rng() % 500) + 1}, 3);
          std::vector<double> merged(acc.size());
          const lpsd_stream_request rq = s.request();
          ASSERT_EQ(lpsd_stream_merge(&rq, acc.data(), b.data(), merged.data(), acc.size()),
                    LPSD_OK);
          acc = merged;
          if (after) {
            size_t bytes = 0;
            lpsd_stream_workspace(&rq, 2, &bytes);
            std::vector<double> ws(bytes / 8 + 1);
            ASSERT_EQ(
                lpsd_stream_feed(&rq, acc.data(), acc.data(), acc.size(), s.x.data() + cuts[k],
                                 size_t(s.nx), cuts[k + 1] - cuts[k], 2, nullptr, ws.data(), bytes),
                LPSD_OK);
          }
        }
        const Out got = result(s, acc);
        EXPECT_TRUE(same_bits(got.nav, want.nav) && same_bits(got.enbw, want.enbw));
        double worst = 0;
        for (size_t e = 0; e < want.Sxx.size(); ++e) {
          const double scale = std::fabs(want.Sxx[e]) + 1e-300;
          worst = std::max(worst, std::fabs(got.Sxx[e] - want.Sxx[e]) / scale);
          if (c.nch > 1)
            worst = std::max(
                worst, std::fabs(got.Sxxi[e] - want.Sxxi[e]) / (std::fabs(want.Sxx[e]) + 1e-300));
        }
        EXPECT_LT(worst, 1e-12);
      }
    }
  }
}

/* A state given the window sums of another state of the request (any
   start) ends as the state that makes them itself, bit for bit. */
TEST_F(LpsdStream, PrimedStatesAreTheSame) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(name(c));
    const Record s(c, 15);
    const std::vector<double> first = fed(s, 0, 700, {300}, 2);
    const std::vector<double> plain = fed(s, 700, s.nx, {900}, 3);
    const std::vector<double> primed = fed(s, 700, s.nx, {900}, 3, &first);
    EXPECT_TRUE(same_bits(plain, primed));
    /* a state of another request gives nothing */
    Record other = s;
    other.m[1] += 0.5;
    const lpsd_stream_request orq = other.request(700);
    std::vector<double> into = primed;
    EXPECT_EQ(lpsd_stream_prime(&orq, first.data(), into.data(), into.size()),
              LPSD_STREAM_MISMATCH);
  }
}

/* What a stream refuses: another plan's state, stretches that do not
   meet, a corrupted header, detrending; an interrupted feed leaves its
   input as it was. */
TEST_F(LpsdStream, RefusalsLeaveTheStateValid) {
  const Case c = {1, 0.5, 0, false};
  const Record s(c, 14);
  const std::vector<double> a = fed(s, 0, 1000, {400}, 1);
  const lpsd_stream_request rq = s.request();
  Record other = s;
  other.m[3] += 0.25;
  const lpsd_stream_request orq = other.request();
  Out r(s.m.size(), s.entries());
  lpsd_outputs o = r.outputs();
  EXPECT_EQ(lpsd_stream_result(&orq, a.data(), a.size(), &o, nullptr), LPSD_STREAM_MISMATCH);
  std::vector<double> bad = a;
  bad[0] = 1.0;
  EXPECT_EQ(lpsd_stream_result(&rq, bad.data(), bad.size(), &o, nullptr), LPSD_STREAM_CORRUPT);
  bad = a;
  bad[16 + 5] = 1e9; /* a group count beyond its room */
  EXPECT_EQ(lpsd_stream_result(&rq, bad.data(), bad.size(), &o, nullptr), LPSD_STREAM_CORRUPT);
  EXPECT_EQ(lpsd_stream_result(&rq, a.data(), a.size() - 1, &o, nullptr), LPSD_STREAM_CORRUPT);
  const std::vector<double> far = fed(s, 1500, 2000, {500}, 1);
  std::vector<double> m(a.size());
  EXPECT_EQ(lpsd_stream_merge(&rq, a.data(), far.data(), m.data(), a.size()), LPSD_STREAM_MISMATCH);
  /* the tapered mean: states of later stretches too (merged above) */
  lpsd_options tap = s.o;
  tap.detrend = tap.taper_trend = 1;
  lpsd_stream_request trq = rq;
  trq.opts = &tap;
  size_t tn = 0;
  EXPECT_EQ(lpsd_stream_doubles(&trq, &tn), LPSD_OK);
  trq.start = 10;
  EXPECT_EQ(lpsd_stream_doubles(&trq, &tn), LPSD_OK);
  lpsd_options detrended = s.o;
  detrended.detrend = 1;
  lpsd_stream_request drq = rq;
  drq.opts = &detrended;
  size_t n = 0;
  EXPECT_EQ(lpsd_stream_doubles(&drq, &n), LPSD_STREAM_UNSUPPORTED);
  /* a feed stopped by its poll: the input untouched */
  struct Stop {
    static int fn(void *) { return 1; }
  };
  const lpsd_poll poll = {Stop::fn, nullptr, -1, nullptr};
  size_t bytes = 0;
  lpsd_stream_workspace(&rq, 2, &bytes);
  std::vector<double> ws(bytes / 8 + 1), out(a.size());
  const std::vector<double> before = a;
  EXPECT_EQ(lpsd_stream_feed(&rq, a.data(), out.data(), a.size(), s.x.data() + 1000, size_t(s.nx),
                             500, 2, &poll, ws.data(), bytes),
            LPSD_INTERRUPTED);
  EXPECT_TRUE(same_bits(a, before));
  /* and a stretch fed on from it gives the whole record's bits */
  std::vector<double> cont = a;
  ASSERT_EQ(lpsd_stream_feed(&rq, cont.data(), cont.data(), cont.size(), s.x.data() + 1000,
                             size_t(s.nx), s.nx - 1000, 2, nullptr, ws.data(), bytes),
            LPSD_OK);
  const Out got = result(s, cont), want = s.one_call(1);
  EXPECT_TRUE(same_bits(got.Sxx, want.Sxx));
}

}  // namespace

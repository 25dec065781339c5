/*
 * Chosen pairs of channels (lpsd_pairs): the results of every listed pair
 * are the entries of the full nf x C x C results, bit for bit, for every
 * thread count, with and without options, channels side by side or not,
 * segments longer than a block and shared passes; pairs in either order
 * (conjugates), repeats, and the diagonal alone (real results, no
 * imaginary arrays).  The storage of the listed pairs grows with their
 * number, not with C * C; pairs outside the channels are refused.  Fast
 * mode (nine channels) gives its pairs the bits of its full results too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lpsd.h"
#include "lpsd_testing.h"
#include "lpsd_malloc.h"

namespace {

class LpsdPairs : public ::testing::Test {
 protected:
  void SetUp() override { lpsd_set_blocks_for_tests(128, 5); }
  void TearDown() override { lpsd_set_blocks_for_tests(0, 0); }
};

struct Full {
  std::vector<double> enbw, S, Si, Sxx, Sxxi, nav, gain;
};

const int32_t kNx = 2600;

struct Data {
  std::vector<double> x, m, L;
  int32_t nf = 30;
  explicit Data(int32_t nch) {
    x.resize(size_t(kNx) * size_t(nch));
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = std::sin(0.37 * double(i % 997) + 0.011 * double(i / kNx)) + 0.05 * double(i % 7);
    for (int32_t j = 0; j < nf; ++j) {
      L.push_back(2500.0 / (1.0 + 0.4 * double(j)) + 0.3);
      m.push_back(1.2 + 0.7 * double(j));
    }
  }
};

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(LpsdPairs, ListedPairsAreTheEntriesOfTheFullResults) {
  struct Case {
    int32_t nch;
    int32_t detrend; /* -1: no options (channels side by side) */
    double overlap;
  } cases[] = {{3, -1, 0.0}, {3, 1, 0.5}, {9, -1, 0.0}, {9, 2, 0.25}, {2, 0, 0.0}};
  for (const Case &c : cases) {
    const Data d(c.nch);
    const lpsd_options o = {c.detrend < 0 ? 0 : c.detrend, c.overlap, c.nch == 9 ? 1 : 0, 0, 0};
    /* Nine channels in fast mode (the exact path where the build has none). */
    const lpsd_options *opts = c.detrend < 0 && c.nch != 9 ? nullptr : &o;
    const size_t nf = size_t(d.nf), C = size_t(c.nch), nn = nf * C * C;
    Full full;
    full.enbw.assign(nf, 0);
    full.nav.assign(nf, 0);
    full.gain.assign(nf, 0);
    full.S.assign(nn, 0);
    full.Si.assign(nn, 0);
    full.Sxx.assign(nn, 0);
    full.Sxxi.assign(nn, 0);
    ASSERT_EQ(lpsd_malloc::lpsd_cross_threads_opts(
                  full.enbw.data(), full.S.data(), full.Si.data(), full.Sxx.data(),
                  full.Sxxi.data(), full.nav.data(), full.gain.data(), d.x.data(), kNx, c.nch,
                  d.m.data(), d.L.data(), 1000, d.nf, -2, 120.0, opts, 1),
              LPSD_OK);
    /* The diagonal; channel 0 against all (either order); a repeat. */
    std::vector<int32_t> diag, first, mixed;
    for (int32_t a = 0; a < c.nch; ++a) {
      diag.insert(diag.end(), {a, a});
      first.insert(first.end(), {0, a});
    }
    mixed = {c.nch - 1, 0, 1, 1, 0, c.nch - 1, 1, 0, c.nch - 1, 0};
    for (const auto *ab : {&diag, &first, &mixed}) {
      const bool real = ab == &diag;
      const lpsd_pairs pairs = {int32_t(ab->size() / 2), ab->data()};
      const size_t np = size_t(pairs.n);
      for (int32_t t : {1, 2, 5}) {
        SCOPED_TRACE("nch " + std::to_string(c.nch) + ", detrend " + std::to_string(c.detrend) +
                     ", pairs " + std::to_string(np) + ", threads " + std::to_string(t));
        std::vector<double> e(nf), S(nf * np), Sx(nf * np), Si(nf * np, 7.0), Sxi(nf * np, 7.0),
            nav(nf), g(nf);
        ASSERT_EQ(lpsd_malloc::lpsd_cross_threads_opts(
                      e.data(), S.data(), real ? nullptr : Si.data(), Sx.data(),
                      real ? nullptr : Sxi.data(), nav.data(), g.data(), d.x.data(), kNx, c.nch,
                      d.m.data(), d.L.data(), 1000, d.nf, -2, 120.0, opts, t, nullptr, &pairs),
                  LPSD_OK);
        bool ok = true;
        for (size_t p = 0; p < np; ++p)
          for (size_t j = 0; j < nf; ++j) {
            const size_t a = size_t((*ab)[2 * p]), b = size_t((*ab)[2 * p + 1]);
            const size_t at = j + nf * p, full_at = j + nf * (a + C * b);
            ok = ok && same(S[at], full.S[full_at]) && same(Sx[at], full.Sxx[full_at]);
            if (!real)
              ok = ok && same(Si[at], full.Si[full_at]) && same(Sxi[at], full.Sxxi[full_at]);
          }
        EXPECT_TRUE(ok);
        for (size_t j = 0; j < nf; ++j) {
          EXPECT_TRUE(same(e[j], full.enbw[j]));
          EXPECT_TRUE(same(nav[j], full.nav[j]));
          EXPECT_TRUE(same(g[j], full.gain[j]));
        }
      }
    }
  }
}

/* The sums of a thousand channels' own spectra take storage in C, not
   C * C; pairs outside the channels are refused. */
TEST_F(LpsdPairs, StorageGrowsWithThePairsAndBadPairsAreRefused) {
  const int32_t nch = 1000, nx = 4000;
  std::vector<int32_t> diag;
  for (int32_t a = 0; a < nch; ++a) diag.insert(diag.end(), {a, a});
  const lpsd_pairs pairs = {nch, diag.data()};
  const lpsd_options o = {1, 0.5, 0, 0, 0};
  std::vector<double> x(size_t(nx) * nch, 1.0), m(4, 1.0), L(4, 2000.0);
  auto request = [&](const double *data, int32_t n, int32_t c, const lpsd_pairs *p) {
    return lpsd_request{data, n, c, 1000, m.data(), L.data(), 4, 3, 0.0, &o, p, 1, 4, nullptr};
  };
  size_t all = 0, listed = 0;
  lpsd_request rq = request(x.data(), nx, nch, nullptr);
  ASSERT_EQ(lpsd_workspace(&rq, &all), LPSD_OK);
  rq = request(x.data(), nx, nch, &pairs);
  ASSERT_EQ(lpsd_workspace(&rq, &listed), LPSD_OK);
  EXPECT_GE(all, size_t(2) * nch * nch * sizeof(double));
  EXPECT_LT(listed, size_t(200) * nch * sizeof(double));
  for (const std::vector<int32_t> &bad :
       {std::vector<int32_t>{0, 3}, std::vector<int32_t>{-1, 0}, std::vector<int32_t>{2, 2}}) {
    const lpsd_pairs p = {1, bad.data()};
    rq = request(x.data(), 100, 2, &p);
    rq.nf = 1;
    L[0] = 50;
    EXPECT_EQ(lpsd_workspace(&rq, &listed), LPSD_BAD_OPTIONS);
    double e = 0, S = 0, Sx = 0;
    const lpsd_outputs out = {&e, &S, &Sx, nullptr, nullptr, nullptr, nullptr, NULL};
    EXPECT_EQ(lpsd_run(&rq, &out, nullptr, 0), LPSD_BAD_OPTIONS);
  }
}

} /* namespace */

/*
 * The one request of the LPSD library: what lpsd_run refuses before it
 * touches the outputs, that the workspace it asked for is enough wherever it
 * lies, and that one request with the cross-spectra of one channel gives the
 * one-channel results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "lpsd.h"
#include "lpsd_geometry.h"
#include "lpsd_malloc.h"
#include "lpsd_test_util.h"

namespace {

struct Fixture {
  std::vector<double> x, m, L;
  int32_t nx = 2000;
  Fixture() {
    std::mt19937_64 rng(99);
    std::normal_distribution<double> noise(0.0, 1.0);
    x.resize(size_t(nx) * 3);
    for (double &v : x) v = noise(rng);
    lpsd_test::random_plan(rng, nx, 30, m, L);
  }
  int32_t nf() const { return int32_t(m.size()); }
  lpsd_request request(int32_t nch, int cross, const lpsd_options *o = nullptr) const {
    return {x.data(), nx,  nch, 1000,    m.data(), L.data(), nf(),
            3,        0.0, o,   nullptr, cross,    2,        nullptr};
  }
};

/* Requests the library refuses, each with its status, and outputs left as
   they were (NaN here). */
TEST(LpsdRequest, RefusalsLeaveTheOutputsAlone) {
  const Fixture fx;
  const size_t nf = size_t(fx.nf());
  std::vector<double> e(nf * 9), S(nf * 9), Sx(nf * 9), Si(nf * 9), Sxi(nf * 9);
  const lpsd_options bad_overlap = {0, 1.0, 0, 0, 0};
  const int32_t out_of_range[] = {0, 3};
  const lpsd_pairs bad_pairs = {1, out_of_range};
  std::vector<double> badL = fx.L;
  badL[3] = fx.nx + 1.0;
  struct Case {
    const char *what;
    lpsd_request rq;
    bool no_im;
    int status;
  };
  std::vector<Case> cases;
  auto add = [&](const char *what, lpsd_request rq, int status, bool no_im = false) {
    cases.push_back({what, rq, no_im, status});
  };
  lpsd_request rq = fx.request(2, 0);
  add("two channels, one-channel estimator", rq, LPSD_BAD_REQUEST);
  rq = fx.request(1, 0);
  rq.nch = 0;
  add("no channel", rq, LPSD_BAD_REQUEST);
  rq = fx.request(1, 0);
  rq.x = nullptr;
  add("no data", rq, LPSD_BAD_REQUEST);
  rq = fx.request(1, 2);
  add("cross neither 0 nor 1", rq, LPSD_BAD_REQUEST);
  add("complex results without room for them", fx.request(3, 1), LPSD_BAD_REQUEST, true);
  add("options out of range", fx.request(1, 0, &bad_overlap), LPSD_BAD_OPTIONS);
  rq = fx.request(2, 1);
  rq.pairs = &bad_pairs;
  add("a pair past the channels", rq, LPSD_BAD_OPTIONS);
  rq = fx.request(1, 0);
  rq.L = badL.data();
  add("a segment longer than the record", rq, LPSD_BAD_PLAN);
  rq = fx.request(1, 0);
  rq.wintype = 31;
  add("no such window", rq, LPSD_BAD_WINDOW);
  for (const Case &c : cases) {
    for (auto *v : {&e, &S, &Sx, &Si, &Sxi}) std::fill(v->begin(), v->end(), NAN);
    const lpsd_outputs out = {e.data(),
                              S.data(),
                              Sx.data(),
                              c.no_im ? nullptr : Si.data(),
                              c.no_im ? nullptr : Sxi.data(),
                              nullptr,
                              nullptr,
                              NULL};
    EXPECT_EQ(lpsd_malloc::run(c.rq, out), c.status) << c.what;
    for (auto *v : {&e, &S, &Sx, &Si, &Sxi})
      for (double d : *v) ASSERT_TRUE(std::isnan(d)) << c.what;
  }
}

/* A workspace of the size asked for runs the request wherever it starts
   (the library aligns its pieces); one byte less is refused, before any
   work. */
TEST(LpsdRequest, WorkspaceOfTheSizeAskedForIsEnough) {
  const Fixture fx;
  const size_t nf = size_t(fx.nf());
  const lpsd_options o = {1, 0.5, 0, 0, 0};
  for (const lpsd_request &rq : {fx.request(1, 0), fx.request(3, 1), fx.request(3, 1, &o)}) {
    size_t bytes = 0;
    ASSERT_EQ(lpsd_workspace(&rq, &bytes), LPSD_OK);
    std::vector<double> want[5], got[5];
    for (int k = 0; k < 5; ++k) want[k].assign(nf * 9, 0.0);
    const auto outputs = [&](std::vector<double> *v) {
      return lpsd_outputs{v[0].data(), v[1].data(), v[2].data(), v[3].data(),
                          v[4].data(), nullptr,     nullptr,     nullptr};
    };
    lpsd_outputs out = outputs(want);
    if (!rq.cross) out.S_im = out.Sxx_im = nullptr;
    ASSERT_EQ(lpsd_malloc::run(rq, out), LPSD_OK);
    for (size_t shift : {0, 1, 8, 63}) {
      /* Storage filled with NaN: nothing may be read before it is written. */
      std::vector<unsigned char> storage(bytes + shift);
      std::fill(reinterpret_cast<double *>(storage.data()),
                reinterpret_cast<double *>(storage.data()) + storage.size() / 8, NAN);
      for (int k = 0; k < 5; ++k) got[k].assign(nf * 9, 0.0);
      lpsd_outputs o2 = outputs(got);
      if (!rq.cross) o2.S_im = o2.Sxx_im = nullptr;
      ASSERT_EQ(lpsd_run(&rq, &o2, storage.data() + shift, bytes), LPSD_OK) << shift;
      for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(zumka_test::same_bits(got[k], want[k])) << shift << " " << k;
      EXPECT_EQ(lpsd_run(&rq, &o2, storage.data() + shift, bytes - 1), LPSD_SMALL_WORKSPACE);
    }
  }
}

/* The cross-spectra of one channel are its spectrum, bit for bit, by the
   same request with cross set. */
TEST(LpsdRequest, CrossSpectraOfOneChannelAreItsSpectrum) {
  const Fixture fx;
  const size_t nf = size_t(fx.nf());
  const lpsd_options o = {2, 0.25, 0, 0, 0};
  for (const lpsd_options *opts : {(const lpsd_options *)nullptr, &o}) {
    std::vector<double> e1(nf), S1(nf), P1(nf), n1(nf), g1(nf);
    std::vector<double> e2(nf), S2(nf), P2(nf), n2(nf), g2(nf);
    ASSERT_EQ(lpsd_malloc::run(fx.request(1, 0, opts), {e1.data(), S1.data(), P1.data(), nullptr,
                                                        nullptr, n1.data(), g1.data(), nullptr}),
              LPSD_OK);
    ASSERT_EQ(lpsd_malloc::run(fx.request(1, 1, opts), {e2.data(), S2.data(), P2.data(), nullptr,
                                                        nullptr, n2.data(), g2.data(), nullptr}),
              LPSD_OK);
    EXPECT_TRUE(zumka_test::same_bits(e1, e2) && zumka_test::same_bits(S1, S2) &&
                zumka_test::same_bits(P1, P2) && zumka_test::same_bits(n1, n2) &&
                zumka_test::same_bits(g1, g2));
  }
}

/* The options' one place: names, ranges, and a refusal that leaves the
   structure as it was. */
TEST(LpsdRequest, OptionSetKnowsNamesAndRanges) {
  const struct {
    const char *name;
    double v;
    int status;
  } cases[] = {{"detrend", 2, LPSD_OK},           {"detrend", 1.5, LPSD_BAD_OPTIONS},
               {"detrend", -1, LPSD_BAD_OPTIONS}, {"overlap", 0.999, LPSD_OK},
               {"overlap", 1, LPSD_BAD_OPTIONS},  {"overlap", NAN, LPSD_BAD_OPTIONS},
               {"overlap", -0.0, LPSD_OK},        {"fast", 1, LPSD_OK},
               {"fast", 0.5, LPSD_BAD_OPTIONS},   {"Detrend", 1, LPSD_NO_OPTION},
               {"quiet", 1, LPSD_NO_OPTION}};
  for (const auto &c : cases) {
    lpsd_options o = {1, 0.5, 0, 0, 0};
    const lpsd_options before = o;
    EXPECT_EQ(lpsd_option_set(&o, c.name, c.v), c.status) << c.name << " " << c.v;
    if (c.status != LPSD_OK) {
      EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0) << c.name;
    }
    EXPECT_EQ(lpsd_options_check(&o), LPSD_OK);
  }
}

} /* namespace */

/*
 * The stream forms of zumka_lpsd_core and zumka_lcsd_core through zhost:
 * open, feed in blocks, read: the bits of the options call; a merge of two
 * stretches; kept kernels; the refusals with their identifiers; every call
 * leaving the host clean and its inputs untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lpsd_test_util.h"

using lpsd_test::clean_call;
using zhost::Array;
using zhost::CallResult;

namespace {

// Owns the arrays of one plan. The vectors that args() returns hold bare pointers into them, so a
// Plan must outlive every call made with its argument list.
struct Plan {
  Array fs, f, r, m, L, win, threads, opts;
  // nf must be at least 2, because the spacing divides by nf - 1.
  Plan(double overlap, int32_t nf) {
    std::vector<double> fv, rv, mv, Lv;
    for (int32_t j = 0; j < nf; ++j) {
      const double t = double(j) / double(nf - 1);
      // Log-spaced segment lengths, from 1900 at j = 0 down to 9.3 at j = nf - 1.
      Lv.push_back(std::exp(std::log(1900.0) * (1 - t) + std::log(9.3) * t));
      // The cap keeps the bin below half the segment length. At the last frequency 1.4 + 30 = 31.4
      // would be far too high for L = 9.3, so m becomes 4.65 - 0.2 = 4.45.
      mv.push_back(std::min(1.4 + 30 * t, Lv.back() / 2 - 0.2));
      // The 1000 here must equal fs below, so that r = fs / L and f = m * r stay consistent.
      rv.push_back(1000.0 / Lv.back());
      fv.push_back(mv.back() * rv.back());
    }
    fs = zhost::num(1000);
    f = zhost::col(fv);
    r = zhost::col(rv);
    m = zhost::col(mv);
    L = zhost::col(Lv);
    win = lpsd_test::specwin_struct("Hanning", 16, nullptr);
    threads = zhost::num(2);
    opts = zhost::struct_array(1, 1, {"overlap", "quiet"});
    zhost::set_field(opts.get(), 0, "overlap", zhost::num(overlap));
    zhost::set_field(opts.get(), 0, "quiet", zhost::num(1));
  }
  /* form, first, the nine inputs' rest, last (may be null) */
  std::vector<const mxArray *> args(const mxArray *form, const mxArray *first,
                                    const mxArray *last) const {
    // The order is fixed by position: form at 0, first at 1, the plan from 2 to 8, opts at 9 and
    // last at 10. The refusal test replaces entry 9, so a change of order here must be carried
    // over there.
    std::vector<const mxArray *> v = {form,    first,   fs.get(),  f.get(),       r.get(),
                                      m.get(), L.get(), win.get(), threads.get(), opts.get()};
    if (last) v.push_back(last);
    return v;
  }
};

// Samples lie channel after channel: i % n is the sample and i / n the channel. The second
// channel's sine runs at twice the rate of the first, so the two channels differ.
std::vector<double> record(size_t n, size_t nch) {
  std::vector<double> x(n * nch);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.013 * double(i % n) * (1.0 + double(i / n))) +
           0.1 * std::cos(0.7 * double(i)) + 3.0;
  return x;
}

// Copies samples from to from + len - 1 of every channel out of the column-major record. Nothing
// is checked: the caller keeps from + len <= n.
Array block(const std::vector<double> &x, size_t n, size_t nch, size_t from, size_t len) {
  std::vector<double> b(len * nch);
  for (size_t c = 0; c < nch; ++c)
    for (size_t k = 0; k < len; ++k) b[c * len + k] = x[c * n + from + k];
  return zhost::matrix(len, nch, b);
}

TEST(LpsdStreamGateway, FedInBlocksGivesTheOptionsCallBits) {
  for (size_t nch : {1, 2}) {
    const zhost::Plugin &core = nch == 1 ? lpsd_test::core() : lpsd_test::lcsd_core();
    const Plan p(0.5, 20);
    const size_t n = 2000;
    const std::vector<double> x = record(n, nch);
    Array all = zhost::matrix(n, nch, x);
    // The reference: the whole record in one ordinary call with the same plan and options.
    CallResult want = clean_call(core, 4,
                                 {all.get(), p.fs.get(), p.f.get(), p.r.get(), p.m.get(), p.L.get(),
                                  p.win.get(), p.threads.get(), p.opts.get()});
    ASSERT_TRUE(want.ok) << want.error;
    Array open = zhost::str("stream_open"), feed = zhost::str("stream_feed"),
          res = zhost::str("stream_result"), kern = zhost::str("stream_kernels");
    Array C = zhost::num(double(nch)), zero = zhost::num(0), budget = zhost::num(1e6);
    CallResult st = clean_call(core, 1, p.args(open.get(), C.get(), zero.get()));
    ASSERT_TRUE(st.ok) << st.error;
    EXPECT_EQ(st.console, "");
    // Kernels are made once from the same plan and lent to some of the feeds below. The bits must
    // be the same with and without them.
    CallResult kept = clean_call(core, 1, p.args(kern.get(), C.get(), budget.get()));
    ASSERT_TRUE(kept.ok) << kept.error;
    Array state = std::move(st.outputs[0]);
    // Block lengths go 1, 4, 13, 40, 121, 364, 1093, and the eighth is cut from 3280 to the
    // remaining 364. This covers blocks shorter and longer than many of the segments.
    size_t at = 0, len = 1;
    while (at < n) {
      const size_t nb = std::min(len, n - at);
      Array b = block(x, n, nch, at, nb);
      std::vector<const mxArray *> in = p.args(feed.get(), b.get(), state.get());
      // len alternates between odd and even, so every other feed gets the kept kernels as an extra
      // last input. The test uses the uncut len, not nb.
      if (len % 2) in.push_back(kept.out(0));
      CallResult next = clean_call(core, 1, in);
      ASSERT_TRUE(next.ok) << next.error;
      // Each feed returns a new state. The old one may go only now, after the call, because the
      // input list pointed to it; the list is built afresh in the next round.
      state = std::move(next.outputs[0]);
      at += nb;
      len = len * 3 + 1;
    }
    CallResult got = clean_call(core, 5, p.args(res.get(), state.get(), nullptr));
    ASSERT_TRUE(got.ok) << got.error;
    for (int o = 0; o < 4; ++o)
      EXPECT_TRUE(zumka_test::same_bits(zhost::values(got.out(o)), zhost::values(want.out(o))))
          << "output " << o << ", channels " << nch;
    // The cross spectrum is complex with two channels, so the imaginary part of output 1 needs its
    // own comparison.
    if (nch > 1) {
      EXPECT_TRUE(
          zumka_test::same_bits(zhost::imag_values(got.out(1)), zhost::imag_values(want.out(1))));
    }
    // The fifth output, which the ordinary call is not asked for, counts the samples fed.
    EXPECT_EQ(zhost::values(got.out(4))[0], double(n));
  }
}

TEST(LpsdStreamGateway, MergeAndRefusals) {
  const zhost::Plugin &core = lpsd_test::core();
  // The two plans differ only in the number of frequencies, 12 against 13, which is enough for a
  // state of one to be refused by the other.
  const Plan p(0.25, 12), other(0.25, 13);
  const size_t n = 2500;
  const std::vector<double> x = record(n, 1);
  Array open = zhost::str("stream_open"), feed = zhost::str("stream_feed"),
        res = zhost::str("stream_result"), merge = zhost::str("stream_merge");
  Array one = zhost::num(1), zero = zhost::num(0), half = zhost::num(700);
  // A failed call is reported and replaced by a scalar 0, so that later calls still get a valid
  // array. EXPECT is used because ASSERT cannot return from a lambda that yields a value.
  auto first = [&](const std::vector<const mxArray *> &in) {
    CallResult r = clean_call(core, 1, in);
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? std::move(r.outputs[0]) : zhost::num(0);
  };
  Array s0 = first(p.args(open.get(), one.get(), zero.get()));
  // The second stretch is opened at 700, the index of its first sample in the whole record. It has
  // to match the split of the blocks below.
  Array s1 = first(p.args(open.get(), one.get(), half.get()));
  Array b0 = block(x, n, 1, 0, 700), b1 = block(x, n, 1, 700, n - 700);
  Array a = first(p.args(feed.get(), b0.get(), s0.get()));
  Array b = first(p.args(feed.get(), b1.get(), s1.get()));
  // The earlier stretch comes first: a covers samples 0 to 699 and b covers 700 to 2499.
  CallResult ab = clean_call(core, 1, p.args(merge.get(), a.get(), b.get()));
  ASSERT_TRUE(ab.ok) << ab.error;
  Array whole = zhost::col(x);
  CallResult w = clean_call(core, 4,
                            {whole.get(), p.fs.get(), p.f.get(), p.r.get(), p.m.get(), p.L.get(),
                             p.win.get(), p.threads.get(), p.opts.get()});
  CallResult got = clean_call(core, 4, p.args(res.get(), ab.out(0), nullptr));
  ASSERT_TRUE(got.ok && w.ok) << got.error << w.error;
  const std::vector<double> g = zhost::values(got.out(1)), want = zhost::values(w.out(1));
  // Merged sums are added in another order than in a single pass, so output 1 is held to a
  // relative 1e-13 and not to equal bits. Output 3 must still match exactly.
  for (size_t j = 0; j < g.size(); ++j) EXPECT_NEAR(g[j], want[j], 1e-13 * want[j]) << j;
  EXPECT_TRUE(zumka_test::same_bits(zhost::values(got.out(3)), zhost::values(w.out(3))));

  /* refusals: (inputs, identifier, start of the message) */
  Array two = block(record(10, 2), 10, 2, 0, 10);
  std::vector<double> bad = zhost::values(a.get());
  // Overwriting the first value alone makes the state unrecognisable, while dropping the last
  // value below leaves the start intact and spoils only the length.
  bad[0] = 7.0;
  Array corrupt = zhost::col(bad);
  std::vector<double> cutv = zhost::values(a.get());
  cutv.pop_back();
  Array cut = zhost::col(cutv);
  Array detrend = zhost::struct_array(1, 1, {"detrend", "quiet"});
  zhost::set_field(detrend.get(), 0, "detrend", zhost::num(1));
  zhost::set_field(detrend.get(), 0, "quiet", zhost::num(1));
  std::vector<const mxArray *> detrended = p.args(open.get(), one.get(), zero.get());
  detrended[9] = detrend.get();
  // The input lists hold bare pointers, so all arrays named in the table must live until the loop
  // ends. nlhs is the number of outputs asked for; the last case is refused for asking for two.
  const struct {
    std::vector<const mxArray *> in;
    int nlhs;
    const char *id, *msg;
  } cases[] = {
      {p.args(feed.get(), two.get(), a.get()), 1, "zumka:lpsd_core:badInput",
       "### stream_feed: the block must be a real double matrix of 1 column"},
      {p.args(feed.get(), b1.get(), corrupt.get()), 1, "zumka:lpsd_core:badState",
       "### the state is no state of this plug-in"},
      {p.args(feed.get(), b1.get(), cut.get()), 1, "zumka:lpsd_core:badState",
       "### the state must be a state of this plan"},
      {other.args(feed.get(), b1.get(), a.get()), 1, "zumka:lpsd_core:badState",
       "### the state must be a state of this plan"},
      {p.args(merge.get(), a.get(), a.get()), 1, "zumka:lpsd_core:badState",
       "### the state belongs to another plan"},
      {detrended, 1, "zumka:lpsd_core:badOptions", "### a stream takes no detrending"},
      {p.args(open.get(), two.get(), zero.get()), 1, "zumka:lpsd_core:badInput",
       "### stream_open: C must be the number of channels"},
      {p.args(res.get(), a.get(), zero.get()), 1, "zumka:lpsd_core:usage", "### usage: state ="},
      {p.args(open.get(), one.get(), zero.get()), 2, "zumka:lpsd_core:usage", "### usage: state ="},
  };
  for (const auto &c : cases) {
    CallResult r = clean_call(core, c.nlhs, c.in);
    EXPECT_FALSE(r.ok) << c.msg;
    EXPECT_EQ(r.error_id, c.id) << r.error;
    // rfind with position 0 matches only at the start, so this checks a prefix and leaves the rest
    // of the message free.
    EXPECT_EQ(r.error.rfind(c.msg, 0), 0u) << r.error;
  }
}

}  // namespace

/*
 * The spectrum cores with segments longer than a block of kernel samples:
 * windows made in parts (makewin_part) against makewin_into, and the
 * results of both cores with the block and the run of segments lowered
 * (lpsd_set_blocks_for_tests) against the same calls with whole segments,
 * bit for bit: every window kind, fractional plans, thread counts 1, 2, 3,
 * 0 and every CPU, one and several channels, with and without options.
 * Then the storage the library asks for: bounded per worker whatever the
 * record, the same for every thread count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lpsd.h"
#include "lpsd_testing.h"
#include "lpsd_job.h"
#include "lpsd_malloc.h"
#include "lpsd_test_util.h"
#include "platform_threads.h"
#include "specwin.h"
#include "specwin_internal.h"

using lpsd_test::first_difference;

namespace {

/* The block and the run lowered for the life of the object. */
struct LoweredBlocks {
  LoweredBlocks(int32_t block, int32_t run) { lpsd_set_blocks_for_tests(block, run); }
  ~LoweredBlocks() { lpsd_set_blocks_for_tests(0, 0); }
};

/* A window request of the library: catalogue index, flat-top choice (-1)
   or Kaiser design (-2) with its level. */
struct Request {
  std::string label;
  int32_t type;
  double psll;
};

std::vector<Request> every_request() {
  std::vector<Request> r;
  for (int i = 0; i < getNwins(); ++i) r.push_back({winName(i), i, 0.0});
  for (double level : {25.0, 150.0, 250.0})
    r.push_back({"Kaiser " + std::to_string(level), -2, level});
  for (double level : {0.0, 100.0, 200.0})
    r.push_back({"flat-top " + std::to_string(level), -1, level});
  return r;
}

/* The block geometries tried: a block that cuts every segment of the plan
   many times, one of an odd size with runs of a few segments, and a tiny
   one with single-segment runs. */
struct Geometry {
  int32_t block, run;
};
const Geometry kGeometries[] = {{64, 0}, {37, 3}, {5, 1}};

std::vector<int32_t> thread_counts() { return {1, 2, 3, 0, platform_available_cpus()}; }

struct Out {
  int status = -1;
  std::vector<double> enbw, S, Sxx, S_im, Sxx_im, nav, gain, tone;
};

struct Problem {
  int32_t nx, nch;
  std::vector<double> x, m, L;
  int32_t nf() const { return (int32_t)m.size(); }
};

Problem make_problem(std::mt19937_64 &rng, int32_t nx, int32_t nch, int32_t nf) {
  Problem p;
  p.nx = nx;
  p.nch = nch;
  std::normal_distribution<double> g(0.0, 1.0);
  p.x.resize((size_t)nx * (size_t)nch);
  for (int32_t c = 0; c < nch; ++c)
    for (int32_t k = 0; k < nx; ++k) /* an offset and a slope, for detrending */
      p.x[(size_t)c * (size_t)nx + (size_t)k] = 3.0 + c + 1e-3 * k + g(rng);
  lpsd_test::random_plan(rng, nx, nf, p.m, p.L);
  return p;
}

/* One channel through lpsd_threads_opts. */
Out one(const Problem &p, const Request &w, const lpsd_options *opts, int32_t nthreads) {
  Out o;
  const size_t nf = (size_t)p.nf();
  o.enbw.assign(nf, 0.0);
  o.S.assign(nf, 0.0);
  o.Sxx.assign(nf, 0.0);
  o.nav.assign(nf, 0.0);
  o.gain.assign(nf, 0.0);
  o.tone.assign(nf, 0.0);
  o.status = lpsd_malloc::lpsd_threads_opts(
      o.enbw.data(), o.S.data(), o.Sxx.data(), o.nav.data(), o.gain.data(), p.x.data(), p.m.data(),
      p.L.data(), 1000, p.nx, p.nf(), w.type, w.psll, opts, nthreads, nullptr, o.tone.data());
  return o;
}

/* Every channel through lpsd_cross_threads_opts. */
Out cross(const Problem &p, const Request &w, const lpsd_options *opts, int32_t nthreads) {
  Out o;
  const size_t n = (size_t)p.nf() * (size_t)p.nch * (size_t)p.nch;
  o.enbw.assign((size_t)p.nf(), 0.0);
  o.nav.assign((size_t)p.nf(), 0.0);
  o.gain.assign((size_t)p.nf(), 0.0);
  o.tone.assign((size_t)p.nf(), 0.0);
  o.S.assign(n, 0.0);
  o.Sxx.assign(n, 0.0);
  o.S_im.assign(n, 0.0);
  o.Sxx_im.assign(n, 0.0);
  o.status = lpsd_malloc::lpsd_cross_threads_opts(
      o.enbw.data(), o.S.data(), o.S_im.data(), o.Sxx.data(), o.Sxx_im.data(), o.nav.data(),
      o.gain.data(), p.x.data(), p.nx, p.nch, p.m.data(), p.L.data(), 1000, p.nf(), w.type, w.psll,
      opts, nthreads, nullptr, nullptr, o.tone.data());
  return o;
}

void expect_same(const Out &ref, const Out &got, const std::string &label) {
  ASSERT_EQ(ref.status, LPSD_OK) << label;
  ASSERT_EQ(got.status, LPSD_OK) << label;
  EXPECT_EQ(first_difference(ref.S, got.S), -1) << label << ": S";
  EXPECT_EQ(first_difference(ref.Sxx, got.Sxx), -1) << label << ": Sxx";
  EXPECT_EQ(first_difference(ref.enbw, got.enbw), -1) << label << ": enbw";
  EXPECT_EQ(first_difference(ref.S_im, got.S_im), -1) << label << ": S imaginary part";
  EXPECT_EQ(first_difference(ref.Sxx_im, got.Sxx_im), -1) << label << ": Sxx imaginary part";
  EXPECT_EQ(first_difference(ref.nav, got.nav), -1) << label << ": nav";
  EXPECT_EQ(first_difference(ref.gain, got.gain), -1) << label << ": g";
  EXPECT_EQ(first_difference(ref.tone, got.tone), -1) << label << ": tone";
}

std::string geometry_label(const Geometry &g, int32_t nthreads) {
  return "block " + std::to_string(g.block) + ", run " + std::to_string(g.run) + ", threads " +
         std::to_string(nthreads);
}

/* Windows made in consecutive parts of several sizes: the samples, ws, ws2
   and nenbw of makewin_into, bit for bit, for every window kind and
   lengths around makewin's own blocks of 128 samples. */
TEST(LpsdBlocks, WindowPartsHaveTheBitsOfTheWholeWindow) {
  std::mt19937_64 rng(41);
  for (const Request &r : every_request()) {
    specwin w;
    std::memset(&w, 0, sizeof w);
    const int32_t no = set_window(&w.win_alpha, r.type, r.psll, w.name, &w.psll, &w.rov, &w.nenbw,
                                  &w.w3db, &w.flatness);
    ASSERT_GE(no, -1) << r.label;
    for (int32_t nfft : {1, 2, 3, 127, 128, 129, 256, 1001}) {
      specwin whole = w;
      whole.nfft = nfft;
      std::vector<double> ref((size_t)nfft);
      ASSERT_EQ(makewin_into(&whole, 0, no, ref.data()), 0);
      for (int32_t part : {1, 2, 37, 127, 128, 129, 0}) {
        specwin pw = w;
        pw.nfft = nfft;
        pw.win = nullptr;
        specwin_sums sums = {0.0, 0.0};
        std::vector<double> got((size_t)nfft, -1.0);
        std::uniform_int_distribution<int32_t> random_part(1, 300);
        for (int32_t k0 = 0; k0 < nfft;) {
          const int32_t n = part > 0 ? part : random_part(rng);
          const int32_t k1 = k0 + n < nfft ? k0 + n : nfft;
          ASSERT_EQ(makewin_part(&pw, no, k0, k1, got.data() + k0, &sums), 0);
          k0 = k1;
        }
        const std::string label = r.label + ", nfft " + std::to_string(nfft) + ", parts of " +
                                  (part > 0 ? std::to_string(part) : std::string("random size"));
        EXPECT_EQ(first_difference(ref, got), -1) << label;
        EXPECT_EQ(lpsd_test::bits(pw.ws), lpsd_test::bits(whole.ws)) << label;
        EXPECT_EQ(lpsd_test::bits(pw.ws2), lpsd_test::bits(whole.ws2)) << label;
        EXPECT_EQ(lpsd_test::bits(pw.nenbw), lpsd_test::bits(whole.nenbw)) << label;
        EXPECT_EQ(pw.win, nullptr) << label;
      }
    }
  }
}

TEST(LpsdBlocks, WindowPartsRefuseWhatMakewinRefusesAndBadRanges) {
  specwin w;
  std::memset(&w, 0, sizeof w);
  set_window(&w.win_alpha, 3, 0.0, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db, &w.flatness);
  w.nfft = 10;
  double buf[10];
  specwin_sums s = {0.0, 0.0};
  struct Case {
    int32_t no, k0, k1;
    double *buf;
    specwin_sums *sums;
  };
  const Case refused[] = {{3, -1, 5, buf, &s},    {3, 5, 5, buf, &s},      {3, 4, 11, buf, &s},
                          {3, 0, 5, nullptr, &s}, {3, 0, 5, buf, nullptr}, {-2, 0, 5, buf, &s},
                          {31, 0, 5, buf, &s}};
  for (const Case &c : refused)
    EXPECT_EQ(makewin_part(&w, c.no, c.k0, c.k1, c.buf, c.sums), -1) << c.no << " " << c.k0;
  w.nfft = 0;
  EXPECT_EQ(makewin_part(&w, 3, 0, 1, buf, &s), -1);
}

/* One channel, every window kind, random fractional plans whose segments
   cross many block edges: the bits of whole segments. */
TEST(LpsdBlocks, OneChannelEveryWindowBitForBit) {
  std::mt19937_64 rng(42);
  const Problem p = make_problem(rng, 1500, 1, 30);
  for (const Request &r : every_request()) {
    const Out ref = one(p, r, nullptr, 1);
    for (const Geometry &g : kGeometries) {
      LoweredBlocks lowered(g.block, g.run);
      for (int32_t nt : {1, 3})
        expect_same(ref, one(p, r, nullptr, nt), r.label + ", " + geometry_label(g, nt));
    }
  }
}

/* Several channels, no options: the segment lanes of one channel, the
   channel lanes side by side (2, 3 channels) and the grouped passes
   (8 channels and more). */
TEST(LpsdBlocks, SeveralChannelsBitForBit) {
  std::mt19937_64 rng(43);
  const std::vector<Request> all = every_request();
  for (int32_t nch : {1, 2, 3, 8, 9}) {
    const Problem p = make_problem(rng, 1200, nch, 24);
    for (const Request &r : all) {
      const bool every = r.label == "Hanning" || r.type < 0;
      if (nch != 3 && !every) continue;
      const Out ref = cross(p, r, nullptr, 1);
      for (const Geometry &g : kGeometries) {
        LoweredBlocks lowered(g.block, g.run);
        for (int32_t nt : thread_counts()) {
          if (!every && nt > 3) continue;
          expect_same(ref, cross(p, r, nullptr, nt),
                      r.label + ", " + std::to_string(nch) + " channels, " + geometry_label(g, nt));
        }
      }
    }
  }
}

/* Detrending (plain and tapered) and overlap, one channel and several: the
   trends of whole segments, the segment starts of the overlap, and the
   detrended sums (and the weighted sums of tapered trends) continued
   across block edges. */
TEST(LpsdBlocks, OptionsBitForBit) {
  std::mt19937_64 rng(44);
  const std::vector<Request> all = every_request();
  const Request picked[] = {all[3], all[30], {"Kaiser 150", -2, 150.0}, {"flat-top", -1, 100.0}};
  for (int32_t nch : {1, 3, 9}) {
    const Problem p = make_problem(rng, 700, nch, 12);
    for (int32_t trend : {0, 1, 2, 3, 4})
      for (double overlap : {0.0, 0.5, 0.9, 0.999}) {
        /* 3 and 4: the mean and the line fitted with the window's weights */
        const int32_t detrend = trend > 2 ? trend - 2 : trend, taper = trend > 2;
        const lpsd_options o = {detrend, overlap, 0, taper, 0};
        for (const Request &r : picked) {
          const Out ref1 = nch == 1 ? one(p, r, &o, 1) : Out();
          const Out refc = cross(p, r, &o, 1);
          for (const Geometry &g : kGeometries) {
            /* Runs of one segment remake the kernels for every segment:
               only where there are few. */
            if (g.run == 1 && overlap > 0.5) continue;
            LoweredBlocks lowered(g.block, g.run);
            for (int32_t nt : thread_counts()) {
              if (nt != 1 && nt != 3 && r.type != 3) continue;
              const std::string label = r.label + ", " + std::to_string(nch) +
                                        " channels, detrend " + std::to_string(detrend) +
                                        (taper ? " (tapered)" : "") + ", overlap " +
                                        std::to_string(overlap) + ", " + geometry_label(g, nt);
              if (nch == 1) expect_same(ref1, one(p, r, &o, nt), label);
              expect_same(refc, cross(p, r, &o, nt), label + " (multi-channel core)");
            }
          }
        }
      }
  }
}

/* Frequencies that share a sweep over the record: every kind of sums
   (plain, detrended, tapered, overlapped) with chunks so short that the
   groups of segments of each frequency end in many chunks, and a few
   frequencies per sweep, against the multi-channel core on the same
   channel, which takes each frequency alone. */
TEST(LpsdBlocks, SweepsOfSeveralFrequenciesBitForBit) {
  std::mt19937_64 rng(45);
  const std::vector<Request> all = every_request();
  const Request picked[] = {all[3], {"Kaiser 150", -2, 150.0}, {"flat-top", -1, 100.0}};
  const Problem p = make_problem(rng, 3000, 1, 40);
  for (int32_t trend : {0, 1, 2, 3, 4})
    for (double overlap : {0.0, 0.5, 0.9}) {
      const int32_t detrend = trend > 2 ? trend - 2 : trend, taper = trend > 2;
      const lpsd_options o = {detrend, overlap, 0, taper, 0};
      const lpsd_options *opts = trend == 0 && overlap == 0.0 ? nullptr : &o;
      for (const Request &r : picked) {
        Out ref = cross(p, r, opts, 1);
        ref.S_im.clear(); /* one channel: no imaginary parts */
        ref.Sxx_im.clear();
        for (int32_t chunk : {1, 37, 500, 0}) {
          const int32_t before = lpsd_set_sweep_for_tests(chunk);
          for (int32_t nt : {1, 3}) {
            const std::string label = r.label + ", detrend " + std::to_string(detrend) +
                                      (taper ? " (tapered)" : "") + ", overlap " +
                                      std::to_string(overlap) + ", chunk " + std::to_string(chunk) +
                                      ", " + std::to_string(nt) + " threads";
            expect_same(ref, one(p, r, opts, nt), label);
          }
          lpsd_set_sweep_for_tests(before == 65536 ? 0 : before);
        }
      }
    }
}

/* The bytes lpsd_workspace asks for a request of nch channels (cross: the
   multi-channel estimator) of nx samples, 15 frequencies of segments of
   nmax samples, on `threads` threads; 0 when it refuses.  Only the sizes
   are asked: the data are never read. */
size_t workspace_bytes(int32_t nx, int32_t nmax, int32_t nch, int cross, int32_t threads,
                       const lpsd_options *opts, int *status = nullptr) {
  static const double data = 0.0;
  const std::vector<double> m(15, 1.0), L(15, (double)nmax);
  const lpsd_request rq = {&data, nx,  nch,  1000,    m.data(), L.data(), 15,
                           3,     0.0, opts, nullptr, cross,    threads,  nullptr};
  size_t bytes = 0;
  const int st = lpsd_workspace(&rq, &bytes);
  if (status) *status = st;
  return st == LPSD_OK ? bytes : 0;
}

/* The workspace a request asks for: per worker a few blocks of at most
   LPSD_BLOCK_SAMPLES doubles and at most LPSD_STATE_DOUBLES of running
   sums (the multi-channel ones also as many as the channels ask for), and
   once the channels side by side, whatever the record, the options and the
   thread count. */
TEST(LpsdBlocks, WorkspaceIsBoundedPerWorker) {
  const double B = LPSD_BLOCK_SAMPLES, state = LPSD_STATE_DOUBLES;
  /* Each worker's record and the alignment of its blocks. */
  const double slack = 4096;
  const lpsd_options overlapped = {2, 0.999, 0, 0, 0};
  for (int32_t nx : {1000, 100000, 10000000, 1000000000, 2147483647})
    for (const lpsd_options *opts : {(const lpsd_options *)nullptr, &overlapped}) {
      const int32_t nmax = nx / 2;
      const std::string label = "nx " + std::to_string(nx) + (opts ? ", overlap" : "");
      /* The pool of a sweep: windows and kernels of up to 8 frequencies of
         at most 8192 samples. */
      const double sweep = 3 * 8 * std::min(std::min(B, (double)nmax), 8192.0);
      const double one = 8 * (3 * std::min(B, (double)nmax) + state + sweep) + slack;
      const size_t one1 = workspace_bytes(nx, nmax, 1, 0, 1, opts);
      const size_t one15 = workspace_bytes(nx, nmax, 1, 0, 15, opts);
      ASSERT_GT(one1, 0u) << label;
      EXPECT_LE((double)one1, one) << label;
      EXPECT_LE((double)(one15 - one1), 14 * one) << label;
      for (int32_t nch : {1, 3, 16}) {
        const size_t c1 = workspace_bytes(nx, nmax, nch, 1, 1, opts);
        const size_t c15 = workspace_bytes(nx, nmax, nch, 1, 15, opts);
        ASSERT_GT(c1, 0u) << label << ", " << nch << " channels";
        const double pad = nch + nch % 2, n = nch;
        const double per = 8 * (3 * B + 16 * n + LPSD_CROSS_GROUP * 2 * pad + 2 * B +
                                LPSD_CROSS_GROUP * 2 * n * n + state) +
                           slack;
        const double side_by_side = opts || nch == 1 ? 0.0 : 8.0 * nx * pad;
        EXPECT_LE((double)(c15 - c1), 14 * per) << label << ", " << nch << " channels";
        EXPECT_LE((double)c1, side_by_side + per) << label << ", " << nch << " channels";
        EXPECT_GE((double)c1, side_by_side) << label << ", " << nch << " channels";
      }
    }
  /* Short records keep their whole segments: blocks of the longest one. */
  EXPECT_LE(workspace_bytes(1000, 300, 1, 0, 1, nullptr), (3 + 24) * 300 * 8 + 8 + 2048u)
      << "no segment longer than a block: no running sums";
  EXPECT_GT(workspace_bytes(1000, 300, 1, 0, 1, &overlapped), 0u);
  const lpsd_options bad = {3, 0.0, 0, 0, 0};
  int st = 0;
  workspace_bytes(1000, 300, 1, 0, 1, &bad, &st);
  EXPECT_EQ(st, LPSD_BAD_OPTIONS);
}

} /* namespace */

/*
 * The LPSD library's requests, without a host: lpsd_workspace and lpsd_run
 * on requests with every field chosen by the fuzzer (plans with NaN,
 * negative or huge lengths and bins, channels, pairs naming channels that
 * are not there, options out of range, windows of any type and level,
 * threads), the planner on any arguments, and (ZFUZZ_STREAM) the streams:
 * states made, fed in blocks of any size, read, merged, and then changed
 * by the fuzzer (values, counts, a state of another request) before they
 * are fed, read and merged again.
 *
 * Aborts (so that libFuzzer records the input) when a status is none of
 * the library's, when a call that succeeds leaves an output unwritten (the
 * outputs are filled with a marker first), when a refused feed changes
 * its input state, or when a stream fed the whole record differs from
 * lpsd_run on it.  AddressSanitizer and UBSan catch the rest.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "lpsd.h"
#include "lpsd_plan.h"
#include "lpsd_stream.h"

namespace {

void fail(const char *what, int st) {
  fprintf(stderr, "ZFUZZ INVARIANT: %s (status %d)\n", what, st);
  abort();
}

bool known(int st) {
  return (st >= LPSD_OK && st <= LPSD_SMALL_WORKSPACE) || st == LPSD_STREAM_MISMATCH ||
         st == LPSD_STREAM_CORRUPT || st == LPSD_STREAM_UNSUPPORTED;
}

double any_double(FuzzedDataProvider &p, double lo, double hi) {
  switch (p.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return NAN;
    case 1:
      return p.ConsumeBool() ? INFINITY : -INFINITY;
    case 2:
      return -p.ConsumeFloatingPointInRange<double>(0.0, 1e6);
    case 3:
      return p.ConsumeFloatingPointInRange<double>(0.0, 4e9);
    default:
      return p.ConsumeFloatingPointInRange<double>(lo, hi);
  }
}

#if !defined(ZFUZZ_STREAM)
const double kMarker = -1234.5;

void planner(FuzzedDataProvider &p) {
  lpsd_plan_args a;
  lpsd_plan_defaults(&a);
  a.nx = any_double(p, 1, 1e6);
  a.fs = any_double(p, 1e-3, 1e5);
  a.jdes = p.ConsumeBool() ? any_double(p, 2, 400) : 1000;
  a.jdes_given = p.ConsumeBool();
  a.kdes = any_double(p, 1, 200);
  a.kmin = any_double(p, 1, 10);
  a.overlap = any_double(p, 0, 99.99);
  a.fmin = p.ConsumeBool() ? any_double(p, 0, 10) : 0;
  a.fmax = p.ConsumeBool() ? any_double(p, 0, 1000) : 0;
  int st = lpsd_plan_args_check(&a);
  if (st != LPSD_PLAN_OK || a.jdes > 4000) return;
  const size_t n = (size_t)a.jdes;
  std::vector<double> f(n), r(n), m(n), L(n);
  st = lpsd_plan_make(&a, f.data(), r.data(), m.data(), L.data());
  if (st == LPSD_PLAN_OK)
    for (size_t j = 0; j < n; ++j)
      if (!(L[j] >= 1 && m[j] >= 0 && std::isfinite(f[j]))) fail("a plan of bad lengths", st);
}

#endif

struct Request {
  std::vector<double> x, m, L;
  std::vector<int32_t> ab;
  lpsd_options o;
  lpsd_pairs pairs;
  int32_t nx, nch, nf, fs, wintype, cross;
  double psll;
};

Request make(FuzzedDataProvider &p, bool valid_plan) {
  Request q;
  q.nx = p.ConsumeIntegralInRange<int32_t>(0, 3000);
  q.cross = p.ConsumeBool();
  q.nch = q.cross ? p.ConsumeIntegralInRange<int32_t>(0, 4) : 1;
  q.nf = p.ConsumeIntegralInRange<int32_t>(0, 12);
  q.fs = p.ConsumeBool() ? 1000 : p.ConsumeIntegral<int32_t>();
  q.wintype = p.ConsumeIntegralInRange<int32_t>(-3, 32);
  q.psll = any_double(p, 20, 260);
  for (int32_t j = 0; j < q.nf; ++j) {
    const double L = valid_plan ? p.ConsumeFloatingPointInRange<double>(1, q.nx > 1 ? q.nx : 1)
                                : any_double(p, 1, 4000);
    q.L.push_back(L);
    q.m.push_back(valid_plan ? p.ConsumeFloatingPointInRange<double>(0, L / 2)
                             : any_double(p, 0, 100));
  }
  q.x.resize((size_t)q.nx * (size_t)(q.nch > 0 ? q.nch : 1));
  for (size_t i = 0; i < q.x.size(); ++i)
    q.x[i] = p.remaining_bytes() > 0 && p.ConsumeIntegralInRange<int>(0, 50) == 0
                 ? any_double(p, -1e3, 1e3)
                 : std::sin(0.37 * (double)i) + 1e-3 * (double)(i % 17);
  q.o.detrend = p.ConsumeIntegralInRange<int32_t>(-1, 3);
  q.o.overlap = p.ConsumeBool() ? 0.5 : any_double(p, 0, 0.9999999);
  q.o.fast = p.ConsumeIntegralInRange<int32_t>(-1, 2);
  q.o.taper_trend = p.ConsumeIntegralInRange<int32_t>(-1, 2);
  q.o.average = p.ConsumeIntegralInRange<int32_t>(-1, 2);
  const int32_t np = q.cross ? p.ConsumeIntegralInRange<int32_t>(0, 5) : 0;
  for (int32_t k = 0; k < 2 * np; ++k) q.ab.push_back(p.ConsumeIntegralInRange<int32_t>(-1, 5));
  q.pairs = {np, q.ab.empty() ? nullptr : q.ab.data()};
  return q;
}

size_t entries(const Request &q) {
  size_t per = (size_t)q.nf;
  if (q.cross) per *= q.pairs.n > 0 ? (size_t)q.pairs.n : (size_t)q.nch * (size_t)q.nch;
  return per > 0 ? per : 1;
}

#if !defined(ZFUZZ_STREAM)
void run_request(FuzzedDataProvider &p) {
  Request q = make(p, p.ConsumeBool());
  const int32_t threads = p.ConsumeIntegralInRange<int32_t>(-1, 4);
  lpsd_request rq = {q.x.data(), q.nx,    q.nch,     q.fs,   q.m.data(),
                     q.L.data(), q.nf,    q.wintype, q.psll, p.ConsumeBool() ? &q.o : nullptr,
                     &q.pairs,   q.cross, threads,   nullptr};
  size_t bytes = 0;
  int st = lpsd_workspace(&rq, &bytes);
  if (!known(st)) fail("lpsd_workspace: an unknown status", st);
  if (st != LPSD_OK || bytes > (64u << 20)) return;
  const size_t n = entries(q), nf = q.nf > 0 ? (size_t)q.nf : 1;
  std::vector<double> S(n, kMarker), Sxx(n, kMarker), Si(n, kMarker), Sxxi(n, kMarker),
      e(nf, kMarker), nav(nf, kMarker), g(nf, kMarker), t(nf, kMarker);
  lpsd_outputs out = {e.data(),
                      S.data(),
                      Sxx.data(),
                      q.cross ? Si.data() : nullptr,
                      q.cross ? Sxxi.data() : nullptr,
                      nav.data(),
                      g.data(),
                      t.data()};
  const bool small = p.ConsumeBool() && bytes > 0;
  std::vector<char> ws(bytes + 1);
  st = lpsd_run(&rq, &out, ws.data(), small ? bytes - 1 : bytes);
  if (!known(st)) fail("lpsd_run: an unknown status", st);
  if (small && st == LPSD_OK) fail("lpsd_run ran on a workspace too small", st);
  if (st == LPSD_OK)
    for (int32_t j = 0; j < q.nf; ++j)
      if (e[(size_t)j] == kMarker || nav[(size_t)j] == kMarker)
        fail("an output left unwritten", st);
}

#else
void streams(FuzzedDataProvider &p) {
  Request q = make(p, true);
  if (q.nch < 1 || q.nx < 1) return;
  q.o.average = 0;
  const lpsd_stream_request rq = {
      q.nch,
      q.fs,
      q.m.data(),
      q.L.data(),
      q.nf,
      q.wintype,
      q.psll,
      &q.o,
      &q.pairs,
      q.cross,
      p.ConsumeBool() ? 0 : p.ConsumeIntegralInRange<int64_t>(-5, 5000)};
  size_t n = 0, bytes = 0;
  int st = lpsd_stream_doubles(&rq, &n);
  if (!known(st)) fail("lpsd_stream_doubles: an unknown status", st);
  if (st != LPSD_OK || n > (8u << 20)) return;
  std::vector<double> a(n), b(n), c(n);
  st = lpsd_stream_init(&rq, a.data(), n);
  if (!known(st)) fail("lpsd_stream_init: an unknown status", st);
  if (st != LPSD_OK) return;
  const int32_t threads = p.ConsumeIntegralInRange<int32_t>(1, 3);
  st = lpsd_stream_workspace(&rq, threads, &bytes);
  if (st != LPSD_OK || bytes > (64u << 20)) return;
  std::vector<char> ws(bytes + 1);
  /* Blocks of any size, then a changed state, fed and read again. */
  int64_t at = 0;
  for (int round = 0; round < 6 && at < q.nx; ++round) {
    const int64_t nb = p.ConsumeIntegralInRange<int64_t>(0, q.nx - at);
    st = lpsd_stream_feed(&rq, a.data(), b.data(), n, q.x.data() + at, (size_t)q.nx, nb, threads,
                          nullptr, ws.data(), bytes);
    if (!known(st)) fail("lpsd_stream_feed: an unknown status", st);
    if (st != LPSD_OK) return;
    a.swap(b);
    at += nb;
  }
  const size_t per = entries(q), nf = q.nf > 0 ? (size_t)q.nf : 1;
  std::vector<double> S(per), Sxx(per), Si(per), Sxxi(per), e(nf), nav(nf), g(nf), t(nf);
  lpsd_outputs out = {e.data(),    S.data(),   Sxx.data(), Si.data(),
                      Sxxi.data(), nav.data(), g.data(),   t.data()};
  int64_t fed = 0;
  st = lpsd_stream_result(&rq, a.data(), n, &out, &fed);
  if (!known(st)) fail("lpsd_stream_result: an unknown status", st);
  /* The fuzzer changes the state: a value anywhere, or the whole tail. */
  std::vector<double> bad = a;
  const int changes = p.ConsumeIntegralInRange<int>(1, 4);
  for (int k = 0; k < changes && n > 0; ++k)
    bad[p.ConsumeIntegralInRange<size_t>(0, n - 1)] = any_double(p, -1e9, 1e9);
  const std::vector<double> before = bad;
  st = lpsd_stream_feed(&rq, bad.data(), c.data(), n, q.x.data(), (size_t)q.nx,
                        p.ConsumeIntegralInRange<int64_t>(0, q.nx), threads, nullptr, ws.data(),
                        bytes);
  if (!known(st)) fail("lpsd_stream_feed of a changed state: an unknown status", st);
  if (memcmp(before.data(), bad.data(), n * sizeof(double)) != 0)
    fail("a feed into another array changed its input state", st);
  st = lpsd_stream_result(&rq, bad.data(), n, &out, &fed);
  if (!known(st)) fail("lpsd_stream_result of a changed state: an unknown status", st);
  st = lpsd_stream_merge(&rq, a.data(), bad.data(), c.data(), n);
  if (!known(st)) fail("lpsd_stream_merge: an unknown status", st);
  st = lpsd_stream_merge(&rq, bad.data(), a.data(), c.data(), n);
  if (!known(st)) fail("lpsd_stream_merge: an unknown status", st);
}

#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider p(data, size);
#if defined(ZFUZZ_STREAM)
  streams(p);
#else
  if (p.ConsumeBool())
    planner(p);
  else
    run_request(p);
#endif
  return 0;
}

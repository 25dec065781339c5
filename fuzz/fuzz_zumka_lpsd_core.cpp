/*
 * Fuzzer of zumka_lpsd_core, and (built with ZFUZZ_CHANNELS) of
 * zumka_lcsd_core: any argument list, and valid calls (data, fs, a
 * frequency plan and a window structure, and for zumka_lcsd_core an
 * nx x C data matrix and at times the thread count) with one thing
 * changed: an input, a plan entry, or a field of the window structure;
 * for zumka_lcsd_core also a row read as many channels (up to 1e5 of one
 * to three samples, with empty or one-frequency plans) and calls with the
 * options structure (detrend, overlap and, at times, pairs of channels,
 * valid or not).
 */
#include <cmath>

#include "zfuzz.h"

using namespace zfuzz;

namespace {

#ifdef ZFUZZ_CHANNELS
const char *const kName = "zumka_lcsd_core";
const bool kChannels = true;
#else
const char *const kName = "zumka_lpsd_core";
const bool kChannels = false;
#endif
/* Work of a call is about nx per frequency and channel; beyond this it
   only slows the fuzzer down. */
const double kMaxWork = 4e5;

/* The number of rows of the options' field pairs (0 without it). */
size_t pairs_of(const Call &c, bool *diagonal) {
  *diagonal = true;
  if (c.in.size() != 9 || !mxIsStruct(c.in[8].get())) return 0;
  const mxArray *o = c.in[8].get();
  for (int i = 0; i < mxGetNumberOfFields(o); ++i)
    if (std::string(mxGetFieldNameByNumber(o, i)) == "pairs") {
      const mxArray *p = mxGetFieldByNumber(o, 0, i);
      const size_t n = mxGetM(p);
      for (size_t k = 0; k < n; ++k)
        if (mxGetPr(p)[k] != mxGetPr(p)[k + n]) *diagonal = false;
      return n;
    }
  return 0;
}

std::string shape(const zhost::CallResult &r, const Call &c) {
  const bool nine = c.in.size() == 9 && c.nlhs >= 3 && c.nlhs <= 5;
  if (!nine && (c.nlhs != 3 || (c.in.size() != 7 && c.in.size() != 8)))
    return "a call with the wrong counts returned normally";
  const size_t nf = mxGetNumberOfElements(c.in[2].get());
  const size_t nch = kChannels ? mxGetN(c.in[0].get()) : 1;
  bool diagonal = true;
  const size_t np = kChannels ? pairs_of(c, &diagonal) : 0;
  for (size_t o = 0; o < size_t(c.nlhs); ++o) {
    const mxArray *v = r.out(o);
    const size_t cols = o >= 2 ? 1 : (np > 0 ? np : nch * nch);
    const bool complex = o < 2 && (np > 0 ? !diagonal : nch > 1);
    if (!v || !mxIsDouble(v) || mxIsComplex(v) != complex || mxGetM(v) != nf || mxGetN(v) != cols)
      return "output " + std::to_string(o + 1) + " is not an nf x C x C (nf x P) double array";
  }
  return "";
}

/* An options structure: detrend, overlap and, for zumka_lcsd_core at
   times, pairs of channels (at times out of range). */
Array options(Source &s, size_t nch, bool with_pairs) {
  const bool pairs = kChannels && (with_pairs || s.coin());
  Array o = pairs ? zhost::struct_array(1, 1, {"detrend", "overlap", "pairs"})
                  : zhost::struct_array(1, 1, {"detrend", "overlap"});
  zhost::set_field(o.get(), 0, "detrend", zhost::num(double(s.range(0, 2))));
  zhost::set_field(o.get(), 0, "overlap", zhost::num(s.coin() ? 0.0 : s.uniform(0.0, 0.95)));
  if (pairs) {
    const size_t np = static_cast<size_t>(s.range(1, 8));
    std::vector<double> ab(2 * np);
    for (double &v : ab)
      v = double(s.range(1, int64_t(nch))) + (!with_pairs && s.one_in(20) ? double(nch) : 0.0);
    zhost::set_field(o.get(), 0, "pairs", zhost::matrix(np, 2, ab));
  }
  return o;
}

Array vec(const std::vector<double> &v, bool column) {
  return column ? zhost::col(v) : zhost::row(v);
}

Call structured(Source &s) {
  Call c;
  c.nlhs = 3;
  /* A row read as many channels, with few frequencies or none. */
  const bool row = kChannels && s.one_in(6);
  size_t nx = s.one_in(8) ? s.pick(3) : static_cast<size_t>(s.range(1, 6000));
  size_t nch = kChannels ? (s.one_in(8) ? s.pick(3) : static_cast<size_t>(s.range(1, 6))) : 1;
  if (row) {
    nx = static_cast<size_t>(s.range(1, 3));
    nch = static_cast<size_t>(s.range(1000, 100000));
  }
  c.in.push_back(kChannels ? data_matrix(s, nx, nch) : data_column(s, nx));
  const double fs = s.coin() ? static_cast<double>(s.range(1, 20000)) : s.interesting();
  c.in.push_back(zhost::num(fs));
  const size_t nf = row ? static_cast<size_t>(s.range(0, 1)) : static_cast<size_t>(s.range(0, 24));
  std::vector<double> f(nf), r(nf), m(nf), L(nf);
  const double fsp = std::isfinite(fs) && fs >= 1 ? std::trunc(fs) : 1.0;
  for (size_t j = 0; j < nf; ++j) {
    const double top = nx > 0 ? static_cast<double>(nx) : 1.0;
    L[j] = s.coin() ? std::floor(s.uniform(1.0, top)) : s.uniform(0.5, top + 0.49);
    m[j] = s.uniform(0.0, L[j] / 2);
    r[j] = fsp / L[j];
    f[j] = m[j] * r[j];
  }
  if (nf > 0 && s.one_in(4)) { /* one plan entry at an edge */
    std::vector<double> *plan[] = {&f, &r, &m, &L};
    (*plan[s.pick(4)])[s.pick(nf)] = s.interesting();
  }
  const bool column = s.coin();
  c.in.push_back(vec(f, column));
  c.in.push_back(vec(r, column));
  c.in.push_back(vec(m, column));
  c.in.push_back(vec(L, column));
  Array w = window_struct(s);
  if (s.coin()) w = mutate_struct(s, w.get());
  c.in.push_back(std::move(w));
  if (kChannels && s.coin())
    c.in.push_back(zhost::num(s.coin() ? double(s.range(0, 5)) : s.interesting()));
  /* The nine-input call with options; a row of many channels with a
     frequency lists pairs, as the sums of every pair of 1e5 channels are
     refused (and would exceed the fuzzer's memory below that). */
  const bool many = row && nf > 0;
  if (many || s.one_in(4)) {
    if (c.in.size() == 7) c.in.push_back(zhost::num(double(s.range(0, 4))));
    c.in.push_back(options(s, nch > 0 ? nch : 1, many));
    c.nlhs = static_cast<int>(s.range(3, 5));
  }
  if (s.one_in(3) && !many) mutate_call(s, c);
  return c;
}

void one_input(Source &s) {
  Call c = s.pick(3) == 0 ? any_call(s) : structured(s);
  if (s.one_in(10)) c.fail_alloc = static_cast<size_t>(s.range(1, 6));
  if (c.in.size() >= 3) {
    const double nx = static_cast<double>(mxGetNumberOfElements(c.in[0].get())); /* all channels */
    const double nf = static_cast<double>(mxGetNumberOfElements(c.in[2].get()));
    if (nx * (nf > 1 ? nf : 1) > kMaxWork) return;
  }
  run_checked(plugin(kName), kName, c, shape);
}

} /* namespace */

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  plugin(kName);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz_one(kName, data, size, one_input);
}

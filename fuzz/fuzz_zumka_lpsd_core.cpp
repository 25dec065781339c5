/*
 * Fuzzer of zumka_lpsd_core, and (built with ZFUZZ_CHANNELS) of
 * zumka_lcsd_core: any argument list, and valid calls (data, fs, a
 * frequency plan and a window structure, and for zumka_lcsd_core an
 * nx x C data matrix and at times the thread count) with one thing
 * changed: an input, a plan entry, or a field of the window structure.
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

std::string shape(const zhost::CallResult &r, const Call &c) {
  if (c.nlhs != 3 || (c.in.size() != 7 && c.in.size() != 8))
    return "a call with the wrong counts returned normally";
  const size_t nf = mxGetNumberOfElements(c.in[2].get());
  const size_t nch = kChannels ? mxGetN(c.in[0].get()) : 1;
  for (size_t o = 0; o < 3; ++o) {
    const mxArray *v = r.out(o);
    const size_t side = o < 2 ? nch : 1;
    if (!v || !mxIsDouble(v) || mxIsComplex(v) != (o < 2 && nch > 1) || mxGetM(v) != nf ||
        mxGetN(v) != side * side)
      return "output " + std::to_string(o + 1) + " is not an nf x C x C double array";
  }
  return "";
}

Array vec(const std::vector<double> &v, bool column) {
  return column ? zhost::col(v) : zhost::row(v);
}

Call structured(Source &s) {
  Call c;
  c.nlhs = 3;
  const size_t nx = s.one_in(8) ? s.pick(3) : static_cast<size_t>(s.range(1, 6000));
  const size_t nch = kChannels ? (s.one_in(8) ? s.pick(3) : static_cast<size_t>(s.range(1, 6))) : 1;
  c.in.push_back(kChannels ? data_matrix(s, nx, nch) : data_column(s, nx));
  const double fs = s.coin() ? static_cast<double>(s.range(1, 20000)) : s.interesting();
  c.in.push_back(zhost::num(fs));
  const size_t nf = static_cast<size_t>(s.range(0, 24));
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
  if (s.one_in(3)) mutate_call(s, c);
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

/*
 * Fuzzer of zumka_specwin: any argument list, and valid window requests
 * (type, nfft, psll) with one input changed.
 */
#include <cstring>

#include "zfuzz.h"

using namespace zfuzz;

namespace {

const char *const kName = "zumka_specwin";
/* Longer windows are valid but only slow the fuzzer down. */
const double kMaxNfft = 65536;

// run_checked calls this only after a normal return whose array and block counts balanced. An
// empty string accepts the result; any other text becomes the reported reason. The number of
// inputs decides which output is legal, so it is tested before the window is read.
std::string shape(const zhost::CallResult &r, const Call &c) {
  if (c.nlhs != 1) return "a call with nlhs != 1 returned normally";
  if (c.in.empty()) {
    const mxArray *t = r.out(0);
    if (!t || !mxIsChar(t) || mxGetM(t) != 31 || mxGetN(t) != 11)
      return "the name list is not a 31 x 11 char matrix";
    return "";
  }
  if (c.in.size() == 1) return "a call with one input returned normally";
  const mxArray *w = r.out(0);
  if (!w) {
    /* makewin refused the window: allowed, but only with its report. */
    return r.console.find("* got -1 from makewin()") != std::string::npos
               ? ""
               : "no output and no makewin failure";
  }
  // The order is part of the check, since the indices below rely on it: 0 is text, 1 to 9 are
  // scalars, 9 is nfft and 10 is win.
  static const char *const names[] = {"name",     "alpha", "psll", "rov",  "nenbw", "w3db",
                                      "flatness", "ws",    "ws2",  "nfft", "win"};
  if (!mxIsStruct(w) || mxGetNumberOfElements(w) != 1 || mxGetNumberOfFields(w) != 11)
    return "the window is not a 1 x 1 structure of 11 fields";
  for (int f = 0; f < 11; ++f) {
    if (std::strcmp(mxGetFieldNameByNumber(w, f), names[f]) != 0) return "wrong field name";
    const mxArray *v = mxGetFieldByNumber(w, 0, f);
    if (!v) return "an unset field";
    if (f == 0 ? !mxIsChar(v) : !mxIsDouble(v)) return "a field of the wrong class";
    if (f >= 1 && f <= 9 && mxGetNumberOfElements(v) != 1) return "a figure is not a scalar";
  }
  const double nfft = mxGetScalar(mxGetFieldByNumber(w, 0, 9));
  const mxArray *samples = mxGetFieldByNumber(w, 0, 10);
  // Written as a negation so that a NaN nfft, for which nfft >= 1 is false, is refused too.
  if (!(nfft >= 1) || mxGetM(samples) != 1 || static_cast<double>(mxGetN(samples)) != nfft)
    return "win is not a 1 x nfft row";
  return "";
}

Call structured(Source &s) {
  Call c;
  c.nlhs = 1;
  c.in.push_back(char_array(s));
  c.in.push_back(zhost::num(s.coin() ? static_cast<double>(s.range(1, 4096)) : s.interesting()));
  if (s.coin()) c.in.push_back(zhost::num(s.coin() ? s.uniform(20.0, 260.0) : s.interesting()));
  if (s.one_in(6)) c.in.push_back(zhost::num(0));
  if (s.coin()) mutate_call(s, c);
  return c;
}

void one_input(Source &s) {
  Call c = s.pick(3) == 0 ? any_call(s) : structured(s);
  if (s.one_in(10)) c.fail_alloc = static_cast<size_t>(s.range(1, 6));
  // Tested before the call so that no time goes into the plug-in. The limit applies after
  // truncation: 65536.9 still runs, 65537 is skipped.
  if (c.in.size() >= 2 && valid_but_too_long(c.in[1].get(), kMaxNfft)) return;
  run_checked(plugin(kName), kName, c, shape);
}

} /* namespace */

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Loads the plug-in ahead of the first input; plugin() keeps it, so later calls reuse it and no
  // load falls between a Balance count and its check.
  plugin(kName);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz_one(kName, data, size, one_input);
}

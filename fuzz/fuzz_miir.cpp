/*
 * Fuzzer of miir_filter and miir_filtfilt (ZFUZZ_PLUGIN names which): any
 * argument list, and valid calls (a filter structure of 1 to 40 taps, data
 * and a count) with one thing changed.  A call that returns feeds its
 * structure into a second call, as a user streaming blocks does.
 */
#include <cmath>
#include <cstring>

#include "zfuzz.h"

using namespace zfuzz;

namespace {

const char *const kName = ZFUZZ_PLUGIN;
/* Longer blocks are valid but only slow the fuzzer down. */
const double kMaxNdata = 1e6;

std::string shape(const zhost::CallResult &r, const Call &c) {
  if (c.nlhs != 2 || c.in.size() != 3) return "a call with the wrong counts returned normally";
  static const char *const names[] = {"name", "fs", "ntaps", "a", "b", "gain", "histin", "histout"};
  const mxArray *f = r.out(0);
  if (!f || !mxIsStruct(f) || mxGetNumberOfElements(f) != 1 || mxGetNumberOfFields(f) != 8)
    return "the filter is not a 1 x 1 structure of 8 fields";
  for (int i = 0; i < 8; ++i) {
    if (std::strcmp(mxGetFieldNameByNumber(f, i), names[i]) != 0) return "wrong field name";
    const mxArray *v = mxGetFieldByNumber(f, 0, i);
    if (!v) return "an unset field";
    if (i == 0 ? !mxIsChar(v) : !mxIsDouble(v)) return "a field of the wrong class";
  }
  const double ntaps = mxGetScalar(mxGetFieldByNumber(f, 0, 2));
  const size_t m = mxGetNumberOfElements(mxGetFieldByNumber(f, 0, 3));
  if (!(ntaps >= 1 && ntaps <= 40)) return "ntaps out of 1..40";
  const size_t n = static_cast<size_t>(ntaps);
  const mxArray *b = mxGetFieldByNumber(f, 0, 4);
  if (m < 1 || m > n) return "a has not 1..ntaps coefficients";
  if (mxGetNumberOfElements(b) != n || mxGetPr(b)[0] != 1.0)
    return "b is not 1 x ntaps with b(1) = 1";
  if (mxGetNumberOfElements(mxGetFieldByNumber(f, 0, 6)) != m - 1)
    return "histin has not m-1 values";
  if (mxGetNumberOfElements(mxGetFieldByNumber(f, 0, 7)) != n - 1)
    return "histout has not ntaps-1 values";
  const mxArray *y = r.out(1);
  const double ndata = std::trunc(mxGetScalar(c.in[2].get()));
  if (!y || !mxIsDouble(y) || mxGetN(y) != 1 || static_cast<double>(mxGetM(y)) != ndata)
    return "dataout is not an ndata x 1 column";
  return "";
}

Call structured(Source &s) {
  Call c;
  c.nlhs = 2;
  Array f = filter_struct(s);
  if (s.coin()) f = mutate_struct(s, f.get());
  c.in.push_back(std::move(f));
  const size_t n = s.one_in(8) ? s.pick(3) : static_cast<size_t>(s.range(0, 5000));
  Array x = data_column(s, n);
  if (s.coin()) x = zhost::row(zhost::values(x.get()));
  c.in.push_back(std::move(x));
  double ndata = static_cast<double>(n);
  switch (s.pick(6)) {
    case 0:
      ndata = s.interesting();
      break;
    case 1:
      ndata = static_cast<double>(s.range(0, static_cast<int64_t>(n) + 2)) + (s.coin() ? 0.7 : 0.0);
      break;
    default:
      break;
  }
  c.in.push_back(zhost::num(ndata));
  if (s.one_in(3)) mutate_call(s, c);
  return c;
}

void one_input(Source &s) {
  Call c = s.pick(3) == 0 ? any_call(s) : structured(s);
  if (s.one_in(10)) c.fail_alloc = static_cast<size_t>(s.range(1, 6));
  if (c.in.size() >= 3 && valid_but_too_long(c.in[2].get(), kMaxNdata)) return;
  std::vector<Array> out = run_checked(plugin(kName), kName, c, shape);
  if (c.nlhs == 2 && out.size() == 2 && out[0] && out[1]) {
    /* The next block of the stream, through the returned structure. */
    Call next;
    next.nlhs = 2;
    next.in.push_back(std::move(out[0]));
    const size_t n = static_cast<size_t>(s.range(0, 300));
    next.in.push_back(data_column(s, n));
    next.in.push_back(zhost::num(static_cast<double>(n)));
    /* The plug-in must accept the structure it returned. */
    run_checked(plugin(kName), kName, next, shape, true);
  }
}

} /* namespace */

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  plugin(kName);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz_one(kName, data, size, one_input);
}

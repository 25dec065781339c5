/*
 * Shared pieces of the plug-in fuzzers: a decoder that turns the fuzzer's
 * bytes into MATLAB argument lists (any class, shape and value a user can
 * type, plus valid window and filter structures with one thing changed), and
 * the checks every call must pass.
 *
 * Each harness loads one standalone plug-in through zhost and, for every
 * input, builds an argument list, calls the plug-in and aborts (so that
 * libFuzzer records the input) when a call
 *   - ends with an error text that is empty or not one of the plug-ins' own,
 *   - lets a C++ exception other than the host's error escape,
 *   - leaks arrays or host blocks, frees a pointer the host never gave,
 *   - writes to an input,
 *   - or returns outputs of the wrong shape.
 * AddressSanitizer and UBSan catch the rest (reads past an array's end,
 * overflowing conversions).
 */
#ifndef ZUMKA_ZFUZZ_H
#define ZUMKA_ZFUZZ_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "zhost.h"

namespace zfuzz {

/* The fuzzer's bytes as a stream of decisions. */
class Source {
 public:
  Source(const uint8_t *data, size_t size) : fdp_(data, size) {}
  /* 0 .. n-1 */
  size_t pick(size_t n) { return n <= 1 ? 0 : fdp_.ConsumeIntegralInRange<size_t>(0, n - 1); }
  bool coin() { return fdp_.ConsumeBool(); }
  /* true with probability about 1/n */
  bool one_in(size_t n) { return pick(n) == 0; }
  int64_t range(int64_t lo, int64_t hi) { return fdp_.ConsumeIntegralInRange<int64_t>(lo, hi); }
  double uniform(double lo, double hi) { return fdp_.ConsumeFloatingPointInRange<double>(lo, hi); }
  double raw_double() { return fdp_.ConsumeFloatingPoint<double>(); }
  uint32_t u32() { return fdp_.ConsumeIntegral<uint32_t>(); }
  std::string bytes(size_t n) { return fdp_.ConsumeBytesAsString(n); }
  size_t left() { return fdp_.remaining_bytes(); }

  /* A value that probes a range check or a conversion. */
  double interesting();
  /* A value for an array element: mostly ordinary numbers. */
  double element();
  /* A count near the lengths the gateways care about. */
  size_t length(size_t large);

 private:
  FuzzedDataProvider fdp_;
};

/* The 31 catalogue names, then "Kaiser" and "Flattop". */
const std::vector<std::string> &window_names();

using zhost::Array;

/* Any array a user can pass: double (empty, scalar, vector, matrix, large),
   char, int32, single, logical, uint8, int64, complex, cell or structure.
   `depth` limits nesting in cells and structures. */
Array any_value(Source &s, int depth = 2);
Array double_array(Source &s);
Array char_array(Source &s);
Array other_class(Source &s);
/* m x n structure array with the given field names; each field of each
   element left null, set empty, or set to some value. */
Array struct_of(Source &s, size_t m, size_t n, const std::vector<std::string> &names, int depth);
/* A structure array of 0, 1 or 2 elements with 7 to 12 fields. */
Array any_struct(Source &s, int depth);

/* A window structure as zumka_specwin returns it (11 fields). */
Array window_struct(Source &s);
/* A filter structure as miir_filter returns it (8 fields) for a filter with
   ntaps 1..40 and m 1..ntaps numerator coefficients. */
Array filter_struct(Source &s);
/* Changes one thing about a valid structure: a field becomes null, empty or
   another value, fields are added or dropped, or elements are added. */
Array mutate_struct(Source &s, const mxArray *valid);

/* A double column of n values, and n x c values. */
Array data_column(Source &s, size_t n);
Array data_matrix(Source &s, size_t n, size_t c);

/* One call: the requested outputs and the inputs. */
struct Call {
  int nlhs = 1;
  std::vector<Array> in;
  /* When not 0, the fail_alloc-th mxCalloc of the call returns null. */
  size_t fail_alloc = 0;
  std::vector<const mxArray *> inputs() const;
};

/* nlhs 0..4 and 0..8 inputs of any kind. */
Call any_call(Source &s);

/* Replaces one input of `c` (or, rarely, the count of outputs or inputs). */
void mutate_call(Source &s, Call &c);

/* A printable summary of an array or a call, for failure reports. */
std::string describe(const mxArray *a);
std::string describe(const Call &c);

/* The first value of a numeric array as mxGetScalar gives it, for deciding
   whether a call is cheap enough to run. */
double scalar_of(const mxArray *a);

/* Whether the truncated value fits a 32-bit integer and exceeds `limit`:
   such a length is valid but too slow to fuzz.  Out-of-range values still
   go to the gateway, which must refuse them itself. */
bool valid_but_too_long(const mxArray *a, double limit);

/* Checks of one call.  `shape` checks the outputs of a call that
   returned; it reports a problem by returning a non-empty text. */
using ShapeCheck = std::function<std::string(const zhost::CallResult &, const Call &)>;

/* Runs the call and aborts with a report when an invariant fails.  Returns
   the result's outputs (owned by the caller) for chained calls.  With
   `must_succeed` an error counts as a failure too. */
std::vector<Array> run_checked(const zhost::Plugin &p, const char *name, const Call &c,
                               const ShapeCheck &shape, bool must_succeed = false);

/* Host bookkeeping at construction; check() aborts unless every array and
   block made since is gone again (outputs destroyed included). */
class Balance {
 public:
  Balance() : arrays_(zhost::live_arrays()), blocks_(zhost::live_blocks()) {}
  void check(const char *name) const;

 private:
  size_t arrays_, blocks_;
};

/* The plug-in `name` from the fuzz build's plug-in directory, loaded once. */
const zhost::Plugin &plugin(const char *name);

/* The body of LLVMFuzzerTestOneInput: `one_input` builds and runs the calls
   of one fuzz input, after which the host's bookkeeping must balance. */
int fuzz_one(const char *name, const uint8_t *data, size_t size, void (*one_input)(Source &));

} /* namespace zfuzz */

#endif

/*
 * zhost: a standalone MEX host for tests, fuzzers and benchmarks.
 *
 * It loads a plug-in (a shared library exporting mexFunction) by name and
 * calls it the way MATLAB does: with max(nlhs, 1) output slots, read-only
 * inputs, console text and warnings captured, mexErrMsgTxt ending the call.
 * When a call ends, normally or in an error, the host releases the call's
 * mxCalloc blocks and the arrays it made that were neither returned nor
 * placed in a returned structure, and reports how many there were.
 */
#ifndef ZUMKA_ZHOST_H
#define ZUMKA_ZHOST_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zmex.h"

namespace zhost {

struct ArrayDeleter {
  void operator()(mxArray *a) const { mxDestroyArray(a); }
};
/* An array owned by test code. */
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

struct CallResult {
  bool ok = false;      /* mexFunction returned normally */
  std::string error;    /* the message of mexErrMsgTxt when !ok */
  std::string error_id; /* its identifier (mexErrMsgIdAndTxt), "" for mexErrMsgTxt */
  std::string console;  /* everything printed with mexPrintf */
  std::vector<std::string> warnings;
  std::vector<std::string> warning_ids; /* one per warning, "" for mexWarnMsgTxt */
  std::vector<Array> outputs;           /* the output slots, null where unassigned */
  size_t blocks_released = 0;           /* mxCalloc blocks the host freed at the end */
  size_t arrays_leaked = 0;             /* temporaries neither returned nor owned */
  size_t bad_frees = 0;                 /* mxFree of a pointer the host never gave */
  bool inputs_modified = false;         /* an input's contents changed during the call */
  std::string exception;                /* a C++ exception other than an error escaped */

  /* Number of output slots (of the nlhs requested) left unassigned. */
  size_t missing_outputs(int nlhs) const;
  const mxArray *out(size_t i) const { return i < outputs.size() ? outputs[i].get() : nullptr; }
};

class Plugin {
 public:
  /* `name` is a path when it contains '/', else a plug-in name looked up as
     <dir>/<name>.so (.dll on Windows) with dir from $ZHOST_PLUGIN_DIR or
     the build's default. */
  explicit Plugin(const std::string &name);
  ~Plugin();
  Plugin(const Plugin &) = delete;
  Plugin &operator=(const Plugin &) = delete;

  CallResult call(int nlhs, const std::vector<const mxArray *> &inputs) const;
  std::string version() const;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  void *handle_ = nullptr;
  void (*entry_)(int, mxArray **, int, const mxArray **) = nullptr;
  const char *(*version_)() = nullptr;
};

std::string plugin_dir();

/* Allocation failure injection: the k-th mxCalloc/mxMalloc from now on
   (1 = the next one) returns null; 0 switches it off. */
void fail_allocation_after(size_t k);

/* Releases the mxCalloc blocks taken outside plug-in calls (code that runs
   gateway-side routines directly), as the end of a call does for its own;
   returns how many there were. */
size_t release_blocks_outside_calls();

/* Bookkeeping for leak checks in tests. */
size_t live_arrays();
size_t live_blocks();

/* Builders. */
Array num(double v);
Array row(const std::vector<double> &v);
Array col(const std::vector<double> &v);
Array matrix(size_t m, size_t n, const std::vector<double> &column_major = {});
/* A real double array of any dimensions. */
Array array(const std::vector<size_t> &dims, const std::vector<double> &column_major = {});
Array str(const std::string &s);
Array logical(bool v); /* a 1 x 1 logical */
Array empty();
Array struct_array(size_t m, size_t n, const std::vector<std::string> &fields);
/* Places `v` into field `name` of element `index` (the structure owns it). */
void set_field(mxArray *s, size_t index, const std::string &name, Array v);
Array copy(const mxArray *a);

/* Readers. */
std::vector<double> values(const mxArray *a);
std::vector<double> imag_values(const mxArray *a); /* empty for a real array */
std::vector<size_t> dims_of(const mxArray *a);
std::string string_of(const mxArray *a);            /* char array, column-major */
std::vector<std::string> rows_of(const mxArray *a); /* char matrix, one string per row */
const mxArray *field(const mxArray *s, const std::string &name, size_t index = 0);
std::vector<std::string> field_names(const mxArray *s);

} /* namespace zhost */

#endif

/*
 * zhost implementation: arrays, host memory, console and error capture,
 * and the plug-in loader.
 */
#include "zhost.h"

#include "dynlib.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#ifndef ZHOST_DEFAULT_PLUGIN_DIR
// Implements the mx and mex functions that a plug-in calls, and the loader that runs the plug-in
// against them. One process-wide state records live arrays and memory blocks, each tagged with the
// number of the call that made it. Plugin::call sets that number, runs the entry point, turns a
// thrown error into a result, hands over the outputs and then frees what still carries the number.
// The builders and readers at the end use the same arrays from test code, outside calls, where the
// tag is 0.
#define ZHOST_DEFAULT_PLUGIN_DIR "plugins"
#endif

// One array of any class. Numeric, logical and char arrays keep their data in re and im and leave
// slots empty; structures and cells keep their children in slots and leave re and im null. Freeing
// goes through destroy, since the struct itself has no destructor that releases the data or the
// children.
struct zhost_array {
  mxClassID cls = mxDOUBLE_CLASS;
  bool complex = false;
  size_t m = 0, n = 0;
  /* Dimensions: m, n for a matrix; more for an N-d array (then n is the
     product of all but the first), trailing ones dropped beyond two. */
  std::vector<size_t> dims;
  /* Numeric, logical and char data, exactly numel elements each, so that a
     read past the end is caught by the sanitizers. */
  void *re = nullptr;
  void *im = nullptr;
  /* Structures: element-major field slots (element e, field f at e*nf+f). */
  std::vector<std::string> names;
  // With 3 fields, field 2 of element 1 sits in slot 1*3+2 = 5. A null slot is an unset field or
  // cell.
  std::vector<mxArray *> slots; /* also the elements of a cell array */
  // A non-null parent means the array is freed with that parent, so the clean-up after a call
  // passes over it.
  mxArray *parent = nullptr;    /* owning structure or cell, if any */
  uint64_t call = 0;            /* the call that made it; 0 when caller-owned */
  size_t numel() const { return m * n; }
};

namespace {

// Carries an error from the mexErr functions or a failed array creation up to Plugin::call. It
// does not derive from std::exception, so a plug-in's handler for std::exception does not swallow
// it.
struct MexError {
  std::string msg;
  std::string id; /* "" for mexErrMsgTxt */
};

struct Block {
  size_t size;
  uint64_t call;
};

// The bookkeeping shared by the C functions and the loader. Console text, warnings and bad_frees
// describe the latest call and are cleared when the next one starts; arrays, blocks and fail_after
// carry over between calls.
struct State {
  std::unordered_set<mxArray *> arrays;
  std::unordered_map<void *, Block> blocks;
  uint64_t call = 0; /* the running call, 0 outside calls */
  // Starts at 1 so that no call gets 0, the tag for things made outside calls.
  uint64_t next_call = 1;
  // Allocations left until the injected failure, counting the failing one; 0 means no failure is
  // pending.
  size_t fail_after = 0;
  std::string console;
  std::vector<std::string> warnings;
  std::vector<std::string> warning_ids;
  size_t bad_frees = 0;
};

// A function-local static is built on first use, so the state is ready even when another file's
// static initializer creates arrays.
State &st() {
  static State s;
  return s;
}

// Returns 0 for classes without a data buffer, such as structures and cells; new_array takes that
// as the sign to leave re and im null.
size_t elem_size(mxClassID c) {
  switch (c) {
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
      return 2;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxLOGICAL_CLASS:
    case mxCHAR_CLASS:
      return 1;
    default:
      return 0;
  }
}

bool mul_overflows(size_t a, size_t b, size_t *r) { return zumka_mul_overflow(a, b, r) != 0; }

/* As on the real hosts, an array that cannot be made ends the running call;
   outside a call the creator returns null. */
mxArray *out_of_memory() {
  if (st().call) throw MexError{"Out of memory.", ""};
  return nullptr;
}

// Every array is made here, so both products, the element count and the byte count, are checked
// before anything is allocated. Elements start at zero. On failure the call ends with an error, or
// the result is null outside a call.
mxArray *new_array(mxClassID cls, size_t m, size_t n, bool complex) {
  size_t numel, bytes;
  size_t es = elem_size(cls);
  // Classes without data have size 0; counting them as 1 keeps the check meaningful for their
  // element count.
  if (mul_overflows(m, n, &numel) || mul_overflows(numel, es ? es : 1, &bytes))
    return out_of_memory();
  auto *a = new zhost_array;
  a->cls = cls;
  a->m = m;
  a->n = n;
  a->dims = {m, n};
  a->complex = complex;
  if (es) {
    /* malloc(0) still gives a unique pointer that must not be read. */
    a->re = std::calloc(bytes ? bytes : 1, 1);
    if (complex) a->im = std::calloc(bytes ? bytes : 1, 1);
    if (!a->re || (complex && !a->im)) {
      std::free(a->re);
      std::free(a->im);
      delete a;
      return out_of_memory();
    }
  }
  // The tag and the registration come last, so a failed allocation above leaves no trace in the
  // bookkeeping.
  a->call = st().call;
  st().arrays.insert(a);
  return a;
}

// Frees the array and everything below it. It does not clear the slot of a parent that still
// points here, so callers must pass an array without a parent or detach it first, as
// mxDestroyArray does.
void destroy(mxArray *a) {
  if (!a) return;
  for (mxArray *c : a->slots) destroy(c);
  st().arrays.erase(a);
  std::free(a->re);
  std::free(a->im);
  delete a;
}

void adopt(mxArray *a) { /* the caller now owns a and everything below it */
  if (!a) return;
  // Tag 0 takes the array out of the sweep that ends the call, which picks arrays by call number.
  a->call = 0;
  for (mxArray *c : a->slots) adopt(c);
}

// Reads element i of the real part, converted to double. The caller must make sure that the data
// exists and that i is below numel(). 64-bit integers beyond 2^53 may be rounded.
double element_as_double(const mxArray *a, size_t i) {
  const void *p = a->re;
  switch (a->cls) {
    case mxDOUBLE_CLASS:
      return static_cast<const double *>(p)[i];
    case mxSINGLE_CLASS:
      return static_cast<const float *>(p)[i];
    case mxINT8_CLASS:
      return static_cast<const int8_t *>(p)[i];
    case mxUINT8_CLASS:
      return static_cast<const uint8_t *>(p)[i];
    case mxINT16_CLASS:
      return static_cast<const int16_t *>(p)[i];
    case mxUINT16_CLASS:
      return static_cast<const uint16_t *>(p)[i];
    case mxINT32_CLASS:
      return static_cast<const int32_t *>(p)[i];
    case mxUINT32_CLASS:
      return static_cast<const uint32_t *>(p)[i];
    case mxINT64_CLASS:
      return static_cast<double>(static_cast<const int64_t *>(p)[i]);
    case mxUINT64_CLASS:
      return static_cast<double>(static_cast<const uint64_t *>(p)[i]);
    case mxLOGICAL_CLASS:
      return static_cast<const uint8_t *>(p)[i] ? 1.0 : 0.0;
    case mxCHAR_CLASS:
      // Going through unsigned char keeps character codes in 0 to 255: byte 0xE9 reads as 233 even
      // where char is signed.
      return static_cast<unsigned char>(static_cast<const char *>(p)[i]);
    default:
      return 0.0;
  }
}

/* A digest of an array's contents, to notice gateways writing to inputs. */
uint64_t digest(const mxArray *a, uint64_t h = 1469598103934665603ull) {
  auto mix = [&h](const void *p, size_t n) {
    const unsigned char *c = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  };
  // A null slot adds its own marker, so a field that changes from null to an empty array, which
  // adds no bytes, still changes the digest.
  if (!a) {
    mix("null", 4);
    return h;
  }
  size_t bytes = a->numel() * elem_size(a->cls);
  if (a->re) mix(a->re, bytes);
  if (a->im) mix(a->im, bytes);
  // The running value is passed on as the start for each child, so the order of the children
  // matters too.
  for (const mxArray *c : a->slots) h = digest(c, h);
  return h;
}

// Serves both mxCalloc and mxMalloc, so memory from either is zeroed. A request for 0 bytes still
// gives a distinct pointer that can be passed to mxFree.
void *alloc_block(size_t bytes) {
  State &s = st();
  if (s.fail_after) {
    // With fail_after at 2, the first request lowers it to 1 and succeeds, and the second reaches
    // 0 and returns null. Later requests succeed again, as 0 also means switched off.
    if (--s.fail_after == 0) return nullptr;
  }
  void *p = std::calloc(bytes ? bytes : 1, 1);
  if (p) s.blocks[p] = Block{bytes, s.call};
  return p;
}

// Gives the first match when a name occurs twice, and -1 when there is none.
int field_index(const mxArray *s, const std::string &name) {
  for (size_t i = 0; i < s->names.size(); ++i)
    if (s->names[i] == name) return static_cast<int>(i);
  return -1;
}

} /* namespace */

/* ---------------------------------------------------------------- C API */

namespace {
/* printf into a string. */
std::string vformat(const char *fmt, va_list ap) {
  va_list ap2;
  // The first vsnprintf, which only measures, uses up ap, so the second needs its own copy.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string buf;
  if (n > 0) {
    // The extra byte holds the terminator that vsnprintf writes and is cut off afterwards: for a
    // text of 4 characters the buffer has 5 bytes, then 4. An empty text or a format error gives
    // an empty string.
    buf.assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&buf[0], buf.size(), fmt, ap2);
    buf.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return buf;
}
} /* namespace */

extern "C" {

int mexPrintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  st().console += text;
  return static_cast<int>(text.size());
}

// Does not return: the exception unwinds the plug-in's frames, running the destructors on the way,
// up to Plugin::call.
void mexErrMsgTxt(const char *msg) { throw MexError{msg ? msg : "", ""}; }

void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = vformat(fmt ? fmt : "", ap);
  // The text is formatted and the argument list closed before the throw, which would otherwise
  // skip va_end.
  va_end(ap);
  throw MexError{msg, id ? id : ""};
}

void mexWarnMsgTxt(const char *msg) {
  st().warnings.emplace_back(msg ? msg : "");
  // An empty identifier is added so that warnings and warning_ids stay the same length and match
  // by index.
  st().warning_ids.emplace_back();
}

void mexWarnMsgIdAndTxt(const char *id, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  st().warnings.push_back(vformat(fmt ? fmt : "", ap));
  va_end(ap);
  st().warning_ids.emplace_back(id ? id : "");
}

void *mxCalloc(size_t n, size_t size) {
  size_t bytes;
  // An overflowing product is refused before alloc_block, so it does not count towards an injected
  // failure.
  if (mul_overflows(n, size, &bytes)) return nullptr;
  return alloc_block(bytes);
}

void *mxMalloc(size_t n) { return alloc_block(n); }

void mxFree(void *ptr) {
  if (!ptr) return;
  auto it = st().blocks.find(ptr);
  if (it == st().blocks.end()) {
    // An unknown pointer is counted but not passed to free, so the process survives and the result
    // can report it. Freeing a block twice ends here as well, unless its address has been handed
    // out again in between.
    ++st().bad_frees;
    return;
  }
  st().blocks.erase(it);
  std::free(ptr);
}

mxClassID mxGetClassID(const mxArray *a) { return a ? a->cls : mxUNKNOWN_CLASS; }
bool mxIsDouble(const mxArray *a) { return a && a->cls == mxDOUBLE_CLASS; }
bool mxIsChar(const mxArray *a) { return a && a->cls == mxCHAR_CLASS; }
bool mxIsStruct(const mxArray *a) { return a && a->cls == mxSTRUCT_CLASS; }
bool mxIsCell(const mxArray *a) { return a && a->cls == mxCELL_CLASS; }
bool mxIsLogical(const mxArray *a) { return a && a->cls == mxLOGICAL_CLASS; }
// Relies on the class constants from double to uint64 being contiguous; logical, char, cell and
// structure must stay outside that range.
bool mxIsNumeric(const mxArray *a) {
  return a && a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS;
}
bool mxIsComplex(const mxArray *a) { return a && a->complex; }
bool mxIsSparse(const mxArray *) { return false; }
bool mxIsEmpty(const mxArray *a) { return !a || a->numel() == 0; }
size_t mxGetM(const mxArray *a) { return a ? a->m : 0; }
size_t mxGetN(const mxArray *a) { return a ? a->n : 0; }
size_t mxGetNumberOfElements(const mxArray *a) { return a ? a->numel() : 0; }
// The cast ignores the class: for an int32 array the pointer leads to int32 data. Callers must
// check mxIsDouble before reading through it.
double *mxGetPr(const mxArray *a) { return a ? static_cast<double *>(a->re) : nullptr; }
double *mxGetPi(const mxArray *a) { return a ? static_cast<double *>(a->im) : nullptr; }
void *mxGetData(const mxArray *a) { return a ? a->re : nullptr; }

double mxGetScalar(const mxArray *a) {
  if (!a || !a->re || a->numel() == 0) return 0.0;
  return element_as_double(a, 0);
}

// Returns 0 when the whole text fitted and 1 otherwise. Five characters need buflen 6; with buflen
// 5 the first four are copied, terminated, and the result is 1.
int mxGetString(const mxArray *a, char *buf, mwSize buflen) {
  if (!a || a->cls != mxCHAR_CLASS || !buf || buflen == 0) {
    if (buf && buflen) buf[0] = '\0';
    return 1;
  }
  size_t n = a->numel();
  size_t k = n < buflen - 1 ? n : buflen - 1;
  std::memcpy(buf, a->re, k);
  buf[k] = '\0';
  return k < n ? 1 : 0;
}

char *mxArrayToString(const mxArray *a) {
  if (!a || a->cls != mxCHAR_CLASS) return nullptr;
  size_t n = a->numel();
  // The block is zeroed, so its last byte is already the terminator. It belongs to the running
  // call and is released at the end if the plug-in does not free it.
  char *s = static_cast<char *>(mxCalloc(n + 1, 1));
  if (s) std::memcpy(s, a->re, n);
  return s;
}

int mxGetNumberOfFields(const mxArray *a) {
  return a && a->cls == mxSTRUCT_CLASS ? static_cast<int>(a->names.size()) : 0;
}

const char *mxGetFieldNameByNumber(const mxArray *a, int n) {
  if (!a || a->cls != mxSTRUCT_CLASS || n < 0 || static_cast<size_t>(n) >= a->names.size())
    return nullptr;
  // The pointer leads into the array's own name list and is valid only while the array lives.
  return a->names[static_cast<size_t>(n)].c_str();
}

mxArray *mxGetFieldByNumber(const mxArray *a, mwIndex index, int field) {
  if (!a || a->cls != mxSTRUCT_CLASS || field < 0) return nullptr;
  size_t nf = a->names.size();
  if (static_cast<size_t>(field) >= nf || index >= a->numel()) return nullptr;
  return a->slots[index * nf + static_cast<size_t>(field)];
}

mxArray *mxGetCell(const mxArray *a, mwIndex index) {
  if (!a || a->cls != mxCELL_CLASS || index >= a->slots.size()) return nullptr;
  return a->slots[index];
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
  return new_array(mxDOUBLE_CLASS, m, n, c == mxCOMPLEX);
}

mxArray *mxCreateDoubleScalar(double v) {
  mxArray *a = new_array(mxDOUBLE_CLASS, 1, 1, false);
  if (a) *static_cast<double *>(a->re) = v;
  return a;
}

mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c) {
  if (cls < mxDOUBLE_CLASS || cls > mxUINT64_CLASS) return nullptr;
  return new_array(cls, m, n, c == mxCOMPLEX);
}

// Dimensions 2, 3, 4, 1 lose the trailing 1 and are stored as m = 2 and n = 3*4 = 12, with dims 2,
// 3, 4. A list shorter than two is padded with ones.
mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID cls, mxComplexity c) {
  if (cls < mxDOUBLE_CLASS || cls > mxUINT64_CLASS) return nullptr;
  std::vector<size_t> d(dims, dims + ndim);
  while (d.size() > 2 && d.back() == 1) d.pop_back();
  while (d.size() < 2) d.push_back(1);
  size_t n = 1;
  for (size_t k = 1; k < d.size(); ++k)
    if (mul_overflows(n, d[k], &n)) return out_of_memory();
  mxArray *a = new_array(cls, d[0], n, c == mxCOMPLEX);
  // new_array has set dims to the flattened m and n, so the real shape is put back here.
  if (a) a->dims = d;
  return a;
}

mwSize mxGetNumberOfDimensions(const mxArray *a) { return a ? a->dims.size() : 0; }

const mwSize *mxGetDimensions(const mxArray *a) { return a ? a->dims.data() : nullptr; }

mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n) {
  return new_array(mxLOGICAL_CLASS, m, n, false);
}

mxArray *mxCreateString(const char *s) {
  size_t n = s ? std::strlen(s) : 0;
  // A null or empty text gives a 0 x 0 array, not 1 x 0.
  mxArray *a = new_array(mxCHAR_CLASS, n ? 1 : 0, n, false);
  if (a && n) std::memcpy(a->re, s, n);
  return a;
}

mxArray *mxCreateCharMatrixFromStrings(mwSize m, const char **str) {
  size_t width = 0;
  for (size_t i = 0; i < m; ++i) {
    size_t l = std::strlen(str[i]);
    if (l > width) width = l;
  }
  mxArray *a = new_array(mxCHAR_CLASS, m, width, false);
  if (!a) return nullptr;
  char *d = static_cast<char *>(a->re);
  for (size_t i = 0; i < m; ++i) {
    size_t l = std::strlen(str[i]);
    // Storage is column-major, so character j of row i goes to j*m+i. The rows "ab" and "c" are
    // stored as a, c, b, space, the short row being padded to the full width.
    for (size_t j = 0; j < width; ++j) d[j * m + i] = j < l ? str[i][j] : ' ';
  }
  return a;
}

mxArray *mxCreateStructArray(mwSize ndim, const mwSize *dims, int nfields,
                             const char **fieldnames) {
  size_t m = ndim > 0 ? dims[0] : 1;
  size_t n = 1;
  // Dimensions after the first are folded into the column count, so the structure array is stored
  // as a matrix.
  for (size_t d = 1; d < ndim; ++d) n *= dims[d];
  return mxCreateStructMatrix(m, n, nfields, fieldnames);
}

mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fieldnames) {
  if (nfields < 0) return nullptr;
  mxArray *a = new_array(mxSTRUCT_CLASS, m, n, false);
  if (!a) return nullptr;
  for (int f = 0; f < nfields; ++f) a->names.emplace_back(fieldnames[f]);
  a->slots.assign(a->numel() * static_cast<size_t>(nfields), nullptr);
  return a;
}

mxArray *mxCreateCellMatrix(mwSize m, mwSize n) {
  mxArray *a = new_array(mxCELL_CLASS, m, n, false);
  if (a) a->slots.assign(a->numel(), nullptr);
  return a;
}

// Only moves pointers and frees nothing. The old parent link is cleared before the new one is set,
// so placing the same value in its slot again leaves it correctly owned.
static void place(mxArray *parent, mxArray *&slot, mxArray *value) {
  if (slot) slot->parent = nullptr; /* the old value is orphaned, as on the real hosts */
  slot = value;
  if (value) value->parent = parent;
}

void mxSetFieldByNumber(mxArray *a, mwIndex index, int field, mxArray *value) {
  if (!a || a->cls != mxSTRUCT_CLASS || field < 0) return;
  size_t nf = a->names.size();
  if (static_cast<size_t>(field) >= nf || index >= a->numel()) return;
  place(a, a->slots[index * nf + static_cast<size_t>(field)], value);
}

void mxSetCell(mxArray *a, mwIndex index, mxArray *value) {
  if (!a || a->cls != mxCELL_CLASS || index >= a->slots.size()) return;
  place(a, a->slots[index], value);
}

// Copies data, names and all children, so the result shares nothing with the source. The copy has
// no parent and belongs to the running call, or to the caller outside one.
mxArray *mxDuplicateArray(const mxArray *a) {
  if (!a) return nullptr;
  mxArray *d = new_array(a->cls, a->m, a->n, a->complex);
  if (!d) return nullptr;
  d->dims = a->dims;
  size_t bytes = a->numel() * elem_size(a->cls);
  if (a->re && bytes) std::memcpy(d->re, a->re, bytes);
  if (a->im && bytes) std::memcpy(d->im, a->im, bytes);
  d->names = a->names;
  d->slots.assign(a->slots.size(), nullptr);
  for (size_t i = 0; i < a->slots.size(); ++i) place(d, d->slots[i], mxDuplicateArray(a->slots[i]));
  return d;
}

void mxDestroyArray(mxArray *a) {
  if (!a) return;
  if (a->parent) { /* detach, so the owner does not free it again */
    for (mxArray *&s : a->parent->slots)
      if (s == a) s = nullptr;
  }
  destroy(a);
}

} /* extern "C" */

/* ------------------------------------------------------------ C++ API */

namespace zhost {

// Slot 0 counts only when it was asked for: with nlhs 0 the result is 0 even if the slot is empty.
// With nlhs 3 and only the first one set it is 2.
size_t CallResult::missing_outputs(int nlhs) const {
  size_t k = 0;
  for (int i = 0; i < nlhs && static_cast<size_t>(i) < outputs.size(); ++i)
    if (!outputs[static_cast<size_t>(i)]) ++k;
  return k;
}

std::string plugin_dir() {
  const char *e = std::getenv("ZHOST_PLUGIN_DIR");
  // A variable that is set but empty counts as unset.
  return e && *e ? e : ZHOST_DEFAULT_PLUGIN_DIR;
}

Plugin::Plugin(const std::string &name) {
  path_ = name.find('/') != std::string::npos ? name : plugin_dir() + "/" + name + kPluginSuffix;
  std::string why;
  handle_ = dynlib_open(path_, &why);
  if (!handle_) throw std::runtime_error("zhost: cannot load " + path_ + ": " + why);
  entry_ = reinterpret_cast<void (*)(int, mxArray **, int, const mxArray **)>(
      dynlib_symbol(handle_, "mexFunction"));
  // mexVersion is optional: without it version() returns an empty string. Only a missing
  // mexFunction rejects the plug-in.
  version_ = reinterpret_cast<const char *(*)()>(dynlib_symbol(handle_, "mexVersion"));
  if (!entry_) {
    // The destructor does not run when a constructor throws, so the handle must be closed here.
    dynlib_close(handle_);
    throw std::runtime_error("zhost: " + path_ + " exports no mexFunction");
  }
}

Plugin::~Plugin() {
  if (handle_) dynlib_close(handle_);
}

std::string Plugin::version() const { return version_ ? version_() : std::string(); }

// Runs the plug-in once and collects all it did. Errors and escaped C++ exceptions are reported in
// the result, not thrown to the caller.
CallResult Plugin::call(int nlhs, const std::vector<const mxArray *> &inputs) const {
  State &s = st();
  CallResult r;
  std::vector<uint64_t> before;
  before.reserve(inputs.size());
  // Taken before the call so that the comparison at the end shows whether an input was written to.
  for (const mxArray *a : inputs) before.push_back(digest(a));

  const uint64_t id = s.next_call++;
  // From here on new arrays and blocks carry this number. fail_after is not reset, so a failure
  // armed beforehand strikes during the call.
  s.call = id;
  s.console.clear();
  s.warnings.clear();
  s.warning_ids.clear();
  s.bad_frees = 0;

  // Even with nlhs 0 there is one slot, because a plug-in may still return its first output.
  size_t nslots = nlhs > 1 ? static_cast<size_t>(nlhs) : 1;
  /* Exactly nslots entries, so a write past them is caught. */
  mxArray **plhs = new mxArray *[nslots]();
  const mxArray **prhs = inputs.empty() ? nullptr : new const mxArray *[inputs.size()];
  for (size_t i = 0; i < inputs.size(); ++i) prhs[i] = inputs[i];

  try {
    entry_(nlhs, plhs, static_cast<int>(inputs.size()), prhs);
    r.ok = true;
  } catch (const MexError &e) {
    r.error = e.msg;
    r.error_id = e.id;
  } catch (const std::exception &e) {
    r.exception = e.what();
  } catch (...) {
    r.exception = "unknown exception";
  }
  // The call is over: anything created from now on belongs to the caller, and a failed creation
  // returns null again.
  s.call = 0;

  /* Outputs: kept on success, discarded on error. */
  std::unordered_set<mxArray *> returned;
  for (size_t i = 0; i < nslots; ++i) {
    mxArray *a = plhs[i];
    // An output is kept only if it is a live array, has no parent and was not already taken from
    // an earlier slot. Otherwise two owners would free the same array, so such slots become null.
    if (r.ok && a && s.arrays.count(a) && !a->parent && !returned.count(a)) {
      adopt(a);
      returned.insert(a);
      r.outputs.emplace_back(a);
    } else {
      r.outputs.emplace_back(nullptr);
    }
  }
  /* Everything else the call made and nobody owns is released here. */
  std::vector<mxArray *> orphans;
  // Collected first, because destroy erases from s.arrays and would invalidate this loop's
  // iterator. Children are left out, as they go with their parent.
  for (mxArray *a : s.arrays)
    if (a->call == id && !a->parent) orphans.push_back(a);
  for (mxArray *a : orphans) {
    bool was_output = false;
    for (size_t i = 0; i < nslots; ++i) was_output = was_output || plhs[i] == a;
    // After an error, arrays already put in output slots are freed but not counted as leaks; other
    // temporaries count in both cases.
    if (r.ok || !was_output) ++r.arrays_leaked;
    destroy(a);
  }
  std::vector<void *> blocks;
  // Gathered before erasing for the same reason as the arrays above.
  for (auto &b : s.blocks)
    if (b.second.call == id) blocks.push_back(b.first);
  for (void *p : blocks) {
    s.blocks.erase(p);
    std::free(p);
  }
  r.blocks_released = blocks.size();
  r.bad_frees = s.bad_frees;
  r.console = s.console;
  r.warnings = s.warnings;
  r.warning_ids = s.warning_ids;
  delete[] plhs;
  delete[] prhs;
  for (size_t i = 0; i < inputs.size(); ++i)
    if (digest(inputs[i]) != before[i]) r.inputs_modified = true;
  return r;
}

void fail_allocation_after(size_t k) { st().fail_after = k; }

// Takes only blocks tagged 0. Arrays are kept in separate buffers and are not affected.
size_t release_blocks_outside_calls() {
  std::vector<void *> blocks;
  for (auto &b : st().blocks)
    if (b.second.call == 0) blocks.push_back(b.first);
  for (void *p : blocks) {
    st().blocks.erase(p);
    std::free(p);
  }
  return blocks.size();
}
size_t live_arrays() { return st().arrays.size(); }
size_t live_blocks() { return st().blocks.size(); }

Array num(double v) { return Array(mxCreateDoubleScalar(v)); }

// Missing values stay zero, and values beyond m*n are ignored.
Array matrix(size_t m, size_t n, const std::vector<double> &column_major) {
  Array a(mxCreateDoubleMatrix(m, n, mxREAL));
  for (size_t i = 0; i < column_major.size() && i < m * n; ++i)
    mxGetPr(a.get())[i] = column_major[i];
  return a;
}

Array array(const std::vector<size_t> &dims, const std::vector<double> &column_major) {
  Array a(mxCreateNumericArray(dims.size(), dims.data(), mxDOUBLE_CLASS, mxREAL));
  for (size_t i = 0; i < column_major.size() && i < a->numel(); ++i)
    mxGetPr(a.get())[i] = column_major[i];
  return a;
}

Array row(const std::vector<double> &v) { return matrix(1, v.size(), v); }
Array col(const std::vector<double> &v) { return matrix(v.size(), 1, v); }
Array str(const std::string &s) {
  // The length comes from the string object, so embedded zero characters are kept, which
  // mxCreateString would cut off.
  Array a(new_array(mxCHAR_CLASS, s.empty() ? 0 : 1, s.size(), false));
  if (!s.empty()) std::memcpy(a->re, s.data(), s.size());
  return a;
}
Array logical(bool v) {
  Array a(mxCreateLogicalMatrix(1, 1));
  static_cast<mxLogical *>(mxGetData(a.get()))[0] = v;
  return a;
}
Array empty() { return Array(mxCreateDoubleMatrix(0, 0, mxREAL)); }

Array struct_array(size_t m, size_t n, const std::vector<std::string> &fields) {
  // The pointers are borrowed from fields only for the duration of the call below, which copies
  // the names.
  std::vector<const char *> names;
  for (const auto &f : fields) names.push_back(f.c_str());
  return Array(mxCreateStructMatrix(m, n, static_cast<int>(names.size()), names.data()));
}

void set_field(mxArray *s, size_t index, const std::string &name, Array v) {
  int f = field_index(s, name);
  // Thrown before ownership moves, so v is still freed by its own destructor.
  if (f < 0 || index >= s->numel()) throw std::invalid_argument("zhost: no field " + name);
  // The old value must be fetched before the slot is overwritten. Setting the field clears its
  // parent link, after which destroying it is the only way left to reach it.
  mxArray *old = mxGetFieldByNumber(s, index, f);
  mxSetFieldByNumber(s, index, f, v.release());
  destroy(old); /* test code owns what it replaces */
}

Array copy(const mxArray *a) { return Array(mxDuplicateArray(a)); }

// Structures and cells have no data buffer and give an empty vector, as does null.
std::vector<double> values(const mxArray *a) {
  std::vector<double> v;
  if (!a || !a->re) return v;
  for (size_t i = 0; i < a->numel(); ++i) v.push_back(element_as_double(a, i));
  return v;
}

std::vector<double> imag_values(const mxArray *a) {
  std::vector<double> v;
  // Limited to double, because the buffer is read as doubles below.
  if (!a || !a->im || a->cls != mxDOUBLE_CLASS) return v;
  const double *p = static_cast<const double *>(a->im);
  v.assign(p, p + a->numel());
  return v;
}

std::vector<size_t> dims_of(const mxArray *a) { return a ? a->dims : std::vector<size_t>(); }

// Joins the characters in storage order, so only a single row reads naturally: the rows "ab" and
// "c " give "acb ". Use rows_of for a matrix.
std::string string_of(const mxArray *a) {
  if (!a || a->cls != mxCHAR_CLASS) return std::string();
  return std::string(static_cast<const char *>(a->re), a->numel());
}

std::vector<std::string> rows_of(const mxArray *a) {
  std::vector<std::string> rows;
  if (!a || a->cls != mxCHAR_CLASS) return rows;
  const char *d = static_cast<const char *>(a->re);
  for (size_t i = 0; i < a->m; ++i) {
    std::string r;
    // Steps by the row count to collect one row, the reverse of the layout in
    // mxCreateCharMatrixFromStrings; padding spaces are kept.
    for (size_t j = 0; j < a->n; ++j) r += d[j * a->m + i];
    rows.push_back(r);
  }
  return rows;
}

// Null can mean no structure, no such field, an index out of range or a field left unset. The
// structure keeps ownership of what is returned.
const mxArray *field(const mxArray *s, const std::string &name, size_t index) {
  if (!s || s->cls != mxSTRUCT_CLASS) return nullptr;
  int f = field_index(s, name);
  return f < 0 ? nullptr : mxGetFieldByNumber(s, index, f);
}

std::vector<std::string> field_names(const mxArray *s) {
  return s && s->cls == mxSTRUCT_CLASS ? s->names : std::vector<std::string>();
}

} /* namespace zhost */

/*
 * Argument decoder and call checks shared by the plug-in fuzzers.
 */
#include "zfuzz.h"
#include "platform_compat.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

// Weak, so the program still links where no sanitizer runtime defines it; the address is then
// null, which report() tests before calling.
extern "C" ZUMKA_WEAK void __sanitizer_report_error_summary(const char *);

namespace zfuzz {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

/* Values at the edges of the gateways' checks: lengths and levels just
   inside and outside their ranges, the 32-bit limits, non-finite values. */
const double kInteresting[] = {
    0.0,          -0.0,         1.0,          -1.0,          0.5,           0.49999999999999994,
    1.5,          2.0,          3.0,          3.9,           4.0,           10.9,
    -3.7,         -0.5,         24.9,         25.0,          99.9,          120.0,
    250.0,        250.5,        251.0,        40.0,          41.0,          51.0,
    52.0,         99.0,         100.0,        16384.0,       16385.0,       1e6,
    2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0, -2147483648.5, -2147483649.0,
    4294967296.0, 9.2e18,       1e300,        -1e300,        DBL_MAX,       -DBL_MAX,
    DBL_MIN,      4.9e-324,     1e-300,       kNaN,          -kNaN,         kInf,
    -kInf,
};

// Counts an array together with everything nested in it, so that run_checked can compare the
// result with the host's live count. A null slot adds nothing: a 1 x 1 structure with 11 fields,
// one of them unset, counts as 1 + 10 = 11 if no field nests further.
size_t count_arrays(const mxArray *a) {
  if (!a) return 0;
  size_t n = 1;
  if (mxIsStruct(a)) {
    const int nf = mxGetNumberOfFields(a);
    const size_t ne = mxGetNumberOfElements(a);
    for (size_t e = 0; e < ne; ++e)
      for (int f = 0; f < nf; ++f) n += count_arrays(mxGetFieldByNumber(a, e, f));
  } else if (mxIsCell(a)) {
    const size_t ne = mxGetNumberOfElements(a);
    for (size_t e = 0; e < ne; ++e) n += count_arrays(mxGetCell(a, e));
  }
  return n;
}

const char *class_name(mxClassID c) {
  switch (c) {
    case mxCELL_CLASS:
      return "cell";
    case mxSTRUCT_CLASS:
      return "struct";
    case mxLOGICAL_CLASS:
      return "logical";
    case mxCHAR_CLASS:
      return "char";
    case mxDOUBLE_CLASS:
      return "double";
    case mxSINGLE_CLASS:
      return "single";
    case mxINT8_CLASS:
      return "int8";
    case mxUINT8_CLASS:
      return "uint8";
    case mxINT16_CLASS:
      return "int16";
    case mxUINT16_CLASS:
      return "uint16";
    case mxINT32_CLASS:
      return "int32";
    case mxUINT32_CLASS:
      return "uint32";
    case mxINT64_CLASS:
      return "int64";
    case mxUINT64_CLASS:
      return "uint64";
    default:
      return "unknown";
  }
}

// Tells a deliberate refusal from an unexpected failure. A failed call with no text at all is not
// accepted, and a new error message in a plug-in must be added here or run_checked will abort on
// it.
bool known_error(const std::string &e) {
  static const char *const exact[] = {"invalid inputs", "invalid outputs", "Above field is empty!"};
  if (e.empty()) return false;
  if (e.compare(0, 3, "###") == 0) return true;
  for (const char *x : exact)
    if (e == x) return true;
  // 59 is the length of the literal, so only the start of the message is compared and whatever
  // follows may vary. The number must change together with the text.
  return e.compare(0, 59, "the number of denominator coefficients must be greater than") == 0;
}

/* With ZFUZZ_STATS set, how the calls ended (to see which paths the
   inputs reach), printed at exit. */
std::map<std::string, size_t> &outcomes() {
  static auto *m = new std::map<std::string, size_t>; /* outlives the exit handler */
  return *m;
}

void print_outcomes() {
  for (const auto &o : outcomes()) std::fprintf(stderr, "%8zu  %s\n", o.second, o.first.c_str());
}

void tally(const zhost::CallResult &r) {
  // The lambda runs once, on the first call, so the environment is read a single time and the exit
  // handler is registered a single time.
  static const bool on = [] {
    if (!std::getenv("ZFUZZ_STATS")) return false;
    std::atexit(print_outcomes);
    return true;
  }();
  // Error texts are cut to 90 characters, so messages that differ only after that share one
  // counter.
  if (on) ++outcomes()[r.ok ? std::string("(returned)") : r.error.substr(0, 90)];
}

void report(const std::string &text) {
  if (__sanitizer_report_error_summary)
    __sanitizer_report_error_summary(text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

/* Fills v with a pattern: one value, a ramp, or noise with an odd value in
   it, so that large arrays cost a few bytes of input. */
void fill(Source &s, double *v, size_t n) {
  // Nothing to fill, and the noise pattern below could not pick an index out of zero elements.
  if (n == 0) return;
  switch (s.pick(4)) {
    case 0: {
      const double c = s.element();
      for (size_t i = 0; i < n; ++i) v[i] = c;
      break;
    }
    case 1: {
      // For example a = 1 and d = 0.5 give 1, 1.5, 2. An infinite d makes element 0 NaN, because
      // infinity times 0 is NaN.
      const double a = s.element(), d = s.element();
      for (size_t i = 0; i < n; ++i) v[i] = a + d * static_cast<double>(i);
      break;
    }
    case 2: {
      // The xorshift steps below map 0 to 0 for ever, so the lowest bit is set to keep the state
      // non-zero.
      uint32_t x = s.u32() | 1u;
      for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // x lies in 1 .. 2^32 - 1, so the result stays strictly between -1 and 1; x = 2147483648
        // gives 0.
        v[i] = static_cast<double>(x) / 2147483648.0 - 1.0;
      }
      if (s.coin()) v[s.pick(n)] = s.interesting();
      break;
    }
    default:
      // Stops once the input is used up. The elements not reached keep the zeros that
      // mxCreateDoubleMatrix put there.
      for (size_t i = 0; i < n && s.left() > 0; ++i) v[i] = s.element();
  }
}

} /* namespace */

/* ------------------------------------------------------------- Source */

double Source::interesting() {
  const size_t n = sizeof kInteresting / sizeof kInteresting[0];
  // Two of the four choices take a table value; the others give raw bits, which can be any double,
  // or a whole number that could pass for a length.
  switch (pick(4)) {
    case 0:
      return raw_double();
    case 1:
      return static_cast<double>(range(-64, 5000));
    default:
      return kInteresting[pick(n)];
  }
}

double Source::element() {
  // Half of the choices are plain values in -2 .. 2, so that most of an array is ordinary data and
  // the odd values stand out in it.
  switch (pick(6)) {
    case 0:
      return interesting();
    case 1:
      return raw_double();
    case 2:
      return static_cast<double>(range(-3, 100));
    default:
      return uniform(-2.0, 2.0);
  }
}

// The argument bounds only the first choice. The others ignore it, so length(40) can still return
// 300 or 1000, and a caller must not use the argument as a buffer size or a hard limit.
size_t Source::length(size_t large) {
  static const size_t lengths[] = {0, 1, 2, 3, 7, 51, 52, 99, 100, 1000};
  switch (pick(8)) {
    case 0:
      return static_cast<size_t>(range(0, static_cast<int64_t>(large)));
    case 1:
      return static_cast<size_t>(range(0, 300));
    case 2:
    case 3:
      return static_cast<size_t>(range(0, 12));
    default:
      return lengths[pick(sizeof lengths / sizeof lengths[0])];
  }
}

const std::vector<std::string> &window_names() {
  static const std::vector<std::string> names = {
      "Rectangular", "Welch",     "Bartlett",  "Hanning", "Hamming",   "Nuttall3",  "Nuttall4",
      "Nuttall3a",   "Nuttall3b", "Nuttall4a", "BH92",    "Nuttall4b", "Nuttall4c", "SFT3F",
      "SFT3M",       "FTNI",      "SFT4F",     "SFT5F",   "SFT4M",     "FTHP",      "HFT70",
      "FTSRS",       "SFT5M",     "HFT90D",    "HFT95",   "HFT116D",   "HFT144D",   "HFT169D",
      "HFT196D",     "HFT223D",   "HFT248D",   "Kaiser",  "Flattop"};
  return names;
}

/* ----------------------------------------------------------- builders */

Array double_array(Source &s) {
  size_t m, n;
  // Covers the two empty shapes, a scalar (twice as likely as each other shape), a row, a column
  // and a matrix. Each side of the matrix comes from length(40), which can reach 1000, so it may
  // hold a million elements.
  switch (s.pick(7)) {
    case 0:
      m = 0;
      n = 0;
      break;
    case 1:
      m = 1;
      n = 0;
      break;
    case 2:
    case 3:
      m = 1;
      n = 1;
      break;
    case 4:
      m = 1;
      n = s.length(100000);
      break;
    case 5:
      m = s.length(100000);
      n = 1;
      break;
    default:
      m = s.length(40);
      n = s.length(40);
      break;
  }
  Array a(mxCreateDoubleMatrix(m, n, mxREAL));
  // A scalar usually stands for a parameter, so it gets an edge value; larger arrays, and empty
  // ones, go through fill().
  if (m * n == 1)
    mxGetPr(a.get())[0] = s.interesting();
  else
    fill(s, mxGetPr(a.get()), m * n);
  return a;
}

Array char_array(Source &s) {
  const auto &names = window_names();
  std::string text;
  switch (s.pick(6)) {
    case 0:
    case 1:
      text = names[s.pick(names.size())];
      break;
    case 2: { /* a name with something changed */
      text = names[s.pick(names.size())];
      switch (s.pick(4)) {
        case 0:
          text += s.bytes(s.pick(4));
          break;
        case 1:
          if (!text.empty()) text.pop_back();
          break;
        case 2:
          // Flips the bit that separates upper from lower case in ASCII: 'K' (0x4B) becomes 'k'
          // (0x6B). A digit turns into a control character instead, '3' (0x33) into 0x13.
          if (!text.empty()) text[s.pick(text.size())] ^= 0x20;
          break;
        default:
          // Code that stops at the first NUL sees the valid name, while code that uses the full
          // length sees two more characters.
          text = text + std::string(1, '\0') + "x";
          break;
      }
      break;
    }
    case 3:
      text = s.bytes(s.length(1000));
      break; /* any bytes, NUL included */
    default:
      text = std::string(s.length(1000), static_cast<char>('a' + s.pick(26)));
      break;
  }
  if (s.one_in(5)) { /* a char matrix of two rows, as ['ab'; 'cd'] */
    std::string second = text;
    if (!second.empty() && s.coin()) second.back() = '#';
    // The rows are passed as C strings, so a text with a NUL inside is cut there in this two-row
    // form. Both strings must outlive the call below, as only their pointers are stored.
    const char *rows[2] = {text.c_str(), second.c_str()};
    return Array(mxCreateCharMatrixFromStrings(2, rows));
  }
  if (text.empty() && s.coin()) { /* 1 x 0, as char(zeros(1, 0)) */
    const char *rows[1] = {""};
    return Array(mxCreateCharMatrixFromStrings(1, rows));
  }
  return zhost::str(text);
}

Array other_class(Source &s) {
  static const mxClassID numeric[] = {mxINT32_CLASS, mxSINGLE_CLASS, mxUINT8_CLASS,
                                      mxINT64_CLASS, mxINT8_CLASS,   mxUINT32_CLASS};
  // Half of the arrays are scalars, the shape in which a parameter of the wrong class would be
  // passed.
  const size_t n = s.coin() ? 1 : s.length(2000);
  switch (s.pick(4)) {
    case 0: { /* complex double */
      Array a(mxCreateDoubleMatrix(1, n, mxCOMPLEX));
      fill(s, mxGetPr(a.get()), n);
      fill(s, mxGetPi(a.get()), n);
      return a;
    }
    case 1: { /* logical */
      Array a(mxCreateLogicalMatrix(1, n));
      auto *d = static_cast<uint8_t *>(mxGetData(a.get()));
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(s.coin());
      return a;
    }
    default: {
      const mxClassID c = numeric[s.pick(sizeof numeric / sizeof numeric[0])];
      Array a(mxCreateNumericMatrix(1, n, c, mxREAL));
      void *d = mxGetData(a.get());
      for (size_t i = 0; i < n; ++i) {
        // The edge values go to the first four elements, where even a short array has them; the
        // rest is cheaper, ordinary data.
        const double v = i < 4 ? s.interesting() : s.element();
        switch (c) {
          case mxSINGLE_CLASS:
            static_cast<float *>(d)[i] = static_cast<float>(v);
            break;
          case mxINT32_CLASS:
            // Converting a double outside the target range is undefined in C++, so such values are
            // replaced by a limit first. 3.9 becomes 3, 1e300 becomes INT32_MAX, and NaN becomes
            // INT32_MIN because v > 0 is false for it.
            static_cast<int32_t *>(d)[i] = std::isfinite(v) && std::fabs(v) < 2.1e9
                                               ? static_cast<int32_t>(v)
                                               : (v > 0 ? INT32_MAX : INT32_MIN);
            break;
          case mxUINT32_CLASS:
            // Negative values and NaN end up at UINT32_MAX along with the too large ones: -1.0
            // gives 4294967295.
            static_cast<uint32_t *>(d)[i] =
                std::isfinite(v) && v >= 0 && v < 4.2e9 ? static_cast<uint32_t>(v) : UINT32_MAX;
            break;
          case mxINT64_CLASS:
            static_cast<int64_t *>(d)[i] = std::isfinite(v) && std::fabs(v) < 9e18
                                               ? static_cast<int64_t>(v)
                                               : (v > 0 ? INT64_MAX : INT64_MIN);
            break;
          case mxINT8_CLASS:
            static_cast<int8_t *>(d)[i] = static_cast<int8_t>(s.range(-128, 127));
            break;
          default:
            static_cast<uint8_t *>(d)[i] = static_cast<uint8_t>(s.range(0, 255));
            break;
        }
      }
      return a;
    }
  }
}

// Builds an m x n structure whose fields are each left null, set to an empty array or given a
// value. The structure takes ownership of what is set, hence release(). Values are made with depth
// - 1, which is what ends the recursion between this function and any_value.
Array struct_of(Source &s, size_t m, size_t n, const std::vector<std::string> &names, int depth) {
  std::vector<const char *> p;
  for (const auto &x : names) p.push_back(x.c_str());
  Array a(mxCreateStructMatrix(m, n, static_cast<int>(p.size()), p.data()));
  for (size_t e = 0; e < m * n; ++e)
    for (size_t f = 0; f < names.size(); ++f) {
      switch (s.pick(4)) {
        case 0:
          break; /* never assigned */
        case 1:
          mxSetFieldByNumber(a.get(), e, static_cast<int>(f), zhost::empty().release());
          break;
        default:
          mxSetFieldByNumber(a.get(), e, static_cast<int>(f), any_value(s, depth - 1).release());
      }
    }
  return a;
}

Array any_struct(Source &s, int depth) {
  static const std::vector<std::string> window_fields = {"name",  "alpha", "psll",     "rov",
                                                         "nenbw", "w3db",  "flatness", "ws",
                                                         "ws2",   "nfft",  "win",      "extra"};
  static const std::vector<std::string> filter_fields = {
      "name", "fs", "ntaps", "a", "b", "gain", "histin", "histout", "x9", "x10", "x11", "x12"};
  // Between 7 and 12 fields, always the first nf of one list, so a structure may have the right
  // names but too few or too many of them. Both lists need at least 12 entries for this.
  const size_t nf = 7 + s.pick(6);
  const auto &all = s.coin() ? window_fields : filter_fields;
  std::vector<std::string> names(all.begin(), all.begin() + static_cast<long>(nf));
  // 1 x 1 is listed twice to make it as likely as the two empty shapes together; the rest have two
  // elements.
  static const size_t shapes[][2] = {{1, 1}, {1, 1}, {0, 0}, {1, 0}, {1, 2}, {2, 1}};
  const auto &sh = shapes[s.pick(6)];
  return struct_of(s, sh[0], sh[1], names, depth);
}

Array any_value(Source &s, int depth) {
  // Cells and structures are choices 6 to 8, which can be drawn only while depth is positive. At
  // depth 0 or below the value is a double, char or other plain array, so nesting always ends.
  switch (s.pick(depth > 0 ? 9 : 6)) {
    case 0:
    case 1:
    case 2:
      return double_array(s);
    case 3:
    case 4:
      return char_array(s);
    case 5:
      return other_class(s);
    case 6: {
      const size_t n = s.pick(4);
      Array c(mxCreateCellMatrix(1, n));
      // About one cell in four stays unset and reads back as null.
      for (size_t i = 0; i < n; ++i)
        if (!s.one_in(4)) mxSetCell(c.get(), i, any_value(s, depth - 1).release());
      return c;
    }
    default:
      return any_struct(s, depth);
  }
}

Array data_column(Source &s, size_t n) { return data_matrix(s, n, 1); }

Array data_matrix(Source &s, size_t n, size_t c) {
  Array a(mxCreateDoubleMatrix(n, c, mxREAL));
  fill(s, mxGetPr(a.get()), n * c);
  return a;
}

Array window_struct(Source &s) {
  static const char *const fields[] = {"name",     "alpha", "psll", "rov",  "nenbw", "w3db",
                                       "flatness", "ws",    "ws2",  "nfft", "win"};
  Array w(mxCreateStructMatrix(1, 1, 11, const_cast<const char **>(fields)));
  const auto &names = window_names();
  std::string name;
  switch (s.pick(5)) {
    case 0:
      name = "Kaiser";
      break;
    case 1:
      name = "Flattop";
      break;
    case 2:
      name = s.bytes(s.length(120));
      break;
    default:
      name = names[s.pick(names.size())];
  }
  const double psll = s.one_in(4) ? s.interesting() : s.uniform(20.0, 260.0);
  mxSetFieldByNumber(w.get(), 0, 0, zhost::str(name).release());
  // Entry f goes to field f + 1, since field 0 is the name. The figures agree with the samples set
  // below: 0, 0.5, 1, 0.5 sum to ws = 2.0, their squares to ws2 = 1.5, nfft is 4, and nenbw is 4 *
  // 1.5 / 2.0^2 = 1.5. Changing the samples means changing these too.
  const double scalars[] = {0.0, psll, 50.0, 1.5, 1.44, -1.42, 2.0, 1.5, 4.0};
  for (int f = 0; f < 9; ++f)
    mxSetFieldByNumber(w.get(), 0, f + 1, zhost::num(scalars[f]).release());
  mxSetFieldByNumber(w.get(), 0, 10, zhost::row({0.0, 0.5, 1.0, 0.5}).release());
  return w;
}

// Builds a filter whose parts agree in length: ntaps entries in b, m in a with 1 <= m <= ntaps,
// and histories one shorter than their coefficient rows. mutate_struct can then spoil one part
// while the others stay consistent.
Array filter_struct(Source &s) {
  static const char *const fields[] = {"name", "fs",   "ntaps",  "a",
                                       "b",    "gain", "histin", "histout"};
  const int ntaps = static_cast<int>(s.one_in(4) ? s.range(1, 3) : s.range(1, 40));
  const int m = static_cast<int>(s.coin() ? ntaps : s.range(1, ntaps));
  Array f(mxCreateStructMatrix(1, 1, 8, const_cast<const char **>(fields)));
  std::vector<double> a(static_cast<size_t>(m)), b(static_cast<size_t>(ntaps));
  // m and ntaps are at least 1, so the subtraction cannot wrap round; a length of 1 gives an empty
  // history.
  std::vector<double> hin(static_cast<size_t>(m - 1)), hout(static_cast<size_t>(ntaps - 1));
  for (auto &v : a) v = s.uniform(-1.0, 1.0);
  b[0] = s.one_in(4) ? 5.0 : 1.0;
  // Dividing by ntaps keeps the magnitudes of b[1] onwards below 0.9 in total, so b[0] outweighs
  // them all together. With ntaps = 4 there are three of at most 0.225, together 0.675.
  for (size_t i = 1; i < b.size(); ++i) b[i] = s.uniform(-0.9, 0.9) / static_cast<double>(ntaps);
  for (auto &v : hin) v = s.uniform(-1.0, 1.0);
  for (auto &v : hout) v = s.uniform(-1.0, 1.0);
  mxSetFieldByNumber(f.get(), 0, 0,
                     zhost::str(s.one_in(8) ? s.bytes(s.length(60)) : "test").release());
  mxSetFieldByNumber(f.get(), 0, 1, zhost::num(s.one_in(8) ? s.interesting() : 16384.0).release());
  // The fraction disappears on truncation: 12 + 0.9 still means 12 taps to code that truncates,
  // but 13 to code that rounds.
  mxSetFieldByNumber(f.get(), 0, 2, zhost::num(ntaps + (s.one_in(8) ? 0.9 : 0.0)).release());
  mxSetFieldByNumber(f.get(), 0, 3, zhost::row(a).release());
  mxSetFieldByNumber(f.get(), 0, 4, zhost::row(b).release());
  mxSetFieldByNumber(f.get(), 0, 5, zhost::num(s.coin() ? 1.0 : s.uniform(-3.0, 3.0)).release());
  mxSetFieldByNumber(f.get(), 0, 6, zhost::row(hin).release());
  mxSetFieldByNumber(f.get(), 0, 7, zhost::row(hout).release());
  return f;
}

// Returns a new structure derived from a valid one, which is itself never changed. The input must
// have an element 0 and at least one field, since fields are picked by index and read from that
// element.
Array mutate_struct(Source &s, const mxArray *valid) {
  const int nf = mxGetNumberOfFields(valid);
  std::vector<std::string> names;
  for (int f = 0; f < nf; ++f) names.emplace_back(mxGetFieldNameByNumber(valid, f));
  switch (s.pick(6)) {
    case 0: { /* one field of element 0 null, empty or another value */
      Array a = zhost::copy(valid);
      const int f = static_cast<int>(s.pick(static_cast<size_t>(nf)));
      mxArray *old = mxGetFieldByNumber(a.get(), 0, f);
      // Setting a field does not free the value it replaces. The slot is cleared before the old
      // array is destroyed, so the structure never points to freed memory, and the first choice
      // below can simply leave it null.
      mxSetFieldByNumber(a.get(), 0, f, nullptr);
      mxDestroyArray(old);
      switch (s.pick(5)) {
        case 0:
          break;
        case 1:
          mxSetFieldByNumber(a.get(), 0, f, zhost::empty().release());
          break;
        case 2: {
          Array d(mxCreateDoubleMatrix(1, 0, mxREAL));
          mxSetFieldByNumber(a.get(), 0, f, d.release());
          break;
        }
        default:
          mxSetFieldByNumber(a.get(), 0, f, any_value(s, 1).release());
      }
      return a;
    }
    case 1: { /* fields dropped from the end (7 .. nf-1 remain) or added (up to 12) */
      // The first side keeps 0 to nf fields, the second asks for nf + 1 to nf + 4. A structure of
      // 8 fields can thus end up with 0 to 12, one of 11 with up to 15.
      size_t keep =
          s.coin() ? static_cast<size_t>(s.range(0, nf)) : static_cast<size_t>(nf) + 1 + s.pick(4);
      std::vector<std::string> nn(
          names.begin(), names.begin() + static_cast<long>(std::min<size_t>(keep, names.size())));
      while (nn.size() < keep) nn.push_back("extra" + std::to_string(nn.size()));
      // The pointers are collected only after nn has its final size, because growing the vector
      // can move the strings and leave earlier pointers dangling.
      std::vector<const char *> p;
      for (const auto &x : nn) p.push_back(x.c_str());
      Array a(mxCreateStructMatrix(1, 1, static_cast<int>(p.size()), p.data()));
      for (size_t f = 0; f < nn.size(); ++f) {
        // Existing fields are duplicated, as each structure owns and frees its own values. Added
        // fields are sometimes left null.
        if (f < names.size())
          mxSetFieldByNumber(a.get(), 0, static_cast<int>(f),
                             mxDuplicateArray(mxGetFieldByNumber(valid, 0, static_cast<int>(f))));
        else if (!s.one_in(4))
          mxSetFieldByNumber(a.get(), 0, static_cast<int>(f), any_value(s, 0).release());
      }
      return a;
    }
    case 2: { /* two elements; the second copies the first with one field missing or changed */
      static const size_t shapes[][2] = {{1, 2}, {2, 1}};
      const auto &sh = shapes[s.pick(2)];
      std::vector<const char *> p;
      for (const auto &x : names) p.push_back(x.c_str());
      Array a(mxCreateStructMatrix(sh[0], sh[1], nf, p.data()));
      // Ranges over 0 .. nf. The value nf matches no field, in which case the second element is a
      // complete copy; otherwise that one field stays null.
      const int hole = static_cast<int>(s.pick(static_cast<size_t>(nf) + 1));
      for (int f = 0; f < nf; ++f) {
        mxSetFieldByNumber(a.get(), 0, f, mxDuplicateArray(mxGetFieldByNumber(valid, 0, f)));
        if (f != hole)
          mxSetFieldByNumber(a.get(), 1, f, mxDuplicateArray(mxGetFieldByNumber(valid, 0, f)));
      }
      return a;
    }
    case 3: { /* no element at all */
      std::vector<const char *> p;
      for (const auto &x : names) p.push_back(x.c_str());
      static const size_t shapes[][2] = {{0, 0}, {1, 0}, {0, 1}};
      const auto &sh = shapes[s.pick(3)];
      return Array(mxCreateStructMatrix(sh[0], sh[1], nf, p.data()));
    }
    case 4: { /* one field's value at an edge: an interesting scalar, a longer or shorter row */
      Array a = zhost::copy(valid);
      const int f = static_cast<int>(s.pick(static_cast<size_t>(nf)));
      const mxArray *old = mxGetFieldByNumber(a.get(), 0, f);
      size_t n = mxGetNumberOfElements(old);
      // Half of the time the length is kept, otherwise it shrinks by one, stopping at 0, or grows
      // by 1 to 3.
      if (s.coin()) n = s.coin() ? (n > 0 ? n - 1 : 0) : n + 1 + s.pick(3);
      Array v(mxCreateDoubleMatrix(1, n, mxREAL));
      for (size_t i = 0; i < n; ++i) {
        const double *src = mxIsDouble(old) ? mxGetPr(old) : nullptr;
        // Old values are kept where there are any and the rest is filled up. A field that is not
        // double, such as a name, has no values to take, so it turns into a row of numbers of
        // about the same length.
        mxGetPr(v.get())[i] = src && i < mxGetNumberOfElements(old) ? src[i] : s.element();
      }
      if (n > 0 && s.coin()) mxGetPr(v.get())[s.pick(n)] = s.interesting();
      // Destroyed only here, since the loop above still reads the old values, and only after the
      // new row has taken its place.
      mxArray *prev = mxGetFieldByNumber(a.get(), 0, f);
      mxSetFieldByNumber(a.get(), 0, f, v.release());
      mxDestroyArray(prev);
      return a;
    }
    default:
      return zhost::copy(valid);
  }
}

/* ---------------------------------------------------------------- calls */

std::vector<const mxArray *> Call::inputs() const {
  // The pointers are borrowed: they stay valid only while the entries of in are neither replaced
  // nor destroyed.
  std::vector<const mxArray *> v;
  for (const auto &a : in) v.push_back(a.get());
  return v;
}

Call any_call(Source &s) {
  Call c;
  c.nlhs = static_cast<int>(s.pick(5));
  const size_t nrhs = s.pick(9);
  for (size_t i = 0; i < nrhs; ++i) c.in.push_back(any_value(s));
  return c;
}

// Changes at most one thing about a call, so that the rest still gets past the earlier checks of a
// plug-in. Three of the eight choices leave it alone, which keeps valid calls in the mix.
void mutate_call(Source &s, Call &c) {
  switch (s.pick(8)) {
    case 0:
      c.nlhs = static_cast<int>(s.pick(5));
      break;
    case 1:
      // An empty list cannot shrink, so it always gains an input instead.
      if (s.coin() && !c.in.empty())
        c.in.pop_back();
      else
        c.in.push_back(any_value(s));
      break;
    case 2:
    case 3:
    case 4:
      if (!c.in.empty()) {
        size_t i = s.pick(c.in.size());
        c.in[i] =
            s.coin() ? any_value(s) : (s.coin() ? zhost::num(s.interesting()) : zhost::empty());
      }
      break;
    default:
      break; /* unchanged: the valid call itself */
  }
}

// Writes an array as readable text for a failure report, calling itself for fields and cells. Long
// contents are cut: 60 characters of text, 6 numbers, 2 elements of a structure. Cell elements are
// all printed.
std::string describe(const mxArray *a) {
  if (!a) return "<null>";
  std::ostringstream o;
  o << mxGetM(a) << "x" << mxGetN(a) << " " << class_name(mxGetClassID(a));
  if (mxIsComplex(a)) o << " complex";
  const size_t n = mxGetNumberOfElements(a);
  if (mxIsChar(a)) {
    const std::string t = zhost::string_of(a);
    o << " '";
    for (size_t i = 0; i < t.size() && i < 60; ++i) {
      const unsigned char ch = static_cast<unsigned char>(t[i]);
      // Anything but printable ASCII is written as \x and two hex digits, so a NUL or control byte
      // shows up in the report instead of spoiling it.
      if (ch >= 32 && ch < 127)
        o << t[i];
      else {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02x", ch);
        o << b;
      }
    }
    if (t.size() > 60) o << "...";
    o << "'";
  } else if (mxIsStruct(a)) {
    const int nf = mxGetNumberOfFields(a);
    o << " {";
    for (size_t e = 0; e < n && e < 2; ++e) {
      if (e) o << " | ";
      for (int f = 0; f < nf; ++f)
        o << (f ? ", " : "") << mxGetFieldNameByNumber(a, f) << "="
          << describe(mxGetFieldByNumber(a, e, f));
    }
    o << (nf && n == 0 ? "<no element> fields:" + std::to_string(nf) : "") << "}";
  } else if (mxIsCell(a)) {
    o << " {";
    for (size_t e = 0; e < n; ++e) o << (e ? ", " : "") << describe(mxGetCell(a, e));
    o << "}";
  } else {
    const std::vector<double> v = zhost::values(a);
    o << " [";
    for (size_t i = 0; i < v.size() && i < 6; ++i) {
      char b[40];
      // 17 significant digits are enough to read back the same double, which matters for values
      // such as 0.49999999999999994.
      std::snprintf(b, sizeof b, "%s%.17g", i ? " " : "", v[i]);
      o << b;
    }
    if (v.size() > 6) o << " ...";
    o << "]";
  }
  return o.str();
}

std::string describe(const Call &c) {
  std::ostringstream o;
  o << "nlhs=" << c.nlhs << " nrhs=" << c.in.size();
  if (c.fail_alloc) o << " (mxCalloc number " << c.fail_alloc << " fails)";
  for (size_t i = 0; i < c.in.size(); ++i) o << "\n  in[" << i << "] " << describe(c.in[i].get());
  return o.str();
}

double scalar_of(const mxArray *a) { return mxGetScalar(a); }

// Tells whether a length would pass as a 32-bit integer but exceeds the given limit. Values above
// 2147483647 return false on purpose, so they still reach the plug-in, and so does NaN, for which
// both comparisons fail. With a limit of 65536, 2147483647.5 truncates to 2147483647 and returns
// true, while 2147483648 returns false.
bool valid_but_too_long(const mxArray *a, double limit) {
  if (!a || mxIsChar(a) || mxIsStruct(a) || mxIsCell(a)) return false;
  const double v = std::trunc(mxGetScalar(a));
  return v > limit && v <= 2147483647.0;
}

// Compares the host's live counts with the stored ones. It must run after all inputs and outputs
// of the test are gone, or they would count as leaks. The abort makes the fuzzer record the input
// as a crash.
void Balance::check(const char *name) const {
  if (zhost::live_arrays() == arrays_ && zhost::live_blocks() == blocks_) return;
  report(std::string("ZFUZZ INVARIANT: ") + name + ": arrays " + std::to_string(arrays_) + " -> " +
         std::to_string(zhost::live_arrays()) + ", blocks " + std::to_string(blocks_) + " -> " +
         std::to_string(zhost::live_blocks()) + " after the outputs were destroyed");
  std::abort();
}

const zhost::Plugin &plugin(const char *name) {
  // Each plug-in is loaded on first use and kept until the program ends. The map holds pointers,
  // so a returned reference stays valid when further plug-ins are added.
  static std::map<std::string, std::unique_ptr<zhost::Plugin>> loaded;
  auto &p = loaded[name];
  if (!p) p.reset(new zhost::Plugin(name));
  return *p;
}

// Makes one call, checks everything that must hold whatever the input was, and hands the outputs
// to the caller. A failed check prints the call, its outputs and its console text, then aborts. A
// refusal with a known error text is a normal result, unless must_succeed is set.
std::vector<Array> run_checked(const zhost::Plugin &p, const char *name, const Call &c,
                               const ShapeCheck &shape, bool must_succeed) {
  // Taken while the inputs already exist, so these counts include them and only what the call adds
  // shows up as a difference.
  const size_t arrays0 = zhost::live_arrays();
  const size_t blocks0 = zhost::live_blocks();
  // Armed just before the call and reset to 0 straight after it, so that an injected failure
  // cannot carry over to later host allocations.
  zhost::fail_allocation_after(c.fail_alloc);
  zhost::CallResult r = p.call(c.nlhs, c.inputs());
  zhost::fail_allocation_after(0);
  tally(r);

  // The first failing test gives the reason. The shape check comes last, and only for a call that
  // returned normally, so it can rely on the general checks having passed.
  std::string why;
  if (!r.exception.empty())
    why = "a C++ exception escaped the plug-in: " + r.exception;
  else if (!r.ok && must_succeed)
    why = "a call that must succeed was refused";
  else if (!r.ok && !known_error(r.error))
    why = "the call failed with an unexpected error text";
  else if (r.arrays_leaked)
    why = std::to_string(r.arrays_leaked) + " array(s) leaked";
  else if (r.bad_frees)
    why = std::to_string(r.bad_frees) + " mxFree of a pointer the host never gave";
  else if (r.inputs_modified)
    why = "the plug-in wrote to an input";
  else if (zhost::live_blocks() != blocks0)
    why = "host blocks still live after the call";
  else {
    // Live arrays may exceed the earlier count only by the outputs and what is nested in them. A
    // window of 11 set fields raises it by 12.
    size_t out_arrays = 0;
    for (const auto &o : r.outputs) out_arrays += count_arrays(o.get());
    if (zhost::live_arrays() != arrays0 + out_arrays)
      why = "arrays still live after the call beyond its outputs";
    else if (r.ok && shape)
      why = shape(r, c);
  }
  if (!why.empty()) {
    std::ostringstream o;
    o << "ZFUZZ INVARIANT: " << name << ": " << why << "\n"
      << describe(c) << "\n  ok=" << r.ok << " error=[" << r.error << "]";
    for (size_t i = 0; i < r.outputs.size(); ++i)
      o << "\n  out[" << i << "] " << describe(r.outputs[i].get());
    std::string con = r.console.size() > 2000 ? r.console.substr(0, 2000) + "..." : r.console;
    o << "\n  console:\n" << con;
    report(o.str());
    std::abort();
  }
  return std::move(r.outputs);
}

int fuzz_one(const char *name, const uint8_t *data, size_t size, void (*one_input)(Source &)) {
  // Counts what is live before the input is decoded. The inner block ends the life of the Source,
  // and everything one_input built is gone when it returns, so check() must find the same counts
  // again.
  Balance balance;
  {
    Source s(data, size);
    one_input(s);
  }
  balance.check(name);
  return 0;
}

} /* namespace zfuzz */

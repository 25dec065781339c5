/*
 * The Python module's extension: the libraries' requests, thinly.  Every
 * estimate, plan, window and statistic is computed by the C++ libraries;
 * this file converts numpy arrays in and out, releases the GIL while a
 * library works, polls Ctrl-C from the calling thread and turns statuses
 * into ZumkaError with an identifier.  The Python package (zumka/) gives
 * the user's call forms.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <complex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "zumka_module.h"

#include "lpsd.h"
#include "lpsd_geometry.h"
#include "lpsd_plan.h"
#include "lpsd_stats.h"
#include "lpsd_stream.h"
#include "platform_memory.h"
#include "platform_threads.h"
#include "specwin.h"
#include "specwin_internal.h"
#include "specwin_names.h"

namespace py = pybind11;

namespace zumka_py {

// Holds the helpers shared by the binding sources, then the bound functions, and last the module's
// definition. A typical call receives C-ordered arrays of doubles, checks their shapes, fills a
// library structure, allocates through new_array and storage, and runs the library with the GIL
// released. Failures leave as zumka_error or memory_error, whose text joins identifier and message
// with a colon, and the translator registered with the module turns them into Python exceptions.
// During an estimator run the poll takes the GIL back to look for Ctrl-C, and the interrupt is
// raised only after the library has returned.
zumka_error::zumka_error(const std::string &id, const std::string &msg)
    : std::runtime_error(id + ": " + msg) {}

// A type apart from zumka_error, so that the translator can raise Python's MemoryError, which a
// handler for ZumkaError does not catch.
memory_error::memory_error(const std::string &id, const std::string &msg)
    : std::runtime_error(id + ": " + msg) {}

/* Refuses a size beyond what the process can still take, before anything
   is allocated (an allocation the system grants on credit would end the
   process when written). */
static void check_room(double bytes, const std::string &who, const char *what) {
  // A figure of 0 or less counts as unknown and lets the request pass. With 2e9 bytes available, a
  // request for 4e9 is refused with "4 GB of output; at most 2 GB can be allocated".
  const double have = platform_available_memory();
  if (have > 0.0 && bytes > have) {
    char msg[200];
    snprintf(msg, sizeof msg, "%.4g GB of %s; at most %.4g GB can be allocated", bytes / 1e9, what,
             have / 1e9);
    throw memory_error("zumka:" + who + ":outOfMemory", "zumka." + who + ": out of memory: " + msg);
  }
}

// Owns a raw block for the length of a scope, so an exception on the way out still frees it. A
// size of 0 leaves p NULL without an error; callers whose library needs a real pointer must ask
// for at least one byte. The contents are not initialised.
storage::storage(size_t bytes, const char *who) : p(NULL), n(bytes) {
  if (bytes == 0) return;
  check_room((double)bytes, who, "working storage");
  // The nothrow form returns NULL instead of throwing bad_alloc, so that the error can carry the
  // caller's name and identifier.
  p = ::operator new(bytes, std::nothrow);
  if (p == NULL)
    throw memory_error(std::string("zumka:") + who + ":outOfMemory",
                       "zumka." + std::string(who) + ": out of memory for " +
                           std::to_string(bytes) + " bytes of working storage");
}

storage::~storage() { ::operator delete(p); }

// Makes a one-dimensional output whose values are not initialised, so the caller must write each
// of them before returning it. It creates a Python object and therefore needs the GIL: call it
// before the release.
py::array_t<double> new_array(size_t n, const std::string &who) {
  // Keeps n * 8 within the signed sizes that numpy uses; with 64-bit sizes the bound is 2^60 - 1
  // values. It must come before the cast to ssize_t below.
  if (n > (size_t)PTRDIFF_MAX / sizeof(double))
    throw memory_error(
        "zumka:" + who + ":outOfMemory",
        "zumka." + who + ": an output of " + std::to_string(n) + " values is too large");
  check_room(8.0 * (double)n, who, "output");
  try {
    return py::array_t<double>((py::ssize_t)n);
  } catch (py::error_already_set &e) {
    // Only numpy's own lack of memory is reworded; another Python error goes on unchanged.
    if (!e.matches(PyExc_MemoryError)) throw;
    throw memory_error(
        "zumka:" + who + ":outOfMemory",
        "zumka." + who + ": out of memory for an output of " + std::to_string(n) + " values");
  }
}

/* The poll of the libraries: Ctrl-C, from the calling thread, which takes
   the GIL for it. */
static int poll_signals(void *ctx) {
  poll_state *s = (poll_state *)ctx;
  // The libraries run with the GIL released, and PyErr_CheckSignals may run Python signal
  // handlers, so it has to be taken again for this call.
  py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) {
    s->interrupted = 1;
    // The Python error cannot travel through the library, so it is dropped here and 1 asks the
    // library to stop. The caller then sees the interrupted status and raises KeyboardInterrupt
    // anew.
    PyErr_Clear();
    return 1;
  }
  return 0;
}

// per is the number of spectrum values (frequencies times pairs or matrix elements) and nf the
// number of frequencies, for the figures that exist once per frequency. The arrays are members, so
// the pointers in out stay good while this object lives.
results::results(size_t per, size_t nf, bool real_parts, const std::string &who)
    : S(new_array(per, who)),
      Sxx(new_array(per, who)),
      enbw(new_array(nf, who)),
      nav(new_array(nf, who)),
      gain(new_array(nf, who)),
      tone(new_array(nf, who)),
      real(real_parts) {
  // The two NULLs are the imaginary parts, in the structure's order: enbw, S, Sxx, S_im, Sxx_im,
  // nav, gain, tone. They stay NULL for a real result, which saves two arrays of per values.
  out = {enbw.mutable_data(), S.mutable_data(),    Sxx.mutable_data(), NULL, NULL,
         nav.mutable_data(),  gain.mutable_data(), tone.mutable_data()};
  if (!real) {
    S_im = new_array(per, who);
    Sxx_im = new_array(per, who);
    out.S_im = S_im.mutable_data();
    out.Sxx_im = Sxx_im.mutable_data();
  }
}

// The dictionary takes references to the same numpy arrays, not copies, so they outlive this
// object. The keys for the imaginary parts are present in both cases and hold None for a real
// result, so Python code need not test for a missing key.
py::dict results::dict() const {
  py::dict d;
  d["S"] = S;
  d["Sxx"] = Sxx;
  d["S_im"] = real ? py::object(py::none()) : py::object(S_im);
  d["Sxx_im"] = real ? py::object(py::none()) : py::object(Sxx_im);
  d["enbw"] = enbw;
  d["nav"] = nav;
  d["gain"] = gain;
  d["tone"] = tone;
  return d;
}

// Gives the library's code for a window name and cuts the level to a whole number toward zero, so
// 120.9 becomes 120. Stream, run and dof share it, and so treat a level alike.
void window_code(const std::string &name, double psll, int32_t *wintype, double *level) {
  *wintype = specwin_type_code(name.c_str());
  *level = trunc(psll);
}

// The poll keeps the pointer s, not a copy, so the poll_state must outlive each library call that
// uses the poll; callers keep both on the same stack frame.
lpsd_poll make_poll(poll_state *s) {
  lpsd_poll p;
  p.fn = poll_signals;
  p.ctx = s;
  p.interval_us = 0;
  p.progress = NULL;
  return p;
}

// Needs the GIL, so callers reach it only after the block that released it has closed. It does not
// return: the exception thrown carries the Python error just set.
void raise_interrupt() {
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  throw py::error_already_set();
}

// Zero or a negative count means the CPUs available to the process; run and feed pass the result
// on to lpsd_workers.
int32_t threads_of(int32_t n) { return n <= 0 ? platform_available_cpus() : n; }

}  // namespace zumka_py

using namespace zumka_py;

namespace {

// An array of another type or memory order is converted into a C-ordered copy of doubles, so
// data() can be read as one flat run. The pointer is good only while the carray lives.
typedef py::array_t<double, py::array::c_style | py::array::forcecast> carray;

py::array_t<double> column(size_t n, const std::string &who = "lpsd") { return new_array(n, who); }

// Turns a plan status into an error with an identifier and never returns, so code after a call to
// it may take the plan as good. The arguments are doubles, hence %.0f for counts in the messages.
[[noreturn]] void plan_fail(int status, const lpsd_plan_args &a, const char *who) {
  const std::string fn = std::string("zumka.") + who;
  const std::string id = std::string("zumka:") + who + ":";
  char buf[400];
  switch (status) {
    case LPSD_PLAN_NX_NOT_COUNT:
      throw zumka_error(id + "badNx", fn + ": the record length must be a positive integer");
    case LPSD_PLAN_NX_ABOVE_2_53:
      throw zumka_error(id + "badNx", fn + ": the record length is more than 2^53");
    case LPSD_PLAN_FS_NOT_POSITIVE:
      throw zumka_error(id + "badFs", fn + ": fs must be positive");
    case LPSD_PLAN_JDES_NOT_COUNT:
      throw zumka_error(id + "badJdes", fn + ": Jdes must be an integer of at least 2");
    case LPSD_PLAN_JDES_ABOVE_NX:
      snprintf(buf, sizeof buf, "%s: Jdes = %.0f is more than the record's %.0f samples",
               fn.c_str(), a.jdes, a.nx);
      throw zumka_error(id + "badJdes", buf);
    case LPSD_PLAN_KMIN_BELOW_1:
      throw zumka_error(id + "badKmin", fn + ": Kmin must be at least 1");
    case LPSD_PLAN_KDES_BELOW_KMIN:
      throw zumka_error(id + "badKdes", fn + ": Kdes must be at least Kmin");
    case LPSD_PLAN_SHORT_RECORD:
      snprintf(buf, sizeof buf, "%s: x has %.0f samples; with Kmin = %g it needs more than %g",
               fn.c_str(), a.nx, a.kmin, 2 * a.kmin);
      throw zumka_error(id + "shortRecord", buf);
    case LPSD_PLAN_BAD_OVERLAP:
      throw zumka_error(id + "badOverlap", fn + ": overlap must be a percentage in [0, 100)");
    case LPSD_PLAN_TOO_LARGE:
      snprintf(buf, sizeof buf,
               "%s: a plan of Jdes = %.0f frequencies needs more than the memory of this machine",
               fn.c_str(), a.jdes);
      throw zumka_error(id + "tooLarge", buf);
    case LPSD_PLAN_BAD_RANGE:
      // The limits are worked out for the message: fs = 1, Kmin = 1 and nx = 1000 give 0.001 to
      // 0.5 Hz.
      snprintf(buf, sizeof buf,
               "%s: the frequencies must lie within fs*Kmin/nx = %g to fs/2 = %g Hz, rising",
               fn.c_str(), a.fs * a.kmin / a.nx, a.fs / 2.0);
      throw zumka_error(id + "badRange", buf);
    case LPSD_PLAN_FS_TOO_SMALL:
      snprintf(buf, sizeof buf,
               "%s: fs = %g is too small: fs*Kmin/nx or fs/L lies below the smallest normal double",
               fn.c_str(), a.fs);
      throw zumka_error(id + "badFs", buf);
    default:
      throw zumka_error(id + "badInput", fn + ": the plan's arguments are not finite");
  }
}

// The defaults are filled in first and the five given values written over them, so fields such as
// jdes, fmin and fmax hold a defined value when the caller leaves them alone.
lpsd_plan_args plan_args(double nx, double fs, double kdes, double kmin, double overlap) {
  lpsd_plan_args a;
  lpsd_plan_defaults(&a);
  a.nx = nx;
  a.fs = fs;
  a.kdes = kdes;
  a.kmin = kmin;
  a.overlap = overlap;
  return a;
}

py::tuple plan(double nx, double fs, py::object jdes, double kdes, double kmin, double overlap,
               double fmin, double fmax, const std::string &who) {
  lpsd_plan_args a = plan_args(nx, fs, kdes, kmin, overlap);
  if (!jdes.is_none()) {
    a.jdes = jdes.cast<double>();
    // Tells the library that the count came from the user and is not the default.
    a.jdes_given = 1;
  }
  a.fmin = fmin;
  a.fmax = fmax;
  // The check comes before the allocation because a.jdes sets the size of the four columns; cast
  // unchecked, a negative or non-finite value would have no defined size.
  int status = lpsd_plan_args_check(&a);
  if (status != LPSD_PLAN_OK) plan_fail(status, a, who.c_str());
  const size_t n = (size_t)a.jdes;
  py::array_t<double> f = column(n), r = column(n), m = column(n), L = column(n);
  status =
      lpsd_plan_make(&a, f.mutable_data(), r.mutable_data(), m.mutable_data(), L.mutable_data());
  if (status != LPSD_PLAN_OK) plan_fail(status, a, who.c_str());
  return py::make_tuple(f, r, m, L);
}

// Here the caller's frequencies set the length of the four columns, so no count has to be checked
// first; the library reports bad arguments through the status of the one call.
py::tuple plan_at(double nx, double fs, carray fq, double kdes, double kmin, double overlap,
                  const std::string &who) {
  lpsd_plan_args a = plan_args(nx, fs, kdes, kmin, overlap);
  const size_t n = (size_t)fq.size();
  py::array_t<double> f = column(n), r = column(n), m = column(n), L = column(n);
  const int status = lpsd_plan_at(&a, fq.data(), (int64_t)n, f.mutable_data(), r.mutable_data(),
                                  m.mutable_data(), L.mutable_data());
  if (status != LPSD_PLAN_OK) plan_fail(status, a, who.c_str());
  return py::make_tuple(f, r, m, L);
}

/* A catalogue window as zumka_specwin makes it: its figures and samples. */
py::dict window(const std::string &name, int32_t nfft, py::object psll) {
  if (nfft < 1)
    throw zumka_error("zumka:window:badLength",
                      "zumka.window: N must be a whole number from 1 to 2147483647");
  int32_t type_code;
  double level = 0.0;
  // These two names take a level, 120 dB if none is given. Any other name is looked up in the
  // catalogue, and psll is then ignored.
  if (name == "Kaiser" || name == "Flattop") {
    type_code = specwin_type_code(name.c_str());
    level = psll.is_none() ? 120.0 : psll.cast<double>();
  } else {
    type_code = getWinNum(name.c_str());
    if (type_code < 0) {
      char closest[256];
      // Up to three near names go into the message, and the unknown name itself is cut to 60
      // characters to keep the text short.
      specwin_closest_names(name.c_str(), closest, sizeof closest, 3);
      throw zumka_error("zumka:window:badName", "zumka.window: '" + name.substr(0, 60) +
                                                    "' is no window name; the closest names are " +
                                                    closest);
    }
  }
  specwin w;
  memset(&w, 0, sizeof w);
  // Fills the name and the figures and returns the window's number, which makewin_into needs. A
  // number below -9 means failure; other negative numbers are accepted, so a plain test for less
  // than 0 would be wrong here.
  const int32_t win_no = set_window(&w.win_alpha, type_code, level, w.name, &w.psll, &w.rov,
                                    &w.nenbw, &w.w3db, &w.flatness);
  if (win_no < -9)
    throw zumka_error("zumka:window:badLevel",
                      "zumka.window: no window meets the level asked for (Kaiser 25 to 250 dB)");
  py::array_t<double> samples = new_array((size_t)nfft, "window");
  w.nfft = nfft;
  // The structure owns no samples: makewin_into writes them straight into the numpy array, so
  // there is nothing to free afterwards.
  w.win = NULL;
  int32_t rc;
  {
    py::gil_scoped_release nogil;
    rc = makewin_into(&w, 0, win_no, samples.mutable_data());
  }
  if (rc != 0) throw zumka_error("zumka:window:windowFailed", "zumka.window: the window failed");
  py::dict d;
  d["name"] = std::string(w.name);
  d["alpha"] = w.win_alpha;
  d["psll"] = w.psll;
  d["rov"] = w.rov;
  d["nenbw"] = w.nenbw;
  d["w3db"] = w.w3db;
  d["flatness"] = w.flatness;
  // set_window is given no pointer to ws or ws2, so these two must be read after makewin_into has
  // run.
  d["ws"] = w.ws;
  d["ws2"] = w.ws2;
  d["nfft"] = w.nfft;
  d["win"] = samples;
  return d;
}

std::vector<std::string> window_names() {
  std::vector<std::string> v;
  for (int32_t i = 0; i < getNwins(); ++i) v.push_back(winName(i));
  return v;
}

/* One run of the estimator: X holds the channels in rows (C-contiguous,
   channel c at x + c * nx); pairs 0-based, (P, 2), or None. */
py::dict run(carray X, int32_t fs, carray m, carray L, const std::string &winname, double psll,
             int32_t nthreads, int32_t detrend, double overlap, int32_t fast, int32_t taper,
             int32_t average, py::object pairs_obj, int32_t cross, const std::string &who) {
  const std::string id = "zumka:" + who + ":";
  if (X.ndim() != 2) throw zumka_error(id + "badX", "zumka." + who + ": x must be 2-d here");
  const py::ssize_t nch = X.shape(0), nx = X.shape(1);
  // Both counts are cast to 32 bits below, so the limits must be tested before the request is
  // filled.
  if (nx > 2147483647 || nch > 65536)
    throw zumka_error(id + "tooLarge",
                      "zumka." + who + ": at most 2147483647 samples and 65536 channels a call");
  const size_t nf = (size_t)m.size();
  if ((size_t)L.size() != nf)
    throw zumka_error(id + "badPlan", "zumka." + who + ": m and L differ");
  // The request keeps pointers to opts, pairs and poll, which therefore stay local to this
  // function until the library has returned.
  lpsd_options opts = {detrend, overlap, fast, taper, average};
  std::vector<int32_t> ab;
  lpsd_pairs pairs = {0, NULL};
  int real = 1;
  if (!pairs_obj.is_none()) {
    py::array_t<int64_t, py::array::c_style | py::array::forcecast> p(pairs_obj);
    if (p.ndim() != 2 || p.shape(1) != 2 || p.shape(0) < 1)
      throw zumka_error(id + "badPairs", "zumka." + who + ": pairs must be (P, 2)");
    for (py::ssize_t i = 0; i < p.shape(0); ++i) {
      const int64_t a = p.at(i, 0), b = p.at(i, 1);
      if (a < 0 || b < 0 || a >= nch || b >= nch)
        throw zumka_error(id + "badPairs", "zumka." + who + ": a pair names a channel outside 0.." +
                                               std::to_string(nch - 1));
      ab.push_back((int32_t)a);
      ab.push_back((int32_t)b);
      if (a != b) real = 0;
    }
    pairs.n = (int32_t)p.shape(0);
    // Taken after the last push_back, since a growing vector may move its data.
    pairs.ab = ab.data();
  } else if (nch > 1) {
    real = 0;
  }
  lpsd_request rq;
  rq.x = X.data();
  rq.nx = (int32_t)nx;
  rq.nch = (int32_t)nch;
  rq.fs = fs;
  rq.m = m.data();
  rq.L = L.data();
  rq.nf = (int32_t)nf;
  int32_t wintype;
  window_code(winname, psll, &wintype, &rq.psll);
  rq.wintype = wintype;
  rq.opts = &opts;
  rq.pairs = pairs.n > 0 ? &pairs : NULL;
  rq.cross = cross;
  // Must be set before lpsd_workspace, because the storage asked for has to suit the number of
  // workers that lpsd_run then uses.
  rq.nthreads = lpsd_workers(threads_of(nthreads), (int32_t)nf);
  poll_state ps = {0};
  lpsd_poll poll = make_poll(&ps);
  rq.poll = &poll;
  size_t bytes = 0;
  int status = lpsd_workspace(&rq, &bytes);
  if (status == LPSD_TOO_LARGE)
    throw memory_error(id + "outOfMemory", "zumka." + who + ": the working storage is too large");
  if (status != LPSD_OK)
    throw zumka_error(id + "badRequest", "zumka." + who + ": the request was refused (status " +
                                             std::to_string(status) + ")");
  size_t per = nf;
  // With 100 frequencies and 4 channels, cross without pairs gives 1600 values and three pairs
  // give 300; without cross there are 100.
  if (cross) per = pairs.n > 0 ? nf * (size_t)pairs.n : nf * (size_t)nch * (size_t)nch;
  storage ws(bytes, who.c_str());
  // The output arrays are Python objects, so they are made while the GIL is still held.
  results r(per, nf, real != 0, who);
  {
    py::gil_scoped_release nogil;
    status = lpsd_run(&rq, &r.out, ws.p, ws.n);
  }
  // An interrupt is also a status other than LPSD_OK, so it must be tested first or it would be
  // reported as a failed window.
  if (status == LPSD_INTERRUPTED) raise_interrupt();
  if (status == LPSD_BAD_WINDOW)
    throw zumka_error(id + "badLevel", "zumka." + who + ": no window meets the level asked for");
  if (status != LPSD_OK)
    throw zumka_error(
        id + "windowFailed",
        "zumka." + who + ": a window of the plan failed (status " + std::to_string(status) + ")");
  return r.dict();
}

/* The degrees of freedom of a plan (the exact form of the cores' 'dof'
   with a window structure, L, K, D, m and the detrending code). */
py::array_t<double> dof(const std::string &winname, double psll, carray L, carray K, carray D,
                        carray m, carray detrend, bool cross) {
  int32_t wintype;
  double level;
  window_code(winname, psll, &wintype, &level);
  // The result is as long as the longest argument. Each array is passed with its own length, so L
  // with 5 values and K with one give 5 results.
  size_t nf = (size_t)L.size();
  for (const carray *a : {&K, &D, &m, &detrend})
    if ((size_t)a->size() > nf) nf = (size_t)a->size();
  py::array_t<double> nu = column(nf);
  if (nf == 0) return nu;
  storage st(lpsd_exact_dof_doubles() * sizeof(double), "dof");
  int status;
  {
    py::gil_scoped_release nogil;
    // Both functions take the same arguments, so cross only chooses between them.
    status = (cross ? lpsd_cross_dof : lpsd_exact_dof)(
        wintype, level, L.data(), (size_t)L.size(), m.data(), (size_t)m.size(), K.data(),
        (size_t)K.size(), D.data(), (size_t)D.size(), detrend.data(), (size_t)detrend.size(), nf,
        nu.mutable_data(), (double *)st.p);
  }
  if (status != LPSD_OK)
    throw zumka_error("zumka:dof:badWindow", "zumka.dof: a window of the plan failed");
  return nu;
}

/* The interval factors times P, nu one per row of P (P (nf, ...)). */
py::tuple interval(carray P, carray nu, double p) {
  const size_t n = (size_t)P.size(), nnu = (size_t)nu.size();
  // The test for 0 comes first, as the remainder by zero is undefined. n must be a multiple of nnu
  // so that each nu covers the same number of elements.
  if (nnu == 0 || (n % nnu) != 0)
    throw zumka_error("zumka:interval:badInput", "zumka.interval: nu must be one per frequency");
  std::vector<py::ssize_t> shape(P.shape(), P.shape() + P.ndim());
  py::array_t<double> lo(shape), hi(shape);
  std::vector<double> fl(nnu), fh(nnu);
  // The factors depend only on nu and p, so they are worked out once per frequency and not once
  // per element.
  for (size_t i = 0; i < nnu; ++i) lpsd_interval_factors(nu.data()[i], p, &fl[i], &fh[i]);
  /* P is C-ordered with the frequency first: frequency of element i is
     i / (n / nnu). */
  const size_t per = n / nnu;
  const double *a = P.data();
  double *l = lo.mutable_data(), *h = hi.mutable_data();
  for (size_t i = 0; i < n; ++i) {
    // For P of shape (100, 3, 3) and 100 values of nu, per is 9 and element 20 takes the factors
    // of row 2. An empty P gives per = 0, but the loop then does not run, so nothing is divided by
    // it.
    const size_t r = i / per;
    l[i] = fl[r] * a[i];
    h[i] = fh[r] * a[i];
  }
  return py::make_tuple(lo, hi);
}

// Gives three figures for each value of n; r enters only the bias.
py::tuple median(carray n, double r) {
  const size_t c = (size_t)n.size();
  py::array_t<double> bias = column(c), eff = column(c), pair = column(c);
  for (size_t i = 0; i < c; ++i) {
    bias.mutable_data()[i] = lpsd_median_bias_shape(n.data()[i], r);
    eff.mutable_data()[i] = lpsd_median_efficiency(n.data()[i]);
    pair.mutable_data()[i] = lpsd_median_pair_term(n.data()[i]);
  }
  return py::make_tuple(bias, eff, pair);
}

/* The platform's libm on arrays: sin(pi*f/fs) as Octave computes it. */
py::array_t<double> colour(carray f, double fs, int order) {
  const size_t n = (size_t)f.size();
  py::array_t<double> out = column(n);
  /* Octave's .^ of a whole power: a * a for 2, pow otherwise */
  for (size_t i = 0; i < n; ++i) {
    // At f = fs/2 the sine is 1 and s is 2, so order 1 gives 4 and order 2 gives 2^4 = 16.
    const double s = 2 * sin(M_PI * f.data()[i] / fs);
    out.mutable_data()[i] = order == 1 ? s * s : pow(s, 2.0 * order);
  }
  return out;
}

/* |z| as Octave's abs of a complex array computes it (std::abs). */
py::array_t<double> cabs(carray re, carray im) {
  const size_t n = (size_t)re.size();
  // Only the number of elements is compared; the result takes the shape of re, and both arrays are
  // read flat in C order.
  if ((size_t)im.size() != n) throw zumka_error("zumka:cabs:badInput", "re and im differ");
  std::vector<py::ssize_t> shape(re.shape(), re.shape() + re.ndim());
  py::array_t<double> out(shape);
  for (size_t i = 0; i < n; ++i)
    out.mutable_data()[i] = std::abs(std::complex<double>(re.data()[i], im.data()[i]));
  return out;
}

}  // namespace

PYBIND11_MODULE(_zumka, mod) {
  mod.doc() = "The C++ libraries of zumka (use the zumka package, not this module).";
  // Static because the translator below captures nothing and still uses err after this function
  // has returned. As a subclass of ValueError, it is also caught by handlers for that.
  static py::exception<zumka_error> err(mod, "ZumkaError", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // Rethrown to find its type. An exception that matches neither handler leaves the lambda and
      // goes to the next translator pybind11 knows.
      if (p) std::rethrow_exception(p);
    } catch (const memory_error &e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const zumka_error &e) {
      err(e.what());
    }
  });
  mod.def("plan", &plan);
  mod.def("plan_at", &plan_at);
  mod.def("window", &window);
  mod.def("window_names", &window_names);
  mod.def("run", &run);
  mod.def("dof", &dof);
  mod.def("interval", &interval);
  mod.def("median", &median);
  mod.def("colour", &colour);
  mod.def("cabs", &cabs);
  mod.def("fast_available", []() { return lpsd_fast_available() != 0; });
  mod.def("cpus", []() { return platform_available_cpus(); });
  // Stream and the filters are added after the translator is registered, and their errors use the
  // same two exception types.
  zumka_py::register_stream(mod);
  zumka_py::register_filters(mod);
}

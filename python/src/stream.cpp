/*
 * The accumulating estimate: a request fixed at the start (the plan, the
 * window, the options, the channels, the pairs, the state's first
 * sample), and the library's states, plain float64 arrays, fed, read and
 * merged through it.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "zumka_module.h"

#include "lpsd.h"
#include "lpsd_geometry.h"
#include "lpsd_stream.h"
#include "specwin_names.h"

namespace py = pybind11;

namespace zumka_py {

namespace {

// Keeps one request for the streaming estimator and passes Python arrays through it. The
// constructor copies the plan, fills the library's request structure and asks for n_, the length
// in doubles of a state. The object keeps no state itself: open makes one, and feed, prime and
// merge return new arrays, so the caller carries the data from call to call. The request holds raw
// pointers to the object's own members, which link sets again before a call that feeds, primes,
// merges or reads. Library statuses go through check, which throws on anything but success.
typedef py::array_t<double, py::array::c_style | py::array::forcecast> carray;

class stream {
 public:
  // m and L are copied into vectors, so the Python arrays need not outlive the constructor. n_ is
  // asked for last, when the rest of the request is in place.
  stream(int32_t nch, int32_t fs, carray m, carray L, const std::string &winname, double psll,
         int32_t detrend, double overlap, int32_t fast, int32_t taper, py::object pairs,
         int32_t cross, int64_t start, const std::string &who)
      : m_(m.data(), m.data() + m.size()), L_(L.data(), L.data() + L.size()), who_(who) {
    // The last option is the averaging choice that run takes as an argument; a stream fixes it at
    // 0.
    opts_ = {detrend, overlap, fast, taper, 0};
    memset(&rq_, 0, sizeof rq_);
    if (!pairs.is_none()) {
      // The pairs are read as 64-bit integers so that the range check sees the full value before
      // it is cut to 32 bits.
      py::array_t<int64_t, py::array::c_style | py::array::forcecast> p(pairs);
      if (p.ndim() != 2 || p.shape(1) != 2 || p.shape(0) < 1)
        fail("badPairs", "pairs must be (P, 2)");
      // Stays 1 only while each pair joins a channel to itself: (0,0), (1,1) keeps it, (0,1)
      // clears it, and result then adds the imaginary arrays.
      real_ = 1;
      for (py::ssize_t i = 0; i < p.shape(0); ++i) {
        const int64_t a = p.at(i, 0), b = p.at(i, 1);
        if (a < 0 || b < 0 || a >= nch || b >= nch) fail("badPairs", "a pair names no channel");
        ab_.push_back((int32_t)a);
        ab_.push_back((int32_t)b);
        if (a != b) real_ = 0;
      }
      // The pointer stays NULL here because ab_ is a member that link points to later.
      pairs_ = {(int32_t)p.shape(0), NULL};
    } else {
      real_ = nch == 1 || !cross;
      pairs_ = {0, NULL};
    }
    if (m_.size() != L_.size() || m_.size() > 2147483647u) fail("badPlan", "m and L differ");
    rq_.nch = nch;
    rq_.fs = fs;
    rq_.nf = (int32_t)m_.size();
    window_code(winname, psll, &rq_.wintype, &rq_.psll);
    rq_.cross = cross;
    rq_.start = start;
    // The size query reads the plan through the request's pointers, so they must be set first.
    link();
    check(lpsd_stream_doubles(&rq_, &n_));
  }

  py::array_t<double> open() {
    py::array_t<double> s = new_array(n_, who_);
    check(lpsd_stream_init(&rq_, s.mutable_data(), n_));
    return s;
  }

  py::array_t<double> kernels(double bytes) {
    link();
    // Written as a negated comparison so that NaN is refused along with negative numbers.
    if (!(bytes >= 0)) fail("badKernelMemory", "kernel memory must be 0 or more bytes");
    // Bytes become doubles, 8e6 giving 1e6. The cap of 1e15 keeps the cast to size_t defined even
    // for an infinite argument.
    const double most = bytes / 8.0 < 1e15 ? bytes / 8.0 : 1e15;
    size_t nk = 0;
    check(lpsd_stream_kernels_doubles(&rq_, (size_t)most, &nk));
    const size_t B = (size_t)lpsd_block_samples();
    storage ws(B * sizeof(double), who_.c_str());
    py::array_t<double> k = new_array(nk, who_);
    int st;
    {
      py::gil_scoped_release nogil;
      st = lpsd_stream_kernels_make(&rq_, k.mutable_data(), nk, ws.p, ws.n);
    }
    check(st);
    return k;
  }

  /* block: (nch, nb), C-ordered (each channel's samples side by side). */
  py::array_t<double> feed(carray state, carray block, int32_t nthreads, py::object kept_obj) {
    link();
    const double *in = state_of(state);
    if (block.ndim() != 2 || block.shape(0) != rq_.nch)
      fail("badBlock", "the block must hold " + std::to_string(rq_.nch) +
                           " channel(s), one per channel of the state");
    const int32_t nt = lpsd_workers(threads_of(nthreads), rq_.nf > 0 ? rq_.nf : 1);
    size_t bytes = 0;
    check(lpsd_stream_workspace(&rq_, nt, &bytes));
    // Declared outside the branch because kp points into it: a converted copy must live until the
    // feed has returned.
    carray kept;
    const double *kp = NULL;
    size_t nkept = 0;
    if (!kept_obj.is_none()) {
      kept = kept_obj.cast<carray>();
      kp = kept.data();
      nkept = (size_t)kept.size();
    }
    // At least one byte is asked for, since storage of size 0 would leave ws.p NULL.
    storage ws(bytes > 0 ? bytes : 1, who_.c_str());
    py::array_t<double> out = new_array(n_, who_);
    poll_state ps = {0};
    const lpsd_poll poll = make_poll(&ps);
    const int64_t nb = block.shape(1);
    int st;
    {
      py::gil_scoped_release nogil;
      st = lpsd_stream_feed_kept(&rq_, in, out.mutable_data(), n_, block.data(), (size_t)nb, nb, nt,
                                 &poll, ws.p, ws.n, kp, nkept);
    }
    // Tested before check, whose default case would report an interrupt as a refused request.
    if (st == LPSD_INTERRUPTED) raise_interrupt();
    check(st);
    return out;
  }

  /* state with the window sums of `from` (a state of this request, any
     start) where it lacks them: a new copy. */
  py::array_t<double> prime(carray from, carray state) {
    link();
    const double *pf = state_of(from), *ps = state_of(state);
    py::array_t<double> out = new_array(n_, who_);
    // The library completes the state in place, so it works on this copy and the caller's array
    // stays as it was.
    memcpy(out.mutable_data(), ps, n_ * sizeof(double));
    check(lpsd_stream_prime(&rq_, pf, out.mutable_data(), n_));
    return out;
  }

  py::array_t<double> merge(carray a, carray b) {
    link();
    const double *pa = state_of(a), *pb = state_of(b);
    py::array_t<double> out = new_array(n_, who_);
    check(lpsd_stream_merge(&rq_, pa, pb, out.mutable_data(), n_));
    return out;
  }

  py::dict result(carray state) {
    link();
    const double *s = state_of(state);
    const size_t nf = (size_t)rq_.nf;
    size_t per = nf;
    // With 100 frequencies and 3 channels, cross without pairs needs 900 values, two pairs need
    // 200, and no cross needs 100.
    if (rq_.cross) per = pairs_.n > 0 ? nf * (size_t)pairs_.n : nf * (size_t)rq_.nch * rq_.nch;
    results r(per, nf, real_ != 0, who_);
    int64_t fed = 0;
    check(lpsd_stream_result(&rq_, s, n_, &r.out, &fed));
    py::dict d = r.dict();
    d["fed"] = fed;
    return d;
  }

  size_t doubles() const { return n_; }

 private:
  /* The request's pointers into this object (it may have moved). */
  void link() {
    rq_.m = m_.data();
    rq_.L = L_.data();
    rq_.opts = &opts_;
    pairs_.ab = ab_.empty() ? NULL : ab_.data();
    rq_.pairs = pairs_.n > 0 ? &pairs_ : NULL;
  }

  [[noreturn]] void fail(const std::string &what, const std::string &msg) const {
    throw zumka_error("zumka:" + who_ + ":" + what, "zumka." + who_ + ": " + msg);
  }

  // Tests only the shape and length, which keeps the n_ values readable; whether the contents
  // belong to this request is left to the library's status.
  const double *state_of(const carray &s) const {
    if (s.ndim() != 1 || (size_t)s.size() != n_)
      fail("badState", "the state is no state of this stream (" + std::to_string(n_) +
                           " values expected, changed or cut)");
    return s.data();
  }

  void check(int st) const {
    switch (st) {
      case LPSD_OK:
        return;
      case LPSD_STREAM_MISMATCH:
        fail("badState",
             "the states belong to another stream, or their stretches are not adjacent");
      case LPSD_STREAM_CORRUPT:
        fail("badState", "the state is no state of this stream (changed or cut)");
      case LPSD_STREAM_UNSUPPORTED:
        fail("badDetrend",
             "a stream takes detrend='mean' (tapered, from the record's start) or 'none'");
      case LPSD_TOO_LARGE:
        throw memory_error("zumka:" + who_ + ":outOfMemory",
                           "zumka." + who_ + ": the stream's storage is too large");
      case LPSD_BAD_WINDOW:
        fail("badLevel", "no window meets the level asked for");
      case LPSD_WINDOW_FAILED:
        fail("windowFailed", "a window of the plan failed");
      default:
        fail("badRequest", "the request was refused (status " + std::to_string(st) + ")");
    }
  }

  std::vector<double> m_, L_;
  std::vector<int32_t> ab_;
  lpsd_options opts_;
  lpsd_pairs pairs_;
  // Points into m_, L_, opts_ and pairs_, so a copied or moved object needs link before use.
  lpsd_stream_request rq_;
  size_t n_ = 0;
  int real_ = 1;
  std::string who_;
};

}  // namespace

void register_stream(py::module_ &m) {
  py::class_<stream>(m, "Stream")
      .def(py::init<int32_t, int32_t, carray, carray, const std::string &, double, int32_t, double,
                    int32_t, int32_t, py::object, int32_t, int64_t, const std::string &>())
      .def("open", &stream::open)
      .def("kernels", &stream::kernels)
      .def("feed", &stream::feed)
      .def("merge", &stream::merge)
      .def("prime", &stream::prime)
      .def("result", &stream::result)
      .def_property_readonly("doubles", &stream::doubles);
}

}  // namespace zumka_py

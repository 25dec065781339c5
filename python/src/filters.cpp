/*
 * The SOS filters with state: second-order sections in series, each a
 * filter record of the IIR library (src/iir) run by mIIRfilter, with the
 * arithmetic of the M functions around it (miir_from_sos's coefficients,
 * miir_sosfiltfilt's padding and steady starts, miir_zi's filter() state)
 * written out in the same operation order, so that the results are those
 * of the Octave functions bit for bit.
 *
 * Layouts (all float64, C-ordered):
 *   sos    (K, 6), one row [b0 b1 b2 a0 a1 a2] per section, as given;
 *   x, y   (C, n), channel c in row c;
 *   state  (K, C, 4), state[k][c] = {x[-2], x[-1], y[-2], y[-1]}: the last
 *          two inputs and outputs of section k of channel c, oldest first
 *          (the record's histin and histout).
 * The Python package checks the arguments and gives the messages; the
 * checks here only keep a direct call from reading past an array.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zumka_module.h"

#include "iir_filter.h"

namespace py = pybind11;

namespace zumka_py {

namespace {

typedef py::array_t<double, py::array::c_style | py::array::forcecast> carray;

/* Samples filtered between two looks at Ctrl-C (sections x samples). */
constexpr size_t kPollWork = size_t(1) << 22;

/* Samples of one channel run through all sections before the next ones. */
constexpr int32_t kChunk = 1024;

[[noreturn]] void fail(const std::string &who, const std::string &what, const std::string &msg) {
  throw zumka_error("zumka:" + who + ":" + what, "zumka." + who + ": " + msg);
}

/* The records of miir_from_sos(sos, gain): each row divided by its a0, the
   first denominator coefficient 1, gain on the first section, histories at
   rest. */
std::vector<iir_filter_t> sections_of(const carray &sos, double gain, const std::string &who) {
  if (sos.ndim() != 2 || sos.shape(1) != 6 || sos.shape(0) < 1 || sos.shape(0) > 2147483647)
    fail(who, "badSos", "sos must be an (n, 6) array, n >= 1");
  const size_t K = (size_t)sos.shape(0);
  std::vector<iir_filter_t> f(K);
  const double *p = sos.data();
  for (size_t s = 0; s < K; ++s) {
    const double *r = p + 6 * s;
    iir_filter_t &t = f[s];
    memset(&t, 0, sizeof t);
    t.ntaps = 3;
    const double a0 = r[3];
    for (int k = 0; k < 3; ++k) t.a[k] = r[k] / a0;
    t.b[0] = 1.0;
    t.b[1] = r[4] / a0;
    t.b[2] = r[5] / a0;
    t.gain = s == 0 ? gain : 1.0;
  }
  return f;
}

/* Section k of channel c from the state (K, C, 4), and back. */
void load_state(iir_filter_t *f, size_t K, size_t C, size_t c, const double *state) {
  for (size_t k = 0; k < K; ++k) {
    const double *h = state + 4 * (k * C + c);
    f[k].histin[0] = h[0];
    f[k].histin[1] = h[1];
    f[k].histout[0] = h[2];
    f[k].histout[1] = h[3];
  }
}

void store_state(const iir_filter_t *f, size_t K, size_t C, size_t c, double *state) {
  for (size_t k = 0; k < K; ++k) {
    double *h = state + 4 * (k * C + c);
    h[0] = f[k].histin[0];
    h[1] = f[k].histin[1];
    h[2] = f[k].histout[0];
    h[3] = f[k].histout[1];
  }
}

void rest(iir_filter_t *f, size_t K) {
  for (size_t k = 0; k < K; ++k) {
    f[k].histin[0] = f[k].histin[1] = 0.0;
    f[k].histout[0] = f[k].histout[1] = 0.0;
  }
}

/* Ctrl-C between pieces of work, from this (the calling) thread. */
struct poller {
  poll_state ps = {0};
  lpsd_poll poll;
  size_t done = 0;
  poller() : poll(make_poll(&ps)) {}
  /* true: stop */
  bool after(size_t work) {
    done += work;
    if (done < kPollWork) return false;
    done = 0;
    return poll.fn(poll.ctx) != 0;
  }
};

/* One channel's n samples through the sections in series, each continuing
   its histories (miir_cascade): in chunks, every section over a chunk
   before the next chunk, which splits each section's stream into blocks
   and so gives the bits of one call per section. x and y may be the same
   array. Returns false when Ctrl-C asked to stop. */
bool run_cascade(iir_filter_t *f, size_t K, const double *x, double *y, size_t n, poller &pl) {
  double buf[2][kChunk];
  for (size_t off = 0; off < n; off += kChunk) {
    const int32_t len = (int32_t)std::min((size_t)kChunk, n - off);
    memcpy(buf[0], x + off, sizeof(double) * (size_t)len);
    int in = 0;
    for (size_t k = 0; k < K; ++k) {
      double *out = k + 1 == K ? y + off : buf[1 - in];
      mIIRfilter(&f[k], buf[in], out, len);
      in = 1 - in;
    }
    if (pl.after(K * (size_t)len)) return false;
  }
  return true;
}

/* miir_sosfiltfilt's steady start: every section in the state it reaches
   after a constant input forever, the first section's input u; the gain
   at DC of a section is gain * sum(a) / (1 + sum(b(2:end))), Octave's sums
   from 0 upwards. A section of infinite (or NaN) gain at DC: the whole
   channel from rest. */
void steady_start(iir_filter_t *f, size_t K, double u) {
  double v = u;
  for (size_t s = 0; s < K; ++s) {
    double sa = 0.0;
    sa += f[s].a[0];
    sa += f[s].a[1];
    sa += f[s].a[2];
    double sb = 0.0;
    sb += f[s].b[1];
    sb += f[s].b[2];
    const double g = f[s].gain * sa / (1.0 + sb);
    if (!isfinite(g)) {
      rest(f, K);
      return;
    }
    f[s].histin[0] = f[s].histin[1] = v;
    v = g * v;
    f[s].histout[0] = f[s].histout[1] = v;
  }
}

void check_x(const carray &x, const std::string &who) {
  if (x.ndim() != 2) fail(who, "badX", "x must be (channels, samples) here");
}

size_t channels_of(const carray &x) { return (size_t)x.shape(0); }
size_t samples_of(const carray &x) { return (size_t)x.shape(1); }

/* y, zf = sos_filter(sos, gain, x, state): x (C, n) through the sections
   from state (K, C, 4), or from rest for None. */
py::tuple sos_filter(carray sos, double gain, carray x, py::object state_obj,
                     const std::string &who) {
  std::vector<iir_filter_t> f = sections_of(sos, gain, who);
  check_x(x, who);
  const size_t K = f.size(), C = channels_of(x), n = samples_of(x);
  carray state;
  if (!state_obj.is_none()) {
    state = state_obj.cast<carray>();
    if (state.ndim() != 3 || (size_t)state.shape(0) != K || (size_t)state.shape(1) != C ||
        state.shape(2) != 4)
      fail(who, "badZi",
           "the state must be (" + std::to_string(K) + ", " + std::to_string(C) + ", 4) here");
  }
  py::array_t<double> y = new_array(C * n, who), zf = new_array(K * C * 4, who);
  double *yp = y.mutable_data(), *zp = zf.mutable_data();
  const double *xp = x.data(), *sp = state_obj.is_none() ? NULL : state.data();
  bool stopped = false;
  {
    py::gil_scoped_release nogil;
    poller pl;
    for (size_t c = 0; c < C && !stopped; ++c) {
      if (sp != NULL)
        load_state(f.data(), K, C, c, sp);
      else
        rest(f.data(), K);
      stopped = !run_cascade(f.data(), K, xp + c * n, yp + c * n, n, pl);
      store_state(f.data(), K, C, c, zp);
    }
  }
  if (stopped) raise_interrupt();
  y.resize({(py::ssize_t)C, (py::ssize_t)n});
  zf.resize({(py::ssize_t)K, (py::ssize_t)C, (py::ssize_t)4});
  return py::make_tuple(y, zf);
}

/* y = sos_filtfilt(sos, gain, x, pad): miir_sosfiltfilt of each row of x
   (C, n) with the sections from rest; pad true for the odd padding and
   steady starts, false for the plain forward-backward pass. */
py::array_t<double> sos_filtfilt(carray sos, double gain, carray x, bool pad,
                                 const std::string &who) {
  std::vector<iir_filter_t> f = sections_of(sos, gain, who);
  check_x(x, who);
  const size_t K = f.size(), C = channels_of(x), n = samples_of(x);
  if (n == 0 || C == 0) {
    py::array_t<double> none = new_array(0, who);
    none.resize({(py::ssize_t)C, (py::ssize_t)n});
    return none;
  }
  /* m = min(3 * sum(ntaps - 1), n - 1) samples of padding at each end */
  const size_t m = pad ? std::min(6 * K, n - 1) : 0;
  const size_t N = n + 2 * m;
  storage work(sizeof(double) * N, who.c_str());
  py::array_t<double> y = new_array(C * n, who);
  double *yp = y.mutable_data();
  const double *xp = x.data();
  double *w = (double *)work.p;
  bool stopped = false;
  {
    py::gil_scoped_release nogil;
    poller pl;
    for (size_t c = 0; c < C && !stopped; ++c) {
      const double *xc = xp + c * n;
      double *yc = yp + c * n;
      /* [2 x(1) - x(m+1:-1:2); x; 2 x(end) - x(end-1:-1:end-m)] */
      for (size_t i = 0; i < m; ++i) w[i] = 2.0 * xc[0] - xc[m - i];
      memcpy(w + m, xc, sizeof(double) * n);
      for (size_t j = 0; j < m; ++j) w[m + n + j] = 2.0 * xc[n - 1] - xc[n - 2 - j];
      if (pad)
        steady_start(f.data(), K, w[0]);
      else
        rest(f.data(), K);
      stopped = !run_cascade(f.data(), K, w, w, N, pl);
      if (stopped) break;
      if (pad) steady_start(f.data(), K, w[N - 1]);
      std::reverse(w, w + N);
      stopped = !run_cascade(f.data(), K, w, w, N, pl);
      /* flipud, then rows m+1 .. m+n */
      for (size_t i = 0; i < n; ++i) yc[i] = w[N - 1 - (m + i)];
    }
  }
  if (stopped) raise_interrupt();
  y.resize({(py::ssize_t)C, (py::ssize_t)n});
  return y;
}

/* state = sos_steady(sos, gain, u): the steady start of each channel
   (u (C,), its constant input), as miir_sosfiltfilt sets it; (K, C, 4). */
py::array_t<double> sos_steady(carray sos, double gain, carray u, const std::string &who) {
  std::vector<iir_filter_t> f = sections_of(sos, gain, who);
  if (u.ndim() != 1) fail(who, "badX0", "x0 must be one value per channel here");
  const size_t K = f.size(), C = (size_t)u.shape(0);
  py::array_t<double> st = new_array(K * C * 4, who);
  double *sp = st.mutable_data();
  for (size_t c = 0; c < C; ++c) {
    steady_start(f.data(), K, u.data()[c]);
    store_state(f.data(), K, C, c, sp);
  }
  st.resize({(py::ssize_t)K, (py::ssize_t)C, (py::ssize_t)4});
  return st;
}

/* zi = sos_lfilter_zi(sos, gain, state): miir_zi of the records, the state
   of filter() (transposed direct form II) that continues each section's
   stream; (K, C, 2), zi[k][c] = {z1, z2}. For one section, with num =
   gain * a, den = [1, b(2:3)], x = histin, y = histout (oldest first):
     z1 = 0 + num2 x2 - den2 y2 + num3 x1 - den3 y1,  z2 = 0 + num3 x2 - den3 y2,
   each term added, then subtracted, from left to right. */
py::array_t<double> sos_lfilter_zi(carray sos, double gain, carray state, const std::string &who) {
  std::vector<iir_filter_t> f = sections_of(sos, gain, who);
  const size_t K = f.size();
  if (state.ndim() != 3 || (size_t)state.shape(0) != K || state.shape(2) != 4)
    fail(who, "badZi", "the state must be (" + std::to_string(K) + ", channels, 4) here");
  const size_t C = (size_t)state.shape(1);
  py::array_t<double> zi = new_array(K * C * 2, who);
  double *z = zi.mutable_data();
  const double *sp = state.data();
  for (size_t k = 0; k < K; ++k) {
    double num[3], den[3];
    for (int i = 0; i < 3; ++i) num[i] = f[k].gain * f[k].a[i];
    den[0] = 1.0;
    den[1] = f[k].b[1];
    den[2] = f[k].b[2];
    for (size_t c = 0; c < C; ++c) {
      const double *h = sp + 4 * (k * C + c);
      const double *xh = h, *yh = h + 2;
      double *zc = z + 2 * (k * C + c);
      /* z(k) over t = 1 .. n-k+1: x(-t) is x(n+1-t), n = 2 */
      for (int kk = 1; kk <= 2; ++kk) {
        double acc = 0.0;
        for (int t = 1; t <= 2 - kk + 1; ++t) {
          acc = acc + num[kk + t - 1] * xh[2 - t];
          acc = acc - den[kk + t - 1] * yh[2 - t];
        }
        zc[kk - 1] = acc;
      }
    }
  }
  zi.resize({(py::ssize_t)K, (py::ssize_t)C, (py::ssize_t)2});
  return zi;
}

}  // namespace

void register_filters(pybind11::module_ &m) {
  m.def("sos_filter", &sos_filter, py::arg("sos"), py::arg("gain"), py::arg("x"), py::arg("state"),
        py::arg("who"));
  m.def("sos_filtfilt", &sos_filtfilt, py::arg("sos"), py::arg("gain"), py::arg("x"),
        py::arg("pad"), py::arg("who"));
  m.def("sos_steady", &sos_steady, py::arg("sos"), py::arg("gain"), py::arg("u"), py::arg("who"));
  m.def("sos_lfilter_zi", &sos_lfilter_zi, py::arg("sos"), py::arg("gain"), py::arg("state"),
        py::arg("who"));
}

}  // namespace zumka_py

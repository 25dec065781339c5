/* Shared by the LPSD tests: the plug-ins, window structures, bit comparison. */
#ifndef ZUMKA_TESTS_LPSD_UTIL_H
#define ZUMKA_TESTS_LPSD_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "specwin.h"
#include "zhost.h"

namespace lpsd_test {

inline const zhost::Plugin &core() {
  static zhost::Plugin p("zumka_lpsd_core");
  return p;
}
inline const zhost::Plugin &lcsd_core() {
  static zhost::Plugin p("zumka_lcsd_core");
  return p;
}
inline const zhost::Plugin &specwin_plugin() {
  static zhost::Plugin p("zumka_specwin");
  return p;
}

/* A call that must leave the host clean, whatever its outcome. */
inline zhost::CallResult clean_call(const zhost::Plugin &p, int nlhs,
                                    const std::vector<const mxArray *> &in) {
  zhost::CallResult r = p.call(nlhs, in);
  EXPECT_EQ(r.arrays_leaked, 0u);
  EXPECT_EQ(r.bad_frees, 0u);
  EXPECT_FALSE(r.inputs_modified);
  EXPECT_TRUE(r.exception.empty()) << r.exception;
  return r;
}

/* The structure zumka_specwin returns for (name, nfft[, psll]). */
inline zhost::Array specwin_struct(const std::string &name, double nfft, const double *psll) {
  zhost::Array n = zhost::str(name), len = zhost::num(nfft);
  zhost::Array lev = zhost::num(psll ? *psll : 0.0);
  std::vector<const mxArray *> in = {n.get(), len.get()};
  if (psll) in.push_back(lev.get());
  zhost::CallResult r = specwin_plugin().call(1, in);
  EXPECT_TRUE(r.ok) << r.error;
  if (!r.ok) return zhost::Array();
  return std::move(r.outputs[0]);
}

/* An 11-field window structure made by hand (names nobody's generator
   makes): only name and psll matter to the core. */
inline zhost::Array hand_struct(const std::string &name, double psll, size_t nfields = 11) {
  std::vector<std::string> fields = {"name",     "alpha", "psll", "rov",  "nenbw", "w3db",
                                     "flatness", "ws",    "ws2",  "nfft", "win"};
  while (fields.size() < nfields) fields.push_back("extra" + std::to_string(fields.size()));
  fields.resize(nfields);
  zhost::Array s = zhost::struct_array(1, 1, fields);
  for (size_t i = 0; i < nfields; ++i) {
    if (fields[i] == "name")
      zhost::set_field(s.get(), 0, "name", zhost::str(name));
    else if (fields[i] == "psll")
      zhost::set_field(s.get(), 0, "psll", zhost::num(psll));
    else
      zhost::set_field(s.get(), 0, fields[i], zhost::num(0.0));
  }
  return s;
}

using zumka_test::bits;

/* Index of the first element whose bits differ, or -1. */
inline long first_difference(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (bits(a[i]) != bits(b[i])) return long(i);
  return -1;
}

/* One window the core can be given: the structure and what it stands for. */
struct WindowCase {
  std::string label;
  zhost::Array st;
  std::string ref_name; /* the name the reference resolves */
  double ref_psll;      /* the level the structure carries */
};

inline std::vector<WindowCase> every_kind_of_window(std::mt19937_64 &rng) {
  std::vector<WindowCase> cases;
  std::uniform_real_distribution<double> kaiser_level(25.0, 250.0), ft_level(0.0, 248.0);
  for (int i = 0; i < getNwins(); ++i) {
    zhost::Array s = specwin_struct(winName(i), 8, nullptr);
    const double psll = mxGetScalar(zhost::field(s.get(), "psll"));
    cases.push_back({winName(i), std::move(s), winName(i), psll});
  }
  for (double level : {25.0, 99.9, 250.0, kaiser_level(rng), kaiser_level(rng)}) {
    zhost::Array s = specwin_struct("Kaiser", 8, &level);
    cases.push_back({"Kaiser " + std::to_string(level), std::move(s), "Kaiser", level});
  }
  /* A flat-top request by level as zumka_specwin answers it: a catalogue
     structure (HFT...).  The name "Flattop" itself and names outside the
     catalogue reach the core's flat-top search with the structure's level. */
  {
    const double level = 120.0;
    zhost::Array s = specwin_struct("Flattop", 8, &level);
    const std::string got = zhost::string_of(zhost::field(s.get(), "name"));
    const double psll = mxGetScalar(zhost::field(s.get(), "psll"));
    cases.push_back({"Flattop 120 -> " + got, std::move(s), got, psll});
  }
  for (const char *name : {"Flattop", "kaiser", "no such window", ""}) {
    const double level = ft_level(rng);
    cases.push_back({std::string("'") + name + "' " + std::to_string(level),
                     hand_struct(name, level), name, level});
  }
  return cases;
}

/* A random plan for nx samples: segment lengths rounding both ways, some
   repeated from one frequency to the next, fractional bins. */
inline void random_plan(std::mt19937_64 &rng, int nx, int nf, std::vector<double> &m,
                        std::vector<double> &L) {
  std::uniform_int_distribution<int> len(1, nx);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double offsets[] = {0.0, 0.49, -0.5, -0.49, 0.5, 0.25, -0.25};
  m.clear();
  L.clear();
  for (int j = 0; j < nf; ++j) {
    double Lj;
    if (j > 0 && u(rng) < 0.3) {
      /* Same segment length as the previous frequency, other fraction. */
      const double n = std::floor(L.back() + 0.5);
      Lj = n + (u(rng) - 0.5) * 0.98;
    } else {
      const int n = len(rng);
      const double off = offsets[size_t(u(rng) * 7) % 7];
      Lj = n + off;
      if (std::floor(Lj + 0.5) > nx || std::floor(Lj + 0.5) < 1) Lj = n;
    }
    L.push_back(Lj);
    const double pick = u(rng);
    if (pick < 0.15)
      m.push_back(std::floor(u(rng) * Lj / 2)); /* an integer bin */
    else if (pick < 0.2)
      m.push_back(-u(rng) * 3.0); /* negative bins are just angles too */
    else
      m.push_back(u(rng) * Lj / 2);
  }
}

/* The data-independent part of one frequency written out, for the plain
   references: the window of length nfft = floor(L + 0.5) from makewin
   (w keeps its ws and ws2), then sin and cos of k * phi called one by one
   (through pointers the compiler cannot fold into a sincos), each times the
   window sample.  Returns nfft. */
inline double (*volatile ref_sin)(double) = ::sin;
inline double (*volatile ref_cos)(double) = ::cos;
inline int reference_kernels(specwin &w, int win_no, double m, double L, std::vector<double> &sine,
                             std::vector<double> &cosine, std::vector<double> *window = nullptr) {
  const int nfft = int(std::floor(L + 0.5));
  w.nfft = nfft;
  w.win = nullptr;
  EXPECT_EQ(makewin(&w, 0, win_no), 0);
  const double phi = (6.283185307179586 * m) / L;
  sine.assign(static_cast<size_t>(nfft), 0.0);
  cosine.assign(static_cast<size_t>(nfft), 0.0);
  for (int k = 0; k < nfft; ++k) {
    const double a = double(k) * phi;
    sine[size_t(k)] = ref_sin(a) * w.win[k];
    cosine[size_t(k)] = w.win[k] * ref_cos(a);
  }
  if (window) window->assign(w.win, w.win + nfft);
  std::free(w.win);
  w.win = nullptr;
  return nfft;
}

} /* namespace lpsd_test */

#endif

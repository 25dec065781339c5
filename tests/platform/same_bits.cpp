/*
 * same_bits: prints every double of a fixed set of window, spectrum and
 * filter computations, one "<label> <index> <hex bits>" line each, so that
 * runs on different platforms (x86-64 Linux, aarch64 under qemu, Windows
 * under wine) can be compared value by value (tools/same-bits.sh).
 *
 *   windows   zumka_specwin structures (every numeric field) for all
 *             catalogue windows, Kaiser and flat-top requests, several
 *             lengths
 *   spectrum  zumka_lpsd_core's P, Pxx and enbw for logarithmic plans
 *   filter    mIIRfilter and mIIRfiltfilt outputs and final histories
 *   fast      the fast mode (lpsd_fast.h): its windows and kernels (and
 *             the number of kernel values that differ on any other path
 *             or made in parts), zumka_lpsd_core's and zumka_lcsd_core's
 *             spectra with opts.fast, and per window
 *             the number of values that differ from those on any other
 *             instruction-set path this CPU runs or thread count (0 on
 *             every platform; the program ends with status 1 otherwise).
 *             Where the build has no fast mode these are the exact values
 *             (fast/available tells which).
 *
 *   same_bits              every group
 *   same_bits fast-paths   the fast mode's paths and thread counts only,
 *                          nothing printed but the summary (stderr)
 *
 * Inputs come from a fixed-seed generator of its own (no library
 * distribution, whose algorithm may differ between platforms).
 */
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bits.h"
#include "iir_filter.h"
#include "lpsd.h"
#include "lpsd_testing.h"
#include "lpsd_fast.h"
#include "lpsd_malloc.h"
#include "lpsd_sums.h"
#include "specwin.h"
#include "specwin_internal.h"
#include "zhost.h"

namespace {

using zumka_test::bits;

/* Whether values are printed (same_bits fast-paths: the check alone). */
bool printing = true;

void emit(const std::string &label, const std::vector<double> &v) {
  if (!printing) return;
  for (size_t i = 0; i < v.size(); ++i)
    std::printf("%s %zu %016" PRIx64 "\n", label.c_str(), i, bits(v[i]));
}

/* splitmix64, uniform doubles in [-1, 1). */
struct Gen {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += UINT64_C(0x9e3779b97f4a7c15));
    z = (z ^ (z >> 30)) * UINT64_C(0xbf58476d1ce4e5b9);
    z = (z ^ (z >> 27)) * UINT64_C(0x94d049bb133111eb);
    return z ^ (z >> 31);
  }
  double uniform() { return (double)(next() >> 11) * 0x1p-52 - 1.0; }
};

zhost::Array window(const zhost::Plugin &sw, const std::string &name, double nfft,
                    const double *psll) {
  zhost::Array n = zhost::str(name), len = zhost::num(nfft), lev = zhost::num(psll ? *psll : 0.0);
  std::vector<const mxArray *> in = {n.get(), len.get()};
  if (psll) in.push_back(lev.get());
  zhost::CallResult r = sw.call(1, in);
  if (!r.ok || !r.out(0)) {
    std::fprintf(stderr, "same_bits: zumka_specwin(%s, %g) failed: %s\n", name.c_str(), nfft,
                 r.error.c_str());
    std::exit(1);
  }
  return std::move(r.outputs[0]);
}

void windows(const zhost::Plugin &sw) {
  const double lengths[] = {1, 2, 7, 64, 1000, 4096};
  for (int32_t i = 0; i < getNwins(); ++i) {
    for (double n : lengths) {
      zhost::Array w = window(sw, winName(i), n, nullptr);
      for (const std::string &f : zhost::field_names(w.get())) {
        const mxArray *v = zhost::field(w.get(), f);
        if (mxIsDouble(v))
          emit("windows/" + std::string(winName(i)) + "/" + std::to_string((int)n) + "/" + f,
               zhost::values(v));
      }
    }
  }
  const char *special[] = {"Kaiser", "Flattop"};
  const double levels[] = {30, 70, 95, 150, 200, 248};
  for (const char *name : special)
    for (double psll : levels)
      for (double n : {64.0, 1001.0, 4096.0}) {
        zhost::Array w = window(sw, name, n, &psll);
        for (const std::string &f : zhost::field_names(w.get())) {
          const mxArray *v = zhost::field(w.get(), f);
          if (mxIsDouble(v))
            emit("windows/" + std::string(name) + std::to_string((int)psll) + "/" +
                     std::to_string((int)n) + "/" + f,
                 zhost::values(v));
        }
      }
}

void spectra(const zhost::Plugin &sw, const zhost::Plugin &core) {
  Gen g{1};
  std::vector<double> x(20000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = g.uniform() + 0.5 * std::sin(0.01 * (double)i);
  struct Run {
    const char *window;
    double psll;
    bool level;
  };
  const Run runs[] = {
      {"Hanning", 0, false}, {"HFT90D", 0, false}, {"Kaiser", 150, true}, {"Flattop", 90, true}};
  for (const Run &run : runs) {
    /* A logarithmic plan: L from 20000 down to 16, m = fs * L / f. */
    const int nf = 60;
    std::vector<double> f(nf), r(nf), m(nf), L(nf);
    for (int j = 0; j < nf; ++j) {
      L[j] = 20000.0 * std::pow(16.0 / 20000.0, (double)j / (nf - 1));
      m[j] = 1.0 + 0.37 * (double)j;
      f[j] = m[j] * 1000.0 / L[j];
      r[j] = 1000.0 / L[j];
    }
    zhost::Array w = window(sw, run.window, 8, run.level ? &run.psll : nullptr);
    zhost::Array ax = zhost::col(x), afs = zhost::num(1000), af = zhost::col(f), ar = zhost::col(r),
                 am = zhost::col(m), aL = zhost::col(L);
    zhost::CallResult res =
        core.call(3, {ax.get(), afs.get(), af.get(), ar.get(), am.get(), aL.get(), w.get()});
    if (!res.ok) {
      std::fprintf(stderr, "same_bits: zumka_lpsd_core failed: %s\n", res.error.c_str());
      std::exit(1);
    }
    const std::string l = std::string("spectrum/") + run.window;
    emit(l + "/P", zhost::values(res.out(0)));
    emit(l + "/Pxx", zhost::values(res.out(1)));
    emit(l + "/enbw", zhost::values(res.out(2)));
  }
}

/* The fast mode: windows, both cores' spectra, and the paths and thread
   counts against the plug-in's. */
int fast(const zhost::Plugin &sw, const zhost::Plugin &core, const zhost::Plugin &lcsd) {
  int bad = 0;
  emit("fast/available", {(double)lpsd_fast_available()});
  const double lengths[] = {1, 7, 64, 1001};
  for (int32_t i = -1; i < getNwins(); ++i)
    for (double n : lengths) {
      specwin w;
      std::memset(&w, 0, sizeof w);
      const int32_t no = set_window(&w.win_alpha, i < 0 ? -2 : i, 150.0, w.name, &w.psll, &w.rov,
                                    &w.nenbw, &w.w3db, &w.flatness);
      w.nfft = (int32_t)n;
      std::vector<double> v((size_t)n);
      if (lpsd_fast_window(&w, no, v.data(), LPSD_SUMS_AUTO) != 0) std::exit(1);
      v.push_back(w.ws);
      v.push_back(w.ws2);
      emit("fast/windows/" + std::string(w.name) + "/" + std::to_string((int)n), v);
    }
  /* The kernels, whole and in parts from odd starts, on every path: the
     bits of the whole kernel on the fastest. */
  {
    Gen gk{4};
    const int32_t nfft = 1500;
    std::vector<double> win((size_t)nfft);
    for (double &v : win) v = gk.uniform();
    double differing = 0.0;
    for (double phi : {0.002, 0.7, 3.0}) {
      std::vector<double> s0((size_t)nfft), c0((size_t)nfft);
      lpsd_fast_kernels_part(win.data(), 0, nfft, phi, s0.data(), c0.data(), LPSD_SUMS_AUTO);
      const std::string l = "fast/kernels/" + std::to_string(phi);
      emit(l + "/sk", s0);
      emit(l + "/ck", c0);
      for (int path : {LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR, LPSD_SUMS_AVX2, LPSD_SUMS_AVX512,
                       LPSD_SUMS_NEON, LPSD_SUMS_PORTABLE}) {
        if (!lpsd_sums_path_available(path)) continue;
        for (int32_t part : {nfft, 1, 7, 256, 300}) {
          std::vector<double> s1((size_t)nfft), c1((size_t)nfft);
          /* A first part of 13 samples, then parts of `part`. */
          for (int32_t k0 = 0; k0 < nfft;) {
            const int32_t len = k0 == 0 && part < nfft ? 13 : part;
            const int32_t n = nfft - k0 < len ? nfft - k0 : len;
            lpsd_fast_kernels_part(win.data() + k0, k0, n, phi, s1.data() + k0, c1.data() + k0,
                                   path);
            k0 += n;
          }
          for (int32_t k = 0; k < nfft; ++k)
            if (bits(s1[(size_t)k]) != bits(s0[(size_t)k]) ||
                bits(c1[(size_t)k]) != bits(c0[(size_t)k]))
              differing += 1.0;
        }
      }
    }
    if (!printing)
      std::fprintf(stderr, "same_bits: fast kernels, every path and part: %s\n",
                   differing == 0.0 ? "the same bits" : "DIFFERENT BITS");
    emit("fast/paths/kernels", {differing});
    if (differing != 0.0) bad = 1;
  }
  Gen g{3};
  const int nx = 20000;
  std::vector<double> x(2 * (size_t)nx);
  for (size_t i = 0; i < x.size(); ++i) x[i] = g.uniform() + 300.0 * std::sin(0.0123 * (double)i);
  const int nf = 60;
  std::vector<double> f(nf), r(nf), m(nf), L(nf);
  for (int j = 0; j < nf; ++j) {
    L[j] = 20000.0 * std::pow(16.0 / 20000.0, (double)j / (nf - 1));
    m[j] = 1.0 + 0.37 * (double)j;
    f[j] = m[j] * 1000.0 / L[j];
    r[j] = 1000.0 / L[j];
  }
  struct Run {
    const char *window;
    double psll;
    int32_t type;
  };
  const Run runs[] = {{"Hanning", 0, 3}, {"HFT248D", 0, 30}, {"FTHP", 0, 19}, {"Kaiser", 150, -2}};
  for (const Run &run : runs) {
    zhost::Array w = window(sw, run.window, 8, run.type == -2 ? &run.psll : nullptr);
    zhost::Array opts = zhost::struct_array(1, 1, {"fast", "quiet"});
    zhost::set_field(opts.get(), 0, "fast", zhost::num(1));
    zhost::set_field(opts.get(), 0, "quiet", zhost::num(1));
    zhost::Array ax = zhost::col(std::vector<double>(x.begin(), x.begin() + nx)),
                 ax2 = zhost::matrix((size_t)nx, 2, x), afs = zhost::num(1000), af = zhost::col(f),
                 ar = zhost::col(r), am = zhost::col(m), aL = zhost::col(L), at = zhost::num(2);
    zhost::CallResult res = core.call(4, {ax.get(), afs.get(), af.get(), ar.get(), am.get(),
                                          aL.get(), w.get(), at.get(), opts.get()});
    zhost::CallResult cr = lcsd.call(4, {ax2.get(), afs.get(), af.get(), ar.get(), am.get(),
                                         aL.get(), w.get(), at.get(), opts.get()});
    if (!res.ok || !cr.ok) {
      std::fprintf(stderr, "same_bits: the fast cores failed: %s%s\n", res.error.c_str(),
                   cr.error.c_str());
      std::exit(1);
    }
    const std::string l = std::string("fast/spectrum/") + run.window;
    const std::vector<double> Pxx = zhost::values(res.out(1));
    emit(l + "/P", zhost::values(res.out(0)));
    emit(l + "/Pxx", Pxx);
    emit(l + "/enbw", zhost::values(res.out(2)));
    emit(l + "/cross/Sxx", zhost::values(cr.out(1)));
    emit(l + "/cross/Sxx_im", zhost::imag_values(cr.out(1)));
    /* The library on every path and on 1 and 3 threads: the plug-in's bits. */
    double differing = 0.0;
    for (int path : {LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR, LPSD_SUMS_AVX2, LPSD_SUMS_AVX512,
                     LPSD_SUMS_NEON, LPSD_SUMS_PORTABLE}) {
      if (!lpsd_sums_path_available(path)) continue;
      lpsd_set_fast_path_for_tests(path);
      for (int32_t t : {1, 3}) {
        std::vector<double> e(nf), S(nf), P(nf);
        const lpsd_options o = {0, 0.0, 1, 0, 0};
        if (lpsd_malloc::lpsd_threads_opts(e.data(), S.data(), P.data(), nullptr, nullptr, x.data(),
                                           m.data(), L.data(), 1000, nx, nf, run.type, run.psll, &o,
                                           t) != LPSD_OK)
          std::exit(1);
        for (int j = 0; j < nf; ++j)
          if (bits(P[(size_t)j]) != bits(Pxx[(size_t)j])) differing += 1.0;
        if (!printing)
          std::fprintf(stderr, "same_bits: fast mode, %s, path %d, %d threads: %s\n", run.window,
                       path, (int)t, differing == 0.0 ? "the same bits" : "DIFFERENT BITS");
      }
    }
    lpsd_set_fast_path_for_tests(LPSD_SUMS_AUTO);
    emit("fast/paths/" + std::string(run.window), {differing});
    if (differing != 0.0) bad = 1;
  }
  return bad;
}

void filters() {
  Gen g{2};
  for (int ntaps : {2, 3, 5, 9}) {
    iir_filter_t r;
    std::memset(&r, 0, sizeof r);
    r.ntaps = ntaps;
    r.gain = 0.5;
    /* Poles well inside the unit circle: a product of first-order sections
       with |p| <= 0.8 expanded into b. */
    std::vector<double> b(1, 1.0);
    for (int k = 1; k < ntaps; ++k) {
      const double p = 0.8 * g.uniform();
      std::vector<double> nb(b.size() + 1, 0.0);
      for (size_t i = 0; i < b.size(); ++i) {
        nb[i] += b[i];
        nb[i + 1] -= p * b[i];
      }
      b = nb;
    }
    for (int k = 0; k < ntaps; ++k) {
      r.a[k] = g.uniform();
      r.b[k] = b[(size_t)k];
    }
    std::vector<double> x(5000), y(5000);
    for (double &v : x) v = g.uniform();
    iir_filter_t once = r, zero = r;
    mIIRfilter(&once, x.data(), y.data(), (int32_t)x.size());
    const std::string l = "filter/" + std::to_string(ntaps);
    emit(l + "/filter", y);
    emit(l + "/filter/histout", std::vector<double>(once.histout, once.histout + ntaps - 1));
    if (mIIRfiltfilt(&zero, x.data(), y.data(), (int32_t)x.size()) != 0) std::exit(1);
    emit(l + "/filtfilt", y);
    emit(l + "/filtfilt/histout", std::vector<double>(zero.histout, zero.histout + ntaps - 1));
  }
}

} /* namespace */

int main(int argc, char **argv) {
  zhost::Plugin sw("zumka_specwin"), core("zumka_lpsd_core"), lcsd("zumka_lcsd_core");
  if (argc > 1 && std::strcmp(argv[1], "fast-paths") == 0) {
    printing = false;
    return fast(sw, core, lcsd);
  }
  windows(sw);
  spectra(sw, core);
  filters();
  return fast(sw, core, lcsd);
}

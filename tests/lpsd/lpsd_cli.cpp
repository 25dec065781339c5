/*
 * lpsd_cli: zumka_specwin, zumka_lpsd_core and zumka_lcsd_core through the
 * standalone host, driven by text on stdin, for cross-checks written in
 * other languages.
 *
 * Requests (whitespace separated, numbers in any strtod form):
 *   window <name> <nfft> <psll|none>
 *       prints "alpha <a>" and then "win <nfft samples>" (the structure's
 *       alpha and samples)
 *   data <nx> <nx samples>
 *       the data of the spectrum requests that follow
 *   spectrum <fs> <name> <psll|none> <nf> <nf pairs m L>
 *       prints nf lines "<P> <Pxx> <enbw>" (after an options request
 *       "<P> <Pxx> <enbw> <nav>")
 *   options <detrend> <overlap>
 *       the spectrum and cross requests that follow call zumka_lpsd_core
 *       and zumka_lcsd_core with one thread and these options (9 inputs,
 *       4 outputs)
 *   average <0|1>
 *       the option calls that follow also pass opts.average (1: medians)
 *   channels <nx> <C> <nx * C samples, one channel after the other>
 *       the data of the cross requests that follow
 *   cross <fs> <name> <psll|none> <nf> <nf pairs m L>
 *       zumka_lcsd_core on the channels; prints nf lines "<enbw>" followed
 *       by, for b = 1..C and a = 1..C, "<Re S> <Im S> <Re Sxx> <Im Sxx>"
 *       of element (j, a, b); after an options request the line ends
 *       with "<nav>"
 * The window structure comes from zumka_specwin(name, nfft[, psll]).
 * Numbers are printed with 17 significant digits (they read back exactly).
 * Exit status 1 on a malformed request or a refused call.
 */
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "zhost.h"

namespace {

zhost::Array window_struct(const zhost::Plugin &sw, const std::string &name, double nfft,
                           const std::string &psll) {
  zhost::Array n = zhost::str(name), len = zhost::num(nfft);
  zhost::Array lev = zhost::num(psll == "none" ? 0.0 : std::strtod(psll.c_str(), nullptr));
  std::vector<const mxArray *> in = {n.get(), len.get()};
  if (psll != "none") in.push_back(lev.get());
  zhost::CallResult r = sw.call(1, in);
  if (!r.ok || !r.out(0)) {
    std::cerr << "zumka_specwin failed: " << r.error << "\n";
    std::exit(1);
  }
  return std::move(r.outputs[0]);
}

double read_number(std::istream &in) {
  std::string t;
  if (!(in >> t)) {
    std::cerr << "lpsd_cli: input ends early\n";
    std::exit(1);
  }
  char *end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (*end != '\0') {
    std::cerr << "lpsd_cli: not a number: " << t << "\n";
    std::exit(1);
  }
  return v;
}

} /* namespace */

int main() {
  zhost::Plugin sw("zumka_specwin"), core("zumka_lpsd_core"), lcsd("zumka_lcsd_core");
  std::string what;
  std::vector<double> x, xs;
  size_t nch = 1;
  bool with_options = false;
  double detrend = 0.0, overlap = 0.0, average = -1.0;
  while (std::cin >> what) {
    if (what == "average") {
      average = read_number(std::cin);
      continue;
    }
    if (what == "options") {
      detrend = read_number(std::cin);
      overlap = read_number(std::cin);
      with_options = true;
      continue;
    }
    if (what == "window") {
      std::string name, psll;
      std::cin >> name;
      const double nfft = read_number(std::cin);
      std::cin >> psll;
      zhost::Array w = window_struct(sw, name, nfft, psll);
      std::printf("alpha %.17g\nwin", mxGetScalar(zhost::field(w.get(), "alpha")));
      for (double v : zhost::values(zhost::field(w.get(), "win"))) std::printf(" %.17g", v);
      std::printf("\n");
    } else if (what == "data") {
      x.resize(size_t(read_number(std::cin)));
      for (double &v : x) v = read_number(std::cin);
    } else if (what == "channels") {
      const size_t nx = size_t(read_number(std::cin));
      nch = size_t(read_number(std::cin));
      xs.resize(nx * nch);
      for (double &v : xs) v = read_number(std::cin);
    } else if (what == "spectrum" || what == "cross") {
      const bool cross = what == "cross";
      const double fs = read_number(std::cin);
      std::string name, psll;
      std::cin >> name >> psll;
      const size_t nf = size_t(read_number(std::cin));
      std::vector<double> m(nf), L(nf), f(nf, 0.0), r(nf, 0.0);
      for (size_t j = 0; j < nf; ++j) {
        m[j] = read_number(std::cin);
        L[j] = read_number(std::cin);
      }
      zhost::Array w = window_struct(sw, name, 8, psll);
      zhost::Array ax = cross ? zhost::matrix(xs.size() / nch, nch, xs) : zhost::col(x);
      zhost::Array afs = zhost::num(fs), af = zhost::col(f), ar = zhost::col(r), am = zhost::col(m),
                   aL = zhost::col(L);
      std::vector<const mxArray *> in = {ax.get(), afs.get(), af.get(), ar.get(),
                                         am.get(), aL.get(),  w.get()};
      zhost::Array one = zhost::num(1),
                   opts = average >= 0.0
                              ? zhost::struct_array(1, 1, {"detrend", "overlap", "average"})
                              : zhost::struct_array(1, 1, {"detrend", "overlap"});
      const bool opt = with_options;
      if (opt) {
        zhost::set_field(opts.get(), 0, "detrend", zhost::num(detrend));
        zhost::set_field(opts.get(), 0, "overlap", zhost::num(overlap));
        if (average >= 0.0) zhost::set_field(opts.get(), 0, "average", zhost::num(average));
        in.push_back(one.get());
        in.push_back(opts.get());
      }
      zhost::CallResult res = (cross ? lcsd : core).call(opt ? 4 : 3, in);
      if (!res.ok) {
        std::cerr << (cross ? "zumka_lcsd_core" : "zumka_lpsd_core") << " failed: " << res.error
                  << "\n";
        return 1;
      }
      const std::vector<double> P = zhost::values(res.out(0)), Pxx = zhost::values(res.out(1)),
                                enbw = zhost::values(res.out(2));
      std::vector<double> Pi = zhost::imag_values(res.out(0)),
                          Pxxi = zhost::imag_values(res.out(1));
      if (Pi.empty()) Pi = Pxxi = std::vector<double>(P.size(), 0.0);
      for (size_t j = 0; j < nf; ++j) {
        if (!cross) {
          std::printf("%.17g %.17g %.17g", P[j], Pxx[j], enbw[j]);
          if (opt) std::printf(" %.17g", zhost::values(res.out(3))[j]);
          std::printf("\n");
          continue;
        }
        std::printf("%.17g", enbw[j]);
        for (size_t e = 0; e < nch * nch; ++e) {
          const size_t i = j + nf * e;
          std::printf(" %.17g %.17g %.17g %.17g", P[i], Pi[i], Pxx[i], Pxxi[i]);
        }
        if (opt) std::printf(" %.17g", zhost::values(res.out(3))[j]);
        std::printf("\n");
      }
    } else {
      std::cerr << "lpsd_cli: unknown request " << what << "\n";
      return 1;
    }
    std::fflush(stdout);
  }
  return 0;
}

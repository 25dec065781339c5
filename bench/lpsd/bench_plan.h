/*
 * The frequency plan of toolbox/zumka_lpsd_plan.m, for the LPSD
 * benchmarks.
 */
#ifndef ZUMKA_BENCH_PLAN_H
#define ZUMKA_BENCH_PLAN_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Plan {
  int32_t nx = 0;
  std::vector<double> f, r, m, L;
  int32_t nf() const { return int32_t(L.size()); }
};

/* The frequency plan of toolbox/zumka_lpsd_plan.m (without its caps for
   very short records, which do not bite on the benchmarks' records). */
inline Plan make_plan(int32_t nx, double fs, int Jdes, double Kdes, double Kmin) {
  Plan p;
  p.nx = nx;
  const double fmin = fs * Kmin / nx, fmax = fs / 2, g = std::log(fmax / fmin);
  const double ravg = fs * Kdes / nx, rmin = fs * Kmin / nx;
  for (int j = 0; j < Jdes; ++j) {
    const double f = fmin * std::exp(j * g / (Jdes - 1));
    const double rp = f * (std::exp(g / (Jdes - 1)) - 1);
    double r = rp >= ravg ? rp : std::sqrt(ravg * rp);
    if (r < rmin) r = rmin;
    const double L = std::min(std::max(std::round(fs / r), 1.0), double(nx));
    p.f.push_back(f);
    p.r.push_back(fs / L);
    p.m.push_back(f / (fs / L));
    p.L.push_back(L);
  }
  return p;
}

} /* namespace */

#endif

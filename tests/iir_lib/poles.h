/* Stable denominators for the filter tests and benchmarks. */
#ifndef ZUMKA_TEST_POLES_H
#define ZUMKA_TEST_POLES_H

#include <cmath>
#include <utility>
#include <vector>

/* 1 + b1 z^-1 + ... + b(ntaps-1) z^-(ntaps-1), the product of the pole pairs
   r e^(+-it) that pair(k) gives as {r, t} for k = 0, 1, ..., and for an odd
   order one real pole real_pole(). */
template <class Pair, class Real>
std::vector<double> denominator_from_poles(int ntaps, Pair pair, Real real_pole) {
  std::vector<double> p{1.0};
  auto times = [&p](const std::vector<double> &q) {
    std::vector<double> r(p.size() + q.size() - 1, 0.0);
    for (size_t i = 0; i < p.size(); ++i)
      for (size_t j = 0; j < q.size(); ++j) r[i + j] += p[i] * q[j];
    p = r;
  };
  int order = ntaps - 1;
  for (int k = 0; order >= 2; order -= 2, ++k) {
    const std::pair<double, double> rt = pair(k);
    times({1.0, -2.0 * rt.first * std::cos(rt.second), rt.first * rt.first});
  }
  if (order == 1) times({1.0, -real_pole()});
  return p;
}

#endif

/* The bits of a double, for the bit-for-bit comparisons of every test. */
#ifndef ZUMKA_TESTS_BITS_H
#define ZUMKA_TESTS_BITS_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace zumka_test {

inline uint64_t bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

inline double from_bits(uint64_t u) {
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

/* Whether two arrays hold the same values, bit for bit. */
inline bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (bits(a[i]) != bits(b[i])) return false;
  return true;
}

} /* namespace zumka_test */

#endif

/* The bits of a double, for the bit-for-bit comparisons of every test. */
#ifndef ZUMKA_TESTS_BITS_H
#define ZUMKA_TESTS_BITS_H

#include <cstdint>
#include <cstring>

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

} /* namespace zumka_test */

#endif

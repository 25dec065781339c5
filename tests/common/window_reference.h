/* A catalogue window's shape from its definition in long double (not from
   the library's order of operations), for the tests of the exact and the
   fast synthesis: the cosine sums as sum_k c_k cos(k a). */
#ifndef ZUMKA_TESTS_WINDOW_REFERENCE_H
#define ZUMKA_TESTS_WINDOW_REFERENCE_H

#include <cmath>
#include <cstdint>

#include "specwin.h"

namespace zumka_test {

inline long double window_by_definition(const specwin_shape &s, double z) {
  const long double pi = 3.14159265358979323846264338327950288L;
  const long double zl = z;
  switch (s.kind) {
    case SPECWIN_SHAPE_RECTANGULAR:
      return 1.0L;
    case SPECWIN_SHAPE_WELCH:
      return 1.0L - (2.0L * zl - 1.0L) * (2.0L * zl - 1.0L);
    case SPECWIN_SHAPE_BARTLETT:
      return 2.0L * zl > 1.0L ? 2.0L - 2.0L * zl : 2.0L * zl;
    default:
      break;
  }
  const long double a =
      s.kind == SPECWIN_SHAPE_CENTRED_COSINE_SUM ? pi * (2.0L * zl - 1.0L) : 2.0L * pi * zl;
  long double sum = 0.0L;
  for (int32_t k = 0; k < s.nterms; ++k) sum += (long double)s.c[k] * cosl((long double)k * a);
  return sum;
}

} /* namespace zumka_test */

#endif

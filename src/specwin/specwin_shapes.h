/*
 * The window shapes as inline evaluators, one per shape kind
 * (specwin_shape_kind in specwin.h).
 *
 * Each kind is a struct with static inline prep/at (see below). The shape
 * functions win_<Name> and specwin_shape_value (windows.cpp) evaluate
 * at(prep(z)), and the synthesis loops of makewin (tools.cpp) instantiate
 * one loop per kind on prep and at, so a sample computed in the loop and a
 * call of win_<Name> go through identical arithmetic and give identical
 * bits. The coefficients of the cosine sums come from the catalogue row
 * (specwin_catalogue.h).
 *
 * Arithmetic order of a cosine sum with K terms c0..c(K-1):
 *   a  = 2pi * z, product in extended precision, rounded once to double
 *        (pi * ((z + z) - 1) for the centred sum)
 *   s  = c1 * cos(a);  s = s + c0;
 *   s  = s + c2 * cos(a + a);
 *   s  = s + ck * cos(a * k)     for k = 3 .. K-1 (double product)
 * Build with -ffp-contract=off so that no multiply-add is fused.
 */
#ifndef ZUMKA_SPECWIN_SHAPES_H
#define ZUMKA_SPECWIN_SHAPES_H

#include <cmath>

#include "specwin.h"
#include "specwin_extended.h"

namespace specwin_shapes {

/* 2pi and pi are held to 64 significant bits (specwin_extended.h). */
inline double angle(double z) {
  using namespace zumka_extended;
  return ext_to_double(ext_mul(ext_two_pi(), z));
}

inline double centred_angle(double z) {
  const double t = (z + z) - 1.0;
  using namespace zumka_extended;
  return ext_to_double(ext_mul(ext_pi(), t));
}

/* The cosine sum of the K = s.nterms coefficients of s at angle a. A sum
   of fewer than two terms takes the zeros the row's unused coefficients
   hold. */
inline double cosine_sum_at(const specwin_shape &s, double a) {
  const double *c = s.c;
  double r = c[1] * std::cos(a);
  r = r + c[0];
  if (s.nterms > 2) r = r + c[2] * std::cos(a + a);
  for (int32_t k = 3; k < s.nterms; ++k) r = r + c[k] * std::cos(a * (double)k);
  return r;
}

/*
 * Every kind splits into prep(z), the part before the first cosine (the
 * rounded angle, or z itself for the kinds without cosines), and at(s, p),
 * the rest. The value at z is at(s, prep(z)); the synthesis loop runs prep
 * over a block of samples first and then at, which is the same arithmetic
 * on the same values.
 */
template <specwin_shape_kind Kind>
struct Shape;

template <>
struct Shape<SPECWIN_SHAPE_RECTANGULAR> {
  static inline double prep(double z) { return z; }
  static inline double at(const specwin_shape &, double) { return 1.0; }
};

template <>
struct Shape<SPECWIN_SHAPE_WELCH> {
  static inline double prep(double z) { return z; }
  static inline double at(const specwin_shape &, double z) {
    const double t = (z + z) - 1.0;
    return 1.0 - t * t;
  }
};

template <>
struct Shape<SPECWIN_SHAPE_BARTLETT> {
  static inline double prep(double z) { return z; }
  static inline double at(const specwin_shape &, double z) {
    const double x = z + z;
    return x > 1.0 ? 2.0 - x : x;
  }
};

/* The difference is formed first, then halved. */
template <>
struct Shape<SPECWIN_SHAPE_HANNING> {
  static inline double prep(double z) { return angle(z); }
  static inline double at(const specwin_shape &, double a) { return (1.0 - std::cos(a)) * 0.5; }
};

template <>
struct Shape<SPECWIN_SHAPE_COSINE_SUM> {
  static inline double prep(double z) { return angle(z); }
  static inline double at(const specwin_shape &s, double a) { return cosine_sum_at(s, a); }
};

/* The shifted angle theta = pi * (2z - 1) (FTHP). */
template <>
struct Shape<SPECWIN_SHAPE_CENTRED_COSINE_SUM> {
  static inline double prep(double z) { return centred_angle(z); }
  static inline double at(const specwin_shape &s, double th) { return cosine_sum_at(s, th); }
};

template <specwin_shape_kind Kind>
inline double value(const specwin_shape &s, double z) {
  return Shape<Kind>::at(s, Shape<Kind>::prep(z));
}

} /* namespace specwin_shapes */

#endif

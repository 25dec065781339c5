/*
 * The 31 window shapes as inline evaluators.
 *
 * Each shape is a struct with static inline prep/at/eval (see below). The
 * named shape functions win_<Name> (windows.cpp) are thin wrappers around
 * eval, and the synthesis loops of makewin (tools.cpp) instantiate one loop
 * per shape on prep and at, so a sample computed in the loop and a call of
 * win_<Name> go through identical arithmetic and give identical bits.
 *
 * Arithmetic order of a cosine sum with K terms c0..c(K-1):
 *   a  = 2pi * z, product in extended precision, rounded once to double
 *   s  = c1 * cos(a);  s = s + c0;
 *   s  = s + c2 * cos(a + a);
 *   s  = s + ck * cos(a * k)     for k = 3 .. K-1 (double product)
 * Build with -ffp-contract=off so that no multiply-add is fused.
 */
#ifndef ZUMKA_SPECWIN_SHAPES_H
#define ZUMKA_SPECWIN_SHAPES_H

#include <cmath>

#include "specwin_extended.h"

namespace specwin_shapes {

/* 2pi and pi are held to 64 significant bits (specwin_extended.h). */
inline double angle(double z) {
  using namespace zumka_extended;
  return ext_to_double(ext_mul(ext_two_pi(), z));
}

template <int K>
inline double cosine_sum_at(const double (&c)[K], double a) {
  static_assert(K >= 2, "a cosine sum has at least two terms");
  double s = c[1] * std::cos(a);
  s = s + c[0];
  if constexpr (K > 2) s = s + c[2] * std::cos(a + a);
  for (int k = 3; k < K; ++k) s = s + c[k] * std::cos(a * (double)k);
  return s;
}

/*
 * Every shape splits into prep(z), the part before the first cosine (the
 * rounded angle, or z itself for the shapes without cosines), and
 * at(p), the rest. eval(z) = at(prep(z)) is the shape function; the
 * synthesis loop runs prep over a block of samples first and then at, which
 * is the same arithmetic on the same values.
 */
struct Rectangular {
  static inline double prep(double z) { return z; }
  static inline double at(double) { return 1.0; }
  static inline double eval(double z) { return at(prep(z)); }
};

struct Welch {
  static inline double prep(double z) { return z; }
  static inline double at(double z) {
    const double t = (z + z) - 1.0;
    return 1.0 - t * t;
  }
  static inline double eval(double z) { return at(prep(z)); }
};

struct Bartlett {
  static inline double prep(double z) { return z; }
  static inline double at(double z) {
    const double x = z + z;
    return x > 1.0 ? 2.0 - x : x;
  }
  static inline double eval(double z) { return at(prep(z)); }
};

/* The difference is formed first, then halved. */
struct Hanning {
  static inline double prep(double z) { return angle(z); }
  static inline double at(double a) { return (1.0 - std::cos(a)) * 0.5; }
  static inline double eval(double z) { return at(prep(z)); }
};

/* FTHP goes through the shifted angle theta = pi * (2z - 1). */
struct FTHP {
  static inline double prep(double z) {
    const double t = (z + z) - 1.0;
    using namespace zumka_extended;
    return ext_to_double(ext_mul(ext_pi(), t));
  }
  static inline double at(double th) {
    double s = 1.912510941 * std::cos(th);
    s = s + 1.0;
    s = s + 1.079173272 * std::cos(th + th);
    s = s + 0.1832630879 * std::cos(th * 3.0);
    return s;
  }
  static inline double eval(double z) { return at(prep(z)); }
};

#define ZUMKA_COSINE_SHAPE(NAME, ...)                                 \
  struct NAME {                                                       \
    static constexpr double c[] = {__VA_ARGS__};                      \
    static inline double prep(double z) { return angle(z); }          \
    static inline double at(double a) { return cosine_sum_at(c, a); } \
    static inline double eval(double z) { return at(prep(z)); }       \
  };

ZUMKA_COSINE_SHAPE(Hamming, 0.54, -0.46)
ZUMKA_COSINE_SHAPE(Nuttall3, 0.375, -0.5, 0.125)
ZUMKA_COSINE_SHAPE(Nuttall4, 0.3125, -0.46875, 0.1875, -0.03125)
ZUMKA_COSINE_SHAPE(Nuttall3a, 0.40897, -0.5, 0.09103)
ZUMKA_COSINE_SHAPE(Nuttall3b, 0.4243801, -0.4973406, 0.0782793)
ZUMKA_COSINE_SHAPE(Nuttall4a, 0.338946, -0.481973, 0.161054, -0.018027)
ZUMKA_COSINE_SHAPE(BH92, 0.35875, -0.48829, 0.14128, -0.01168)
ZUMKA_COSINE_SHAPE(Nuttall4b, 0.355768, -0.487396, 0.144232, -0.012604)
ZUMKA_COSINE_SHAPE(Nuttall4c, 0.3635819, -0.4891775, 0.1365995, -0.0106411)
ZUMKA_COSINE_SHAPE(SFT3F, 0.26526, -0.5, 0.23474)
ZUMKA_COSINE_SHAPE(SFT3M, 0.28235, -0.52105, 0.19659)
ZUMKA_COSINE_SHAPE(FTNI, 0.2810639, -0.5208972, 0.1980399)
ZUMKA_COSINE_SHAPE(SFT4F, 0.21706, -0.42103, 0.28294, -0.07897)
ZUMKA_COSINE_SHAPE(SFT5F, 0.1881, -0.36923, 0.28702, -0.13077, 0.02488)
ZUMKA_COSINE_SHAPE(SFT4M, 0.241906, -0.460841, 0.255381, -0.041872)
ZUMKA_COSINE_SHAPE(HFT70, 1.0, -1.90796, 1.07349, -0.18199)
ZUMKA_COSINE_SHAPE(FTSRS, 1.0, -1.93, 1.29, -0.388, 0.028)
ZUMKA_COSINE_SHAPE(SFT5M, 0.209671, -0.407331, 0.281225, -0.092669, 0.0091036)
ZUMKA_COSINE_SHAPE(HFT90D, 1.0, -1.942604, 1.340318, -0.440811, 0.043097)
ZUMKA_COSINE_SHAPE(HFT95, 1.0, -1.9383379, 1.3045202, -0.402827, 0.0350665)
ZUMKA_COSINE_SHAPE(HFT116D, 1.0, -1.9575375, 1.4780705, -0.6367431, 0.1228389, -0.0066288)
ZUMKA_COSINE_SHAPE(HFT144D, 1.0, -1.96760033, 1.57983607, -0.81123644, 0.22583558, -0.02773848,
                   0.0009036)
ZUMKA_COSINE_SHAPE(HFT169D, 1.0, -1.97441843, 1.65409889, -0.95788187, 0.3367342, -0.06364622,
                   0.00521942, -0.00010599)
ZUMKA_COSINE_SHAPE(HFT196D, 1.0, -1.97928042, 1.710288951, -1.081629853, 0.448734314, -0.112376628,
                   0.015122992, -0.000871252, 1.1896e-05)
ZUMKA_COSINE_SHAPE(HFT223D, 1.0, -1.98298997309, 1.75556083063, -1.19037717712, 0.56155440797,
                   -0.17296769663, 0.03233247087, -0.00324954578, 0.0001380104, -1.32725e-06)
ZUMKA_COSINE_SHAPE(HFT248D, 1.0, -1.985844164102, 1.791176438506, -1.282075284005, 0.667777530266,
                   -0.240160796576, 0.056656381764, -0.008134974479, 0.00062454465, -1.9808998e-05,
                   1.32974e-07)

#undef ZUMKA_COSINE_SHAPE

} /* namespace specwin_shapes */

#endif

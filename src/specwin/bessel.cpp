/*
 * Modified Bessel function of the first kind, order zero: the rational
 * approximations of CALCI0 (SPECFUN, ACM TOMS Algorithm 715), with the
 * published coefficient tables.
 *
 * The routine and its wrappers keep their working values (x, xx, sump,
 * sumq, a, b, the loop index, the wrappers' selector and result) in
 * automatic storage of each call, so they are re-entrant: windows can be
 * synthesised in several threads at once.  The arithmetic is the same as
 * with shared storage, operation for operation.
 *
 * NaN argument: it satisfies none of the three range tests of the
 * algorithm. Rather than leave the result untouched (the wrappers would
 * hand back whatever an earlier call left), calci0_ stores a NaN in
 * *result, so I0(NaN) and exp(-|NaN|) I0(NaN) are NaN for both selectors.
 */
#include <cmath>

#include "specwin.h"

namespace {

const double p[15] = {
    -5.2487866627945699800e-18, -1.5982226675653184646e-14, -2.6843448573468483278e-11,
    -3.0517226450451067446e-08, -2.5172644670688975051e-05, -1.5453977791786851041e-02,
    -7.0935347449210549190e+00, -2.4125195876041896775e+03, -5.9545626019847898221e+05,
    -1.0313066708737980747e+08, -1.1912746104985237192e+10, -8.4925101247114157499e+11,
    -3.2940087627407749166e+13, -5.5050369673018427753e+14, -2.2335582639474375249e+15};

const double q[5] = {-3.7277560179962773046e+03, 6.5158506418655165707e+06,
                     -6.5626560740833869295e+09, 3.7604188704092954661e+12,
                     -9.7087946179594019126e+14};

const double pp[8] = {-3.9843750000000000000e-01, 2.9205384596336793945e+00,
                      -2.4708469169133954315e+00, 4.7914889422856814203e-01,
                      -3.7384991926068969150e-03, -2.6801520353328635310e-03,
                      9.9168777670983678974e-05,  -2.1877128189032726730e-06};

const double qq[7] = {-3.1446690275135491500e+01, 8.5539563258012929600e+01,
                      -6.0228002066743340583e+01, 1.3982595353892851542e+01,
                      -1.1151759188741312645e+00, 3.2547697594819615062e-02,
                      -5.5194330231005480228e-04};

const double one = 1.0;
const double one5 = 15.0;
const double forty = 40.0;
const double exp40 = 2.3538526683702e+17;
const double rec15 = 0.06666666666666667;
const double two25 = 225.0;
const double xsmall = 5.55e-17;
const double xinf = 1.79e308;
const double xmax = 713.986;

} /* namespace */

int calci0_(double *arg, double *result, int32_t *jint) {
  double xx, sump, sumq, a, b;
  int32_t i;
  const double x = std::fabs(*arg);
  if (x < xsmall) {
    *result = one;
  } else if (x < one5) {
    xx = x * x;
    sump = p[0];
    for (i = 1; i <= 14; ++i) sump = sump * xx + p[i];
    xx = xx - two25;
    sumq = ((((xx + q[0]) * xx + q[1]) * xx + q[2]) * xx + q[3]) * xx + q[4];
    *result = sump / sumq;
    if (*jint == 2) *result = *result * std::exp(-x);
  } else if (x >= one5) {
    if (*jint == 1 && x > xmax) {
      *result = xinf;
    } else {
      xx = one / x - rec15;
      sump = pp[0];
      for (i = 1; i <= 7; ++i) sump = sump * xx + pp[i];
      sumq = xx + qq[0];
      for (i = 1; i <= 6; ++i) sumq = sumq * xx + qq[i];
      *result = sump / sumq;
      if (*jint == 2) {
        *result = (*result - pp[0]) / std::sqrt(x);
      } else {
        /* Split the exponential near xmax to avoid premature overflow. */
        if (x <= xmax - one5) {
          a = std::exp(x);
          b = one;
        } else {
          a = std::exp(x - forty);
          b = exp40;
        }
        *result = ((*result * a - pp[0] * a) / std::sqrt(x)) * b;
      }
    }
  } else {
    /* NaN argument: no range applies; the result is NaN (see above). */
    *result = x;
  }
  return 0;
}

double besi0_(double *x_arg) {
  int32_t jint = 1;
  double result;
  calci0_(x_arg, &result, &jint);
  return result;
}

double besei0_(double *x_arg) {
  int32_t jint = 2;
  double result;
  calci0_(x_arg, &result, &jint);
  return result;
}

double netlibi0(double x_val) {
  double arg = x_val;
  int32_t jint = 1;
  double result;
  calci0_(&arg, &result, &jint);
  return result;
}

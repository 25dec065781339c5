/*
 * Input checks shared by the gateways.  Each works on both hosts (the real
 * MEX API and zhost) and never reads past the end of the array it checks.
 */
#ifndef ZUMKA_GW_ARGS_H
#define ZUMKA_GW_ARGS_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "mex_api.h"

/* A real, full (non-sparse) double array. */
static inline bool gw_is_real_double(const mxArray *a) {
  return a != NULL && mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

/* A real double array holding at least `n` values. */
static inline bool gw_has_doubles(const mxArray *a, size_t n) {
  return gw_is_real_double(a) && mxGetNumberOfElements(a) >= n;
}

/* A real double array with at least one value: its first value. */
static inline bool gw_first_double(const mxArray *a, double *v) {
  if (!gw_has_doubles(a, 1)) return false;
  *v = mxGetPr(a)[0];
  return true;
}

/* Truncates `v` toward zero into a 32-bit integer; false when `v` is not
   finite or the truncated value does not fit (the conversion would be
   undefined there). */
static inline bool gw_trunc_int32(double v, int32_t *out) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false; /* NaN fails too */
  *out = (int32_t)v;
  return true;
}

#endif

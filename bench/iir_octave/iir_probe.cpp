/*
 * iir_probe: a measuring plug-in for side_by_side.m. It splits the cost of a
 * miir_filter / miir_filtfilt call into its parts, all timed in the Octave
 * process on the caller's data:
 *
 *   y = iir_probe('alloc', n)              returns mxCreateDoubleMatrix(n, 1), untouched
 *   y = iir_probe('fill', n)               the same, every element written once
 *   y = iir_probe('ufill', n)              mxCreateUninitNumericMatrix(n, 1), every
 *                                          element written once (no zero-filling)
 *   t = iir_probe('kernel', f, x, reps)    mIIRfilter over all of x into a reused,
 *                                          already touched buffer, reps times;
 *                                          t(k) = seconds of call k
 *   t = iir_probe('kernel_fresh', f, x, reps)
 *                                          the same into a fresh mxCreateDoubleMatrix
 *                                          each time (released at once)
 *   t = iir_probe('filtfilt', f, x, reps)  mIIRfiltfilt (backward pass in place)
 *                                          into a reused, touched buffer
 *   t = iir_probe('twopass', f, x, reps)   the same two passes and reversals into
 *                                          reused, touched buffers
 *
 * f is a filter structure as miir_filter takes it (fields read by name, no
 * checks: this is a benchmark tool fed by side_by_side.m only). Every timed
 * call starts from the structure's histories, so repetitions do the same work.
 */
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "iir_filter.h"
#include "mex.h"

namespace {

double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

const double *field(const mxArray *s, const char *name) {
  const mxArray *f = mxGetField(s, 0, name);
  if (f == NULL || !mxIsDouble(f)) mexErrMsgTxt("iir_probe: bad filter structure");
  return mxGetPr(f);
}

iir_filter_t read_filter(const mxArray *s) {
  iir_filter_t f;
  memset(&f, 0, sizeof f);
  f.ntaps = (int32_t)field(s, "ntaps")[0];
  if (f.ntaps < 1 || f.ntaps > IIR_MAX_TAPS) mexErrMsgTxt("iir_probe: bad ntaps");
  const mxArray *a = mxGetField(s, 0, "a");
  const int32_t m = (int32_t)mxGetNumberOfElements(a);
  if (m < 1 || m > f.ntaps) mexErrMsgTxt("iir_probe: bad a");
  for (int32_t i = 0; i < m; i++) f.a[i] = mxGetPr(a)[i];
  for (int32_t i = 0; i < f.ntaps; i++) f.b[i] = field(s, "b")[i];
  f.gain = field(s, "gain")[0];
  return f;
}

void reverse(const double *from, double *to, int32_t n) {
  for (int32_t i = 0; i < n; ++i) to[i] = from[n - 1 - i];
}

} /* namespace */

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  char mode[32];
  if (nrhs < 2 || mxGetString(prhs[0], mode, sizeof mode) != 0)
    mexErrMsgTxt("iir_probe: mode string expected");

  if (strcmp(mode, "alloc") == 0 || strcmp(mode, "fill") == 0 || strcmp(mode, "ufill") == 0) {
    const mwSize n = (mwSize)mxGetScalar(prhs[1]);
    plhs[0] = mode[0] == 'u' ? mxCreateUninitNumericMatrix(n, 1, mxDOUBLE_CLASS, mxREAL)
                             : mxCreateDoubleMatrix(n, 1, mxREAL);
    if (mode[0] != 'a') {
      double *y = mxGetPr(plhs[0]);
      for (mwSize i = 0; i < n; ++i) y[i] = (double)i;
    }
    return;
  }

  if (nrhs != 4 || !mxIsStruct(prhs[1]) || !mxIsDouble(prhs[2]))
    mexErrMsgTxt("iir_probe: (mode, filter, x, reps) expected");
  const iir_filter_t f0 = read_filter(prhs[1]);
  const double *x = mxGetPr(prhs[2]);
  const int32_t n = (int32_t)mxGetNumberOfElements(prhs[2]);
  const int reps = (int)mxGetScalar(prhs[3]);
  plhs[0] = mxCreateDoubleMatrix(1, reps > 0 ? reps : 0, mxREAL);
  double *t = mxGetPr(plhs[0]);

  std::vector<double> y((size_t)n, 1.0), t1((size_t)n, 1.0), t2((size_t)n, 1.0);
  for (int r = 0; r < reps; ++r) {
    iir_filter_t f = f0;
    const double t0 = now();
    if (strcmp(mode, "kernel") == 0) {
      mIIRfilter(&f, x, y.data(), n);
    } else if (strcmp(mode, "kernel_fresh") == 0) {
      mxArray *out = mxCreateDoubleMatrix((mwSize)n, 1, mxREAL);
      mIIRfilter(&f, x, mxGetPr(out), n);
      mxDestroyArray(out);
    } else if (strcmp(mode, "filtfilt") == 0) {
      mIIRfiltfilt(&f, x, y.data(), n);
    } else if (strcmp(mode, "twopass") == 0) {
      mIIRfilter(&f, x, t1.data(), n);
      reverse(t1.data(), t2.data(), n);
      mIIRfilter(&f, t2.data(), t1.data(), n);
      reverse(t1.data(), y.data(), n);
    } else {
      mexErrMsgTxt("iir_probe: unknown mode");
    }
    t[r] = now() - t0;
  }
}

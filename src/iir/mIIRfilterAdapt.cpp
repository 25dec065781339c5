/* IIR filtering with one coefficient set per output sample.

   For output i (block position, every call starts at column 0), with
   n = ntaps - 1, two sums are accumulated separately, k rising, and
   subtracted once:
     num = 0 + sum_k (gain * a[k][i]) * x[i-k]      k = 0 .. n
     fb  = 0 + sum_k b[k][i] * y[i-k]               k = 1 .. n
     y[i] = num - fb */
#include "iir_filter.h"
#include "iir_history.h"

namespace {

typedef double column_set[IIR_ADAPT_MAX_NDATA];

/* Samples 0 .. count-1 (count <= n): terms before the block come from the
   histories. */
void adapt_head(const column_set *a, const column_set *b, double gain, const double *histin,
                const double *histout, const double *x, double *y, int32_t n, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    double num = 0.0;
    double fb = 0.0;
    for (int32_t k = 0; k <= n; ++k) {
      const int32_t j = i - k;
      num = num + (gain * a[k][i]) * (j >= 0 ? x[j] : histin[n + j]);
      if (k >= 1) fb = fb + b[k][i] * (j >= 0 ? y[j] : histout[n + j]);
    }
    y[i] = num - fb;
  }
}

/* Samples start .. ndata-1: every term lies inside the block. */
void adapt_tail(const column_set *__restrict a, const column_set *__restrict b, double gain,
                const double *__restrict x, double *__restrict y, int32_t n, int32_t start,
                int32_t ndata) {
  for (int32_t i = start; i < ndata; ++i) {
    double num = 0.0 + (gain * a[0][i]) * x[i];
    double fb = 0.0;
    for (int32_t k = 1; k <= n; ++k) {
      num = num + (gain * a[k][i]) * x[i - k];
      fb = fb + b[k][i] * y[i - k];
    }
    y[i] = num - fb;
  }
}

} /* namespace */

int32_t mIIRfilterAdapt(iir_adapt_filter_t *filter, const double *datain, double *dataout,
                        int32_t ndata) {
  const int32_t ntaps = filter->ntaps;
  if (ntaps < 1 || ntaps > IIR_MAX_TAPS || ndata > IIR_ADAPT_MAX_NDATA)
    return IIR_FAILED; /* would run past the coefficient columns */

  if (ndata > 0) {
    const int32_t n = ntaps - 1;
    const int32_t head = ndata < n ? ndata : n;
    adapt_head(filter->a, filter->b, filter->gain, filter->histin, filter->histout, datain, dataout,
               n, head);
    adapt_tail(filter->a, filter->b, filter->gain, datain, dataout, n, head, ndata);
    if (n > 0) {
      iir_detail::roll_history(filter->histin, datain, n, ndata);
      iir_detail::roll_history(filter->histout, dataout, n, ndata);
    }
  }
  for (int32_t i = 0; i < IIR_ADAPT_MAX_NDATA; ++i) filter->b[0][i] = 1.0;
  return IIR_OK;
}

/* Single-pass IIR filtering of one block of a stream.

   Every output is one running sum s, built with the numerator and feedback
   terms interleaved and k rising:
     s = 0
     for k = 0 .. n:  s = s + (gain*a[k]) * x[i-k];  s = s - b[k] * y[i-k]
   with b[0] = 0 during the filtering, so the k = 0 feedback term is
   0 * (the running sum itself). That term is kept: it turns an infinite first
   numerator term into NaN, and 0 + (-0) gives +0, exactly as written.

   Speed: every output depends on the previous one through two dependent adds
   per tap, so the loop is latency bound. The loop for samples n onwards is
   instantiated per tap count (the tap loop unrolled) and carries the newest
   output in a register instead of reading it back from dataout; older outputs
   are long finished by the time they are loaded. gain * a[k] is formed once per
   call (the same product every term would form), and with a gain of exactly
   1 the coefficients are used directly, without a product or a copy. */
#include "iir_filter.h"
#include "iir_history.h"

#include <array>
#include <utility>

namespace {

/* Samples 0 .. count-1 of a block (count <= n): terms reaching before the
   block are taken from the histories. */
void filter_head(const double *ga, const double *b, const double *histin, const double *histout,
                 const double *x, double *y, int32_t n, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    double s = 0.0;
    for (int32_t k = 0; k <= n; ++k) {
      const int32_t j = i - k;
      const double xv = j >= 0 ? x[j] : histin[n + j];
      s = s + ga[k] * xv;
      const double yv = k == 0 ? s : (j >= 0 ? y[j] : histout[n + j]);
      s = s - b[k] * yv;
    }
    y[i] = s;
  }
}

/* Samples start .. ndata-1 (start = n >= 1, or 0 when N = 1): every term lies
   inside the block. b[0] is 0 here. */
template <int N>
void filter_tail(const double *__restrict ga, const double *__restrict b,
                 const double *__restrict x, double *__restrict y, int32_t start, int32_t ndata) {
  constexpr int n = N - 1;
  if constexpr (N == 1) {
    for (int32_t i = start; i < ndata; ++i) {
      double s = 0.0 + ga[0] * x[i];
      s = s - b[0] * s;
      y[i] = s;
    }
  } else {
    double y1 = y[start - 1]; /* newest output, kept in a register */
    for (int32_t i = start; i < ndata; ++i) {
      double s = 0.0 + ga[0] * x[i];
      s = s - b[0] * s;
      s = s + ga[1] * x[i - 1];
      s = s - b[1] * y1;
#pragma GCC unroll 40
      for (int k = 2; k <= n; ++k) {
        s = s + ga[k] * x[i - k];
        s = s - b[k] * y[i - k];
      }
      y[i] = s;
      y1 = s;
    }
  }
}

using tail_fn = void (*)(const double *, const double *, const double *, double *, int32_t,
                         int32_t);

template <int... I>
constexpr std::array<tail_fn, sizeof...(I)> make_tails(std::integer_sequence<int, I...>) {
  return {{&filter_tail<I + 1>...}};
}

/* kTails[ntaps - 1] filters with ntaps taps. */
constexpr std::array<tail_fn, IIR_MAX_TAPS> kTails =
    make_tails(std::make_integer_sequence<int, IIR_MAX_TAPS>{});

} /* namespace */

int32_t mIIRfilter(iir_filter_t *filter, const double *datain, double *dataout, int32_t ndata) {
  const int32_t ntaps = filter->ntaps;
  if (ntaps > IIR_MAX_TAPS) return IIR_FAILED; /* would run past the coefficient arrays */

  filter->b[0] = 0.0;
  if (ntaps < 1) {
    for (int32_t i = 0; i < ndata; ++i) dataout[i] = 0.0;
  } else if (ndata > 0) {
    const int32_t n = ntaps - 1;
    double scaled[IIR_MAX_TAPS];
    const double *ga = filter->a;
    if (filter->gain != 1.0) { /* NaN included */
      for (int32_t k = 0; k <= n; ++k) scaled[k] = filter->gain * filter->a[k];
      ga = scaled;
    }
    const int32_t head = ndata < n ? ndata : n;
    filter_head(ga, filter->b, filter->histin, filter->histout, datain, dataout, n, head);
    if (ndata > head) kTails[static_cast<size_t>(n)](ga, filter->b, datain, dataout, head, ndata);
    if (n > 0) {
      iir_detail::roll_history(filter->histin, datain, n, ndata);
      iir_detail::roll_history(filter->histout, dataout, n, ndata);
    }
  }
  filter->b[0] = 1.0;
  return IIR_OK;
}

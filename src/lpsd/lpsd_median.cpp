/*
 * The medians of the LPSD cores (lpsd_job.h): each frequency's segments
 * summed as the mean's sums sum them, their parts kept, then the median of
 * each pair's values.  Each frequency depends only on the data, its plan
 * entries and the window of its length, so the bits do not depend on the
 * thread that computes it.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include <math.h>
#include <string.h>

#include <algorithm>

#include "lpsd_job.h"
#include "lpsd_stats.h"
#include "lpsd_sums.h"

namespace {

/* The median of v[0..n-1] (n >= 1; v is reordered): the middle value, or
   the mean of the two middle values for an even n; NaN when one is NaN. */
double median_of(double *v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (v[i] != v[i]) return NAN;
  const size_t h = n / 2;
  std::nth_element(v, v + h, v + n);
  const double hi = v[h];
  if (n % 2 == 1) return hi;
  const double lo = *std::max_element(v, v + h);
  return lo / 2.0 + hi / 2.0;
}

/* The work of one frequency: the job, the worker, the segments. */
struct Bin {
  const lpsd_cross_job *job;
  lpsd_median_worker *ws;
  int32_t nseg;
  double shape; /* of the periodograms (lpsd_periodogram_shape) */
};

/* The medians of the pair of channels a and c (a <= c) into *re and *im
   (im 0 for a = c), from the parts of nseg segments in ws->seg. */
void pair_medians(const Bin &b, int32_t a, int32_t c, double *re, double *im) {
  const size_t ns = (size_t)b.nseg, nch = (size_t)b.job->nch;
  const double *ra = b.ws->seg + (size_t)a * ns, *ia = b.ws->seg + (nch + (size_t)a) * ns;
  const double *rc = b.ws->seg + (size_t)c * ns, *ic = b.ws->seg + (nch + (size_t)c) * ns;
  double *v = b.ws->vals, *w = b.ws->vals + ns;
  const double bias = lpsd_median_bias_shape((double)ns, b.shape);
  if (a == c) {
    for (size_t i = 0; i < ns; ++i) {
      const double mag = sqrt(ra[i] * ra[i] + ia[i] * ia[i]);
      v[i] = mag * mag;
    }
    *re = median_of(v, ns) / bias;
    *im = 0.0;
    return;
  }
  for (size_t i = 0; i < ns; ++i) {
    v[i] = ra[i] * rc[i] + ia[i] * ic[i];
    w[i] = ia[i] * rc[i] - ra[i] * ic[i];
  }
  *re = median_of(v, ns) / bias;
  *im = median_of(w, ns) / bias;
}

/* The results of frequency j from the parts in ws->seg: each median
   scaled as a sum over one segment, nav the true count. */
void put_medians(const Bin &b, int32_t j, double gain, double ws1, double ws2) {
  const lpsd_cross_job *job = b.job;
  lpsd_cross_put_common(job, j, b.nseg, ws1, ws2, gain);
  double re, im;
  if (job->pairs.n > 0) {
    for (int32_t p = 0; p < job->pairs.n; ++p) {
      const int32_t a = job->pairs.ab[2 * p], c = job->pairs.ab[2 * p + 1];
      pair_medians(b, a < c ? a : c, a < c ? c : a, &re, &im);
      lpsd_cross_put(job, j, a, c, p, re, im, 1, ws1, ws2);
    }
    return;
  }
  for (int32_t a = 0; a < job->nch; ++a)
    for (int32_t c = a; c < job->nch; ++c) {
      pair_medians(b, a, c, &re, &im);
      lpsd_cross_put(job, j, a, c, 0, re, im, 1, ws1, ws2);
    }
}

/* lpsd_long_bins' results: the parts are in ws->seg. */
void long_result(void *ctx, int32_t j, int32_t, const double *, double gain, double ws1,
                 double ws2) {
  Bin *b = (Bin *)ctx;
  b->shape = b->ws->one.shape;
  put_medians(*b, j, gain, ws1, ws2);
}

/* Frequency j: the parts of its segments, then the medians.  Returns 0,
   -1 when makewin refuses, or LPSD_STOPPED. */
int median_bin(const lpsd_cross_job *job, lpsd_median_worker *ws, const lpsd_sums_kernels *k,
               int32_t j) {
  const lpsd_job *b = &job->base;
  const int32_t nfft0 = (int32_t)lpsd_segment_length(b->L[j]);
  Bin bin = {job, ws, lpsd_segments(nfft0, b->nx, b->overlap), 1.0};
  const size_t ns = (size_t)bin.nseg, nch = (size_t)job->nch;
  const double step = lpsd_step(nfft0, b->overlap);
  if (lpsd_is_long(b, &ws->one, j)) {
    const lpsd_block_data d = {b->x,  (size_t)b->nx, NULL,       (size_t)b->nx, job->nch,
                               nfft0, step,          b->detrend, NULL};
    ws->one.keep = ws->seg;
    const int rc = lpsd_long_bins(b, &ws->one, j, 1, &d, bin.nseg, NULL, long_result, (void *)&bin);
    ws->one.keep = NULL;
    return rc;
  }
  const int32_t nfft = lpsd_bin_setup(b, &ws->one, j, ws->one.sk, ws->one.ck);
  if (nfft == 0) return -1;
  lpsd_gain_sums gs;
  double tone = 1.0;
  const double gain = lpsd_bin_gain(b, &ws->one, nfft, ws->one.sk, ws->one.ck, &gs, &tone);
  const bool tapered = lpsd_job_tapered(b) != 0;
  /* the shape of the periodograms: the kernels' moments less the trend's */
  lpsd_gain_sums gm;
  if (tapered) {
    gm = gs;
  } else {
    memset(&gm, 0, sizeof gm);
    if (b->detrend) lpsd_detrend_gain_part(ws->one.sk, ws->one.ck, 0, nfft, nfft, b->detrend, &gm);
  }
  gm.cc = gm.ss = gm.cs = 0.0;
  lpsd_kernel_moments_part(ws->one.sk, ws->one.ck, nfft, &gm);
  bin.shape = lpsd_periodogram_shape(&gm, nfft, b->detrend, tapered);
  for (size_t c = 0; c < nch; ++c) {
    const double *x = b->x + c * (size_t)b->nx;
    double *re = ws->seg + c * ns, *im = ws->seg + (nch + c) * ns;
    for (int32_t i0 = 0; i0 < bin.nseg; i0 += 8) {
      double r8[8], i8[8];
      const int32_t n = tapered
                            ? lpsd_tapered_group(k, x, nfft, bin.nseg, step, b->detrend, i0,
                                                 ws->one.wbuf, ws->one.sk, ws->one.ck, &gs, r8, i8)
                            : lpsd_detrended_group(k, x, nfft, bin.nseg, step, b->detrend, i0,
                                                   ws->one.sk, ws->one.ck, r8, i8);
      memcpy(re + i0, r8, (size_t)n * sizeof(double));
      memcpy(im + i0, i8, (size_t)n * sizeof(double));
    }
  }
  if (b->tone) b->tone[j] = tone;
  put_medians(bin, j, gain, ws->one.w.ws, ws->one.w.ws2);
  return 0;
}

} /* namespace */

size_t lpsd_median_doubles(int32_t nch, int64_t most) {
  const double n = (2.0 * (double)(nch > 0 ? nch : 1) + 2.0) * (double)(most > 0 ? most : 1);
  if (n > (double)(SIZE_MAX / 16)) return 0;
  return (size_t)n;
}

int lpsd_median_bins(const lpsd_cross_job *job, lpsd_median_worker *ws, int32_t j0, int32_t j1) {
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(LPSD_SUMS_AUTO, &k);
  for (int32_t j = j0; j < j1; ++j) {
    if (lpsd_stop_check(ws->one.stop, ws->one.caller)) return LPSD_STOPPED;
    const int rc = median_bin(job, ws, &k, j);
    if (rc != 0) return rc;
    if (ws->one.stop && !lpsd_is_long(&job->base, &ws->one, j))
      lpsd_stop_add(ws->one.stop, lpsd_bin_cost(&job->base, j, job->nch));
  }
  return 0;
}

/*
 * The multi-channel work of the LPSD cores (lpsd_job.h).  As in the single-channel
 * core, each frequency depends only on the data, its plan entries and the
 * window of its length, so frequencies can be computed in any order and on
 * any thread with the same bits.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd_job.h"
#include "lpsd_sums.h"

namespace {

size_t padded(int32_t nch) { return (size_t)nch + (size_t)(nch % 2); }

/* Whether frequencies share passes: for eight channels or more, whose
   data (8 MB a channel at nx = 1e6) no longer stay in the last-level cache
   from one frequency to the next.  Fewer channels are read at the cache's
   speed anyway, and their pieces of segments (one segment's chains only)
   would run at the latency of an add. */
bool grouped(int32_t nch) { return padded(nch) >= 8; }

/* Samples of the channels side by side read per chunk of a pass: about
   512 KB, which stays in the second- or last-level cache while every
   frequency of the group takes its part; without groups, all data in one
   chunk. */
size_t pass_chunk(int32_t nch, int32_t nx) {
  if (!grouped(nch)) return nx > 0 ? (size_t)nx : 1;
  const size_t c = 65536 / padded(nch);
  return c < 256 ? 256 : c;
}

/* The pairs of the job's products, or null for every pair. */
const lpsd_pairs *pairs_of(const lpsd_cross_job *job) {
  return job->pairs.n > 0 ? &job->pairs : NULL;
}

/* The results of frequency j from its cross sums: the scaling of the
   single-channel core (lpsd_scale) on each part of each sum; entry (b, a)
   is the conjugate of (a, b).  With pairs, result p of frequency j at
   j + nf * p. */
void write_results(const lpsd_cross_job *job, int32_t j, int32_t nseg, double ws1, double ws2,
                   double gain, const double *acc) {
  lpsd_cross_put_common(job, j, nseg, ws1, ws2, gain);
  const size_t nch = (size_t)job->nch, nn = nch * nch;
  if (job->pairs.n > 0) {
    const size_t np = (size_t)job->pairs.n;
    for (size_t p = 0; p < np; ++p)
      lpsd_cross_put(job, j, job->pairs.ab[2 * p], job->pairs.ab[2 * p + 1], (int32_t)p, acc[p],
                     acc[np + p], nseg, ws1, ws2);
    return;
  }
  for (size_t a = 0; a < nch; ++a)
    for (size_t c = a; c < nch; ++c)
      lpsd_cross_put(job, j, (int32_t)a, (int32_t)c, 0, acc[a * nch + c], acc[nn + a * nch + c],
                     nseg, ws1, ws2);
}

/* Frequency j, whose segments are longer than a block, alone: the
   blocked sums of the channels as the job holds them. */
void cross_result(void *ctx, int32_t j, int32_t nseg, const double *acc, double gain, double ws1,
                  double ws2) {
  write_results((const lpsd_cross_job *)ctx, j, nseg, ws1, ws2, gain, acc);
}

/* Frequency j, whose segments are longer than a block, with the ones
   after it (up to j1) of the same length: the blocked sums of the
   channels as the job holds them.  Returns the first frequency after
   them, -1 when makewin refuses, or LPSD_STOPPED. */
int32_t long_ones(const lpsd_cross_job *job, lpsd_cross_worker *ws, int32_t j, int32_t j1) {
  const lpsd_job *b = &job->base;
  const int32_t nfft = (int32_t)lpsd_segment_length(b->L[j]);
  const int32_t nseg = lpsd_segments(nfft, b->nx, b->overlap);
  const lpsd_block_data d = {
      job->xt ? NULL : b->x,       (size_t)b->nx, job->xt,      (size_t)b->nx, job->nch, nfft,
      lpsd_step(nfft, b->overlap), b->detrend,    pairs_of(job)};
  const int32_t q = lpsd_long_count(b, &ws->one, j, j1);
  const int rc = lpsd_long_bins(b, &ws->one, j, q, &d, nseg, ws->acc, cross_result, (void *)job);
  return rc != 0 ? rc : j + q;
}

/* A group from frequency j on (at most j1 - j frequencies): kernels into
   the worker's own pair, then the pool, one pass, results.  Returns
   the first frequency after the group, -1 when makewin refuses, or
   LPSD_STOPPED. */
int32_t group(const lpsd_cross_job *job, lpsd_cross_worker *ws, int32_t j, int32_t j1) {
  const lpsd_job *b = &job->base;
  const size_t nacc = lpsd_pairs_doubles(job->nch, pairs_of(job)), npad = padded(job->nch);
  lpsd_pass_freq fr[LPSD_CROSS_GROUP];
  double ws1[LPSD_CROSS_GROUP], ws2[LPSD_CROSS_GROUP], gain[LPSD_CROSS_GROUP];
  int32_t n = 0;
  size_t used = 0;
  for (; j + n < j1 && n < LPSD_CROSS_GROUP; ++n) {
    /* The first frequency's kernels go into the worker's own pair, the
       others' into the pool; segments longer than a block go alone. */
    if (lpsd_is_long(b, &ws->one, j + n)) {
      if (n > 0) break;
      return long_ones(job, ws, j, j1);
    }
    double *sk = ws->one.sk, *ck = ws->one.ck;
    if (n > 0) {
      const size_t nfft = (size_t)lpsd_segment_length(b->L[j + n]);
      if (2 * nfft > ws->npool - used) break;
      sk = ws->pool + used;
      ck = ws->pool + used + nfft;
      used += 2 * nfft;
    }
    const int32_t nfft = lpsd_bin_setup(b, &ws->one, j + n, sk, ck);
    fr[n].sk = sk;
    fr[n].ck = ck;
    if (nfft == 0) return -1;
    fr[n].nfft = nfft;
    fr[n].nseg = b->nx / nfft;
    fr[n].acc = ws->acc + (size_t)n * nacc;
    fr[n].lanes = ws->lanes + (size_t)n * 2 * npad;
    fr[n].pos = 0;
    ws1[n] = ws->one.w.ws;
    ws2[n] = ws->one.w.ws2;
    lpsd_gain_sums gs;
    double tone = 1.0;
    gain[n] = lpsd_bin_gain(b, &ws->one, nfft, sk, ck, &gs, &tone);
    if (b->tone) b->tone[j + n] = tone;
  }
  /* A frequency alone gains nothing from chunks: whole segments only. */
  const size_t chunk = n > 1 ? pass_chunk(job->nch, b->nx) : (size_t)b->nx;
  lpsd_cross_sums_pass(job->xt, (size_t)b->nx, job->nch, fr, n, chunk, ws->parts, LPSD_SUMS_AUTO,
                       pairs_of(job));
  for (int32_t g = 0; g < n; ++g) {
    write_results(job, j + g, fr[g].nseg, ws1[g], ws2[g], gain[g], fr[g].acc);
    if (ws->one.stop) lpsd_stop_add(ws->one.stop, lpsd_bin_cost(b, j + g, job->nch));
  }
  return j + n;
}

} /* namespace */

void lpsd_cross_put_common(const lpsd_cross_job *job, int32_t j, int32_t nseg, double ws1,
                           double ws2, double gain) {
  job->enbw[j] = lpsd_enbw(job->base.fs, ws1, ws2);
  if (job->base.nav) job->base.nav[j] = (double)nseg;
  if (job->base.gain) job->base.gain[j] = gain;
}

void lpsd_cross_put(const lpsd_cross_job *job, int32_t j, int32_t a, int32_t c, int32_t p,
                    double re, double im, int32_t nseg, double ws1, double ws2) {
  const double fsd = job->base.fs;
  const size_t nf = (size_t)job->base.nf, nch = (size_t)job->nch;
  if (job->pairs.n > 0) {
    const size_t at = (size_t)j + nf * (size_t)p;
    lpsd_scale(re, nseg, fsd, ws1, ws2, &job->S_re[at], &job->Sxx_re[at]);
    if (job->S_im == NULL) return;
    if (a == c) {
      job->S_im[at] = job->Sxx_im[at] = 0.0;
      return;
    }
    double Si, Sxi;
    lpsd_scale(im, nseg, fsd, ws1, ws2, &Si, &Sxi);
    job->S_im[at] = a < c ? Si : -Si;
    job->Sxx_im[at] = a < c ? Sxi : -Sxi;
    return;
  }
  double Sr, Sxr;
  lpsd_scale(re, nseg, fsd, ws1, ws2, &Sr, &Sxr);
  const size_t up = (size_t)j + nf * ((size_t)a + nch * (size_t)c),
               low = (size_t)j + nf * ((size_t)c + nch * (size_t)a);
  job->Sxx_re[up] = Sxr;
  job->S_re[up] = Sr;
  if (c == a) {
    if (job->S_im) {
      job->Sxx_im[up] = 0.0;
      job->S_im[up] = 0.0;
    }
    return;
  }
  double Si, Sxi;
  lpsd_scale(im, nseg, fsd, ws1, ws2, &Si, &Sxi);
  job->Sxx_im[up] = Sxi;
  job->S_im[up] = Si;
  job->Sxx_re[low] = Sxr;
  job->S_re[low] = Sr;
  job->Sxx_im[low] = -Sxi;
  job->S_im[low] = -Si;
}

size_t lpsd_cross_parts_doubles(int32_t nch, int32_t nmax, int side_by_side) {
  const size_t nc = nch > 0 ? (size_t)nch : 1;
  if (!side_by_side) return 16 * nc;
  return 16 * nc + LPSD_CROSS_GROUP * 2 * padded(nch) + (grouped(nch) ? 2 * (size_t)nmax : 0);
}

size_t lpsd_cross_acc_doubles(int32_t nch, int side_by_side, const lpsd_pairs *pairs) {
  const size_t n = lpsd_pairs_doubles(nch > 0 ? nch : 1, pairs);
  return (side_by_side ? LPSD_CROSS_GROUP : 1) * n;
}

int32_t lpsd_cross_chunk_size(int32_t nf, int32_t nworkers, int32_t nch, int side_by_side) {
  const int32_t c = lpsd_chunk_size(nf, nworkers);
  return side_by_side && grouped(nch) && c < 2 ? 2 : c;
}

void lpsd_cross_worker_init(lpsd_cross_worker *ws, int32_t nch, int32_t nmax, int side_by_side,
                            double *parts_block, double *acc_block) {
  const size_t nc = nch > 0 ? (size_t)nch : 1;
  ws->parts = parts_block;
  ws->acc = acc_block;
  ws->lanes = side_by_side ? parts_block + 16 * nc : NULL;
  ws->pool = side_by_side ? ws->lanes + LPSD_CROSS_GROUP * 2 * padded(nch) : NULL;
  ws->npool = side_by_side && grouped(nch) ? 2 * (size_t)nmax : 0;
}

int lpsd_cross_bins(const lpsd_cross_job *job, lpsd_cross_worker *ws, int32_t j0, int32_t j1) {
  if (job->xt) {
    for (int32_t j = j0; j < j1;) {
      if (lpsd_stop_check(ws->one.stop, ws->one.caller)) return LPSD_STOPPED;
      j = group(job, ws, j, j1);
      if (j < 0) return j;
    }
    return 0;
  }
  const lpsd_job *b = &job->base;
  for (int32_t j = j0; j < j1; ++j) {
    if (lpsd_stop_check(ws->one.stop, ws->one.caller)) return LPSD_STOPPED;
    if (lpsd_is_long(b, &ws->one, j)) {
      const int32_t next = long_ones(job, ws, j, j1);
      if (next < 0) return next;
      j = next - 1;
      continue;
    }
    const int32_t nfft = lpsd_bin_setup(b, &ws->one, j, ws->one.sk, ws->one.ck);
    if (nfft == 0) return -1;
    const int32_t nseg = lpsd_segments(nfft, b->nx, b->overlap);
    lpsd_gain_sums gs;
    double tone = 1.0;
    const double gain = lpsd_bin_gain(b, &ws->one, nfft, ws->one.sk, ws->one.ck, &gs, &tone);
    const double step = lpsd_step(nfft, b->overlap);
    if (lpsd_job_tapered(b))
      lpsd_segment_cross_sums_tapered(b->x, (size_t)b->nx, job->nch, nfft, nseg, step, b->detrend,
                                      ws->one.wbuf, ws->one.sk, ws->one.ck, &gs, ws->parts, ws->acc,
                                      LPSD_SUMS_AUTO, pairs_of(job));
    else if (lpsd_job_options(b))
      lpsd_segment_cross_sums_detrended(b->x, (size_t)b->nx, job->nch, nfft, nseg, step, b->detrend,
                                        ws->one.sk, ws->one.ck, ws->parts, ws->acc, LPSD_SUMS_AUTO,
                                        pairs_of(job));
    else
      lpsd_segment_cross_sums(b->x, (size_t)b->nx, job->nch, nfft, nseg, ws->one.sk, ws->one.ck,
                              ws->parts, ws->acc, LPSD_SUMS_AUTO, pairs_of(job));
    if (b->tone) b->tone[j] = tone;
    write_results(job, j, nseg, ws->one.w.ws, ws->one.w.ws2, gain, ws->acc);
    if (ws->one.stop) lpsd_stop_add(ws->one.stop, lpsd_bin_cost(b, j, job->nch));
  }
  return 0;
}

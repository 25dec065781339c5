/*
 * The job and the one-channel work of the LPSD cores (lpsd_job.h).  Each
 * frequency depends only on the data, its own plan entries and the window
 * of its length, so frequencies can be computed in any order and on any
 * thread with the same bits.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd_job.h"

#include <string.h>

#include <chrono>

#include "lpsd_fast.h"
#include "lpsd_sums.h"
#include "lpsd_testing.h"
#include "specwin_internal.h"

namespace {

/* 2pi as a double, the constant of the phase step. */
const double kTwoPi = 6.283185307179586;

/* The results of one frequency of the blocked sums, one channel. */
void one_result(void *ctx, int32_t j, int32_t nseg, const double *acc, double gain, double ws1,
                double ws2) {
  // The tone share is not written here, because lpsd_long_bins stores it itself before it calls
  // this.
  const lpsd_job *job = (const lpsd_job *)ctx;
  if (job->nav) job->nav[j] = (double)nseg;
  if (job->gain) job->gain[j] = gain;
  job->enbw[j] = lpsd_enbw(job->fs, ws1, ws2);
  lpsd_scale(acc[0], nseg, job->fs, ws1, ws2, &job->S[j], &job->Sxx[j]);
}

} /* namespace */

// Clears the whole record first, so the result pointers, detrend, overlap, fast and taper start as
// null or zero. A caller has to set them after this call, since values set before it are lost.
int lpsd_job_setup(lpsd_job *job, const double *x, const double *m, const double *L, int32_t nx,
                   int32_t nf, int32_t fs, int32_t wintype, double psll) {
  memset(job, 0, sizeof *job);
  specwin *p = &job->props;
  job->win_no = set_window(&p->win_alpha, wintype, psll, p->name, &p->psll, &p->rov, &p->nenbw,
                           &p->w3db, &p->flatness);
  // Results below -9 count as a refusal. The job then keeps its null data and plan pointers and
  // must not be run.
  if (job->win_no < -9) return -1;
  job->x = x;
  job->m = m;
  job->L = L;
  job->nx = nx;
  job->nf = nf;
  job->fs = (double)fs;
  return 0;
}

void lpsd_worker_init(lpsd_worker *ws, const lpsd_job *job, const lpsd_geometry *g, double *sk,
                      double *ck, double *wbuf, double *state) {
  ws->sk = sk;
  ws->ck = ck;
  ws->wbuf = wbuf;
  // A private copy of the window properties: making a window writes nfft and the window sums into
  // this record, while the job is shared by the workers and must stay unchanged.
  ws->w = job->props;
  ws->w.win = NULL;
  // Segment lengths are at least 1, so 0 matches none of them and the first lpsd_bin_setup makes a
  // window.
  ws->have = 0;
  ws->state = state;
  ws->pool = NULL;
  ws->g = *g;
  ws->stop = NULL;
  ws->caller = 0;
  ws->keep = NULL;
  ws->shape = 1.0;
}

namespace {

// The steady clock does not jump when the system time is set, so differences of two readings are
// true intervals.
int64_t now_ns(void) {
  return (int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} /* namespace */

void lpsd_stop_init(lpsd_stop *s, const lpsd_poll *p, double total) {
  s->poll = *p;
  // An interval of 0 means the default of 50000 microseconds, and a negative one polls at every
  // check. The widening to 64 bits comes before the multiplication, as a large count of
  // microseconds times 1000 would overflow 32 bits.
  const int32_t us = p->interval_us == 0 ? 50000 : p->interval_us;
  s->interval_ns = us < 0 ? -1 : (int64_t)us * 1000;
  s->last_ns = now_ns();
  s->stop.store(0, std::memory_order_relaxed);
  s->done.store(0, std::memory_order_relaxed);
  s->total = total;
}

// Only the thread with caller set runs the callbacks and touches last_ns, which is why last_ns
// needs no atomic. The other threads just read the flag. Once the flag is set it stays set and the
// callbacks are no longer called.
int lpsd_stop_check(lpsd_stop *s, int caller) {
  if (s == NULL) return 0;
  if (caller && s->stop.load(std::memory_order_relaxed) == 0) {
    const int64_t t = s->interval_ns < 0 ? 0 : now_ns();
    if (s->interval_ns < 0 || t - s->last_ns >= s->interval_ns) {
      s->last_ns = t;
      if (s->poll.progress != NULL) {
        const double d = (double)s->done.load(std::memory_order_relaxed);
        // The units are estimates, so the count can pass the total: the fraction is capped at 1,
        // and a total of 0 reports 0.
        s->poll.progress(s->poll.ctx, s->total > 0.0 ? (d < s->total ? d / s->total : 1.0) : 0.0);
      }
      if (s->poll.fn != NULL && s->poll.fn(s->poll.ctx) != 0)
        s->stop.store(1, std::memory_order_relaxed);
    }
  }
  return s->stop.load(std::memory_order_relaxed);
}

namespace {

/* Progress units of a kernel sample (a sine and a cosine) and of a window
   sample, against one multiply-add of the segment sums. */
const double kKernelUnits = 16.0;
const double kWindowUnits = 40.0;

} /* namespace */

// Example: nfft 1000, 10 segments and one channel cost 1000 * (16 + 40 + 10) = 66000 units when
// the window is new, and 1000 * (16 + 10) = 26000 when the frequency before has the same length.
double lpsd_bin_cost(const lpsd_job *job, int32_t j, int32_t nch) {
  const double nfft = lpsd_segment_length(job->L[j]);
  const double nseg = (double)lpsd_segments((int32_t)nfft, job->nx, job->overlap);
  const bool remade = j == 0 || lpsd_segment_length(job->L[j - 1]) != nfft;
  return nfft * (kKernelUnits + (remade ? kWindowUnits : 0.0) + nseg * (double)nch);
}

double lpsd_plan_cost(const lpsd_job *job, int32_t nch) {
  double total = 0.0;
  for (int32_t j = 0; j < job->nf; ++j) total += lpsd_bin_cost(job, j, nch);
  return total;
}

// Counts the frequencies from j on that share one length and whose segments together fit the run.
// With a run of 64 and 20 segments each, q is 3, since 3 * 20 = 60 fits and 80 does not. A
// frequency with more segments than the run still gets q = 1. The product is taken in 64 bits so
// that it cannot overflow.
int32_t lpsd_long_count(const lpsd_job *job, const lpsd_worker *ws, int32_t j, int32_t j1) {
  const double nfft = lpsd_segment_length(job->L[j]);
  const int64_t nseg = lpsd_segments((int32_t)nfft, job->nx, job->overlap);
  int32_t q = 1;
  while (j + q < j1 && q < LPSD_LONG_SHARE && lpsd_segment_length(job->L[j + q]) == nfft &&
         (int64_t)(q + 1) * nseg <= (int64_t)ws->g.run)
    ++q;
  return q;
}

int lpsd_long_bins(const lpsd_job *job, lpsd_worker *ws, int32_t j, int32_t q,
                   const lpsd_block_data *d, int32_t nseg, double *acc, lpsd_long_result_fn done,
                   void *ctx) {
  const int32_t nfft = d->nfft, B = ws->g.block, P = ws->g.run;
  const size_t stride = lpsd_block_stride(d->nch), nacc = lpsd_pairs_doubles(d->nch, d->pairs);
  ws->have = 0; /* wbuf holds parts of windows from here on */
  double phi[LPSD_LONG_SHARE];
  lpsd_gain_sums gs[LPSD_LONG_SHARE];
  for (int32_t f = 0; f < q; ++f) {
    // The same expression, in the same order, as in lpsd_bin_setup, so both paths give the kernels
    // an identical phase step. It divides by the planned length L, not by the rounded nfft.
    phi[f] = (kTwoPi * job->m[j + f]) / job->L[j + f];
    memset(&gs[f], 0, sizeof gs[f]);
  }
  const bool tapered = lpsd_job_tapered(job) != 0;
  /* The running sums of frequency f after those of the ones before it; a
     frequency of more segments than a run (q = 1) goes run by run. */
  double *re = ws->state, *im = re + stride * (size_t)P;
  // The state is cut into consecutive areas of P segments each. The last two, sa and sb, are used
  // only with tapered trends.
  double *mu = im + stride * (size_t)P, *b = mu + stride * (size_t)P;
  double *sa = b + stride * (size_t)P, *sb = sa + stride * (size_t)P;
  ws->w.nfft = nfft;
  ws->w.win = NULL;
  double *keep = q == 1 ? ws->keep : NULL;
  // With q = 1 the products of successive runs add up in acc, so it is cleared once, before the
  // first run. With q > 1 it is cleared for each frequency at the end instead.
  if (q == 1 && keep == NULL) memset(acc, 0, nacc * sizeof(double));
  /* Progress: the frequencies' work spread evenly over their blocks. */
  double units = 0.0;
  if (ws->stop) {
    for (int32_t f = 0; f < q; ++f) units += lpsd_bin_cost(job, j + f, d->nch);
    // Each run passes over all nfft kernel samples again, so the cost is divided by nfft times the
    // number of runs. With 100 segments and a run of 64 there are 2 runs, and the additions of
    // units * n come to the full cost, apart from rounding down.
    units /= (double)nfft * (double)((nseg + P - 1) / P);
  }
  // With q > 1 all segments fit one run, so this loop makes a single pass and re and im still hold
  // every frequency's sums afterwards. Several passes occur only with q = 1.
  for (int32_t s0 = 0; s0 < nseg; s0 += P) {
    const int32_t s1 = nseg - s0 < P ? nseg : s0 + P;
    // Frequencies are packed by the segments of this run, not by P: frequency f starts at per * f.
    // This fits because q * nseg is at most P when q > 1.
    const size_t per = stride * (size_t)(s1 - s0);
    memset(re, 0, per * (size_t)q * sizeof(double));
    memset(im, 0, per * (size_t)q * sizeof(double));
    /* The trends depend on the data and the segments alone: one set for
       every frequency of the same length. */
    if (tapered) {
      lpsd_block_references(d, s0, s1, mu, b);
      memset(sa, 0, per * sizeof(double));
      memset(sb, 0, per * sizeof(double));
    } else if (d->detrend) {
      lpsd_block_trends(d, s0, s1, mu, b, LPSD_SUMS_AUTO);
    }
    // The window is made again in each run, so its sums restart here and are carried through the
    // blocks of that run only.
    specwin_sums sums = {0.0, 0.0};
    for (int32_t k0 = 0; k0 < nfft; k0 += B) {
      // A stop here leaves before done is called, so none of the q frequencies gets a result.
      if (lpsd_stop_check(ws->stop, ws->caller)) return LPSD_STOPPED;
      const int32_t n = nfft - k0 < B ? nfft - k0 : B;
      const int32_t made = job->fast
                               ? lpsd_fast_window_part(&ws->w, job->win_no, k0, k0 + n, ws->wbuf,
                                                       &sums, lpsd_fast_path())
                               : makewin_part(&ws->w, job->win_no, k0, k0 + n, ws->wbuf, &sums);
      if (made != 0) return -1;
      for (int32_t f = 0; f < q; ++f) {
        if (job->fast)
          lpsd_fast_kernels_part(ws->wbuf, k0, n, phi[f], ws->sk, ws->ck, lpsd_fast_path());
        else
          lpsd_kernels_part(ws->wbuf, k0, n, phi[f], ws->sk, ws->ck);
        // The gain sums depend on the window and kernels, not on the segments, so they are
        // gathered in the first run alone; adding them again in later runs would count them more
        // than once.
        if (s0 == 0 && tapered)
          lpsd_taper_sums_part(ws->wbuf, ws->sk, ws->ck, k0, n, nfft, job->detrend, &gs[f]);
        else if (s0 == 0 && job->detrend)
          lpsd_detrend_gain_part(ws->sk, ws->ck, k0, n, nfft, job->detrend, &gs[f]);
        if (s0 == 0 && keep) lpsd_kernel_moments_part(ws->sk, ws->ck, n, &gs[f]);
        if (tapered) /* the weighted sums depend on the window alone: once for all */
          lpsd_block_part_tapered(d, s0, s1, k0, n, ws->wbuf, ws->sk, ws->ck, mu, b,
                                  re + per * (size_t)f, im + per * (size_t)f, f == 0 ? sa : NULL,
                                  sb, LPSD_SUMS_AUTO);
        else
          lpsd_block_part(d, s0, s1, k0, n, ws->sk, ws->ck, mu, b, re + per * (size_t)f,
                          im + per * (size_t)f, LPSD_SUMS_AUTO);
      }
      lpsd_stop_add(ws->stop, units * (double)n);
    }
    // The correction needs the gain sums and weighted sums over the whole segment, so it waits
    // until the last block. Later runs reuse the gain sums completed in the first.
    if (tapered)
      for (int32_t f = 0; f < q; ++f)
        lpsd_block_taper_end(d, s0, s1, &gs[f], sa, sb, re + per * (size_t)f, im + per * (size_t)f);
    if (keep) {
      const size_t nc = (size_t)d->nch, ns = (size_t)nseg;
      // Reorders the parts from segment by segment to channel by channel. With 2 channels and 5
      // segments, segment 3 of channel 1 puts re at 1 * 5 + 3 = 8 and im at (2 + 1) * 5 + 3 = 18.
      for (int32_t s = s0; s < s1; ++s)
        for (size_t c = 0; c < nc; ++c) {
          keep[c * ns + (size_t)s] = re[(size_t)(s - s0) * stride + c];
          keep[(nc + c) * ns + (size_t)s] = im[(size_t)(s - s0) * stride + c];
        }
    } else if (q == 1) {
      lpsd_block_products(d->nch, s1 - s0, re, im, acc, d->pairs);
    }
  }
  for (int32_t f = 0; f < q; ++f) {
    // With several frequencies there was one run, so per has the value it had in the loop and
    // finds each frequency's sums again.
    if (q > 1) {
      const size_t per = stride * (size_t)nseg;
      memset(acc, 0, nacc * sizeof(double));
      lpsd_block_products(d->nch, nseg, re + per * (size_t)f, im + per * (size_t)f, acc, d->pairs);
    }
    double tone = 1.0;
    const double gain = tapered ? lpsd_taper_gain_end(&gs[f], nfft, job->detrend, ws->w.ws2, &tone)
                        : job->detrend
                            ? lpsd_detrend_gain_end(&gs[f], nfft, job->detrend, ws->w.ws2)
                            : 1.0;
    if (job->tone) job->tone[j + f] = tone;
    // Set before done is called, so that the callback can read the shape of its frequency from the
    // worker.
    if (keep) ws->shape = lpsd_periodogram_shape(&gs[f], nfft, job->detrend, tapered);
    done(ctx, j + f, nseg, keep ? NULL : acc, gain, ws->w.ws, ws->w.ws2);
  }
  return 0;
}

// Keeps the window in wbuf from one call to the next and remakes it only for a new length; the
// kernels are computed anew each time because the phase step changes with the frequency.
int32_t lpsd_bin_setup(const lpsd_job *job, lpsd_worker *ws, int32_t j, double *sk, double *ck) {
  const int32_t nfft = (int32_t)lpsd_segment_length(job->L[j]);
  if (nfft != ws->have) {
    ws->w.nfft = nfft;
    ws->w.win = NULL;
    const int32_t made = job->fast
                             ? lpsd_fast_window(&ws->w, job->win_no, ws->wbuf, lpsd_fast_path())
                             : (int32_t)specwin_make_into(&ws->w, 0, job->win_no, ws->wbuf);
    if (made != 0) {
      // After a refusal the buffer no longer counts as holding a window, so the next call makes
      // one even for the length that was there before.
      ws->have = 0;
      return 0;
    }
    ws->have = nfft;
  }
  const double phi = (kTwoPi * job->m[j]) / job->L[j];
  if (job->fast)
    lpsd_fast_kernels_part(ws->wbuf, 0, nfft, phi, sk, ck, lpsd_fast_path());
  else
    lpsd_kernels(ws->wbuf, nfft, phi, sk, ck);
  return nfft;
}

// Reads wbuf and ws2, so it must follow lpsd_bin_setup for the same frequency, before another
// window is made. gs is written only with tapered trends and stays untouched otherwise.
double lpsd_bin_gain(const lpsd_job *job, const lpsd_worker *ws, int32_t nfft, const double *sk,
                     const double *ck, lpsd_gain_sums *gs, double *tone) {
  *tone = 1.0;
  if (job->detrend == 0) return 1.0;
  if (!lpsd_job_tapered(job)) return lpsd_detrend_gain(sk, ck, nfft, job->detrend, ws->w.ws2);
  memset(gs, 0, sizeof *gs);
  lpsd_taper_sums_part(ws->wbuf, sk, ck, 0, nfft, nfft, job->detrend, gs);
  return lpsd_taper_gain_end(gs, nfft, job->detrend, ws->w.ws2, tone);
}

// Example: sum 100, nseg 4, fs 10, ws1 5 and ws2 2 give A = 50, Sxx = (50 / 10) / 2 = 2.5 and S =
// 50 / 25 = 2. The ratio S / Sxx = 0.8 is the bandwidth that lpsd_enbw returns. nseg must be at
// least 1.
void lpsd_scale(double sum, int32_t nseg, double fs, double ws1, double ws2, double *S,
                double *Sxx) {
  const double A = (2.0 * sum) / (double)nseg;
  *Sxx = (A / fs) / ws2;
  *S = A / (ws1 * ws1);
}

double lpsd_enbw(double fs, double ws1, double ws2) { return (fs * ws2) / (ws1 * ws1); }

namespace {
int32_t test_chunk = 0;
}

// A chunk of 0 or less restores the default; the return value is the size in force before. The
// setting is a plain static shared by all workers, so change it only while no sweep runs.
int32_t lpsd_set_sweep_for_tests(int32_t chunk) {
  const int32_t before = test_chunk > 0 ? test_chunk : LPSD_SWEEP_CHUNK;
  test_chunk = chunk > 0 ? chunk : 0;
  return before;
}

// Room for LPSD_SWEEP_FREQS frequencies of the longest length counted here: a block of 100 gives 3
// * 8 * 100 = 2400 doubles, and blocks of 8192 or more give 196608.
size_t lpsd_sweep_doubles(const lpsd_geometry *g) {
  const size_t n = (size_t)(g->block < LPSD_SWEEP_LONGEST ? g->block : LPSD_SWEEP_LONGEST);
  return 3 * (size_t)LPSD_SWEEP_FREQS * (n > 0 ? n : 1);
}

namespace {

/* How many of the frequencies j .. j1-1 share a sweep: consecutive ones
   of segments no longer than the block whose windows and kernels fit the
   pool (at most LPSD_SWEEP_FREQS); below 2, none. */
int32_t sweep_count(const lpsd_job *job, const lpsd_worker *ws, int32_t j, int32_t j1) {
  if (ws->pool == NULL) return 0;
  const size_t cap = lpsd_sweep_doubles(&ws->g);
  size_t used = 0;
  int32_t q = 0;
  while (j + q < j1 && q < LPSD_SWEEP_FREQS && !lpsd_is_long(job, ws, j + q)) {
    const size_t need = 3 * (size_t)lpsd_segment_length(job->L[j + q]);
    // Stops at the first frequency that does not fit instead of trying later ones, as a sweep
    // takes a gapless range. With a pool of 196608 doubles and lengths of 20000, each needs 60000
    // and three fit.
    if (used + need > cap) break;
    used += need;
    ++q;
  }
  return q;
}

/* Frequencies j .. j+q-1 in one sweep: each one's window, kernels and
   gains as lpsd_bins makes them (the window copied to the pool for the
   tapered sums), then the sweep chunk by chunk, then the results. */
int sweep_bins(const lpsd_job *job, lpsd_worker *ws, int32_t j, int32_t q) {
  lpsd_sweep_freq fr[LPSD_SWEEP_FREQS];
  // The sweep entries point into this array, so it has to live until the sweep has ended.
  lpsd_gain_sums gs[LPSD_SWEEP_FREQS];
  double gain[LPSD_SWEEP_FREQS], tone[LPSD_SWEEP_FREQS], ws1[LPSD_SWEEP_FREQS],
      ws2[LPSD_SWEEP_FREQS];
  const int tapered = lpsd_job_tapered(job);
  const int kind = tapered                 ? LPSD_SWEEP_TAPERED
                   : lpsd_job_options(job) ? LPSD_SWEEP_DETRENDED
                                           : LPSD_SWEEP_PLAIN;
  double *at = ws->pool;
  for (int32_t f = 0; f < q; ++f) {
    const int32_t nfft0 = (int32_t)lpsd_segment_length(job->L[j + f]);
    // Each frequency takes three stretches of nfft doubles from the pool. The one for the window
    // is filled only with tapered trends.
    double *w = at, *sk = at + nfft0, *ck = sk + nfft0;
    at = ck + nfft0;
    const int32_t nfft = lpsd_bin_setup(job, ws, j + f, sk, ck);
    if (nfft == 0) return -1;
    // The next frequency may overwrite wbuf with a window of another length, so the sweep needs
    // its own copy. The gain and both window sums are taken within this pass for the same reason.
    if (tapered) memcpy(w, ws->wbuf, (size_t)nfft * sizeof(double));
    gain[f] = lpsd_bin_gain(job, ws, nfft, sk, ck, &gs[f], &tone[f]);
    ws1[f] = ws->w.ws;
    ws2[f] = ws->w.ws2;
    fr[f].kind = kind;
    fr[f].w = w;
    fr[f].sk = sk;
    fr[f].ck = ck;
    fr[f].g = &gs[f];
    fr[f].nfft = nfft;
    fr[f].nseg = lpsd_segments(nfft, job->nx, job->overlap);
    fr[f].step = lpsd_step(nfft, job->overlap);
    fr[f].detrend = job->detrend;
  }
  lpsd_sweep_start(fr, q);
  const int64_t chunk = test_chunk > 0 ? test_chunk : LPSD_SWEEP_CHUNK;
  // The limit is 64 bits wide because it can run past the end of a record whose length is close to
  // the 32-bit maximum. The loop ends when lpsd_sweep_part returns 0.
  for (int64_t end = chunk;; end += chunk) {
    if (lpsd_stop_check(ws->stop, ws->caller)) return LPSD_STOPPED;
    if (!lpsd_sweep_part(job->x, fr, q, end, LPSD_SUMS_AUTO)) break;
  }
  // Results are written after the complete sweep, so a stop or a refused window leaves the results
  // of the whole group unwritten.
  for (int32_t f = 0; f < q; ++f) {
    const int32_t jf = j + f;
    if (job->nav) job->nav[jf] = (double)fr[f].nseg;
    if (job->gain) job->gain[jf] = gain[f];
    if (job->tone) job->tone[jf] = tone[f];
    job->enbw[jf] = lpsd_enbw(job->fs, ws1[f], ws2[f]);
    lpsd_scale(fr[f].sum, fr[f].nseg, job->fs, ws1[f], ws2[f], &job->S[jf], &job->Sxx[jf]);
    if (ws->stop) lpsd_stop_add(ws->stop, lpsd_bin_cost(job, jf, 1));
  }
  return 0;
}

} /* namespace */

// Picks one of three ways for each stretch: a shared sweep for two or more short frequencies, the
// blocked sums for long segments, and whole kernels in the worker's buffers for a single short
// frequency.
int lpsd_bins(const lpsd_job *job, lpsd_worker *ws, int32_t j0, int32_t j1) {
  for (int32_t j = j0; j < j1; ++j) {
    if (lpsd_stop_check(ws->stop, ws->caller)) return LPSD_STOPPED;
    const int32_t q = sweep_count(job, ws, j, j1);
    if (q >= 2) {
      const int rc = sweep_bins(job, ws, j, q);
      if (rc != 0) return rc;
      // The loop itself adds the last 1, so q frequencies are passed in total.
      j += q - 1;
      continue;
    }
    if (lpsd_is_long(job, ws, j)) {
      const int32_t nfft = (int32_t)lpsd_segment_length(job->L[j]);
      const int32_t nseg = lpsd_segments(nfft, job->nx, job->overlap);
      const lpsd_block_data d = {job->x,
                                 (size_t)job->nx,
                                 NULL,
                                 (size_t)job->nx,
                                 1,
                                 nfft,
                                 lpsd_step(nfft, job->overlap),
                                 job->detrend,
                                 NULL};
      double acc[2];
      const int32_t q = lpsd_long_count(job, ws, j, j1);
      const int rc = lpsd_long_bins(job, ws, j, q, &d, nseg, acc, one_result, (void *)job);
      if (rc != 0) return rc;
      j += q - 1;
      continue;
    }
    const int32_t nfft = lpsd_bin_setup(job, ws, j, ws->sk, ws->ck);
    if (nfft == 0) return -1;
    const int32_t nseg = lpsd_segments(nfft, job->nx, job->overlap);
    lpsd_gain_sums gs;
    double tone = 1.0;
    const double gain = lpsd_bin_gain(job, ws, nfft, ws->sk, ws->ck, &gs, &tone);
    const double step = lpsd_step(nfft, job->overlap);
    // Overlap without detrending also takes the detrended sums, with detrend 0, because the plain
    // sums get no step and read consecutive whole segments.
    const double sum = lpsd_job_tapered(job) ? lpsd_segment_sums_tapered(
                                                   job->x, nfft, nseg, step, job->detrend, ws->wbuf,
                                                   ws->sk, ws->ck, &gs, LPSD_SUMS_AUTO)
                       : lpsd_job_options(job)
                           ? lpsd_segment_sums_detrended(job->x, nfft, nseg, step, job->detrend,
                                                         ws->sk, ws->ck, LPSD_SUMS_AUTO)
                           : lpsd_segment_sums(job->x, nfft, nseg, ws->sk, ws->ck, LPSD_SUMS_AUTO);
    if (job->nav) job->nav[j] = (double)nseg;
    if (job->gain) job->gain[j] = gain;
    if (job->tone) job->tone[j] = tone;
    job->enbw[j] = lpsd_enbw(job->fs, ws->w.ws, ws->w.ws2);
    lpsd_scale(sum, nseg, job->fs, ws->w.ws, ws->w.ws2, &job->S[j], &job->Sxx[j]);
    if (ws->stop) lpsd_stop_add(ws->stop, lpsd_bin_cost(job, j, 1));
  }
  return 0;
}

// Example with 4 workers: 1000 frequencies give 1000 / 64 = 15 per chunk, 50 give 0 and are raised
// to 1, and 100000 give 1562 and are cut to 64. The result is at least 1 even with no frequencies.
int32_t lpsd_chunk_size(int32_t nf, int32_t nworkers) {
  /* About 16 chunks per worker: small enough to balance frequencies of
     very different cost, large enough that consecutive frequencies of one
     segment length mostly land on the same worker (one window each). */
  if (nworkers <= 1) return nf > 0 ? nf : 1;
  const int64_t c = (int64_t)nf / ((int64_t)nworkers * 16);
  return c < 1 ? 1 : (c > 64 ? 64 : (int32_t)c);
}

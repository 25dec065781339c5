/*
 * An LPSD estimate fed in blocks (lpsd_stream.h).
 *
 * The state's layout: a header of kHead doubles, then per frequency a
 * record of `per` doubles: its counts (kFreq doubles: segments completed
 * and the first of them, the window's two sums, the first segment and the
 * number of segments of the head group and of the tail group), the sums of
 * the completed segments (lpsd_pairs_doubles), and the two groups of
 * running sums, `cap` segments each, a segment's slot holding re and im of
 * every channel (lpsd_block_stride doubles each, the layout of
 * lpsd_block_products).  The head group holds the segments that began
 * before the state's start, the tail group the segments begun since that
 * are not yet counted; segment i sits in slot i mod cap of its group.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd_stream.h"

#include <math.h>
#include <string.h>

#include "lpsd_fast.h"
#include "lpsd_geometry.h"
#include "lpsd_job.h"
#include "lpsd_sums.h"
#include "platform_threads.h"
#include "specwin_internal.h"

namespace {

const double kMagic = 4702520270104.0; /* below 2^53: exact */
const double kVersion = 2.0;           /* 2: tapered slots with their parts' kernel sums */
const double kTwoPi = 6.283185307179586;

enum {
  H_MAGIC,
  H_VERSION,
  H_NF,
  H_NCH,
  H_CROSS,
  H_NPAIRS,
  H_START,
  H_END,
  H_HASH,
  H_CAP,
  H_NACC,
  H_PER,
  H_TOTAL,
  kHead = 16
};
enum { F_NFIN, F_FINLO, F_WS1, F_WS2, F_HEADLO, F_HEADN, F_TAILLO, F_TAILN, kFreq };

/* The kept kernels: a header (magic, the request's hash, nf), then the
   offset of each frequency's kernels (-1: not kept), then the kernels, sk
   and ck of N doubles each. */
const double kKeptMagic = 4702520270105.0;
enum { kKeptHead = 4 };

/* A tapered slot's sums over its part of ck, sk and the window, after
   the channels' four groups. */
const size_t kKernelSums = 3;

/* Blocks shorter than this are fed by the calling thread alone. */
const int64_t kThreadedBlock = 1024;

/* What a frequency's feed returns for a state no feed could have made. */
const int kCorrupt = -3; /* (LPSD_STOPPED is -2) */

struct Layout {
  size_t slot, cap, nacc, per, total;
  size_t stride; /* doubles of a channel's part of a slot */
  size_t accoff; /* the sums' offset in a frequency's record */
  bool tapered;  /* each segment's mean fitted with the window's weights */
};

/* The doubles of a frequency's sums of the tapered trends (lpsd_gain_sums). */
const size_t kGainDoubles = sizeof(lpsd_gain_sums) / sizeof(double);

int64_t seg_start(double step, int64_t i) { return (int64_t)floor((double)i * step + 0.5); }

/* lpsd_segments for a record of n samples (any length). */
int64_t seg_count(int64_t N, int64_t n, double overlap) {
  if (N < 1 || N > n) return 0;
  if (overlap == 0.0) return n / N;
  return (int64_t)floor((double)(n - N) / lpsd_step((int32_t)N, overlap)) + 1;
}

/* The first segment whose samples reach beyond sample p - 1 (start + N > p). */
int64_t first_reaching(int64_t N, double step, int64_t p) {
  int64_t i = (int64_t)floor((double)(p - N) / step);
  if (i < 0) i = 0;
  while (i > 0 && seg_start(step, i - 1) + N > p) --i;
  while (seg_start(step, i) + N <= p) ++i;
  return i;
}

/* The first segment starting at or after sample p. */
int64_t first_from(double step, int64_t p) {
  int64_t i = (int64_t)floor((double)p / step);
  if (i < 0) i = 0;
  while (i > 0 && seg_start(step, i - 1) >= p) --i;
  while (seg_start(step, i) < p) ++i;
  return i;
}

int64_t nfft_of(const lpsd_stream_request *rq, int32_t j) {
  return (int64_t)lpsd_segment_length(rq->L[j]);
}

double overlap_of(const lpsd_stream_request *rq) { return rq->opts ? rq->opts->overlap : 0.0; }

const lpsd_pairs *listed(const lpsd_stream_request *rq) {
  return rq->cross && rq->pairs != NULL && rq->pairs->n > 0 ? rq->pairs : NULL;
}

/* FNV-1a over the request's settings and plan, cut to 52 bits. */
uint64_t fnv(uint64_t h, const void *p, size_t n) {
  const unsigned char *b = (const unsigned char *)p;
  for (size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
  return h;
}

double hash_of(const lpsd_stream_request *rq) {
  uint64_t h = 14695981039346656037ull;
  const int32_t ints[5] = {rq->nf, rq->nch, rq->fs, rq->wintype, rq->cross};
  h = fnv(h, ints, sizeof ints);
  h = fnv(h, &rq->psll, sizeof rq->psll);
  const lpsd_options o = rq->opts ? *rq->opts : lpsd_options{0, 0.0, 0, 0, 0};
  const double od[5] = {(double)o.detrend, o.overlap, (double)o.fast, (double)o.taper_trend,
                        (double)o.average};
  h = fnv(h, od, sizeof od);
  if (listed(rq)) h = fnv(h, rq->pairs->ab, 2 * sizeof(int32_t) * (size_t)rq->pairs->n);
  h = fnv(h, rq->m, sizeof(double) * (size_t)rq->nf);
  h = fnv(h, rq->L, sizeof(double) * (size_t)rq->nf);
  return (double)(h >> 12);
}

int layout_of(const lpsd_stream_request *rq, Layout *lo) {
  if (rq == NULL || rq->nf < 0 || rq->nch < 1 || (rq->cross == 0 && rq->nch != 1) ||
      (rq->cross != 0 && rq->cross != 1) || rq->start < 0 ||
      (rq->nf > 0 && (rq->m == NULL || rq->L == NULL)))
    return LPSD_BAD_REQUEST;
  if (lpsd_options_check(rq->opts) != LPSD_OK) return LPSD_BAD_OPTIONS;
  /* no detrending, or the mean fitted with the window's weights (its
     reference is the segment's first sample: the sums need nothing
     later), from the record's start */
  const bool tapered = rq->opts && rq->opts->detrend == 1 && rq->opts->taper_trend == 1;
  if (rq->opts && ((rq->opts->detrend != 0 && !tapered) || rq->opts->average != 0))
    return LPSD_STREAM_UNSUPPORTED;
  if (rq->cross && rq->pairs) {
    if (rq->pairs->n < 0 || (rq->pairs->n > 0 && rq->pairs->ab == NULL)) return LPSD_BAD_OPTIONS;
    for (int64_t k = 0; k < 2 * (int64_t)rq->pairs->n; ++k)
      if (rq->pairs->ab[k] < 0 || rq->pairs->ab[k] >= rq->nch) return LPSD_BAD_OPTIONS;
  }
  const double ov = overlap_of(rq);
  double most = 1.0;
  for (int32_t j = 0; j < rq->nf; ++j) {
    const double N = lpsd_segment_length(rq->L[j]);
    if (!(N >= 1.0 && N <= 2147483647.0)) return LPSD_BAD_PLAN;
    const double per = ceil(N / lpsd_step((int32_t)N, ov)) + 3.0;
    if (per > most) most = per;
  }
  lo->stride = lpsd_block_stride(rq->nch);
  lo->tapered = tapered;
  /* re and im of every channel; with the tapered mean also each
     segment's reference (its first sample, or the first the state sees)
     and weighted sum, and three sums of the kernels and the window over
     the samples the state sees of a segment begun before its start (for
     the merge with the state before: kKernelSums) */
  lo->slot = tapered ? 4 * lo->stride + kKernelSums : 2 * lo->stride;
  lo->accoff = (size_t)kFreq + (tapered ? kGainDoubles : 0);
  lo->cap = (size_t)most;
  lo->nacc = lpsd_pairs_doubles(rq->nch, listed(rq));
  const double per =
      (double)lo->accoff + (double)lo->nacc + 2.0 * (double)lo->cap * (double)lo->slot;
  const double total = (double)kHead + per * (double)rq->nf;
  if (total > (double)(SIZE_MAX / 16)) return LPSD_TOO_LARGE;
  lo->per = (size_t)per;
  lo->total = (size_t)total;
  return LPSD_OK;
}

/* The state's header against the request and its layout. */
int check_state(const lpsd_stream_request *rq, const Layout &lo, const double *s, size_t n) {
  if (s == NULL || n < lo.total || s[H_MAGIC] != kMagic || s[H_VERSION] != kVersion ||
      s[H_TOTAL] != (double)lo.total || s[H_PER] != (double)lo.per || s[H_CAP] != (double)lo.cap ||
      s[H_NACC] != (double)lo.nacc)
    return LPSD_STREAM_CORRUPT;
  if (s[H_NF] != (double)rq->nf || s[H_NCH] != (double)rq->nch || s[H_CROSS] != (double)rq->cross ||
      s[H_HASH] != hash_of(rq))
    return LPSD_STREAM_MISMATCH;
  const double start = s[H_START], end = s[H_END];
  if (!(start >= 0.0 && end >= start && end < 9007199254740992.0) || start != floor(start) ||
      end != floor(end))
    return LPSD_STREAM_CORRUPT;
  /* every frequency's counts within its groups */
  for (int32_t j = 0; j < rq->nf; ++j) {
    const double *f = s + kHead + lo.per * (size_t)j;
    for (int k = 0; k < kFreq; ++k)
      if (k != F_WS1 && k != F_WS2 &&
          !(f[k] >= 0.0 && f[k] < 9007199254740992.0 && f[k] == floor(f[k])))
        return LPSD_STREAM_CORRUPT;
    if (f[F_HEADN] > (double)lo.cap || f[F_TAILN] > (double)lo.cap) return LPSD_STREAM_CORRUPT;
  }
  return LPSD_OK;
}

/* The window of frequency j (its length set) from the job's record. */
specwin window_of(const lpsd_job *job, int64_t N) {
  specwin w = job->props;
  w.win = NULL;
  w.nfft = (int32_t)N;
  return w;
}

/* The window's samples k0 .. k0+n-1 and the kernels there into wbuf, sk
   and ck: the bits of the one-call estimator's. */
int kernels_part(const lpsd_job *job, int64_t N, double phi, int32_t k0, int32_t n, double *wbuf,
                 double *sk, double *ck) {
  specwin w = window_of(job, N);
  specwin_sums sums = {0.0, 0.0};
  const int32_t made =
      job->fast ? lpsd_fast_window_part(&w, job->win_no, k0, k0 + n, wbuf, &sums, lpsd_fast_path())
                : makewin_part(&w, job->win_no, k0, k0 + n, wbuf, &sums);
  if (made != 0) return -1;
  if (job->fast)
    lpsd_fast_kernels_part(wbuf, k0, n, phi, sk, ck, lpsd_fast_path());
  else
    lpsd_kernels_part(wbuf, k0, n, phi, sk, ck);
  return 0;
}

/* The window's sums ws and ws2 as the one-call estimator takes them: the
   whole window up to a block, else made block by block. */
int window_sums(const lpsd_job *job, int64_t N, double *wbuf, double *ws1, double *ws2) {
  const int32_t B = lpsd_block_samples();
  specwin w = window_of(job, N);
  if (N <= B) {
    const int32_t made = job->fast ? lpsd_fast_window(&w, job->win_no, wbuf, lpsd_fast_path())
                                   : (int32_t)specwin_make_into(&w, 0, job->win_no, wbuf);
    if (made != 0) return -1;
  } else {
    specwin_sums sums = {0.0, 0.0};
    for (int64_t k0 = 0; k0 < N; k0 += B) {
      const int32_t n = (int32_t)(N - k0 < B ? N - k0 : B);
      const int32_t made =
          job->fast ? lpsd_fast_window_part(&w, job->win_no, (int32_t)k0, (int32_t)k0 + n, wbuf,
                                            &sums, lpsd_fast_path())
                    : makewin_part(&w, job->win_no, (int32_t)k0, (int32_t)k0 + n, wbuf, &sums);
      if (made != 0) return -1;
    }
  }
  *ws1 = w.ws;
  *ws2 = w.ws2;
  return 0;
}

int job_of(const lpsd_stream_request *rq, lpsd_job *job) {
  if (lpsd_job_setup(job, NULL, rq->m, rq->L, 0, rq->nf, rq->fs, rq->wintype, rq->psll) != 0)
    return LPSD_BAD_WINDOW;
  if (rq->opts) {
    job->overlap = rq->opts->overlap;
    job->fast = rq->opts->fast && lpsd_fast_available();
  }
  return LPSD_OK;
}

/* Continues the sums of one segment (slot) over its samples k0 .. k0+n-1,
   which lie at x + (start + k0 - pos) of every channel, with the kernels
   of those samples. */
void add_piece(double *slot, size_t stride, int32_t nch, const double *x, size_t ldx, int64_t at,
               int32_t n, const double *sk, const double *ck) {
  for (int32_t c = 0; c < nch; ++c) {
    const double *v = x + (size_t)c * ldx + (size_t)at;
    double re = slot[c], im = slot[stride + (size_t)c];
    for (int32_t k = 0; k < n; ++k) {
      im = im + v[k] * sk[k];
      re = re + v[k] * ck[k];
    }
    slot[c] = re;
    slot[stride + (size_t)c] = im;
  }
}

/* The same with the tapered mean: the samples less the segment's
   reference r0 (slot[2 stride + c], its first sample, set by the piece
   that begins it; for a segment begun before the state's start, the
   first sample the state sees), continuing re, im and the weighted sum sa
   (slot[3 stride + c]) with the window's samples w: each sum as a lane of
   the one-call sums takes it.  part_sums: also the sums of ck, sk and w
   over the piece (a segment begun before the state's start). */
void add_piece_tapered(double *slot, size_t stride, int32_t nch, const double *x, size_t ldx,
                       int64_t at, int32_t n, bool first, const double *w, const double *sk,
                       const double *ck, bool part_sums) {
  if (part_sums) {
    /* a segment begun before the state's start: its part's kernel sums */
    double *ks = slot + 4 * stride;
    double a = ks[0], b = ks[1], g = ks[2];
    for (int32_t k = 0; k < n; ++k) {
      a = a + ck[k];
      b = b + sk[k];
      g = g + w[k];
    }
    ks[0] = a;
    ks[1] = b;
    ks[2] = g;
  }
  for (int32_t c = 0; c < nch; ++c) {
    const double *v = x + (size_t)c * ldx + (size_t)at;
    if (first) slot[2 * stride + (size_t)c] = v[0];
    const double mu = slot[2 * stride + (size_t)c];
    double re = slot[c], im = slot[stride + (size_t)c], sa = slot[3 * stride + (size_t)c];
    for (int32_t k = 0; k < n; ++k) {
      const double d = v[k] - mu;
      im = im + d * sk[k];
      re = re + d * ck[k];
      sa = sa + d * w[k];
    }
    slot[c] = re;
    slot[stride + (size_t)c] = im;
    slot[3 * stride + (size_t)c] = sa;
  }
}

/* A completed segment's parts with the tapered mean taken out (its
   fitted mean through the frequency's sums g), as the one-call sums
   correct them. */
void correct_tapered(double *slot, size_t stride, int32_t nch, const lpsd_gain_sums *g, int64_t N) {
  for (int32_t c = 0; c < nch; ++c)
    lpsd_taper_correct(g, (int32_t)N, 1, slot[3 * stride + (size_t)c], 0.0, &slot[c],
                       &slot[stride + (size_t)c]);
}

double *slot_of(double *group, const Layout &lo, int64_t i) {
  return group + (size_t)(i % (int64_t)lo.cap) * lo.slot;
}

/* The feed of one frequency. */
struct Feed {
  const lpsd_stream_request *rq;
  const lpsd_job *job;
  Layout lo;
  double *out;
  const double *x;
  size_t ldx;
  int64_t pos, end; /* the state's end before and after the block */
  int64_t start;    /* the state's first sample */
  double *buffers;  /* worker_doubles a worker */
  size_t per_worker;
  lpsd_sums_kernels k;
  const double *kept; /* lpsd_stream_kernels_make's, or null */
  lpsd_stop *stop;
};

int feed_bin(const Feed &fd, int32_t j, double *wbuf, double *sk, double *ck, double *wslots) {
  /* (with kept kernels sk and ck point into them and are only read) */
  const Layout &lo = fd.lo;
  double *f = fd.out + kHead + lo.per * (size_t)j;
  double *acc = f + lo.accoff, *head = acc + lo.nacc, *tail = head + lo.cap * lo.slot;
  const lpsd_gain_sums *gs = lo.tapered ? (const lpsd_gain_sums *)(const void *)(f + kFreq) : NULL;
  const int64_t N = nfft_of(fd.rq, j);
  const double step = lpsd_step((int32_t)N, fd.job->overlap);
  const double phi = (kTwoPi * fd.rq->m[j]) / fd.rq->L[j];
  const int32_t B = lpsd_block_samples(), nch = fd.rq->nch;
  const size_t stride = lo.stride;
  /* Whole kernels once where the block holds a segment's worth of
     samples (the same bits as parts: only the cost differs). */
  /* (kept kernels hold no window: the tapered mean makes its own) */
  const double at_kept = fd.kept && !lo.tapered ? fd.kept[kKeptHead + (size_t)j] : -1.0;
  const bool kept = at_kept >= 0.0;
  const bool whole = kept || (N <= B && (double)(fd.end - fd.pos) >= step);
  if (kept) {
    sk = (double *)(fd.kept + (size_t)at_kept); /* read only */
    ck = sk + N;
  } else if (whole && kernels_part(fd.job, N, phi, 0, (int32_t)N, wbuf, sk, ck) != 0) {
    return -1;
  }
  /* Samples pos .. end-1 of segment i (starting at s) into its slot. */
  auto piece = [&](double *sl, int64_t s) {
    const int64_t k0 = fd.pos - s > 0 ? fd.pos - s : 0, k1 = fd.end - s < N ? fd.end - s : N;
    for (int64_t a = k0; a < k1; a += B) {
      const int32_t n = (int32_t)(k1 - a < B ? k1 - a : B);
      if (!whole && kernels_part(fd.job, N, phi, (int32_t)a, n, wbuf, sk, ck) != 0) return -1;
      if (lo.tapered)
        add_piece_tapered(sl, stride, nch, fd.x, fd.ldx, s + a - fd.pos, n,
                          a == 0 || s + a == fd.start, whole ? wbuf + a : wbuf, whole ? sk + a : sk,
                          whole ? ck + a : ck, s < fd.start);
      else
        add_piece(sl, stride, nch, fd.x, fd.ldx, s + a - fd.pos, n, whole ? sk + a : sk,
                  whole ? ck + a : ck);
    }
    return 0;
  };
  const int64_t head_lo = (int64_t)f[F_HEADLO], head_n = (int64_t)f[F_HEADN];
  for (int64_t i = head_lo; i < head_lo + head_n; ++i)
    if (piece(slot_of(head, lo, i), seg_start(step, i)) != 0) return -1;
  /* the tail's segments and those the block starts, in ascending order;
     each the record now counts is added to the sums as soon as the ones
     before it are */
  const int64_t K = seg_count(N, fd.end, fd.job->overlap);
  int64_t tail_lo = (int64_t)f[F_TAILLO], tail_n = (int64_t)f[F_TAILN];
  double nfin = f[F_NFIN];
  /* A state fed as it should be has its first open segment within a
     segment's length of the block: more segments than that from there
     to the block's end is a changed state, refused before it costs. */
  const double most = ((double)(fd.end - fd.pos) + (double)N) / step + (double)lo.cap + 16.0;
  double visited = 0.0;
  for (int64_t i = tail_lo;; ++i) {
    if (++visited > most) return kCorrupt;
    const int64_t s = seg_start(step, i);
    if (i >= tail_lo + tail_n && tail_n == 0 && i < K && whole && s >= fd.pos && s + N <= fd.end) {
      /* New segments that lie whole in the block: eight at a time in the
         lanes of the one-call sums (each lane the plain loop), then
         counted in order, or kept where the record does not count them
         yet. */
      /* (only those the record counts now, after every one before them:
         the slots of the tail hold running sums alone) */
      int64_t n8 = 0;
      while (n8 < 8 && i + n8 < K && seg_start(step, i + n8) + N <= fd.end) ++n8;
      const double *rows[8];
      double re[8], im[8], r0[8], beta[8], sa[8], sb[8];
      for (int32_t c = 0; c < nch; ++c) {
        for (int l = 0; l < 8; ++l) {
          const int64_t sl = seg_start(step, i + (l < n8 ? l : n8 - 1));
          rows[l] = fd.x + (size_t)c * fd.ldx + (size_t)(sl - fd.pos);
          re[l] = im[l] = sa[l] = sb[l] = 0.0;
        }
        if (lo.tapered) {
          /* as lpsd_tapered_group: references, the lanes, the corrections */
          for (int l = 0; l < 8; ++l)
            lpsd_taper_references(rows[l], (int32_t)N, 1, &r0[l], &beta[l]);
          (n8 > 4 ? fd.k.ta8 : fd.k.ta4)(rows, (int32_t)N, 0, (int32_t)N, 1, wbuf, sk, ck, r0, beta,
                                         re, im, sa, sb);
          for (int64_t l = 0; l < n8; ++l)
            lpsd_taper_correct(gs, (int32_t)N, 1, sa[l], sb[l], &re[l], &im[l]);
        } else {
          (n8 > 4 ? fd.k.f8 : fd.k.f4)(rows, (int32_t)N, sk, ck, re, im);
        }
        for (int64_t l = 0; l < n8; ++l) {
          double *sl = wslots + (size_t)l * lo.slot;
          sl[c] = re[l];
          sl[stride + (size_t)c] = im[l];
        }
      }
      for (int64_t l = 0; l < n8; ++l) {
        double *sl = wslots + (size_t)l * lo.slot;
        for (size_t c = (size_t)nch; c < stride; ++c) sl[c] = sl[stride + c] = 0.0;
        if (nfin == 0.0) f[F_FINLO] = (double)(i + l);
        lpsd_block_products(nch, 1, sl, sl + stride, acc, listed(fd.rq));
        nfin += 1.0;
        tail_lo = i + l + 1;
      }
      i += n8 - 1;
      continue;
    }
    if (i >= tail_lo + tail_n) {
      if (s >= fd.end) break;
      if ((size_t)(i - tail_lo) >= lo.cap)
        return kCorrupt; /* cap covers the segments open at once */
      memset(slot_of(tail, lo, i), 0, lo.slot * sizeof(double));
      tail_n = i - tail_lo + 1;
    }
    double *sl = slot_of(tail, lo, i);
    if (piece(sl, s) != 0) return -1;
    while (tail_n > 0 && tail_lo < K && tail_lo <= i) {
      double *done = slot_of(tail, lo, tail_lo);
      if (nfin == 0.0) f[F_FINLO] = (double)tail_lo;
      if (lo.tapered) correct_tapered(done, stride, nch, gs, N);
      lpsd_block_products(nch, 1, done, done + stride, acc, listed(fd.rq));
      /* a counted segment's slot is cleared: a state's values do not
         depend on the blocks it was fed in */
      memset(done, 0, lo.slot * sizeof(double));
      nfin += 1.0;
      ++tail_lo;
      --tail_n;
    }
  }
  f[F_NFIN] = nfin;
  f[F_TAILLO] = (double)tail_lo;
  f[F_TAILN] = (double)tail_n;
  return 0;
}

int feed_chunk(void *ctx, int32_t worker, int32_t j0, int32_t j1) {
  const Feed *fd = (const Feed *)ctx;
  const size_t B = (size_t)lpsd_block_samples();
  double *wbuf = fd->buffers + fd->per_worker * (size_t)worker;
  for (int32_t j = j0; j < j1; ++j) {
    if (lpsd_stop_check(fd->stop, worker == 0)) return LPSD_STOPPED;
    const int rc = feed_bin(*fd, j, wbuf, wbuf + B, wbuf + 2 * B, wbuf + 3 * B);
    if (rc != 0) return rc;
    lpsd_stop_add(fd->stop, 1.0); /* a frequency's share of a block costs about the same */
  }
  return 0;
}

/* The frequencies' window sums (and the tapered trends' sums) that a
   state does not hold yet: they depend on the plan and the window only. */
struct Sums {
  const lpsd_stream_request *rq;
  const lpsd_job *job;
  Layout lo;
  double *out;
  double *buffers;
  size_t per_worker;
};

int sums_chunk(void *ctx, int32_t worker, int32_t j0, int32_t j1) {
  const Sums *sm = (const Sums *)ctx;
  const lpsd_stream_request *rq = sm->rq;
  double *buffers = sm->buffers + sm->per_worker * (size_t)worker;
  for (int32_t j = j0; j < j1; ++j) {
    double *f = sm->out + kHead + sm->lo.per * (size_t)j;
    if (f[F_WS1] == f[F_WS1]) continue;
    if (window_sums(sm->job, nfft_of(rq, j), buffers, &f[F_WS1], &f[F_WS2]) != 0) return -1;
    if (sm->lo.tapered) {
      /* the frequency's sums of the tapered trends, block by block as
         the one-call estimator takes them */
      const int64_t N = nfft_of(rq, j);
      const size_t B = (size_t)lpsd_block_samples();
      const double phi = (kTwoPi * rq->m[j]) / rq->L[j];
      lpsd_gain_sums g;
      memset(&g, 0, sizeof g);
      for (int64_t k0 = 0; k0 < N; k0 += (int64_t)B) {
        const int32_t nk = (int32_t)(N - k0 < (int64_t)B ? N - k0 : (int64_t)B);
        if (kernels_part(sm->job, N, phi, (int32_t)k0, nk, buffers, buffers + B, buffers + 2 * B) !=
            0)
          return -1;
        lpsd_taper_sums_part(buffers, buffers + B, buffers + 2 * B, (int32_t)k0, nk, (int32_t)N, 1,
                             &g);
      }
      memcpy(f + kFreq, &g, sizeof g);
    }
  }
  return 0;
}

void poll_idle(void *ctx) { lpsd_stop_check((lpsd_stop *)ctx, 1); }

/* A worker's doubles: window and kernels of a block, and eight slots. */
size_t worker_doubles(const Layout &lo) { return 3 * (size_t)lpsd_block_samples() + 8 * lo.slot; }

} /* namespace */

int lpsd_stream_doubles(const lpsd_stream_request *rq, size_t *n) {
  Layout lo;
  const int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  *n = lo.total;
  return LPSD_OK;
}

int lpsd_stream_workspace(const lpsd_stream_request *rq, int32_t nthreads, size_t *bytes) {
  Layout lo;
  const int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  const size_t nw = (size_t)lpsd_workers(nthreads, rq->nf);
  *bytes = sizeof(double) * worker_doubles(lo) * nw;
  return LPSD_OK;
}

int lpsd_stream_init(const lpsd_stream_request *rq, double *state, size_t n) {
  Layout lo;
  int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  if (state == NULL || n < lo.total) return LPSD_SMALL_WORKSPACE;
  lpsd_job job;
  st = job_of(rq, &job);
  if (st != LPSD_OK) return st;
  memset(state, 0, lo.total * sizeof(double));
  state[H_MAGIC] = kMagic;
  state[H_VERSION] = kVersion;
  state[H_NF] = (double)rq->nf;
  state[H_NCH] = (double)rq->nch;
  state[H_CROSS] = (double)rq->cross;
  state[H_NPAIRS] = listed(rq) ? (double)rq->pairs->n : 0.0;
  state[H_START] = state[H_END] = (double)rq->start;
  state[H_HASH] = hash_of(rq);
  state[H_CAP] = (double)lo.cap;
  state[H_NACC] = (double)lo.nacc;
  state[H_PER] = (double)lo.per;
  state[H_TOTAL] = (double)lo.total;
  for (int32_t j = 0; j < rq->nf; ++j) {
    double *f = state + kHead + lo.per * (size_t)j;
    const int64_t N = nfft_of(rq, j);
    const double step = lpsd_step((int32_t)N, job.overlap);
    const int64_t head = first_reaching(N, step, rq->start), tail = first_from(step, rq->start);
    f[F_HEADLO] = (double)head;
    f[F_HEADN] = (double)(tail - head);
    f[F_TAILLO] = f[F_FINLO] = (double)tail;
    /* the window sums need a window: taken by the first feed */
    f[F_WS1] = f[F_WS2] = NAN;
  }
  return LPSD_OK;
}

int lpsd_stream_feed(const lpsd_stream_request *rq, const double *in, double *out, size_t n,
                     const double *x, size_t ldx, int64_t nb, int32_t nthreads,
                     const lpsd_poll *poll, void *workspace, size_t bytes) {
  return lpsd_stream_feed_kept(rq, in, out, n, x, ldx, nb, nthreads, poll, workspace, bytes, NULL,
                               0);
}

int lpsd_stream_feed_kept(const lpsd_stream_request *rq, const double *in, double *out, size_t n,
                          const double *x, size_t ldx, int64_t nb, int32_t nthreads,
                          const lpsd_poll *poll, void *workspace, size_t bytes, const double *kept,
                          size_t nkept) {
  Layout lo;
  int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  st = check_state(rq, lo, in, n);
  if (st != LPSD_OK) return st;
  if (nb < 0 || (nb > 0 && x == NULL) || (rq->nch > 1 && ldx < (size_t)nb)) return LPSD_BAD_REQUEST;
  if (out == NULL || n < lo.total) return LPSD_SMALL_WORKSPACE;
  if (kept && (nkept < kKeptHead + (size_t)rq->nf || kept[0] != kKeptMagic ||
               kept[1] != hash_of(rq) || kept[2] != (double)rq->nf))
    return LPSD_STREAM_MISMATCH;
  if (kept)
    for (int32_t j = 0; j < rq->nf; ++j) {
      const double at = kept[kKeptHead + (size_t)j];
      if (at >= 0.0 && !(at == floor(at) && at + 2.0 * (double)nfft_of(rq, j) <= (double)nkept))
        return LPSD_STREAM_CORRUPT;
    }
  const int32_t nw = lpsd_workers(nthreads, rq->nf);
  const size_t need = sizeof(double) * worker_doubles(lo) * (size_t)nw;
  if (rq->nf > 0 && (workspace == NULL || bytes < need)) return LPSD_SMALL_WORKSPACE;
  lpsd_job job;
  st = job_of(rq, &job);
  if (st != LPSD_OK) return st;
  if (out != in) memcpy(out, in, lo.total * sizeof(double));
  double *buffers = (double *)workspace;
  /* the window sums (and the tapered trends' sums), once, the workers
     sharing the frequencies */
  /* (threads only where some are missing: after the first feed none are) */
  bool missing = false;
  for (int32_t j = 0; j < rq->nf && !missing; ++j) {
    const double ws = out[kHead + lo.per * (size_t)j + F_WS1];
    missing = !(ws == ws);
  }
  if (missing) {
    Sums sm = {rq, &job, lo, out, buffers, worker_doubles(lo)};
    const int rc = platform_parallel_for(rq->nf, 1, nw, sums_chunk, &sm);
    if (rc != 0) return LPSD_WINDOW_FAILED;
  }
  if (nb == 0 || rq->nf == 0) return LPSD_OK;
  Feed fd;
  memset(&fd, 0, sizeof fd);
  fd.rq = rq;
  fd.job = &job;
  fd.lo = lo;
  fd.out = out;
  fd.x = x;
  fd.ldx = ldx;
  fd.pos = (int64_t)out[H_END];
  fd.end = fd.pos + nb;
  fd.start = (int64_t)out[H_START];
  fd.buffers = buffers;
  fd.per_worker = worker_doubles(lo);
  fd.stop = NULL;
  fd.kept = kept;
  lpsd_sums_kernels_of_path(LPSD_SUMS_AUTO, &fd.k);
  lpsd_stop stop_;
  if (poll && (poll->fn || poll->progress)) {
    lpsd_stop_init(&stop_, poll, (double)rq->nf);
    fd.stop = &stop_;
  }
  if (lpsd_stop_check(fd.stop, 1)) return LPSD_INTERRUPTED;
  /* a short block is not worth starting threads for: the calling thread
     feeds it alone (the same bits for every thread count) */
  const int32_t nwb = nb < kThreadedBlock ? 1 : nw;
  const int32_t chunk = lpsd_chunk_size(rq->nf, nwb);
  const int rc = fd.stop ? platform_parallel_for_idle(rq->nf, chunk, nwb, feed_chunk, &fd,
                                                      poll_idle, fd.stop, 10)
                         : platform_parallel_for(rq->nf, chunk, nwb, feed_chunk, &fd);
  if (rc == LPSD_STOPPED) return LPSD_INTERRUPTED;
  if (rc == kCorrupt) return LPSD_STREAM_CORRUPT;
  if (rc != 0) return LPSD_WINDOW_FAILED;
  out[H_END] = (double)fd.end;
  return LPSD_OK;
}

namespace {

/* The frequencies in ascending segment length (ties in plan order) that
   fit the budget after the header and the offsets: their offsets into
   offsets (-1 for the others; null: counted only); returns the doubles. */
size_t kept_plan(const lpsd_stream_request *rq, size_t budget, double *offsets) {
  size_t used = kKeptHead + (size_t)rq->nf;
  if (offsets)
    for (int32_t j = 0; j < rq->nf; ++j) offsets[j] = -1.0;
  /* selection by length classes: each pass takes the shortest not taken */
  double last = 0.0;
  for (;;) {
    double next = 0.0;
    for (int32_t j = 0; j < rq->nf; ++j) {
      const double N = (double)nfft_of(rq, j);
      if (N > last && (next == 0.0 || N < next)) next = N;
    }
    if (next == 0.0) break;
    for (int32_t j = 0; j < rq->nf; ++j)
      if ((double)nfft_of(rq, j) == next) {
        if (used + 2 * (size_t)next > budget) return used;
        if (offsets) offsets[j] = (double)used;
        used += 2 * (size_t)next;
      }
    last = next;
  }
  return used;
}

} /* namespace */

int lpsd_stream_kernels_doubles(const lpsd_stream_request *rq, size_t budget, size_t *n) {
  Layout lo;
  const int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  *n = kept_plan(rq, budget, NULL);
  return LPSD_OK;
}

int lpsd_stream_kernels_make(const lpsd_stream_request *rq, double *kept, size_t n, void *workspace,
                             size_t bytes) {
  Layout lo;
  int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  if (kept == NULL || n < kKeptHead + (size_t)rq->nf) return LPSD_SMALL_WORKSPACE;
  const size_t B = (size_t)lpsd_block_samples();
  if (workspace == NULL || bytes < B * sizeof(double)) return LPSD_SMALL_WORKSPACE;
  lpsd_job job;
  st = job_of(rq, &job);
  if (st != LPSD_OK) return st;
  kept[0] = kKeptMagic;
  kept[1] = hash_of(rq);
  kept[2] = (double)rq->nf;
  kept[3] = 0.0;
  kept_plan(rq, n, kept + kKeptHead);
  double *wbuf = (double *)workspace;
  for (int32_t j = 0; j < rq->nf; ++j) {
    const double at = kept[kKeptHead + (size_t)j];
    if (at < 0.0) continue;
    const int64_t N = nfft_of(rq, j);
    const double phi = (kTwoPi * rq->m[j]) / rq->L[j];
    double *sk = kept + (size_t)at, *ck = sk + N;
    for (int64_t k0 = 0; k0 < N; k0 += (int64_t)B) {
      const int32_t nk = (int32_t)(N - k0 < (int64_t)B ? N - k0 : (int64_t)B);
      if (kernels_part(&job, N, phi, (int32_t)k0, nk, wbuf, sk + k0, ck + k0) != 0)
        return LPSD_WINDOW_FAILED;
    }
  }
  return LPSD_OK;
}

int lpsd_stream_result(const lpsd_stream_request *rq, const double *state, size_t n,
                       const lpsd_outputs *out, int64_t *fed) {
  Layout lo;
  int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  st = check_state(rq, lo, state, n);
  if (st != LPSD_OK) return st;
  if (out == NULL || (rq->nf > 0 && (out->enbw == NULL || out->S == NULL || out->Sxx == NULL)))
    return LPSD_BAD_REQUEST;
  bool real = !rq->cross || rq->nch == 1;
  if (listed(rq)) {
    real = true;
    for (int32_t p = 0; p < rq->pairs->n; ++p)
      if (rq->pairs->ab[2 * p] != rq->pairs->ab[2 * p + 1]) real = false;
  }
  if (!real && (out->S_im == NULL || out->Sxx_im == NULL)) return LPSD_BAD_REQUEST;
  lpsd_cross_job job;
  memset(&job, 0, sizeof job);
  job.base.nf = rq->nf;
  job.base.fs = (double)rq->fs;
  job.base.nav = out->nav;
  job.base.gain = out->gain;
  job.nch = rq->nch;
  if (listed(rq)) job.pairs = *rq->pairs;
  job.enbw = out->enbw;
  job.S_re = out->S;
  job.Sxx_re = out->Sxx;
  job.S_im = rq->cross ? out->S_im : NULL;
  job.Sxx_im = rq->cross ? out->Sxx_im : NULL;
  const size_t nch = (size_t)rq->nch, nn = nch * nch;
  for (int32_t j = 0; j < rq->nf; ++j) {
    const double *f = state + kHead + lo.per * (size_t)j, *acc = f + lo.accoff;
    const double ws1 = f[F_WS1], ws2 = f[F_WS2];
    const int32_t nseg = (int32_t)(f[F_NFIN] < 2147483647.0 ? f[F_NFIN] : 2147483647.0);
    double gain = 1.0, tone = 1.0;
    if (lo.tapered && ws1 == ws1) {
      lpsd_gain_sums g;
      memcpy(&g, f + kFreq, sizeof g);
      gain = lpsd_taper_gain_end(&g, (int32_t)nfft_of(rq, j), 1, ws2, &tone);
    }
    if (out->tone) out->tone[j] = tone;
    lpsd_cross_put_common(&job, j, nseg, ws1, ws2, gain);
    if (!(ws1 == ws1)) out->enbw[j] = NAN; /* nothing fed yet */
    const double none = nseg > 0 ? 1.0 : NAN;
    if (listed(rq)) {
      const size_t np = (size_t)rq->pairs->n;
      for (size_t p = 0; p < np; ++p)
        lpsd_cross_put(&job, j, rq->pairs->ab[2 * p], rq->pairs->ab[2 * p + 1], (int32_t)p,
                       acc[p] * none, acc[np + p] * none, nseg, ws1, ws2);
    } else {
      for (size_t a = 0; a < nch; ++a)
        for (size_t c = a; c < nch; ++c)
          lpsd_cross_put(&job, j, (int32_t)a, (int32_t)c, 0, acc[a * nch + c] * none,
                         acc[nn + a * nch + c] * none, nseg, ws1, ws2);
    }
  }
  if (fed) *fed = (int64_t)(state[H_END] - state[H_START]);
  return LPSD_OK;
}

int lpsd_stream_prime(const lpsd_stream_request *rq, const double *from, double *state, size_t n) {
  Layout lo;
  int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  if (from == NULL || from == state) return LPSD_BAD_REQUEST;
  if ((st = check_state(rq, lo, from, n)) != LPSD_OK ||
      (st = check_state(rq, lo, state, n)) != LPSD_OK)
    return st;
  for (int32_t j = 0; j < rq->nf; ++j) {
    const double *f = from + kHead + lo.per * (size_t)j;
    double *g = state + kHead + lo.per * (size_t)j;
    if (!(f[F_WS1] == f[F_WS1]) || g[F_WS1] == g[F_WS1]) continue;
    g[F_WS1] = f[F_WS1];
    g[F_WS2] = f[F_WS2];
    if (lo.tapered) memcpy(g + kFreq, f + kFreq, kGainDoubles * sizeof(double));
  }
  return LPSD_OK;
}

int lpsd_stream_merge(const lpsd_stream_request *rq, const double *a, const double *b, double *out,
                      size_t n) {
  Layout lo;
  int st = layout_of(rq, &lo);
  if (st != LPSD_OK) return st;
  if ((st = check_state(rq, lo, a, n)) != LPSD_OK || (st = check_state(rq, lo, b, n)) != LPSD_OK)
    return st;
  if (a[H_END] != b[H_START]) return LPSD_STREAM_MISMATCH;
  if (out == NULL || out == a || out == b) return LPSD_BAD_REQUEST;
  const int32_t nch = rq->nch;
  const size_t stride = lo.stride, cap = lo.cap, slot = lo.slot;
  const int64_t end = (int64_t)b[H_END], seam = (int64_t)b[H_START];
  const double overlap = overlap_of(rq);
  memcpy(out, a, kHead * sizeof(double));
  out[H_END] = (double)end;
  for (int32_t j = 0; j < rq->nf; ++j) {
    const size_t at = kHead + lo.per * (size_t)j;
    const double *fa = a + at, *fb = b + at;
    double *fo = out + at;
    memset(fo, 0, lo.per * sizeof(double));
    const int64_t N = nfft_of(rq, j);
    const double step = lpsd_step((int32_t)N, overlap);
    const double *acc_a = fa + lo.accoff, *head_a = acc_a + lo.nacc, *tail_a = head_a + cap * slot;
    const double *acc_b = fb + lo.accoff, *head_b = acc_b + lo.nacc, *tail_b = head_b + cap * slot;
    double *acc_o = fo + lo.accoff, *head_o = acc_o + lo.nacc, *tail_o = head_o + cap * slot;
    const int64_t ha = (int64_t)fa[F_HEADLO], hna = (int64_t)fa[F_HEADN];
    const int64_t ta = (int64_t)fa[F_TAILLO], tna = (int64_t)fa[F_TAILN];
    const int64_t hb = (int64_t)fb[F_HEADLO], hnb = (int64_t)fb[F_HEADN];
    const int64_t tb = (int64_t)fb[F_TAILLO], tnb = (int64_t)fb[F_TAILN];
    /* b's head: the segments over the seam that began before it, all in
       a's head or tail */
    if (hb != first_reaching(N, step, seam) || hb + hnb != first_from(step, seam))
      return LPSD_STREAM_CORRUPT;
    for (int64_t i = hb; i < hb + hnb; ++i)
      if (!((i >= ha && i < ha + hna) || (i >= ta && i < ta + tna))) return LPSD_STREAM_CORRUPT;
    auto in_b_head = [&](int64_t i) { return i >= hb && i < hb + hnb; };
    auto at_slot = [&](const double *g, int64_t i) {
      return g + (size_t)(i % (int64_t)cap) * slot;
    };
    /* b's part of a segment cut by the seam onto a's (d): without trends
       the sums add; with the tapered mean b's sums are taken from b's
       reference (the first sample it saw) to a's, through the sums of
       the kernels and the window over b's part, and b's part's kernel
       sums join a's (a segment begun before a's start as well) */
    auto join = [&](double *d, const double *e) {
      if (!lo.tapered) {
        for (size_t k = 0; k < slot; ++k) d[k] = d[k] + e[k];
        return;
      }
      const double *ks = e + 4 * stride;
      for (size_t c = 0; c < (size_t)nch; ++c) {
        const double delta = e[2 * stride + c] - d[2 * stride + c];
        d[c] = d[c] + e[c] + delta * ks[0];
        d[stride + c] = d[stride + c] + e[stride + c] + delta * ks[1];
        d[3 * stride + c] = d[3 * stride + c] + e[3 * stride + c] + delta * ks[2];
      }
      for (size_t k = 0; k < kKernelSums; ++k) d[4 * stride + k] = d[4 * stride + k] + ks[k];
    };
    /* the frequency's sums of the tapered trends (made by a state's first
       feed; the window's, not the data's) */
    const bool a_fed = fa[F_WS1] == fa[F_WS1];
    const lpsd_gain_sums *gs = NULL;
    if (lo.tapered) {
      memcpy(fo + kFreq, (a_fed ? fa : fb) + kFreq, kGainDoubles * sizeof(double));
      gs = (const lpsd_gain_sums *)(const void *)(fo + kFreq);
    }
    /* a's head, with b's parts where they reach */
    for (int64_t i = ha; i < ha + hna; ++i) {
      double *d = head_o + (size_t)(i % (int64_t)cap) * slot;
      memcpy(d, at_slot(head_a, i), slot * sizeof(double));
      if (in_b_head(i)) join(d, at_slot(head_b, i));
    }
    /* a's sums; then a's tail (with b's parts), each segment the whole
       record counts added in ascending order; then b's sums as a whole */
    memcpy(acc_o, acc_a, lo.nacc * sizeof(double));
    double nfin = fa[F_NFIN], finlo = fa[F_FINLO];
    const int64_t K = seg_count(N, end, overlap);
    int64_t t_lo = ta, t_n = 0;
    for (int64_t i = ta; i < ta + tna; ++i) {
      double *d = tail_o + (size_t)(i % (int64_t)cap) * slot;
      memcpy(d, at_slot(tail_a, i), slot * sizeof(double));
      if (in_b_head(i)) join(d, at_slot(head_b, i));
      if (t_n == 0 && i < K) {
        if (nfin == 0.0) finlo = (double)i;
        if (lo.tapered) correct_tapered(d, stride, nch, gs, N);
        lpsd_block_products(nch, 1, d, d + stride, acc_o, listed(rq));
        memset(d, 0, slot * sizeof(double));
        nfin += 1.0;
        t_lo = i + 1;
      } else {
        ++t_n;
      }
    }
    if (fb[F_NFIN] > 0.0) {
      if (t_n > 0) return LPSD_STREAM_CORRUPT; /* b counts segments after one a left open */
      if (nfin == 0.0) finlo = fb[F_FINLO];
      for (size_t k = 0; k < lo.nacc; ++k) acc_o[k] = acc_o[k] + acc_b[k];
      nfin += fb[F_NFIN];
    }
    if (t_n == 0) t_lo = tb;
    for (int64_t i = tb; i < tb + tnb; ++i) {
      if ((size_t)t_n >= cap || i != t_lo + t_n) return LPSD_STREAM_CORRUPT;
      memcpy(tail_o + (size_t)(i % (int64_t)cap) * slot, at_slot(tail_b, i), slot * sizeof(double));
      ++t_n;
    }
    const bool a_has = a_fed;
    fo[F_NFIN] = nfin;
    fo[F_FINLO] = finlo;
    fo[F_WS1] = a_has ? fa[F_WS1] : fb[F_WS1];
    fo[F_WS2] = a_has ? fa[F_WS2] : fb[F_WS2];
    fo[F_HEADLO] = (double)ha;
    fo[F_HEADN] = (double)hna;
    fo[F_TAILLO] = (double)t_lo;
    fo[F_TAILN] = (double)t_n;
  }
  return LPSD_OK;
}

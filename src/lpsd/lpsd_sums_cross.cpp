/*
 * Cross sums of the multi-channel core (lpsd_sums.h): for each group of up
 * to eight segments, the single-bin parts re and im of every channel
 * through the lane kernels of the segment sums (the same groups, lanes and
 * order as lpsd_segment_sums), then the products of every pair of channels
 * added to their sums segment by segment in ascending order.
 *
 * With the channels side by side (lpsd_side_by_side) the parts come from
 * the channel lanes instead: the lanes run across the channels of one
 * segment, loads are contiguous and nothing is transposed; the products
 * are added in the same order.
 *
 * The sums of different pairs are independent; the innermost loop runs
 * over the second channel of a pair, so that the compiler may put several
 * pairs side by side in vector lanes without changing any sum's order.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include <math.h>
#include <string.h>

#include "lpsd_sums.h"
#include "platform_compat.h"

namespace {

/* Adds segment l's products to the sums of every pair: the parts of
   channel c are re[c] and im[c]. */
inline void add_all_products(int32_t nch, const double *ZUMKA_RESTRICT re,
                             const double *ZUMKA_RESTRICT im, double *ZUMKA_RESTRICT sr,
                             double *ZUMKA_RESTRICT si) {
  for (int32_t a = 0; a < nch; ++a) {
    const double ra = re[a], ia = im[a];
    double p = sqrt(ra * ra + ia * ia);
    p = p * p;
    double *ZUMKA_RESTRICT rr = sr + (size_t)a * (size_t)nch;
    double *ZUMKA_RESTRICT ri = si + (size_t)a * (size_t)nch;
    rr[a] = rr[a] + p;
    for (int32_t b = a + 1; b < nch; ++b) {
      rr[b] = rr[b] + (ra * re[b] + ia * im[b]);
      ri[b] = ri[b] + (ia * re[b] - ra * im[b]);
    }
  }
}

/* The same for the listed pairs (lpsd_pairs), each product formed as in
   add_all_products for the pair in ascending order of its channels. */
inline void add_pair_products(const lpsd_pairs *pairs, const double *ZUMKA_RESTRICT re,
                              const double *ZUMKA_RESTRICT im, double *ZUMKA_RESTRICT sr,
                              double *ZUMKA_RESTRICT si) {
  for (int32_t p = 0; p < pairs->n; ++p) {
    int32_t a = pairs->ab[2 * p], b = pairs->ab[2 * p + 1];
    if (a == b) {
      double q = sqrt(re[a] * re[a] + im[a] * im[a]);
      q = q * q;
      sr[p] = sr[p] + q;
      continue;
    }
    if (a > b) {
      const int32_t t = a;
      a = b;
      b = t;
    }
    const double ra = re[a], ia = im[a];
    sr[p] = sr[p] + (ra * re[b] + ia * im[b]);
    /* (b, a) takes the sum of (a, b); its caller conjugates it. */
    si[p] = si[p] + (ia * re[b] - ra * im[b]);
  }
}

/* The products of one segment into acc, for every pair or the listed ones. */
inline void add_products(int32_t nch, const lpsd_pairs *pairs, const double *re, const double *im,
                         double *acc) {
  if (pairs != NULL && pairs->n > 0)
    add_pair_products(pairs, re, im, acc, acc + pairs->n);
  else
    add_all_products(nch, re, im, acc, acc + (size_t)nch * (size_t)nch);
}

/* The width of the block of the side-by-side layout that starts at
   channel c0. */
inline int32_t block_width(int32_t nch, int32_t c0) {
  const int32_t rem = nch - c0;
  return rem >= 8 ? 8 : (rem >= 4 ? 4 : 2);
}

} /* namespace */

namespace {

/* The cross sums of one frequency over every segment: the channels'
   transforms of eight segments at a time (group(channel data, first
   segment, re, im) gives them and returns how many), then their products
   added in ascending segment order. */
template <class Group>
void cross_sums_over(const double *x, size_t ldx, int32_t nch, int32_t nfft, int32_t nseg,
                     double *parts, double *acc, const lpsd_pairs *pairs, Group group) {
  memset(acc, 0, lpsd_pairs_doubles(nch, pairs) * sizeof(double));
  if (nseg <= 0 || nfft <= 0 || nch <= 0) return;
  double *pre = parts, *pim = parts + 8 * (size_t)nch; /* [l * nch + c] */
  double re[8], im[8];
  for (int32_t i0 = 0; i0 < nseg; i0 += 8) {
    int32_t n = 0;
    for (int32_t c = 0; c < nch; ++c) {
      n = group(x + (size_t)c * ldx, i0, re, im);
      for (int l = 0; l < n; ++l) {
        pre[(size_t)l * (size_t)nch + (size_t)c] = re[l];
        pim[(size_t)l * (size_t)nch + (size_t)c] = im[l];
      }
    }
    for (int l = 0; l < n; ++l)
      add_products(nch, pairs, pre + (size_t)l * (size_t)nch, pim + (size_t)l * (size_t)nch, acc);
  }
}

} /* namespace */

void lpsd_segment_cross_sums(const double *x, size_t ldx, int32_t nch, int32_t nfft, int32_t nseg,
                             const double *sk, const double *ck, double *parts, double *acc,
                             int path, const lpsd_pairs *pairs) {
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(path, &k);
  cross_sums_over(x, ldx, nch, nfft, nseg, parts, acc, pairs,
                  [&](const double *xc, int32_t i0, double *re, double *im) {
                    return lpsd_lanes_group(&k, xc, nfft, nseg, i0, sk, ck, re, im);
                  });
}

size_t lpsd_pairs_doubles(int32_t nch, const lpsd_pairs *pairs) {
  if (pairs != NULL && pairs->n > 0) return 2 * (size_t)pairs->n;
  const size_t nc = nch > 0 ? (size_t)nch : 0;
  return 2 * nc * nc;
}

size_t lpsd_side_by_side_size(size_t nx, int32_t nch) {
  if (nch < 2) return 0;
  const size_t lanes = (size_t)nch + (size_t)(nch % 2);
  return nx > (size_t)-1 / lanes ? 0 : nx * lanes;
}

void lpsd_side_by_side_part(const double *x, size_t nx, int32_t nch, double *xt, size_t k0,
                            size_t k1) {
  /* Sample by sample, so that the block is written in order and each
     channel read in order. */
  for (int32_t c0 = 0; c0 < nch;) {
    const int32_t W = block_width(nch, c0);
    const int32_t used = nch - c0 < W ? nch - c0 : W;
    const double *src[8];
    for (int32_t l = 0; l < used; ++l) src[l] = x + nx * (size_t)(c0 + l);
    double *ZUMKA_RESTRICT dst = xt + nx * (size_t)c0 + k0 * (size_t)W;
    for (size_t k = k0; k < k1; ++k, dst += W) {
      for (int32_t l = 0; l < used; ++l) dst[l] = src[l][k];
      for (int32_t l = used; l < W; ++l) dst[l] = 0.0;
    }
    c0 += W;
  }
}

void lpsd_side_by_side(const double *x, size_t nx, int32_t nch, double *xt) {
  lpsd_side_by_side_part(x, nx, nch, xt, 0, nx);
}

namespace {

/* What a pass reads of every frequency. */
struct Pass {
  const double *xt;
  size_t nx;
  int32_t nch;
  lpsd_sums_kernels k;
  double *pre, *pim; /* [l * nch + c], eight segments */
  const lpsd_pairs *pairs;
};

inline lpsd_chan_fn lanes_of_width(const lpsd_sums_kernels &k, int32_t W) {
  return W == 8 ? k.w8 : (W == 4 ? k.w4 : k.w2);
}

/* Segments i0 .. i0+n-1 (n <= 8) of one frequency, all inside the part of
   the data at hand: their parts, then their products in ascending order. */
void whole_segments(const Pass &p, const lpsd_pass_freq &f, int32_t i0, int32_t n) {
  const int32_t nch = p.nch;
  const double *segs[8];
  double re[64], im[64]; /* [l * W + lane] */
  for (int32_t c0 = 0; c0 < nch;) {
    const int32_t W = block_width(nch, c0);
    const double *blk = p.xt + p.nx * (size_t)c0;
    for (int32_t l = 0; l < n; ++l) segs[l] = blk + (size_t)(i0 + l) * (size_t)f.nfft * (size_t)W;
    for (int32_t l = 0; l < n * W; ++l) re[l] = im[l] = 0.0;
    lanes_of_width(p.k, W)(segs, n, f.nfft, f.sk, f.ck, re, im);
    const int32_t used = nch - c0 < W ? nch - c0 : W;
    for (int32_t l = 0; l < n; ++l)
      for (int32_t c = 0; c < used; ++c) {
        p.pre[(size_t)l * (size_t)nch + (size_t)(c0 + c)] = re[l * W + c];
        p.pim[(size_t)l * (size_t)nch + (size_t)(c0 + c)] = im[l * W + c];
      }
    c0 += W;
  }
  for (int32_t l = 0; l < n; ++l)
    add_products(nch, p.pairs, p.pre + (size_t)l * (size_t)nch, p.pim + (size_t)l * (size_t)nch,
                 f.acc);
}

/* Samples k0 .. k0+len-1 of segment i, continuing the sums in f.lanes
   (re of the channel at padded position c at lanes[c], im after them);
   the products are added when the segment is complete. */
void piece(const Pass &p, const lpsd_pass_freq &f, int32_t i, int32_t k0, int32_t len) {
  const int32_t nch = p.nch, npad = nch + nch % 2;
  double *lre = f.lanes, *lim = f.lanes + npad;
  if (k0 == 0)
    for (int32_t c = 0; c < npad; ++c) lre[c] = lim[c] = 0.0;
  for (int32_t c0 = 0; c0 < nch;) {
    const int32_t W = block_width(nch, c0);
    const double *seg =
        p.xt + p.nx * (size_t)c0 + ((size_t)i * (size_t)f.nfft + (size_t)k0) * (size_t)W;
    lanes_of_width(p.k, W)(&seg, 1, len, f.sk + k0, f.ck + k0, lre + c0, lim + c0);
    c0 += W;
  }
  if (k0 + len < f.nfft) return;
  add_products(nch, p.pairs, lre, lim, f.acc);
}

/* Frequency f up to sample q (at most its last segment's end). */
void advance(const Pass &p, lpsd_pass_freq &f, size_t q) {
  const size_t nfft = (size_t)f.nfft;
  while (f.pos < q) {
    const int32_t i = (int32_t)(f.pos / nfft);
    const size_t k0 = f.pos - (size_t)i * nfft;
    if (k0 == 0 && f.pos + nfft <= q) {
      const size_t whole = (q - f.pos) / nfft;
      const int32_t n = whole < 8 ? (int32_t)whole : 8;
      whole_segments(p, f, i, n);
      f.pos += (size_t)n * nfft;
    } else {
      const size_t len = nfft - k0 < q - f.pos ? nfft - k0 : q - f.pos;
      piece(p, f, i, (int32_t)k0, (int32_t)len);
      f.pos += len;
    }
  }
}

/*
 * The frequencies fr[0..nl-1], all of segments longer than the chunk and
 * all at sample p0, up to p1 (or their last segment's end): steps up to
 * the next end of a segment of any of them, each step one piece of data
 * for all of them (blocks of eight channels load it once for all).
 */
void long_pieces(const Pass &p, lpsd_pass_freq *const *fr, int32_t nl, size_t p0, size_t p1) {
  const int32_t nch = p.nch, npad = nch + nch % 2;
  lpsd_pass_freq *act[LPSD_PASS_MAX];
  int32_t na = 0;
  for (int32_t j = 0; j < nl; ++j)
    if (fr[j]->pos < (size_t)fr[j]->nseg * (size_t)fr[j]->nfft) act[na++] = fr[j];
  const double *sk[LPSD_PASS_MAX], *ck[LPSD_PASS_MAX];
  double *re[LPSD_PASS_MAX], *im[LPSD_PASS_MAX];
  for (size_t q = p0; q < p1 && na > 0;) {
    size_t step = p1 - q;
    for (int32_t a = 0; a < na; ++a) {
      const size_t nfft = (size_t)act[a]->nfft, k0 = q % nfft;
      const size_t e = (size_t)act[a]->nseg * nfft;
      if (nfft - k0 < step) step = nfft - k0;
      if (e - q < step) step = e - q;
      if (k0 == 0)
        for (int32_t c = 0; c < 2 * npad; ++c) act[a]->lanes[c] = 0.0;
      sk[a] = act[a]->sk + k0;
      ck[a] = act[a]->ck + k0;
    }
    for (int32_t c0 = 0; c0 < nch;) {
      const int32_t W = block_width(nch, c0);
      const double *seg = p.xt + p.nx * (size_t)c0 + q * (size_t)W;
      for (int32_t a = 0; a < na; ++a) {
        re[a] = act[a]->lanes + c0;
        im[a] = act[a]->lanes + npad + c0;
      }
      if (W == 8)
        p.k.w8f(seg, (int32_t)step, sk, ck, na, re, im);
      else
        for (int32_t a = 0; a < na; ++a)
          lanes_of_width(p.k, W)(&seg, 1, (int32_t)step, sk[a], ck[a], re[a], im[a]);
      c0 += W;
    }
    q += step;
    int32_t kept = 0;
    for (int32_t a = 0; a < na; ++a) {
      lpsd_pass_freq *f = act[a];
      f->pos = q;
      if (q % (size_t)f->nfft == 0) add_products(nch, p.pairs, f->lanes, f->lanes + npad, f->acc);
      if (q < (size_t)f->nseg * (size_t)f->nfft) act[kept++] = f;
    }
    na = kept;
  }
}

} /* namespace */

void lpsd_cross_sums_pass(const double *xt, size_t nx, int32_t nch, lpsd_pass_freq *fr, int32_t nfr,
                          size_t chunk, double *parts, int path, const lpsd_pairs *pairs) {
  Pass p;
  p.pairs = pairs;
  p.xt = xt;
  p.nx = nx;
  p.nch = nch;
  lpsd_sums_kernels_of_path(path, &p.k);
  p.pre = parts;
  p.pim = parts + 8 * (size_t)(nch > 0 ? nch : 0);
  size_t end = 0;
  for (int32_t j = 0; j < nfr; ++j) {
    memset(fr[j].acc, 0, lpsd_pairs_doubles(nch, pairs) * sizeof(double));
    fr[j].pos = 0;
    if (fr[j].nseg <= 0 || fr[j].nfft <= 0 || nch <= 0) fr[j].nseg = 0;
    const size_t e = (size_t)fr[j].nseg * (size_t)fr[j].nfft;
    if (e > end) end = e;
  }
  if (chunk < 1) chunk = 1;
  /* Segments longer than a chunk go piece by piece, all such frequencies
     together; the others one by one, mostly in whole segments. */
  lpsd_pass_freq *lng[LPSD_PASS_MAX];
  bool is_long[LPSD_PASS_MAX] = {};
  int32_t nl = 0;
  for (int32_t j = 0; j < nfr && nfr <= LPSD_PASS_MAX; ++j)
    if (fr[j].nseg > 0 && (size_t)fr[j].nfft > chunk) {
      is_long[j] = true;
      lng[nl++] = &fr[j];
    }
  for (size_t p0 = 0; p0 < end; p0 += chunk) {
    const size_t p1 = end - p0 < chunk ? end : p0 + chunk;
    for (int32_t j = 0; j < nfr; ++j) {
      const size_t e = (size_t)fr[j].nseg * (size_t)fr[j].nfft;
      if (fr[j].nseg > 0 && !(j < LPSD_PASS_MAX && is_long[j])) advance(p, fr[j], p1 < e ? p1 : e);
    }
    if (nl > 0) long_pieces(p, lng, nl, p0, p1);
  }
}

void lpsd_segment_cross_sums_side_by_side(const double *xt, size_t nx, int32_t nch, int32_t nfft,
                                          int32_t nseg, const double *sk, const double *ck,
                                          double *parts, double *acc, int path,
                                          const lpsd_pairs *pairs) {
  /* One frequency, one chunk: every segment whole, no lanes kept. */
  lpsd_pass_freq f;
  f.sk = sk;
  f.ck = ck;
  f.nfft = nfft;
  f.nseg = nseg;
  f.acc = acc;
  f.lanes = NULL;
  lpsd_cross_sums_pass(xt, nx, nch, &f, 1, nx > 0 ? nx : 1, parts, path, pairs);
}

void lpsd_segment_cross_sums_detrended(const double *x, size_t ldx, int32_t nch, int32_t nfft,
                                       int32_t nseg, double step, int32_t detrend, const double *sk,
                                       const double *ck, double *parts, double *acc, int path,
                                       const lpsd_pairs *pairs) {
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(path, &k);
  cross_sums_over(x, ldx, nch, nfft, nseg, parts, acc, pairs,
                  [&](const double *xc, int32_t i0, double *re, double *im) {
                    return lpsd_detrended_group(&k, xc, nfft, nseg, step, detrend, i0, sk, ck, re,
                                                im);
                  });
}

void lpsd_segment_cross_sums_tapered(const double *x, size_t ldx, int32_t nch, int32_t nfft,
                                     int32_t nseg, double step, int32_t detrend, const double *w,
                                     const double *sk, const double *ck, const lpsd_gain_sums *g,
                                     double *parts, double *acc, int path,
                                     const lpsd_pairs *pairs) {
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(path, &k);
  cross_sums_over(x, ldx, nch, nfft, nseg, parts, acc, pairs,
                  [&](const double *xc, int32_t i0, double *re, double *im) {
                    return lpsd_tapered_group(&k, xc, nfft, nseg, step, detrend, i0, w, sk, ck, g,
                                              re, im);
                  });
}

size_t lpsd_block_stride(int32_t nch) { return (size_t)nch + (size_t)(nch % 2); }

namespace {

/* The segment lanes of the blocked sums without the channels side by
   side: the (segment, channel) pairs of segments s0 .. s1-1 of every
   channel, segment by segment (pair p = (s - s0) * nch + c), eight to a
   group, so that a few segments of many channels fill the lanes as many
   segments of one channel do.  lanes(rows, q, nl) gets each lane's
   samples from sample k0 of its segment and its place q in the state
   ((s - s0) * stride + c); lanes past the nl pairs of the last group
   repeat its last pair.  Each lane is its own plain loop, so the grouping
   changes no bits. */
template <class Lanes>
void pair_lanes(const lpsd_block_data *d, int32_t s0, int32_t s1, int32_t k0, Lanes lanes) {
  const size_t stride = lpsd_block_stride(d->nch);
  const int64_t nch = d->nch, np = (int64_t)(s1 - s0) * nch;
  const double *rows[8];
  size_t q[8];
  for (int64_t p0 = 0; p0 < np; p0 += 8) {
    const int32_t nl = np - p0 < 8 ? (int32_t)(np - p0) : 8;
    for (int l = 0; l < 8; ++l) {
      const int64_t p = p0 + (l < nl ? l : nl - 1);
      const int32_t s = s0 + (int32_t)(p / nch), c = (int32_t)(p % nch);
      q[l] = (size_t)(s - s0) * stride + (size_t)c;
      rows[l] = d->x + (size_t)c * d->ldx + (size_t)k0 + (size_t)lpsd_segment_start(d->step, s);
    }
    lanes(rows, q, nl);
  }
}

} /* namespace */

void lpsd_block_trends(const lpsd_block_data *d, int32_t s0, int32_t s1, double *mu, double *b,
                       int path) {
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(path, &k);
  const size_t stride = lpsd_block_stride(d->nch);
  const double *rows[8];
  double m8[8], b8[8];
  for (int32_t c = 0; c < d->nch; ++c) {
    const double *xc = d->x + (size_t)c * d->ldx;
    for (int32_t g0 = s0; g0 < s1; g0 += 8) {
      const int32_t nl = s1 - g0 < 8 ? s1 - g0 : 8;
      for (int l = 0; l < 8; ++l)
        rows[l] = xc + lpsd_segment_start(d->step, g0 + (l < nl ? l : nl - 1));
      (nl > 4 ? k.t8 : k.t4)(rows, d->nfft, d->detrend, m8, b8);
      for (int32_t l = 0; l < nl; ++l) {
        mu[(size_t)(g0 - s0 + l) * stride + (size_t)c] = m8[l];
        b[(size_t)(g0 - s0 + l) * stride + (size_t)c] = b8[l];
      }
    }
  }
}

void lpsd_block_part(const lpsd_block_data *d, int32_t s0, int32_t s1, int32_t k0, int32_t n,
                     const double *sk, const double *ck, const double *mu, const double *b,
                     double *re, double *im, int path) {
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(path, &k);
  const size_t stride = lpsd_block_stride(d->nch);
  if (d->xt) {
    /* Channel lanes: eight segments at a time of each block of channels,
       their sums gathered as the kernels lay them, [l * W + lane]. */
    const double *segs[8];
    double r[64], i[64];
    for (int32_t c0 = 0; c0 < d->nch;) {
      const int32_t W = block_width(d->nch, c0);
      const double *blk = d->xt + d->nx * (size_t)c0;
      for (int32_t g0 = s0; g0 < s1; g0 += 8) {
        const int32_t nl = s1 - g0 < 8 ? s1 - g0 : 8;
        for (int32_t l = 0; l < nl; ++l) {
          const size_t at = (size_t)lpsd_segment_start(d->step, g0 + l) + (size_t)k0;
          segs[l] = blk + at * (size_t)W;
          const size_t q = (size_t)(g0 - s0 + l) * stride + (size_t)c0;
          for (int32_t w = 0; w < W; ++w) {
            r[l * W + w] = re[q + (size_t)w];
            i[l * W + w] = im[q + (size_t)w];
          }
        }
        (W == 8 ? k.w8 : (W == 4 ? k.w4 : k.w2))(segs, nl, n, sk, ck, r, i);
        for (int32_t l = 0; l < nl; ++l) {
          const size_t q = (size_t)(g0 - s0 + l) * stride + (size_t)c0;
          for (int32_t w = 0; w < W; ++w) {
            re[q + (size_t)w] = r[l * W + w];
            im[q + (size_t)w] = i[l * W + w];
          }
        }
      }
      c0 += W;
    }
    return;
  }
  /* Segment lanes (pair_lanes). */
  double r[8], i[8], m8[8], b8[8];
  pair_lanes(d, s0, s1, k0, [&](const double *const *rows, const size_t *q, int32_t nl) {
    for (int l = 0; l < 8; ++l) {
      r[l] = re[q[l]];
      i[l] = im[q[l]];
      if (d->detrend) {
        m8[l] = mu[q[l]];
        b8[l] = b[q[l]];
      }
    }
    if (d->detrend)
      (nl > 4 ? k.p8 : k.p4)(rows, n, k0, d->nfft, d->detrend, sk, ck, m8, b8, r, i);
    else
      (nl > 4 ? k.f8 : k.f4)(rows, n, sk, ck, r, i);
    for (int32_t l = 0; l < nl; ++l) {
      re[q[l]] = r[l];
      im[q[l]] = i[l];
    }
  });
}

void lpsd_block_references(const lpsd_block_data *d, int32_t s0, int32_t s1, double *mu,
                           double *b) {
  const size_t stride = lpsd_block_stride(d->nch);
  for (int32_t c = 0; c < d->nch; ++c) {
    const double *xc = d->x + (size_t)c * d->ldx;
    for (int32_t s = s0; s < s1; ++s) {
      const size_t q = (size_t)(s - s0) * stride + (size_t)c;
      lpsd_taper_references(xc + lpsd_segment_start(d->step, s), d->nfft, d->detrend, &mu[q],
                            &b[q]);
    }
  }
}

void lpsd_block_part_tapered(const lpsd_block_data *d, int32_t s0, int32_t s1, int32_t k0,
                             int32_t n, const double *w, const double *sk, const double *ck,
                             const double *mu, const double *b, double *re, double *im, double *sa,
                             double *sb, int path) {
  lpsd_sums_kernels k;
  lpsd_sums_kernels_of_path(path, &k);
  double r[8], i[8], m8[8], b8[8], a8[8], c8[8];
  pair_lanes(d, s0, s1, k0, [&](const double *const *rows, const size_t *q, int32_t nl) {
    for (int l = 0; l < 8; ++l) {
      r[l] = re[q[l]];
      i[l] = im[q[l]];
      m8[l] = mu[q[l]];
      b8[l] = b[q[l]];
      a8[l] = sa ? sa[q[l]] : 0.0;
      c8[l] = sa ? sb[q[l]] : 0.0;
    }
    (nl > 4 ? k.ta8 : k.ta4)(rows, n, k0, d->nfft, d->detrend, w, sk, ck, m8, b8, r, i,
                             sa ? a8 : NULL, sa ? c8 : NULL);
    for (int32_t l = 0; l < nl; ++l) {
      re[q[l]] = r[l];
      im[q[l]] = i[l];
      if (sa) {
        sa[q[l]] = a8[l];
        sb[q[l]] = c8[l];
      }
    }
  });
}

void lpsd_block_taper_end(const lpsd_block_data *d, int32_t s0, int32_t s1, const lpsd_gain_sums *g,
                          const double *sa, const double *sb, double *re, double *im) {
  const size_t stride = lpsd_block_stride(d->nch);
  for (int32_t s = s0; s < s1; ++s)
    for (int32_t c = 0; c < d->nch; ++c) {
      const size_t q = (size_t)(s - s0) * stride + (size_t)c;
      lpsd_taper_correct(g, d->nfft, d->detrend, sa[q], sb[q], &re[q], &im[q]);
    }
}

void lpsd_block_products(int32_t nch, int32_t ns, const double *re, const double *im, double *acc,
                         const lpsd_pairs *pairs) {
  const size_t stride = lpsd_block_stride(nch);
  for (int32_t s = 0; s < ns; ++s)
    add_products(nch, pairs, re + (size_t)s * stride, im + (size_t)s * stride, acc);
}

/*
 * Fast mode of the LPSD cores (lpsd_fast.h): the dispatch over the
 * instruction sets, SLEEF's plain C forms, and the windows.  The windows'
 * arithmetic is plain C++ on doubles (each operation the correctly rounded
 * IEEE one), and only the cosines come from the functions of a path, so
 * every path and platform gives the same bits.
 *
 * Without SLEEF (ZUMKA_HAVE_SLEEF unset) the fast mode is not available and
 * its functions are those of the exact path.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd_fast.h"

#include <stddef.h>

#include "lpsd_testing.h"
#include "lpsd_sums.h"

#if ZUMKA_HAVE_SLEEF
#include <sleef.h>
#endif

/* The path a test asked for (lpsd_set_fast_path_for_tests), or AUTO. */
static int test_path = LPSD_SUMS_AUTO;

int lpsd_set_fast_path_for_tests(int path) {
  const int before = test_path;
  test_path = path;
  return before;
}

int lpsd_fast_path(void) { return test_path; }

#if !ZUMKA_HAVE_SLEEF

int lpsd_fast_available(void) { return 0; }

int lpsd_fast_fns_of_path(int path, lpsd_fast_fns *f) {
  (void)path;
  f->kernels = NULL;
  f->cosines = NULL;
  return 0;
}

void lpsd_fast_kernels_part(const double *win, int32_t k0, int32_t n, double phi, double *sk,
                            double *ck, int path) {
  (void)path;
  lpsd_kernels_part(win, k0, n, phi, sk, ck);
}

int32_t lpsd_fast_window_part(specwin *w, int32_t win_no, int32_t k0, int32_t k1, double *buf,
                              specwin_sums *sums, int path) {
  (void)path;
  return specwin_make_part(w, win_no, k0, k1, buf, sums) == SPECWIN_OK ? 0 : -1;
}

#else

int lpsd_fast_available(void) { return 1; }

namespace {

constexpr int32_t kRotBlock = LPSD_FAST_ROT_BLOCK, kChains = LPSD_FAST_ROT_CHAINS;

/* SLEEF's plain C forms, one value at a time: the chains' starts and the
   step, then the rotation row by row (kChains samples), storing the rows'
   samples that fall in k0 .. k0+n-1 with the rounding of their angles put
   back (lpsd_fast.h). */
void kernels_purec(const double *win, int32_t k0, int32_t n, double phi, double *sk, double *ck) {
  if (n <= 0) return;
  double S, C;
  lpsd_fast_step(phi, &S, &C);
  double ph, pl;
  lpsd_fast_split(phi, &ph, &pl);
  const int64_t end = (int64_t)k0 + n;
  for (int64_t b = k0 - k0 % kRotBlock; b < end; b += kRotBlock) {
    const int64_t lo = b < k0 ? k0 - b : 0, hi = end - b < kRotBlock ? end - b : kRotBlock;
    double s[kChains], c[kChains], e0[kChains];
    for (int32_t j = 0; j < kChains; ++j) {
      const double kd = (double)(b + j), a = kd * phi;
      const Sleef_double_2 sc = Sleef_cinz_sincosd1_u35purec(a);
      s[j] = sc.x;
      c[j] = sc.y;
      e0[j] = (a - kd * ph) - kd * pl;
    }
    for (int64_t r = 0; r < hi; r += kChains) {
      const int64_t j0 = lo > r ? lo - r : 0, j1 = hi - r < kChains ? hi - r : kChains;
      for (int64_t j = j0; j < j1; ++j) {
        const double kd = (double)(b + r + j), a = kd * phi;
        const double d = ((a - kd * ph) - kd * pl) - e0[j];
        const double sj = s[j] + c[j] * d, cj = c[j] - s[j] * d;
        const int64_t k = b + r + j - k0;
        const double w = win[k];
        sk[k] = sj * w;
        ck[k] = w * cj;
      }
      if (r + kChains >= hi) break;
      for (int32_t j = 0; j < kChains; ++j) {
        const double cn = c[j] * C - s[j] * S, sn = s[j] * C + c[j] * S;
        c[j] = cn;
        s[j] = sn;
      }
    }
  }
}

void cosines_purec(const double *a, int32_t n, double *c) {
  for (int32_t i = 0; i < n; ++i) c[i] = Sleef_cinz_cosd1_u35purec(a[i]);
}

} /* namespace */

void lpsd_fast_step(double phi, double *s, double *c) {
  const Sleef_double_2 sc = Sleef_cinz_sincosd1_u10purec((double)LPSD_FAST_ROT_CHAINS * phi);
  *s = sc.x;
  *c = sc.y;
}

void lpsd_fast_clenshaw_plain(const double *c, int32_t K, const double *x, int32_t n, double *y) {
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[i], t = xi + xi;
    double b1 = 0.0, b2 = 0.0;
    for (int32_t k = K - 1; k >= 1; --k) {
      const double b0 = (c[k] + t * b1) - b2;
      b2 = b1;
      b1 = b0;
    }
    y[i] = (c[0] + xi * b1) - b2;
  }
}

void lpsd_fast_series_plain(const double *a, int32_t N, double div, const double *x, int32_t n,
                            double *y) {
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[i];
    double p = a[N];
    for (int32_t k = N - 1; k >= 0; --k) p = p * xi + a[k];
    y[i] = p / div;
  }
}

int lpsd_fast_fns_of_path(int path, lpsd_fast_fns *f) {
  f->clenshaw = lpsd_fast_clenshaw_plain;
  f->series = lpsd_fast_series_plain;
  if (path == LPSD_SUMS_AUTO || !lpsd_sums_path_available(path)) path = lpsd_sums_best_path();
  switch (path) {
#if ZUMKA_ARCH_X86_64
    case LPSD_SUMS_VECTOR:
      lpsd_fast_fns_sse2(f);
      return path;
    case LPSD_SUMS_AVX2:
      lpsd_fast_fns_avx2(f);
      return path;
    case LPSD_SUMS_AVX512: /* the windows and kernels of AVX2 */
      lpsd_fast_fns_avx2(f);
      return path;
#endif
#if ZUMKA_ARCH_AARCH64
    case LPSD_SUMS_NEON:
      lpsd_fast_fns_neon(f);
      return path;
#endif
    default:
      f->kernels = kernels_purec;
      f->cosines = cosines_purec;
      return path == LPSD_SUMS_SCALAR ? LPSD_SUMS_SCALAR : LPSD_SUMS_PORTABLE;
  }
}

void lpsd_fast_kernels_part(const double *win, int32_t k0, int32_t n, double phi, double *sk,
                            double *ck, int path) {
  lpsd_fast_fns f;
  lpsd_fast_fns_of_path(path, &f);
  f.kernels(win, k0, n, phi, sk, ck);
}

namespace {

/* 2pi and pi as doubles. */
const double kTwoPi = 6.283185307179586;
const double kPi = 3.141592653589793;

/* Samples are made in blocks of this many: their angles, then their
   cosines in one call, then the sums. */
constexpr int32_t kBlock = 256;

/* The most terms of the Kaiser series (those of the cosine sums:
   SPECWIN_MAX_TERMS). */
constexpr int kMaxSeries = 200;

struct Sums {
  double sum, sum2;
};

/* What a fast window needs besides the sample number. */
struct FastShape {
  int kind; /* 0 a cosine sum of 2pi z, 1 Hanning, 2 the centred sum, 3 Kaiser */
  int K;
  double c[SPECWIN_MAX_TERMS];
  /* Kaiser */
  double q, scal;
  int N;
  double a[kMaxSeries + 1];
};

void set_terms(FastShape *s, int kind, const specwin_shape &shape) {
  s->kind = kind;
  s->K = shape.nterms;
  for (int k = 0; k < shape.nterms; ++k) s->c[k] = shape.c[k];
}

/* The fast form of window win_no (a catalogue row, or -1 with alpha), by
   the kind of its shape: 1, or 0 when it has no fast form (the kinds that
   take no elementary function: those take the exact samples). */
int shape_of(int32_t win_no, double alpha, FastShape *s) {
  const specwin_shape &shape = *specwin_shape_of(win_no);
  switch (shape.kind) {
    case SPECWIN_SHAPE_KAISER: {
      s->kind = 3;
      const double h = (kPi * alpha) * 0.5;
      s->q = h * h;
      /* Terms a[k] = 1 / (k!)^2 up to the first below 2^-58 of the sum at
         u = q (the largest u of the window). */
      s->a[0] = 1.0;
      double t = 1.0, sum = 1.0;
      int N = 0;
      while (N < kMaxSeries) {
        ++N;
        const double kk = (double)N * (double)N;
        s->a[N] = s->a[N - 1] / kk;
        t = (t * s->q) / kk;
        sum = sum + t;
        if (t < sum * 3.469446951953614e-18) break;
      }
      s->N = N;
      double p = s->a[N]; /* the series at u = q, as lpsd_fast_series_plain */
      for (int k = N - 1; k >= 0; --k) p = p * s->q + s->a[k];
      s->scal = p;
      return 1;
    }
    case SPECWIN_SHAPE_HANNING:
      s->kind = 1;
      s->K = 2;
      return 1;
    case SPECWIN_SHAPE_COSINE_SUM:
      set_terms(s, 0, shape);
      return 1;
    case SPECWIN_SHAPE_CENTRED_COSINE_SUM:
      set_terms(s, 2, shape);
      return 1;
    case SPECWIN_SHAPE_RECTANGULAR:
    case SPECWIN_SHAPE_WELCH:
    case SPECWIN_SHAPE_BARTLETT:
      break;
  }
  return 0;
}

/* The most terms of a cosine sum whose x comes from the rotation: the
   recurrence of the longer flat-top sums magnifies the rotation's drift
   (about 1e-15) more than SLEEF's error, so those keep SLEEF's cosine. */
constexpr int kRotTerms = 4;

/* cos(m * 2pi / nfft) for the n samples j = b .. b+n-1 (n <= kBlock), m =
   min(j, nfft - j), by the kernels' rotation on a window of ones: every
   value a function of m alone. */
void rotated_cosines(const lpsd_fast_fns &f, int32_t nfft, int32_t b, int32_t n, double *out) {
  static const struct Ones {
    double v[kBlock];
    Ones() {
      for (double &x : v) x = 1.0;
    }
  } ones;
  double sk[kBlock], ck[kBlock];
  const double phi = kTwoPi / (double)nfft;
  /* j with j <= nfft - j: m = j, ascending. */
  const int32_t up = nfft / 2 + 1; /* the first j of the mirrored half */
  const int32_t a1 = b + n < up ? b + n : up;
  if (a1 > b) f.kernels(ones.v, b, a1 - b, phi, sk, out);
  /* The rest: m = nfft - j, descending; made ascending, then turned. */
  const int32_t d0 = a1 > b ? a1 : b, d1 = b + n;
  if (d1 > d0) {
    const int32_t m0 = nfft - (d1 - 1);
    f.kernels(ones.v, m0, d1 - d0, phi, sk, ck);
    for (int32_t j = d0; j < d1; ++j) out[j - b] = ck[(nfft - j) - m0];
  }
}

/* Samples j0 .. j1-1 of the window into dst, sample j made from
   min(j, nfft - j). */
void samples(const FastShape &s, const lpsd_fast_fns &f, int32_t nfft, int32_t j0, int32_t j1,
             double *dst) {
  const double nd = (double)nfft;
  for (int32_t b = j0; b < j1; b += kBlock) {
    const int32_t n = j1 - b < kBlock ? j1 - b : kBlock;
    double *out = dst + (b - j0);
    if (s.kind == 1 || (s.kind == 0 && s.K <= kRotTerms)) { /* x by rotation */
      rotated_cosines(f, nfft, b, n, out);
      if (s.kind == 1)
        for (int32_t i = 0; i < n; ++i) out[i] = (1.0 - out[i]) * 0.5;
      else
        f.clenshaw(s.c, s.K, out, n, out);
      continue;
    }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t j = b + i, m = j <= nfft - j ? j : nfft - j;
      if (s.kind == 3) {
        const double jd = (double)m;
        const double x = (jd + jd) / nd - 1.0;
        out[i] = s.q * (1.0 - x * x);
      } else {
        const double z = (double)m / nd;
        out[i] = s.kind == 2 ? ((z + z) - 1.0) * kPi : z * kTwoPi;
      }
    }
    if (s.kind == 3) {
      f.series(s.a, s.N, s.scal, out, n, out);
      continue;
    }
    f.cosines(out, n, out);
    if (s.kind == 1)
      for (int32_t i = 0; i < n; ++i) out[i] = (1.0 - out[i]) * 0.5;
    else
      f.clenshaw(s.c, s.K, out, n, out);
  }
}

/* The two running sums over v[0..n-1], ascending. */
void add_sums(const double *v, int32_t n, Sums &acc) {
  double sum = acc.sum, sum2 = acc.sum2;
  for (int32_t i = 0; i < n; ++i) {
    sum += v[i];
    sum2 += v[i] * v[i];
  }
  acc.sum = sum;
  acc.sum2 = sum2;
}

void store_sums(specwin *w, const Sums &acc) {
  w->nenbw = (acc.sum2 * (double)w->nfft) / (acc.sum * acc.sum);
  w->ws = acc.sum;
  w->ws2 = acc.sum2;
}

} /* namespace */

int32_t lpsd_fast_window_part(specwin *w, int32_t win_no, int32_t k0, int32_t k1, double *buf,
                              specwin_sums *sums, int path) {
  if (specwin_check_part(w, win_no, k0, k1, buf, sums) != SPECWIN_OK) return -1;
  FastShape s = {};
  if (!shape_of(win_no, w->win_alpha, &s))
    return specwin_make_part(w, win_no, k0, k1, buf, sums) == SPECWIN_OK ? 0 : -1;
  lpsd_fast_fns f;
  lpsd_fast_fns_of_path(path, &f);
  Sums acc = {sums->sum, sums->sum2};
  const int32_t nfft = w->nfft, half = nfft / 2;
  if (k0 == 0 && k1 == nfft && nfft > 2) {
    /* A whole window: the first half made, the rest its mirror image. */
    samples(s, f, nfft, 0, half + 1, buf);
    for (int32_t j = half + 1; j < nfft; ++j) buf[j] = buf[nfft - j];
  } else {
    samples(s, f, nfft, k0, k1, buf);
  }
  add_sums(buf, k1 - k0, acc);
  sums->sum = acc.sum;
  sums->sum2 = acc.sum2;
  if (k1 == w->nfft) store_sums(w, acc);
  return 0;
}

#endif

int32_t lpsd_fast_window(specwin *w, int32_t win_no, double *buf, int path) {
  if (w->nfft <= 0 || win_no < -2 || win_no >= SPECWIN_NWINS || buf == NULL)
    return specwin_make_into(w, 0, win_no, buf) == SPECWIN_OK ? 0 : -1; /* its refusals */
  w->win = buf;
  specwin_sums sums = {0.0, 0.0};
  return lpsd_fast_window_part(w, win_no, 0, w->nfft, buf, &sums, path);
}

/*
 * Window catalogue, selection (set_window), synthesis (makewin,
 * makewin_into) and text dumps (dump_window, fdump_window).
 *
 * Library messages go to stderr as fixed lines (specwin_status_message)
 * from set_window, makewin and makewin_into only; makewin's pre-allocation
 * notice goes to stdout through puts.  The quiet calls (specwin_select,
 * specwin_make_into, specwin_make_part, makewin_part), which the LPSD
 * cores run on their worker threads, return the reason and print nothing.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "specwin.h"
#include "specwin_internal.h"
#include "specwin_shapes.h"
#include "platform_compat.h"

#if defined(__SSE2__) || ZUMKA_ARCH_X86_64
#define ZUMKA_KAISER_SSE2 1
#include <emmintrin.h>
#else
#define ZUMKA_KAISER_SSE2 0
#endif

/* ------------------------------------------------------------------------
 * Status messages: the lines makewin, makewin_into and set_window write
 * for each reason.
 * ---------------------------------------------------------------------- */

const char *specwin_status_message(specwin_status s) {
  switch (s) {
    case SPECWIN_BAD_LENGTH:
      return "### makewin: illegal window length.\n";
    case SPECWIN_BAD_NUMBER:
      return "### makewin: illegal window number.\n";
    case SPECWIN_NO_BUFFER:
      return "### makewin: no sample vector given.\n";
    case SPECWIN_NOT_SELECTED:
      return "### makewin: set_window has not been called.\n";
    case SPECWIN_HALF_ODD:
      return "### makewin: 'half=YES' can only be used for even NFFT..\n";
    case SPECWIN_BAD_RANGE:
      return "### makewin: illegal sample range.\n";
    case SPECWIN_NO_MEMORY:
      return "### makewin: error allocating window vector.\n";
    case SPECWIN_SELECT_BAD_NUMBER:
      return "### set_window: illegal window number requested.\n";
    case SPECWIN_SELECT_PSLL_NAN:
      return "### set_window:  requested PSLL is not a number\n";
    case SPECWIN_SELECT_NO_FLATTOP:
      return "### set_window:  no matching flat-top window found.\n";
    case SPECWIN_SELECT_KAISER_RANGE:
      return "### set_window:  Kaiser window requested PSLL outside range 25..250\n";
    case SPECWIN_SELECT_BAD_TYPE:
      return "### set_window:  illegal window type\n";
    default:
      return "";
  }
}

static void report(specwin_status s) { fputs(specwin_status_message(s), stderr); }

/* ------------------------------------------------------------------------
 * Selection
 * ---------------------------------------------------------------------- */

static int32_t copy_row(int32_t k, double *win_alpha, char *name, double *psll, double *rov,
                        double *nenbw, double *w3db, double *flatness) {
  const window_t *row = &winlist[k];
  strcpy(name, row->name);
  *win_alpha = 0.0;
  *psll = row->psll;
  *rov = row->rov;
  *nenbw = row->nenbw;
  *w3db = row->w3db;
  *flatness = row->flatness;
  return k;
}

int32_t specwin_select(double *win_alpha, int32_t type, double req_psll, char *name, double *psll,
                       double *rov, double *nenbw, double *w3db, double *flatness) {
  if (type >= 0 && type < SPECWIN_NWINS)
    return copy_row(type, win_alpha, name, psll, rov, nenbw, w3db, flatness);
  if (type >= SPECWIN_NWINS) return SPECWIN_SELECT_BAD_NUMBER;
  if ((type == -1 || type == -2) && std::isnan(req_psll)) return SPECWIN_SELECT_PSLL_NAN;
  if (type == -1) {
    for (int32_t k = 0; k < SPECWIN_NWINS; ++k)
      if (winlist[k].isft != 0 && winlist[k].psll > req_psll)
        return copy_row(k, win_alpha, name, psll, rov, nenbw, w3db, flatness);
    return SPECWIN_SELECT_NO_FLATTOP;
  }
  if (type == -2) {
    if (req_psll < 25.0 || req_psll > 250.0) return SPECWIN_SELECT_KAISER_RANGE;
    *win_alpha = kaiser_alpha(req_psll);
    strcpy(name, "Kaiser");
    *psll = req_psll;
    const double alpha = *win_alpha;
    *rov = kaiser_rov(alpha);
    *nenbw = kaiser_nenbw(alpha);
    *w3db = kaiser_w3db(alpha);
    *flatness = kaiser_flatness(alpha);
    return -1;
  }
  return SPECWIN_SELECT_BAD_TYPE;
}

/*
 * Returns the window number (a catalogue row, or -1 Kaiser) or -10 after a
 * message on stderr; on failure no output is written. A NaN req_psll is
 * refused for the flat-top choice and the Kaiser design (it would fail no
 * range comparison and reach the design with NaN).
 */
int32_t set_window(double *win_alpha, int32_t type, double req_psll, char *name, double *psll,
                   double *rov, double *nenbw, double *w3db, double *flatness) {
  const int32_t no =
      specwin_select(win_alpha, type, req_psll, name, psll, rov, nenbw, w3db, flatness);
  if (no >= -1) return no;
  report((specwin_status)no);
  return SPECWIN_SELECT_FAILED;
}

/* ------------------------------------------------------------------------
 * Synthesis
 *
 * One loop per shape kind, instantiated on the inline evaluators that the
 * named shape functions also use, with the coefficients of the window's
 * catalogue row: the kind is chosen once per window, not called through
 * the catalogue pointer per sample. Each sample is computed from
 * z = j / nfft (a true division) exactly as its shape function computes it,
 * and the two running sums are added to in increasing j (first pass, then
 * second pass), so the bits are those of the plain per-sample evaluation.
 * ---------------------------------------------------------------------- */

namespace {

/* Samples are made in blocks: first the part of every sample of the block
   up to its first libm call (the quotient j / nfft and the rounded angle),
   then the libm calls with the rest of each sample, stored and summed in
   increasing j. Splitting the work this way keeps the division and the
   extended-precision product off the path into each call. */
constexpr int32_t kBlock = 128;

/* Catalogue shape of kind Kind: p_j = prep(j / nfft), s_j = at(shape, p_j). */
/* The prepare steps are kept out of line: a small loop of its own lets the
   compiler keep the extended-precision constant on the x87 stack instead of
   reloading it for every sample. */
template <specwin_shape_kind Kind>
struct CatalogueSampler {
  using S = specwin_shapes::Shape<Kind>;
  const specwin_shape *shape;
  double nd; /* nfft as a double */
  ZUMKA_NOINLINE void prepare(int32_t j0, int32_t n, double *buf) const {
    for (int32_t i = 0; i < n; ++i) buf[i] = (double)(j0 + i) / nd;
    for (int32_t i = 0; i < n; ++i) buf[i] = S::prep(buf[i]);
  }
  inline double finish(double p) const { return S::at(*shape, p); }
};

/* Kaiser sample j: I0(pi alpha sqrt(1 - x^2)) / I0(pi alpha) with
   x = (j + j) / nfft - 1; pi*alpha and its product with the root are formed
   in extended precision and rounded once to double for I0. */
struct KaiserSampler {
  zumka_extended::zumka_ext pi_alpha;
  double scal; /* I0(pi alpha) */
  double nd;
  ZUMKA_NOINLINE void prepare(int32_t j0, int32_t n, double *buf) const {
    int32_t i = 0;
#if ZUMKA_KAISER_SSE2
    /* Two samples per step; every operation is the correctly rounded IEEE
       one of the scalar line below (no errno path for the root: its
       argument is never negative). */
    const __m128d one = _mm_set1_pd(1.0), ndv = _mm_set1_pd(nd);
    for (; i + 1 < n; i += 2) {
      const __m128d jd = _mm_cvtepi32_pd(_mm_set_epi32(0, 0, j0 + i + 1, j0 + i));
      const __m128d xk = _mm_sub_pd(_mm_div_pd(_mm_add_pd(jd, jd), ndv), one);
      _mm_storeu_pd(buf + i, _mm_sqrt_pd(_mm_sub_pd(one, _mm_mul_pd(xk, xk))));
    }
#endif
    for (; i < n; ++i) {
      const double jd = (double)(j0 + i);
      const double xk = (jd + jd) / nd - 1.0;
      buf[i] = std::sqrt(1.0 - xk * xk);
    }
    for (i = 0; i < n; ++i)
      buf[i] = zumka_extended::ext_to_double(zumka_extended::ext_mul(pi_alpha, buf[i]));
  }
  inline double finish(double arg) const { return netlibi0(arg) / scal; }
};

struct Sums {
  double sum = 0.0;
  double sum2 = 0.0;
};

/* Compute, store and accumulate samples j0..j1 (both included), in
   increasing j; sample j goes to dst[j - j0].  A sample depends on j
   alone, not on where its block of kBlock starts, so a window made in
   consecutive ranges has the bits of one made whole. */
template <class Sampler>
inline void fill_range(const Sampler &smp, double *dst, int32_t j0, int32_t j1, Sums &acc) {
  double buf[kBlock];
  double sum = acc.sum, sum2 = acc.sum2;
  for (int64_t b = j0; b <= j1; b += kBlock) {
    const int32_t n = (int32_t)((int64_t)j1 - b + 1 < kBlock ? (int64_t)j1 - b + 1 : kBlock);
    smp.prepare((int32_t)b, n, buf); /* j = b + i <= j1 fits in int32 */
    double *out = dst + (b - j0);
    for (int32_t i = 0; i < n; ++i) {
      const double s = smp.finish(buf[i]);
      out[i] = s;
      sum += s;
      sum2 += s * s;
    }
  }
  acc.sum = sum;
  acc.sum2 = sum2;
}

template <class Sampler>
void synthesise(const Sampler &smp, double *win, int32_t nfft, int half, Sums &acc) {
  const int32_t m = nfft / 2;
  if (!half) {
    /* First pass j = 0..m, second pass j = m+1..nfft-1: one ascending run. */
    fill_range(smp, win, 0, nfft - 1, acc);
    return;
  }
  fill_range(smp, win, 0, m, acc);
  double sum = acc.sum, sum2 = acc.sum2;
  for (int32_t j = 1; j <= m - 1; ++j) {
    sum += win[j];
    sum2 += win[j] * win[j];
  }
  acc.sum = sum;
  acc.sum2 = sum2;
}

/* What a window is made with: the whole of it (half mode or not), or
   samples j0..j1 of the full window only (part). */
struct Make {
  double *win;
  int32_t nfft;
  int half;
  int part;
  int32_t j0, j1;
  Sums *acc;
};

template <class Sampler>
void make_with(const Sampler &smp, const Make &mk) {
  if (mk.part)
    fill_range(smp, mk.win, mk.j0, mk.j1, *mk.acc);
  else
    synthesise(smp, mk.win, mk.nfft, mk.half, *mk.acc);
}

template <specwin_shape_kind Kind>
void synth_catalogue(const specwin_shape &shape, const Make &mk) {
  const CatalogueSampler<Kind> smp{&shape, (double)mk.nfft};
  make_with(smp, mk);
}

/* The refusals that come before the sample vector is touched or allocated:
   a length below 1 (sample 0 would be stored out of bounds) and a window
   number the catalogue does not have (-2 is let through: it has its own
   refusal after the allocation step). */
specwin_status check_request(const specwin *w, int32_t win_no) {
  if (w->nfft <= 0) return SPECWIN_BAD_LENGTH;
  if (win_no < -2 || win_no >= SPECWIN_NWINS) return SPECWIN_BAD_NUMBER;
  return SPECWIN_OK;
}

/* The samples of window win_no (-1 Kaiser with w->win_alpha, or a
   catalogue row), by the kind of its shape. */
void make_by_number(int32_t win_no, double alpha, const Make &mk) {
  const specwin_shape &shape = *specwin_shape_of(win_no);
  switch (shape.kind) {
    case SPECWIN_SHAPE_RECTANGULAR:
      synth_catalogue<SPECWIN_SHAPE_RECTANGULAR>(shape, mk);
      break;
    case SPECWIN_SHAPE_WELCH:
      synth_catalogue<SPECWIN_SHAPE_WELCH>(shape, mk);
      break;
    case SPECWIN_SHAPE_BARTLETT:
      synth_catalogue<SPECWIN_SHAPE_BARTLETT>(shape, mk);
      break;
    case SPECWIN_SHAPE_HANNING:
      synth_catalogue<SPECWIN_SHAPE_HANNING>(shape, mk);
      break;
    case SPECWIN_SHAPE_COSINE_SUM:
      synth_catalogue<SPECWIN_SHAPE_COSINE_SUM>(shape, mk);
      break;
    case SPECWIN_SHAPE_CENTRED_COSINE_SUM:
      synth_catalogue<SPECWIN_SHAPE_CENTRED_COSINE_SUM>(shape, mk);
      break;
    case SPECWIN_SHAPE_KAISER: {
      KaiserSampler smp;
      smp.pi_alpha = zumka_extended::ext_mul(zumka_extended::ext_pi(), alpha);
      smp.scal = netlibi0(zumka_extended::ext_to_double(smp.pi_alpha));
      smp.nd = (double)mk.nfft;
      make_with(smp, mk);
      break;
    }
  }
}

void store_sums(specwin *w, const Sums &acc) {
  w->nenbw = (acc.sum2 * (double)w->nfft) / (acc.sum * acc.sum);
  w->ws = acc.sum;
  w->ws2 = acc.sum2;
}

/* Everything after the allocation step; w->win is set. */
specwin_status make_samples(specwin *w, int half, int32_t win_no) {
  const int32_t nfft = w->nfft;
  const double alpha = w->win_alpha;
  if (win_no == -2) return SPECWIN_NOT_SELECTED;
  if (half && (nfft % 2) != 0) return SPECWIN_HALF_ODD;
  Sums acc;
  const Make mk = {w->win, nfft, half, 0, 0, 0, &acc};
  make_by_number(win_no, alpha, mk);
  store_sums(w, acc);
  return SPECWIN_OK;
}

/* A reason reported as the printing calls report it. */
int32_t reported(specwin_status s) {
  if (s == SPECWIN_OK) return 0;
  report(s);
  return SPECWIN_FAILED;
}

} /* namespace */

/*
 * Samples, sums and measured nenbw of window win_no (from set_window) into
 * w. A null w->win gets a zero-filled vector of nfft doubles that the caller
 * releases with free(); a non-null one is reused after a notice on stdout.
 * Refused with -1 and a message on stderr: nfft < 1 or a win_no outside
 * -2, -1 and the catalogue (both before anything is allocated); then, after
 * the allocation step, win_no = -2 and half mode with odd nfft.
 */
int32_t makewin(specwin *w, int half, int32_t win_no) {
  const specwin_status st = check_request(w, win_no);
  if (st != SPECWIN_OK) return reported(st);
  if (w->win == NULL) {
    w->win = (double *)calloc((size_t)w->nfft, sizeof(double));
    if (w->win == NULL) return reported(SPECWIN_NO_MEMORY);
  } else {
    puts("* makewin: not allocating memory since it appears to be pre-allocated.");
  }
  return reported(make_samples(w, half, win_no));
}

specwin_status specwin_make_into(specwin *w, int half, int32_t win_no, double *buf) {
  const specwin_status st = check_request(w, win_no);
  if (st != SPECWIN_OK) return st;
  if (buf == NULL) return SPECWIN_NO_BUFFER;
  w->win = buf;
  return make_samples(w, half, win_no);
}

int32_t makewin_into(specwin *w, int half, int32_t win_no, double *buf) {
  return reported(specwin_make_into(w, half, win_no, buf));
}

specwin_status specwin_check_part(const specwin *w, int32_t win_no, int32_t k0, int32_t k1,
                                  const double *buf, const specwin_sums *sums) {
  const specwin_status st = check_request(w, win_no);
  if (st != SPECWIN_OK) return st;
  if (buf == NULL || sums == NULL) return SPECWIN_NO_BUFFER;
  if (win_no == -2) return SPECWIN_NOT_SELECTED;
  if (k0 < 0 || k1 <= k0 || k1 > w->nfft) return SPECWIN_BAD_RANGE;
  return SPECWIN_OK;
}

specwin_status specwin_make_part(specwin *w, int32_t win_no, int32_t k0, int32_t k1, double *buf,
                                 specwin_sums *sums) {
  const specwin_status st = specwin_check_part(w, win_no, k0, k1, buf, sums);
  if (st != SPECWIN_OK) return st;
  Sums acc;
  acc.sum = sums->sum;
  acc.sum2 = sums->sum2;
  const Make mk = {buf, w->nfft, 0, 1, k0, k1 - 1, &acc};
  make_by_number(win_no, w->win_alpha, mk);
  sums->sum = acc.sum;
  sums->sum2 = acc.sum2;
  if (k1 == w->nfft) store_sums(w, acc);
  return SPECWIN_OK;
}

int32_t makewin_part(specwin *w, int32_t win_no, int32_t k0, int32_t k1, double *buf,
                     specwin_sums *sums) {
  return specwin_make_part(w, win_no, k0, k1, buf, sums) == SPECWIN_OK ? 0 : SPECWIN_FAILED;
}

/* ------------------------------------------------------------------------
 * Dumps
 *
 * The name is printed with at most SPECWIN_NAME_LEN - 1 characters, so a
 * record whose name lacks its terminator is not read past the field.
 * ---------------------------------------------------------------------- */

void dump_window(specwin w) {
  const int nl = SPECWIN_NAME_LEN - 1;
  printf("*----- dump of %.*s ------------------*\n", nl, w.name);
  printf("    alpha = %g\n", w.win_alpha);
  printf("     psll = %g\n", w.psll);
  printf("      rov = %g\n", w.rov);
  printf("    nenbw = %g\n", w.nenbw);
  printf("     w3db = %g\n", w.w3db);
  printf(" flatness = %g\n", w.flatness);
  printf("     nfft = %d\n", (int)w.nfft);
  printf("*----- dump of %.*s ------------------*\n", nl, w.name);
  for (int32_t i = 0; i < w.nfft; ++i) printf("%04d:  %2.20f\n", (int)i, w.win[i]);
}

/*
 * Writes <dir>/<name>.txt. Returns 0, or -1 with a message on stderr when
 * dir is null, when the path does not fit the 1000-character buffer
 * (nothing is written then), or when the file cannot be opened.
 */
int fdump_window(specwin w, const char *dir) {
  char fileout[1000];
  const int nl = SPECWIN_NAME_LEN - 1;
  if (dir == NULL) {
    fputs("### fdump_window: no output directory given.\n", stderr);
    return -1;
  }
  const int len = snprintf(fileout, sizeof fileout, "%s/%.*s.txt", dir, nl, w.name);
  if (len < 0 || (size_t)len >= sizeof fileout) {
    fputs("### fdump_window: output directory name too long.\n", stderr);
    return -1;
  }
  FILE *fp = fopen(fileout, "w+");
  if (fp == NULL) {
    fprintf(stderr, "### main: error opening output file %s\n", fileout);
    return -1;
  }
  fprintf(fp, "#     name = %.*s\n", nl, w.name);
  fprintf(fp, "#    alpha = %g\n", w.win_alpha);
  fprintf(fp, "#     psll = %g\n", w.psll);
  fprintf(fp, "#      rov = %g\n", w.rov);
  fprintf(fp, "#    nenbw = %g\n", w.nenbw);
  fprintf(fp, "#     w3db = %g\n", w.w3db);
  fprintf(fp, "# flatness = %g\n", w.flatness);
  fprintf(fp, "#     nfft = %d\n", (int)w.nfft);
  for (int32_t i = 0; i < w.nfft; ++i) fprintf(fp, "%2.20f\n", w.win[i]);
  fclose(fp);
  return 0;
}

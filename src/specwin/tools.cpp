/*
 * Window catalogue, selection (set_window), synthesis (makewin,
 * makewin_into) and text dumps (dump_window, fdump_window).
 *
 * Library messages go to stderr as fixed texts, mostly without a trailing
 * newline; makewin's pre-allocation notice goes to stdout through puts.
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
 * Catalogue
 * ---------------------------------------------------------------------- */

const window_t winlist[SPECWIN_NWINS] = {
    {"Rectangular", 13.3, 0.0, 1.0, 0.8845, -3.9224, 0, win_Rectangular},
    {"Welch", 21.3, 29.3, 1.2, 1.1535, -2.2248, 0, win_Welch},
    {"Bartlett", 26.5, 50.0, 1.3333, 1.2736, -1.8242, 0, win_Bartlett},
    {"Hanning", 31.5, 50.0, 1.5, 1.4382, -1.4236, 0, win_Hanning},
    {"Hamming", 42.7, 50.0, 1.3628, 1.3008, -1.7514, 0, win_Hamming},
    {"Nuttall3", 46.7, 64.7, 1.9444, 1.8496, -0.863, 0, win_Nuttall3},
    {"Nuttall4", 60.9, 70.5, 2.31, 2.1884, -0.6184, 0, win_Nuttall4},
    {"Nuttall3a", 64.2, 61.2, 1.7721, 1.6828, -1.0453, 0, win_Nuttall3a},
    {"Nuttall3b", 71.5, 59.8, 1.7037, 1.6162, -1.1352, 0, win_Nuttall3b},
    {"Nuttall4a", 82.6, 68.0, 2.1253, 2.0123, -0.7321, 0, win_Nuttall4a},
    {"BH92", 92.0, 66.1, 2.0044, 1.8962, -0.8256, 0, win_BH92},
    {"Nuttall4b", 93.3, 66.3, 2.0212, 1.9122, -0.8118, 0, win_Nuttall4b},
    {"Nuttall4c", 98.1, 65.6, 1.9761, 1.8687, -0.8506, 0, win_Nuttall4c},
    {"SFT3F", 31.7, 66.7, 3.1681, 3.1502, 0.0082, 0, win_SFT3F},
    {"SFT3M", 44.2, 65.5, 2.9452, 2.9183, -0.0115, 0, win_SFT3M},
    {"FTNI", 44.4, 65.6, 2.9656, 2.9355, 0.0169, 0, win_FTNI},
    {"SFT4F", 44.7, 75.0, 3.797, 3.7618, 0.0041, 0, win_SFT4F},
    {"SFT5F", 57.3, 78.5, 4.3412, 4.291, -0.0025, 0, win_SFT5F},
    {"SFT4M", 66.5, 72.1, 3.3868, 3.3451, -0.0067, 0, win_SFT4M},
    {"FTHP", 70.4, 72.3, 3.4279, 3.3846, 0.0096, 0, win_FTHP},
    {"HFT70", 70.4, 72.2, 3.4129, 3.372, -0.0065, 0, win_HFT70},
    {"FTSRS", 76.6, 75.4, 3.7702, 3.7274, -0.0156, 0, win_FTSRS},
    {"SFT5M", 89.9, 76.0, 3.8852, 3.834, 0.0039, 0, win_SFT5M},
    {"HFT90D", 90.2, 76.0, 3.8832, 3.832, -0.0039, 1, win_HFT90D},
    {"HFT95", 95.0, 75.6, 3.8112, 3.759, 0.0044, 0, win_HFT95},
    {"HFT116D", 116.8, 78.2, 4.2186, 4.1579, -0.0028, 1, win_HFT116D},
    {"HFT144D", 144.1, 79.9, 4.5386, 4.4697, 0.0021, 1, win_HFT144D},
    {"HFT169D", 169.5, 81.2, 4.8347, 4.7588, 0.0017, 1, win_HFT169D},
    {"HFT196D", 196.2, 82.3, 5.1134, 5.0308, 0.0013, 1, win_HFT196D},
    {"HFT223D", 223.0, 83.3, 5.3888, 5.3, -0.0011, 1, win_HFT223D},
    {"HFT248D", 248.4, 84.1, 5.6512, 5.5567, 0.0009, 1, win_HFT248D},
};

/* No range check: callers pass 0 <= i < getNwins(). */
const char *winName(int32_t i) { return winlist[i].name; }

int32_t getNwins(void) { return 31; }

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

/*
 * Returns the window number (0..30 catalogue row, -1 Kaiser) or -10 after a
 * message on stderr; on failure no output is written. A NaN req_psll is
 * refused for the flat-top choice and the Kaiser design (it would fail no
 * range comparison and reach the design with NaN).
 */
int32_t set_window(double *win_alpha, int32_t type, double req_psll, char *name, double *psll,
                   double *rov, double *nenbw, double *w3db, double *flatness) {
  if (type >= 0 && type <= 30)
    return copy_row(type, win_alpha, name, psll, rov, nenbw, w3db, flatness);
  if (type > 30) {
    fputs("### set_window: illegal window number requested.\n", stderr);
    return -10;
  }
  if ((type == -1 || type == -2) && std::isnan(req_psll)) {
    fputs("### set_window:  requested PSLL is not a number\n", stderr);
    return -10;
  }
  if (type == -1) {
    for (int32_t k = 0; k < SPECWIN_NWINS; ++k)
      if (winlist[k].isft != 0 && winlist[k].psll > req_psll)
        return copy_row(k, win_alpha, name, psll, rov, nenbw, w3db, flatness);
    fputs("### set_window:  no matching flat-top window found.\n", stderr);
    return -10;
  }
  if (type == -2) {
    if (req_psll < 25.0 || req_psll > 250.0) {
      fputs("### set_window:  Kaiser window requested PSLL outside range 25..250\n", stderr);
      return -10;
    }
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
  fputs("### set_window:  illegal window type\n", stderr);
  return -10;
}

/* ------------------------------------------------------------------------
 * Synthesis
 *
 * One loop per shape, instantiated on the inline evaluators that the named
 * shape functions also use: the shape is chosen once per window, not called
 * through the catalogue pointer per sample. Each sample is computed from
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

/* Catalogue shape: p_j = Shape::prep(j / nfft), s_j = Shape::at(p_j). */
/* The prepare steps are kept out of line: a small loop of its own lets the
   compiler keep the extended-precision constant on the x87 stack instead of
   reloading it for every sample. */
template <class Shape>
struct CatalogueSampler {
  double nd; /* nfft as a double */
  ZUMKA_NOINLINE void prepare(int32_t j0, int32_t n, double *buf) const {
    for (int32_t i = 0; i < n; ++i) buf[i] = (double)(j0 + i) / nd;
    for (int32_t i = 0; i < n; ++i) buf[i] = Shape::prep(buf[i]);
  }
  inline double finish(double p) const { return Shape::at(p); }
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

template <class Shape>
void synth_catalogue(const Make &mk) {
  const CatalogueSampler<Shape> smp{(double)mk.nfft};
  make_with(smp, mk);
}

void synth_by_number(int32_t win_no, const Make &mk) {
  namespace s = specwin_shapes;
  switch (win_no) {
    case 0:
      synth_catalogue<s::Rectangular>(mk);
      break;
    case 1:
      synth_catalogue<s::Welch>(mk);
      break;
    case 2:
      synth_catalogue<s::Bartlett>(mk);
      break;
    case 3:
      synth_catalogue<s::Hanning>(mk);
      break;
    case 4:
      synth_catalogue<s::Hamming>(mk);
      break;
    case 5:
      synth_catalogue<s::Nuttall3>(mk);
      break;
    case 6:
      synth_catalogue<s::Nuttall4>(mk);
      break;
    case 7:
      synth_catalogue<s::Nuttall3a>(mk);
      break;
    case 8:
      synth_catalogue<s::Nuttall3b>(mk);
      break;
    case 9:
      synth_catalogue<s::Nuttall4a>(mk);
      break;
    case 10:
      synth_catalogue<s::BH92>(mk);
      break;
    case 11:
      synth_catalogue<s::Nuttall4b>(mk);
      break;
    case 12:
      synth_catalogue<s::Nuttall4c>(mk);
      break;
    case 13:
      synth_catalogue<s::SFT3F>(mk);
      break;
    case 14:
      synth_catalogue<s::SFT3M>(mk);
      break;
    case 15:
      synth_catalogue<s::FTNI>(mk);
      break;
    case 16:
      synth_catalogue<s::SFT4F>(mk);
      break;
    case 17:
      synth_catalogue<s::SFT5F>(mk);
      break;
    case 18:
      synth_catalogue<s::SFT4M>(mk);
      break;
    case 19:
      synth_catalogue<s::FTHP>(mk);
      break;
    case 20:
      synth_catalogue<s::HFT70>(mk);
      break;
    case 21:
      synth_catalogue<s::FTSRS>(mk);
      break;
    case 22:
      synth_catalogue<s::SFT5M>(mk);
      break;
    case 23:
      synth_catalogue<s::HFT90D>(mk);
      break;
    case 24:
      synth_catalogue<s::HFT95>(mk);
      break;
    case 25:
      synth_catalogue<s::HFT116D>(mk);
      break;
    case 26:
      synth_catalogue<s::HFT144D>(mk);
      break;
    case 27:
      synth_catalogue<s::HFT169D>(mk);
      break;
    case 28:
      synth_catalogue<s::HFT196D>(mk);
      break;
    case 29:
      synth_catalogue<s::HFT223D>(mk);
      break;
    case 30:
      synth_catalogue<s::HFT248D>(mk);
      break;
    default:
      break; /* refused by check_request before we get here */
  }
}

/*
 * Refusals that come before the sample vector is touched or allocated: a
 * length below 1 (sample 0 would be stored out of bounds) and a window
 * number the catalogue does not have (-2 is let through: it has its own
 * refusal after the allocation step).
 */
int32_t check_request(const specwin *w, int32_t win_no) {
  if (w->nfft <= 0) {
    fputs("### makewin: illegal window length.\n", stderr);
    return -1;
  }
  if (win_no < -2 || win_no >= SPECWIN_NWINS) {
    fputs("### makewin: illegal window number.\n", stderr);
    return -1;
  }
  return 0;
}

/* The samples of window win_no (-1 Kaiser with w->win_alpha, or 0..30). */
void make_by_number(int32_t win_no, double alpha, const Make &mk) {
  if (win_no == -1) {
    KaiserSampler smp;
    smp.pi_alpha = zumka_extended::ext_mul(zumka_extended::ext_pi(), alpha);
    smp.scal = netlibi0(zumka_extended::ext_to_double(smp.pi_alpha));
    smp.nd = (double)mk.nfft;
    make_with(smp, mk);
  } else {
    synth_by_number(win_no, mk);
  }
}

void store_sums(specwin *w, const Sums &acc) {
  w->nenbw = (acc.sum2 * (double)w->nfft) / (acc.sum * acc.sum);
  w->ws = acc.sum;
  w->ws2 = acc.sum2;
}

/* Everything after the allocation step; w->win is set. */
int32_t make_samples(specwin *w, int half, int32_t win_no) {
  const int32_t nfft = w->nfft;
  const double alpha = w->win_alpha;
  if (win_no == -2) {
    fputs("### makewin: set_window has not been called.\n", stderr);
    return -1;
  }
  if (half && (nfft % 2) != 0) {
    fputs("### makewin: 'half=YES' can only be used for even NFFT..\n", stderr);
    return -1;
  }
  Sums acc;
  const Make mk = {w->win, nfft, half, 0, 0, 0, &acc};
  make_by_number(win_no, alpha, mk);
  store_sums(w, acc);
  return 0;
}

} /* namespace */

/*
 * Samples, sums and measured nenbw of window win_no (from set_window) into
 * w. A null w->win gets a zero-filled vector of nfft doubles that the caller
 * releases with free(); a non-null one is reused after a notice on stdout.
 * Refused with -1 and a message on stderr: nfft < 1 or a win_no outside
 * -2, -1, 0..30 (both before anything is allocated); then, after the
 * allocation step, win_no = -2 and half mode with odd nfft.
 */
int32_t makewin(specwin *w, int half, int32_t win_no) {
  if (check_request(w, win_no) != 0) return -1;
  if (w->win == NULL) {
    w->win = (double *)calloc((size_t)w->nfft, sizeof(double));
    if (w->win == NULL) {
      fputs("### makewin: error allocating window vector.\n", stderr);
      return -1;
    }
  } else {
    puts("* makewin: not allocating memory since it appears to be pre-allocated.");
  }
  return make_samples(w, half, win_no);
}

int32_t makewin_into(specwin *w, int half, int32_t win_no, double *buf) {
  if (check_request(w, win_no) != 0) return -1;
  if (buf == NULL) {
    fputs("### makewin: no sample vector given.\n", stderr);
    return -1;
  }
  w->win = buf;
  return make_samples(w, half, win_no);
}

int32_t makewin_part(specwin *w, int32_t win_no, int32_t k0, int32_t k1, double *buf,
                     specwin_sums *sums) {
  if (check_request(w, win_no) != 0) return -1;
  if (buf == NULL || sums == NULL) {
    fputs("### makewin: no sample vector given.\n", stderr);
    return -1;
  }
  if (win_no == -2) {
    fputs("### makewin: set_window has not been called.\n", stderr);
    return -1;
  }
  if (k0 < 0 || k1 <= k0 || k1 > w->nfft) {
    fputs("### makewin: illegal sample range.\n", stderr);
    return -1;
  }
  Sums acc;
  acc.sum = sums->sum;
  acc.sum2 = sums->sum2;
  const Make mk = {buf, w->nfft, 0, 1, k0, k1 - 1, &acc};
  make_by_number(win_no, w->win_alpha, mk);
  sums->sum = acc.sum;
  sums->sum2 = acc.sum2;
  if (k1 == w->nfft) store_sums(w, acc);
  return 0;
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

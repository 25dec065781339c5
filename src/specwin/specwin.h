/*
 * Spectral window library: catalogue, shapes, Kaiser design, I0,
 * selection, synthesis and text dumps.
 *
 * Window numbers (the integer shared by set_window, makewin and callers):
 *    0 .. SPECWIN_NWINS-1  catalogue index (the rows of specwin_catalogue.h)
 *   -1        as set_window type: automatic flat-top choice;
 *             as set_window result / makewin win_no: a Kaiser window
 *   -2        as set_window type: design a Kaiser window
 *   -10       set_window failure (message already written to stderr)
 */
#ifndef ZUMKA_SPECWIN_H
#define ZUMKA_SPECWIN_H

#include <stdint.h>

#define SPECWIN_NAME_LEN 20
#define SPECWIN_MAX_TERMS 11 /* the most coefficients of a cosine sum */

/* The window numbers of the catalogue rows, SPECWIN_WIN_<NAME>, and their
   count SPECWIN_NWINS. */
enum specwin_window_number {
#define SPECWIN_ROW(NAME, ...) SPECWIN_WIN_##NAME,
#include "specwin_catalogue.h"
#undef SPECWIN_ROW
  SPECWIN_NWINS
};

/* What the library's calls return.  The calls that have always returned
   -1 (makewin, makewin_into, makewin_part, fdump_window) and -10
   (set_window; callers take any result below -9 as a refusal) keep doing
   so; the quiet calls of specwin_internal.h return the reason itself. */
typedef enum {
  SPECWIN_OK = 0,
  SPECWIN_FAILED = -1,         /* makewin & co refused the call */
  SPECWIN_SELECT_FAILED = -10, /* set_window refused the request */
  /* The reasons, with the line the printing calls write for each
     (specwin_status_message). */
  SPECWIN_BAD_LENGTH = -101,          /* nfft below 1 */
  SPECWIN_BAD_NUMBER = -102,          /* a window number outside -2, -1, 0..SPECWIN_NWINS-1 */
  SPECWIN_NO_BUFFER = -103,           /* no sample vector (or no sums) given */
  SPECWIN_NOT_SELECTED = -104,        /* window number -2: set_window has not been called */
  SPECWIN_HALF_ODD = -105,            /* half mode with an odd nfft */
  SPECWIN_BAD_RANGE = -106,           /* a sample range outside 0 <= k0 < k1 <= nfft */
  SPECWIN_NO_MEMORY = -107,           /* the sample vector could not be allocated */
  SPECWIN_SELECT_BAD_NUMBER = -111,   /* set_window: a type above the catalogue */
  SPECWIN_SELECT_PSLL_NAN = -112,     /* set_window: a NaN level for -1 or -2 */
  SPECWIN_SELECT_NO_FLATTOP = -113,   /* set_window: no flat-top row above the level */
  SPECWIN_SELECT_KAISER_RANGE = -114, /* set_window: a Kaiser level outside 25..250 */
  SPECWIN_SELECT_BAD_TYPE = -115      /* set_window: a type below -2 */
} specwin_status;

/* The line (newline included) that makewin or set_window writes to stderr
   for a reason; "" for the others. */
const char *specwin_status_message(specwin_status s);

/*
 * How a window's samples are computed, at z = j / nfft for sample j.
 * Every operation is one IEEE double operation in the order written;
 * 2pi and pi are held to 64 significant bits (specwin_extended.h) and
 * their product with a double is rounded once to double.
 */
typedef enum {
  SPECWIN_SHAPE_RECTANGULAR,        /* 1 */
  SPECWIN_SHAPE_WELCH,              /* t = (z + z) - 1; 1 - t * t */
  SPECWIN_SHAPE_BARTLETT,           /* x = z + z; x > 1 ? 2 - x : x */
  SPECWIN_SHAPE_HANNING,            /* a = 2pi * z; (1 - cos(a)) * 0.5 (the difference first;
                                       the coefficients 0.5, -0.5 are carried for reference) */
  SPECWIN_SHAPE_COSINE_SUM,         /* a = 2pi * z, the cosine sum of c0..c(K-1) below */
  SPECWIN_SHAPE_CENTRED_COSINE_SUM, /* a = pi * ((z + z) - 1), the same cosine sum */
  SPECWIN_SHAPE_KAISER              /* window number -1, with the record's win_alpha (makewin) */
} specwin_shape_kind;
/* The cosine sum of K >= 2 terms at angle a:
     s = c1 * cos(a); s = s + c0; s = s + c2 * cos(a + a);
     s = s + ck * cos(a * k)   for k = 3 .. K-1 (a double product). */

/* A window's shape: its kind and the coefficients of the cosine sums
   (c[0..nterms-1]; nterms is 0 for the kinds that take none). */
typedef struct {
  specwin_shape_kind kind;
  int32_t nterms;
  double c[SPECWIN_MAX_TERMS];
} specwin_shape;

/* One catalogue row. */
typedef struct {
  char name[SPECWIN_NAME_LEN];
  double psll;              /* peak sidelobe level, dB (positive) */
  double rov;               /* recommended overlap, % */
  double nenbw;             /* normalised equivalent noise bandwidth, bins */
  double w3db;              /* 3 dB bandwidth, bins */
  double flatness;          /* amplitude flatness, dB */
  int32_t isft;             /* 1: candidate of the automatic flat-top choice */
  double (*winfun)(double); /* the row's shape function win_<NAME> */
  specwin_shape shape;      /* how makewin computes the row's samples */
} window_t;

/* A window descriptor. */
typedef struct {
  char name[SPECWIN_NAME_LEN];
  double win_alpha;
  double psll;
  double rov;
  double nenbw;
  double w3db;
  double flatness;
  double ws;  /* sum of the samples */
  double ws2; /* sum of the squared samples */
  int32_t nfft;
  double *win;
} specwin;

/* The catalogue (windows), made from the rows of specwin_catalogue.h. */
extern const window_t winlist[SPECWIN_NWINS];
const char *winName(int32_t i);
int32_t getNwins(void); /* SPECWIN_NWINS */

/* The shape of window win_no: its catalogue row's (0..SPECWIN_NWINS-1),
   the Kaiser shape (-1), or NULL for any other number. */
const specwin_shape *specwin_shape_of(int32_t win_no);

/* The value of a shape at z, as makewin computes sample j at z = j / nfft
   (a Kaiser shape has no value without its alpha: NaN). */
double specwin_shape_value(const specwin_shape *s, double z);

/* Selection and synthesis (tools). */
int32_t set_window(double *win_alpha, int32_t type, double req_psll, char *name, double *psll,
                   double *rov, double *nenbw, double *w3db, double *flatness);
int32_t makewin(specwin *w, int half, int32_t win_no);

/* Text dumps (tools). */
void dump_window(specwin w);
int fdump_window(specwin w, const char *dir);

/* Shape functions (windows): win_<NAME>(z) is the value of the row's
   shape at z, specwin_shape_value(&winlist[SPECWIN_WIN_<NAME>].shape, z). */
#define SPECWIN_ROW(NAME, ...) double win_##NAME(double z);
#include "specwin_catalogue.h"
#undef SPECWIN_ROW

/* Kaiser fits (kaiser). */
double kaiser_alpha(double psll);
double kaiser_rov(double alpha);
double kaiser_nenbw(double alpha);
double kaiser_w3db(double alpha);
double kaiser_flatness(double alpha);

/* Modified Bessel function I0 (bessel). Re-entrant: no shared working storage. */
int calci0_(double *arg, double *result, int32_t *jint);
double besi0_(double *x);
double besei0_(double *x);
double netlibi0(double x);

#endif

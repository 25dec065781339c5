/*
 * The logarithmic frequency plan of the LPSD estimators: for a record of
 * nx samples at fs Hz, Jdes frequencies log-spaced from fs*Kmin/nx to fs/2,
 * each with its resolution r, its bin m and its segment length L
 * (r = fs/L, m = f/r), as the cores take them.
 *
 * Averages.  With overlap ov = overlap/100 the segments of length L lie
 * D = max(1, L*(1-ov)) samples apart (lpsd.h); a record of nx samples
 * holds K = floor((nx - L)/D) + 1 of them.  Kdes is the number of averages
 * wished for, Kmin the fewest a frequency may have.
 *
 * The resolution of frequency j is the one the log spacing asks for,
 * rp = f*(exp(g/(Jdes-1)) - 1) with g = log(fs/2 / (fs*Kmin/nx)), where
 * that is at least fs*Neq(Kdes)/nx, Neq(K) = 1 + (K-1)*(1-ov) (K without
 * overlap); below that the geometric mean of the two, as long as it is at
 * least fs*Neq(Kmin)/nx; otherwise fs*Neq(Kmin)/nx.  r is then capped at f
 * and at fs/min(8, Lmax); L is fs/r rounded half away from zero, kept in
 * 1..Lmax (Lmax: lpsd_plan_longest), and r and m follow from it.  An fs
 * outside [2^-256, 2^256] is planned as fs scaled by a power of two into
 * [0.5, 1) and f and r are scaled back (exactly), so that the plan of such
 * an fs is finite.
 *
 * Every step is one IEEE double operation in a fixed order (glibc's exp,
 * log and sqrt, C's round), so the plan is the same bits on every build
 * compiled with this library's flags.  No host call, no allocation: the
 * caller gives the four output columns.
 */
#ifndef ZUMKA_LPSD_PLAN_H
#define ZUMKA_LPSD_PLAN_H

#include <stddef.h>
#include <stdint.h>

/* What the planner returns: LPSD_PLAN_OK or the first refusal, in this
   order of the checks. */
enum lpsd_plan_status {
  LPSD_PLAN_OK = 0,
  LPSD_PLAN_NOT_FINITE = 1,      /* an argument is NaN or infinite */
  LPSD_PLAN_NX_NOT_COUNT = 2,    /* nx is not a positive integer */
  LPSD_PLAN_NX_ABOVE_2_53 = 3,   /* nx > 2^53 */
  LPSD_PLAN_FS_NOT_POSITIVE = 4, /* fs <= 0 */
  LPSD_PLAN_JDES_NOT_COUNT = 5,  /* Jdes is not an integer of at least 2 */
  LPSD_PLAN_JDES_ABOVE_NX = 6,   /* a given Jdes > nx */
  LPSD_PLAN_KMIN_BELOW_1 = 7,    /* Kmin < 1 */
  LPSD_PLAN_KDES_BELOW_KMIN = 8, /* Kdes < Kmin */
  LPSD_PLAN_SHORT_RECORD = 9,    /* nx <= 2*Kmin */
  LPSD_PLAN_BAD_OVERLAP = 10,    /* overlap outside [0, 100) */
  LPSD_PLAN_TOO_LARGE = 11,      /* lpsd_plan_bytes(Jdes) above the machine's memory */
  LPSD_PLAN_FS_TOO_SMALL = 12,   /* fs*Kmin/nx or fs/L below the smallest normal double */
  LPSD_PLAN_BAD_RANGE = 13       /* a frequency range outside fs*Kmin/nx .. fs/2 */
};

/* A plan request.  jdes_given: whether Jdes was the caller's (a given Jdes
   may not exceed nx; the default may). */
typedef struct {
  double nx;      /* samples of the record */
  double fs;      /* sampling frequency, Hz */
  double jdes;    /* frequencies */
  double kdes;    /* averages wished for */
  double kmin;    /* fewest averages */
  double overlap; /* percent, 0 <= overlap < 100 */
  int jdes_given;
  /* The frequency range, fmin and fmax in Hz; 0 for the defaults
     fs*Kmin/nx and fs/2.  Given, the Jdes frequencies are log-spaced
     from fmin to fmax with fs*Kmin/nx <= fmin < fmax <= fs/2, g =
     log(fmax/fmin) in the rule above, the rest of the rule unchanged. */
  double fmin, fmax;
} lpsd_plan_args;

/* The defaults: Jdes 1000 (not given), Kdes 100, Kmin 2, overlap 0, the
   whole range; nx and fs 0 (the caller sets them). */
void lpsd_plan_defaults(lpsd_plan_args *a);

/* The refusals before any planning (every status except
   LPSD_PLAN_FS_TOO_SMALL), or LPSD_PLAN_OK.  When it is OK, Jdes is an
   integer from 2 to 2^53 and the four columns take Jdes doubles each. */
int lpsd_plan_args_check(const lpsd_plan_args *a);

/* The working storage a front-end needs for a plan of jdes frequencies:
   80 bytes a frequency (the four columns and the host's temporaries).
   lpsd_plan_args_check refuses a plan of more than the machine's memory (from
   2^30 bytes on; below that the machine is not asked). */
double lpsd_plan_bytes(double jdes);

/* The plan: f, r, m and L, Jdes doubles each (all written when the
   status is LPSD_PLAN_OK; otherwise their contents are unspecified).
   Returns lpsd_plan_args_check's status, LPSD_PLAN_FS_TOO_SMALL, or
   LPSD_PLAN_OK. */
int lpsd_plan_make(const lpsd_plan_args *a, double *f, double *r, double *m, double *L);

/*
 * The plan at n given frequencies fq[0..n-1], strictly increasing within
 * fs*Kmin/nx .. fs/2, to 1e-12 relative (LPSD_PLAN_BAD_RANGE otherwise; Jdes, fmin and fmax
 * of a are not read): frequency j asks for the resolution of the mean log
 * step to its neighbours, rp = f * (sqrt((f[j+1]/f[j]) * (f[j]/f[j-1])) - 1)
 * (at an end the step to its one neighbour, taken twice), a single
 * frequency for fs*Neq(Kdes)/nx; then the rule above.  f, r, m and L take
 * n doubles each (f may be fq).  Returns the status as lpsd_plan_make.
 */
int lpsd_plan_at(const lpsd_plan_args *a, const double *fq, int64_t n, double *f, double *r,
                 double *m, double *L);

/* The longest segment of which a record of nx samples holds at least kmin
   averages at overlap ov (a fraction, 0 <= ov < 1): floor(nx/kmin)
   without overlap, bisection over the count K above with overlap. */
double lpsd_plan_longest(double nx, double kmin, double ov);

/* Segments of length L a record of nx samples holds at overlap ov (a
   fraction): floor((nx - L)/D) + 1, D = max(1, L*(1 - ov)). */
double lpsd_plan_averages(double nx, double L, double ov);

#endif

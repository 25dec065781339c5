/*
 * The frequency plan (lpsd_plan.h).  The expressions are kept in the order
 * of the documentation, one rounding each: a change of order changes the
 * bits of the plan, and with them every spectrum computed on it.
 */
#include "lpsd_plan.h"

#include <float.h>
#include <math.h>

#include "platform_memory.h"

namespace {

/* The range of fs planned as it is; outside it fs is scaled. */
const double kFsLow = 0x1p-256, kFsHigh = 0x1p256;

/* nx above this is more than a double counts exactly. */
const double kFlintmax = 9007199254740992.0; /* 2^53 */

/* x * 2^e without forming 2^e (which over- or underflows for |e| > 1023):
   two factors of at most 2^538, each exact. */
double times_pow2(double x, int e) {
  const int e1 = e / 2; /* toward zero */
  return (x * ldexp(1.0, e1)) * ldexp(1.0, e - e1);
}

/* What bounds every resolution of a record: ravg (Kdes averages), rmin
   (Kmin averages), the longest segment lmax and the coarsest resolution
   rtop. */
struct Limits {
  double ravg, rmin, lmax, rtop;
};

Limits limits_of(double nx, double fs, double kdes, double kmin, double overlap) {
  const double ov = overlap / 100.0;
  Limits l;
  if (ov == 0.0) {
    /* (the expressions of the plan without overlap, bit for bit) */
    l.ravg = fs * kdes / nx;
    l.rmin = fs * kmin / nx;
    l.lmax = floor(nx / kmin);
  } else {
    l.ravg = fs * (1.0 + (kdes - 1.0) * (1.0 - ov)) / nx;
    l.rmin = fs * (1.0 + (kmin - 1.0) * (1.0 - ov)) / nx;
    l.lmax = lpsd_plan_longest(nx, kmin, ov);
  }
  /* No segment too short for an estimate: at least lmin samples, and the
     frequency at least one resolution above DC (r <= f). */
  const double lmin = l.lmax < 8.0 ? l.lmax : 8.0;
  l.rtop = fs / lmin;
  return l;
}

/* Entry j of a plan: frequency fj asking for the resolution rp. */
void entry(const Limits &l, double fs, double fj, double rp, int64_t j, double *f, double *r,
           double *m, double *L) {
  double rj = rp;
  if (rp < l.ravg) rj = sqrt(l.ravg * rp);
  if (rj < l.rmin) rj = l.rmin;
  const double cap = fj < l.rtop ? fj : l.rtop;
  if (cap < rj) rj = cap;
  double lj = round(fs / rj);
  if (lj < 1.0) lj = 1.0;
  if (lj > l.lmax) lj = l.lmax; /* rounding must not cost an average */
  f[j] = fj;
  L[j] = lj;
  r[j] = fs / lj;
  m[j] = fj / r[j];
}

/* The plan of an fs inside [2^-256, 2^256]. */
void plan(double nx, double fs, double jdes, double kdes, double kmin, double overlap, double flo,
          double fhi, double *f, double *r, double *m, double *L) {
  const double fmin = flo > 0.0 ? flo : fs * kmin / nx;
  const double fmax = fhi > 0.0 ? fhi : fs / 2.0;
  const double g = log(fmax / fmin);
  const double step = exp(g / (jdes - 1.0)) - 1.0;
  const Limits l = limits_of(nx, fs, kdes, kmin, overlap);
  const int64_t n = (int64_t)jdes;
  for (int64_t j = 0; j < n; ++j) {
    const double fj = fmin * exp((double)j * g / (jdes - 1.0));
    entry(l, fs, fj, fj * step, j, f, r, m, L);
  }
}

/* The plan at the n given frequencies f (in place) of an fs inside
   [2^-256, 2^256]. */
void plan_at(double nx, double fs, double kdes, double kmin, double overlap, int64_t n, double *f,
             double *r, double *m, double *L) {
  const Limits l = limits_of(nx, fs, kdes, kmin, overlap);
  for (int64_t j = 0; j < n; ++j) {
    const double fj = f[j];
    double rp = l.ravg; /* one frequency: Kdes averages */
    if (n > 1) {
      const double up = j + 1 < n ? f[j + 1] / fj : fj / f[j - 1];
      const double down = j > 0 ? fj / f[j - 1] : f[j + 1] / fj;
      rp = fj * (sqrt(up * down) - 1.0);
    }
    entry(l, fs, fj, rp, j, f, r, m, L);
  }
}

/* The n entries of a plan made for fs scaled by 2^-e, back at fs: f
   scaled exactly, r and m from L; LPSD_PLAN_FS_TOO_SMALL where the first
   frequency, a resolution or a bin leaves the normal doubles. */
int scaled_back(double fs, int e, int64_t n, double *f, double *r, double *m, const double *L) {
  bool fine = true;
  for (int64_t j = 0; j < n; ++j) {
    f[j] = times_pow2(f[j], e);
    r[j] = fs / L[j];
    m[j] = f[j] / r[j];
    fine = fine && r[j] >= DBL_MIN && isfinite(m[j]);
  }
  return f[0] >= DBL_MIN && fine ? LPSD_PLAN_OK : LPSD_PLAN_FS_TOO_SMALL;
}

} /* namespace */

void lpsd_plan_defaults(lpsd_plan_args *a) {
  a->nx = 0.0;
  a->fs = 0.0;
  a->jdes = 1000.0;
  a->kdes = 100.0;
  a->kmin = 2.0;
  a->overlap = 0.0;
  a->jdes_given = 0;
  a->fmin = 0.0;
  a->fmax = 0.0;
}

double lpsd_plan_bytes(double jdes) { return 80.0 * jdes; }

int lpsd_plan_args_check(const lpsd_plan_args *a) {
  const double v[6] = {a->nx, a->fs, a->jdes, a->kdes, a->kmin, a->overlap};
  for (int i = 0; i < 6; ++i)
    if (!isfinite(v[i])) return LPSD_PLAN_NOT_FINITE;
  if (a->nx != trunc(a->nx) || a->nx < 1.0) return LPSD_PLAN_NX_NOT_COUNT;
  if (a->nx > kFlintmax) return LPSD_PLAN_NX_ABOVE_2_53;
  if (!(a->fs > 0.0)) return LPSD_PLAN_FS_NOT_POSITIVE;
  if (a->jdes != trunc(a->jdes) || a->jdes < 2.0) return LPSD_PLAN_JDES_NOT_COUNT;
  if (a->jdes_given && a->jdes > a->nx) return LPSD_PLAN_JDES_ABOVE_NX;
  if (!(a->kmin >= 1.0)) return LPSD_PLAN_KMIN_BELOW_1;
  if (!(a->kdes >= a->kmin)) return LPSD_PLAN_KDES_BELOW_KMIN;
  if (!(a->nx > 2.0 * a->kmin)) return LPSD_PLAN_SHORT_RECORD;
  if (!(a->overlap >= 0.0 && a->overlap < 100.0)) return LPSD_PLAN_BAD_OVERLAP;
  if (a->fmin != 0.0 || a->fmax != 0.0) {
    /* The range of the record: the defaults stand for their ends. */
    const double lo = a->fmin != 0.0 ? a->fmin : a->fs * a->kmin / a->nx;
    const double hi = a->fmax != 0.0 ? a->fmax : a->fs / 2.0;
    if (!isfinite(lo) || !isfinite(hi) || !(lo >= a->fs * a->kmin / a->nx) || !(hi > lo) ||
        !(hi <= a->fs / 2.0))
      return LPSD_PLAN_BAD_RANGE;
  }
  /* A default Jdes of more than nx is no refusal, but no plan of more
     than 2^53 frequencies is one a double counts. */
  if (a->jdes > kFlintmax) return LPSD_PLAN_TOO_LARGE;
  const double bytes = lpsd_plan_bytes(a->jdes);
  if (bytes >= 0x1p30) {
    const double have = platform_physical_memory();
    if (have > 0.0 && bytes > have) return LPSD_PLAN_TOO_LARGE;
  }
  return LPSD_PLAN_OK;
}

int lpsd_plan_make(const lpsd_plan_args *a, double *f, double *r, double *m, double *L) {
  const int status = lpsd_plan_args_check(a);
  if (status != LPSD_PLAN_OK) return status;
  const double fs = a->fs;
  if (fs >= kFsLow && fs <= kFsHigh) {
    plan(a->nx, fs, a->jdes, a->kdes, a->kmin, a->overlap, a->fmin, a->fmax, f, r, m, L);
    return LPSD_PLAN_OK;
  }
  /* An fs so large or small that products such as fs*Kmin would overflow
     or underflow: plan for fs scaled by a power of two into [0.5, 1),
     which scales f and r exactly and leaves L and m as they are, then
     scale back. */
  int e = 0;
  frexp(fs, &e);
  plan(a->nx, times_pow2(fs, -e), a->jdes, a->kdes, a->kmin, a->overlap, times_pow2(a->fmin, -e),
       times_pow2(a->fmax, -e), f, r, m, L);
  return scaled_back(fs, e, (int64_t)a->jdes, f, r, m, L);
}

int lpsd_plan_at(const lpsd_plan_args *a, const double *fq, int64_t n, double *f, double *r,
                 double *m, double *L) {
  lpsd_plan_args b = *a;
  b.jdes = 2.0;
  b.jdes_given = 0;
  b.fmin = b.fmax = 0.0;
  const int status = lpsd_plan_args_check(&b);
  if (status != LPSD_PLAN_OK) return status;
  if (n < 1 || fq == NULL) return LPSD_PLAN_BAD_RANGE;
  /* (a plan's own first and last frequencies, from exp and log, may lie
     an ulp or two outside its ends: they are taken) */
  const double lo = (a->fs * a->kmin / a->nx) * (1.0 - 1e-12), hi = (a->fs / 2.0) * (1.0 + 1e-12);
  for (int64_t j = 0; j < n; ++j)
    if (!isfinite(fq[j]) || !(fq[j] >= lo) || !(fq[j] <= hi) || (j > 0 && !(fq[j] > fq[j - 1])))
      return LPSD_PLAN_BAD_RANGE;
  const double fs = a->fs;
  int e = 0;
  const bool scaled = !(fs >= kFsLow && fs <= kFsHigh);
  if (scaled) frexp(fs, &e);
  for (int64_t j = 0; j < n; ++j) f[j] = scaled ? times_pow2(fq[j], -e) : fq[j];
  plan_at(a->nx, scaled ? times_pow2(fs, -e) : fs, a->kdes, a->kmin, a->overlap, n, f, r, m, L);
  return scaled ? scaled_back(fs, e, n, f, r, m, L) : LPSD_PLAN_OK;
}

double lpsd_plan_averages(double nx, double L, double ov) {
  double D = L * (1.0 - ov);
  if (D < 1.0) D = 1.0;
  return floor((nx - L) / D) + 1.0;
}

double lpsd_plan_longest(double nx, double kmin, double ov) {
  if (ov == 0.0) return floor(nx / kmin);
  /* The count never grows with the segment (the shift grows with it, also
     in floating point), so bisect; one segment is counted nx >= kmin
     times. */
  double lo = 1.0, hi = nx + 1.0; /* averages(lo) >= kmin; hi too long or beyond nx */
  while (hi - lo > 1.0) {
    const double mid = floor((lo + hi) / 2.0);
    if (lpsd_plan_averages(nx, mid, ov) >= kmin)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

/*
 * Degrees of freedom and confidence intervals (lpsd_stats.h).
 */
#include "lpsd_stats.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "lpsd_types.h"
#include "specwin.h"
#include "specwin_internal.h"

namespace {

/* ---- degrees of freedom ---- */

/* The lags below nfft at which K segments D apart meet, in ascending
   order, each with the number of pairs of segments at that lag:
   fn(lag, pairs) with lag an integer-valued double, 0 < lag < nfft.  For a
   whole D the pairs l apart lie at l * D; otherwise the starts are
   floor(i * D + 0.5), and the pairs l apart lie at the least lag a of them
   or one above it. */
template <class Fn>
void for_each_lag(double K, double D, double nfft, Fn &&fn) {
  if (D == floor(D)) {
    double lmax = floor((nfft - 1.0) / D);
    if (K - 1.0 < lmax) lmax = K - 1.0;
    for (double l = 1.0; l <= lmax; l += 1.0) fn(l * D, K - l);
    return;
  }
  const int64_t k = (int64_t)K;
  for (int64_t l = 1; l < k; ++l) {
    double a = INFINITY, at_a = 0.0;
    for (int64_t i = 0; i + l < k; ++i) {
      const double d = floor((double)(i + l) * D + 0.5) - floor((double)i * D + 0.5);
      if (d < a) {
        a = d;
        at_a = 1.0;
      } else if (d == a) {
        at_a += 1.0;
      }
    }
    if (a >= nfft) break; /* the lags grow with l */
    const double above = (K - (double)l) - at_a;
    if (at_a > 0.0) fn(a, at_a);
    if (above > 0.0 && a + 1.0 < nfft) fn(a + 1.0, above);
  }
}

/* Welch's figure: sum over the lags below nfft of (pairs/K) rho(lag)^2,
   in ascending lag order, with rho(t) from `rho`; then nu. */
template <class Rho>
double dof_of(double K, double D, double nfft, Rho &rho) {
  if (!(K >= 1.0) || !(D >= 1.0) || !(nfft >= 1.0)) return NAN;
  double sum = 0.0;
  for_each_lag(K, D, nfft, [&](double lag, double pairs) {
    const double r = rho(lag);
    sum += (pairs / K) * (r * r);
  });
  return 2.0 * K / (1.0 + 2.0 * sum);
}

double dot_lag(const double *w, int64_t n, int64_t t) {
  double s = 0.0;
  for (int64_t i = 0; i + t < n; ++i) s += w[i] * w[i + t];
  return s;
}

/* rho of the window itself; with a cache (NaN: not yet summed) when one
   is given. */
struct DirectRho {
  const double *w;
  int64_t n;
  double s2;
  double *cache;
  double operator()(double lag) {
    const int64_t t = (int64_t)lag;
    if (cache != NULL && !isnan(cache[t])) return cache[t];
    const double r = dot_lag(w, n, t) / s2;
    if (cache != NULL) cache[t] = r;
    return r;
  }
};

/* rho of an n-sample window from the model of M samples. */
struct ModelRho {
  const double *rho; /* lags 0..M */
  const double *c2;  /* second derivatives at 0..M */
  int64_t M;
  double scale; /* M / n */
  double operator()(double lag) const {
    const double tau = lag * scale;
    double k = floor(tau);
    if (k > (double)(M - 1)) k = (double)(M - 1);
    const double x = tau - k;
    const int64_t i = (int64_t)k;
    const double y0 = rho[i], y1 = rho[i + 1], m0 = c2[i], m1 = c2[i + 1];
    const double c3 = (m1 - m0) / 6.0, c = m0 / 2.0;
    const double b = (y1 - y0) - (2.0 * m0 + m1) / 6.0;
    return ((c3 * x + c) * x + b) * x + y0;
  }
};

/* ---- incomplete gamma ---- */

const double kEps = DBL_EPSILON;
const double kSqrt2Pi = 2.50662827463100050242;

/* Above this a, P and Q come from the uniform asymptotic expansion. */
const double kLargeA = 1e4;

const double kC0[26] = {
    -3.33333333333333315e-01, 8.33333333333333287e-02,  -1.48148148148148154e-02,
    1.15740740740740734e-03,  3.52733686067019424e-04,  -1.78755144032921798e-04,
    3.91926317852243767e-05,  -2.18544851067999198e-06, -1.85406221071515997e-06,
    8.29671134095308652e-07,  -1.76659527368260782e-07, 6.70785354340149841e-09,
    1.02618097842403086e-08,  -4.38203601845335294e-09, 9.14769958223679021e-10,
    -2.55141939949462482e-11, -5.83077213255042561e-11, 2.43619480206674150e-11,
    -5.02766928011417551e-12, 1.10043920319561348e-13,  3.37176326240098514e-13,
    -1.39238872241816207e-13, 2.85348938070474453e-14,  -5.13911183424257231e-16,
    -1.97522882943494422e-15, 8.09952115670456128e-16};
const double kC1[26] = {
    -1.85185185185185192e-03, -3.47222222222222203e-03, 2.64550264550264536e-03,
    -9.90226337448559630e-04, 2.05761316872427979e-04,  -4.01877572016460897e-07,
    -1.80985503344899767e-05, 7.64916091608110982e-06,  -1.61209008945634465e-06,
    4.64712780280743402e-09,  1.37863344691572092e-07,  -5.75254560351770471e-08,
    1.19516285997781477e-08,  -1.75432417197476467e-11, -1.00915437106004126e-09,
    4.16279299184258280e-10,  -8.56390702649298013e-11, 6.06721510160475823e-14,
    7.16249896481148557e-12,  -2.93318664377143705e-12, 5.99669636568368853e-13,
    -2.16717865273233131e-16, -4.97833997236926173e-14, 2.02916288237134252e-14,
    -4.13125571381060994e-15, 8.28651623988309668e-19};
const double kC2[26] = {
    4.13359788359788337e-03,  -2.68132716049382727e-03, 7.71604938271604895e-04,
    2.00938786008230470e-06,  -1.07366532263651599e-04, 5.29234488291201250e-05,
    -1.27606351886187284e-05, 3.42357873409613781e-08,  1.37219573090629342e-06,
    -6.29899213838005482e-07, 1.42806142060642425e-07,  -2.04770984219908661e-10,
    -1.40925299108675203e-08, 6.22897408492202184e-09,  -1.36704883966171141e-09,
    9.42835615901467795e-13,  1.28722524000893180e-10,  -5.56459561343633233e-11,
    1.19759355463669806e-11,  -4.16897822518386344e-15, -1.09406404278845948e-12,
    4.66223994639013565e-13,  -9.90510576390690656e-14, 1.89318767683735153e-17,
    8.85922187259112653e-15,  -3.73782039804640529e-15};
const double kC3[26] = {
    6.49434156378600773e-04,  2.29472093621399168e-04,  -4.69189494395255702e-04,
    2.67720632062838854e-04,  -7.56180167188397662e-05, -2.39650511386729680e-07,
    1.10826541153473025e-05,  -5.67495282699159655e-06, 1.42309007324358833e-06,
    -2.78610802915281434e-11, -1.69584040919302782e-07, 8.09946490538808268e-08,
    -1.91111684859736545e-08, 2.39286204398081180e-12,  2.06201318154887967e-09,
    -9.46049666185513302e-10, 2.15410497757749067e-10,  -1.38882333681390304e-14,
    -2.18947616819639379e-11, 9.79099895117168436e-12,  -2.17821918801809609e-12,
    6.20881957340790081e-17,  2.12697836327973708e-13,  -9.34468879151743301e-14,
    2.04536712267828492e-14,  -2.58260790403495020e-19};

/* lgamma(a+1) - ((a+0.5) log a - a + log sqrt(2 pi)), a >= 10: the
   Stirling series. */
double stirling_error(double a) {
  const double a2 = 1.0 / (a * a);
  return (1.0 / 12.0 -
          a2 * (1.0 / 360.0 -
                a2 * (1.0 / 1260.0 -
                      a2 * (1.0 / 1680.0 -
                            a2 * (1.0 / 1188.0 - a2 * (691.0 / 360360.0 - a2 / 156.0)))))) /
         a;
}

/* a log(a/x) + x - a >= 0, without the cancellation of its terms for x
   near a. */
double bd0(double a, double x) {
  const double d = a - x;
  if (fabs(d) < 0.1 * (a + x)) {
    const double v = d / (a + x), v2 = v * v;
    double s = d * v, ej = 2.0 * a * v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v2;
      const double s1 = s + ej / (double)(2 * j + 1);
      if (s1 == s) return s1;
      s = s1;
    }
    return s;
  }
  return a * log(a / x) + x - a;
}

/* x^a e^-x / Gamma(a + 1), a > 0, x > 0. */
double prefix(double a, double x) {
  if (a < 10.0) {
    /* x^a by pow (one rounding) where it and e^-x are normal doubles; the
       exponential of the sum of logarithms would lose |a log x| ulp */
    const double e = a * log(x);
    if (e > -700.0 && e < 700.0 && x < 700.0) return pow(x, a) * exp(-x) / tgamma(a + 1.0);
    return exp(e - x - lgamma(a + 1.0));
  }
  return exp(-stirling_error(a) - bd0(a, x)) / (kSqrt2Pi * sqrt(a));
}

/* P by its series (x < a + 1). */
double p_series(double a, double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 100000; ++k) {
    term *= x / (a + (double)k);
    sum += term;
    if (term < sum * kEps) break;
  }
  return prefix(a, x) * sum;
}

/* Q by its continued fraction (x >= a + 1), modified Lentz. */
double q_fraction(double a, double x) {
  const double tiny = DBL_MIN / kEps;
  double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
  for (int i = 1; i < 100000; ++i) {
    const double an = -(double)i * ((double)i - a);
    b += 2.0;
    d = an * d + b;
    if (fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (fabs(del - 1.0) < kEps) break;
  }
  return a * prefix(a, x) * h;
}

double poly(const double *c, int n, double x) {
  double s = c[n - 1];
  for (int i = n - 2; i >= 0; --i) s = s * x + c[i];
  return s;
}

/* Q (upper = true) or P by Temme's uniform expansion, a >= kLargeA:
   Q = erfc(y)/2 + e^{-y^2}/sqrt(2 pi a) sum_k c_k(eta)/a^k with
   y^2 = a eta^2/2 = bd0(a, x), eta of the sign of x - a. */
double temme(double a, double x, bool upper) {
  const double b = bd0(a, x);
  const double y = x < a ? -sqrt(b) : sqrt(b);
  const double eta = y * sqrt(2.0 / a);
  if (fabs(eta) >= 1.0) {
    /* e^{-a/2} or less: the far tail is 0 in doubles, the near one 1 */
    const bool tail_is_upper = x > a;
    return tail_is_upper == upper ? 0.0 : 1.0;
  }
  const double ia = 1.0 / a;
  const double s = poly(kC0, 26, eta) +
                   ia * (poly(kC1, 26, eta) + ia * (poly(kC2, 26, eta) + ia * poly(kC3, 26, eta)));
  const double r = exp(-b) / (kSqrt2Pi * sqrt(a)) * s;
  return upper ? 0.5 * erfc(y) + r : 0.5 * erfc(-y) - r;
}

double gamma_tail(double a, double x, bool upper) {
  if (!(a > 0.0) || !(x >= 0.0) || isnan(a) || isnan(x)) return NAN;
  if (x == 0.0) return upper ? 1.0 : 0.0;
  if (isinf(x)) return upper ? 0.0 : 1.0;
  if (isinf(a)) return upper ? 1.0 : 0.0;
  if (a >= kLargeA) return temme(a, x, upper);
  if (x < a + 1.0) {
    const double p = p_series(a, x);
    return upper ? 1.0 - p : p;
  }
  const double q = q_fraction(a, x);
  return upper ? q : 1.0 - q;
}

/* The lower-tail normal quantile (Acklam's approximation, about 1e-9):
   a starting point only. */
double normal_quantile(double p) {
  static const double a[6] = {-3.969683028665376e+01, 2.209460984245205e+02,
                              -2.759285104469687e+02, 1.383577518672690e+02,
                              -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[5] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                              6.680131188771972e+01, -1.328068155288572e+01};
  static const double c[6] = {-7.784894002430293e-03, -3.223964580411365e-01,
                              -2.400758277161838e+00, -2.549732539343734e+00,
                              4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[4] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                              3.754408661907416e+00};
  const double plow = 0.02425;
  if (p < plow) {
    const double q = sqrt(-2.0 * log(p));
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
  }
  if (p > 1.0 - plow) return -normal_quantile(1.0 - p);
  const double q = p - 0.5, r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

/* x with P(a, x) = t (upper false) or Q(a, x) = t (upper true), t in
   (0, 1). */
double gamma_inverse(double a, double t, bool upper) {
  /* A start: Wilson and Hilferty, or the leading term of the series (small
     x) or of the fraction (large x). */
  const double z = upper ? -normal_quantile(t) : normal_quantile(t);
  const double w = 1.0 - 1.0 / (9.0 * a) + z / (3.0 * sqrt(a));
  double x;
  if (a >= 1.0 && w > 0.0) {
    x = a * w * w * w;
  } else if (!upper) {
    x = exp((log(t) + lgamma(a + 1.0)) / a);
  } else {
    x = -log(t) - lgamma(a);
    if (x < 1.0) x = 1.0;
    x = -log(t) - lgamma(a) + (a - 1.0) * log(x);
    if (!(x > 0.0)) x = 1.0;
  }
  if (!(x > 0.0) || isinf(x)) x = a;
  /* Newton steps on log P in log x (the lower tail, P ~ x^a near 0) or on
     log Q in x (the upper tail, Q ~ e^-x far out), inside a bracket
     [lo, hi] of the solution that every evaluation narrows; where a step
     leaves the bracket, its middle (or a jump toward the solution while
     one end is open). */
  double lo = 0.0, hi = INFINITY;
  for (int it = 0; it < 400; ++it) {
    const double v = gamma_tail(a, x, upper);
    if (v == t) return x;
    /* whether the solution lies below x */
    const bool below = upper ? v < t : v > t;
    if (below)
      hi = x;
    else
      lo = x;
    const double pdf = a * prefix(a, x) / x; /* x^(a-1) e^-x / Gamma(a) */
    double xn = NAN;
    if (v > 0.0 && pdf > 0.0 && isfinite(pdf)) {
      const double d = (v - t) / t;
      const double r = fabs(d) < 0.5 ? log1p(d) : log(v) - log(t); /* log(v/t) */
      if (upper) {
        xn = x + r * (v / pdf);
      } else {
        xn = x * exp(-r * (v / (x * pdf)));
        if (xn == 0.0) return 0.0; /* below the smallest double */
      }
    }
    if (xn >= lo && xn <= hi) {
      if (fabs(xn - x) <= 2.0 * kEps * xn) return xn;
    } else {
      if (isinf(hi))
        xn = 4.0 * x;
      else if (lo == 0.0)
        xn = hi / 16.0;
      else
        xn = 0.5 * (lo + hi);
      if (xn == 0.0) return 0.0;
    }
    if (isfinite(hi) && hi - lo <= 2.0 * kEps * hi) return 0.5 * (lo + hi);
    x = xn;
  }
  return x;
}

} /* namespace */

double lpsd_dof(const double *w, int64_t n, double K, double D) {
  if (w == NULL || n < 1) return NAN;
  DirectRho rho = {w, n, dot_lag(w, n, 0), NULL};
  return dof_of(K, D, (double)n, rho);
}

int lpsd_dof_model_make(const double *w, int64_t M, double *model, double *work) {
  if (w == NULL || M < 4) return -1;
  const double s2 = dot_lag(w, M, 0);
  if (!(s2 > 0.0) || !isfinite(s2)) return -1;
  double *rho = model, *c2 = model + (M + 1);
  rho[0] = 1.0;
  for (int64_t t = 1; t < M; ++t) rho[t] = dot_lag(w, M, t) / s2;
  rho[M] = 0.0;
  /* Not-a-knot on the unit grid 0..M: the third derivative continuous at
     1 and at M-1.  Rows c2[i-1] + 4 c2[i] + c2[i+1] = 6 (y[i-1] - 2 y[i]
     + y[i+1]); with the end conditions rows 1 and M-1 give c2[1] and
     c2[M-1] directly, and rows 2..M-2 are a tridiagonal system. */
  const int64_t N = M;
  c2[1] = rho[0] - 2.0 * rho[1] + rho[2];
  c2[N - 1] = rho[N - 2] - 2.0 * rho[N - 1] + rho[N];
  /* Thomas: diagonal 4, off-diagonals 1; work holds the modified upper
     coefficients. */
  double prev_c = 0.0;
  for (int64_t i = 2; i <= N - 2; ++i) {
    double rhs = 6.0 * (rho[i - 1] - 2.0 * rho[i] + rho[i + 1]);
    if (i == 2) rhs -= c2[1];
    if (i == N - 2) rhs -= c2[N - 1];
    const double denom = 4.0 - (i == 2 ? 0.0 : prev_c);
    const double cu = (i == N - 2) ? 0.0 : 1.0 / denom;
    work[i] = cu;
    c2[i] = (rhs - (i == 2 ? 0.0 : c2[i - 1])) / denom;
    prev_c = cu;
  }
  for (int64_t i = N - 3; i >= 2; --i) c2[i] -= work[i] * c2[i + 1];
  c2[0] = 2.0 * c2[1] - c2[2];
  c2[N] = 2.0 * c2[N - 1] - c2[N - 2];
  return 0;
}

double lpsd_dof_modelled(const double *model, int64_t M, double K, double D, double n) {
  if (model == NULL || M < 4) return NAN;
  ModelRho rho = {model, model + (M + 1), M, (double)M / n};
  return dof_of(K, D, n, rho);
}

size_t lpsd_plan_dof_doubles(void) {
  /* the window and its rho cache; the model window, model and work */
  return 2 * (size_t)LPSD_DOF_EXACT + (size_t)LPSD_DOF_MODEL + 3 * ((size_t)LPSD_DOF_MODEL + 1);
}

int lpsd_plan_dof(int32_t wintype, double psll, const double *L, size_t nL, const double *K,
                  size_t nK, const double *D, size_t nD, size_t nf, double *nu, double *storage) {
  double *wbuf = storage;
  double *cache = wbuf + LPSD_DOF_EXACT;
  double *mwin = cache + LPSD_DOF_EXACT;
  double *model = mwin + LPSD_DOF_MODEL;
  double *work = model + 2 * ((size_t)LPSD_DOF_MODEL + 1);
  specwin props;
  memset(&props, 0, sizeof props);
  int32_t win_no = -10;
  bool selected = false, modelled = false;
  int64_t have = 0; /* the length of the window in wbuf */
  for (size_t j = 0; j < nf; ++j) {
    const double nfft = floor(L[nL == 1 ? 0 : j] + 0.5);
    const double k = K[nK == 1 ? 0 : j], d = D[nD == 1 ? 0 : j];
    nu[j] = 2.0 * k;
    if (!(k > 1.0 && d < nfft)) continue;
    if (!selected) {
      win_no = set_window(&props.win_alpha, wintype, psll, props.name, &props.psll, &props.rov,
                          &props.nenbw, &props.w3db, &props.flatness);
      if (win_no < -9) return LPSD_BAD_WINDOW;
      selected = true;
    }
    if (nfft <= (double)LPSD_DOF_EXACT) {
      const int64_t n = (int64_t)nfft;
      if (n != have) {
        specwin w = props;
        w.nfft = (int32_t)n;
        w.win = NULL;
        if (makewin_into(&w, 0, win_no, wbuf) != 0) return LPSD_WINDOW_FAILED;
        for (int64_t t = 0; t < n; ++t) cache[t] = NAN;
        have = n;
      }
      DirectRho rho = {wbuf, have, dot_lag(wbuf, have, 0), cache};
      nu[j] = dof_of(k, d, nfft, rho);
    } else {
      if (!modelled) {
        specwin w = props;
        w.nfft = LPSD_DOF_MODEL;
        w.win = NULL;
        if (makewin_into(&w, 0, win_no, mwin) != 0) return LPSD_WINDOW_FAILED;
        if (lpsd_dof_model_make(mwin, LPSD_DOF_MODEL, model, work) != 0) return LPSD_WINDOW_FAILED;
        modelled = true;
      }
      nu[j] = lpsd_dof_modelled(model, LPSD_DOF_MODEL, k, d, nfft);
    }
  }
  return LPSD_OK;
}

namespace {

/* G(d) of the projected kernels c' = kc, s' = ks (n samples), 0 < d < n
   or d = 0; circular: |R(d)|^2 = (A_cc + A_ss)^2 + (A_sc - A_cs)^2, the
   covariance of two segments' transforms alone (lpsd_cross_dof). */
double lag_products(const double *kc, const double *ks, int64_t n, int64_t d,
                    bool circular = false) {
  double cc = 0.0, ss = 0.0, cs = 0.0, sc = 0.0;
  for (int64_t k = 0; k + d < n; ++k) {
    cc += kc[k + d] * kc[k];
    ss += ks[k + d] * ks[k];
    cs += kc[k + d] * ks[k];
    sc += ks[k + d] * kc[k];
  }
  if (circular) return (cc + ss) * (cc + ss) + (sc - cs) * (sc - cs);
  return cc * cc + ss * ss + cs * cs + sc * sc;
}

/* (I - P)' v in place for a trend fitted with the weights u = w (3: the
   mean) or u = w^2 (4: the line through t = k - (n-1)/2): v less
   u (alpha + beta t), (alpha, beta) the solution of the weighted normal
   equations for the right-hand side (sum v, sum t v) (lpsd_sums.h,
   tapered trends). */
void project_tapered(double *v, const double *w, int64_t n, int32_t detrend) {
  const bool line = detrend == 4 && n >= 2;
  const double c = ((double)n - 1.0) / 2.0;
  double m0 = 0.0, m1 = 0.0, m2 = 0.0, h0 = 0.0, h1 = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    const double t = (double)k - c, u = line ? w[k] * w[k] : w[k];
    m0 += u;
    m1 += u * t;
    m2 += u * t * t;
    h0 += v[k];
    h1 += t * v[k];
  }
  double al = 0.0, be = 0.0;
  if (line) {
    const double det = m0 * m2 - m1 * m1;
    if (!(det > 0.0)) {
      for (int64_t k = 0; k < n; ++k) v[k] = 0.0;
      return;
    }
    al = (m2 * h0 - m1 * h1) / det;
    be = (m0 * h1 - m1 * h0) / det;
  } else {
    if (!(m0 > 0.0)) {
      for (int64_t k = 0; k < n; ++k) v[k] = 0.0;
      return;
    }
    al = h0 / m0;
  }
  for (int64_t k = 0; k < n; ++k) {
    const double u = line ? w[k] * w[k] : w[k];
    v[k] -= u * (al + be * ((double)k - c));
  }
}

/* (I - P) v in place for the detrending `detrend` (1: the mean, 2: the
   line through k - (n-1)/2; 3, 4: project_tapered with the window w). */
void project(double *v, const double *w, int64_t n, int32_t detrend) {
  if (detrend < 1) return;
  if (detrend >= 3) {
    project_tapered(v, w, n, detrend);
    return;
  }
  const double c = ((double)n - 1.0) / 2.0;
  double s1 = 0.0, su = 0.0, uu = 0.0;
  for (int64_t k = 0; k < n; ++k) {
    const double u = (double)k - c;
    s1 += v[k];
    su += u * v[k];
    uu += u * u;
  }
  const double a = s1 / (double)n;
  const double b = (detrend >= 2 && uu > 0.0) ? su / uu : 0.0;
  for (int64_t k = 0; k < n; ++k) v[k] -= a + b * ((double)k - c);
}

} /* namespace */

namespace {

double dof_kernels(const double *w, int64_t n, double L, double m, double K, double D,
                   int32_t detrend, double *work, bool circular) {
  if (w == NULL || work == NULL || n < 1 || !(K >= 1.0) || !(D >= 1.0) || !(L > 0.0)) return NAN;
  double *kc = work, *ks = work + n;
  const double phi = (6.283185307179586 * m) / L; /* the cores' step */
  for (int64_t k = 0; k < n; ++k) {
    const double a = phi * (double)k;
    kc[k] = w[k] * cos(a);
    ks[k] = w[k] * sin(a);
  }
  double e0 = 0.0;
  for (int64_t k = 0; k < n; ++k) e0 += kc[k] * kc[k] + ks[k] * ks[k];
  project(kc, w, n, detrend);
  project(ks, w, n, detrend);
  double e = 0.0;
  for (int64_t k = 0; k < n; ++k) e += kc[k] * kc[k] + ks[k] * ks[k];
  /* nothing left but the rounding of the projection: the trend took it */
  if (!(e > 1e-24 * e0)) return NAN;
  /* scaled to unit energy, G(0) about 1/2 */
  const double inv = 1.0 / sqrt(e);
  for (int64_t k = 0; k < 2 * n; ++k) work[k] *= inv;
  const double nfft = (double)n;
  double sum = 0.0; /* sum over the pairs i < j that meet of G(lag) */
  for_each_lag(K, D, nfft, [&](double lag, double pairs) {
    sum += pairs * lag_products(kc, ks, n, (int64_t)lag, circular);
  });
  const double g0 = lag_products(kc, ks, n, 0, circular);
  /* circular: |R(0)| = 1 is the energy, twice G(0) of a circular segment */
  return circular ? 2.0 * K * K / (K * g0 + 2.0 * sum) : K * K / (K * g0 + 2.0 * sum);
}

} /* namespace */

double lpsd_exact_dof_kernels(const double *w, int64_t n, double L, double m, double K, double D,
                              int32_t detrend, double *work) {
  return dof_kernels(w, n, L, m, K, D, detrend, work, false);
}

double lpsd_cross_dof_kernels(const double *w, int64_t n, double L, double m, double K, double D,
                              int32_t detrend, double *work) {
  return dof_kernels(w, n, L, m, K, D, detrend, work, true);
}

size_t lpsd_exact_dof_doubles(void) { return 3 * (size_t)LPSD_DOF_PROXY; }

namespace {

int plan_dof(int32_t wintype, double psll, const double *L, size_t nL, const double *m, size_t nm,
             const double *K, size_t nK, const double *D, size_t nD, const double *detrend,
             size_t ndt, size_t nf, double *nu, double *storage, bool circular) {
  for (size_t j = 0; j < (ndt == 1 ? 1 : nf); ++j) {
    const double t = detrend[j];
    if (!(t == 0.0 || t == 1.0 || t == 2.0 || t == 3.0 || t == 4.0)) return LPSD_BAD_OPTIONS;
  }
  double *wbuf = storage, *work = storage + LPSD_DOF_PROXY;
  specwin props;
  memset(&props, 0, sizeof props);
  int32_t win_no = -10;
  bool selected = false;
  int64_t have = 0; /* the length of the window in wbuf */
  for (size_t j = 0; j < nf; ++j) {
    double l = L[nL == 1 ? 0 : j], d = D[nD == 1 ? 0 : j];
    const double k = K[nK == 1 ? 0 : j];
    double mj = m[nm == 1 ? 0 : j];
    const int32_t dt = (int32_t)detrend[ndt == 1 ? 0 : j];
    double nfft = floor(l + 0.5);
    if (!(nfft >= 1.0) || !(k >= 1.0) || !(d >= 1.0) || !(l > 0.0) || isnan(mj)) {
      nu[j] = NAN;
      continue;
    }
    if (nfft > (double)LPSD_DOF_PROXY) {
      /* the same shape at the proxy length: the same distance in bins from
         DC, or from fs/2 in the upper half of the band */
      const double r = (double)LPSD_DOF_PROXY / nfft;
      const double l2 = l * r;
      mj = mj <= l / 4.0 ? mj : l2 / 2.0 - (l / 2.0 - mj);
      l = l2;
      d *= r;
      if (d < 1.0) d = 1.0;
      nfft = floor(l + 0.5);
    }
    if (!selected) {
      win_no = set_window(&props.win_alpha, wintype, psll, props.name, &props.psll, &props.rov,
                          &props.nenbw, &props.w3db, &props.flatness);
      if (win_no < -9) return LPSD_BAD_WINDOW;
      selected = true;
    }
    const int64_t n = (int64_t)nfft;
    if (n != have) {
      specwin w = props;
      w.nfft = (int32_t)n;
      w.win = NULL;
      if (makewin_into(&w, 0, win_no, wbuf) != 0) return LPSD_WINDOW_FAILED;
      have = n;
    }
    nu[j] = dof_kernels(wbuf, n, l, mj, k, d, dt, work, circular);
  }
  return LPSD_OK;
}

} /* namespace */

int lpsd_exact_dof(int32_t wintype, double psll, const double *L, size_t nL, const double *m,
                   size_t nm, const double *K, size_t nK, const double *D, size_t nD,
                   const double *detrend, size_t ndt, size_t nf, double *nu, double *storage) {
  return plan_dof(wintype, psll, L, nL, m, nm, K, nK, D, nD, detrend, ndt, nf, nu, storage, false);
}

int lpsd_cross_dof(int32_t wintype, double psll, const double *L, size_t nL, const double *m,
                   size_t nm, const double *K, size_t nK, const double *D, size_t nD,
                   const double *detrend, size_t ndt, size_t nf, double *nu, double *storage) {
  return plan_dof(wintype, psll, L, nL, m, nm, K, nK, D, nD, detrend, ndt, nf, nu, storage, true);
}

double lpsd_gamma_p(double a, double x) { return gamma_tail(a, x, false); }

double lpsd_gamma_q(double a, double x) { return gamma_tail(a, x, true); }

double lpsd_gamma_p_inv(double a, double p) {
  if (!(a > 0.0) || !(p >= 0.0 && p <= 1.0)) return NAN;
  if (p == 0.0) return 0.0;
  if (p == 1.0) return INFINITY;
  if (isinf(a)) return INFINITY;
  return p <= 0.5 ? gamma_inverse(a, p, false) : gamma_inverse(a, 1.0 - p, true);
}

double lpsd_gamma_q_inv(double a, double q) {
  if (!(a > 0.0) || !(q >= 0.0 && q <= 1.0)) return NAN;
  if (q == 0.0) return INFINITY;
  if (q == 1.0) return 0.0;
  if (isinf(a)) return INFINITY;
  return q <= 0.5 ? gamma_inverse(a, q, true) : gamma_inverse(a, 1.0 - q, false);
}

double lpsd_chi2_lower_quantile(double nu, double p) { return 2.0 * lpsd_gamma_p_inv(nu / 2.0, p); }

double lpsd_chi2_upper_quantile(double nu, double q) { return 2.0 * lpsd_gamma_q_inv(nu / 2.0, q); }

void lpsd_interval_factors(double nu, double p, double *lo, double *hi) {
  if (!(nu > 0.0) || !(p > 0.0 && p < 1.0)) {
    *lo = *hi = NAN;
    return;
  }
  if (isinf(nu)) {
    *lo = *hi = 1.0;
    return;
  }
  const double tail = (1.0 - p) / 2.0;
  *lo = nu / lpsd_chi2_upper_quantile(nu, tail);
  *hi = nu / lpsd_chi2_lower_quantile(nu, tail);
}

/* ---------------------------------------------------------------------------
 * The median of n periodograms
 * ------------------------------------------------------------------------- */

namespace {

/* sum_{i=a+1}^{b} 1/i^p (p 1 or 2, 0 <= a <= b): term by term from i = b
   down, or from the asymptotic series of H_b - H_a (psi_1(a+1) -
   psi_1(b+1) for p = 2) where a is large. */
double tail_sum(double a, double b, int p) {
  if (b - a <= 4096.0 || a < 64.0) {
    /* compensated, so that the sum is within an ulp or two of the exact one */
    double s = 0.0, c = 0.0;
    for (double i = b; i > a; i -= 1.0) {
      const double t = p == 1 ? 1.0 / i : 1.0 / (i * i);
      const double y = t - c, u = s + y;
      c = (u - s) - y;
      s = u;
    }
    return s;
  }
  if (p == 1) {
    /* H_n = ln n + gamma + 1/(2n) - 1/(12n^2) + 1/(120n^4) - 1/(252n^6) */
    auto tail = [](double n) {
      const double u = 1.0 / (n * n);
      return 1.0 / (2.0 * n) - u * (1.0 / 12.0 - u * (1.0 / 120.0 - u / 252.0));
    };
    return log(b / a) + (tail(b) - tail(a));
  }
  /* sum_{i>n} 1/i^2 = 1/n - 1/(2n^2) + 1/(6n^3) - 1/(30n^5) + 1/(42n^7) */
  auto rest = [](double n) {
    const double u = 1.0 / (n * n);
    return 1.0 / n - u * (0.5 - (1.0 / n) * (1.0 / 6.0 - u * (1.0 / 30.0 - u / 42.0)));
  };
  return rest(a) - rest(b);
}

void median_moments(double n, double *mean, double *var) {
  const double m = floor(n / 2.0);
  const bool even = n == 2.0 * m;
  *mean = tail_sum(m, n, 1) + (even ? 1.0 / (2.0 * m) : 0.0);
  *var = tail_sum(m, n, 2) + (even ? 1.0 / (4.0 * m * m) : 0.0);
}

} /* namespace */

double lpsd_median_bias(double n) {
  if (!(n >= 1.0) || n != floor(n)) return NAN;
  if (n <= 2.0) return 1.0;
  double mean, var;
  median_moments(n, &mean, &var);
  return mean;
}

double lpsd_median_efficiency(double n) {
  if (!(n >= 1.0) || n != floor(n)) return NAN;
  if (n <= 2.0) return 1.0;
  double mean, var;
  median_moments(n, &mean, &var);
  return (mean * mean) / (var * n);
}

namespace {

/* G(y) of the shape r (lpsd_median_bias_shape). */
double shape_survival(double y, double r) {
  const int M = 96;
  const double h = 1.5707963267948966 / M;
  double s = 0.0;
  for (int k = 0; k < M; ++k) {
    const double c = cos((k + 0.5) * h);
    const double q = (c * c + r * (1.0 - c * c)) / (1.0 + r);
    s += exp(-y / (2.0 * q));
  }
  return s / M;
}

/* E[Y_(k)] of n periodograms of the shape r. */
double order_statistic(double n, double k, double r) {
  /* P(Y_(k) > y) falls as G^(n-k+1) <= exp(-y (1 + r) (n-k+1) / 2) */
  const double ymax = 90.0 / ((1.0 + r) * (n - k + 1.0));
  const int I = 600; /* even */
  const double smax = sqrt(ymax), h = smax / I;
  double total = 0.0;
  for (int i = 0; i <= I; ++i) {
    const double sv = i * h, y = sv * sv;
    const double G = shape_survival(y, r), F = 1.0 - G;
    /* sum_{j<k} C(n,j) F^j G^(n-j), term by term from j = 0 */
    double term = pow(G, n), tail = 0.0;
    for (double j = 0.0; j < k; j += 1.0) {
      tail += term;
      if (G > 0.0) term *= (n - j) / (j + 1.0) * (F / G);
    }
    if (G == 0.0) tail = 0.0;
    const double weight = (i == 0 || i == I) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    total += weight * 2.0 * sv * tail;
  }
  return total * h / 3.0;
}

/* The quantile Q(p) of the shape r: G(Q) = 1 - p, by bisection. */
double shape_quantile(double p, double r) {
  double lo = 0.0, hi = 8.0;
  for (int it = 0; it < 64; ++it) {
    const double mid = (lo + hi) / 2.0;
    if (shape_survival(mid, r) > 1.0 - p)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2.0;
}

double order_expansion(double n, double k, double r) {
  const double p = k / (n + 1.0), h = 1e-3;
  const double q0 = shape_quantile(p, r);
  const double q2 = (shape_quantile(p + h, r) - 2.0 * q0 + shape_quantile(p - h, r)) / (h * h);
  return q0 + p * (1.0 - p) * q2 / (2.0 * (n + 2.0));
}

} /* namespace */

double lpsd_median_bias_shape(double n, double r) {
  if (!(n >= 1.0) || n != floor(n) || !(r >= 0.0 && r <= 1.0)) return NAN;
  if (n <= 2.0) return 1.0;
  if (r > LPSD_SHAPE_ROUND) return lpsd_median_bias(n);
  if (n <= LPSD_SHAPE_EXACT) {
    const double m = floor(n / 2.0);
    if (n == 2.0 * m) return (order_statistic(n, m, r) + order_statistic(n, m + 1.0, r)) / 2.0;
    return order_statistic(n, m + 1.0, r);
  }
  /* the expansion of the order statistics' means in 1/n:
     E[Y_(k)] = Q(p) + p (1 - p) Q''(p) / (2 (n + 2)), p = k / (n + 1) */
  const double m = floor(n / 2.0);
  if (n == 2.0 * m) return (order_expansion(n, m, r) + order_expansion(n, m + 1.0, r)) / 2.0;
  return order_expansion(n, m + 1.0, r);
}

namespace {

/* E[Y_(k) (S1^2 - S2)] / (n (n - 1)) for n unit exponentials, Y_(k) the
   k-th order statistic (the sum of c_j E_j, j <= k, c_j = 1 / (n - j + 1),
   E_j independent unit exponentials), S1 = sum (1 - X_i), S2 = sum
   (1 - X_i)^2: with T = sum X_i = sum E_j and Q = sum X_i^2 = sum B_lm
   E_l E_m, B_lm = c_l c_m (n - max(l, m) + 1), and the moments 1, 2, 6 of
   E, E[Y (S1^2 - S2)] = (2n + 4) E[Y] - E[Y Q]. */
double pair_term_of(double n, double k) {
  double A = 0.0, C = 0.0, sumB = 0.0, trB = 0.0, rows = 0.0;
  for (double j = 1.0; j <= n; j += 1.0) {
    const double c = 1.0 / (n - j + 1.0);
    C += c;
    const double r = c * ((n - j + 1.0) * C + (n - j)); /* sum_m B_jm */
    sumB += r;
    trB += c;
    if (j <= k) {
      A += c;
      rows += c * (r + c * c * (n - j + 1.0));
    }
  }
  const double YQ = A * (sumB + trB) + 2.0 * rows;
  return ((2.0 * n + 4.0) * A - YQ) / (n * (n - 1.0));
}

} /* namespace */

double lpsd_median_pair_term(double n) {
  if (!(n >= 1.0) || n != floor(n)) return NAN;
  if (n <= 2.0) return 0.0;
  /* D_n n^2 tends to 0.9058; beyond 8192 (8193 for odd n) D_n is scaled
     from there (relative error below 1e-5) */
  const double top = n > 8193.0 ? (fmod(n, 2.0) == 1.0 ? 8193.0 : 8192.0) : n;
  const double m = floor(top / 2.0);
  const double d = top == 2.0 * m ? (pair_term_of(top, m) + pair_term_of(top, m + 1.0)) / 2.0
                                  : pair_term_of(top, m + 1.0);
  return d * ((top / n) * (top / n));
}

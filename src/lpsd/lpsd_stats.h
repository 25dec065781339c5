/*
 * The statistics of the LPSD estimates: the equivalent degrees of freedom
 * of an average of overlapped, windowed periodograms, and the confidence
 * interval of an estimate built on them.
 *
 * Degrees of freedom.  For Gaussian noise whose spectrum is flat over the
 * window's bandwidth, at frequencies a few bins from DC and Nyquist, the
 * periodograms of two segments whose starts lie t samples apart correlate
 * with rho(t)^2, where
 *   rho(t) = sum_n w(n) w(n+t) / sum_n w(n)^2
 * is the normalised autocorrelation of the n-sample window (0 for t >= n:
 * the segments do not meet).  K segments starting at floor(i*D + 0.5),
 * i = 0..K-1 (lpsd.h), then give an average with the variance of a
 * chi-squared variable of
 *   nu = 2K^2 / sum_{i,j} rho(t_i - t_j)^2
 *      = 2K / (1 + 2 sum_{l=1}^{K-1} (1 - l/K) rho(l D)^2)   (integer D)
 * degrees of freedom, 2K without overlap.  For a shift D that is not an
 * integer the lag of segments i and j is the difference of their starts,
 * floor(l*D) or one more for i - j = l, and each pair is counted at the lag
 * it has.  rho is a direct sum over the window's samples at each lag that
 * counts (about n/D of them).
 *
 * Long windows (lpsd_plan_dof: more than LPSD_DOF_EXACT samples) take rho
 * from a model: the window's shape sampled at LPSD_DOF_MODEL samples, its
 * rho at the lags 0..M (0 at M) joined by a not-a-knot cubic spline, read
 * at t*M/n.  Within 1e-11 (relative) of the exact figure for Hanning and
 * HFT248D, 1e-7 for the roughest window (Welch).
 *
 * Interval.  An estimate P = S*chi2(nu)/nu about the true level S puts S
 * in [nu*P/q(1 - (1-p)/2), nu*P/q((1-p)/2)] with probability p, q the
 * chi-squared quantile of nu degrees of freedom, q = 2*x with P(nu/2, x)
 * the tail probability: the inverse of the regularised incomplete gamma
 * function, from its series and continued fraction (a uniform asymptotic
 * expansion for large a), refined by Halley steps to a few ulp.
 *
 * No host call, no allocation, no console: storage comes from the caller.
 */
#ifndef ZUMKA_LPSD_STATS_H
#define ZUMKA_LPSD_STATS_H

#include <stddef.h>
#include <stdint.h>

/* Windows of up to LPSD_DOF_EXACT samples are taken as they are; longer
   ones from the model of LPSD_DOF_MODEL samples (lpsd_plan_dof). */
enum { LPSD_DOF_EXACT = 4096, LPSD_DOF_MODEL = 4096 };

/* nu of K segments of the n-sample window w (n >= 1), D apart: rho by
   direct sums.  NaN when K < 1, D < 1 or n < 1. */
double lpsd_dof(const double *w, int64_t n, double K, double D);

/* The model of a window shape of M samples (M >= 4): 2*(M+1) doubles into
   model (rho at the lags 0..M, then the spline's second derivatives), with
   M+1 doubles of work.  Returns 0, or -1 for M < 4 or a window of zero
   energy (nothing written). */
int lpsd_dof_model_make(const double *w, int64_t M, double *model, double *work);

/* nu of K segments of an n-sample window of the modelled shape, D apart;
   NaN as lpsd_dof. */
double lpsd_dof_modelled(const double *model, int64_t M, double K, double D, double n);

/* The working storage of lpsd_plan_dof, in doubles. */
size_t lpsd_plan_dof_doubles(void);

/*
 * nu of every frequency of a plan, with the window the cores make for it
 * (set_window's request wintype and psll, as lpsd() takes them; the exact
 * samples, not the fast mode's): nfft = floor(L + 0.5), K the averages and
 * D the shift of each frequency.  Where the segments do not meet (K <= 1
 * or D >= nfft) nu = 2K without a window; otherwise lpsd_dof for nfft up
 * to LPSD_DOF_EXACT, the model beyond.  L, K and D hold nf values each, or
 * one (nL, nK, nD of 1) that serves every frequency.  storage:
 * lpsd_plan_dof_doubles() doubles.  Returns LPSD_OK, LPSD_BAD_WINDOW
 * (set_window refused the request) or LPSD_WINDOW_FAILED (makewin refused
 * a length) of lpsd.h.
 */
int lpsd_plan_dof(int32_t wintype, double psll, const double *L, size_t nL, const double *K,
                  size_t nK, const double *D, size_t nD, size_t nf, double *nu, double *storage);

/*
 * The exact degrees of freedom of the estimate the cores make, for white
 * Gaussian noise.  For a frequency of nfft = N = floor(L + 0.5) samples,
 * bin m and phase step phi = 2 pi m / L (the unrounded L), window w, the
 * kernels c_k = w_k cos(phi k) and s_k = w_k sin(phi k), k = 0..N-1, are
 * projected by the detrending: c' = (I - P) c, s' = (I - P) s, P the
 * orthogonal projection onto span{1} (detrend 1, the mean) or onto
 * span{1, k - (N-1)/2} (detrend 2, the line), none for detrend 0; for a
 * trend fitted with the window's weights (3: the mean, 4: the line;
 * lpsd_sums.h, tapered trends) the transpose of that oblique projection,
 * c' = c - u (alpha + beta t) with u = w or w^2; a segment's transform of
 * the samples x is then c'.x and s'.x.  With the
 * segment starts t_i = floor(i D + 0.5), i = 0..K-1, and
 *   G(d) = A_cc(d)^2 + A_ss(d)^2 + A_cs(d)^2 + A_sc(d)^2,
 *   A_ab(d) = sum_{k=0}^{N-1-d} a'_{k+d} b'_k
 * (0 for d >= N), the estimate, the mean of q_i = (c'.x_i)^2 + (s'.x_i)^2,
 * has mean K (|c'|^2 + |s'|^2) / K and variance 2 sum_{i,j} G(|t_i - t_j|)
 * / K^2, so that
 *   nu = K^2 (|c'|^2 + |s'|^2)^2 / sum_{i,j} G(|t_i - t_j|).
 * It is 2K for segments that do not meet well inside (0, fs/2), K at
 * fs/2 (phi = pi: s' = 0), and Welch's figure of lpsd_dof far from DC and
 * fs/2 without detrending.  Each distinct lag is summed once (pairs of
 * equal lag grouped), O(N) per lag below N.  NaN when the projected
 * kernels vanish (a trend that takes every sample) or K < 1, D < 1, N < 1.
 *
 * lpsd_exact_dof_kernels: the window w of n = N samples given; work holds
 * 2n doubles.
 */
double lpsd_exact_dof_kernels(const double *w, int64_t n, double L, double m, double K, double D,
                              int32_t detrend, double *work);

/* Windows longer than LPSD_DOF_PROXY samples are not summed at their
   length (lpsd_exact_dof): the figure is that of the same bin m and count
   K at the proxy length N' = floor(L N'/N + 0.5) with L and D scaled by
   N'/N, the bin kept at its distance from DC, or from fs/2 in the upper
   half (relative error at most 3.3e-4 for N up to 2^20, measured for Hanning,
   HFT248D and Kaiser 200 in the tests). */
enum { LPSD_DOF_PROXY = 4096 };

/*
 * The degrees of freedom of the cross statistics (coherence, transfer
 * functions): 2 n with n the equivalent number of independent segments of
 * a frequency, K^2 (|c'|^2 + |s'|^2)^2 / sum_{i,j} |R(t_i - t_j)|^2 with
 * R(d) = (A_cc + A_ss)(d) + i (A_sc - A_cs)(d) the covariance of two
 * segments' transforms.  lpsd_exact_dof's sum also holds the
 * pseudo-covariance E[X_i X_j], which a trend fitted near DC or a real
 * transform at fs/2 make large and which the squared magnitude feels
 * but a normalised cross product does not: unrelated signals give a
 * coherence of about 1 / n.  Without it both figures agree; at fs/2 this
 * one is 2K, not K.  Arguments, proxy and storage as lpsd_exact_dof.
 */
double lpsd_cross_dof_kernels(const double *w, int64_t n, double L, double m, double K, double D,
                              int32_t detrend, double *work);
int lpsd_cross_dof(int32_t wintype, double psll, const double *L, size_t nL, const double *m,
                   size_t nm, const double *K, size_t nK, const double *D, size_t nD,
                   const double *detrend, size_t ndt, size_t nf, double *nu, double *storage);

/* The working storage of lpsd_exact_dof (and lpsd_cross_dof), in doubles. */
size_t lpsd_exact_dof_doubles(void);

/*
 * nu of lpsd_exact_dof_kernels for every frequency of a plan, with the
 * window the cores make (set_window's request wintype and psll; the exact
 * samples): L, m, K, D and detrend (0 to 4) hold nf values each or one
 * that serves every frequency (nL, nm, nK, nD, ndt of 1).  storage:
 * lpsd_exact_dof_doubles() doubles.  Returns LPSD_OK, LPSD_BAD_WINDOW,
 * LPSD_WINDOW_FAILED (as lpsd_plan_dof) or LPSD_BAD_OPTIONS (a detrend
 * other than 0, 1 or 2).
 */
int lpsd_exact_dof(int32_t wintype, double psll, const double *L, size_t nL, const double *m,
                   size_t nm, const double *K, size_t nK, const double *D, size_t nD,
                   const double *detrend, size_t ndt, size_t nf, double *nu, double *storage);

/* The regularised incomplete gamma functions P(a, x) and Q(a, x) = 1 - P
   (a > 0, x >= 0; NaN outside). */
double lpsd_gamma_p(double a, double x);
double lpsd_gamma_q(double a, double x);

/* Their inverses in x: P(a, x) = p, Q(a, x) = q (0 <= p, q <= 1, a > 0;
   NaN outside). */
double lpsd_gamma_p_inv(double a, double p);
double lpsd_gamma_q_inv(double a, double q);

/* The chi-squared quantiles of nu degrees of freedom with lower tail p and
   upper tail q. */
double lpsd_chi2_lower_quantile(double nu, double p);
double lpsd_chi2_upper_quantile(double nu, double q);

/*
 * The factors of the interval at confidence level p (0 < p < 1) of an
 * estimate of nu degrees of freedom: lo = nu/q_upper and hi = nu/q_lower,
 * q_upper the quantile with upper tail (1-p)/2, q_lower the one with lower
 * tail (1-p)/2; the interval is [lo*P, hi*P].  An infinite nu gives 1 and
 * 1; a nu that is NaN or not positive, or a p outside (0, 1), NaN.
 */
void lpsd_interval_factors(double nu, double p, double *lo, double *hi);

/*
 * The median of n periodograms.  For white Gaussian noise each segment's
 * periodogram is S times an exponential variable of mean 1 (chi-squared
 * of 2 degrees of freedom over 2), so the median of n independent ones is
 * S times the median M of n such variables.  With the order statistics
 * of the exponential (sums of independent exponentials of means 1/n,
 * 1/(n-1), ...), for n = 2m + 1
 *   E[M] = sum_{i=m+1}^{n} 1/i,        Var[M] = sum_{i=m+1}^{n} 1/i^2,
 * and for n = 2m (M the mean of the two middle values)
 *   E[M] = sum_{i=m+1}^{n} 1/i + 1/(2m),  Var[M] = sum_{i=m+1}^{n} 1/i^2 + 1/(4m^2);
 * E[M] tends to ln 2.  lpsd_median_bias: E[M], the factor the median is
 * divided by (1 for n = 1 and 2, where the median is the mean).
 * lpsd_median_efficiency: the equivalent degrees of freedom of M / E[M],
 * 2 E[M]^2 / Var[M], over those of the mean of the same n (2n), which
 * tends to (ln 2)^2 = 0.48; the figure a median's dof takes from the
 * mean's (lpsd_plan_dof) where the segments overlap too.  Sums of up to
 * 4096 terms are taken term by term from the smallest (compensated), longer ones from
 * the asymptotic series of the harmonic numbers (relative error below
 * 1e-15).  NaN for n < 1.
 */
double lpsd_median_bias(double n);
double lpsd_median_efficiency(double n);

/*
 * The bias of the median of n periodograms of the shape r
 * (lpsd_periodogram_shape: each is S times (Z1^2 + r Z2^2) / (1 + r), of
 * mean 1; r = 1 the exponential, r = 0 chi-squared of one degree of
 * freedom, as at fs/2).  For r above LPSD_SHAPE_ROUND the exponential's
 * lpsd_median_bias: the bias is even in ln r, so the difference is of
 * order (1 - r)^2, below 1e-4 there.  Otherwise, for n up to
 * LPSD_SHAPE_EXACT, the expectation of the sample median itself,
 *   E[Y_(k)] = int_0^inf sum_{i<k} C(n,i) F(y)^i G(y)^(n-i) dy
 * (the mean of the two middle ones for an even n), with the survival
 * function G(y) = (2/pi) int_0^{pi/2} exp(-y / (2 q(t))) dt,
 * q(t) = (cos^2 t + r sin^2 t) / (1 + r), by the midpoint rule (spectral
 * for this smooth periodic integrand) and the outer integral by Simpson's
 * rule in sqrt(y); beyond, the expansion of the order statistics' means
 * E[Y_(k)] = Q(p) + p (1 - p) Q''(p) / (2 (n + 2)), p = k / (n + 1), Q the
 * quantile function (by bisection on G; Q'' by a central difference),
 * within 1e-3 of the simulated medians from n = 65 on.  1 for n = 1 and 2;
 * NaN for n < 1 or r outside [0, 1].
 */
enum { LPSD_SHAPE_EXACT = 64 };

/*
 * The median of n correlated exponentials.  Overlapping segments (and
 * detrended ones near DC) give periodograms that correlate, pair i, j
 * with rho_ij; to first order in rho_ij (the bivariate exponential's
 * expansion in Laguerre polynomials, f(x) f(y) (1 + rho (1 - x)(1 - y)))
 * the expected median of n of mean 1 is
 *   E[M] = lpsd_median_bias(n) + D_n sum_{i<j} rho_ij,
 *   D_n = E[M (1 - X_1)(1 - X_2)]
 * for independent unit exponentials X, from the order statistics' exact
 * third moments (0 for n = 1 and 2: the mean does not feel correlation).
 * lpsd_median_pair_term: D_n.  The sum of the rho_ij of K segments
 * follows from the equivalent degrees of freedom nu of their mean and nu1
 * of one segment (lpsd_exact_dof): K^2 nu1 / (2 nu) - K / 2.  D_n n^2
 * tends to 0.906: beyond 8193 D_n is that of 8192 (8193 for odd n) times
 * the square of the ratio of the counts.  NaN for n < 1.
 */
double lpsd_median_pair_term(double n);
#define LPSD_SHAPE_ROUND 0.99
double lpsd_median_bias_shape(double n, double r);

#endif

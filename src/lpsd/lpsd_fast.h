/*
 * Fast mode of the LPSD cores: windows and kernels from SLEEF's
 * deterministic vector functions (the `cinz_` forms, made without fused
 * multiply-add), which give one result on every instruction set and
 * platform.  Host-free; the segment sums are those of lpsd_sums.h,
 * unchanged.
 *
 * Kernels, by rotation in blocks of LPSD_FAST_ROT_BLOCK samples that start
 * at multiples of LPSD_FAST_ROT_BLOCK (counted from sample 0 of the
 * segment, wherever the part asked for begins).  In the block from b,
 * sample b + j + R t (R = LPSD_FAST_ROT_CHAINS, j < R, t < BLOCK / R) is
 * step t of chain j:
 *   step 0:  a = (double)(b + j) * phi, as lpsd_kernels_part forms it;
 *            s, c its sine and cosine (SLEEF, 3.5 ulp);
 *   step t+1: c' = c * C - s * S, s' = s * C + c * S (two products, then
 *            the sum or difference: no fused multiply-add), with S, C the
 *            sine and cosine of R * phi (lpsd_fast_step: SLEEF's 1-ulp
 *            plain C form, one call for every path; its error is what a
 *            chain drifts by at each step);
 * The chain follows the unrounded angle from its start, the exact kernels
 * the rounded product a = k * phi of each sample; the difference d of the
 * two roundings is put back to first order (d is at most about two ulp of
 * a, so d^2 / 2 is below an ulp of the result for angles below 1e8):
 *   e(k) = (a - k * ph) - k * pl, with phi = ph + pl split by
 *            lpsd_fast_split (k * ph and a - k * ph exact: e is the
 *            rounding error of a, itself to within 2^-50);
 *   d = e(k) - e(b + j);  s'' = s + c * d,  c'' = c - s * d;
 * and sk = s'' * w, ck = w * c''.  A value depends on its sample number
 * alone: a kernel made in parts has the bits of one made whole, on every
 * path.  What is left against the exact angle is the drift of the
 * chain's steps (about 1e-15 over the R-1 steps of a block) and SLEEF's
 * error at its start.
 *
 * Windows, sample j of nfft (z = j / nfft, a true division), by the kind
 * of the window's shape in the catalogue (specwin_shape_of), with the
 * coefficients of its row:
 *   cosine sums (Hamming, the Nuttall, SFT and HFT rows) with
 *     x = cos(2pi j / nfft): by the kernels' rotation (the cosine kernel
 *     of phi = 2pi / nfft on a window of ones, so x depends on j alone)
 *     for Hanning and the sums of up to four terms, as cos(a) with
 *     a = z * 2pi (a double product) for the longer ones, whose
 *     recurrence magnifies the rotation's drift; then the sum
 *     c0 + sum_k ck T_k(x) by Clenshaw's recurrence in x; Hanning as
 *     (1 - x) * 0.5;
 *   the centred cosine sum (FTHP) the same on th = ((z + z) - 1) * pi;
 *   Rectangular, Welch and Bartlett the exact samples (makewin_part: they
 *     take no elementary function);
 *   Kaiser I0(u) / I0(q) with q = (pi alpha / 2)^2, u = q * (1 - x * x),
 *     x = (j + j) / nfft - 1, and I0 as its power series in u,
 *     sum_k u^k / (k!)^2, by Horner's rule to the term below 2^-58 of the
 *     sum at u = q (all terms positive: no cancellation).
 * Sample j is that of min(j, nfft - j): the window is symmetric, bit for
 * bit, and a whole window makes its first half only.  A sample depends on
 * j alone and the two running sums are added to in ascending j, so a
 * window made in parts has the bits of one made whole.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#ifndef ZUMKA_LPSD_FAST_H
#define ZUMKA_LPSD_FAST_H

#include <stdint.h>
#include <string.h>

#include "specwin.h"
#include "specwin_internal.h"

/* The rotation's block and its number of chains (the kernels above). */
enum { LPSD_FAST_ROT_BLOCK = 256, LPSD_FAST_ROT_CHAINS = 16 };

/* phi = *hi + *lo, *hi phi with the low 31 bits of its significand
   cleared (22 significant bits: k * *hi is exact for k below 2^31). */
static inline void lpsd_fast_split(double phi, double *hi, double *lo) {
  uint64_t u;
  memcpy(&u, &phi, sizeof u);
  u &= ~(((uint64_t)1 << 31) - 1);
  memcpy(hi, &u, sizeof u);
  *lo = phi - *hi;
}

/* What one instruction set gives the fast mode (simd/lpsd_fast_<isa>.cpp):
   the kernels of samples k0 .. k0+n-1 by the rotation above (from
   win[0..n-1]); the cosines c[i] = cos(a[i]), i < n (c may be a); and, for
   i < n (y may be x), the two sums of the windows in plain arithmetic,
   each value the operations of the scalar loops below in their order:
     clenshaw: t = x + x, b1 = b2 = 0, for k = K-1 .. 1:
               b0 = (c[k] + t * b1) - b2, b2 = b1, b1 = b0;
               y = (c[0] + x * b1) - b2
     series:   p = a[N], for k = N-1 .. 0: p = p * x + a[k]; y = p / div */
typedef struct {
  void (*kernels)(const double *win, int32_t k0, int32_t n, double phi, double *sk, double *ck);
  void (*cosines)(const double *a, int32_t n, double *c);
  void (*clenshaw)(const double *c, int32_t K, const double *x, int32_t n, double *y);
  void (*series)(const double *a, int32_t N, double div, const double *x, int32_t n, double *y);
} lpsd_fast_fns;

/* The plain loops of clenshaw and series, which the paths without their
   own take. */
void lpsd_fast_clenshaw_plain(const double *c, int32_t K, const double *x, int32_t n, double *y);
void lpsd_fast_series_plain(const double *a, int32_t N, double div, const double *x, int32_t n,
                            double *y);

/* The functions of `path` (an lpsd_sums_path: SCALAR and PORTABLE take
   SLEEF's plain C forms, VECTOR its SSE2 forms, AVX2 its AVX forms, NEON
   its Advanced SIMD forms without FMA) into *f; AUTO, or a path this CPU
   cannot run, the fastest.  Returns the path chosen, or 0 (and *f
   cleared) when the build has no SLEEF. */
int lpsd_fast_fns_of_path(int path, lpsd_fast_fns *f);

/* 1 when this build has the fast mode (it was built with SLEEF), else 0;
   the entry points (lpsd.h) give it to their callers. */
int lpsd_fast_available(void);

/* The path the cores' fast mode takes: LPSD_SUMS_AUTO unless a test set
   another one (lpsd_set_fast_path_for_tests). */
int lpsd_fast_path(void);

/* Kernels in fast mode through the functions of `path`. */
void lpsd_fast_kernels_part(const double *win, int32_t k0, int32_t n, double phi, double *sk,
                            double *ck, int path);

/*
 * Samples k0 .. k1-1 of the fast window win_no (a catalogue row, or -1
 * Kaiser with w->win_alpha) of w->nfft samples into buf[0..k1-k0-1],
 * carrying the running sums as makewin_part does; when the part ends at
 * w->nfft, w->ws, w->ws2 and w->nenbw are stored from them.  The refusals
 * of makewin_part (-1), and like it nothing printed: the cores call it on
 * their worker threads.  Without SLEEF: makewin_part itself.
 */
int32_t lpsd_fast_window_part(specwin *w, int32_t win_no, int32_t k0, int32_t k1, double *buf,
                              specwin_sums *sums, int path);

/* The whole fast window into buf (w->win set to buf), as makewin_into
   with half 0: its refusals (-1), but nothing printed. */
int32_t lpsd_fast_window(specwin *w, int32_t win_no, double *buf, int path);

#if ZUMKA_HAVE_SLEEF
#include "platform_compat.h"

/* The sine *s and cosine *c of the rotation's step, LPSD_FAST_ROT_CHAINS
   * phi, the same for every path. */
void lpsd_fast_step(double phi, double *s, double *c);

#if ZUMKA_ARCH_X86_64
void lpsd_fast_fns_sse2(lpsd_fast_fns *f);
void lpsd_fast_fns_avx2(lpsd_fast_fns *f); /* run only where zumka_cpu_has_avx2 */
#endif
#if ZUMKA_ARCH_AARCH64
void lpsd_fast_fns_neon(lpsd_fast_fns *f);
#endif
#endif

#endif

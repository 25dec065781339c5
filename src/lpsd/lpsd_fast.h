/*
 * Fast mode of the LPSD cores: windows and kernels from SLEEF's
 * deterministic vector functions (the `cinz_` forms, made without fused
 * multiply-add), which give one result on every instruction set and
 * platform.  Host-free; the segment sums are those of lpsd_sums.h,
 * unchanged.
 *
 * Kernels: the angles a = (k0 + k) * phi as lpsd_kernels_part forms them,
 * s and c their sine and cosine (SLEEF, 3.5 ulp), sk = s * w, ck = w * c.
 *
 * Windows, sample j of nfft (z = j / nfft, a true division), by the kind
 * of the window's shape in the catalogue (specwin_shape_of), with the
 * coefficients of its row:
 *   cosine sums (Hamming, the Nuttall, SFT and HFT rows) with
 *     a = z * 2pi (a double product), x = cos(a), and the sum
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

#include "specwin.h"
#include "specwin_internal.h"

/* What one instruction set gives the fast mode (simd/lpsd_fast_<isa>.cpp):
   the kernels of samples k0 .. k0+n-1 (as lpsd_kernels_part, from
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
#if ZUMKA_ARCH_X86_64
void lpsd_fast_fns_sse2(lpsd_fast_fns *f);
void lpsd_fast_fns_avx2(lpsd_fast_fns *f); /* run only where zumka_cpu_has_avx2 */
#endif
#if ZUMKA_ARCH_AARCH64
void lpsd_fast_fns_neon(lpsd_fast_fns *f);
#endif
#endif

#endif

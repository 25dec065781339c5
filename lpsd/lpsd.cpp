/*
 * LPSD core.
 *
 * lpsd validates the plan, takes the working storage and selects the
 * window on the calling thread, then hands the frequencies to
 * zk_parallel_for (lpsd_bins.cpp does the work of each).
 *
 * Per frequency the work is: the window (makewin, into a buffer taken once
 * per call and worker, and only when the segment length differs from the
 * worker's previous frequency's: a window depends on nothing but its type
 * and length), the
 * two kernels in one pass over the window with one sincos per sample, and
 * the segment sums.  The sums of one segment run in ascending k as one
 * chain per component, which a single segment can only go through at the
 * latency of an add; eight segments are therefore summed side by side in
 * vector lanes, each lane doing exactly the operations of the plain loop,
 * so every path gives the same bits.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lpsd.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "lpsd_bins.h"
#include "mex_api.h"
#include "parallel_for.h"
#include "specwin.h"
#include "specwin_internal.h"

namespace {

/* mexErrMsgTxt does not return; not every host's header says so. */
__attribute__((noreturn)) void die(const char *msg) {
  mexErrMsgTxt(msg);
  abort();
}

/* ---------------------------------------------------------------------------
 * Segment sums
 * ------------------------------------------------------------------------- */

/* One segment at a time: the plain loop. */
double sums_scalar(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                   const double *ck) {
  double sum = 0.0;
  for (int32_t i = 0; i < nseg; ++i) {
    const double *seg = x + (size_t)i * (size_t)nfft;
    double re = 0.0, im = 0.0;
    for (int32_t k = 0; k < nfft; ++k) {
      im = im + seg[k] * sk[k];
      re = re + seg[k] * ck[k];
    }
    double p = sqrt(re * re + im * im);
    p = p * p;
    sum = sum + p;
  }
  return sum;
}

/* Vectors of W doubles (GCC vector extensions): W = 2 is baseline x86-64
   (SSE2), W = 4 is compiled for AVX2 only. */
template <int W>
struct Vec;
template <>
struct Vec<2> {
  typedef double type __attribute__((vector_size(16)));
};
template <>
struct Vec<4> {
  typedef double type __attribute__((vector_size(32)));
};

/*
 * re and im of W*G segments whose first samples are rows[0..W*G-1], in G
 * groups of W lanes.  Lane l adds x[rows[l] + k] * ck[k] and
 * x[rows[l] + k] * sk[k] for k = 0, 1, ..., nfft-1 in that order, as the
 * plain loop does.  Blocks of W values of k are loaded row-wise and
 * transposed so that each vector holds one k of W segments.
 *
 * Only pointers and scalars cross the boundary: the vector types stay
 * local, so the body is compiled for whatever target inlines it.
 */
template <int W, int G>
inline __attribute__((always_inline)) void lanes(const double *const *rows, int32_t nfft,
                                                 const double *sk, const double *ck,
                                                 double *re_out, double *im_out) {
  typedef typename Vec<W>::type V;
  V re[G] = {}, im[G] = {}; /* +0.0 in every lane */
  int32_t k = 0;
  for (; k + W <= nfft; k += W) {
    V xt[G][W];
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + W * g;
      if constexpr (W == 2) {
        V a0, a1;
        memcpy(&a0, r[0] + k, sizeof a0);
        memcpy(&a1, r[1] + k, sizeof a1);
        xt[g][0] = __builtin_shufflevector(a0, a1, 0, 2);
        xt[g][1] = __builtin_shufflevector(a0, a1, 1, 3);
      } else {
        V a0, a1, a2, a3;
        memcpy(&a0, r[0] + k, sizeof a0);
        memcpy(&a1, r[1] + k, sizeof a1);
        memcpy(&a2, r[2] + k, sizeof a2);
        memcpy(&a3, r[3] + k, sizeof a3);
        const V t0 = __builtin_shufflevector(a0, a1, 0, 4, 2, 6);
        const V t1 = __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
        const V t2 = __builtin_shufflevector(a2, a3, 0, 4, 2, 6);
        const V t3 = __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
        xt[g][0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        xt[g][1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        xt[g][2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        xt[g][3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
      }
    }
#pragma GCC unroll 4
    for (int q = 0; q < W; ++q) {
      const double s1 = sk[k + q], c1 = ck[k + q];
      V s, c;
      if constexpr (W == 2) {
        s = V{s1, s1};
        c = V{c1, c1};
      } else {
        s = V{s1, s1, s1, s1};
        c = V{c1, c1, c1, c1};
      }
      for (int g = 0; g < G; ++g) {
        im[g] = im[g] + xt[g][q] * s;
        re[g] = re[g] + xt[g][q] * c;
      }
    }
  }
  for (; k < nfft; ++k) {
    const double s1 = sk[k], c1 = ck[k];
    V s, c;
    if constexpr (W == 2) {
      s = V{s1, s1};
      c = V{c1, c1};
    } else {
      s = V{s1, s1, s1, s1};
      c = V{c1, c1, c1, c1};
    }
    for (int g = 0; g < G; ++g) {
      const double *const *r = rows + W * g;
      V xv;
      if constexpr (W == 2)
        xv = V{r[0][k], r[1][k]};
      else
        xv = V{r[0][k], r[1][k], r[2][k], r[3][k]};
      im[g] = im[g] + xv * s;
      re[g] = re[g] + xv * c;
    }
  }
  for (int g = 0; g < G; ++g) {
    memcpy(re_out + W * g, &re[g], sizeof re[g]);
    memcpy(im_out + W * g, &im[g], sizeof im[g]);
  }
}

typedef void (*lanes_fn)(const double *const *, int32_t, const double *, const double *,
                         double *, double *);

void lanes8_vector(const double *const *rows, int32_t nfft, const double *sk,
                   const double *ck, double *re, double *im) {
  lanes<2, 4>(rows, nfft, sk, ck, re, im);
}
void lanes4_vector(const double *const *rows, int32_t nfft, const double *sk,
                   const double *ck, double *re, double *im) {
  lanes<2, 2>(rows, nfft, sk, ck, re, im);
}
__attribute__((target("avx2"))) void lanes8_avx2(const double *const *rows, int32_t nfft,
                                                 const double *sk, const double *ck,
                                                 double *re, double *im) {
  lanes<4, 2>(rows, nfft, sk, ck, re, im);
}
__attribute__((target("avx2"))) void lanes4_avx2(const double *const *rows, int32_t nfft,
                                                 const double *sk, const double *ck,
                                                 double *re, double *im) {
  lanes<4, 1>(rows, nfft, sk, ck, re, im);
}

/*
 * Segments in groups of eight lanes; a last group of one to four segments
 * uses four lanes.  Lanes without a segment of their own repeat the last
 * one (valid memory) and are not added.  The powers are added to the sum
 * in ascending segment order.
 */
double sums_lanes(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                  const double *ck, lanes_fn f8, lanes_fn f4) {
  double sum = 0.0;
  const double *rows[8];
  double re[8], im[8];
  for (int32_t i0 = 0; i0 < nseg; i0 += 8) {
    const int32_t n = nseg - i0 < 8 ? nseg - i0 : 8;
    for (int l = 0; l < 8; ++l) {
      const int32_t i = i0 + (l < n ? l : n - 1);
      rows[l] = x + (size_t)i * (size_t)nfft;
    }
    if (n > 4)
      f8(rows, nfft, sk, ck, re, im);
    else
      f4(rows, nfft, sk, ck, re, im);
    for (int l = 0; l < n; ++l) {
      double p = sqrt(re[l] * re[l] + im[l] * im[l]);
      p = p * p;
      sum = sum + p;
    }
  }
  return sum;
}

bool cpu_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

int resolve_path(int path) {
  if (path == LPSD_SUMS_SCALAR || path == LPSD_SUMS_VECTOR) return path;
  if (path == LPSD_SUMS_AVX2 && cpu_has_avx2()) return path;
  return cpu_has_avx2() ? LPSD_SUMS_AVX2 : LPSD_SUMS_VECTOR;
}

}  // namespace

int lpsd_sums_path_available(int path) {
  switch (path) {
    case LPSD_SUMS_AUTO:
    case LPSD_SUMS_SCALAR:
    case LPSD_SUMS_VECTOR: return 1;
    case LPSD_SUMS_AVX2: return cpu_has_avx2() ? 1 : 0;
    default: return 0;
  }
}

double lpsd_segment_sums(const double *x, int32_t nfft, int32_t nseg, const double *sk,
                         const double *ck, int path) {
  if (nseg <= 0 || nfft <= 0) return 0.0;
  switch (resolve_path(path)) {
    case LPSD_SUMS_SCALAR: return sums_scalar(x, nfft, nseg, sk, ck);
    case LPSD_SUMS_AVX2: return sums_lanes(x, nfft, nseg, sk, ck, lanes8_avx2, lanes4_avx2);
    default: return sums_lanes(x, nfft, nseg, sk, ck, lanes8_vector, lanes4_vector);
  }
}

/* ---------------------------------------------------------------------------
 * Kernels
 * ------------------------------------------------------------------------- */

void lpsd_kernels(const double *win, int32_t nfft, double phi, double *sk, double *ck) {
  for (int32_t k = 0; k < nfft; ++k) {
    const double a = (double)k * phi;
    double s, c;
#ifdef __GLIBC__
    sincos(a, &s, &c); /* the bits of sin(a) and cos(a), in one call */
#else
    s = sin(a);
    c = cos(a);
#endif
    const double w = win[k];
    sk[k] = s * w;
    ck[k] = w * c;
  }
}

/* ---------------------------------------------------------------------------
 * Plan limits
 * ------------------------------------------------------------------------- */

int32_t lpsd_nfft(double L, int32_t nx, int *ok) {
  const double n = floor(L + 0.5);
  const bool in = n >= 1.0 && n <= (double)nx; /* false for NaN */
  if (ok) *ok = in ? 1 : 0;
  return in ? (int32_t)n : 0;
}

int32_t lpsd_plan_error(const double *L, int32_t nf, int32_t nx) {
  for (int32_t j = 0; j < nf; ++j) {
    int ok;
    lpsd_nfft(L[j], nx, &ok);
    if (!ok) return j;
  }
  return -1;
}

/* ---------------------------------------------------------------------------
 * The estimator
 * ------------------------------------------------------------------------- */

namespace {

struct ParallelCtx {
  const lpsd_job *job;
  lpsd_workspace *ws;
};

int run_chunk(void *ctx, int32_t worker, int32_t j0, int32_t j1) {
  ParallelCtx *p = (ParallelCtx *)ctx;
  return lpsd_bins(p->job, &p->ws[worker], j0, j1);
}

}  // namespace

void lpsd(double **enbw, double **S, double **Sxx, const double *x, const double *f,
          const double *r, const double *m, const double *L, int32_t fs, int32_t nx,
          int32_t nf, int32_t wintype, double psll) {
  lpsd_threads(enbw, S, Sxx, x, f, r, m, L, fs, nx, nf, wintype, psll, 1);
}

void lpsd_threads(double **enbw, double **S, double **Sxx, const double *x, const double *f,
                  const double *r, const double *m, const double *L, int32_t fs, int32_t nx,
                  int32_t nf, int32_t wintype, double psll, int32_t nthreads) {
  (void)f;
  (void)r;

  /* A plan outside 1..nx would index past the data: refused before
     anything is taken. */
  if (nf > 0 && lpsd_plan_error(L, nf, nx) >= 0)
    die("### lpsd: segment length outside 1..nx");
  int32_t nmax = 1;
  for (int32_t j = 0; j < nf; ++j) {
    const int32_t n = lpsd_nfft(L[j], nx, NULL);
    if (n > nmax) nmax = n;
  }
  int32_t nworkers = nthreads < 1 ? 1 : nthreads;
  if (nworkers > nf) nworkers = nf > 0 ? nf : 1;

  /* Working storage, all from the host and all taken before any worker
     starts: an error below leaves nothing for lpsd to release.  Per worker
     a sine kernel, a cosine kernel and a window buffer, each of the plan's
     longest segment (at most nx, at least 1 so that nx = 0 is no failure).
     One worker keeps its record on the stack: the one-thread call takes
     exactly these three blocks. */
  lpsd_workspace one;
  lpsd_workspace *ws = &one;
  if (nworkers > 1) {
    ws = (lpsd_workspace *)mxCalloc((size_t)nworkers, sizeof(lpsd_workspace));
    if (ws == NULL) die("### error allocating exponent memory");
  }
  double **buf = NULL;
  double *bufs_one[3];
  if (nworkers > 1) {
    buf = (double **)mxCalloc((size_t)nworkers * 3, sizeof(double *));
    if (buf == NULL) die("### error allocating exponent memory");
  } else {
    buf = bufs_one;
  }
  for (int32_t t = 0; t < nworkers; ++t)
    for (int k = 0; k < 3; ++k) {
      buf[3 * t + k] = (double *)mxCalloc((size_t)nmax, sizeof(double));
      if (buf[3 * t + k] == NULL) die("### error allocating exponent memory");
    }

  lpsd_job job;
  memset(&job, 0, sizeof job);
  const int32_t win_no = set_window(&job.props.win_alpha, wintype, psll, job.props.name,
                                    &job.props.psll, &job.props.rov, &job.props.nenbw,
                                    &job.props.w3db, &job.props.flatness);
  if (win_no < -9) die("### Error creating window. Call to set_window failed.");
  job.x = x;
  job.m = m;
  job.L = L;
  job.nx = nx;
  job.nf = nf;
  job.fs = (double)fs;
  job.win_no = win_no;
  job.enbw = *enbw;
  job.S = *S;
  job.Sxx = *Sxx;
  for (int32_t t = 0; t < nworkers; ++t)
    lpsd_workspace_init(&ws[t], &job, buf[3 * t], buf[3 * t + 1], buf[3 * t + 2]);

  /* Workers only compute; every thread has ended when this returns. */
  ParallelCtx ctx = {&job, ws};
  const int rc = zk_parallel_for(nf, lpsd_chunk_size(nf, nworkers), nworkers, run_chunk, &ctx);
  if (rc != 0) die("### Error creating window. Call to makewin failed.");
  mexPrintf("\n");

  for (int32_t t = 0; t < nworkers; ++t)
    for (int k = 0; k < 3; ++k) mxFree(buf[3 * t + k]);
  if (nworkers > 1) {
    mxFree(buf);
    mxFree(ws);
  }
}

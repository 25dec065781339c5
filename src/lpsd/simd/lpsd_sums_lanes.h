/*
 * The lane kernels of the segment sums, one set per instruction set, each
 * in a source file of its own (lpsd_sums_<isa>.cpp) and chosen at run time
 * by lpsd_segment_sums (lpsd_sums.cpp).
 *
 * A lane kernel takes the first samples rows[0..7] of eight segments and
 * returns re[l] and im[l] of segment l:
 *   im[l] = ((0 + x[rows[l] + 0] * sk[0]) + x[rows[l] + 1] * sk[1]) + ...
 *   re[l] = ((0 + x[rows[l] + 0] * ck[0]) + x[rows[l] + 1] * ck[1]) + ...
 * in ascending k, each product rounded, then each sum, exactly as the plain
 * loop does.  The "4" kernels do the same for rows[0..3] only (re[0..3],
 * im[0..3]).  Only pointers and scalars cross this boundary.
 */
#ifndef ZUMKA_LPSD_SUMS_LANES_H
#define ZUMKA_LPSD_SUMS_LANES_H

#include <stdint.h>

#include "zumka_compat.h"

typedef void (*lpsd_lanes_fn)(const double *const *rows, int32_t nfft, const double *sk,
                              const double *ck, double *re, double *im);

/*
 * The kernels of `path` (an lpsd_sums_path) into *f8 and *f4; LPSD_SUMS_AUTO
 * or a path this CPU cannot run gives the fastest one.  Returns the path
 * chosen.  For LPSD_SUMS_SCALAR they are the plain loop, one segment after
 * the other.  (lpsd_sums.cpp)
 */
int lpsd_lanes_of_path(int path, lpsd_lanes_fn *f8, lpsd_lanes_fn *f4);

/*
 * Channel lanes: the same sums with the lanes across channels instead of
 * segments.  The data of a block of W channels lie side by side, sample k
 * of channel l of a segment at seg[k * W + l]; a channel-lane kernel takes
 * nseg such segments (or pieces of segments), segs[0..nseg-1], all of nfft
 * samples, and continues the sums it finds in re and im:
 *   im[s * W + l] = ((im[s * W + l] + segs[s][0 * W + l] * sk[0]) + segs[s][1 * W + l] * sk[1]) + ...
 *   re[s * W + l] = ((re[s * W + l] + segs[s][0 * W + l] * ck[0]) + segs[s][1 * W + l] * ck[1]) + ...
 * in ascending k, each product rounded, then each sum: the plain loop of
 * each channel (started at +0 by the caller, and continued on the next
 * piece of a segment), so the bits are those of the segment lanes.  The loads are
 * contiguous and the kernels broadcast per k; nothing is transposed.
 */
typedef void (*lpsd_chan_fn)(const double *const *segs, int32_t nseg, int32_t nfft,
                             const double *sk, const double *ck, double *re, double *im);

/*
 * The same for several frequencies on one piece of data: nfr kernel pairs
 * sk[f], ck[f] applied to the n samples at seg of a block of 8 channels,
 * continuing the sums re[f][0..7] and im[f][0..7] of each frequency.  The
 * data are loaded once for all of them.
 */
typedef void (*lpsd_chan_freqs_fn)(const double *seg, int32_t n, const double *const *sk,
                                   const double *const *ck, int32_t nfr, double *const *re,
                                   double *const *im);

/* The channel-lane kernels of one path, for blocks of 8, 4 and 2 channels,
   and for several frequencies on a block of 8. */
typedef struct {
  lpsd_chan_fn w8, w4, w2;
  lpsd_chan_freqs_fn w8f;
} lpsd_chan_lanes;

/* As lpsd_lanes_of_path, for the channel lanes.  (lpsd_sums.cpp) */
int lpsd_chan_lanes_of_path(int path, lpsd_chan_lanes *lanes);

/* Declares the channel-lane kernels of one instruction set. */
#define LPSD_DECLARE_CHAN_LANES(isa)                                                        \
  void lpsd_chans8_##isa(const double *const *segs, int32_t nseg, int32_t nfft,            \
                         const double *sk, const double *ck, double *re, double *im);      \
  void lpsd_chans4_##isa(const double *const *segs, int32_t nseg, int32_t nfft,            \
                         const double *sk, const double *ck, double *re, double *im);      \
  void lpsd_chans2_##isa(const double *const *segs, int32_t nseg, int32_t nfft,            \
                         const double *sk, const double *ck, double *re, double *im);      \
  void lpsd_chans8f_##isa(const double *seg, int32_t n, const double *const *sk,            \
                          const double *const *ck, int32_t nfr, double *const *re,          \
                          double *const *im)

#if ZUMKA_ARCH_X86_64
/* lpsd_sums_sse2.cpp: two lanes a vector (baseline x86-64). */
void lpsd_lanes8_sse2(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im);
void lpsd_lanes4_sse2(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im);
LPSD_DECLARE_CHAN_LANES(sse2);
/* lpsd_sums_avx2.cpp: four lanes a vector; only where zumka_cpu_has_avx2. */
void lpsd_lanes8_avx2(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im);
void lpsd_lanes4_avx2(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im);
LPSD_DECLARE_CHAN_LANES(avx2);
#endif

#if ZUMKA_ARCH_AARCH64
/* lpsd_sums_neon.cpp: two lanes a vector (baseline AArch64). */
void lpsd_lanes8_neon(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im);
void lpsd_lanes4_neon(const double *const *rows, int32_t nfft, const double *sk,
                      const double *ck, double *re, double *im);
LPSD_DECLARE_CHAN_LANES(neon);
#endif

#endif

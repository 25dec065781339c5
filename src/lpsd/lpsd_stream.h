/*
 * An LPSD estimate fed in blocks: a state made for a fixed plan, fed
 * consecutive blocks of a record of any size, read after any block, and
 * merged with the state of the stretch that follows it.
 *
 * The state is a plain array of doubles (lpsd_stream_doubles of them):
 * its settings and, per frequency, the sums of the segments completed so
 * far and the running sums (re, im of every channel) of the segments in
 * progress, and no copy of the data.  Each piece of a segment continues
 * its sums in ascending k with the kernels of the one-call estimator
 * (makewin_part, lpsd_kernels_part, or their fast forms), and completed
 * segments are added to the sums in ascending order, so that after the
 * whole record the results are those of lpsd_run on it, bit for bit, for
 * every block size and thread count.  A segment counts once the record
 * fed so far is long enough for lpsd_segments to count it.
 *
 * A state may start later in the record (start > 0): it then also holds
 * the parts it sees of the segments that began before its start, which
 * only a merge with the state of the stretch before can complete.
 * lpsd_stream_merge joins the states of two adjacent stretches into the
 * state of both: the segments cut by the seam are completed from the two
 * parts, and the sums of the later stretch's completed segments are added
 * to those of the earlier one as a whole (deterministic for a given split,
 * within rounding of the one-call estimate).
 *
 * Streams take no detrending, or the mean fitted with the window's
 * weights (detrend 1 with taper_trend: its sums need only the segment's
 * first sample as a reference, and a state that starts later takes the
 * first sample it sees of a segment begun before, with the sums of the
 * kernels over its part, so that the merge moves its sums to the earlier
 * state's reference), and the mean average; fast mode and overlap as the
 * one-call estimator.  Host-free: storage comes from the caller; no
 * allocation, no console.
 */
#ifndef ZUMKA_LPSD_STREAM_H
#define ZUMKA_LPSD_STREAM_H

#include <stddef.h>
#include <stdint.h>

#include "lpsd.h"

/* What a stream computes: the request of lpsd_run without the data. */
typedef struct {
  int32_t nch;
  int32_t fs;
  const double *m, *L; /* the plan, nf values each, L within 1 .. 2^31 - 1 */
  int32_t nf;
  int32_t wintype;
  double psll;
  const lpsd_options *opts; /* null: the defaults */
  const lpsd_pairs *pairs;  /* cross 1 only; null or n = 0: every pair */
  int32_t cross;
  int64_t start; /* the record's sample at which the state starts (>= 0) */
} lpsd_stream_request;

/* What the stream functions return besides the statuses of lpsd.h. */
enum {
  LPSD_STREAM_MISMATCH = 20,   /* a state of another request, or stretches not adjacent */
  LPSD_STREAM_CORRUPT = 21,    /* an array that is no state of this layout */
  LPSD_STREAM_UNSUPPORTED = 22 /* options a stream cannot take (detrending, medians) */
};

/* The doubles of a state for the request (*n), or a status: LPSD_OK,
   LPSD_BAD_REQUEST, LPSD_BAD_OPTIONS, LPSD_BAD_PLAN, LPSD_TOO_LARGE,
   LPSD_STREAM_UNSUPPORTED. */
int lpsd_stream_doubles(const lpsd_stream_request *rq, size_t *n);

/* The state of no samples yet into state (lpsd_stream_doubles doubles);
   LPSD_BAD_WINDOW when set_window refuses the window. */
int lpsd_stream_init(const lpsd_stream_request *rq, double *state, size_t n);

/* The bytes of working storage lpsd_stream_feed needs with nthreads. */
int lpsd_stream_workspace(const lpsd_stream_request *rq, int32_t nthreads, size_t *bytes);

/*
 * Feeds the nb samples that follow the state's end (channel c at
 * x + c * ldx) from state `in` into `out` (the same array, or another of
 * the same size: `in` is then left as it was).  Returns LPSD_OK,
 * LPSD_STREAM_MISMATCH, LPSD_STREAM_CORRUPT, LPSD_SMALL_WORKSPACE,
 * LPSD_WINDOW_FAILED or LPSD_INTERRUPTED (out is then no valid state;
 * in, if another array, is).
 */
int lpsd_stream_feed(const lpsd_stream_request *rq, const double *in, double *out, size_t n,
                     const double *x, size_t ldx, int64_t nb, int32_t nthreads,
                     const lpsd_poll *poll, void *workspace, size_t bytes);

/*
 * Kernels kept between feeds.  A feed makes each frequency's window and
 * kernels for the samples it needs (whole where the block holds a
 * segment's worth); a caller that feeds many blocks may instead keep the
 * kernels of the frequencies of the shortest segments, in ascending
 * length while they fit `budget` doubles: lpsd_stream_kernels_doubles
 * tells how many doubles that takes (a small header and the offsets at
 * the least), lpsd_stream_kernels_make fills them (every frequency's
 * kernels with the bits a feed makes), and lpsd_stream_feed_kept uses
 * them.  The results are the same bits with or without.
 */
int lpsd_stream_kernels_doubles(const lpsd_stream_request *rq, size_t budget, size_t *n);
int lpsd_stream_kernels_make(const lpsd_stream_request *rq, double *kept, size_t n, void *workspace,
                             size_t bytes);
int lpsd_stream_feed_kept(const lpsd_stream_request *rq, const double *in, double *out, size_t n,
                          const double *x, size_t ldx, int64_t nb, int32_t nthreads,
                          const lpsd_poll *poll, void *workspace, size_t bytes, const double *kept,
                          size_t nkept);

/* The estimates of the segments completed so far, as lpsd_run writes
   them (out as there; nav the counts); a frequency without a completed
   segment gets NaN in S and Sxx and 0 in nav.  *fed: the samples fed
   (may be null). */
int lpsd_stream_result(const lpsd_stream_request *rq, const double *state, size_t n,
                       const lpsd_outputs *out, int64_t *fed);

/* The first feed of a state makes each frequency's window sums (and the
   sums of the tapered trends), which depend on the request alone: a state
   of the same request (any start) that holds them gives them to `state`
   instead, for the frequencies it lacks them.  Returns LPSD_OK,
   LPSD_STREAM_MISMATCH, LPSD_STREAM_CORRUPT or LPSD_BAD_REQUEST. */
int lpsd_stream_prime(const lpsd_stream_request *rq, const double *from, double *state, size_t n);

/* The state of a's stretch followed by b's (b starting where a ends) into
   out, a third array of the same size.  Returns LPSD_OK,
   LPSD_STREAM_MISMATCH (another request, or b not starting where a ends),
   LPSD_STREAM_CORRUPT or LPSD_BAD_REQUEST. */
int lpsd_stream_merge(const lpsd_stream_request *rq, const double *a, const double *b, double *out,
                      size_t n);

#endif

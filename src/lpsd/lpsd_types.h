/*
 * The types every layer of the LPSD estimators shares: what a call returns,
 * its options, its poll, the pairs of channels it computes, and the sizes
 * its working storage is cut to.  No functions; included by the entry
 * points (lpsd.h), the plan geometry (lpsd_geometry.h), the job and worker
 * layer (lpsd_job.h) and the sums (lpsd_sums.h) alike.
 */
#ifndef ZUMKA_LPSD_TYPES_H
#define ZUMKA_LPSD_TYPES_H

#include <stddef.h>
#include <stdint.h>

/* What a call returns. */
enum lpsd_status {
  LPSD_OK = 0,
  LPSD_BAD_PLAN = 1,       /* a segment length outside 1..nx (lpsd_plan_error) */
  LPSD_BAD_WINDOW = 2,     /* set_window refused the window request */
  LPSD_WINDOW_FAILED = 3,  /* makewin refused a window of the plan */
  LPSD_TOO_LARGE = 4,      /* the working storage does not fit size_t */
  LPSD_BAD_OPTIONS = 5,    /* options outside their ranges (lpsd_option_set) */
  LPSD_INTERRUPTED = 6,    /* the call's poll asked to stop (lpsd_poll) */
  LPSD_BAD_REQUEST = 7,    /* a request without data, channels or results */
  LPSD_NO_OPTION = 8,      /* lpsd_option_set: no option of that name */
  LPSD_SMALL_WORKSPACE = 9 /* lpsd_run: fewer bytes than lpsd_workspace asked for */
};

/*
 * A poll for a call (null: none).  The calling thread, and only it, calls
 * fn(ctx) while the call works: between its blocks of work (a block is at
 * most about LPSD_BLOCK_SAMPLES samples of a window and its kernels, or one
 * frequency of shorter segments) once at least interval_us microseconds
 * have passed since the last poll (0: 50000; below 0: at every block, for
 * tests), and as often while it waits for the helper threads.  A nonzero
 * result asks the call to stop: no further work is handed out, every
 * worker stops at its next block, every thread is joined, and the call
 * returns LPSD_INTERRUPTED with its results incomplete.  Without a stop the
 * results are those of the call without a poll, bit for bit.
 */
typedef struct {
  int (*fn)(void *ctx); /* may be null when progress is not */
  void *ctx;
  int32_t interval_us;
  /* May be null.  Called at the same times, just before fn, with the share
     of the call's work done so far (0 to 1; an estimate from the segment
     lengths, the segments and the channels of the frequencies done, and
     the blocks done of long segments).  It cannot stop the call. */
  void (*progress)(void *ctx, double done);
} lpsd_poll;

/*
 * The options of a call; all zero: the call without them (the same bits).
 * taper_trend changes nothing without detrending.
 *
 * fast 1 asks for the fast mode (lpsd_fast.h): windows and kernels from
 * SLEEF's deterministic vector functions instead of the platform's sin
 * and cos, about 1e-14 apart from the exact ones, the same bits on every
 * platform, instruction set and thread count; the segment sums are
 * unchanged.  Where the build has no SLEEF (lpsd_fast_available() 0) the
 * calls take the exact path.  The window figures the calls report are
 * those of the exact window; ws and ws2 (scaling, enbw) are the sums of
 * the window used.
 */
typedef struct {
  int32_t detrend; /* 0 none, 1 each segment's mean, 2 its least-squares line */
  double overlap;  /* of consecutive segments, 0 <= overlap < 1 */
  int32_t fast;    /* 0 exact, 1 fast mode */
  /* 1: the mean or line is fitted with the window's weights (lpsd_sums.h,
     tapered trends), so that a tone away from DC leaves it alone; 0: the
     plain mean or least-squares line of the samples */
  int32_t taper_trend;
  /* 0: the mean of the segments' periodograms; 1: their median, divided
     by its bias (lpsd_job.h, medians) */
  int32_t average;
} lpsd_options;

/*
 * Chosen pairs of channels.  The cross-spectra of C channels cost time and
 * storage in C * C; a caller that needs fewer (each channel's own spectrum,
 * or one channel against the others) lists them: n pairs, pair p the
 * 0-based channels ab[2p] and ab[2p + 1] (any order, repeats allowed).
 */
typedef struct {
  int32_t n;
  const int32_t *ab;
} lpsd_pairs;

/*
 * What a worker holds does not grow with the record: kernels and windows
 * are made for at most LPSD_BLOCK_SAMPLES samples at a time (shorter
 * segments whole, and their window kept while the length stays the same),
 * and longer segments are worked block by block, every segment of the
 * frequency carrying its running sums (and trends) from one block to the
 * next in the lanes and order of the whole segments, so that the bits do
 * not depend on the block.  The sums of a run of at most LPSD_STATE_DOUBLES
 * doubles' worth of segments are carried at a time (a frequency of more
 * segments takes several runs, each making its kernels anew).
 */
enum { LPSD_BLOCK_SAMPLES = 32768, LPSD_STATE_DOUBLES = 131072 };

#endif

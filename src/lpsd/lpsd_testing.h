/*
 * Hooks for the tests of the LPSD estimators: they move the edges of the
 * work so that short records reach them.  Not for use while a call runs;
 * every setting gives the bits of the defaults.
 */
#ifndef ZUMKA_LPSD_TESTING_H
#define ZUMKA_LPSD_TESTING_H

#include <stdint.h>

/* The block of kernel samples and the most segments of a run in place of
   the defaults (0: the default), so that short records reach the edges of
   blocks and runs.  Set before a call's storage is sized (lpsd_workspace)
   and kept until the call has returned.  Returns the block size in force
   before. */
int32_t lpsd_set_blocks_for_tests(int32_t block, int32_t run);

/* The instruction-set path (an lpsd_sums_path of lpsd_sums.h) the fast
   mode's windows and kernels take in place of the fastest one (0: the
   fastest); every path gives the same bits.  Returns the path set before. */
int lpsd_set_fast_path_for_tests(int path);

/* The samples of a chunk of the sweeps of several frequencies in place of
   LPSD_SWEEP_CHUNK (0: the default), so that short records reach the
   chunks' edges.  Kept until set again; returns the chunk in force
   before. */
int32_t lpsd_set_sweep_for_tests(int32_t chunk);

#endif

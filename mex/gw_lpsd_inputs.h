/*
 * The inputs both LPSD gateways share (zumka_lpsd_core and zumka_lcsd_core):
 * sampling frequency, plan, window structure and thread count, each read,
 * checked and reported on the console the same way.  Every refusal ends
 * the call with a "### " message through mexErrMsgTxt.
 */
#ifndef ZUMKA_GW_LPSD_INPUTS_H
#define ZUMKA_GW_LPSD_INPUTS_H

#include <stddef.h>
#include <stdint.h>

#include "mex_api.h"

/* Ends the call with `msg`. */
ZUMKA_NORETURN void gw_lpsd_die(const char *msg);

/* Ends the call with a formatted message (kept in static storage). */
ZUMKA_NORETURN ZUMKA_PRINTF(1, 2) void gw_lpsd_fail(const char *fmt, ...);

/* Inputs first..5 (0-based; 0 x, 1 fs, 2 f, 3 r, 4 m, 5 L) must be real
   double arrays: "### input %d (%s) must be a real double array." */
void gw_lpsd_check_classes(const mxArray *const prhs[], int first);

/* An element count as a 32-bit integer: "### %s has more than 2147483647
   values." when it does not fit. */
int32_t gw_lpsd_count(size_t n, const char *what);

/* The thread count of input 8 (0: every CPU the process may use), at most
   nf (at least 1); prints "*** threads: %d". */
int32_t gw_lpsd_threads(const mxArray *t, int32_t nf);

/* The sampling frequency of input 2, truncated toward zero, at least 1. */
int32_t gw_lpsd_fs(const mxArray *fs);

/* m and L (inputs 5 and 6) hold nf values each, and every segment length
   rounds to 1..nx. */
void gw_lpsd_plan(const mxArray *m, const mxArray *L, int32_t nf, int32_t nx);

/* What the window structure asks for. */
typedef struct {
  char name[100];  /* 99 characters and the terminator */
  double psll;     /* truncated toward zero */
  int32_t wintype; /* the set_window type code */
} gw_lpsd_window;

/* Reads the window structure (input 7): its name and psll, printing the
   window line and the type line. */
void gw_lpsd_read_window(const mxArray *ws, gw_lpsd_window *w);

#endif

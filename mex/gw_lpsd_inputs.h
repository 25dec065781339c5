/*
 * The inputs both LPSD gateways share (zumka_lpsd_core and zumka_lcsd_core):
 * sampling frequency, plan, window structure and thread count, each read,
 * checked and reported on the console the same way, and the working
 * storage of the LPSD library and its status.  Every refusal ends the call
 * with a "### " message under the identifier "zumka:<plug-in>:<what>"
 * (gw_die), the plug-in named once per call by gw_lpsd_serve.
 */
#ifndef ZUMKA_GW_LPSD_INPUTS_H
#define ZUMKA_GW_LPSD_INPUTS_H

#include <stddef.h>
#include <stdint.h>

#include "lpsd.h"
#include "mex_api.h"

/* The query forms (plan, degrees of freedom, interval, constants), which
   the gateways serve beside these inputs. */
#include "gw_lpsd_query.h"

/* The plug-in the call serves, without its "zumka_" prefix ("lpsd_core",
   "lcsd_core"): the middle part of every identifier.  Set first thing in
   each call, with the call's inputs: an options structure (input 9) whose
   field quiet is true silences the console lines from here on. */
void gw_lpsd_serve(const char *plugin, int nrhs, const mxArray *const prhs[]);

/* A console line of the call (mexPrintf), unless the call is quiet. */
ZUMKA_PRINTF(1, 2) void gw_lpsd_print(const char *fmt, ...);

/* Ends the call with `msg` under the identifier "zumka:<plug-in>:<what>"
   (what: one of the agreed words, "usage", "badPlan", ...). */
ZUMKA_NORETURN void gw_lpsd_die(const char *what, const char *msg);

/* Ends the call with a formatted message (kept in static storage). */
ZUMKA_NORETURN ZUMKA_PRINTF(2, 3) void gw_lpsd_fail(const char *what, const char *fmt, ...);

/* The query form <plug-in>('fast'): one output, 1 when this build has
   the fast mode (lpsd_fast_available), else 0.  Returns 1 when the call
   was that form (plhs[0] then set), 0 for every other form. */
int gw_lpsd_fast_query(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]);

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

/* The options structure of input 9: its fields detrend (0, 1 or 2) and
   overlap (0 <= overlap < 1) and fast (true or false: the fast mode,
   lpsd.h), each optional (default 0), and the gateway's own: quiet (true: no console lines), progress (the label of a
   progress line; '' or absent: none) and progress_to (where it goes,
   gw_progress.h; default 'lines').  Anything else, an unknown field, or a
   value outside its range ends the call under "badOptions" with a message
   naming the field. */
void gw_lpsd_options(const mxArray *opts, lpsd_options *o);

/* zumka_lcsd_core's field pairs of the options (opts may be null): the
   number of pairs P (0 without the field) and, in *ab, their 0-based
   channels from the host's storage (mxMalloc), 2 P values; *real says
   whether every pair is a channel with itself.  A field that is not a
   P x 2 real double matrix of whole numbers 1..nch ends the call under
   "badOptions". */
int32_t gw_lpsd_pairs(const mxArray *opts, int32_t nch, int32_t **ab, int *real);

/* What the window structure asks for. */
typedef struct {
  char name[100];  /* 99 characters and the terminator */
  double psll;     /* truncated toward zero */
  int32_t wintype; /* the set_window type code */
} gw_lpsd_window;

/* Reads the window structure (input 7): its name and psll, printing the
   window line and the type line. */
void gw_lpsd_read_window(const mxArray *ws, gw_lpsd_window *w);

/* The plan's longest segment (lpsd_plan_check), or the end of the call:
   "### lpsd: segment length outside 1..nx". */
int32_t gw_lpsd_longest_segment(const double *L, int32_t nf, int32_t nx);

/* n elements of `size` bytes from the host, cleared (mxCalloc) or not
   (mxMalloc), or the end of the call: "### error allocating exponent
   memory". */
void *gw_lpsd_storage(size_t n, size_t size, int cleared);

/* The poll of the host's interrupt for the library's calls (gw_interrupt.h),
   with the progress line when the options ask for one; its clock starts
   here.  After the call: gw_lpsd_check_status, then gw_lpsd_done. */
lpsd_poll gw_lpsd_poll(void);

/* The end of a complete call: the progress line's last line. */
void gw_lpsd_done(void);

/* Ends the call unless `status` (an lpsd_status) is LPSD_OK; on
   LPSD_INTERRUPTED as the host ends M code on an interrupt (under Octave
   its own interrupt, else "zumka:<plug-in>:interrupted"), the progress
   line ended first. */
void gw_lpsd_check_status(int status);

#endif

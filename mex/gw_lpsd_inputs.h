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

/* The plug-in the call serves, as gw_lpsd_serve set it ("lpsd_core", ...). */
const char *gw_lpsd_served(void);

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

/* What a call of either gateway asks the library for: the request, and
   the options, pairs and window name it points to. */
typedef struct {
  lpsd_request rq;
  lpsd_options opts;
  lpsd_pairs pairs;
  int real_pairs;        /* whether every listed pair is a channel with itself */
  char window_name[100]; /* 99 characters and the terminator */
} gw_lpsd_call;

/*
 * Sets up c for the data x (nch channels of nx samples) and the nf
 * frequencies of the plan (inputs 5 and 6), for one channel (cross 0) or
 * the cross-spectra (cross 1); then reads, checks and reports the rest in
 * the order of the call:
 *   input 8, the thread count (0: every CPU the process may use), at most
 *     nf (at least 1): "*** threads: %d";
 *   input 9, the options structure: the library's fields detrend, overlap
 *     and fast (lpsd_option_set knows their ranges), each optional
 *     (default 0), and the gateway's own: quiet (true: no console lines),
 *     progress (the label of a progress line; '' or absent: none),
 *     progress_to (where it goes, gw_progress.h; default 'lines') and, for
 *     zumka_lcsd_core, pairs (a P x 2 real double matrix of whole numbers
 *     1..nch, taken from the host's storage, mxMalloc).  Anything else, an
 *     unknown field, or a value outside its range ends the call under
 *     "badOptions" with a message naming the field;
 *   input 2, the sampling frequency, truncated toward zero, at least 1;
 *   m and L (inputs 5 and 6), nf values each, every segment length rounding
 *     to 1..nx ("badPlan" naming the first that does not).
 */
void gw_lpsd_read(gw_lpsd_call *c, int cross, const double *x, int32_t nx, int32_t nch, int32_t nf,
                  int nrhs, const mxArray *const prhs[]);

/* Reads the window structure (input 7) into the request: its name and
   psll, printing the window line and the type line. */
void gw_lpsd_read_window(gw_lpsd_call *c, const mxArray *ws);

/* The bytes this process can still take (platform_available_memory: the
   machine's available memory, the process's address-space, data and
   control-group limits), less what gw_lpsd_reserve set aside; SIZE_MAX
   where the platform does not tell. */
double gw_lpsd_memory_limit(void);

/* The bytes of the call's outputs (and the host's copies of them), which
   gw_lpsd_memory_limit leaves out from then on. */
void gw_lpsd_reserve(double bytes);

/* The bytes of working storage of the request (lpsd_workspace), or the end
   of the call: more than the machine's memory ("tooLarge", before any
   storage is taken) or a refusal of the library. */
size_t gw_lpsd_workspace(const lpsd_request *rq);

/* n elements of `size` bytes from the host, cleared (mxCalloc) or not
   (mxMalloc), or the end of the call: "### error allocating exponent
   memory". */
void *gw_lpsd_storage(size_t n, size_t size, int cleared);

/* Runs the request into out on `bytes` bytes of working storage from the
   host (taken and released here), polling the host's interrupt (and
   drawing the progress line) from the calling thread.  Ends the call
   unless the library returns LPSD_OK (on LPSD_INTERRUPTED as the host ends
   M code on an interrupt: under Octave its own interrupt, else
   "zumka:<plug-in>:interrupted"); then ends the progress line and prints
   the core's closing "\n". */
void gw_lpsd_run(const lpsd_request *rq, const lpsd_outputs *out, size_t bytes);

#endif

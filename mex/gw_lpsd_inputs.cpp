/*
 * Inputs shared by the LPSD gateways.
 *
 * Plain C style on purpose: mexErrMsgTxt (which never returns) may leave
 * these functions without unwinding them, so nothing here owns anything
 * that needs a destructor.
 */
#include "gw_lpsd_inputs.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gw_args.h"
#include "gw_errors.h"
#include "gw_interrupt.h"
#include "gw_progress.h"
#include "lpsd.h"
#include "lpsd_geometry.h"
#include "platform_memory.h"
#include "platform_threads.h"
#include "specwin_names.h"

namespace {

/* Room of the window name: 99 characters and the terminator. */
const int kNameLen = (int)sizeof(((gw_lpsd_call *)0)->window_name);

/* Longest message, with room for the numbers in it. */
const int kMsgLen = 256;

/* Most threads a call may ask for. */
const double kMaxThreads = 1024.0;

/* Inputs 1 to 6 by position, as the messages name them. */
const char *const kInputName[6] = {"x", "fs", "f", "r", "m", "L"};

/* The plug-in of the call (gw_lpsd_serve). */
const char *served = "lpsd_core";

/* Whether the call prints no console lines (opts.quiet). */
bool quiet = false;

/* Whether `v` holds one real value, numeric or logical; its value in *d. */
bool scalar_value(const mxArray *v, double *d) {
  // The element count is tested before the value is read, so an empty array is refused. A sparse
  // scalar is refused too.
  if (v == NULL || mxGetNumberOfElements(v) != 1 || mxIsSparse(v)) return false;
  // Logicals are read through mxGetData because mxGetPr is for double data. This branch is what
  // lets a caller pass true or false where a flag is expected.
  if (mxIsLogical(v)) {
    *d = ((const mxLogical *)mxGetData(v))[0] ? 1.0 : 0.0;
    return true;
  }
  if (!gw_is_real_double(v)) return false;
  *d = mxGetPr(v)[0];
  return true;
}

/* The text of a character row of at most n - 1 characters into out. */
/* Bytes of this call's outputs, taken off what the working storage may use. */
double reserved = 0.0;

// Copies the text of `v` into `out`, where `n` counts the terminator: a buffer of 64 takes at most
// 63 characters, and longer text is refused, not cut. Text with no rows passes as an empty row.
bool text_value(const mxArray *v, char *out, size_t n) {
  if (v == NULL || !mxIsChar(v) || mxGetNumberOfDimensions(v) != 2 || mxGetM(v) > 1 ||
      mxGetNumberOfElements(v) >= n)
    return false;
  // Empty text counts as success even if mxGetString reports a failure for it. `out` may then be
  // unwritten, so callers start with an empty string in their buffer.
  return mxGetString(v, out, n) == 0 || mxGetNumberOfElements(v) == 0;
}

} /* namespace */

// The statics outlive a call because the host keeps the plug-in loaded, so each one is set afresh
// here. Without that, a reservation or a quiet flag of the previous call would carry over into
// this one.
void gw_lpsd_serve(const char *plugin, int nrhs, const mxArray *const prhs[]) {
  // The pointer is kept, not a copy, so the text must stay valid as long as messages can be built
  // from it; a string literal does.
  served = plugin;
  reserved = 0.0;
  gw_progress_reset();
  /* The options' quiet flag holds from the first line on; gw_lpsd_options
     checks it with the other fields. */
  quiet = false;
  /* the options: input 9, or input 10 of the stream forms (a name first) */
  const int at = nrhs == 9 ? 8 : (nrhs >= 10 && mxIsChar(prhs[0]) ? 9 : -1);
  const mxArray *o = at >= 0 ? prhs[at] : NULL;
  // Options of the wrong shape or a bad quiet value are passed over without an error here and
  // leave the console lines on. The refusal comes from read_options, once the other inputs are
  // being read.
  if (o && mxIsStruct(o) && mxGetNumberOfElements(o) == 1) {
    for (int i = 0; i < mxGetNumberOfFields(o); ++i) {
      double d = 0.0;
      if (strcmp(mxGetFieldNameByNumber(o, i), "quiet") == 0 &&
          scalar_value(mxGetFieldByNumber(o, 0, i), &d) && d == 1.0)
        quiet = true;
    }
  }
}

const char *gw_lpsd_served(void) { return served; }

// The buffer holds 7 characters, so a longer text fails in text_value and the call is reported as
// another form. Returning 0 is no error: the caller goes on to try its other forms.
int gw_lpsd_fast_query(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]) {
  char what[8] = "";
  if (nrhs != 1 || nlhs > 1 || !text_value(prhs[0], what, sizeof what) || strcmp(what, "fast") != 0)
    return 0;
  plhs[0] = mxCreateDoubleScalar(lpsd_fast_available() ? 1.0 : 0.0);
  return 1;
}

void gw_lpsd_print(const char *fmt, ...) {
  if (quiet) return;
  char line[kMsgLen];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  // The finished line goes out through "%s", so a '%' that came in with a window name is printed
  // as it stands. Lines longer than 255 characters have been cut by vsnprintf.
  mexPrintf("%s", line);
}

void gw_lpsd_die(const char *what, const char *msg) {
  /* Static, as the message of gw_lpsd_fail: the host may keep reading it
     after this function has been left. */
  static char id[96];
  // With served "lcsd_core" and what "badPlan" this gives "zumka:lcsd_core:badPlan".
  snprintf(id, sizeof id, "zumka:%s:%s", served, what);
  // The progress line has to be ended before gw_die, since control does not come back from there.
  gw_progress_finish(0);
  gw_die(id, msg);
}

// Formats into static storage and hands over to gw_lpsd_die, so it never returns. Code after a
// call of it may rely on the refused condition being false.
void gw_lpsd_fail(const char *what, const char *fmt, ...) {
  /* The text must outlive this function whichever way the host ends the
     call, and it owns nothing to release. */
  static char msg[kMsgLen];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, kMsgLen, fmt, ap);
  va_end(ap);
  gw_lpsd_die(what, msg);
}

// Reads prhs up to index 5, so the caller must already know that there are six inputs. Empty
// arrays pass this test; read_fs refuses an empty fs, and check_plan compares the lengths of m and
// L with nf.
void gw_lpsd_check_classes(const mxArray *const prhs[], int first) {
  for (int i = first; i < 6; ++i)
    if (!gw_is_real_double(prhs[i]))
      gw_lpsd_fail("badInput", "### input %d (%s) must be a real double array.", i + 1,
                   kInputName[i]);
}

int32_t gw_lpsd_count(size_t n, const char *what) {
  if (n > 2147483647u) gw_lpsd_fail("tooLarge", "### %s has more than 2147483647 values.", what);
  return (int32_t)n;
}

static int32_t read_threads(const mxArray *t, int32_t nf) {
  if (!gw_is_real_double(t) || mxGetNumberOfElements(t) != 1)
    gw_lpsd_die("badThreads", "### input 8 (nthreads) must be a real double scalar.");
  const double v = mxGetPr(t)[0];
  // The range test is written as a negation so that NaN fails it, and the floor comparison refuses
  // fractions such as 2.5. After this line the conversion to int32_t is exact.
  if (!(v >= 0.0 && v <= kMaxThreads) || v != floor(v))
    gw_lpsd_fail(
        "badThreads",
        "### nthreads = %g: it must be 0 (every available CPU) or a whole number from 1 to "
        "%d.",
        v, (int)kMaxThreads);
  // Zero is replaced by the CPU count before lpsd_workers limits the number by nf, so the printed
  // count is the one after that limit and may be lower than the one asked for.
  const int32_t n = lpsd_workers(v == 0.0 ? platform_available_cpus() : (int32_t)v, nf);
  gw_lpsd_print("*** threads: %d\n", n);
  return n;
}

// Sets the defaults first, then walks the fields in the order the structure holds them. Each
// recognised field ends in `continue`; what reaches the bottom of the loop is detrend, overlap or
// an unknown name. The first bad field ends the call, so the order of the fields decides which
// message appears.
static void read_options(const mxArray *opts, lpsd_options *o) {
  o->detrend = 0;
  o->overlap = 0.0;
  o->fast = 0;
  o->taper_trend = 0;
  o->average = 0;
  if (!mxIsStruct(opts) || mxGetNumberOfElements(opts) != 1)
    gw_lpsd_die("badOptions",
                "### input 9 (opts) must be a 1 x 1 structure with the fields detrend and/or "
                "overlap.");
  const int nfields = mxGetNumberOfFields(opts);
  char label[64] = "", to[256] = "";
  bool progress = false, progress_to = false;
  for (int i = 0; i < nfields; ++i) {
    const char *name = mxGetFieldNameByNumber(opts, i);
    const mxArray *v = mxGetFieldByNumber(opts, 0, i);
    // Nothing is stored here, as gw_lpsd_serve has already applied the flag; this branch just
    // refuses bad values.
    if (strcmp(name, "quiet") == 0) {
      double d = 0.0;
      if (!scalar_value(v, &d) || !(d == 0.0 || d == 1.0))
        gw_lpsd_die("badOptions", "### opts.quiet must be true or false.");
      continue;
    }
    // scalar_value lets the flag be logical or double, and the accepted range is left to
    // lpsd_option_set. The two branches below work the same way.
    if (strcmp(name, "fast") == 0) {
      double d = 0.0;
      if (!scalar_value(v, &d) || lpsd_option_set(o, "fast", d) != LPSD_OK)
        gw_lpsd_die("badOptions", "### opts.fast must be true or false.");
      continue;
    }
    if (strcmp(name, "taper_trend") == 0) {
      double d = 0.0;
      if (!scalar_value(v, &d) || lpsd_option_set(o, "taper_trend", d) != LPSD_OK)
        gw_lpsd_die("badOptions", "### opts.taper_trend must be true or false.");
      continue;
    }
    if (strcmp(name, "average") == 0) {
      double d = 0.0;
      if (!scalar_value(v, &d) || lpsd_option_set(o, "average", d) != LPSD_OK)
        gw_lpsd_die("badOptions", "### opts.average must be 0 (the mean) or 1 (the median).");
      continue;
    }
    if (strcmp(name, "progress") == 0) {
      if (!text_value(v, label, sizeof label))
        gw_lpsd_die("badOptions",
                    "### opts.progress must be the label of the progress line (a character row "
                    "of at most 63 characters).");
      progress = true;
      continue;
    }
    // For lcsd_core the field is skipped here because checking it needs the channel count, which
    // read_pairs gets later. For another plug-in the name falls through and is refused as unknown.
    if (strcmp(name, "pairs") == 0 && strcmp(served, "lcsd_core") == 0)
      continue; /* gw_lpsd_pairs */
    if (strcmp(name, "progress_to") == 0) {
      /* Where the progress line goes: nothing else is opened, created or
         written, whatever the path. */
      if (!text_value(v, to, sizeof to) || !gw_progress_target_ok(to))
        gw_lpsd_die("badOptions",
                    "### opts.progress_to must be 'lines', 'backspace' or the path of a terminal "
                    "device.");
      // The target is remembered but not opened yet, because the label may come in a later field.
      // Without a label, or with an empty one, no progress line is set up.
      progress_to = true;
      continue;
    }
    const bool detrend = strcmp(name, "detrend") == 0;
    if (!detrend && strcmp(name, "overlap") != 0)
      gw_lpsd_fail("badOptions",
                   "### opts.%.64s: unknown field; the fields are detrend, overlap, fast, "
                   "taper_trend, average, quiet, progress, progress_to and (zumka_lcsd_core) "
                   "pairs.",
                   name);
    // Unlike the flags above, detrend and overlap must be double: a logical true is refused here.
    if (v == NULL || !gw_is_real_double(v) || mxGetNumberOfElements(v) != 1)
      gw_lpsd_fail("badOptions", "### opts.%s must be a real double scalar.", name);
    const double d = mxGetPr(v)[0];
    if (lpsd_option_set(o, name, d) == LPSD_OK) continue;
    if (detrend)
      gw_lpsd_fail("badOptions",
                   "### opts.detrend = %g: it must be 0 (none), 1 (the mean) or 2 (a straight "
                   "line).",
                   d);
    // Reached for overlap alone, since a refused detrend has ended the call just above.
    gw_lpsd_fail("badOptions", "### opts.overlap = %g: it must be from 0 to below 1.", d);
  }
  /* A label alone draws plain lines. */
  if (progress && label[0] != '\0' && gw_progress_set(label, progress_to ? to : "lines") != 0)
    gw_lpsd_die("badOptions",
                "### opts.progress_to must be 'lines', 'backspace' or the path of a terminal "
                "device.");
}

static int32_t read_fs(const mxArray *a) {
  double fs_value = 0.0;
  if (!gw_first_double(a, &fs_value)) gw_lpsd_fail("badFs", "### fs is empty.");
  if (isnan(fs_value)) gw_lpsd_fail("badFs", "### fs is not a number.");
  int32_t fs = 0;
  // gw_trunc_int32 fails at both ends of the range, and the sign tells them apart. 1e12 or Inf is
  // reported as too large, while -1e12 leaves fs at 0 and gets the message below. 48000.7 becomes
  // 48000, and 0.9 becomes 0 and is refused.
  if (!gw_trunc_int32(fs_value, &fs) && fs_value > 0)
    gw_lpsd_fail("badFs",
                 "### fs = %g is too large: after truncation toward zero it must fit a 32-bit "
                 "integer.",
                 fs_value);
  if (fs < 1)
    gw_lpsd_fail("badFs",
                 "### fs = %g is below 1 after truncation toward zero; it must be at least 1.",
                 fs_value);
  return fs;
}

// The counts are compared first because lpsd_plan_error is given nf as the length of L. Values
// beyond the first nf are accepted.
static void check_plan(const mxArray *m, const mxArray *Larr, int32_t nf, int32_t nx) {
  if (mxGetNumberOfElements(m) < (size_t)nf)
    gw_lpsd_fail("badPlan", "### m has %d values, fewer than the %d frequencies of f.",
                 (int)mxGetNumberOfElements(m), (int)nf);
  if (mxGetNumberOfElements(Larr) < (size_t)nf)
    gw_lpsd_fail("badPlan", "### L has %d values, fewer than the %d frequencies of f.",
                 (int)mxGetNumberOfElements(Larr), (int)nf);
  const double *L = mxGetPr(Larr);
  // A negative result means that no length was refused; otherwise it is the 0-based index of the
  // bad one, printed with 1 added to match the host's indexing.
  const int32_t bad = lpsd_plan_error(L, nf, nx);
  if (bad >= 0) {
    // Non-finite lengths get their own message, as a rounded value would tell nothing. For a
    // finite one the rounding is shown: L = 0.4 gives floor(0.9) = 0, below the smallest length of
    // 1.
    if (!isfinite(L[bad]))
      gw_lpsd_fail("badPlan",
                   "### L(%d) = %g is not finite; segment lengths must round to 1..nx = %d.",
                   bad + 1, L[bad], nx);
    gw_lpsd_fail("badPlan",
                 "### L(%d) = %g rounds to %.15g; segment lengths must round to 1..nx = %d.",
                 bad + 1, L[bad], floor(L[bad] + 0.5), nx);
  }
}

// Call this after gw_lpsd_read, which clears the whole of `c` and would wipe the name, psll and
// type stored here. Fields are taken by position, 0 for the name and 2 for psll, so the order of
// the structure's fields matters, not their names.
void gw_lpsd_read_window(gw_lpsd_call *c, const mxArray *ws) {
  /* Field count. */
  const int nfields = mxIsStruct(ws) ? mxGetNumberOfFields(ws) : 0;
  // An input that is no structure counts as having 0 fields and gets the same refusal. More than
  // 11 fields are accepted.
  if (nfields <= 10) {
    gw_lpsd_print("### there is something wrong with the input window structure.\n");
    gw_lpsd_print("### It should have 11 fields; it has %d fields\n", nfields);
    gw_lpsd_die("badWindow", "### correct the input window structure.");
  }
  if (mxGetNumberOfElements(ws) < 1) gw_lpsd_die("badWindow", "### the window structure is empty.");

  /* Name (field 0) and psll (field 2) of the first element. */
  const mxArray *name_field = mxGetFieldByNumber(ws, 0, 0);
  if (name_field == NULL || !mxIsChar(name_field))
    gw_lpsd_die("badWindow", "### the window name (field 'name') must be a character array.");
  if (mxGetNumberOfElements(name_field) > (size_t)(kNameLen - 1))
    gw_lpsd_fail(
        "badWindow", "### the window name has %d characters; at most %d are allowed.",
        (int)(mxGetNumberOfElements(name_field) > 2147483647u ? 2147483647u
                                                              : mxGetNumberOfElements(name_field)),
        kNameLen - 1);
  const char *name_string = mxArrayToString(name_field);
  if (name_string == NULL) gw_lpsd_die("outOfMemory", "### unable to read the window name.");
  // Clearing the buffer and copying at most 99 characters keeps the last byte zero, so the name is
  // terminated at full length too.
  memset(c->window_name, 0, sizeof c->window_name);
  strncpy(c->window_name, name_string, kNameLen - 1);

  const mxArray *psll_field = mxGetFieldByNumber(ws, 0, 2);
  double psll_value = 0.0;
  if (!gw_first_double(psll_field, &psll_value))
    gw_lpsd_die("badWindow",
                "### the window psll (field 'psll') must be a non-empty real double array.");
  if (!isfinite(psll_value))
    gw_lpsd_fail("badWindow", "### the window psll = %g is not finite.", psll_value);
  // The fraction is dropped toward zero: 70.8 becomes 70 and -70.8 becomes -70.
  c->rq.psll = trunc(psll_value);
  gw_lpsd_print("*** window: %s with psll=%f\n", c->window_name, c->rq.psll);

  /* Window type code. */
  c->rq.wintype = specwin_type_code(c->window_name);
  // The type code is printed but not tested here. A window the library refuses comes back as a
  // status, which check_status turns into "windowFailed".
  gw_lpsd_print("*** got window type: %d\n", c->rq.wintype);
}

// The storage belongs to the host, which releases it when an error ends the call. That is why the
// error paths of this code free nothing.
void *gw_lpsd_storage(size_t n, size_t size, int cleared) {
  void *p = cleared ? mxCalloc(n, size) : mxMalloc(n * size);
  if (p == NULL) gw_lpsd_die("outOfMemory", "### error allocating exponent memory");
  return p;
}

// Returns the number of pairs and leaves them in *ab, or returns 0 with *ab NULL when the field is
// absent. *real stays 1 in that case.
static int32_t read_pairs(const mxArray *opts, int32_t nch, int32_t **ab, int *real) {
  *ab = NULL;
  *real = 1;
  if (opts == NULL || !mxIsStruct(opts)) return 0;
  const mxArray *v = NULL;
  for (int i = 0; i < mxGetNumberOfFields(opts); ++i)
    if (strcmp(mxGetFieldNameByNumber(opts, i), "pairs") == 0) v = mxGetFieldByNumber(opts, 0, i);
  if (v == NULL) return 0;
  if (!gw_is_real_double(v) || mxGetNumberOfDimensions(v) != 2 || mxGetN(v) != 2 || mxGetM(v) == 0)
    gw_lpsd_die("badOptions",
                "### opts.pairs must be a real double matrix of two columns, a pair of channels "
                "(1..C) a row.");
  const int32_t n = gw_lpsd_count(mxGetM(v), "opts.pairs");
  const double *p = mxGetPr(v);
  int32_t *out = (int32_t *)gw_lpsd_storage(2 * (size_t)n, sizeof(int32_t), 0);
  for (int32_t k = 0; k < n; ++k)
    for (int c = 0; c < 2; ++c) {
      // The host stores matrices by column, so row k has its two channels n values apart: with n =
      // 3, the second pair is p[1] and p[4].
      const double d = p[(size_t)k + (size_t)n * (size_t)c];
      if (!(d >= 1.0 && d <= (double)nch) || d != floor(d))
        gw_lpsd_fail("badOptions",
                     "### opts.pairs(%d, %d) = %g: a channel must be a whole number from 1 to %d.",
                     k + 1, c + 1, d, nch);
      // Channels become 0-based and the two of a pair lie side by side: the row [1 3] is stored as
      // 0, 2.
      out[2 * k + c] = (int32_t)d - 1;
    }
  // One pair of two different channels is enough to clear the flag; [2 2] leaves it set.
  for (int32_t k = 0; k < n; ++k)
    if (out[2 * k] != out[2 * k + 1]) *real = 0;
  *ab = out;
  return n;
}

static lpsd_poll start_poll(void) {
  // The progress callback is left NULL when no line is wanted, while the interrupt poll is
  // installed either way.
  const lpsd_poll p = {gw_interrupt_poll, NULL, 0,
                       gw_progress_wanted() ? gw_progress_update : NULL};
  gw_progress_begin();
  return p;
}

// Returns for LPSD_OK alone. The cases need no `break` because gw_lpsd_die does not return, and a
// status not listed is reported as a lack of memory.
static void check_status(int status) {
  switch (status) {
    case LPSD_OK:
      return;
    case LPSD_INTERRUPTED:
      gw_progress_finish(0);
      // Under Octave this leaves by the host's own interrupt. Where it returns, the next line ends
      // the call, so an interrupted run never goes on as a finished one.
      gw_interrupt_raise();
      gw_lpsd_die("interrupted", "### interrupted");
    case LPSD_BAD_PLAN:
      gw_lpsd_die("badPlan", "### lpsd: segment length outside 1..nx");
    case LPSD_BAD_WINDOW:
      gw_lpsd_die("windowFailed", "### Error creating window. Call to set_window failed.");
    case LPSD_WINDOW_FAILED:
      gw_lpsd_die("windowFailed", "### Error creating window. Call to makewin failed.");
    case LPSD_BAD_OPTIONS:
      gw_lpsd_die("badOptions", "### the options are outside their ranges.");
    default:
      gw_lpsd_die("outOfMemory", "### error allocating exponent memory");
  }
}

void gw_lpsd_read(gw_lpsd_call *c, int cross, const double *x, int32_t nx, int32_t nch, int32_t nf,
                  int nrhs, const mxArray *const prhs[]) {
  // Clearing also sets the pointers of the request to NULL, so opts and pairs stay NULL when there
  // is no input 9.
  memset(c, 0, sizeof *c);
  c->real_pairs = 1;
  lpsd_request *rq = &c->rq;
  rq->x = x;
  rq->nx = nx;
  rq->nch = nch;
  rq->nf = nf;
  // m and L are borrowed from the host's arrays, not copied, so the inputs must outlive the
  // request. Their lengths are not checked until check_plan at the end.
  rq->m = mxGetPr(prhs[4]);
  rq->L = mxGetPr(prhs[5]);
  rq->cross = cross;
  // Without input 8 the call runs on one thread and prints no thread line.
  rq->nthreads = nrhs >= 8 ? read_threads(prhs[7], nf) : 1;
  if (nrhs == 9) {
    read_options(prhs[8], &c->opts);
    // The request now points into `c` itself. A gw_lpsd_call copied elsewhere would still refer to
    // the options and pairs of the first one, so pass it by address and keep it alive until the
    // run is over.
    rq->opts = &c->opts;
    int32_t *ab = NULL;
    // With cross 0 the pair count stays 0 and real_pairs keeps the 1 set above.
    if (cross) c->pairs.n = read_pairs(prhs[8], nch, &ab, &c->real_pairs);
    c->pairs.ab = ab;
    rq->pairs = &c->pairs;
  }
  rq->fs = read_fs(prhs[1]);
  check_plan(prhs[4], prhs[5], nf, nx);
}

double gw_lpsd_memory_limit(void) {
  const double known = platform_available_memory();
  if (known <= 0.0) return (double)SIZE_MAX; /* not known */
  // With 8e9 bytes available and 3e9 reserved, 5e9 remain. A reservation above what is available
  // gives 0, not a negative limit.
  double have = known - reserved;
  if (have < 0.0) have = 0.0;
  return have < (double)SIZE_MAX ? have : (double)SIZE_MAX;
}

// Replaces the earlier reservation and does not add to it, so pass the total. It must be set
// before gw_lpsd_workspace to count in that check.
void gw_lpsd_reserve(double bytes) { reserved = bytes > 0.0 ? bytes : 0.0; }

size_t gw_lpsd_workspace(const lpsd_request *rq) {
  size_t bytes = 0;
  // The status comes first: `bytes` is used only after the library has accepted the request.
  check_status(lpsd_workspace(rq, &bytes));
  const double limit = gw_lpsd_memory_limit();
  if ((double)bytes > limit)
    gw_lpsd_fail("tooLarge",
                 "### the working storage needs %.4g GB (%d threads, %d channels); at most %.4g GB "
                 "can be allocated.",
                 (double)bytes / 1e9, lpsd_workers(rq->nthreads, rq->nf), rq->nch, limit / 1e9);
  return bytes;
}

void gw_lpsd_run(const lpsd_request *rq, const lpsd_outputs *out, size_t bytes) {
  /* All of it taken before any worker starts; when an error ends the call
     the host releases it, with no worker running.  Not cleared: the
     library writes what it reads, and each worker touches its own pages. */
  void *ws = gw_lpsd_storage(bytes > 0 ? bytes : 1, 1, 0);
  // The caller's request is const, so the poll is attached to a copy. The copy is shallow and
  // points to the local `poll`, which lives until lpsd_run has returned.
  lpsd_request r = *rq;
  const lpsd_poll poll = start_poll();
  r.poll = &poll;
  // On a status other than LPSD_OK this does not return, so the lines below run after a complete
  // result only, and the working storage is then left to the host.
  check_status(lpsd_run(&r, out, ws, bytes));
  gw_progress_finish(1);
  gw_lpsd_print("\n");
  mxFree(ws);
}

/*
 * The stream forms of the LPSD gateways (gw_lpsd_query.h): an estimate fed
 * in blocks (lpsd_stream.h).  After the form's name the inputs are those
 * of the core's options call, the data's place taken as each form says,
 * and one more:
 *
 *   state = <core>('stream_open', C, fs, f, r, m, L, win, nthreads, opts, start)
 *   kept = <core>('stream_kernels', C, fs, f, r, m, L, win, nthreads, opts, bytes)
 *   state = <core>('stream_feed', x, fs, f, r, m, L, win, nthreads, opts, state)
 *   state = <core>('stream_feed', x, fs, f, r, m, L, win, nthreads, opts, state, kept)
 *   [S, Sxx, enbw, nav, fed, g, tone] = <core>('stream_result', state, fs, f, r, m, L, win, nthreads, opts)
 *   state = <core>('stream_merge', a, fs, f, r, m, L, win, nthreads, opts, b)
 *
 * C the number of channels (1 for zumka_lpsd_core), x a block of samples
 * (nb x C), start the record's sample the state starts at, the state a
 * column of doubles, kept the kernels of the shortest segments within
 * `bytes` (lpsd_stream_kernels_make; the same bits, less work a feed).
 * S and Sxx as the core's outputs (nf x C x C of
 * zumka_lcsd_core, or nf x P with opts.pairs).  A refused call changes no
 * state: every form returns a new one.
 */
#include <math.h>
#include <string.h>

#include "gw_args.h"
#include "gw_interrupt.h"
#include "gw_lpsd_inputs.h"
#include "gw_progress.h"
#include "lpsd_geometry.h"
#include "lpsd_stream.h"

namespace {

void check_stream(int status) {
  switch (status) {
    case LPSD_OK:
      return;
    case LPSD_INTERRUPTED:
      gw_interrupt_raise();
      gw_lpsd_die("interrupted", "### interrupted");
    case LPSD_STREAM_MISMATCH:
      gw_lpsd_die("badState",
                  "### the state belongs to another plan, window, options or channel count, or "
                  "the two stretches do not meet.");
    case LPSD_STREAM_CORRUPT:
      gw_lpsd_die("badState", "### the state is no state of this plug-in (changed or cut).");
    case LPSD_STREAM_UNSUPPORTED:
      gw_lpsd_die("badOptions",
                  "### a stream takes no detrending or the mean fitted with the window's weights "
                  "(opts.detrend 1 with opts.taper_trend), and the mean average (opts.average 0): "
                  "a plain trend needs all of a segment's samples first.");
    case LPSD_BAD_WINDOW:
    case LPSD_WINDOW_FAILED:
      gw_lpsd_die("windowFailed", "### Error creating window. Call to makewin failed.");
    case LPSD_BAD_OPTIONS:
      gw_lpsd_die("badOptions", "### the options are outside their ranges.");
    case LPSD_BAD_PLAN:
      gw_lpsd_die("badPlan", "### the plan's segment lengths must be 1 .. 2147483647.");
    case LPSD_TOO_LARGE:
      gw_lpsd_die("tooLarge", "### the state does not fit this machine's address space.");
    default:
      gw_lpsd_die("badInput", "### the stream request is incomplete.");
  }
}

/* The state input: a real double column of the request's size. */
const double *state_of(const mxArray *a, size_t n, const char *what) {
  if (!gw_is_real_double(a) || mxGetNumberOfElements(a) != n)
    gw_lpsd_fail("badState",
                 "### %s must be a state of this plan: a real double column of %zu values.", what,
                 n);
  return mxGetPr(a);
}

mxArray *column(size_t n) { return mxCreateDoubleMatrix(n, 1, mxREAL); }

}  // namespace

int gw_lpsd_stream_query(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[],
                         int cross) {
  char what[16] = "";
  if (nrhs < 1 || !mxIsChar(prhs[0]) || mxGetM(prhs[0]) != 1 ||
      mxGetNumberOfElements(prhs[0]) >= sizeof what || mxGetString(prhs[0], what, sizeof what) != 0)
    return 0;
  const bool kernels = strcmp(what, "stream_kernels") == 0;
  const bool open = kernels || strcmp(what, "stream_open") == 0;
  const bool feed = strcmp(what, "stream_feed") == 0;
  const bool result = strcmp(what, "stream_result") == 0, merge = strcmp(what, "stream_merge") == 0;
  if (!open && !feed && !result && !merge) return 0;
  const int want = result ? 10 : 11;
  if (!(nrhs == want || (feed && nrhs == 12)) || nlhs > (result ? 7 : 1))
    gw_lpsd_fail("usage",
                 "### usage: state = zumka_%s('stream_open', C, fs, f, r, m, L, win, nthreads, "
                 "opts, start), 'stream_feed' (x, ..., state), 'stream_merge' (a, ..., b), "
                 "[S, Sxx, enbw, nav, fed] = zumka_%s('stream_result', state, ..., opts)",
                 gw_lpsd_served(), gw_lpsd_served());
  const mxArray *const *in = prhs + 1; /* the options call's layout */
  gw_lpsd_check_classes(in, 1);
  /* the channels: C, or the state's */
  int32_t nch = 1;
  if (open) {
    double C = 0.0;
    if (!gw_is_real_double(in[0]) || mxGetNumberOfElements(in[0]) != 1 ||
        !((C = mxGetPr(in[0])[0]) >= 1.0 && C <= 65536.0) || C != floor(C) || (!cross && C != 1.0))
      gw_lpsd_die("badInput", "### stream_open: C must be the number of channels (1 for one).");
    nch = (int32_t)C;
  } else {
    const mxArray *s = feed ? in[9] : in[0];
    if (!gw_is_real_double(s) || mxGetNumberOfElements(s) < 16)
      gw_lpsd_die("badState", "### the state is no state of this plug-in (changed or cut).");
    const double C = mxGetPr(s)[3];
    if (!(C >= 1.0 && C <= 65536.0) || C != floor(C) || (!cross && C != 1.0))
      gw_lpsd_die("badState", "### the state is no state of this plug-in (changed or cut).");
    nch = (int32_t)C;
  }
  const int32_t nf = gw_lpsd_count(mxGetNumberOfElements(in[2]), "f");
  gw_lpsd_call c;
  gw_lpsd_read(&c, cross, NULL, 2147483647, nch, nf, 9, in);
  gw_lpsd_read_window(&c, in[6]);
  lpsd_stream_request rq = {nch,       c.rq.fs,   c.rq.m, c.rq.L, nf, c.rq.wintype,
                            c.rq.psll, c.rq.opts, NULL,   cross,  0};
  if (cross && c.pairs.n > 0) rq.pairs = &c.pairs;
  size_t n = 0;
  if (kernels) {
    double budget = 0.0;
    if (!gw_is_real_double(in[9]) || mxGetNumberOfElements(in[9]) != 1 ||
        !((budget = mxGetPr(in[9])[0]) >= 0.0) || budget != budget)
      gw_lpsd_die("badInput", "### stream_kernels: bytes must be a number of bytes, 0 or more.");
    const double most = budget / 8.0 < 1e15 ? budget / 8.0 : 1e15;
    size_t nk = 0;
    check_stream(lpsd_stream_kernels_doubles(&rq, (size_t)most, &nk));
    const size_t B = (size_t)lpsd_block_samples();
    void *ws = gw_lpsd_storage(B, sizeof(double), 0);
    mxArray *out = column(nk);
    const int st = lpsd_stream_kernels_make(&rq, mxGetPr(out), nk, ws, B * sizeof(double));
    mxFree(ws);
    if (st != LPSD_OK) mxDestroyArray(out);
    check_stream(st);
    plhs[0] = out;
    return 1;
  }
  if (open) {
    double start = 0.0;
    if (!gw_is_real_double(in[9]) || mxGetNumberOfElements(in[9]) != 1 ||
        !((start = mxGetPr(in[9])[0]) >= 0.0 && start < 9007199254740992.0) ||
        start != floor(start))
      gw_lpsd_die("badInput",
                  "### stream_open: start must be a whole number of samples, 0 or more.");
    rq.start = (int64_t)start;
  }
  check_stream(lpsd_stream_doubles(&rq, &n));
  if (open) {
    mxArray *out = column(n);
    const int st = lpsd_stream_init(&rq, mxGetPr(out), n);
    if (st != LPSD_OK) mxDestroyArray(out);
    check_stream(st);
    plhs[0] = out;
    return 1;
  }
  if (feed) {
    const double *state = state_of(in[9], n, "the state");
    if (!gw_is_real_double(in[0]) || mxGetNumberOfDimensions(in[0]) != 2 ||
        mxGetN(in[0]) != (size_t)rq.nch)
      gw_lpsd_fail("badInput",
                   "### stream_feed: the block must be a real double matrix of %d "
                   "column(s), one per channel of the state.",
                   rq.nch);
    size_t bytes = 0;
    check_stream(lpsd_stream_workspace(&rq, c.rq.nthreads, &bytes));
    const double *kept = NULL;
    size_t nkept = 0;
    if (nrhs == 12) {
      if (!gw_is_real_double(in[10]))
        gw_lpsd_die("badState", "### stream_feed: kept kernels must be a real double column.");
      kept = mxGetPr(in[10]);
      nkept = mxGetNumberOfElements(in[10]);
    }
    void *ws = gw_lpsd_storage(bytes > 0 ? bytes : 1, 1, 0);
    mxArray *out = column(n);
    /* the progress line of opts.progress (a label), as the one-call
       estimate draws it */
    const lpsd_poll poll = {gw_interrupt_poll, NULL, 0,
                            gw_progress_wanted() ? gw_progress_update : NULL};
    gw_progress_begin();
    const size_t nb = mxGetM(in[0]);
    const int st = lpsd_stream_feed_kept(&rq, state, mxGetPr(out), n, mxGetPr(in[0]), nb,
                                         (int64_t)nb, c.rq.nthreads, &poll, ws, bytes, kept, nkept);
    mxFree(ws);
    gw_progress_finish(st == LPSD_OK);
    if (st != LPSD_OK) mxDestroyArray(out);
    check_stream(st);
    plhs[0] = out;
    return 1;
  }
  if (merge) {
    const double *a = state_of(in[0], n, "the first state");
    const double *b = state_of(in[9], n, "the second state");
    mxArray *out = column(n);
    const int st = lpsd_stream_merge(&rq, a, b, mxGetPr(out), n);
    if (st != LPSD_OK) mxDestroyArray(out);
    check_stream(st);
    plhs[0] = out;
    return 1;
  }
  const double *state = state_of(in[0], n, "the state");
  size_t entries = (size_t)nf;
  if (cross) entries *= c.pairs.n > 0 ? (size_t)c.pairs.n : (size_t)rq.nch * (size_t)rq.nch;
  const bool complex_out = cross && !(c.pairs.n > 0 ? c.real_pairs : rq.nch == 1);
  mxArray *S = NULL, *Sxx = NULL;
  if (cross && c.pairs.n == 0) {
    const mwSize dims[3] = {(mwSize)nf, (mwSize)rq.nch, (mwSize)rq.nch};
    S = mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, complex_out ? mxCOMPLEX : mxREAL);
    Sxx = mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, complex_out ? mxCOMPLEX : mxREAL);
  } else {
    const size_t cols = entries / (nf > 0 ? (size_t)nf : 1);
    S = mxCreateDoubleMatrix((size_t)nf, nf > 0 ? cols : 0, complex_out ? mxCOMPLEX : mxREAL);
    Sxx = mxCreateDoubleMatrix((size_t)nf, nf > 0 ? cols : 0, complex_out ? mxCOMPLEX : mxREAL);
  }
  mxArray *enbw = column((size_t)nf), *nav = column((size_t)nf);
  mxArray *gain = column((size_t)nf), *tone = column((size_t)nf);
  const lpsd_outputs out = {mxGetPr(enbw),
                            mxGetPr(S),
                            mxGetPr(Sxx),
                            complex_out ? mxGetPi(S) : NULL,
                            complex_out ? mxGetPi(Sxx) : NULL,
                            mxGetPr(nav),
                            mxGetPr(gain),
                            mxGetPr(tone)};
  int64_t fed = 0;
  const int st = lpsd_stream_result(&rq, state, n, &out, &fed);
  if (st != LPSD_OK) {
    mxDestroyArray(S);
    mxDestroyArray(Sxx);
    mxDestroyArray(enbw);
    mxDestroyArray(nav);
    mxDestroyArray(gain);
    mxDestroyArray(tone);
  }
  check_stream(st);
  plhs[0] = S;
  if (nlhs >= 2)
    plhs[1] = Sxx;
  else
    mxDestroyArray(Sxx);
  if (nlhs >= 3)
    plhs[2] = enbw;
  else
    mxDestroyArray(enbw);
  if (nlhs >= 4)
    plhs[3] = nav;
  else
    mxDestroyArray(nav);
  if (nlhs >= 5) plhs[4] = mxCreateDoubleScalar((double)fed);
  if (nlhs >= 6)
    plhs[5] = gain;
  else
    mxDestroyArray(gain);
  if (nlhs >= 7)
    plhs[6] = tone;
  else
    mxDestroyArray(tone);
  return 1;
}

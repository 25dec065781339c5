/*
 * The query forms of the LPSD gateways (gw_lpsd_query.h).
 *
 * Plain C style on purpose, as the gateways: mexErrMsgIdAndTxt may leave
 * these functions without unwinding them, so nothing here owns anything
 * that needs a destructor; working storage comes from the host.
 */
#include "gw_lpsd_query.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "gw_args.h"
#include "gw_lpsd_inputs.h"
#include "lpsd.h"
#include "lpsd_plan.h"
#include "lpsd_stats.h"
#include "specwin_names.h"

namespace {

/* Whether `v` is a real double scalar (not sparse); its value in *d. */
bool real_scalar(const mxArray *v, double *d) {
  // NaN and infinities pass here, so callers test the range themselves. *d is written only on
  // success, so a default already in it survives a refusal.
  if (!gw_is_real_double(v) || mxGetNumberOfElements(v) != 1) return false;
  *d = mxGetPr(v)[0];
  return true;
}

/* An empty input: the default. */
bool is_default(const mxArray *v) { return v == NULL || mxIsEmpty(v); }

/* A character row of fewer than n characters into s. */
bool text_of(const mxArray *v, char *s, size_t n) {
  // The count must stay below n because mxGetString also writes a terminating zero: a buffer of 8
  // takes at most 7 characters. A 0x0 empty text fails the one-row test.
  return v != NULL && mxIsChar(v) && mxGetM(v) == 1 && mxGetNumberOfElements(v) < n &&
         mxGetString(v, s, n) == 0;
}

/* A real double array of 1 or more values: its count, else the end of the
   call. */
size_t values(const mxArray *v, const char *form, const char *name) {
  // The failure call does not come back, so callers may use the count, and read element 0, without
  // testing again.
  if (!gw_is_real_double(v) || mxGetNumberOfElements(v) < 1)
    gw_lpsd_fail("badInput", "### %s: %s must be a non-empty real double array.", form, name);
  return mxGetNumberOfElements(v);
}

/* One value or `count` of them. */
void one_or(size_t n, size_t count, const char *form, const char *name) {
  // Nothing between one and `count` is stretched: with count = 1000, lengths 1 and 1000 pass and
  // 10 is refused.
  if (n != 1 && n != count)
    gw_lpsd_fail("badInput", "### %s: %s must hold one value or one per frequency (%lu).", form,
                 name, (unsigned long)count);
}

/* ---- 'plan' ---- */

/* Input i of the plan form as a finite real scalar, or the default. */
void plan_arg(int nrhs, const mxArray *const prhs[], int i, const char *name, const char *what,
              double *out, int *given) {
  // Cleared first, so that each way out of the function leaves the flag defined.
  if (given) *given = 0;
  // A missing or empty input leaves *out alone, so the value lpsd_plan_defaults put there stands.
  // This is why the defaults must be filled in before the first plan_arg call.
  if (i >= nrhs || is_default(prhs[i])) {
    // Inputs 1 and 2 (nx and fs) have no default. Both plan forms check nrhs first, so this
    // refusal is met when one of them is given as [].
    if (i <= 2) gw_lpsd_fail(what, "### plan: %s must be given.", name);
    return;
  }
  double d = 0.0;
  // Only the kind of value is tested here. Ranges and the relations between arguments are left to
  // the library, whose status plan_fail turns into a message.
  if (!real_scalar(prhs[i], &d) || !isfinite(d))
    gw_lpsd_fail(what, "### plan: %s must be a real finite scalar.", name);
  *out = d;
  if (given) *given = 1;
}

/* The four columns of a plan to the outputs asked for (at least one), the
   rest freed. */
void hand_out_plan(int nlhs, mxArray *plhs[], mxArray *const out[4]) {
  // With nlhs 0 the host still takes plhs[0], as ans, so one column is always handed over. For
  // nlhs = 2, columns 0 and 1 go out and 2 and 3 are destroyed.
  const int keep = nlhs > 1 ? nlhs : 1;
  for (int k = 0; k < 4; ++k) {
    if (k < keep)
      plhs[k] = out[k];
    else
      mxDestroyArray(out[k]);
  }
}

/* The refusal of a plan's status (not LPSD_PLAN_OK). */
ZUMKA_NORETURN void plan_fail(int status, const lpsd_plan_args &a) {
  // Each case ends the call, so none needs a break. The identifiers match those plan_arg uses for
  // the same input, so a caller sees one identifier per argument whether its type or its range was
  // wrong.
  switch (status) {
    case LPSD_PLAN_NX_NOT_COUNT:
      gw_lpsd_die("badNx", "### plan: nx must be a positive integer.");
    case LPSD_PLAN_NX_ABOVE_2_53:
      // Above 2^53 a double no longer holds every whole number (2^53 + 1 rounds to 2^53), so a
      // sample count there would not be exact.
      gw_lpsd_fail("badNx", "### plan: nx = %g is more than 2^53.", a.nx);
    case LPSD_PLAN_FS_NOT_POSITIVE:
      gw_lpsd_die("badFs", "### plan: fs must be positive.");
    case LPSD_PLAN_JDES_NOT_COUNT:
      gw_lpsd_die("badJdes", "### plan: Jdes must be an integer of at least 2.");
    case LPSD_PLAN_JDES_ABOVE_NX:
      gw_lpsd_fail("badJdes", "### plan: Jdes = %.0f is more than nx = %.0f.", a.jdes, a.nx);
    case LPSD_PLAN_KMIN_BELOW_1:
      gw_lpsd_die("badKmin", "### plan: Kmin must be at least 1.");
    case LPSD_PLAN_KDES_BELOW_KMIN:
      gw_lpsd_die("badKdes", "### plan: Kdes must be at least Kmin.");
    case LPSD_PLAN_SHORT_RECORD:
      gw_lpsd_die("shortRecord", "### plan: nx must exceed 2*Kmin.");
    case LPSD_PLAN_BAD_OVERLAP:
      gw_lpsd_die("badOverlap", "### plan: overlap must be a percentage in [0, 100).");
    case LPSD_PLAN_TOO_LARGE:
      gw_lpsd_fail("tooLarge",
                   "### plan: a plan of Jdes = %.0f frequencies needs more than the memory of "
                   "this machine.",
                   a.jdes);
    // The limits are worked out again from the arguments for the message: fs = 1000, Kmin = 2 and
    // nx = 100000 give 0.02 Hz to 500 Hz.
    case LPSD_PLAN_BAD_RANGE:
      gw_lpsd_fail("badRange",
                   "### plan: the frequency range must lie within fs*Kmin/nx = %g to fs/2 = %g Hz, "
                   "its first end below its second (fmin = %g, fmax = %g; 0 for an end's default).",
                   a.fs * a.kmin / a.nx, a.fs / 2.0, a.fmin, a.fmax);
    case LPSD_PLAN_FS_TOO_SMALL:
      gw_lpsd_fail("badFs",
                   "### plan: fs = %g is too small: fs*Kmin/nx or fs/L lies below the smallest "
                   "normal double.",
                   a.fs);
    // Takes every status not named above, so that a refusal never falls out of this function.
    default:
      gw_lpsd_die("badInput", "### plan: the arguments are not finite.");
  }
}

// Fills the arguments with defaults, overlays the inputs given, has the library check them, and
// only then allocates the columns and makes the plan. A failure of the check and one of the making
// meet in the same refusal.
void serve_plan(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]) {
  if (nrhs < 3 || nrhs > 9 || nlhs > 4)
    gw_lpsd_fail("usage",
                 "### usage: [f, r, m, L] = zumka_%s('plan', nx, fs, Jdes, Kdes, Kmin, overlap, "
                 "fmin, fmax)",
                 gw_lpsd_served());
  lpsd_plan_args a;
  lpsd_plan_defaults(&a);
  plan_arg(nrhs, prhs, 1, "nx", "badNx", &a.nx, NULL);
  plan_arg(nrhs, prhs, 2, "fs", "badFs", &a.fs, NULL);
  // Jdes alone records whether it was given: the library accepts a default above nx but refuses a
  // given one, and the value by itself cannot tell the two apart.
  plan_arg(nrhs, prhs, 3, "Jdes", "badJdes", &a.jdes, &a.jdes_given);
  plan_arg(nrhs, prhs, 4, "Kdes", "badKdes", &a.kdes, NULL);
  plan_arg(nrhs, prhs, 5, "Kmin", "badKmin", &a.kmin, NULL);
  plan_arg(nrhs, prhs, 6, "overlap", "badOverlap", &a.overlap, NULL);
  plan_arg(nrhs, prhs, 7, "fmin", "badRange", &a.fmin, NULL);
  plan_arg(nrhs, prhs, 8, "fmax", "badRange", &a.fmax, NULL);
  // The check comes before any allocation because a.jdes sizes the columns: cast to size_t
  // unchecked, a negative or huge value would be meaningless.
  int status = lpsd_plan_args_check(&a);
  double *col[4] = {NULL, NULL, NULL, NULL};
  mxArray *out[4] = {NULL, NULL, NULL, NULL};
  if (status == LPSD_PLAN_OK) {
    for (int k = 0; k < 4; ++k) {
      // Every column is made, even those the caller did not ask for, since lpsd_plan_make fills
      // all four together. hand_out_plan drops the spare ones.
      out[k] = mxCreateDoubleMatrix((size_t)a.jdes, 1, mxREAL);
      if (out[k] == NULL)
        gw_lpsd_fail("tooLarge", "### plan: out of memory for a plan of Jdes = %.0f frequencies.",
                     a.jdes);
      col[k] = mxGetPr(out[k]);
    }
    // This can still fail after the arguments passed, so the status is tested again and the
    // columns are destroyed before plan_fail, which does not return.
    status = lpsd_plan_make(&a, col[0], col[1], col[2], col[3]);
    if (status != LPSD_PLAN_OK)
      for (int k = 0; k < 4; ++k) mxDestroyArray(out[k]);
  }
  if (status != LPSD_PLAN_OK) plan_fail(status, a);
  hand_out_plan(nlhs, plhs, out);
}

/* ---- 'plan_at' ---- */

void serve_plan_at(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]) {
  // The fourth input, f, is required here, so prhs[3] can be read below without a test of nrhs.
  if (nrhs < 4 || nrhs > 7 || nlhs > 4)
    gw_lpsd_fail("usage",
                 "### usage: [f, r, m, L] = zumka_%s('plan_at', nx, fs, f, Kdes, Kmin, overlap)",
                 gw_lpsd_served());
  lpsd_plan_args a;
  lpsd_plan_defaults(&a);
  plan_arg(nrhs, prhs, 1, "nx", "badNx", &a.nx, NULL);
  plan_arg(nrhs, prhs, 2, "fs", "badFs", &a.fs, NULL);
  // Index 3 is passed over: it holds the vector f, which plan_arg would refuse as no scalar.
  plan_arg(nrhs, prhs, 4, "Kdes", "badKdes", &a.kdes, NULL);
  plan_arg(nrhs, prhs, 5, "Kmin", "badKmin", &a.kmin, NULL);
  plan_arg(nrhs, prhs, 6, "overlap", "badOverlap", &a.overlap, NULL);
  const mxArray *fq = prhs[3];
  // A row or a column will do, as the values are read in storage order; the outputs are columns
  // either way. Sparse input is refused because its data pointer holds just the stored entries,
  // not n values in a row.
  if (!mxIsDouble(fq) || mxIsComplex(fq) || mxIsSparse(fq) || mxIsEmpty(fq) ||
      (mxGetM(fq) != 1 && mxGetN(fq) != 1))
    gw_lpsd_fail("badRange",
                 "### plan_at: f must be a non-empty real double vector of frequencies.");
  const size_t n = mxGetNumberOfElements(fq);
  mxArray *out[4] = {NULL, NULL, NULL, NULL};
  double *col[4] = {NULL, NULL, NULL, NULL};
  for (int k = 0; k < 4; ++k) {
    out[k] = mxCreateDoubleMatrix(n, 1, mxREAL);
    if (out[k] == NULL)
      gw_lpsd_fail("tooLarge", "### plan_at: out of memory for a plan of %.0f frequencies.",
                   (double)n);
    col[k] = mxGetPr(out[k]);
  }
  // No separate argument check comes first: this one status reports both bad scalars and bad
  // frequencies.
  const int status = lpsd_plan_at(&a, mxGetPr(fq), (int64_t)n, col[0], col[1], col[2], col[3]);
  if (status != LPSD_PLAN_OK) {
    // Destroyed before either refusal below, as neither returns.
    for (int k = 0; k < 4; ++k) mxDestroyArray(out[k]);
    // Handled apart from plan_fail, whose range message speaks of fmin and fmax, which this form
    // does not take.
    if (status == LPSD_PLAN_BAD_RANGE)
      gw_lpsd_fail("badRange",
                   "### plan_at: the frequencies must rise strictly and lie within fs*Kmin/nx = %g "
                   "to fs/2 = %g Hz.",
                   a.fs * a.kmin / a.nx, a.fs / 2.0);
    plan_fail(status, a);
  }
  hand_out_plan(nlhs, plhs, out);
}

/* ---- 'dof' ---- */

/* The window type and level the cores take from a window structure, as
   gw_lpsd_read_window reads them, without its console lines. */
void read_window(const mxArray *ws, int32_t *wintype, double *psll) {
  // Fields are read by position, 0 for the name and 2 for the psll, so a structure with the right
  // field names in another order is not understood.
  if (!mxIsStruct(ws) || mxGetNumberOfFields(ws) <= 10 || mxGetNumberOfElements(ws) < 1)
    gw_lpsd_die("badWindow", "### dof: win must be a window structure of zumka_specwin.");
  char name[100];
  const mxArray *name_field = mxGetFieldByNumber(ws, 0, 0);
  if (name_field == NULL || !mxIsChar(name_field) ||
      mxGetNumberOfElements(name_field) >= sizeof name ||
      (mxGetString(name_field, name, sizeof name) != 0 && mxGetNumberOfElements(name_field) > 0))
    gw_lpsd_die("badWindow", "### dof: the window name (field 'name') must be a character row.");
  // An empty name is allowed: the test above forgives a failed mxGetString when there are no
  // characters, and the buffer is then ended here, since it may not have been written.
  if (mxGetNumberOfElements(name_field) == 0) name[0] = '\0';
  // The level is cut toward zero before use, so 70.9 becomes 70. It must be finite, as trunc would
  // pass NaN or infinity on to the window design.
  double level = 0.0;
  if (!gw_first_double(mxGetFieldByNumber(ws, 0, 2), &level) || !isfinite(level))
    gw_lpsd_die("badWindow",
                "### dof: the window psll (field 'psll') must be a finite real double.");
  *psll = trunc(level);
  *wintype = specwin_type_code(name);
}

// Takes one of three routes. A window structure with L, K, D, m and detrend gives the exact sums,
// or their cross form; a structure with L, K and D alone goes to lpsd_plan_dof; window samples are
// worked through frequency by frequency, directly or by a model for windows of n samples.
void serve_dof(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]) {
  const bool is_struct = nrhs >= 2 && mxIsStruct(prhs[1]);
  char kind[8] = "";
  // The count is tested first, so prhs[7] is read only when it exists. Any other eighth input
  // leaves `cross` false and is refused as wrong usage just below.
  const bool cross = nrhs == 8 && text_of(prhs[7], kind, sizeof kind) && strcmp(kind, "cross") == 0;
  // A structure goes with 5 or 7 inputs, or 8 when the last is 'cross'; samples go with 4 or 5.
  // The branches below rely on this and do not count again.
  if (nlhs > 1 || nrhs < 4 || nrhs > 8 || (is_struct && nrhs != 5 && nrhs != 7 && !cross) ||
      (!is_struct && nrhs > 5))
    gw_lpsd_fail("usage",
                 "### usage: nu = zumka_%s('dof', win, L, K, D, m, detrend), "
                 "('dof', win, L, K, D, m, detrend, 'cross'), ('dof', win, L, K, D), "
                 "('dof', w, K, D) or ('dof', w, K, D, n)",
                 gw_lpsd_served());
  if (is_struct && nrhs >= 7) {
    int32_t wintype = 0;
    double psll = 0.0;
    read_window(prhs[1], &wintype, &psll);
    const size_t nL = values(prhs[2], "dof", "L"), nK = values(prhs[3], "dof", "K");
    const size_t nD = values(prhs[4], "dof", "D"), nm = values(prhs[5], "dof", "m");
    const size_t ndt = values(prhs[6], "dof", "detrend");
    // The longest input sets the number of frequencies, and each of the others must then match it
    // or hold one value. Lengths 1000, 1000, 1, 1000 and 1 give nf = 1000; a length of 10 among
    // them would be refused.
    size_t nf = nL;
    if (nK > nf) nf = nK;
    if (nD > nf) nf = nD;
    if (nm > nf) nf = nm;
    if (ndt > nf) nf = ndt;
    one_or(nL, nf, "dof", "L");
    one_or(nK, nf, "dof", "K");
    one_or(nD, nf, "dof", "D");
    one_or(nm, nf, "dof", "m");
    one_or(ndt, nf, "dof", "detrend");
    const double *dt = mxGetPr(prhs[6]);
    // Each value is tested before any work starts. Written as "not one of these", the test also
    // refuses NaN and fractions such as 1.5.
    for (size_t j = 0; j < ndt; ++j)
      if (!(dt[j] == 0.0 || dt[j] == 1.0 || dt[j] == 2.0 || dt[j] == 3.0 || dt[j] == 4.0))
        gw_lpsd_fail("badInput",
                     "### dof: detrend must be 0 (none), 1 (mean), 2 (linear), 3 (the mean by "
                     "the window's weights) or 4 (the line by them).");
    double *storage = (double *)gw_lpsd_storage(lpsd_exact_dof_doubles(), sizeof(double), 0);
    plhs[0] = mxCreateDoubleMatrix(nf, 1, mxREAL);
    // Both functions take the same arguments, so only the choice between them differs. Mind the
    // order: m comes straight after L here, though the caller gives it after K and D.
    const int status = (cross ? lpsd_cross_dof : lpsd_exact_dof)(
        wintype, psll, mxGetPr(prhs[2]), nL, mxGetPr(prhs[5]), nm, mxGetPr(prhs[3]), nK,
        mxGetPr(prhs[4]), nD, dt, ndt, nf, mxGetPr(plhs[0]), storage);
    // Released before the status is looked at, because the refusals below do not return.
    mxFree(storage);
    if (status == LPSD_BAD_WINDOW)
      gw_lpsd_die("badLevel", "### dof: no window meets the request of the window structure.");
    if (status != LPSD_OK) gw_lpsd_die("badWindow", "### dof: a window of the plan failed.");
    return;
  }
  // Only the five-input form arrives here, the longer ones having returned above. The steps are
  // the same, with no m or detrend and with storage sized by another function.
  if (is_struct) {
    int32_t wintype = 0;
    double psll = 0.0;
    read_window(prhs[1], &wintype, &psll);
    const size_t nL = values(prhs[2], "dof", "L"), nK = values(prhs[3], "dof", "K");
    const size_t nD = values(prhs[4], "dof", "D");
    size_t nf = nL > nK ? nL : nK;
    if (nD > nf) nf = nD;
    one_or(nL, nf, "dof", "L");
    one_or(nK, nf, "dof", "K");
    one_or(nD, nf, "dof", "D");
    double *storage = (double *)gw_lpsd_storage(lpsd_plan_dof_doubles(), sizeof(double), 0);
    plhs[0] = mxCreateDoubleMatrix(nf, 1, mxREAL);
    const int status = lpsd_plan_dof(wintype, psll, mxGetPr(prhs[2]), nL, mxGetPr(prhs[3]), nK,
                                     mxGetPr(prhs[4]), nD, nf, mxGetPr(plhs[0]), storage);
    mxFree(storage);
    if (status == LPSD_BAD_WINDOW)
      gw_lpsd_die("badLevel", "### dof: no window meets the request of the window structure.");
    if (status != LPSD_OK) gw_lpsd_die("badWindow", "### dof: a window of the plan failed.");
    return;
  }
  const size_t M = values(prhs[1], "dof", "w");
  const size_t nK = values(prhs[2], "dof", "K"), nD = values(prhs[3], "dof", "D");
  // Without n the count is 1, which cannot raise nf and passes one_or; prhs[4] is then never read.
  const size_t nN = nrhs == 5 ? values(prhs[4], "dof", "n") : 1;
  size_t nf = nK > nD ? nK : nD;
  if (nN > nf) nf = nN;
  one_or(nK, nf, "dof", "K");
  one_or(nD, nf, "dof", "D");
  one_or(nN, nf, "dof", "n");
  const double *w = mxGetPr(prhs[1]), *K = mxGetPr(prhs[2]), *D = mxGetPr(prhs[3]);
  double *model = NULL;
  if (nrhs == 5) {
    // One block serves two uses: the first 2*(M + 1) doubles are the model kept for the loop, and
    // the last M + 1 are passed separately to its making. For M = 4 that is 15 doubles, the second
    // part starting at index 10.
    model = (double *)gw_lpsd_storage(3 * (M + 1), sizeof(double), 0);
    if (lpsd_dof_model_make(w, (int64_t)M, model, model + 2 * (M + 1)) != 0)
      gw_lpsd_die("badInput",
                  "### dof: a model window must have at least 4 samples and a positive energy.");
  }
  plhs[0] = mxCreateDoubleMatrix(nf, 1, mxREAL);
  double *nu = mxGetPr(plhs[0]);
  for (size_t j = 0; j < nf; ++j) {
    // An input of one value is read at index 0 for every frequency; a longer one has exactly nf
    // values, as one_or made sure.
    const double k = K[nK == 1 ? 0 : j], d = D[nD == 1 ? 0 : j];
    // A non-null model means that n was given, so it guards the read of prhs[4]. The model is made
    // once and reused for each n, while the direct sums go over the window w itself.
    nu[j] = model ? lpsd_dof_modelled(model, (int64_t)M, k, d, mxGetPr(prhs[4])[nN == 1 ? 0 : j])
                  : lpsd_dof(w, (int64_t)M, k, d);
  }
  if (model) mxFree(model);
}

/* ---- 'interval' ---- */

void serve_interval(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]) {
  if (nlhs > 2 || nrhs < 3 || nrhs > 4)
    gw_lpsd_fail("usage", "### usage: [lo, hi] = zumka_%s('interval', P, nu, p)", gw_lpsd_served());
  if (!gw_is_real_double(prhs[1]))
    gw_lpsd_die("badInput", "### interval: P must be a real double array.");
  if (!gw_is_real_double(prhs[2]))
    gw_lpsd_die("badInput", "### interval: nu must be a real double array.");
  double p = 0.95;
  // An empty p keeps 0.95. The range test is negated as a whole, so NaN is refused too.
  if (nrhs == 4 && !is_default(prhs[3])) {
    if (!real_scalar(prhs[3], &p) || !(p > 0.0 && p < 1.0))
      gw_lpsd_die("badInput", "### interval: p must be a confidence level, 0 < p < 1.");
  }
  const size_t n = mxGetNumberOfElements(prhs[1]), nnu = mxGetNumberOfElements(prhs[2]);
  const size_t rows = mxGetM(prhs[1]);
  /* nu by element, by row, or one for all */
  size_t per;
  // The order decides ties: a column P has as many rows as elements, so a nu of that length counts
  // as one per element. For a 4 x 3 P, 12 values give per = 0, 4 values per = 4 and one value per
  // = 1.
  if (nnu == n && n > 0)
    per = 0;
  else if (nnu == rows && rows > 0)
    per = rows;
  else if (nnu == 1)
    per = 1;
  else if (n == 0)
    per = 1;
  else
    gw_lpsd_die("badInput",
                "### interval: nu must hold one value, one per row of P or one per element.");
  // The outputs copy all of P's dimensions, so an array of more than two keeps its shape.
  const mwSize nd = mxGetNumberOfDimensions(prhs[1]);
  const mwSize *dims = mxGetDimensions(prhs[1]);
  mxArray *lo = mxCreateNumericArray(nd, dims, mxDOUBLE_CLASS, mxREAL);
  mxArray *hi = mxCreateNumericArray(nd, dims, mxDOUBLE_CLASS, mxREAL);
  const double *P = mxGetPr(prhs[1]), *nu = mxGetPr(prhs[2]);
  double *a = mxGetPr(lo), *b = mxGetPr(hi);
  // Zero stands for "by element": each has its own nu, so a table of factors would save nothing.
  if (per == 0) {
    for (size_t i = 0; i < n; ++i) {
      double fl, fh;
      lpsd_interval_factors(nu[i], p, &fl, &fh);
      a[i] = fl * P[i];
      b[i] = fh * P[i];
    }
  } else {
    /* the factors of each row once */
    const size_t m = per;
    // The lower factors fill the first m places and the upper ones the next m: for m = 4, f[0] to
    // f[3] and f[4] to f[7].
    double *f = (double *)gw_lpsd_storage(2 * m, sizeof(double), 0);
    for (size_t i = 0; i < m; ++i) lpsd_interval_factors(nu[i], p, &f[i], &f[m + i]);
    for (size_t i = 0; i < n; ++i) {
      // Storage runs down the columns, so the remainder by the number of rows is the row: with 4
      // rows, element 6 is in row 2 of the second column. This holds for further dimensions as
      // well.
      const size_t r = m == 1 ? 0 : i % m;
      a[i] = f[r] * P[i];
      b[i] = f[m + r] * P[i];
    }
    mxFree(f);
  }
  plhs[0] = lo;
  // Both ends are always computed; the upper one is destroyed when only the first output was asked
  // for.
  if (nlhs == 2)
    plhs[1] = hi;
  else
    mxDestroyArray(hi);
}

/* ---- 'median' ---- */

void serve_median(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]) {
  if (nlhs > 3 || nrhs < 2 || nrhs > 3)
    gw_lpsd_fail("usage", "### usage: [bias, efficiency, pair] = zumka_%s('median', n, r)",
                 gw_lpsd_served());
  if (!gw_is_real_double(prhs[1]))
    gw_lpsd_die("badInput", "### median: n must be a real double array of segment counts.");
  double r = 1.0;
  // Unlike p of the interval form, an empty r is refused: the default of 1 applies only when the
  // input is left out.
  if (nrhs == 3 && (!real_scalar(prhs[2], &r) || !(r >= 0.0 && r <= 1.0)))
    gw_lpsd_die("badInput",
                "### median: r must be the shape of the periodograms, a scalar from 0 to 1.");
  const size_t n = mxGetNumberOfElements(prhs[1]);
  const mwSize nd = mxGetNumberOfDimensions(prhs[1]);
  const mwSize *dims = mxGetDimensions(prhs[1]);
  // All three arrays take the shape of n, so an empty n gives empty outputs and the loop does not
  // run.
  mxArray *bias = mxCreateNumericArray(nd, dims, mxDOUBLE_CLASS, mxREAL);
  mxArray *eff = mxCreateNumericArray(nd, dims, mxDOUBLE_CLASS, mxREAL);
  mxArray *pair = mxCreateNumericArray(nd, dims, mxDOUBLE_CLASS, mxREAL);
  const double *k = mxGetPr(prhs[1]);
  // Only the bias depends on r; the efficiency and the pair term follow from the segment count
  // alone.
  for (size_t i = 0; i < n; ++i) {
    mxGetPr(bias)[i] = lpsd_median_bias_shape(k[i], r);
    mxGetPr(eff)[i] = lpsd_median_efficiency(k[i]);
    mxGetPr(pair)[i] = lpsd_median_pair_term(k[i]);
  }
  plhs[0] = bias;
  if (nlhs >= 2)
    plhs[1] = eff;
  else
    mxDestroyArray(eff);
  if (nlhs == 3)
    plhs[2] = pair;
  else
    mxDestroyArray(pair);
}

/* ---- 'constants' ---- */

void serve_constants(int nlhs, mxArray *plhs[], int nrhs) {
  if (nlhs > 1 || nrhs != 1)
    gw_lpsd_fail("usage", "### usage: c = zumka_%s('constants')", gw_lpsd_served());
  // Names and values are matched by position, so a new constant needs its place in both arrays and
  // the count of 6 raised throughout.
  const char *fields[6] = {"block_samples", "state_doubles", "dof_exact",
                           "dof_model",     "dof_proxy",     "plan_bytes"};
  // The last value is the library's figure for a plan of one frequency, which makes it bytes per
  // frequency.
  const double value[6] = {(double)LPSD_BLOCK_SAMPLES, (double)LPSD_STATE_DOUBLES,
                           (double)LPSD_DOF_EXACT,     (double)LPSD_DOF_MODEL,
                           (double)LPSD_DOF_PROXY,     lpsd_plan_bytes(1.0)};
  mxArray *s = mxCreateStructMatrix(1, 1, 6, fields);
  // The structure takes over each scalar, so none is destroyed here.
  for (int i = 0; i < 6; ++i) mxSetFieldByNumber(s, 0, i, mxCreateDoubleScalar(value[i]));
  plhs[0] = s;
}

} /* namespace */

int gw_lpsd_stats_query(int nlhs, mxArray *plhs[], int nrhs, const mxArray *const prhs[]) {
  // Room for 11 characters, enough for the longest word served, 'constants'. A longer word such as
  // 'stream_result' fails the length test, while 'stream_open' fits but matches nothing; both
  // return 0, leaving the call to the caller.
  char what[12] = "";
  if (nrhs < 1 || !mxIsChar(prhs[0]) || mxGetM(prhs[0]) != 1 ||
      mxGetNumberOfElements(prhs[0]) >= sizeof what || mxGetString(prhs[0], what, sizeof what) != 0)
    return 0;
  // Whole words are compared, so 'plan' does not catch 'plan_at' and the order of the tests does
  // not matter.
  if (strcmp(what, "plan") == 0)
    serve_plan(nlhs, plhs, nrhs, prhs);
  else if (strcmp(what, "plan_at") == 0)
    serve_plan_at(nlhs, plhs, nrhs, prhs);
  else if (strcmp(what, "dof") == 0)
    serve_dof(nlhs, plhs, nrhs, prhs);
  else if (strcmp(what, "interval") == 0)
    serve_interval(nlhs, plhs, nrhs, prhs);
  else if (strcmp(what, "constants") == 0)
    serve_constants(nlhs, plhs, nrhs);
  else if (strcmp(what, "median") == 0)
    serve_median(nlhs, plhs, nrhs, prhs);
  else
    return 0;
  // Reached only when a form has set its outputs; a refused call ends inside the form and does not
  // come back here.
  return 1;
}

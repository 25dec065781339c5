/*
 * The gateway shared by miir_filter and miir_filtfilt:
 *
 *   [filter, dataout] = miir_filter(filter, datain, ndata)
 *
 * It reads the filter structure into an iir_filter_t, runs the block through
 * the filtering routine and returns the structure with its histories brought
 * up to date, so that the next call continues the stream.
 *
 * Everything that would make the gateway read past the end of a user's
 * array is refused with a "### ..." error before it is read; every refusal
 * carries the identifier "zumka:<plug-in>:<what>" of the plug-in served.
 */
#include "gw_miir.h"

#include <stdio.h>
#include <string.h>

#include "gw_args.h"
#include "gw_errors.h"
#include "mex_api.h"
#include "platform_memory.h"

static const char *FIELD_NAMES[8] = {"name", "fs", "ntaps", "a", "b", "gain", "histin", "histout"};

static void print_call_form(void) {
  mexPrintf("Inputs: <filter> <datain> <ndata>\n");
  mexPrintf("Outputs: <filter> <dataout>\n");
}

static void print_filter_example(void) {
  mexPrintf("### there is something wrong with the input filter.\n");
  mexPrintf("*** filter structure example ***\n");
  mexPrintf("     name: 'test' \n");
  mexPrintf("       fs: 16384 \n");
  mexPrintf("    ntaps: 3 \n");
  mexPrintf("        a: [1xntaps array] \n");
  mexPrintf("        b: [1xntaps array] \n");
  mexPrintf("     gain: 1 \n");
  mexPrintf("   histin: [1xntaps-1 array]; \n");
  mexPrintf("  histout: [1xntaps-1 array]; \n");
}

/* Ends the call with `msg` under "zumka:<plugin>:<what>". */
ZUMKA_NORETURN static void die(const char *plugin, const char *what, const char *msg) {
  char id[64];
  snprintf(id, sizeof id, "zumka:%s:%s", plugin, what);
  gw_die(id, msg);
}

/* A field of element 0 that must hold at least `n` real doubles. */
static const double *doubles_of(const char *plugin, const mxArray *s, int field, size_t n,
                                const char *error) {
  const mxArray *f = mxGetFieldByNumber(s, 0, field);
  if (!gw_has_doubles(f, n)) die(plugin, "badFilter", error);
  return mxGetPr(f);
}

/* A field of element 0 holding a number that fits a 32-bit integer. */
static int32_t int32_of(const char *plugin, const mxArray *s, int field, const char *error) {
  double v = 0.0;
  int32_t out = 0;
  if (!gw_first_double(mxGetFieldByNumber(s, 0, field), &v) || !gw_trunc_int32(v, &out))
    die(plugin, "badFilter", error);
  return out;
}

static mxArray *row_of(const double *v, int32_t n) {
  mxArray *r = mxCreateDoubleMatrix(1, (mwSize)n, mxREAL);
  if (n > 0) memcpy(mxGetData(r), v, (size_t)n * sizeof(double));
  return r;
}

void gw_miir(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], const char *plugin,
             miir_routine routine, bool print_size) {
  if (nrhs != 3) {
    mexPrintf("### Incorrect number of input arguments\n");
    print_call_form();
    die(plugin, "usage", "invalid inputs");
  }
  if (nlhs != 2) {
    mexPrintf("### Incorrect number of output arguments\n");
    print_call_form();
    die(plugin, "usage", "invalid outputs");
  }

  const mxArray *in = prhs[0];
  const int nfields = mxIsStruct(in) ? mxGetNumberOfFields(in) : 0;
  if (nfields < 8) {
    print_filter_example();
    die(plugin, "badFilter", "### correct the input filter");
  }
  const size_t nelem = mxGetNumberOfElements(in);
  for (int f = 0; f < nfields; f++) {
    for (size_t e = 0; e < nelem; e++) {
      if (mxGetFieldByNumber(in, (mwIndex)e, f) == NULL) {
        mexPrintf("%s%d\t%s%d\n", "FIELD:", f + 1, "STRUCT INDEX :", (int)(e + 1));
        die(plugin, "badFilter", "Above field is empty!");
      }
    }
  }
  if (nelem == 0) die(plugin, "badFilter", "### the filter structure array has no element.");

  iir_filter_t filt;
  memset(&filt, 0, sizeof filt);

  /* name, fs, ntaps */
  const mxArray *name = mxGetFieldByNumber(in, 0, 0);
  if (!mxIsChar(name) || mxGetNumberOfElements(name) > IIR_NAME_LEN - 1)
    die(plugin, "badFilter",
        "### the filter name must be a character array of at most 51 characters.");
  char *name_copy = mxArrayToString(name);
  if (name_copy == NULL) die(plugin, "outOfMemory", "### unable to allocate string memory.");
  strcpy(filt.name, name_copy);
  filt.fs = int32_of(plugin, in, 1,
                     "### the filter field fs must be a real double within the 32-bit range.");
  filt.ntaps =
      int32_of(plugin, in, 2, "### the filter field ntaps must be a real double from 1 to 40.");
  if (filt.ntaps < 1 || filt.ntaps > IIR_MAX_TAPS)
    die(plugin, "badFilter", "### the filter field ntaps must be a real double from 1 to 40.");
  const int32_t ntaps = filt.ntaps;

  /* coefficients */
  const mxArray *a_field = mxGetFieldByNumber(in, 0, 3);
  if (!gw_is_real_double(a_field))
    die(plugin, "badFilter",
        "### the filter field a must be a real double array of at least one coefficient.");
  const size_t m_elems = mxGetNumberOfElements(a_field);
  if (m_elems > (size_t)ntaps)
    die(plugin, "badFilter",
        "the number of denominator coefficients must be greater than                 or equal to "
        "the number of numerator coefficients.");
  if (m_elems < 1)
    die(plugin, "badFilter",
        "### the filter field a must be a real double array of at least one coefficient.");
  const int32_t m = (int32_t)m_elems;
  const double *a = mxGetPr(a_field);
  const double *b = doubles_of(plugin, in, 4, (size_t)ntaps,
                               "### the filter field b must hold at least ntaps real doubles.");
  for (int32_t i = 0; i < ntaps; i++) {
    if (i < m)
      filt.a[i] = a[i];
    else
      mexPrintf("***                     \t");
    filt.b[i] = b[i];
  }

  /* gain and histories */
  filt.gain = doubles_of(plugin, in, 5, 1, "### the filter field gain must be a real double.")[0];
  /* The numerator meets only the newest m - 1 inputs, so the structure's
     m - 1 values are the newest places of the record's history. */
  const int32_t hin_at = ntaps - m;
  const double *histin =
      doubles_of(plugin, in, 6, (size_t)(m - 1),
                 "### the filter field histin must hold at least length(a)-1 real doubles.");
  for (int32_t i = 0; i < m - 1; i++) filt.histin[hin_at + i] = histin[i];
  const double *histout =
      doubles_of(plugin, in, 7, (size_t)(ntaps - 1),
                 "### the filter field histout must hold at least ntaps-1 real doubles.");
  for (int32_t i = 0; i < ntaps - 1; i++) filt.histout[i] = histout[i];

  /* data */
  int32_t ndata = 0;
  if (!mxIsNumeric(prhs[2]) || mxIsEmpty(prhs[2]) ||
      !gw_trunc_int32(mxGetScalar(prhs[2]), &ndata) || ndata < 0)
    die(plugin, "badNdata", "### ndata must be a finite number from 0 to 2147483647.");
  if (!gw_has_doubles(prhs[1], (size_t)ndata))
    die(plugin, "badInput", "### datain must be a real double array of at least ndata values.");
  const double *datain = mxGetPr(prhs[1]);
  if (print_size) mexPrintf("*** input data size: %d\n", ndata);

  /* The block is filtered straight into the (zero-filled) output column,
     which (with the host's copy of it) must fit what the process can
     still take: refused with an identifier rather than inside the host. */
  const double have = platform_available_memory(), bytes = 16.0 * (double)ndata;
  if (have > 0.0 && bytes > have) {
    char msg[160];
    snprintf(msg, sizeof msg,
             "### the output of %d samples needs %.4g GB; at most %.4g GB can be allocated.", ndata,
             bytes / 1e9, have / 1e9);
    die(plugin, "outOfMemory", msg);
  }
  mxArray *out = mxCreateDoubleMatrix((mwSize)ndata, 1, mxREAL);
  routine(&filt, datain, mxGetPr(out), ndata);

  const mwSize dims[2] = {1, 1};
  plhs[0] = mxCreateStructArray(2, dims, 8, FIELD_NAMES);
  mxSetFieldByNumber(plhs[0], 0, 0, mxCreateString(filt.name));
  mxSetFieldByNumber(plhs[0], 0, 1, mxCreateDoubleScalar((double)filt.fs));
  mxSetFieldByNumber(plhs[0], 0, 2, mxCreateDoubleScalar((double)filt.ntaps));
  mxSetFieldByNumber(plhs[0], 0, 3, row_of(filt.a, m));
  mxSetFieldByNumber(plhs[0], 0, 4, row_of(filt.b, ntaps));
  mxSetFieldByNumber(plhs[0], 0, 5, mxCreateDoubleScalar(filt.gain));
  mxSetFieldByNumber(plhs[0], 0, 6, row_of(filt.histin + hin_at, m - 1));
  mxSetFieldByNumber(plhs[0], 0, 7, row_of(filt.histout, ntaps - 1));
  plhs[1] = out;
}

/*
 * zumka_specwin: spectral windows for MATLAB and Octave.
 *
 *   types = zumka_specwin()
 *   win   = zumka_specwin(type, nfft)
 *   win   = zumka_specwin('Kaiser', nfft, psll)
 *   win   = zumka_specwin('Flattop', nfft, psll)
 */
#include <stdio.h>
#include <string.h>

#include "gw_args.h"
#include "gw_errors.h"
#include "mex_api.h"
#include "platform_memory.h"
#include "specwin.h"
#include "specwin_internal.h"
#include "specwin_names.h"

static const char *const VERSION = "1.0";
// Used for 'Kaiser' and 'Flattop' when the call brings no third argument.
static const double DEFAULT_PSLL = 120.0;

// Lists the names from the same catalogue calls as name_list, then ends the call through gw_die,
// so control never comes back to mexFunction.
static void print_usage(const char *version) {
  mexPrintf("zumka_specwin version %s\n", version);
  mexPrintf("function types = zumka_specwin();\n");
  mexPrintf("           win = zumka_specwin(type, nfft);\n");
  mexPrintf("           win = zumka_specwin('Kaiser', nfft, psll);\n");
  mexPrintf("           win = zumka_specwin('Flattop', nfft, psll);\n");
  mexPrintf("\n");
  mexPrintf("\n");
  mexPrintf("Standard windows:\n");
  for (int32_t i = 0; i < getNwins(); i++) mexPrintf("   %s\n", winName(i));
  mexPrintf("\n");
  mexPrintf("\n");
  gw_die("zumka:specwin:usage", "### incorrect usage");
}

// Copies the catalogue names into host-allocated strings and has the host pack them into a
// character matrix, one row per name, with shorter names padded. A failed allocation part way
// needs no cleanup here, because the host reclaims mxCalloc memory when the call ends in an error.
static void name_list(mxArray *plhs[]) {
  const int32_t n = getNwins();
  char **names = (char **)mxCalloc((size_t)n, sizeof(char *));
  if (names == NULL) gw_die("zumka:specwin:outOfMemory", "### unable to allocate string array.");
  for (int32_t i = 0; i < n; i++) {
    const char *name = winName(i);
    names[i] = (char *)mxCalloc(strlen(name) + 10, 1);
    if (names[i] == NULL)
      gw_die("zumka:specwin:outOfMemory", "### unable to allocate string memory.");
    strcpy(names[i], name);
  }
  // The matrix holds its own copy of the characters, so the temporary strings can be freed
  // straight after.
  plhs[0] = mxCreateCharMatrixFromStrings((mwSize)n, (const char **)names);
  for (int32_t i = 0; i < n; i++) mxFree(names[i]);
  mxFree(names);
}

/* A numeric input with at least one value (any numeric class). */
static bool is_number(const mxArray *a) { return mxIsNumeric(a) && !mxIsEmpty(a); }

// Turns the arguments into a window number, then computes the samples and builds the structure
// around them. The type string is not freed here; the host reclaims it when the call ends.
static void make_window(mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  /* 1. the type string */
  if (!mxIsChar(prhs[0])) gw_die("zumka:specwin:badInput", "### the window type must be a string.");
  // One byte more than the characters, for the terminator: the 1x6 'Kaiser' needs 7.
  const size_t buflen = mxGetM(prhs[0]) * mxGetN(prhs[0]) + 1;
  char *type = (char *)mxCalloc(buflen, 1);
  if (type == NULL) gw_die("zumka:specwin:outOfMemory", "### unable to allocate string memory.");
  if (mxGetString(prhs[0], type, (mwSize)buflen) != 0)
    mexWarnMsgTxt("Not enough space. String is truncated.");
  mexPrintf("* window type: %s\n", type);

  /* 2. the length */
  if (!is_number(prhs[1])) gw_die("zumka:specwin:badNfft", "### nfft must be a number.");
  int32_t nfft = 0;
  // This refuses what does not fit 32 bits; zero and negative lengths are caught by the separate
  // test after the echo.
  if (!gw_trunc_int32(mxGetScalar(prhs[1]), &nfft))
    gw_die("zumka:specwin:badNfft", "### nfft must be a finite number from 1 to 2147483647.");
  mexPrintf("* nfft: %d\n", nfft);
  if (nfft < 1)
    gw_die("zumka:specwin:badNfft", "### nfft must be a finite number from 1 to 2147483647.");

  /* 3. the request */
  int32_t type_code;
  // Stays 0 for every type but 'Kaiser' and 'Flattop'; a third argument given with another name is
  // never read.
  double level = 0.0;
  // The match is exact and case-sensitive, so 'kaiser' goes to the general lookup below.
  if (strcmp(type, "Kaiser") == 0 || strcmp(type, "Flattop") == 0) {
    type_code = specwin_type_code(type);
    if (nrhs == 3) {
      if (!is_number(prhs[2])) gw_die("zumka:specwin:badPsll", "### psll must be a number.");
      level = mxGetScalar(prhs[2]);
      mexPrintf("* psll: %g\n", level);
    } else {
      level = DEFAULT_PSLL;
      mexPrintf("* psll: %g [DEFAULT]\n", level);
    }
  } else {
    type_code = getWinNum(type);
  }

  specwin w;
  // Fills the name and the figures of merit in w and returns the window number that makewin_into
  // needs, which is not the same variable as type_code.
  int32_t win_no = set_window(&w.win_alpha, type_code, level, w.name, &w.psll, &w.rov, &w.nenbw,
                              &w.w3db, &w.flatness);
  if (win_no < -9)
    gw_die("zumka:specwin:windowFailed", "### Error creating window. Call to set_window failed.");
  // The code -1 alone does not prove an unknown name, so the legitimate 'Flattop' is excluded by
  // its spelling.
  if (type_code == -1 && strcmp(type, "Flattop") != 0) {
    /* A name outside the catalogue gives the flat-top choice; say so. */
    char closest[256];
    const int32_t count = specwin_closest_names(type, closest, sizeof closest, 3);
    mexWarnMsgIdAndTxt("zumka:specwin:unknownName",
                       "'%.60s%s' is no window name: it gives the flat-top window %s; "
                       "the closest %s %s",
                       type, strlen(type) > 60 ? "..." : "", w.name,
                       count == 1 ? "name is" : "names are", closest);
  }

  /* The samples go straight into the output matrix: no C-library vector
     exists that an error in a later host call could leave behind. */
  /* The samples and the host's copy of them as it takes them over, within
     what the process can still take: refused with an identifier rather
     than failing inside the host. */
  const double bytes = 8.0 * (double)nfft, have = platform_available_memory();
  // A figure of 0 or less skips the test. With nfft = 1000000000 the samples take 8 GB, so 12 GB
  // available is refused because 16 GB are needed.
  if (have > 0.0 && 2.0 * bytes > have) {
    char msg[200];
    snprintf(msg, sizeof msg,
             "### the window of %d samples needs %.4g GB, twice as it is handed over; at most "
             "%.4g GB can be allocated.",
             nfft, bytes / 1e9, have / 1e9);
    gw_die("zumka:specwin:outOfMemory", msg);
  }
  mxArray *samples = mxCreateDoubleMatrix(1, (mwSize)nfft, mxREAL);
  w.nfft = nfft;
  w.win = NULL;
  int32_t rc = makewin_into(&w, 0, win_no, mxGetPr(samples));
  mexPrintf("* got %d from makewin()\n", rc);
  // The matrix does not belong to a structure yet, so it has to be destroyed here.
  if (rc != 0) {
    mxDestroyArray(samples);
    return;
  }

  // The order is binding, since the fields are set by number below: 0 is the name, 1 to 9 the
  // scalars, 10 the samples.
  static const char *fields[] = {"name",     "alpha", "psll", "rov",  "nenbw", "w3db",
                                 "flatness", "ws",    "ws2",  "nfft", "win"};
  const mwSize dims[2] = {1, 1};
  plhs[0] = mxCreateStructArray(2, dims, 11, fields);
  mxSetFieldByNumber(plhs[0], 0, 0, mxCreateString(w.name));
  // Read only after makewin_into, because ws and ws2 are not among the values set_window fills.
  const double scalars[] = {w.win_alpha, w.psll, w.rov, w.nenbw,       w.w3db,
                            w.flatness,  w.ws,   w.ws2, (double)w.nfft};
  for (int f = 0; f < 9; f++)
    mxSetFieldByNumber(plhs[0], 0, f + 1, mxCreateDoubleScalar(scalars[f]));
  // The structure owns the samples from here on, so they must not be destroyed separately.
  mxSetFieldByNumber(plhs[0], 0, 10, samples);
}

// Exactly one output is required: a call that assigns no result arrives with nlhs 0 and gets the
// usage error, even with valid arguments.
extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nlhs == 1 && nrhs == 0) {
    name_list(plhs);
  } else if (nlhs == 1 && nrhs >= 2) {
    make_window(plhs, nrhs, prhs);
  } else {
    print_usage(VERSION);
  }
}

/*
 * A plug-in that exercises the host: the first input names an action.
 */
#include <string.h>

#include "mex_api.h"

// Runs the one action that the string in the first input selects, each giving the host something
// to capture, clean up or report. Blocks, arrays and errors are left as they are on purpose, since
// the tests read from the call's result how the host dealt with them. Without an input the action
// stays empty, no branch matches and no output is set.
extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  char action[32] = "";
  if (nrhs > 0) mxGetString(prhs[0], action, sizeof action);
  if (strcmp(action, "print") == 0) {
    mexPrintf("n=%d %s\n", 42, "x");
    mexWarnMsgTxt("careful");
    mexWarnMsgIdAndTxt("probe:warn:id", "level %d of %s", 3, "five");
    plhs[0] = mxCreateDoubleScalar(nlhs);
  } else if (strcmp(action, "blocks") == 0) {
    void *kept = mxCalloc(10, 8);
    void *freed = mxCalloc(3, 8);
    mxFree(freed);
    (void)kept;
    char *s = mxArrayToString(prhs[0]);
    (void)s;
    plhs[0] = mxCreateString("done");
  } else if (strcmp(action, "error") == 0) {
    mxCalloc(5, 1);
    plhs[0] = mxCreateDoubleMatrix(2, 2, mxREAL);
    mexErrMsgTxt("### failed");
  } else if (strcmp(action, "leak") == 0) {
    // The dropped matrix belongs to no output, unlike the scalar 7 below, which its structure
    // owns.
    mxCreateDoubleMatrix(1, 3, mxREAL);
    const char *names[] = {"a"};
    plhs[0] = mxCreateStructMatrix(1, 1, 1, names);
    mxSetFieldByNumber(plhs[0], 0, 0, mxCreateDoubleScalar(7));
  } else if (strcmp(action, "scribble") == 0) {
    mxGetPr(prhs[1])[0] = -1.0;
  } else if (strcmp(action, "badfree") == 0) {
    static char not_mine[4];
    mxFree(not_mine);
  } else if (strcmp(action, "echo") == 0) {
    for (int i = 0; i < nlhs && i + 1 < nrhs; i++) plhs[i] = mxDuplicateArray(prhs[i + 1]);
  } else if (strcmp(action, "nomem") == 0) {
    void *p = mxCalloc(1, 1);
    plhs[0] = mxCreateDoubleScalar(p == NULL ? 1.0 : 0.0);
  }
}

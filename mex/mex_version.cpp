/*
 * Supplies the fixed version string that a plug-in exports with C linkage.
 */
#include "mex_api.h"

extern "C" const char *mexVersion(void) { return "MATLAB R14 native"; }

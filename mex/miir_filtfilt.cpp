/* miir_filtfilt: [filter, dataout] = miir_filtfilt(filter, datain, ndata),
   filtered forwards and then backwards for zero phase. */
#include "gw_miir.h"

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  gw_miir(nlhs, plhs, nrhs, prhs, "miir_filtfilt", mIIRfiltfilt, false);
}

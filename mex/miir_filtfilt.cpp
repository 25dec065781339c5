/* miir_filtfilt: [filter, dataout] = miir_filtfilt(filter, datain, ndata),
   filtered forwards and then backwards for zero phase. */
#include "miir_gateway.h"

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  miir_gateway(nlhs, plhs, nrhs, prhs, mIIRfiltfilt, false);
}

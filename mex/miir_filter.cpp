/* miir_filter: [filter, dataout] = miir_filter(filter, datain, ndata) */
#include "miir_gateway.h"

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  miir_gateway(nlhs, plhs, nrhs, prhs, mIIRfilter, true);
}

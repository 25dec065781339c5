/* miir_filter: [filter, dataout] = miir_filter(filter, datain, ndata) */
#include "gw_miir.h"

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  gw_miir(nlhs, plhs, nrhs, prhs, "miir_filter", mIIRfilter, true);
}

/* The gateway shared by the two filter plug-ins. */
#ifndef ZUMKA_MIIR_GATEWAY_H
#define ZUMKA_MIIR_GATEWAY_H

#include "iir_filter.h"
#include "mex_api.h"

typedef int32_t (*miir_routine)(iir_filter_t *filter, const double *datain, double *dataout,
                                int32_t ndata);

/* [filter, dataout] = <plug-in>(filter, datain, ndata) through `routine`;
   `print_size` adds the "*** input data size" line. */
void miir_gateway(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[],
                  miir_routine routine, bool print_size);

#endif

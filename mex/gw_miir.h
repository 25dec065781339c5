/* The gateway shared by the two filter plug-ins. */
#ifndef ZUMKA_GW_MIIR_H
#define ZUMKA_GW_MIIR_H

#include "iir_filter.h"
#include "mex_api.h"

typedef int32_t (*miir_routine)(iir_filter_t *filter, const double *datain, double *dataout,
                                int32_t ndata);

/* [filter, dataout] = <plug-in>(filter, datain, ndata) through `routine`;
   `plugin` ("miir_filter") names the errors' identifiers
   (zumka:<plugin>:<what>), `print_size` adds the "*** input data size"
   line. */
void gw_miir(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[], const char *plugin,
             miir_routine routine, bool print_size);

#endif

/*
 * The MEX interface as the gateways see it.
 *
 * Built by Octave's `mkoctfile --mex` or MATLAB's `mex` (ZUMKA_REAL_MEX
 * defined), the gateways use the platform's own <mex.h>.  Otherwise they are
 * built against zhost, our standalone host, which provides the same C entry
 * points so that every plug-in can be loaded and tested without MATLAB.
 */
#ifndef ZUMKA_MEX_API_H
#define ZUMKA_MEX_API_H

#include "platform_compat.h"

#ifdef ZUMKA_REAL_MEX
#include <mex.h>
#else
#include "zmex.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* Every plug-in exports this beside mexFunction (mex/mex_version.cpp). */
const char *mexVersion(void);
#ifdef __cplusplus
}
#endif

#endif

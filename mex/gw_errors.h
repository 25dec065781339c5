/*
 * How every gateway ends a call in an error: the message under an
 * identifier "zumka:<plug-in>:<what>" (the plug-in's name without its
 * "zumka_" prefix: "zumka:lpsd_core:badPlan", "zumka:miir_filter:usage"),
 * so that a caller can catch a refusal by identifier.  The message text is
 * passed through unchanged ("%s": a '%' in it is no format).
 */
#ifndef ZUMKA_GW_ERRORS_H
#define ZUMKA_GW_ERRORS_H

#include <stdlib.h>

#include "mex_api.h"

/* Ends the call; mexErrMsgIdAndTxt does not return, though not every
   host's header says so. */
ZUMKA_NORETURN static inline void gw_die(const char *id, const char *msg) {
  mexErrMsgIdAndTxt(id, "%s", msg);
  abort();
}

#endif

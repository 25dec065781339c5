/*
 * The host's interrupt (Ctrl-C) as the gateways see it, in one place.
 *
 * gw_interrupt_pending only reads the host's flag and may be called from
 * the calling (host) thread only: under Octave octave_interrupt_state
 * (HAVE_OCTAVE, which Octave's mex.h defines), under MATLAB
 * utIsInterruptPending (libut, linked with -lut); built against zhost or
 * for the fuzzers there is no interrupt.  gw_interrupt_raise ends the call
 * as the host ends M code on an interrupt, and is called after every
 * worker has been joined.
 */
#ifndef ZUMKA_GW_INTERRUPT_H
#define ZUMKA_GW_INTERRUPT_H

#include "mex_api.h"

#if defined(HAVE_OCTAVE)
#include <octave/quit.h>
#elif defined(MATLAB_MEX_FILE)
extern "C" bool utIsInterruptPending(void);
#endif

/* Whether the host has an interrupt pending; throws nothing. */
static inline int gw_interrupt_pending(void) {
#if defined(HAVE_OCTAVE)
  return octave_interrupt_state > 0;
#elif defined(MATLAB_MEX_FILE)
  return utIsInterruptPending() ? 1 : 0;
#else
  return 0;
#endif
}

/* The poll of the LPSD library's calls (lpsd_poll). */
static inline int gw_interrupt_poll(void *) { return gw_interrupt_pending(); }

/* Under Octave raises its own interrupt (the prompt returns with no
   message) and does not return while the interrupt is pending; otherwise
   returns, and the caller ends the call with an error. */
static inline void gw_interrupt_raise(void) {
#if defined(HAVE_OCTAVE)
  octave_quit();
#endif
}

#endif

/*
 * Library-internal entry points of the spectral window library, for the
 * other modules of this tree that are built with it (the LPSD core).
 * Not part of the public interface in specwin.h.
 */
#ifndef ZUMKA_SPECWIN_INTERNAL_H
#define ZUMKA_SPECWIN_INTERNAL_H

#include <stdint.h>

#include "specwin.h"

/*
 * makewin into a caller-owned vector.
 *
 * Does exactly what makewin does after its allocation step -- the same
 * refusals in the same order, the same samples and the same ws, ws2 and
 * nenbw, bit for bit -- but writes the samples into `buf` (at least
 * w->nfft doubles) instead of w->win. It allocates nothing and prints no
 * pre-allocation notice.
 *
 * Order of events:
 *   1. w->nfft <= 0                       -> -1, "### makewin: illegal window length." (stderr)
 *   2. win_no not -2, -1 or 0..30         -> -1, "### makewin: illegal window number." (stderr)
 *   3. buf == NULL                        -> -1, "### makewin: no sample vector given." (stderr)
 *      (w is left untouched by 1..3)
 *   4. w->win = buf
 *   5. win_no == -2                       -> -1, "### makewin: set_window has not been called."
 *   6. half != 0 and w->nfft odd          -> -1, "### makewin: 'half=YES' can only be used for even NFFT.."
 *   7. samples written to buf[0..nfft-1] (half mode: buf[0..nfft/2] only),
 *      w->ws, w->ws2, w->nenbw stored; returns 0.
 *
 * w->nfft and w->win_alpha are read from the record as makewin does. The
 * buffer stays the caller's; nothing is released.
 */
int32_t makewin_into(specwin *w, int half, int32_t win_no, double *buf);

#endif

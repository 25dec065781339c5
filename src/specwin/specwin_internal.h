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
 *   2. win_no not -2, -1 or a row         -> -1, "### makewin: illegal window number." (stderr)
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

/* makewin_into without a message: the same refusals in the same order,
   each returned as its reason (SPECWIN_BAD_LENGTH, SPECWIN_BAD_NUMBER,
   SPECWIN_NO_BUFFER, SPECWIN_NOT_SELECTED, SPECWIN_HALF_ODD), and the same
   samples and sums; SPECWIN_OK on success.  Prints nothing: for threads
   other than the caller's. */
specwin_status specwin_make_into(specwin *w, int half, int32_t win_no, double *buf);

/* set_window without a message: the window number on success (as
   set_window), else the reason (SPECWIN_SELECT_*) instead of -10; no
   output is written on failure.  Prints nothing. */
int32_t specwin_select(double *win_alpha, int32_t type, double req_psll, char *name, double *psll,
                       double *rov, double *nenbw, double *w3db, double *flatness);

/* The running sums of a window made in parts: of its samples and of
   their squares, in ascending sample order. */
typedef struct {
  double sum, sum2;
} specwin_sums;

/*
 * Samples k0..k1-1 of the window makewin_into(w, 0, win_no, buf) makes
 * (the full window, not half mode), with the same bits, into
 * buf[0..k1-k0-1]; `sums` carries the two running sums from one part to
 * the next.  Start with both sums at +0 and k0 = 0 and ask for consecutive
 * parts: the sums are added to in the order of makewin_into, so when a part
 * ends at w->nfft, w->ws, w->ws2 and w->nenbw are stored with the bits of
 * makewin_into.  w->win is not touched.  Refusals (-1, nothing written,
 * nothing printed: the LPSD cores call it on their worker threads): those
 * of makewin_into (1, 2, then a null buf or sums for 3, then 5), and a
 * range outside 0 <= k0 < k1 <= w->nfft.
 */
int32_t makewin_part(specwin *w, int32_t win_no, int32_t k0, int32_t k1, double *buf,
                     specwin_sums *sums);

/* makewin_part returning the reason of a refusal (SPECWIN_BAD_LENGTH,
   SPECWIN_BAD_NUMBER, SPECWIN_NO_BUFFER, SPECWIN_NOT_SELECTED,
   SPECWIN_BAD_RANGE, in this order of checks) or SPECWIN_OK. */
specwin_status specwin_make_part(specwin *w, int32_t win_no, int32_t k0, int32_t k1, double *buf,
                                 specwin_sums *sums);

/* The refusals of specwin_make_part alone, in its order: what a request
   for samples k0..k1-1 of window win_no would be refused for, or
   SPECWIN_OK.  Nothing is written. */
specwin_status specwin_check_part(const specwin *w, int32_t win_no, int32_t k0, int32_t k1,
                                  const double *buf, const specwin_sums *sums);

#endif

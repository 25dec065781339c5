/*
 * IIR filter library: block-wise filtering of a stream through a filter
 * record whose input and output histories carry the stream from one block
 * to the next.
 *
 * The filter, with n = ntaps - 1:
 *   y[i] = gain * (a[0] x[i] + ... + a[n] x[i-n]) - (b[1] y[i-1] + ... + b[n] y[i-n])
 *
 * History convention (every routine): with the first sample of a block at
 * index 0, x[j] for j = -n .. -1 is histin[n + j] and y[j] is histout[n + j],
 * i.e. both histories hold the last n samples of the stream, oldest first.
 *
 * datain and dataout must never overlap.
 */
#ifndef ZUMKA_IIR_FILTER_H
#define ZUMKA_IIR_FILTER_H

#include <stdint.h>

#define IIR_NAME_LEN 52           /* capacity of name, terminator included */
#define IIR_MAX_TAPS 40           /* capacity of a, b and the histories */
#define IIR_ADAPT_MAX_NDATA 16384 /* coefficient columns of the adaptive filter */

/* What the routines return (as int32_t, the type callers hold them in).
   The library prints nothing but mIIRfiltfilt's refusal of a negative
   ndata (on the caller's thread; no routine starts a thread). */
typedef enum {
  IIR_OK = 0,
  IIR_FAILED = -1 /* refused: nothing written */
} iir_status;

/* A filter and the state of its stream. */
typedef struct {
  char name[IIR_NAME_LEN];      /* carried, not used by the filtering */
  int32_t fs;                   /* carried, not used by the filtering */
  int32_t ntaps;                /* terms per sum; the order is ntaps - 1 */
  double a[IIR_MAX_TAPS];       /* numerator a[0 .. ntaps-1] */
  double b[IIR_MAX_TAPS];       /* denominator b[0 .. ntaps-1]; b[0] is taken as 1 */
  double gain;                  /* factor on the numerator */
  double histin[IIR_MAX_TAPS];  /* last ntaps-1 inputs, oldest first */
  double histout[IIR_MAX_TAPS]; /* last ntaps-1 outputs, oldest first */
} iir_filter_t;

/* A filter with one coefficient set per output sample of a block:
 * a[k][i] is tap k for the output at block position i. About 10 MB; keep it
 * in allocated memory, never on a call stack. */
typedef struct {
  char name[IIR_NAME_LEN];
  int32_t fs;
  int32_t ntaps;
  double a[IIR_MAX_TAPS][IIR_ADAPT_MAX_NDATA];
  double b[IIR_MAX_TAPS][IIR_ADAPT_MAX_NDATA]; /* b[0][*] plays no part */
  double gain;
  double histin[IIR_MAX_TAPS];
  double histout[IIR_MAX_TAPS];
} iir_adapt_filter_t;

/*
 * Filters ndata samples once, forwards, continuing the record's histories,
 * and leaves the histories holding the last ntaps-1 inputs and outputs of the
 * stream; b[0] is left at 1.0. Returns IIR_OK (0).
 * ntaps < 1: every output is 0, histories untouched.
 * ndata <= 0: dataout not written, histories untouched.
 * ntaps > IIR_MAX_TAPS: returns IIR_FAILED (-1) and touches neither the
 * record nor dataout.
 */
int32_t mIIRfilter(iir_filter_t *filter, const double *datain, double *dataout, int32_t ndata);

/*
 * Zero-phase filtering: a forward pass, then a backward pass over the
 * reversed forward output, continuing from the state the forward pass left;
 * dataout receives the reversed backward output. Allocates nothing: the
 * backward pass runs in place in dataout. Returns IIR_OK, or IIR_FAILED
 * (-1) for a negative ndata (the message "### mIIRfiltfilt: error
 * allocating tmp1 vector.\n" on stderr, as when the routine still took
 * temporaries) or ntaps > IIR_MAX_TAPS (no message); after IIR_FAILED the
 * record and dataout are untouched.
 */
int32_t mIIRfiltfilt(iir_filter_t *filter, const double *datain, double *dataout, int32_t ndata);

/*
 * Filters ndata samples with per-sample coefficients: output i uses column i
 * of a and b (every call starts at column 0). Histories as for mIIRfilter,
 * blocks shorter than ntaps-1 included; every b[0][*] is left at 1.0.
 * Returns IIR_OK, or IIR_FAILED (-1) without touching anything when ntaps
 * is outside 1 .. IIR_MAX_TAPS or ndata > IIR_ADAPT_MAX_NDATA. ndata <= 0:
 * nothing written, histories untouched.
 */
int32_t mIIRfilterAdapt(iir_adapt_filter_t *filter, const double *datain, double *dataout,
                        int32_t ndata);

#endif

/* Internal to the IIR library: the history update shared by its routines. */
#ifndef ZUMKA_IIR_HISTORY_H
#define ZUMKA_IIR_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace iir_detail {

/* The history h (n > 0 values, oldest first) followed by the block blk
   (ndata > 0 values): keep the last n of them in h, oldest first. A block
   shorter than n moves the old values toward index 0 by ndata places. */
inline void roll_history(double *h, const double *blk, int32_t n, int32_t ndata) {
  if (ndata >= n) {
    std::memcpy(h, blk + (ndata - n), sizeof(double) * static_cast<size_t>(n));
  } else {
    std::memmove(h, h + ndata, sizeof(double) * static_cast<size_t>(n - ndata));
    std::memcpy(h + (n - ndata), blk, sizeof(double) * static_cast<size_t>(ndata));
  }
}

} /* namespace iir_detail */

#endif

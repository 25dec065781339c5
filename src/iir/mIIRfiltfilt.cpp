/* Zero-phase filtering: forward pass, backward pass over the reversed forward
   output (continuing from the state the forward pass left), reversed result.

   No temporary vectors: the forward pass writes into dataout, which is then
   reversed in place, filtered in place and reversed again. Filtering in place
   runs mIIRfilter over consecutive chunks of the block, each chunk's inputs
   first copied to a buffer on the stack. Splitting a stream into blocks gives
   the outputs and final histories of one block, bit for bit, so the result is
   that of one pass over a reversed copy. */
#include "iir_filter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

/* A negative count is refused with the message it met when the routine
   still allocated temporaries (the first allocation failed), word for word. */
const char kNegativeMsg[] = "### mIIRfiltfilt: error allocating tmp1 vector.\n";
static_assert(sizeof(kNegativeMsg) - 1 == 48, "the refusal message is 48 bytes");

constexpr int32_t kChunk = 512; /* 4 KB of inputs on the stack */

void filter_in_place(iir_filter_t *filter, double *data, int32_t ndata) {
  double in[kChunk];
  for (int32_t off = 0; off < ndata; off += kChunk) {
    const int32_t len = std::min(kChunk, ndata - off);
    std::memcpy(in, data + off, sizeof(double) * static_cast<size_t>(len));
    mIIRfilter(filter, in, data + off, len);
  }
}

} /* namespace */

int32_t mIIRfiltfilt(iir_filter_t *filter, const double *datain, double *dataout, int32_t ndata) {
  if (filter->ntaps > IIR_MAX_TAPS)
    return IIR_FAILED; /* refused by mIIRfilter as well; leave everything as it is */
  if (ndata < 0) {
    std::fwrite(kNegativeMsg, 1, sizeof(kNegativeMsg) - 1, stderr);
    return IIR_FAILED;
  }

  mIIRfilter(filter, datain, dataout, ndata);
  std::reverse(dataout, dataout + ndata);
  filter_in_place(filter, dataout, ndata);
  std::reverse(dataout, dataout + ndata);
  return IIR_OK;
}

// Zero-phase filtering: forward pass, backward pass over the reversed forward
// output (continuing from the state the forward pass left), reversed result.
#include "iir_filter.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char kTmp1Msg[] = "### mIIRfiltfilt: error allocating tmp1 vector.\n";
const char kTmp2Msg[] = "### mIIRfiltfilt: error allocating tmp2 vector.\n";
static_assert(sizeof(kTmp1Msg) - 1 == 48 && sizeof(kTmp2Msg) - 1 == 48,
              "the allocation messages are 48 bytes");

// A zero-filled vector of ndata doubles, or null. A negative count fails
// here instead of being handed to the allocator as a huge size; an empty
// vector still gets a (one-element) block so that only a real allocation
// failure yields null.
double *alloc_vector(int32_t ndata)
{
  if (ndata < 0)
    return nullptr;
  const size_t count = ndata > 0 ? static_cast<size_t>(ndata) : 1u;
  return static_cast<double *>(std::calloc(count, sizeof(double)));
}

} // namespace

int32_t mIIRfiltfilt(iir_filter_t *filter, const double *datain, double *dataout,
                     int32_t ndata)
{
  if (filter->ntaps > IIR_MAX_TAPS)
    return -1; // refused by mIIRfilter as well; leave everything as it is

  double *tmp1 = alloc_vector(ndata);
  if (tmp1 == nullptr) {
    std::fwrite(kTmp1Msg, 1, sizeof(kTmp1Msg) - 1, stderr);
    return -1;
  }
  double *tmp2 = alloc_vector(ndata);
  if (tmp2 == nullptr) {
    std::fwrite(kTmp2Msg, 1, sizeof(kTmp2Msg) - 1, stderr);
    std::free(tmp1);
    return -1;
  }

  mIIRfilter(filter, datain, tmp1, ndata);
  for (int32_t i = 0; i < ndata; ++i)
    tmp2[i] = tmp1[ndata - 1 - i];
  mIIRfilter(filter, tmp2, tmp1, ndata);
  for (int32_t i = 0; i < ndata; ++i)
    dataout[i] = tmp1[ndata - 1 - i];

  std::free(tmp1);
  std::free(tmp2);
  return 0;
}

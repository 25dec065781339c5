/*
 * Per-frequency work of the multi-channel core.  As in the single-channel
 * core, each frequency depends only on the data, its plan entries and the
 * window of its length, so frequencies can be computed in any order and on
 * any thread with the same bits.
 *
 * Build with -ffp-contract=off: no multiply-add may be fused.
 */
#include "lcsd_bins.h"

#include "lcsd.h"
#include "lpsd.h"

int lcsd_bins(const lcsd_job *job, lcsd_workspace *ws, int32_t j0, int32_t j1) {
  const lpsd_job *b = &job->base;
  const double fsd = b->fs;
  const size_t nf = (size_t)b->nf, nch = (size_t)job->nch, nn = nch * nch;
  for (int32_t j = j0; j < j1; ++j) {
    const int32_t nfft = lpsd_bin_setup(b, &ws->one, j);
    if (nfft == 0) return -1;
    const int32_t nseg = b->nx / nfft;
    if (job->xt)
      lpsd_segment_cross_sums_side_by_side(job->xt, (size_t)b->nx, job->nch, nfft, nseg,
                                           ws->one.sk, ws->one.ck, ws->parts, ws->acc,
                                           LPSD_SUMS_AUTO);
    else
      lpsd_segment_cross_sums(b->x, (size_t)b->nx, job->nch, nfft, nseg, ws->one.sk,
                              ws->one.ck, ws->parts, ws->acc, LPSD_SUMS_AUTO);
    const double ws1 = ws->one.w.ws, ws2 = ws->one.w.ws2;
    job->enbw[j] = (fsd * ws2) / (ws1 * ws1);
    /* The scaling of the single-channel core, on each part of each sum;
       entry (b, a) is the conjugate of (a, b). */
    for (size_t a = 0; a < nch; ++a) {
      for (size_t c = a; c < nch; ++c) {
        const double Ar = (2.0 * ws->acc[a * nch + c]) / (double)nseg;
        const double Sxr = (Ar / fsd) / ws2, Sr = Ar / (ws1 * ws1);
        const size_t up = (size_t)j + nf * (a + nch * c), low = (size_t)j + nf * (c + nch * a);
        job->Sxx_re[up] = Sxr;
        job->S_re[up] = Sr;
        if (c == a) {
          if (job->S_im) {
            job->Sxx_im[up] = 0.0;
            job->S_im[up] = 0.0;
          }
          continue;
        }
        const double Ai = (2.0 * ws->acc[nn + a * nch + c]) / (double)nseg;
        const double Sxi = (Ai / fsd) / ws2, Si = Ai / (ws1 * ws1);
        job->Sxx_im[up] = Sxi;
        job->S_im[up] = Si;
        job->Sxx_re[low] = Sxr;
        job->S_re[low] = Sr;
        job->Sxx_im[low] = -Sxi;
        job->S_im[low] = -Si;
      }
    }
  }
  return 0;
}

/*
 * The fast windows of the spectrum cores made from the catalogue rows:
 * every row and the Kaiser window through both syntheses, the fast one
 * against its row's coefficients, and the fast calls' refusals, which run
 * on worker threads and print nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lpsd.h"
#include "lpsd_fast.h"
#include "lpsd_sums.h"
#include "lpsd_test_util.h"
#include "specwin.h"
#include "window_reference.h"
#include "specwin_internal.h"

namespace {

/* The tolerance of the fast windows against the exact ones, relative to
   the window's peak (the fast-mode tests' bound). */
constexpr double kFastTolerance = 1e-14;

specwin selected(int32_t type, double psll, int32_t *no) {
  specwin w;
  std::memset(&w, 0, sizeof w);
  *no =
      set_window(&w.win_alpha, type, psll, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db, &w.flatness);
  return w;
}

bool takes_exact_samples(specwin_shape_kind k) {
  return k == SPECWIN_SHAPE_RECTANGULAR || k == SPECWIN_SHAPE_WELCH || k == SPECWIN_SHAPE_BARTLETT;
}

/* Every row and the Kaiser window, by window number: the fast window
   agrees with the exact one within the fast tolerance on every path, is
   the exact one bit for bit where the kind takes no elementary function,
   and follows the row's coefficients. */
TEST(LpsdRegistry, EveryRowHasItsFastWindow) {
  std::vector<std::pair<int32_t, double>> requests;
  for (int32_t i = 0; i < getNwins(); ++i) requests.push_back({i, 0.0});
  requests.push_back({-2, 60.0});
  requests.push_back({-2, 240.0});
  std::vector<int> paths;
  for (int p : {LPSD_SUMS_SCALAR, LPSD_SUMS_VECTOR, LPSD_SUMS_AVX2, LPSD_SUMS_AVX512,
                LPSD_SUMS_NEON, LPSD_SUMS_PORTABLE})
    if (lpsd_sums_path_available(p)) paths.push_back(p);
  for (const auto &r : requests) {
    int32_t no;
    const specwin w = selected(r.first, r.second, &no);
    ASSERT_GE(no, -1);
    const specwin_shape &shape = *specwin_shape_of(no);
    SCOPED_TRACE(std::string(w.name) + " " + std::to_string(r.second));
    for (int path : paths) {
      for (int32_t nfft : {1, 2, 5, 256, 1023}) {
        const std::string label = "path " + std::to_string(path) + ", nfft " + std::to_string(nfft);
        specwin e = w, f = w;
        e.nfft = f.nfft = nfft;
        std::vector<double> we((size_t)nfft), wf((size_t)nfft);
        ASSERT_EQ(specwin_make_into(&e, 0, no, we.data()), SPECWIN_OK);
        ASSERT_EQ(lpsd_fast_window(&f, no, wf.data(), path), 0);
        if (!lpsd_fast_available() || takes_exact_samples(shape.kind)) {
          EXPECT_EQ(lpsd_test::first_difference(we, wf), -1) << label;
          continue;
        }
        double peak = 1.0;
        for (double v : we) peak = std::max(peak, std::fabs(v));
        for (int32_t j = 0; j < nfft; ++j) {
          ASSERT_LE(std::fabs(wf[(size_t)j] - we[(size_t)j]), kFastTolerance * peak)
              << label << " j=" << j;
          if (shape.kind != SPECWIN_SHAPE_KAISER) {
            ASSERT_LE(fabsl((long double)wf[(size_t)j] -
                            zumka_test::window_by_definition(shape, (double)j / (double)nfft)),
                      kFastTolerance * peak)
                << label << " j=" << j;
          }
        }
      }
    }
  }
}

void captured(const std::function<void()> &fn, std::string *out, std::string *err) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fn();
  *err = testing::internal::GetCapturedStderr();
  *out = testing::internal::GetCapturedStdout();
}

/* The fast windows' refusals: -1, nothing written to the console (the
   cores make their windows on worker threads), for the kinds with and
   without a fast form. */
TEST(LpsdRegistry, FastRefusalsPrintNothing) {
  struct Case {
    const char *label;
    int32_t nfft, no, k0, k1;
    bool null_buffer, null_sums;
  };
  const Case cases[] = {
      {"length 0", 0, 3, 0, 0, false, false},
      {"number past the rows", 8, SPECWIN_NWINS, 0, 8, false, false},
      {"number -3", 8, -3, 0, 8, false, false},
      {"not selected", 8, -2, 0, 8, false, false},
      {"no buffer", 8, 3, 0, 8, true, false},
      {"no buffer, rectangular", 8, 0, 0, 8, true, false},
      {"no sums", 8, 4, 0, 8, false, true},
      {"range past the end", 8, 4, 2, 9, false, false},
      {"empty range, Welch", 8, 1, 4, 4, false, false},
      {"range past the end, Kaiser", 8, -1, 7, 9, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    int32_t no;
    specwin w = selected(-2, 100.0, &no);
    w.nfft = c.nfft;
    double buf[16] = {0};
    specwin_sums sums = {0.0, 0.0};
    double *b = c.null_buffer ? nullptr : buf;
    specwin_sums *s = c.null_sums ? nullptr : &sums;
    std::string out, err;
    int32_t rc = 0;
    captured([&] { rc = lpsd_fast_window_part(&w, c.no, c.k0, c.k1, b, s, LPSD_SUMS_AUTO); }, &out,
             &err);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out + err, "");
    if (c.k0 != 0 || c.k1 != c.nfft || c.null_sums) continue; /* whole windows only */
    captured([&] { rc = lpsd_fast_window(&w, c.no, b, LPSD_SUMS_AUTO); }, &out, &err);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out + err, "");
  }
}

} /* namespace */

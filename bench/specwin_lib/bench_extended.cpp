/*
 * The extended-precision product 2pi * z rounded to double, over 1e6
 * angles' fractions: the x87 unit (native, where there is one) against the
 * integer emulation. Chooses which of the two specwin_extended.h uses on x86-64.
 */
#include <benchmark/benchmark.h>

#include <cfloat>
#include <vector>

#include "specwin_extended.h"

namespace {

namespace zx = zumka_extended;
// Passes the same fractions through each variant of the product and its rounding to double, in a
// shared timed loop. Each variant hands that loop a small callable, so the arithmetic is the only
// difference between them.
constexpr int kN = 1000000;

// j / kN runs from 0 to 0.999999, so the angles cover one turn without its end point.
std::vector<double> fractions() {
  std::vector<double> z(kN);
  for (int j = 0; j < kN; ++j) z[j] = (double)j / (double)kN;
  return z;
}

// Mul is a template parameter, so each lambda can be inlined and no indirect call is timed.
template <class Mul>
void run(benchmark::State &st, Mul mul) {
  const std::vector<double> z = fractions();
  std::vector<double> out(kN);
  for (auto _ : st) {
    for (int j = 0; j < kN; ++j) out[j] = mul(z[j]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed((int64_t)st.iterations() * kN);
}

void BM_emulated(benchmark::State &st) {
  run(st, [](double z) {
    return zx::emulated::ext_to_double(zx::emulated::ext_mul(zx::emulated::ext_two_pi(), z));
  });
}
BENCHMARK(BM_emulated)->Unit(benchmark::kMillisecond);

// The first product is made once, outside the timing; each element then costs one ext_mul by pa
// and one rounding.
void BM_emulated_chain(benchmark::State &st) {
  const zx::emulated::zumka_ext pa = zx::emulated::ext_mul(zx::emulated::ext_pi(), 38.47);
  run(st, [pa](double r) { return zx::emulated::ext_to_double(zx::emulated::ext_mul(pa, r)); });
}
BENCHMARK(BM_emulated_chain)->Unit(benchmark::kMillisecond);

#if LDBL_MANT_DIG == 64
// Built only where long double has a 64-bit significand, as in the x87 format; elsewhere just the
// emulated pair is registered.
void BM_native(benchmark::State &st) {
  run(st, [](double z) {
    return zx::native::ext_to_double(zx::native::ext_mul(zx::native::ext_two_pi(), z));
  });
}
BENCHMARK(BM_native)->Unit(benchmark::kMillisecond);

void BM_native_chain(benchmark::State &st) {
  const zx::native::zumka_ext pa = zx::native::ext_mul(zx::native::ext_pi(), 38.47);
  run(st, [pa](double r) { return zx::native::ext_to_double(zx::native::ext_mul(pa, r)); });
}
BENCHMARK(BM_native_chain)->Unit(benchmark::kMillisecond);
#endif

} /* namespace */

BENCHMARK_MAIN();

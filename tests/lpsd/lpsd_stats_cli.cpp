/* Reads lines "a p" from stdin and writes "x y" with P(a, x) = p and
   Q(a, y) = p (lpsd_stats.h), for the scipy cross-check. */
#include <cstdio>

#include "lpsd_stats.h"

int main() {
  double a, p;
  while (std::scanf("%lf %lf", &a, &p) == 2)
    std::printf("%.17g %.17g\n", lpsd_gamma_p_inv(a, p), lpsd_gamma_q_inv(a, p));
  return 0;
}

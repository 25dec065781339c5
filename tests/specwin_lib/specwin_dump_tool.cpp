/*
 * Prints a window made by the library, for the Python cross-checks.
 *
 *   specwin_dump_tool <name> <nfft> [psll]
 *       name: a catalogue name, "Kaiser" or "Flattop" (psll required for
 *       these two). Prints "name <name>", "alpha %.17g", "nenbw %.17g",
 *       "ws %.17g", "ws2 %.17g", then one line "%.17g" per sample.
 *   specwin_dump_tool i0 <x>...
 *       Prints "%.17g %.17g" of I0(x) and exp(-|x|) I0(x) per argument.
 *
 * Exit status 1 on a refused request.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "specwin.h"

static int usage() {
  fputs("usage: specwin_dump_tool <name> <nfft> [psll] | i0 <x>...\n", stderr);
  return 2;
}

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "i0") == 0) {
    for (int k = 2; k < argc; ++k) {
      double x = strtod(argv[k], nullptr);
      const double i0 = besi0_(&x);
      const double i0e = besei0_(&x);
      printf("%.17g %.17g\n", i0, i0e);
    }
    return 0;
  }
  if (argc < 3) return usage();
  int32_t type = -10;
  if (strcmp(argv[1], "Kaiser") == 0)
    type = -2;
  else if (strcmp(argv[1], "Flattop") == 0)
    type = -1;
  else
    for (int32_t i = 0; i < getNwins(); ++i)
      if (strcmp(argv[1], winName(i)) == 0) type = i;
  if (type == -10) {
    fprintf(stderr, "unknown window %s\n", argv[1]);
    return 1;
  }
  if (type < 0 && argc < 4) return usage();
  const double req = argc >= 4 ? strtod(argv[3], nullptr) : 0.0;
  specwin w;
  memset(&w, 0, sizeof w);
  const int32_t no =
      set_window(&w.win_alpha, type, req, w.name, &w.psll, &w.rov, &w.nenbw, &w.w3db, &w.flatness);
  if (no == -10) return 1;
  w.nfft = (int32_t)strtol(argv[2], nullptr, 10);
  w.win = nullptr;
  if (makewin(&w, 0, no) != 0) return 1;
  printf("name %s\nalpha %.17g\nnenbw %.17g\nws %.17g\nws2 %.17g\n", w.name, w.win_alpha, w.nenbw,
         w.ws, w.ws2);
  for (int32_t j = 0; j < w.nfft; ++j) printf("%.17g\n", w.win[j]);
  free(w.win);
  return 0;
}

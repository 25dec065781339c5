/*
 * Turns a window name into a number by exact comparison, testing two special names before
 * searching the catalogue.
 */
#include "window_code.h"

#include <string.h>

#include "specwin.h"

int32_t getWinNum(const char *name) {
  int32_t found = -1;
  for (int32_t i = 0; i < getNwins(); ++i)
    if (strcmp(name, winName(i)) == 0) found = i;
  return found;
}

int32_t window_type_code(const char *name) {
  if (strcmp(name, "Kaiser") == 0) return -2;
  if (strcmp(name, "Flattop") == 0) return -1;
  return getWinNum(name);
}

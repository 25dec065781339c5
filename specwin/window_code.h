/*
 * Window names as users type them, shared by the gateways that take a
 * window: the catalogue lookup and the request code for set_window.
 */
#ifndef ZUMKA_WINDOW_CODE_H
#define ZUMKA_WINDOW_CODE_H

#include <stdint.h>

/* Index of the catalogue row named `name` (exact, case-sensitive), or -1.
   A later match would replace an earlier one; the names are unique. */
int32_t getWinNum(const char *name);

/* The set_window request for a window name: -2 for "Kaiser", -1 for
   "Flattop", otherwise getWinNum(name) (so an unknown name, -1, asks for
   the flat-top choice). */
int32_t window_type_code(const char *name);

#endif

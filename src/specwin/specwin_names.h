/*
 * Window names as users type them, shared by the gateways that take a
 * window: the catalogue lookup and the request code for set_window.
 */
#ifndef ZUMKA_SPECWIN_NAMES_H
#define ZUMKA_SPECWIN_NAMES_H

#include <stddef.h>
#include <stdint.h>

/* Index of the catalogue row named `name` (exact, case-sensitive), or -1.
   A later match would replace an earlier one; the names are unique. */
int32_t getWinNum(const char *name);

/* The set_window request for a window name: -2 for "Kaiser", -1 for
   "Flattop", otherwise getWinNum(name) (so an unknown name, -1, asks for
   the flat-top choice). */
int32_t specwin_type_code(const char *name);

/* The window names a user most likely meant by `name`, among the valid
   names: the catalogue names in catalogue order, then "Kaiser" and
   "Flattop".  With ASCII letters folded to lower case: the names equal to
   `name` if there are any; else the names that begin with `name`; else the
   names within one of the smallest edit distance (insertions, deletions,
   substitutions), nearest first.  At most `max` names, ties in the order
   above.  Writes them into buf as 'A', 'B', ... (always terminated, cut to
   `len`) and returns how many names were chosen. */
int32_t specwin_closest_names(const char *name, char *buf, size_t len, int32_t max);

#endif

#include "specwin_names.h"

#include <stdio.h>
#include <string.h>

#include "specwin.h"

int32_t getWinNum(const char *name) {
  int32_t found = -1;
  for (int32_t i = 0; i < getNwins(); ++i)
    if (strcmp(name, winName(i)) == 0) found = i;
  return found;
}

int32_t specwin_type_code(const char *name) {
  if (strcmp(name, "Kaiser") == 0) return -2;
  if (strcmp(name, "Flattop") == 0) return -1;
  return getWinNum(name);
}

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

/* Edit distance between `s` (any length) and `t` (a valid name, short),
   letters folded to lower case.  One row of the table over t. */
int32_t edit_distance(const char *s, const char *t) {
  enum { MAXT = 64 };
  int32_t row[MAXT + 1];
  const int32_t nt = (int32_t)strlen(t);
  if (nt > MAXT) return INT32_MAX;
  for (int32_t j = 0; j <= nt; ++j) row[j] = j;
  for (const char *p = s; *p; ++p) {
    int32_t diag = row[0];
    row[0] += 1;
    for (int32_t j = 1; j <= nt; ++j) {
      const int32_t up = row[j];
      int32_t best = diag + (fold(*p) == fold(t[j - 1]) ? 0 : 1);
      if (up + 1 < best) best = up + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      row[j] = best;
      diag = up;
    }
  }
  return row[nt];
}

/* `s` is a prefix of `t`, letters folded to lower case. */
bool is_prefix(const char *s, const char *t) {
  for (; *s; ++s, ++t)
    if (*t == '\0' || fold(*s) != fold(*t)) return false;
  return true;
}

} /* namespace */

int32_t specwin_closest_names(const char *name, char *buf, size_t len, int32_t max) {
  enum { MAXN = 64 };
  const char *names[MAXN];
  int32_t score[MAXN];
  int32_t n = 0;
  for (int32_t i = 0; i < getNwins() && n < MAXN - 2; ++i) names[n++] = winName(i);
  names[n++] = "Kaiser";
  names[n++] = "Flattop";
  /* Scores: 0 the same name but for case, 1 the name begins with `name`,
     2 + the edit distance otherwise. */
  int32_t best = INT32_MAX;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t d = edit_distance(name, names[i]);
    score[i] = d == 0 ? 0 : is_prefix(name, names[i]) ? 1 : (d > INT32_MAX - 2 ? INT32_MAX : 2 + d);
    if (score[i] < best) best = score[i];
  }
  const int32_t limit = best < 2 ? best : best + 1;
  if (len > 0) buf[0] = '\0';
  size_t used = 0;
  int32_t count = 0;
  for (int32_t sc = best; sc <= limit && count < max; ++sc) {
    for (int32_t i = 0; i < n && count < max; ++i) {
      if (score[i] != sc) continue;
      if (len > used + 1) {
        const int w = snprintf(buf + used, len - used, "%s'%s'", count > 0 ? ", " : "", names[i]);
        if (w > 0) used += (size_t)w < len - used ? (size_t)w : len - used - 1;
      }
      ++count;
    }
  }
  return count;
}

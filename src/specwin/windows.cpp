/*
 * The window catalogue: the table winlist, the shape functions win_<Name>,
 * the names and the count, all made from the rows of specwin_catalogue.h,
 * and the shapes the synthesis (tools.cpp) and the fast mode of the LPSD
 * cores take from it. Pure functions and constant data; no state, no
 * allocation. The arithmetic of the shapes lives in specwin_shapes.h,
 * shared with the synthesis loops.
 */
#include <cmath>

#include "specwin.h"
#include "specwin_shapes.h"

namespace {

/* The number of coefficients of a row's list. */
template <class... T>
constexpr int32_t count_terms(T...) {
  return (int32_t)sizeof...(T);
}

} /* namespace */

/* A row of the table: the figures, the shape function and the shape (its
   kind and its coefficient list, counted). */
/* clang-format off */
#define SPECWIN_TERMS(...) {__VA_ARGS__}
#define SPECWIN_NTERMS(...) count_terms(__VA_ARGS__)
#define SPECWIN_ROW(NAME, PSLL, ROV, NENBW, W3DB, FLATNESS, ISFT, KIND, TERMS) \
  {#NAME, PSLL, ROV, NENBW, W3DB, FLATNESS, ISFT, win_##NAME,                 \
   {SPECWIN_SHAPE_##KIND, SPECWIN_NTERMS TERMS, SPECWIN_TERMS TERMS}},
/* clang-format on */

const window_t winlist[SPECWIN_NWINS] = {
#include "specwin_catalogue.h"
};

#undef SPECWIN_ROW
#undef SPECWIN_NTERMS
#undef SPECWIN_TERMS

/* No range check: callers pass 0 <= i < getNwins(). */
const char *winName(int32_t i) { return winlist[i].name; }

int32_t getNwins(void) { return SPECWIN_NWINS; }

static const specwin_shape kKaiserShape = {SPECWIN_SHAPE_KAISER, 0, {}};

const specwin_shape *specwin_shape_of(int32_t win_no) {
  if (win_no >= 0 && win_no < SPECWIN_NWINS) return &winlist[win_no].shape;
  if (win_no == -1) return &kKaiserShape;
  return NULL;
}

double specwin_shape_value(const specwin_shape *s, double z) {
  namespace sh = specwin_shapes;
  switch (s->kind) {
    case SPECWIN_SHAPE_RECTANGULAR:
      return sh::value<SPECWIN_SHAPE_RECTANGULAR>(*s, z);
    case SPECWIN_SHAPE_WELCH:
      return sh::value<SPECWIN_SHAPE_WELCH>(*s, z);
    case SPECWIN_SHAPE_BARTLETT:
      return sh::value<SPECWIN_SHAPE_BARTLETT>(*s, z);
    case SPECWIN_SHAPE_HANNING:
      return sh::value<SPECWIN_SHAPE_HANNING>(*s, z);
    case SPECWIN_SHAPE_COSINE_SUM:
      return sh::value<SPECWIN_SHAPE_COSINE_SUM>(*s, z);
    case SPECWIN_SHAPE_CENTRED_COSINE_SUM:
      return sh::value<SPECWIN_SHAPE_CENTRED_COSINE_SUM>(*s, z);
    case SPECWIN_SHAPE_KAISER:
      break;
  }
  return NAN;
}

/* win_<Name>(z): the value of its row's shape. */
#define SPECWIN_ROW(NAME, ...) \
  double win_##NAME(double z) { return specwin_shape_value(&winlist[SPECWIN_WIN_##NAME].shape, z); }
#include "specwin_catalogue.h"
#undef SPECWIN_ROW

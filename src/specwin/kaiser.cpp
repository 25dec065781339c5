/*
 * Kaiser window design: the shape parameter alpha for a required peak
 * sidelobe level, and the figures of merit of the window as functions of
 * alpha. Empirical polynomial fits, evaluated in exactly this order; they
 * check and clamp nothing (the range test on psll is set_window's).
 */
#include "specwin.h"

double kaiser_alpha(double psll) {
  const double x = psll / 100.0;
  return x * ((x * 0.0889732 - 0.493285) * x + 4.71469) - 0.0821377;
}

double kaiser_rov(double alpha) {
  const double d = alpha * ((alpha * 4.42204e-05 - 0.000925946) * alpha + 0.00912223) + 0.0061076;
  return (-1.0 / d) + 100.0;
}

double kaiser_nenbw(double alpha) {
  return alpha * ((alpha * 0.000962211 - 0.0264817) * alpha + 0.411986) + 0.768049;
}

double kaiser_w3db(double alpha) {
  return alpha * ((alpha * 0.00086012 - 0.0238342) * alpha + 0.377847) + 0.757185;
}

double kaiser_flatness(double alpha) {
  const double d = alpha * ((alpha * (-0.000405621) + 0.00642551) * alpha + 0.262425) + 0.141273;
  return -1.0 / d;
}

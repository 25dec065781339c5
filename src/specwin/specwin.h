/*
 * Spectral window library: catalogue, shapes, Kaiser design, I0,
 * selection, synthesis and text dumps.
 *
 * Window numbers (the integer shared by set_window, makewin and callers):
 *    0 .. 30  catalogue index
 *   -1        as set_window type: automatic flat-top choice;
 *             as set_window result / makewin win_no: a Kaiser window
 *   -2        as set_window type: design a Kaiser window
 *   -10       set_window failure (message already written to stderr)
 */
#ifndef ZUMKA_SPECWIN_H
#define ZUMKA_SPECWIN_H

#include <stdint.h>

#define SPECWIN_NAME_LEN 20
#define SPECWIN_NWINS 31

/* One catalogue row. */
typedef struct {
  char name[SPECWIN_NAME_LEN];
  double psll;     /* peak sidelobe level, dB (positive) */
  double rov;      /* recommended overlap, % */
  double nenbw;    /* normalised equivalent noise bandwidth, bins */
  double w3db;     /* 3 dB bandwidth, bins */
  double flatness; /* amplitude flatness, dB */
  int32_t isft;    /* 1: candidate of the automatic flat-top choice */
  double (*winfun)(double);
} window_t;

/* A window descriptor. */
typedef struct {
  char name[SPECWIN_NAME_LEN];
  double win_alpha;
  double psll;
  double rov;
  double nenbw;
  double w3db;
  double flatness;
  double ws;  /* sum of the samples */
  double ws2; /* sum of the squared samples */
  int32_t nfft;
  double *win;
} specwin;

/* The catalogue (tools). */
extern const window_t winlist[SPECWIN_NWINS];
const char *winName(int32_t i);
int32_t getNwins(void);

/* Selection and synthesis (tools). */
int32_t set_window(double *win_alpha, int32_t type, double req_psll, char *name, double *psll,
                   double *rov, double *nenbw, double *w3db, double *flatness);
int32_t makewin(specwin *w, int half, int32_t win_no);

/* Text dumps (tools). */
void dump_window(specwin w);
int fdump_window(specwin w, const char *dir);

/* Shape functions (windows). */
double win_Rectangular(double z);
double win_Welch(double z);
double win_Bartlett(double z);
double win_Hanning(double z);
double win_Hamming(double z);
double win_Nuttall3(double z);
double win_Nuttall4(double z);
double win_Nuttall3a(double z);
double win_Nuttall3b(double z);
double win_Nuttall4a(double z);
double win_BH92(double z);
double win_Nuttall4b(double z);
double win_Nuttall4c(double z);
double win_SFT3F(double z);
double win_SFT3M(double z);
double win_FTNI(double z);
double win_SFT4F(double z);
double win_SFT5F(double z);
double win_SFT4M(double z);
double win_FTHP(double z);
double win_HFT70(double z);
double win_FTSRS(double z);
double win_SFT5M(double z);
double win_HFT90D(double z);
double win_HFT95(double z);
double win_HFT116D(double z);
double win_HFT144D(double z);
double win_HFT169D(double z);
double win_HFT196D(double z);
double win_HFT223D(double z);
double win_HFT248D(double z);

/* Kaiser fits (kaiser). */
double kaiser_alpha(double psll);
double kaiser_rov(double alpha);
double kaiser_nenbw(double alpha);
double kaiser_w3db(double alpha);
double kaiser_flatness(double alpha);

/* Modified Bessel function I0 (bessel). Re-entrant: no shared working storage. */
int calci0_(double *arg, double *result, int32_t *jint);
double besi0_(double *x);
double besei0_(double *x);
double netlibi0(double x);

#endif

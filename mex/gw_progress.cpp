/*
 * The progress line of the LPSD gateways (gw_progress.h).
 */
#include "gw_progress.h"

#include <stdio.h>
#include <string.h>

#include <chrono>

#include "mex_api.h"
#include "platform_terminal.h"

#if defined(HAVE_OCTAVE)
#include <octave/pager.h>
#endif

namespace {

enum Mode { kNone, kLines, kBackspace, kDevice };

struct State {
  Mode mode;
  char label[64];
  char device[256];
  FILE *fp;     /* the device, once opened */
  double t0;    /* seconds */
  double shown; /* when the last line was drawn; below 0: none yet */
  int open;     /* a line is on the screen without its newline */
  size_t drawn; /* characters of the line drawn last (backspace) */
};

State st = {kNone, "", "", NULL, 0.0, -1.0, 0, 0};

double now_s(void) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/* What the host has written so far goes out first. */
void flush_host(void) {
#if defined(HAVE_OCTAVE)
  try {
    octave::flush_stdout();
  } catch (...) {
  }
#elif defined(MATLAB_MEX_FILE)
  mexEvalString("drawnow('update');");
#endif
}

void duration_text(double t, char *out, size_t n) {
  if (t < 60.0)
    snprintf(out, n, "%.1f s", t);
  else
    snprintf(out, n, "%d min %02d s", (int)(t / 60.0), (int)t % 60);
}

void draw(const char *line) {
  switch (st.mode) {
    case kLines:
      mexPrintf("%s\n", line);
      flush_host();
      break;
    case kBackspace: {
      char pad[512];
      size_t k = 0;
      for (size_t i = 0; i < st.drawn && k + 1 < sizeof pad; ++i) pad[k++] = '\b';
      pad[k] = '\0';
      const size_t len = strlen(line);
      mexPrintf("%s%s", pad, line);
      if (len < st.drawn) {
        /* Blank what is left of the longer line before. */
        k = 0;
        for (size_t i = len; i < st.drawn && k + 1 < sizeof pad; ++i) pad[k++] = ' ';
        for (size_t i = len; i < st.drawn && k + 1 < sizeof pad; ++i) pad[k++] = '\b';
        pad[k] = '\0';
        mexPrintf("%s", pad);
      }
      flush_host();
      st.drawn = len;
      st.open = 1;
      break;
    }
    case kDevice:
      if (st.fp == NULL) {
        flush_host();
        /* A terminal only: any other path the options name is left as it
           is (never created, truncated or written). */
        st.fp = platform_open_terminal(st.device);
        if (st.fp == NULL) { /* no terminal there: plain lines after all */
          st.mode = kLines;
          draw(line);
          return;
        }
      }
      fprintf(st.fp, "\r%s\033[K", line);
      fflush(st.fp);
      st.open = 1;
      break;
    case kNone:
      break;
  }
}

void end_line(void) {
  if (!st.open) return;
  if (st.mode == kDevice && st.fp != NULL) {
    fputc('\n', st.fp);
    fflush(st.fp);
  } else {
    mexPrintf("\n");
    flush_host();
  }
  st.open = 0;
  st.drawn = 0;
}

} /* namespace */

void gw_progress_reset(void) {
  if (st.fp != NULL) fclose(st.fp);
  st.mode = kNone;
  st.label[0] = st.device[0] = '\0';
  st.fp = NULL;
  st.shown = -1.0;
  st.open = 0;
  st.drawn = 0;
}

int gw_progress_target_ok(const char *to) {
  if (strcmp(to, "lines") == 0 || strcmp(to, "backspace") == 0) return 1;
  if (strncmp(to, "/dev/", 5) != 0 || strlen(to) >= sizeof st.device) return 0;
  FILE *fp = platform_open_terminal(to);
  if (fp == NULL) return 0;
  fclose(fp);
  return 1;
}

int gw_progress_set(const char *label, const char *to) {
  Mode mode;
  if (strcmp(to, "lines") == 0)
    mode = kLines;
  else if (strcmp(to, "backspace") == 0)
    mode = kBackspace;
  else if (strncmp(to, "/dev/", 5) == 0 && strlen(to) < sizeof st.device)
    mode = kDevice;
  else
    return -1;
  gw_progress_reset();
  st.mode = mode;
  snprintf(st.label, sizeof st.label, "%s", label);
  if (mode == kDevice) snprintf(st.device, sizeof st.device, "%s", to);
  return 0;
}

int gw_progress_wanted(void) { return st.mode != kNone; }

void gw_progress_begin(void) {
  st.t0 = now_s();
  st.shown = -1.0;
}

void gw_progress_update(void *, double done) {
  if (st.mode == kNone) return;
  const double elapsed = now_s() - st.t0;
  /* A short run shows nothing: the first line at half a second, when the
     run looks like taking two or more (or its share done is not known
     yet), at two seconds in any case. */
  if (st.shown < 0.0 && elapsed < 2.0 && (elapsed < 0.5 || (done > 0.0 && elapsed / done < 2.0)))
    return;
  const double every = st.mode == kLines ? 5.0 : 0.5;
  if (st.shown >= 0.0 && elapsed - st.shown < every) return;
  char line[256], e[32], left[32];
  duration_text(elapsed, e, sizeof e);
  if (done > 0.0) {
    duration_text(elapsed / done * (1.0 - done), left, sizeof left);
    snprintf(line, sizeof line, "%s: %5.1f%% done, %s elapsed, about %s left", st.label,
             100.0 * done, e, left);
  } else {
    snprintf(line, sizeof line, "%s: %5.1f%% done, %s elapsed", st.label, 0.0, e);
  }
  draw(line);
  st.shown = elapsed;
}

void gw_progress_finish(int complete) {
  if (st.mode != kNone && complete && st.shown >= 0.0) {
    char line[256], e[32];
    duration_text(now_s() - st.t0, e, sizeof e);
    snprintf(line, sizeof line, "%s: 100.0%% done, %s elapsed", st.label, e);
    draw(line);
  }
  end_line();
  gw_progress_reset();
}

/*
 * The progress line of a long LPSD call, drawn by the gateway on the
 * calling thread from the library's poll (lpsd_poll.progress): a caller
 * that asks for it through the options (fields progress and progress_to)
 * sees
 *   <label>:  42.0% done, 3.1 s elapsed, about 4.3 s left
 * once the call has run half a second and looks like taking two or more,
 * and then
 *   <label>: 100.0% done, 7.4 s elapsed
 * when it is complete.  Where the line goes (progress_to):
 *   "lines"      plain lines through the host's console (mexPrintf), one
 *                every five seconds: what a log file, a pipe or evalc gets;
 *   "backspace"  one line in the host's console, redrawn about every half
 *                second with backspaces (MATLAB's command window);
 *   a device     the path of a terminal ("/dev/pts/3"): one line written
 *                to it directly, redrawn in place with a carriage return
 *                and an erase to its end, and ended with a newline.  Only
 *                a terminal under /dev/ is opened (platform_open_terminal):
 *                a path that leads anywhere else ("/dev/../home/...", a
 *                link, a pipe, a file) is never created, truncated or
 *                written, and the line goes out as plain lines instead.
 * The state is the call's own (one call at a time on the host's thread);
 * gw_progress_finish ends the line and closes the device on every path.
 */
#ifndef ZUMKA_GW_PROGRESS_H
#define ZUMKA_GW_PROGRESS_H

/* No progress for the call (the state of every call until set). */
void gw_progress_reset(void);

/* 1 when `to` is "lines", "backspace" or the path of a terminal device
   that opens for writing (opened and closed again: never created,
   truncated or written), else 0. */
int gw_progress_target_ok(const char *to);

/* Progress for the call under `label` to `to` ("lines", "backspace" or a
   device path).  Returns 0, or -1 when `to` is none of them (the state is
   then unchanged). */
int gw_progress_set(const char *label, const char *to);

/* Whether the call shows progress. */
int gw_progress_wanted(void);

/* The clock starts: called just before the library's call. */
void gw_progress_begin(void);

/* The poll's progress callback (lpsd_poll.progress): done is the share of
   the work done, 0 to 1. */
void gw_progress_update(void *ctx, double done);

/* The end of the call: the complete line when the call is complete and a
   line was shown, a newline after a line left open, the device closed,
   and no progress any more.  Safe to call when nothing was shown. */
void gw_progress_finish(int complete);

#endif

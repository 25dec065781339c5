/*
 * A terminal to draw on, opened without harm to anything else a path may
 * name.
 */
#ifndef ZUMKA_PLATFORM_TERMINAL_H
#define ZUMKA_PLATFORM_TERMINAL_H

#include <stdio.h>

/*
 * The terminal device at `path`, open for writing, or null.  The path must
 * resolve (links and "." / ".." followed) to a character device under
 * /dev/ that is a terminal; anything else (a regular file, a directory, a
 * pipe, another device, a path that does not exist) gives null and is left
 * as it was: nothing is created, truncated or written, and what is not a
 * character device under /dev/ is not even opened.  Null on platforms
 * without such devices (Windows).  Close with fclose.
 */
FILE *platform_open_terminal(const char *path);

#endif

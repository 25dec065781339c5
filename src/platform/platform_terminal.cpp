/*
 * A terminal to draw on (platform_terminal.h).
 */
#include "platform_terminal.h"

#include "platform_compat.h"

#if defined(_WIN32)

FILE *platform_open_terminal(const char *path) {
  (void)path;
  return NULL;
}

#else

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *platform_open_terminal(const char *path) {
  if (path == NULL) return NULL;
  /* Where the path leads, with no link and no ".." left in it. */
  char real[PATH_MAX];
  if (realpath(path, real) == NULL || strncmp(real, "/dev/", 5) != 0) return NULL;
  struct stat before;
  if (stat(real, &before) != 0 || !S_ISCHR(before.st_mode)) return NULL;
  /* Never created, never truncated, never followed again; no wait for a
     peer and no controlling terminal taken. */
  const int fd = open(real, O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat after;
  if (fstat(fd, &after) != 0 || !S_ISCHR(after.st_mode) || after.st_dev != before.st_dev ||
      after.st_ino != before.st_ino || !isatty(fd)) {
    close(fd);
    return NULL;
  }
  /* Writes block as on any terminal. */
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    close(fd);
    return NULL;
  }
  FILE *fp = fdopen(fd, "w");
  if (fp == NULL) close(fd);
  return fp;
}

#endif

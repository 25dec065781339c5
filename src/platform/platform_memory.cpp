/*
 * platform_physical_memory: no allocation larger than this can succeed in
 * practice, whatever the address space allows.
 */
#include "platform_memory.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

double platform_physical_memory(void) {
#if defined(_WIN32)
  MEMORYSTATUSEX s;
  s.dwLength = sizeof s;
  return GlobalMemoryStatusEx(&s) ? (double)s.ullTotalPhys : 0.0;
#elif defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? (double)pages * (double)size : 0.0;
#else
  return 0.0;
#endif
}

#if defined(__linux__)
namespace {

/* The number after `key` in a "key value [kB]" file, in bytes; -1 if absent. */
double field_bytes(const char *path, const char *key) {
  FILE *fp = fopen(path, "r");
  if (fp == NULL) return -1.0;
  char line[256];
  double v = -1.0;
  const size_t n = strlen(key);
  while (fgets(line, sizeof line, fp) != NULL) {
    if (strncmp(line, key, n) != 0) continue;
    char *end = NULL;
    const double d = strtod(line + n, &end);
    if (end != line + n) v = strstr(end, "kB") != NULL ? d * 1024.0 : d;
    break;
  }
  fclose(fp);
  return v;
}

/* A file holding one number of bytes ("max" or absent: -1). */
double number_file(const char *path) {
  FILE *fp = fopen(path, "r");
  if (fp == NULL) return -1.0;
  char text[64] = "";
  const bool read = fgets(text, sizeof text, fp) != NULL;
  fclose(fp);
  if (!read) return -1.0;
  char *end = NULL;
  const double d = strtod(text, &end);
  return end == text ? -1.0 : d;
}

/* What is left below a resource limit, given what is in use; -1 without one. */
double left_below(int resource, double used) {
  struct rlimit r;
  if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return -1.0;
  const double left = (double)r.rlim_cur - used;
  return left > 0.0 ? left : 0.0;
}

void take_least(double *least, double v) {
  if (v >= 0.0 && (*least < 0.0 || v < *least)) *least = v;
}

}  // namespace
#endif

double platform_available_memory(void) {
#if defined(_WIN32)
  MEMORYSTATUSEX s;
  s.dwLength = sizeof s;
  if (!GlobalMemoryStatusEx(&s)) return 0.0;
  const double phys = (double)s.ullAvailPhys, virt = (double)s.ullAvailVirtual;
  return phys < virt ? phys : virt;
#elif defined(__linux__)
  double least = -1.0;
  take_least(&least, field_bytes("/proc/meminfo", "MemAvailable:"));
  take_least(&least, left_below(RLIMIT_AS, field_bytes("/proc/self/status", "VmSize:")));
  take_least(&least, left_below(RLIMIT_DATA, field_bytes("/proc/self/status", "VmData:")));
  const double max = number_file("/sys/fs/cgroup/memory.max");
  if (max >= 0.0) {
    const double cur = number_file("/sys/fs/cgroup/memory.current");
    take_least(&least, cur >= 0.0 && cur < max ? max - cur : 0.0);
  }
  return least >= 0.0 ? least : platform_physical_memory();
#else
  return platform_physical_memory();
#endif
}

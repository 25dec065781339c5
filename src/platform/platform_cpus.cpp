/*
 * platform_available_cpus: how many CPUs the process may actually use.
 */
#include <stdio.h>
#include <string.h>

#include <string>

#include <thread>

#include "platform_threads.h"

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(__linux__)
/* The quota of one cgroup v2 cpu.max file ("max 100000" or "200000 100000")
   in CPUs, or 0 when it sets none or cannot be read. */
double cpu_max_quota(const std::string &path) {
  double quota = 0.0, period = 0.0;
  FILE *f = fopen(path.c_str(), "r");
  if (!f) return 0.0;
  char q[32] = {0};
  if (fscanf(f, "%31s %lf", q, &period) == 2 && q[0] != 'm' && sscanf(q, "%lf", &quota) == 1 &&
      quota > 0.0 && period > 0.0) {
    fclose(f);
    return quota / period;
  }
  fclose(f);
  return 0.0;
}

/* CPUs allowed by the quotas of the process's control group and its
   ancestors (the smallest counts), or 0 when there is none. */
int32_t cgroup_quota_cpus() {
  double best = 0.0;
  auto take = [&best](double n) {
    if (n > 0.0 && (best == 0.0 || n < best)) best = n;
  };
  /* v2: the group named in /proc/self/cgroup ("0::/path"), then upwards. */
  std::string rel;
  if (FILE *f = fopen("/proc/self/cgroup", "r")) {
    char line[4096];
    while (fgets(line, sizeof line, f)) {
      if (strncmp(line, "0::", 3) == 0) {
        rel = line + 3;
        while (!rel.empty() && (rel.back() == '\n' || rel.back() == '\r')) rel.pop_back();
        break;
      }
    }
    fclose(f);
  }
  for (;;) {
    take(cpu_max_quota("/sys/fs/cgroup" + rel + "/cpu.max"));
    const size_t cut = rel.find_last_of('/');
    if (rel.empty() || cut == std::string::npos) break;
    rel.erase(cut);
  }
  /* v1 */
  double quota = 0.0, period = 0.0;
  if (FILE *fq = fopen("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "r")) {
    if (fscanf(fq, "%lf", &quota) != 1) quota = 0.0;
    fclose(fq);
  }
  if (FILE *fp = fopen("/sys/fs/cgroup/cpu/cpu.cfs_period_us", "r")) {
    if (fscanf(fp, "%lf", &period) != 1) period = 0.0;
    fclose(fp);
  }
  if (quota > 0.0 && period > 0.0) take(quota / period);
  if (best == 0.0 || best >= 1048576.0) return 0;
  int32_t k = (int32_t)best;
  if ((double)k < best) ++k;
  return k < 1 ? 1 : k;
}
#endif

} /* namespace */

int32_t platform_available_cpus(void) {
  int32_t n = 0;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = (int32_t)CPU_COUNT(&set);
  const int32_t q = cgroup_quota_cpus();
  if (q > 0 && (n == 0 || q < n)) n = q;
#elif defined(_WIN32)
  /* The processors of the process's affinity mask (within its processor
     group). */
  DWORD_PTR mask = 0, sys = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mask, &sys))
    for (; mask; mask &= mask - 1) ++n;
#endif
  if (n <= 0) n = (int32_t)std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

/*
 * What a process can still take: the address-space and data limits count,
 * not only the machine's memory.
 */
#include <gtest/gtest.h>

#include "platform_memory.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

TEST(PlatformMemory, AvailableIsAtMostPhysical) {
  const double phys = platform_physical_memory(), have = platform_available_memory();
  EXPECT_GT(phys, 0.0);
  EXPECT_GT(have, 0.0);
  EXPECT_LE(have, phys);
}

#if defined(__linux__) && !defined(ZUMKA_UNDER_EMULATOR)
/* Under ulimit -v (RLIMIT_AS) and ulimit -d (RLIMIT_DATA), in a child:
   what is left below the limit, within what the child itself uses. */
TEST(PlatformMemory, LimitsOfTheProcessCount) {
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const double before = platform_available_memory();
      struct rlimit r;
      getrlimit(resource, &r);
      /* 300 MB beyond what the child has mapped now */
      FILE *fp = fopen("/proc/self/status", "r");
      char line[256];
      double used = 0.0;
      const char *format = resource == RLIMIT_AS ? "VmSize: %lf" : "VmData: %lf";
      while (fp && fgets(line, sizeof line, fp))
        if (sscanf(line, format, &used) == 1) break;
      if (fp) fclose(fp);
      r.rlim_cur = (rlim_t)(used * 1024.0 + 300e6);
      if (setrlimit(resource, &r) != 0) _exit(3);
      const double after = platform_available_memory();
      const bool ok = after < 310e6 && after > 250e6 && after <= before;
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (resource == RLIMIT_AS ? "RLIMIT_AS" : "RLIMIT_DATA");
  }
}
#endif

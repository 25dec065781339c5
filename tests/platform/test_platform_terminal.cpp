/*
 * The progress line's terminal: only a terminal under /dev/ is opened, and
 * whatever else a caller's path leads to is left exactly as it was, both by
 * platform_open_terminal and by the progress line that uses it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "gw_progress.h"
#include "platform_terminal.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/* A scratch folder with a file of known content, a link to it, a pipe and
   a folder, removed afterwards. */
struct Scratch {
  std::string dir, file, link, fifo, sub;
  const std::string content = "precious data\n";
  Scratch() {
    char tmpl[] = "/tmp/zumka_terminal_XXXXXX";
    dir = mkdtemp(tmpl);
    file = dir + "/file";
    link = dir + "/link";
    fifo = dir + "/fifo";
    sub = dir + "/sub";
    std::ofstream(file) << content;
    EXPECT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(mkdir(sub.c_str(), 0700), 0);
  }
  ~Scratch() {
    for (const std::string &p : {file, link, fifo, dir + "/new"}) unlink(p.c_str());
    rmdir(sub.c_str());
    rmdir(dir.c_str());
  }
};

/* Every path that is no terminal gives null and leaves what it names as it
   was: nothing created, truncated or written, no wait on a pipe. */
TEST(PlatformTerminal, AnythingButATerminalIsLeftAlone) {
  Scratch s;
  const std::string up = "/dev/.." + s.dir;
  const std::string paths[] = {
      up + "/file",                 /* out of /dev/ through ".." */
      "/dev/../" + s.dir + "/link", /* and a link to the file */
      s.file,                       /* the file itself */
      s.link,
      up + "/fifo", /* a pipe nobody reads: no wait */
      up + "/sub",  /* a folder */
      up + "/new",  /* nothing there: nothing made */
      "/dev/null",  /* a character device that is no terminal */
      "/dev/zero",
      "/dev/",
      "/dev/no-such-device",
      "",
  };
  for (const std::string &p : paths) {
    FILE *fp = platform_open_terminal(p.c_str());
    EXPECT_EQ(fp, nullptr) << p;
    if (fp) fclose(fp);
    EXPECT_EQ(read_all(s.file), s.content) << p;
  }
  struct stat st;
  EXPECT_NE(stat((s.dir + "/new").c_str(), &st), 0) << "no file was made";
  EXPECT_EQ(platform_open_terminal(nullptr), nullptr);
}

/* A terminal is opened and what is written reaches it. */
TEST(PlatformTerminal, ATerminalIsOpened) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal here";
  const char *name = ptsname(master);
  ASSERT_NE(name, nullptr);
  FILE *fp = platform_open_terminal(name);
  ASSERT_NE(fp, nullptr) << name;
  fputs("hello", fp);
  fflush(fp);
  char buf[16] = {0};
  EXPECT_GT(read(master, buf, sizeof buf - 1), 0);
  EXPECT_NE(std::string(buf).find("hello"), std::string::npos) << buf;
  fclose(fp);
  close(master);
}

/* The progress line to a path that leads out of /dev/ draws plain lines
   and leaves the file there as it was. */
TEST(PlatformTerminal, ProgressLineDoesNotWriteThroughAHostilePath) {
  Scratch s;
  const std::string hostile = "/dev/.." + s.file;
  ASSERT_EQ(gw_progress_set("run", hostile.c_str()), 0) << "a /dev/ path is taken";
  gw_progress_begin();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  gw_progress_update(nullptr, 0.1); /* half a second in, a long run: drawn */
  gw_progress_finish(1);
  EXPECT_EQ(read_all(s.file), s.content);
}

#else

TEST(PlatformTerminal, NoTerminalDevicesOnWindows) {
  EXPECT_EQ(platform_open_terminal("/dev/tty"), nullptr);
  EXPECT_EQ(platform_open_terminal("CON"), nullptr);
}

#endif

} /* namespace */

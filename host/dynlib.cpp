/* dynlib.h for POSIX systems (dlopen) and for Windows (LoadLibrary). */
#include "dynlib.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zhost {

#if defined(_WIN32)

// Opens shared libraries, looks up symbols and closes them through one set of functions, with the
// Windows or POSIX half chosen at compile time.
const char *const kPluginSuffix = ".dll";

void *dynlib_open(const std::string &path, std::string *error) {
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) {
    char msg[512] = {0};
    // Read at once, because a later system call may overwrite the thread's last error code.
    const DWORD code = GetLastError();
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        0, msg, sizeof msg - 1, nullptr))
      snprintf(msg, sizeof msg, "error %lu", (unsigned long)code);
    *error = msg;
  }
  return (void *)h;
}

void *dynlib_symbol(void *handle, const char *name) {
  return (void *)GetProcAddress((HMODULE)handle, name);
}

void dynlib_close(void *handle) { FreeLibrary((HMODULE)handle); }

#else

const char *const kPluginSuffix = ".so";

void *dynlib_open(const std::string &path, std::string *error) {
  // RTLD_NOW makes an unresolved function fail here with a reason, not at its first call;
  // RTLD_LOCAL keeps each plug-in's mexFunction out of the symbol lookup of libraries loaded
  // later.
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) *error = dlerror();
  return h;
}

void *dynlib_symbol(void *handle, const char *name) { return dlsym(handle, name); }

void dynlib_close(void *handle) { dlclose(handle); }

#endif

} /* namespace zhost */

/*
 * Loading a shared library and finding a symbol in it: dlopen on POSIX
 * systems, LoadLibrary on Windows.
 */
#ifndef ZUMKA_DYNLIB_H
#define ZUMKA_DYNLIB_H

#include <string>

namespace zhost {

/* The file name suffix of a plug-in on this system (".so", ".dll"). */
extern const char *const kPluginSuffix;

/* A handle, or null with *error set to the system's reason. */
void *dynlib_open(const std::string &path, std::string *error);
void *dynlib_symbol(void *handle, const char *name);
void dynlib_close(void *handle);

} /* namespace zhost */

#endif

/* Shared by the LPSD tests: the plug-ins, window structures, bit comparison. */
#ifndef ZUMKA_TESTS_LPSD_UTIL_H
#define ZUMKA_TESTS_LPSD_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zhost.h"

namespace lpsd_test {

inline const zhost::Plugin &core() {
  static zhost::Plugin p("zumka_lpsd_core");
  return p;
}
inline const zhost::Plugin &specwin_plugin() {
  static zhost::Plugin p("zumka_specwin");
  return p;
}

/* A call that must leave the host clean, whatever its outcome. */
inline zhost::CallResult clean_call(const zhost::Plugin &p, int nlhs,
                                    const std::vector<const mxArray *> &in) {
  zhost::CallResult r = p.call(nlhs, in);
  EXPECT_EQ(r.arrays_leaked, 0u);
  EXPECT_EQ(r.bad_frees, 0u);
  EXPECT_FALSE(r.inputs_modified);
  EXPECT_TRUE(r.exception.empty()) << r.exception;
  return r;
}

/* The structure zumka_specwin returns for (name, nfft[, psll]). */
inline zhost::Array specwin_struct(const std::string &name, double nfft, const double *psll) {
  zhost::Array n = zhost::str(name), len = zhost::num(nfft);
  zhost::Array lev = zhost::num(psll ? *psll : 0.0);
  std::vector<const mxArray *> in = {n.get(), len.get()};
  if (psll) in.push_back(lev.get());
  zhost::CallResult r = specwin_plugin().call(1, in);
  EXPECT_TRUE(r.ok) << r.error;
  if (!r.ok) return zhost::Array();
  return std::move(r.outputs[0]);
}

/* An 11-field window structure made by hand (names nobody's generator
   makes): only name and psll matter to the core. */
inline zhost::Array hand_struct(const std::string &name, double psll, size_t nfields = 11) {
  std::vector<std::string> fields = {"name", "alpha", "psll", "rov",  "nenbw", "w3db",
                                     "flatness", "ws", "ws2", "nfft", "win"};
  while (fields.size() < nfields) fields.push_back("extra" + std::to_string(fields.size()));
  fields.resize(nfields);
  zhost::Array s = zhost::struct_array(1, 1, fields);
  for (size_t i = 0; i < nfields; ++i) {
    if (fields[i] == "name")
      zhost::set_field(s.get(), 0, "name", zhost::str(name));
    else if (fields[i] == "psll")
      zhost::set_field(s.get(), 0, "psll", zhost::num(psll));
    else
      zhost::set_field(s.get(), 0, fields[i], zhost::num(0.0));
  }
  return s;
}

inline uint64_t bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  return u;
}

/* Index of the first element whose bits differ, or -1. */
inline long first_difference(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (bits(a[i]) != bits(b[i])) return long(i);
  return -1;
}

}  // namespace lpsd_test

#endif

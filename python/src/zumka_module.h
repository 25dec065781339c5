/* What the extension's files share: errors, storage, the Ctrl-C poll. */
#ifndef ZUMKA_PY_MODULE_H
#define ZUMKA_PY_MODULE_H

#include <pybind11/pybind11.h>

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>

#include "lpsd.h"

/* hidden, as pybind11's own types are (the extension exports its init alone) */
namespace zumka_py __attribute__((visibility("hidden"))) {

  /* A refusal: ZumkaError in Python, its text "zumka:<function>:<what>: ...". */
  struct zumka_error : std::runtime_error {
    zumka_error(const std::string &id, const std::string &msg);
  };

  /* An allocation refused: MemoryError in Python with the same text. */
  struct memory_error : std::runtime_error {
    memory_error(const std::string &id, const std::string &msg);
  };

  /* Working storage, taken before the work starts, freed on every path. */
  struct storage {
    void *p;
    size_t n;
    storage(size_t bytes, const char *who);
    ~storage();
    storage(const storage &) = delete;
    storage &operator=(const storage &) = delete;
  };

  /* A numpy array of n doubles, or memory_error naming `who`. */
  pybind11::array_t<double> new_array(size_t n, const std::string &who);

  /* Ctrl-C while a library works with the GIL released: the library calls
   the poll from this (the calling) thread, which takes the GIL to ask. */
  struct poll_state {
    int interrupted;
  };
  lpsd_poll make_poll(poll_state * s);
  [[noreturn]] void raise_interrupt();

  /* The outputs of an estimate (lpsd_run's or a stream's): `per` values of
   S and Sxx (and their imaginary parts unless real), nf of the others,
   allocated at once; `out` points into them; dict() hands them over. */
  struct results {
    pybind11::array_t<double> S, Sxx, S_im, Sxx_im, enbw, nav, gain, tone;
    lpsd_outputs out;
    bool real;
    results(size_t per, size_t nf, bool real_parts, const std::string &who);
    pybind11::dict dict() const;
  };

  /* The set_window request of a window name and level, as the cores take
   it from a window structure (the level truncated). */
  void window_code(const std::string &name, double psll, int32_t *wintype, double *level);

  /* Threads: 0 or less, every available CPU. */
  int32_t threads_of(int32_t n);

  void register_stream(pybind11::module_ & m);
  void register_filters(pybind11::module_ & m);

}  // namespace zumka_py

#endif

# Top-level driver.  CMake builds the libraries, the standalone plug-ins, the
# tests and the benchmarks; Octave's mkoctfile builds the plug-ins users load.
#
#   make          everything that can be built here
#   make octave   the Octave plug-ins into build/octave/
#   make check    the main build's tests (C++, Octave, Python cross-checks)
#   make test     every test: check, then the sanitizer build, valgrind and
#                 the fuzzers (bounded time)
#   make demo     build the plug-ins and run examples/demo.m in octave-cli,
#                 then the Python module and examples/demo.py
#   make python   the Python module zumka into build/python/site (pip from
#                 the tree, Debian's meson-python and pybind11)
#   make dist     the Octave package build/dist/zumka-<version>.tar.gz
#   make deps     install the Debian packages that are missing
#   make sanitize the C++ tests under AddressSanitizer and UBSan (build-asan/)
#   make tsan     the C++ tests under ThreadSanitizer (build-tsan/)
#   make cross-test  aarch64 (qemu-user) and Windows (MinGW-w64, wine)
#                 cross builds and their C++ tests (build-aarch64/, build-mingw/)
#   make emu-test the bit-exact C++ tests with the extended-precision
#                 products emulated (build-emu/)
#   make bench    run the benchmarks (the C++ ones, then zumka_lpsd against
#                 pwelch and scipy's welch)

BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
EMU_BUILD ?= build-emu
# The bit-exact test programs (window library, LPSD, filters) and the
# plug-ins they load.
EMU_TESTS := test_extended test_specwin_lib test_specwin_gateway test_lpsd test_iir_lib
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure octave python check test demo dist sanitize tsan emu-test cross-test fuzz bench clean

all: configure
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash tools/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

octave: configure
	cmake --build $(BUILD) --target octave

check: all
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test: check sanitize tsan emu-test cross-test fuzz

demo: octave python
	mkdir -p $(BUILD)/demo
	octave-cli --no-history --no-gui --norc -q --eval "addpath('$(CURDIR)/toolbox', '$(abspath $(BUILD))/octave'); run('$(CURDIR)/examples/demo.m')"
	PYTHONPATH=$(abspath $(BUILD))/python/site /usr/bin/python3 examples/demo.py

python: deps
	rm -rf $(BUILD)/python/site
	/usr/bin/python3 -m pip install --quiet --no-build-isolation --no-deps --no-index \
	  --target $(BUILD)/python/site .

dist:
	bash tools/make-dist.sh $(BUILD)/dist

sanitize: deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZUMKA_SANITIZE=ON -DZUMKA_BENCH=OFF -DZUMKA_OCTAVE=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS)

# The C++ tests under ThreadSanitizer (the valgrind runs are left out: the
# two tools do not combine).
tsan: deps
	@test -f $(TSAN_BUILD)/CMakeCache.txt || cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZUMKA_TSAN=ON -DZUMKA_BENCH=OFF -DZUMKA_OCTAVE=OFF
	cmake --build $(TSAN_BUILD) -j$(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j$(JOBS) -LE valgrind

emu-test: deps
	@test -f $(EMU_BUILD)/CMakeCache.txt || cmake -S . -B $(EMU_BUILD) -DCMAKE_BUILD_TYPE=Release -DZUMKA_EMULATE_EXTENDED=ON -DZUMKA_BENCH=OFF -DZUMKA_OCTAVE=OFF
	cmake --build $(EMU_BUILD) -j$(JOBS) --target $(EMU_TESTS)
	@set -e; for t in $(EMU_TESTS); do \
	  p=$$(find $(EMU_BUILD)/tests -name $$t -type f -perm -u+x); \
	  echo "== $$p"; $$p --gtest_brief=1; done

cross-test: all
	JOBS=$(JOBS) NATIVE_BUILD=$(BUILD) bash tools/cross-test.sh

fuzz: deps
	@if [ -x fuzz/run.sh ]; then bash fuzz/run.sh; else echo "no fuzzers"; fi

# The C++ benchmarks, then zumka_lpsd against Octave's pwelch and scipy's
# welch (bench/lpsd_octave/peers.m; PEERS_QUICK=1 leaves out 1e8 samples).
bench: all
	@for b in $(BUILD)/bench/*/bench_*; do echo "== $$b"; $$b; done
	@echo "== bench/lpsd_octave/peers.m"
	@if command -v octave-cli >/dev/null 2>&1; then \
	  octave-cli --no-history --norc -q --eval "addpath('$(CURDIR)/toolbox', '$(abspath $(BUILD))/octave'); run('$(CURDIR)/bench/lpsd_octave/peers.m')"; \
	else echo "skipped: octave-cli not found (tools/install-deps.sh installs octave)"; fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(EMU_BUILD) build-aarch64 build-mingw

# Top-level driver.  CMake builds the libraries, the standalone plug-ins, the
# tests and the benchmarks; Octave's mkoctfile builds the plug-ins users load.
#
#   make          everything that can be built here
#   make octave   the Octave plug-ins into build/octave/
#   make test     every test (C++, Octave, Python cross-checks)
#   make demo     build the plug-ins and run examples/demo.m in octave-cli
#   make deps     install the Debian packages that are missing
#   make sanitize the C++ tests under AddressSanitizer and UBSan (build-asan/)
#   make bench    run the benchmarks

BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure octave test demo sanitize bench clean

all: configure
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash tools/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

octave: configure
	cmake --build $(BUILD) --target octave

test: all
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: octave
	mkdir -p $(BUILD)/demo
	octave-cli --no-gui -q --eval "addpath('toolbox', '$(BUILD)/octave'); run('examples/demo.m')"

sanitize: deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZUMKA_SANITIZE=ON -DZUMKA_BENCH=OFF -DZUMKA_OCTAVE=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS)

bench: all
	@for b in $(BUILD)/bench/*/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# Thin driver over CMake; the build lives in build/.
BUILD := build
CMAKE_FLAGS ?=
# Ninja where it is installed, else CMake's default generator.
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja)

.PHONY: all build test demo clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j 2

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2

# Updates a demo setup file that the project makes itself, then lists it.
# Only the tool and the demo maker are built for it; `make test` builds the
# rest.
demo: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j 2 --target twtune make_demo_setup
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo/TW
	@$(BUILD)/make_demo_setup $(BUILD)/demo/TW/SETUP.TW
	@echo '--- twtune =LogFile:c:\tw.log +Limited_Answer =RetryDelay:10  (TW=TW)'
	@cd $(BUILD)/demo && TW=TW ../twtune =LogFile:c:\\tw.log +Limited_Answer =RetryDelay:10
	@echo '--- twtune  (list mode, answered through a pipe)'
	@cd $(BUILD)/demo && yes '' | TW=TW ../twtune

# The whole-process cost of an update run beside the floor program's: system
# calls (counted by strace, installed here where it is missing) and wall
# time, with instruction and memory ceilings (bench/run_bench.py, which also
# needs valgrind).
.PHONY: bench
bench: build
	@command -v strace >/dev/null || bash tools/install_packages.sh strace
	python3 bench/run_bench.py $(BUILD)

# The whole test suite, tool included, built with AddressSanitizer and UBSan in
# build-asan; any report fails the test that met it.  LeakSanitizer cannot run
# where tracing is not allowed (under a debugger, in some containers): the
# built tool is asked first, and leaks are then left unchecked, with a note.
.PHONY: test-sanitize
ASAN_BUILD := build-asan
SANITIZER_OPTIONS := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWTUNE_SANITIZE=ON

test-sanitize: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j 2
	@leaks=1; \
	if ASAN_OPTIONS=detect_leaks=1 $(ASAN_BUILD)/twtune </dev/null 2>&1 | grep -q 'LeakSanitizer has encountered a fatal error'; then \
	    echo "note: LeakSanitizer cannot run here; leaks are not checked"; leaks=0; \
	fi; \
	ASAN_OPTIONS=abort_on_error=1:detect_leaks=$$leaks $(SANITIZER_OPTIONS) \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure -j 2

# libFuzzer targets built with Clang in build-fuzz, each run FUZZ_SECONDS on a
# scratch copy of its seeds in fuzz/corpus; any finding fails.
.PHONY: fuzz
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60

$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTWTUNE_FUZZ=ON -DTWTUNE_TESTS=OFF

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) --target fuzzers -j 2
	bash fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Linux on other processors, for `make cross` and `make package`: ARCH is
# aarch64 (or arm64), armhf or s390x.  Each is cross-built with Debian's
# g++-<triple> by cmake/toolchains/<triple>.cmake, and what was built runs
# under qemu-user.  Given on the command line only: an ARCH in the
# environment (some shells export one) is not taken.
ARCH :=
CROSS_ARCH_aarch64 := aarch64
CROSS_ARCH_arm64 := aarch64
CROSS_ARCH_armhf := armhf
CROSS_ARCH_s390x := s390x
CROSS_ARCH = $(CROSS_ARCH_$(ARCH))
CROSS_TRIPLE_aarch64 := aarch64-linux-gnu
CROSS_TRIPLE_armhf := arm-linux-gnueabihf
CROSS_TRIPLE_s390x := s390x-linux-gnu
DEB_ARCH_aarch64 := arm64
DEB_ARCH_armhf := armhf
DEB_ARCH_s390x := s390x
CROSS_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(CROSS_TRIPLE_$(CROSS_ARCH)).cmake
CHECK_ARCH = @test -n "$(CROSS_ARCH)" || { echo "ARCH=$(ARCH): give aarch64 (or arm64), armhf or s390x" >&2; exit 2; }

# The Debian package of a release build, made in its own build directory:
# build-pkg/twtune_<version>_<arch>.deb, or with ARCH for another processor
# build-pkg-<debian arch>/twtune_<version>_<debian arch>.deb.  Debian expects
# the C library linked dynamically; the C++ runtime is linked in, which
# spares loading it.
.PHONY: package
PKG_BUILD = $(if $(ARCH),build-pkg-$(DEB_ARCH_$(CROSS_ARCH)),build-pkg)
package:
	$(if $(ARCH),$(CHECK_ARCH))
	cmake -S . -B $(PKG_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTWTUNE_TESTS=OFF \
	    -DTWTUNE_STATIC=OFF -DTWTUNE_STATIC_CXX_RUNTIME=ON \
	    $(if $(ARCH),$(if $(wildcard $(PKG_BUILD)/CMakeCache.txt),,$(CROSS_TOOLCHAIN)))
	cmake --build $(PKG_BUILD) -j 2 --target package

# The tool and every test cross-built in build-cross-<ARCH>, the tests run
# under qemu-user (.ci/legs/45-cross.sh installs the cross compilers, qemu-user
# and GoogleTest's sources).  Tests that cannot work under qemu-user are
# skipped with their reason.
.PHONY: cross
CROSS_BUILD = build-cross-$(CROSS_ARCH)
CROSS_CTEST_FLAGS ?=
cross:
	$(CHECK_ARCH)
	@test -f $(CROSS_BUILD)/CMakeCache.txt || \
	    cmake -S . -B $(CROSS_BUILD) $(GENERATOR) $(CROSS_TOOLCHAIN) -DTWTUNE_STATIC_CXX_RUNTIME=ON
	cmake --build $(CROSS_BUILD) -j 2
	ctest --test-dir $(CROSS_BUILD) --output-on-failure -j 2 $(CROSS_CTEST_FLAGS)

# The Windows tool cross-built with mingw-w64 in build-win, and its unit and
# end-to-end tests run under wine (.ci/legs/40-windows.sh installs both).
.PHONY: windows
WIN_BUILD := build-win

$(WIN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(WIN_BUILD) $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake

WIN_CTEST_FLAGS ?=
windows: $(WIN_BUILD)/CMakeCache.txt
	cmake --build $(WIN_BUILD) -j 2
	ctest --test-dir $(WIN_BUILD) --output-on-failure -j 2 $(WIN_CTEST_FLAGS)

# The Windows installer and archive, from a release build of the tool
# cross-built with mingw-w64 in build-msi: build-msi/twtune-<version>-x64.msi
# (made with wixl and msibuild, which packaging/windows/make_msi.sh installs
# where they are missing) and build-msi/twtune-<version>-x64.zip.
.PHONY: msi
msi:
	bash packaging/windows/make_msi.sh build-msi

# The Ansible collection twtune.setup (ansible/) as the tarball that
# ansible-galaxy installs: build/ansible/twtune-setup-<version>.tar.gz.
.PHONY: ansible
ansible:
	ansible-galaxy collection build --force --output-path $(BUILD)/ansible ansible/ansible_collections/twtune/setup

clean:
	rm -rf $(BUILD)

# Front door: the README's commands. Each build type has its own folder.
JOBS ?= $(shell nproc)
CMAKE ?= cmake
# cmake --build runs make again below this one; its "Entering directory" lines say nothing here.
MAKEFLAGS += --no-print-directory

.PHONY: all test test-portable bench demo fuzz fuzz-ci package clean tsan skipped-suites

all:
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DVEX_TESTS=OFF
	$(CMAKE) --build build -j $(JOBS)

# make test and CI treat warnings as errors; make, make bench and make package do not.
test:
	$(CMAKE) -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DVEX_SANITIZE=ON -DVEX_TESTS=ON -DVEX_WERROR=ON
	$(CMAKE) --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)
	@$(MAKE) skipped-suites BUILD=build/asan
	@if [ -n "$$CI" ]; then $(MAKE) fuzz-ci; fi

# The same tests on the build that keeps to the plain POSIX forms of the Linux-only calls.
test-portable:
	$(CMAKE) -S . -B build/portable -DCMAKE_BUILD_TYPE=Debug -DVEX_SANITIZE=ON -DVEX_TESTS=ON -DVEX_WERROR=ON -DVEX_PORTABLE=ON
	$(CMAKE) --build build/portable -j $(JOBS)
	cd build/portable && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)
	@$(MAKE) skipped-suites BUILD=build/portable

# The suites that the configure step of BUILD left out for want of their tools, one line
# each with the command that installs them, as the last lines of a test run; CI runs
# every suite, so there a suite left out fails the run.
BUILD ?= build/asan
skipped-suites:
	@if [ -s $(BUILD)/skipped-suites.txt ]; then \
	  cat $(BUILD)/skipped-suites.txt; \
	  if [ -n "$$CI" ]; then echo "make: CI runs every suite: the tools of those above are missing (bash .ci/deps --all)" >&2; exit 1; fi; \
	fi

bench:
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVEX_TESTS=OFF -DVEX_BENCH=ON
	$(CMAKE) --build build/bench -j $(JOBS)
	bash bench/run.sh build/bench

demo: all
	bash tools/demo.sh build

FUZZ_SECONDS ?= 60
fuzz:
	$(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVEX_TESTS=OFF -DVEX_FUZZ=ON
	$(CMAKE) --build build/fuzz -j $(JOBS)
	bash fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# CI also runs every fuzz target for a short while (30 s each, side by side).
fuzz-ci:
	$(CMAKE) -S . -B build/fuzz-ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVEX_TESTS=OFF -DVEX_WERROR=ON \
	  -DVEX_FUZZ=ON -DVEX_FUZZ_IN_TESTS=ON -DVEX_FUZZ_TEST_SECONDS=30
	$(CMAKE) --build build/fuzz-ci -j $(JOBS)
	cd build/fuzz-ci && ctest -L fuzz --output-on-failure -j $(JOBS)

# ThreadSanitizer, in build/tsan (it cannot share a build with AddressSanitizer): the
# test programs of the units that start threads (system, database, reports), a data
# race or a lock-order inversion failing the test it happens in (the other programs
# are not built, and ctest leaves their tests and the end-to-end suites out). CI runs
# it too.
TSAN_TESTS := test_system test_terminal test_database test_reports
tsan:
	$(CMAKE) -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DVEX_TESTS=ON -DVEX_WERROR=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	$(CMAKE) --build build/tsan -j $(JOBS) --target $(TSAN_TESTS)
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -E '_NOT_BUILT$$|^e2e[.]'

# A Debian package of the Release programs, their man pages, bash completion and documents,
# in build/package; compiled with Debian's hardening flags (fortified calls, relocations
# read-only and bound at start), and stripped as Debian strips.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	$(CMAKE) -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DVEX_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" -DCMAKE_STRIP=$(CURDIR)/cmake/package-strip.sh
	$(CMAKE) --build build/package -j $(JOBS)
	cd build/package && cpack -G DEB

clean:
	rm -rf build

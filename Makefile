# `make run` and `make test`: both install what is missing, then build with CMake on every core:
# `make run` only the program and what it needs, `make test` everything. (Where make itself is
# missing, `scripts/install-deps run` installs it first: the README's first lines.)
# Build types, folders and test filters live in CMakePresets.json; BUILD only moves the main
# build folder elsewhere (the default preset's, build/, unless given), PRESET picks the preset
# `make build` and `make test` use (ci: as CI builds, warnings as errors and the benchmarks),
# CTEST_ARGS goes to ctest (`make test CTEST_ARGS="-L install"`).
BUILD ?= build
PRESET ?= default
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_ARGS ?=
ARGS ?=
PREFIX ?= /usr/local

# CMake's own make runs below this one; its "Entering directory" lines are only noise here.
MAKEFLAGS += --no-print-directory

# What to run again once the packages are there, for install-deps' advice when it cannot install.
AGAIN = make $(or $(MAKECMDGOALS),all)

.PHONY: all help deps deps-run deps-package deps-dos build build-run run test dos test-san install package screenshots fuzz bench clean format web serve-web

# Plain `make` builds the program, as `make run` does, without starting it.
all: build-run

help:
	@echo 'make              the program, as make run builds it, without starting it'
	@echo 'make run          build the program and start it (ARGS="--adapter mda" to pass options)'
	@echo 'make test         build everything and run every test (PRESET=ci as CI does)'
	@echo 'make test-san     the unit, program and terminal tests under ASan and UBSan'
	@echo 'make fuzz         every fuzz target for about a minute in all (FUZZ_SECONDS)'
	@echo 'make bench        every benchmark on a Release build, then a table against the targets'
	@echo 'make format       clang-format every C++ file in place'
	@echo 'make install      the program, its manual page, desktop entry and icon under PREFIX'
	@echo 'make package      the Debian package, written into the build folder'
	@echo 'make dos          TELSKAR.COM for the PC itself and TELSKAR.IMG, its boot floppy, into $(BUILD)/dos/'
	@echo 'make screenshots  the README'"'"'s pictures of each screen, into docs/'
	@echo 'make web          the browser build: a static site in $(WEB_BUILD)/site/, one-file $(WEB_BUILD)/telskar.html'
	@echo 'make serve-web    the browser build, served on 127.0.0.1:$(WEB_PORT)'
	@echo 'make deps         install what the tests and CI need (deps-run: only what running needs)'
	@echo 'make clean        remove every build folder'
	@echo 'CI: .ci/run; the style gates alone: scripts/check-style'

# Everything the tests and CI need; deps-run only what building and running the program needs.
deps:
	@scripts/install-deps --again "$(AGAIN)" test
deps-run:
	@scripts/install-deps --again "$(AGAIN)" run
deps-package:
	@scripts/install-deps --again "$(AGAIN)" package
deps-dos:
	@scripts/install-deps --again "$(AGAIN)" dos

build: deps
	@cmake --preset $(PRESET) -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# The program alone. A build folder made here first has no tests (there is no GoogleTest yet);
# one that already has them keeps them, so that `make run` and `make test` never undo each other.
# An existing folder is configured again only for new CMAKE_FLAGS (CMake itself notices changed
# CMake files), so that `sudo make install` writes nothing into it as root.
build-run: deps-run
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  echo "Configuring the build in $(BUILD)/"; \
	  cmake --preset program -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; \
	elif [ -n "$(CMAKE_FLAGS)" ]; then \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; \
	fi
	@cmake --build $(BUILD) -j$(JOBS) --target telskar

run: build-run
	@$(BUILD)/shell/telskar $(ARGS)

test: build
	@ctest --preset $(PRESET) --test-dir $(BUILD) -j$(JOBS) $(CTEST_ARGS)

# The unit, program and terminal tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer: the terminal's end-to-end cases run the sanitized telskar in tmux.
# (The window's cases stay with the plain build: SDL and its drivers are not built for ASan.)
test-san: deps
	@cmake --preset sanitize $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset sanitize -j$(JOBS)
	@ctest --preset sanitize -j$(JOBS) $(CTEST_ARGS)

# The program (stripped), its manual page, desktop entry and icon under PREFIX (DESTDIR stages,
# as usual).
install: build-run
	@cmake --install $(BUILD) --prefix $(PREFIX) --strip

# TELSKAR.COM for the PC itself and TELSKAR.IMG, the floppy that boots it, into $(BUILD)/dos/
# (both sizes printed); REPLAY.COM and the DOSBox and QEMU tests come with `make test`
# (ctest -L dos).
dos: deps-dos
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  echo "Configuring the build in $(BUILD)/"; \
	  cmake --preset program -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; \
	else \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; \
	fi
	@cmake --build $(BUILD) -j$(JOBS) --target telskar_dos_files

# The Debian package, written into the build dir; it carries TELSKAR.COM, so the DOS tools come
# first and the build is configured again to find them.
package: deps-package build-run
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) --target package

# The README's pictures of each screen, made by the program's own renderer, into docs/.
screenshots: build
	@cmake --build $(BUILD) --target screenshots

# Every fuzz target, built with clang, for about a minute in all (FUZZ_SECONDS to change it).
fuzz: deps
	@scripts/fuzz

# Every benchmark on a Release build of its own, then a table against the targets (see
# BENCHMARKS.md). Timing-dependent, so never part of `make test`.
bench: deps
	@cmake --preset bench $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset bench -j$(JOBS)
	@python3 bench/run_all.py build-bench $(BENCH_ARGS)

# The program for the browser, built with emscripten: a static site in build-web/site/
# (index.html and the files it loads), and a try-out server for it on 127.0.0.1.
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
web:
	@scripts/install-deps --again "$(AGAIN)" web
	@scripts/build-web . $(WEB_BUILD)
	@echo "The site is in $(WEB_BUILD)/site/ (make serve-web to try it), the page in one file in $(WEB_BUILD)/telskar.html"

serve-web: web
	@echo "TELSKAR at http://127.0.0.1:$(WEB_PORT)/index.html (Ctrl+C stops the server)"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)/site

clean:
	rm -rf $(BUILD) build-san build-bench build-no-window build-clang build-fuzz $(WEB_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing,
# then build with CMake on every core.
BUILD ?= build
SAN_BUILD ?= build-san
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=
PREFIX ?= /usr/local

.PHONY: all deps build run test test-san install package screenshots fuzz bench clean format web serve-web

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@$(BUILD)/shell/telskar $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The unit, program and terminal tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer: the terminal's end-to-end cases run the sanitized telskar in tmux.
# (The window's cases stay with the plain build: SDL and its drivers are not built for ASan.)
test-san: deps
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTELSKAR_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SAN_BUILD) -j$(JOBS)
	@cd $(SAN_BUILD) && ctest --output-on-failure -j$(JOBS) -LE window

# The program, its manual page, desktop entry and icon under PREFIX (DESTDIR stages, as usual).
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, written into the build dir.
package: build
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
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTELSKAR_BENCH=ON -DTELSKAR_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS)
	@python3 bench/run_all.py $(BENCH_BUILD) $(BENCH_ARGS)

# The program for the browser, built with emscripten: a static site in build-web/site/
# (index.html and the files it loads), and a try-out server for it on 127.0.0.1.
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
web: deps
	@scripts/build-web . $(WEB_BUILD)
	@echo "The site is in $(WEB_BUILD)/site/ (make serve-web to try it)"

serve-web: web
	@echo "TELSKAR at http://127.0.0.1:$(WEB_PORT)/index.html (Ctrl+C stops the server)"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)/site

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) build-fuzz $(WEB_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

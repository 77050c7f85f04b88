# Two commands: `make run` builds and starts the demo, `make test` builds and
# runs every test. Both install what is missing first.
#
# `make test` is, in order: `unit` (the normal build and its tests), `sanitize`
# (the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer),
# `fuzz` (the PCX reader's and the image reader's fuzzers, FUZZ_SECONDS each),
# `lint` (clang-format, clang-tidy, cppcheck), `package-test` (the Debian
# package), `web-test` (the web page in a real browser), `arm64-test` (the
# arm64 build under emulation) and `windows-test` (the Windows build under
# Wine). Each can be run alone.
#
# Every build is a preset of CMakePresets.json (cmake --list-presets), each
# in a folder of its own: native in build/, and sanitize, fuzz, windows,
# arm64 and web in build-NAME/. ctest --preset NAME runs a build's tests.
BUILD = build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 120
SOURCES = $(shell git ls-files '*.cpp' '*.c' '*.h')
# What the Linux build compiles, for clang-tidy (the Windows-only and
# web-only files are not).
TIDY_SOURCES = $(filter-out src/shell/startupfailure_windows.cpp src/shell/framewait_web.cpp \
	src/render/lightpath_exactsum.cpp tests/windows/%.cpp web/%.cpp %_windows.cpp %_web.cpp,$(filter %.cpp,$(SOURCES)))
# cppcheck reads C++ only; the web layer is mostly JavaScript.
CPPCHECK_SOURCES = $(filter-out src/shell/framewait_web.cpp web/convertpicture.cpp,$(SOURCES))

.PHONY: run test build compile unit windows windows-zip windows-test arm64 arm64-test sanitize fuzz lint package package-test web serve \
	web-test bench format previews screenshot clean

# The demo moves its light one step a presented frame, with no timer. On a
# desktop the compatibility layer's vsync paces that at one step a screen
# refresh; a value the user set (0: unpaced) is kept. The classic SDL 1.2
# library has no vsync and ignores it.
SDL12COMPAT_SYNC_TO_VBLANK ?= 1

# The launcher from the build, as a user runs it installed: the default
# picture, the window scaled to fit the screen, and its own word, before SDL
# says anything, when there is no display.
run: build
	@cd $(BUILD) && SDL12COMPAT_SYNC_TO_VBLANK=$(SDL12COMPAT_SYNC_TO_VBLANK) ./qev-demo

build:
	scripts/install-deps.sh
	$(MAKE) --no-print-directory compile

compile:
	cmake --preset native
	cmake --build --preset native

test: unit sanitize fuzz lint package-test web-test arm64-test windows-test

unit:
	scripts/install-deps.sh --test
	$(MAKE) --no-print-directory compile
	ctest --preset native -j $(JOBS)

# The Windows programs (the demo, the launcher and the picture tool),
# cross-built with MinGW-w64 into build-windows/, with the download a
# Windows user runs, build-windows/qev_demo-windows.zip. They link SDL 1.2
# and the picture tool's decoders built from Debian's source packages into
# build-windows-deps/ (once: a clean build keeps them); the picture is drawn
# by the Windows picture tool under Wine. windows-test runs the tests under
# Wine, the picture tool's against the native build's.
WINDOWS_DEPS = build-windows-deps
windows: build
	scripts/install-deps.sh --windows
	scripts/build-sdl-windows.sh $(WINDOWS_DEPS)
	scripts/build-decoders-windows.sh $(WINDOWS_DEPS)
	cmake --preset windows
	cmake --build --preset windows

windows-zip: windows

windows-test: windows
	scripts/install-deps.sh --test
	ctest --preset windows -j $(JOBS)

sanitize:
	scripts/install-deps.sh --test
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize -j $(JOBS)

# Each fuzzer runs FUZZ_SECONDS from its committed seeds, keeping what it
# finds in build-fuzz/; a crash, a failed check or a hang fails the run and
# leaves the input in build-fuzz/findings/.
fuzz:
	scripts/install-deps.sh --test
	cmake --preset fuzz -DQEV_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build --preset fuzz
	ctest --preset fuzz -j 2

# readdir is safe here: each folder is read by one thread (readdir_r is
# deprecated).
lint: compile
	clang-format --dry-run --Werror $(SOURCES)
	clang-tidy -p $(BUILD) --quiet $(TIDY_SOURCES)
	cppcheck --error-exitcode=1 --quiet --inline-suppr --std=c++17 --language=c++ \
	    --library=googletest --library=posix --enable=warning,performance,portability \
	    --suppress=readdirCalled -D__x86_64__ -I src -I src/heightmap -I tools/picture -I tools/heightmap -I tools/common $(CPPCHECK_SOURCES)

# The arm64 build, cross-built into build-arm64/ with the arm64 development
# packages (multiarch): the programs and build-arm64/qev-demo_VERSION_arm64.deb,
# whose dependencies dpkg-shlibdeps finds among the arm64 libraries. What the
# build runs of its own (drawing the picture and the icons) runs under
# qemu-aarch64, and so do the tests of arm64-test.
arm64:
	scripts/install-deps.sh --arm64
	cmake --preset arm64
	cmake --build --preset arm64
	cpack --preset arm64

# The renderer's suites and the real program as a black box, built for arm64
# and run under qemu-aarch64 (emulated speed means nothing: no timing here).
arm64-test: arm64
	ctest --preset arm64 -j $(JOBS)
	tests/package_arm64_test.sh build-arm64 $(BUILD)

# The Debian package, build/qev-demo_VERSION_ARCH.deb, made by CPack from
# the install step; dpkg-shlibdeps finds what it depends on.
package:
	scripts/install-deps.sh --package
	$(MAKE) --no-print-directory compile
	cpack --preset native

# lintian on it, its file list, and as root an install, a run and a removal.
package-test: package
	scripts/install-deps.sh --test
	tests/package_test.sh $(BUILD) $(BUILD)/testkit/libqev_sdlhook.so

# The web page, build-web/qev_demo.html, from the same sources through
# Debian's Emscripten; its picture is the one the native build drew.
WEB_PORT ?= 8000

web: build
	scripts/install-deps.sh --web
	cmake --preset web
	cmake --build --preset web

# A page must come over HTTP, not from a file: serves the page's own files at
# WEB_PORT, on this machine only unless HOST is given on make's command line
# (make serve HOST=0.0.0.0 for a phone on the same network; a HOST that
# merely lies in the environment is not taken). A built page is brought up
# to date and served at once; only the first time is the whole web build made.
SERVE_HOST = $(if $(filter command line,$(origin HOST)),$(HOST),127.0.0.1)
serve:
	@[ -f build-web/build.ninja ] || $(MAKE) --no-print-directory web
	@cmake --build --preset web >/dev/null
	@python3 scripts/serve-web.py build-web $(WEB_PORT) '$(SERVE_HOST)'

# The page in headless Chromium, against the native renderer's frame (the
# web build's test).
web-test: web
	scripts/install-deps.sh --test
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	ctest --preset web

# The speed tables of docs/HACKING.md, from one run of both benchmarks on
# this machine: the pass alone (shade_bench), then the real program's frame
# loop (program_bench, pinned to one CPU). Builds what they need; runs no tests.
bench:
	scripts/install-deps.sh --test
	cmake --preset native
	cmake --build --preset native --target shade_bench program_bench
	$(BUILD)/shade_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	    --benchmark_out_format=json --benchmark_out=$(BUILD)/shade_bench.json >/dev/null
	$(BUILD)/program_bench > $(BUILD)/program_bench.json
	python3 bench/table.py $(BUILD)/shade_bench.json $(BUILD)/program_bench.json

format:
	clang-format -i $(SOURCES)

# Refreshes the README's preview picture and animation, made by the picture
# tool from the default picture.
previews: build
	$(BUILD)/qev_heightmap preview --frame 61 $(BUILD)/share/qev/qev.pcx docs/preview.png
	$(BUILD)/qev_heightmap preview --frames 1..126 --step 2 $(BUILD)/share/qev/qev.pcx docs/animation.gif

# Refreshes the README's screenshot from the real-window test.
screenshot: unit
	cp $(BUILD)/screenshot.png docs/screenshot.png

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-web build-arm64 build-windows

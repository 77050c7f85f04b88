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

.PHONY: run test build compile unit windows windows-zip windows-test arm64 arm64-test sanitize fuzz lint package package-test web serve \
	web-test bench format previews screenshot clean

# The demo moves its light one step a presented frame, with no timer. On a
# desktop the compatibility layer's vsync paces that at one step a screen
# refresh; a value the user set (0: unpaced) is kept. The classic SDL 1.2
# library has no vsync and ignores it.
SDL12COMPAT_SYNC_TO_VBLANK ?= 1

# The launcher from the build, as a user runs it installed: the default
# picture, the window scaled to fit the screen, and its own word, before SDL
# says anything, when there is no display. Builds only what it starts (the
# run build preset).
run:
	scripts/install-deps.sh
	cmake --preset native
	cmake --build --preset run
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
# cross-built with MinGW-w64 into build-windows/; windows-zip adds the
# download a Windows user runs, build-windows/qev_demo-windows.zip, made by
# CPack (cpack --preset windows). They link SDL 1.2 and the picture tool's
# decoders, which the configure step builds from Debian's source packages
# into build-windows-deps/ (once: a clean build keeps them); the picture is
# drawn by the Windows picture tool under Wine. windows-test runs the tests
# under Wine, the picture tool's against the native build's, which they make
# first (the host build preset).
windows:
	scripts/install-deps.sh --windows
	cmake --preset windows
	cmake --build --preset windows

windows-zip: windows
	cpack --preset windows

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

# clang-format over every C and C++ file git tracks, and clang-tidy and
# cppcheck on just what each of the native, sanitizer, Windows, arm64 and web
# builds compiles, as its compiler sees it (the lint-NAME test presets,
# scripts/lint.sh). A build's compile_commands.json comes with its configure
# step, so that is all lint makes of each.
lint:
	scripts/install-deps.sh --test
	scripts/install-deps.sh --arm64
	cmake --preset native
	cmake --preset sanitize
	cmake --preset windows
	cmake --preset arm64
	cmake --preset web
	ctest --preset lint-native
	ctest --preset lint-sanitize
	ctest --preset lint-windows
	ctest --preset lint-arm64
	ctest --preset lint-web

# The arm64 build, cross-built into build-arm64/ with the arm64 development
# packages (multiarch): the programs and build-arm64/qev-demo_VERSION_arm64.deb,
# whose dependencies dpkg-shlibdeps finds among the arm64 libraries. What the
# build runs of its own (drawing the picture and the icons) runs under
# qemu-aarch64, and so do the tests of arm64-test, with the package's (its
# architecture, dependencies and files, against the native package's).
arm64:
	scripts/install-deps.sh --arm64
	cmake --preset arm64
	cmake --build --preset arm64
	cpack --preset arm64

# The renderer's suites and the real program as a black box, built for arm64
# and run under qemu-aarch64 (emulated speed means nothing: no timing here).
arm64-test: arm64
	ctest --preset arm64 -j $(JOBS)

# The Debian package, build/qev-demo_VERSION_ARCH.deb, made by CPack from
# the install step; dpkg-shlibdeps finds what it depends on.
package:
	scripts/install-deps.sh --package
	$(MAKE) --no-print-directory compile
	cpack --preset native

# lintian on it, its file list, and as root an install, a run and a removal:
# the package test preset, which makes the package first.
package-test:
	scripts/install-deps.sh --test
	$(MAKE) --no-print-directory compile
	ctest --preset package

# The web page, build-web/qev_demo.html, from the same sources through
# Debian's Emscripten; its picture is the one the native build draws, which
# it makes first (the host build preset).
WEB_PORT ?= 8000

web:
	scripts/install-deps.sh --web
	cmake --preset web
	cmake --build --preset web

# A page must come over HTTP, not from a file: serves the page's own files at
# WEB_PORT, on this machine only unless HOST is typed on this make's own
# command line (make serve HOST=0.0.0.0 for a phone on the same network). A
# HOST in the environment is not taken, nor one in MAKEFLAGS or GNUMAKEFLAGS
# (from a parent make, a profile, a CI job), which make counts as its command
# line's too: the HOST= among make's own arguments (/proc/PID/cmdline, PID
# the make that runs $(shell)) must be the one make took. A built page is
# brought up to date and served at once; only the first time is the whole
# web build made.
TYPED_HOST = $(lastword $(shell tr '\0' '\n' </proc/$$PPID/cmdline 2>/dev/null | sed -n 's/^HOST=//p'))
SERVE_HOST = $(if $(and $(filter command line,$(origin HOST)),$(filter $(TYPED_HOST),$(HOST))),$(HOST),127.0.0.1)
serve:
	@[ -f build-web/build.ninja ] || $(MAKE) --no-print-directory web
	@cmake --build --preset web >/dev/null
	@python3 scripts/serve-web.py build-web $(WEB_PORT) '$(SERVE_HOST)'

# The page in headless Chromium, against the native renderer's frame (the
# web build's test; its first installs puppeteer-core into the build).
web-test: web
	scripts/install-deps.sh --test
	ctest --preset web

# The speed tables of docs/HACKING.md, from one run of the benchmarks on
# this machine: the native build's bench target (bench/CMakeLists.txt), which
# builds what they need, natively and in the web build, and runs no tests.
# The cost of watching also runs the whole page, in Chromium, and the
# Windows download under Wine, which are made first.
bench:
	scripts/install-deps.sh --test
	scripts/install-deps.sh --windows
	cmake --preset native
	cmake --preset web
	cmake --build --preset web
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	cmake --preset windows
	cmake --build --preset windows
	cpack --preset windows
	cmake --build --preset bench

format:
	scripts/lint.sh reformat .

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

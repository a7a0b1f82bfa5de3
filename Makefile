# The everyday commands of the Tessamo desktop shell. `make run` and `make test` set up what
# they need on a Debian 12 machine (apt-get, with sudo when not root) and then build.

SHELL := /bin/bash
.DEFAULT_GOAL := help

BUILD ?= build
DEV_BUILD ?= $(BUILD)/dev
JOBS ?= $(shell nproc)
PYTHON ?= python3
# The port of the local stand-in site: the demo, the end-to-end tests and tessamo-local agree.
LOCAL_PORT ?= 18431
CMAKE_ARGS ?=

NEEDS_DISPLAY = if [[ -z "$$DISPLAY" && -z "$$WAYLAND_DISPLAY" ]]; then \
	  echo "make $@ needs a graphical session (no DISPLAY set)$(1)" >&2; exit 1; fi

# Configure a build tree: $(1) folder, $(2) extra cmake arguments. Ninja only for a new tree,
# so a tree made with another generator is reconfigured, not refused.
define configure
cmake -S . -B $(1) $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja) $(2) $(CMAKE_ARGS)
endef

BUILD_ARGS = -DTESSAMO_WERROR=ON -DTESSAMO_LOCAL_SITE_URL=http://127.0.0.1:$(LOCAL_PORT)/

# The Windows build: cross-compiled with MinGW-w64, its tests run under Wine.
WINDOWS_BUILD ?= build-windows

.PHONY: help check-port deps build build-local run dev shots test test-wm bench fuzz format format-check clean package
.PHONY: deps-windows build-windows test-windows

help:
	@echo "make run     install what is missing, build, serve the demo site and run the shell on it"
	@echo "make test    install, build, run every test (unit, ASan+UBSan, end to end) through CTest"
	@echo "make test-wm the quick window under openbox, xfwm4, mutter and KWin only"
	@echo "make shots   screenshots of the shell on the demo site under Xvfb: $(BUILD)/shots/*.png"
	@echo "make bench   run the benchmarks; $(BUILD)/bench/summary.json and a table"
	@echo "make package the Debian package $(BUILD)/tessamo_0.1.0_amd64.deb (site: CMAKE_ARGS=-DTESSAMO_SITE_URL=...)"
	@echo "make dev     development build showing http://localhost:5180/ ($(DEV_BUILD)/tessamo)"
	@echo "make test-windows  cross-build for Windows into $(WINDOWS_BUILD)/ and run its unit tests under Wine"
	@echo "make fuzz    the URL parser's and the bridge message reader's fuzzers, 10 minutes each"
	@echo "make build | deps | format | format-check | clean"

deps:
	@bash scripts/install-deps.sh

build: deps
	$(call configure,$(BUILD),$(BUILD_ARGS))
	cmake --build $(BUILD) -j $(JOBS)

# Only what the demo needs, so the first `make run` does not wait for the test builds.
build-local: deps
	$(call configure,$(BUILD),$(BUILD_ARGS))
	cmake --build $(BUILD) -j $(JOBS) --target tessamo-local

# The program and what the package holds besides it; cpack installs them into the package.
package: deps
	$(call configure,$(BUILD),$(BUILD_ARGS))
	cmake --build $(BUILD) -j $(JOBS) --target tessamo platform-webext tessamo_package_files
	cd $(BUILD) && cpack --config CPackConfig.cmake

run:
	@$(call NEEDS_DISPLAY,; try make shots)
	@$(PYTHON) scripts/check_port.py $(LOCAL_PORT) run
	@$(MAKE) --no-print-directory build-local
	$(PYTHON) scripts/run_demo.py --binary $(BUILD)/tessamo-local --port $(LOCAL_PORT)

dev:
	@$(call NEEDS_DISPLAY,)
	@$(MAKE) --no-print-directory deps
	$(call configure,$(DEV_BUILD),-DTESSAMO_DEV=ON -DTESSAMO_WERROR=ON -DBUILD_TESTING=OFF -DTESSAMO_BENCH=OFF -DTESSAMO_SANITIZER_TESTS=OFF)
	cmake --build $(DEV_BUILD) -j $(JOBS) --target tessamo
	$(DEV_BUILD)/tessamo

shots: build-local
	$(PYTHON) scripts/shots.py --binary $(BUILD)/tessamo-local --port $(LOCAL_PORT) --out $(BUILD)/shots

# The port is checked before the long build and again just before the tests bind it.
test: check-port build format-check
	@$(PYTHON) scripts/check_port.py $(LOCAL_PORT) test
	ctest --test-dir $(BUILD) -LE bench --output-on-failure -j $(JOBS)

check-port:
	@$(PYTHON) scripts/check_port.py $(LOCAL_PORT) test

# The quick window under each window manager alone (make test runs it as well).
test-wm: build
	ctest --test-dir $(BUILD) -R '^e2e\.test_window_managers$$' --output-on-failure

bench: build
	ctest --test-dir $(BUILD) -L bench --output-on-failure
	$(PYTHON) bench/summarize.py $(BUILD)/bench

# The URL parser's fuzzer with the differential run against Node, then the bridge message
# reader's fuzzer: 10 minutes each.
fuzz: deps
	bash platform/url/fuzz/run.sh
	bash platform/core/bridge/fuzz/run.sh

FORMATTED = git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.cc' '*.h' '*.hpp'

format:
	$(FORMATTED) | xargs -0 -r clang-format -i

# Every C++ file as `make format` leaves it; CI runs this as part of `make test`.
format-check: deps
	$(FORMATTED) | xargs -0 -r clang-format --dry-run --Werror

# MinGW-w64, Wine, and (once per machine, in a cache that `make clean` keeps) ICU, GoogleTest
# and a Wine prefix; then the build tree's own copy of the prefix.
deps-windows:
	@bash scripts/install-deps.sh --windows
	bash scripts/windows/deps.sh $(WINDOWS_BUILD)

build-windows: deps-windows
	cmake -S . -B $(WINDOWS_BUILD) $(if $(wildcard $(WINDOWS_BUILD)/CMakeCache.txt),,-G Ninja) \
	  -C $(WINDOWS_BUILD)/windows-deps.cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DTESSAMO_WERROR=ON
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Every unit test under wine64; the few that need a desktop (label `display`) get an Xvfb
# display, shared by the run.
test-windows: build-windows
	bash scripts/windows/with-xvfb.sh $(WINDOWS_BUILD) \
	  ctest --test-dir $(WINDOWS_BUILD) -L unit --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)

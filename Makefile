# Vexa Compressor: `make` sets up, builds the plug-in and vexa-render, installs the plug-in into
# ~/.vst3 and runs the demo; `make test` sets up, builds everything and runs every test.
# `make` also installs the factory presets into ~/.vst3/presets/QuillfenPlugins/Vexa Compressor.
# `make install` installs into PREFIX (default /usr/local; DESTDIR is honoured);
# `make package` builds the Debian package vexa-compressor_<version>_<arch>.deb in build/package.
# `make package-arm64` cross-builds the same package for 64-bit ARM Linux in build-arm64/package.
# `make artwork` rebuilds the artwork generator and redraws resources/*.png and the contact sheet.

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
JOBS       ?= 2
VST3_DIR   ?= $(HOME)/.vst3
PREFIX     ?= /usr/local
# What `make` needs: the plug-in, the render tool and the demo signal. Tests, benchmarks and the
# other tools are built by the targets that use them (build-all for the tests).
APP_TARGETS = VexaCompressor_VST3 vexa-render vexa-demo-signal vexa-factory-presets
BUNDLE_NAME = Vexa Compressor.vst3
BUNDLE      = $(BUILD_DIR)/VexaCompressor_artefacts/$(BUILD_TYPE)/VST3/$(BUNDLE_NAME)
# The user's presets folder for the plug-in, where VST3 hosts on Linux look first.
PRESET_DIR ?= $(VST3_DIR)/presets/QuillfenPlugins/Vexa Compressor

.PHONY: all setup setup-build configure build build-all install install-user package run test test-release test-sanitize test-asan test-tsan fuzz-build fuzz test-fuzz artwork plots bench clean configure-arm64 build-arm64 test-arm64 package-arm64

# JUCE builds its helper tool (juceaide) inside the configure step with a plain `cmake --build`:
# this lets that build use every job too.
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)

# Build directories are generated for Ninja, which keeps every job busy across targets (make's
# generator waits for a library's targets before compiling what uses them); a directory generated
# for another generator before keeps it. Usage: $(call cmake_configure,DIR,FLAGS).
GENERATOR ?= Ninja
cmake_configure = gen=$$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$(1)/CMakeCache.txt" 2>/dev/null); \
	cmake -G "$${gen:-$(GENERATOR)}" -S . -B $(1) $(2) > $(1).configure.log 2>&1 \
	  || { cat $(1).configure.log; exit 1; }

# ccache: paths inside the checkout are hashed relative to it, so every clone shares the cache.
export CCACHE_BASEDIR   := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Release, two sanitizer builds and the fuzz build each compile JUCE: room for all of them.
export CCACHE_MAXSIZE   ?= 20G

# Sanitizer builds live in their own directories; they build the plug-in and the tests only.
SANITIZER_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_BUILD_TOOLS=OFF
export ASAN_OPTIONS  ?= detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
# JUCE 8.0.6's message-manager lock leaves its entry mutex held on the message thread (see
# tests/tsan.supp), which overflows ThreadSanitizer's lock-order detector; data races are still checked.
export TSAN_OPTIONS  ?= halt_on_error=1:detect_deadlocks=0:suppressions=$(CURDIR)/tests/tsan.supp

all: run

# What `make`, `make install` and `make package` need; `setup` adds what the tests need.
setup-build:
	@./scripts/install-deps.sh --build

setup:
	@./scripts/install-deps.sh

configure: setup-build
	@$(call cmake_configure,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE))

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target $(APP_TARGETS)

build-all: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

# For the user who builds: the plug-in into ~/.vst3, where Linux DAWs look, and the factory
# presets into ~/.vst3/presets/QuillfenPlugins/Vexa Compressor (presets of the same names are
# replaced, the user's own are left alone).
install-user: build
	@mkdir -p "$(VST3_DIR)" "$(PRESET_DIR)"
	@rm -rf "$(VST3_DIR)/$(BUNDLE_NAME)"
	@cp -R "$(BUNDLE)" "$(VST3_DIR)/"
	@cp "$(BUILD_DIR)"/presets/*.vstpreset "$(PRESET_DIR)/"
	@echo "Installed $(VST3_DIR)/$(BUNDLE_NAME)"
	@echo "Installed the factory presets into $(PRESET_DIR)"

# System-wide, for distributions without the package: PREFIX/lib/vst3, PREFIX/bin, PREFIX/share
# (the factory presets in PREFIX/share/vst3/presets).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

package: build
	cd $(BUILD_DIR) && cpack -G DEB --config CPackConfig.cmake
	@ls $(BUILD_DIR)/package/*.deb

run: install-user
	@./scripts/demo.sh "$(BUILD_DIR)" "$(VST3_DIR)/$(BUNDLE_NAME)"

# Every test: the Release build's, then the arm64 cross build's under emulation, then the same
# under AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded ones under ThreadSanitizer,
# then a short pass of the fuzz targets.
test: test-release test-arm64 test-sanitize test-fuzz

test-release: setup build-all
	cd $(BUILD_DIR) && ctest --output-on-failure -j1

test-sanitize: test-asan test-tsan

# The cross build for 64-bit ARM Linux: Debian's aarch64 cross compiler and :arm64 libraries, its
# programs run under qemu-user (cmake/toolchains/aarch64-linux-gnu.cmake). It builds the plug-in,
# vexa-render and the unit tests; test-arm64 runs the unit tests under the emulator, renders the
# demo through both builds and compares the files byte for byte, and checks the arm64 package.
ARM64_DIR     ?= build-arm64
ARM64_TARGETS  = $(APP_TARGETS) vexa_unit_tests
ARM64_FLAGS    = -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
                 -DVEXA_NATIVE_BUILD_DIR=$(abspath $(BUILD_DIR))

configure-arm64: setup
	@$(call cmake_configure,$(ARM64_DIR),$(ARM64_FLAGS))

build-arm64: configure-arm64
	cmake --build $(ARM64_DIR) -j$(JOBS) --target $(ARM64_TARGETS)

test-arm64: build build-arm64
	cd $(ARM64_DIR) && ctest --output-on-failure -j$(JOBS) -L "unit|arm64"

package-arm64: configure-arm64
	cmake --build $(ARM64_DIR) -j$(JOBS) --target $(APP_TARGETS)
	cd $(ARM64_DIR) && cpack -G DEB --config CPackConfig.cmake
	@ls $(ARM64_DIR)/package/*.deb

test-asan: setup
	@$(call cmake_configure,build-asan,$(SANITIZER_FLAGS) -DVEXA_SANITIZE=address)
	cmake --build build-asan -j$(JOBS)
	cd build-asan && VEXA_TORTURE_QUICK=1 ctest --output-on-failure -j1 -L "unit|host|torture"

test-tsan: setup
	@$(call cmake_configure,build-tsan,$(SANITIZER_FLAGS) -DVEXA_SANITIZE=thread)
	cmake --build build-tsan -j$(JOBS)
	cd build-tsan && VEXA_TORTURE_QUICK=1 ctest --output-on-failure -j1 -L "host|torture"

# Coverage-guided fuzzing (libFuzzer, clang, AddressSanitizer + UndefinedBehaviorSanitizer) in its
# own build, which builds the plug-in's shared code and the fuzz targets only. `make fuzz` runs each
# target for FUZZ_SECONDS; `make test-fuzz` (part of `make test`) runs each for 30 s on the
# committed corpus and regression inputs, writing nothing into the repository.
FUZZ_SECONDS ?= 600
FUZZ_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_BUILD_TOOLS=OFF -DVEXA_BUILD_TESTS=OFF -DVEXA_SANITIZE=fuzz

fuzz-build: setup
	@export CC=clang CXX=clang++; $(call cmake_configure,build-fuzz,$(FUZZ_FLAGS))
	cmake --build build-fuzz -j$(JOBS) --target vexa_fuzz_state vexa_fuzz_render_args vexa_fuzz_bundle_state

fuzz: fuzz-build
	./scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	./scripts/fuzz.sh build-fuzz 30 --short

artwork: setup configure
	cmake --build $(BUILD_DIR) --target vexa-artwork -j$(JOBS)
	$(BUILD_DIR)/tools/artwork/vexa-artwork resources docs/artwork-contact-sheet.png

# Measures CPU cost: the engine against its mandated arithmetic, and the built plug-in side by
# side with the compressors Debian ships as LV2 (installed if missing).
bench: configure
	@JOBS=$(JOBS) ./scripts/bench.sh "$(BUILD_DIR)"

# Redraws the behaviour plots in docs/ from the installed plug-in.
plots: setup install-user
	cmake --build $(BUILD_DIR) --target vexa-plots -j$(JOBS)
	$(BUILD_DIR)/tools/plots/vexa-plots --plugin "$(VST3_DIR)/$(BUNDLE_NAME)" docs

clean:
	rm -rf $(BUILD_DIR) $(ARM64_DIR) build-asan build-tsan build-fuzz *.configure.log

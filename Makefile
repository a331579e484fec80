# Build for engine-testing frameworks:
#   make -j4 EXE=path CXX=compiler
# builds the engine (the plain Release build) and places it at `path` (default
# ./ostrel).
#   make pgo ...   the profile-guided build instead: an instrumented build of
# the bench runs a short bench as training, the engine is then rebuilt with the
# recorded profile, and the rebuilt bench must count the same nodes as the
# training run; it fails where the compiler cannot do this. Measured against the
# plain build it gained nothing that stood out of the noise, hence not the
# default.
EXE ?= ostrel
BUILD_DIR ?= build-make-$(notdir $(CXX))
# Training run: the bench to this depth (a few seconds).
TRAIN_DEPTH ?= 9
# Further CMake settings, e.g. CMAKE_ARGS=-DOSTREL_LTO=OFF
CMAKE_ARGS ?=

BUILD := $(abspath $(BUILD_DIR))
PGO_DIR := $(BUILD)/pgo
CMAKE_COMMON = -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX) -DBUILD_TESTING=OFF $(CMAKE_ARGS)
IS_CLANG := $(shell $(CXX) --version 2>/dev/null | grep -qi clang && echo yes)
# Clang writes raw profiles that llvm-profdata merges (its versioned name first).
PROFDATA := $(firstword $(shell command -v llvm-profdata-$(shell $(CXX) -dumpversion 2>/dev/null | cut -d. -f1) \
	llvm-profdata 2>/dev/null))

.PHONY: all plain pgo configure fresh-settings clean

all: plain

# CMake keeps every -D setting in the build folder's cache, so a setting given
# once would stay for later calls without it. The folder remembers the
# CMAKE_ARGS of its last configure and starts from an empty cache when they
# change.
fresh-settings:
	@mkdir -p $(BUILD_DIR)
	@if [ "$$(cat $(BUILD_DIR)/make-cmake-args 2>/dev/null)" != '$(CMAKE_ARGS)' ]; then \
		rm -f $(BUILD_DIR)/CMakeCache.txt; printf '%s\n' '$(CMAKE_ARGS)' > $(BUILD_DIR)/make-cmake-args; fi

# The plain build's configure step alone.
configure: fresh-settings
	cmake $(CMAKE_COMMON) -DOSTREL_PGO= -DOSTREL_EXE=$(abspath $(EXE))

plain: configure
	+cmake --build $(BUILD_DIR) --target ostrel

pgo: fresh-settings
	printf 'int main() { return 0; }\n' | $(CXX) -fprofile-generate -x c++ - -o $(BUILD_DIR)/pgo-probe
	cmake $(CMAKE_COMMON) -DOSTREL_PGO=generate -DOSTREL_PGO_DIR=$(PGO_DIR) -DOSTREL_EXE=
	rm -rf $(PGO_DIR)
	+cmake --build $(BUILD_DIR) --target ostrel-bench
	$(BUILD_DIR)/ostrel-bench $(TRAIN_DEPTH) > $(BUILD_DIR)/pgo-training.txt
ifeq ($(IS_CLANG),yes)
	test -n "$(PROFDATA)"
	$(PROFDATA) merge -output=$(PGO_DIR)/default.profdata $(PGO_DIR)/*.profraw
endif
	cmake $(CMAKE_COMMON) -DOSTREL_PGO=use -DOSTREL_PGO_DIR=$(PGO_DIR) -DOSTREL_EXE=$(abspath $(EXE))
	+cmake --build $(BUILD_DIR) --target ostrel ostrel-bench
	$(BUILD_DIR)/ostrel-bench $(TRAIN_DEPTH) > $(BUILD_DIR)/pgo-check.txt
	@if [ "$$(tail -n 1 $(BUILD_DIR)/pgo-training.txt | awk '{print $$1}')" != \
	      "$$(tail -n 1 $(BUILD_DIR)/pgo-check.txt | awk '{print $$1}')" ]; then \
		echo "*** the profile-guided bench counts other nodes than the training run"; exit 1; fi
	@echo "profile-guided build: $$(tail -n 1 $(BUILD_DIR)/pgo-check.txt)"

clean:
	rm -rf $(BUILD_DIR)

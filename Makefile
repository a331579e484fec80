# Thin wrapper around CMake for engine-testing frameworks:
#   make -j EXE=path CXX=compiler
# builds the engine (Release) and places it at `path` (default ./ostrel).
EXE ?= ostrel
BUILD_DIR ?= build-make-$(notdir $(CXX))

.PHONY: all clean

all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX) \
		-DBUILD_TESTING=OFF -DOSTREL_EXE=$(abspath $(EXE))
	cmake --build $(BUILD_DIR) --target ostrel

clean:
	rm -rf $(BUILD_DIR)

# The two commands of the README.
BUILD ?= build
# The undefined-behaviour build (CORVANE_UBSAN) of test-ubsan.
UBSAN_BUILD ?= build-ubsan
CMAKE_FLAGS ?= -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

.PHONY: setup configure build check-format check-layers check-tidy test test-ubsan demo solver-compare clean

setup:
	./scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$$(nproc)

check-format: setup
	./scripts/check-format.sh

check-layers:
	./scripts/check-layers.sh

# clang-tidy over the project's sources (needs the configured build's compile_commands.json).
check-tidy: configure
	BUILD=$(BUILD) ./scripts/check-tidy.sh

# The suite, then clang-tidy over the project's sources, then the unit tests of the undefined-behaviour build.
test: check-format check-layers build
	ctest --test-dir $(BUILD) -j$$(nproc) --output-on-failure
	BUILD=$(BUILD) ./scripts/check-tidy.sh
	$(MAKE) test-ubsan

# The unit tests (GoogleTest) of a build that traps on undefined behaviour.
test-ubsan: setup
	cmake -S . -B $(UBSAN_BUILD) $(CMAKE_FLAGS) -DCORVANE_UBSAN=ON
	cmake --build $(UBSAN_BUILD) -j$$(nproc) --target unit_tests
	ctest --test-dir $(UBSAN_BUILD) -j$$(nproc) -L unit --output-on-failure

demo: build
	./scripts/demo.sh $(BUILD)

solver-compare: configure
	./scripts/setup.sh --compare
	./bench/solver_compare.py $(BUILD)

clean:
	rm -rf $(BUILD) $(UBSAN_BUILD)

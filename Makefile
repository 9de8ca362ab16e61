# The two set-up commands of the README: `make run` and `make test`. The project's own builds
# treat warnings as errors; a plain cmake configure (an install, a package) does not.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
BUILD_TYPE ?= RelWithDebInfo
GENERATOR ?= Ninja
ARGS ?=

.PHONY: all deps configure build run test test-asan bench format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DORLAVEC_WERROR=ON

build: configure
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/src/orlavec $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
		-DORLAVEC_SANITIZE=ON -DORLAVEC_BUILD_BENCH=OFF -DORLAVEC_WERROR=ON
	cmake --build $(ASAN_DIR)
	ctest --test-dir $(ASAN_DIR) --output-on-failure

bench: build
	for b in $(BUILD_DIR)/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)

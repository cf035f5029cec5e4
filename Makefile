# Thin entry points; the build itself is CMake.
BUILD ?= build
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build run test sanitize fuzz-smoke ci clean

deps:
	@./scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Smooths the bundled sample layers.
run: build
	@./scripts/run-sample.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --no-tests=error --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DCURVISTA_SANITIZE=ON -DCURVISTA_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && ctest --no-tests=error --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS (60) from its seeds; clang build.
FUZZ_SECONDS ?= 60
fuzz-smoke: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCURVISTA_FUZZ=ON \
	  -DCURVISTA_GUI=OFF -DCURVISTA_BENCH=OFF -DCURVISTA_TESTS=OFF $(FUZZ_CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/smoke.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)

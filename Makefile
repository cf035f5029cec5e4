# Thin entry points; the build itself is CMake.
BUILD ?= build
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps deps-run build run test sanitize-build sanitize fuzz-build fuzz-smoke ci clean

# Everything the tests, benchmarks and checks need; deps-run only what
# building and running the programs needs.
deps:
	@./scripts/install-deps.sh test

deps-run:
	@./scripts/install-deps.sh run

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCURVISTA_TESTS=ON -DCURVISTA_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Opens the window on a sample layer (or, with no display, smooths the
# bundled sample layers). A build folder configured before keeps its
# options; a new one is made without the tests and benchmarks, whose
# packages running does not need.
run: deps-run
	@if [ -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null; \
	else \
	  cmake -S . -B $(BUILD) -G Ninja -DCURVISTA_TESTS=OFF -DCURVISTA_BENCH=OFF $(CMAKE_FLAGS) >/dev/null; \
	fi
	@cmake --build $(BUILD) -j $(JOBS)
	@./scripts/run-sample.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --no-tests=error --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer;
# the benchmarks are built there too (not run), so that their code is
# compiled and checked the same way. Line tables are all the sanitizers'
# reports need of the debug information, and they build faster.
sanitize-build: deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DCURVISTA_SANITIZE=ON -DCURVISTA_BENCH=ON \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)

sanitize: sanitize-build
	@cd $(SAN_BUILD) && ctest --no-tests=error --output-on-failure -j $(JOBS)

# Every libFuzzer target for FUZZ_SECONDS (60) from its seeds, FUZZ_JOBS
# (one per core) at once; clang build.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
fuzz-build: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCURVISTA_FUZZ=ON \
	  -DCURVISTA_GUI=OFF -DCURVISTA_BENCH=OFF -DCURVISTA_TESTS=OFF $(FUZZ_CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all

fuzz-smoke: fuzz-build
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) ./fuzz/smoke.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)

# Thin front door over the CMake presets. Every target installs what it needs first.
.PHONY: deps build run test bench bench-live evaluate fuzz clean

# Seconds each fuzz target runs for (FUZZ_RUNS=N stops it earlier after N inputs).
FUZZ_SECONDS ?= 300

deps:
	@./scripts/install-deps.sh

build: deps
	@echo "[build] cmake --preset release && cmake --build --preset release"
	@cmake --preset release >/dev/null
	@cmake --build --preset release

run: build
	@echo "[run] build/quorvel"
	@./build/quorvel

test: build
	@echo "[test] ctest --preset release"
	@ctest --preset release

bench: build
	@echo "[bench] build/bench/quorvel-bench"
	@./build/bench/quorvel-bench

bench-live: build
	@echo "[bench-live] build/quorvel-live-bench"
	@./build/quorvel-live-bench

clean:
	rm -rf build build-fuzz

fuzz:
	@echo "[fuzz] cmake --preset fuzz && cmake --build --preset fuzz, then each target for $(FUZZ_SECONDS) s"
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@./fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

evaluate: build
	@echo "[evaluate] bench/evaluate.sh build"
	@./bench/evaluate.sh build

# Thin front door over the CMake presets. Every target installs what it needs first.
.PHONY: deps bench-deps build run test deb bench bench-live bench-batch bench-trust bench-fool bench-send evaluate fuzz clean

# Seconds each fuzz target runs for (FUZZ_RUNS=N stops it earlier after N inputs).
FUZZ_SECONDS ?= 300

# The real photos the trust run makes its clips from (never copied into the project).
TRUST_PHOTOS ?= ../shared/corpus/real-photos
# The real photos bench-batch reads in bulk (read where they are, never copied).
BATCH_PHOTOS ?= $(TRUST_PHOTOS)

deps:
	@./scripts/install-deps.sh

# Google Benchmark and gnuplot: only the benchmark and the evaluation need them.
bench-deps:
	@./scripts/install-deps.sh --bench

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

# The Debian package, from the release build: build/quorvel_<version>_amd64.deb.
deb: build
	@echo "[deb] cpack -G DEB (in build/)"
	@cd build && cpack -G DEB
	@ls build/quorvel_*_amd64.deb

bench: bench-deps build
	@echo "[bench] build/bench/quorvel-bench"
	@./build/bench/quorvel-bench

bench-live: bench-deps build
	@echo "[bench-live] build/quorvel-live-bench"
	@./build/quorvel-live-bench

# Still photos in bulk: quorvel-scan (its default reading and --thorough, one job and a job per
# core) beside ZXing-C++ alone, photos per second and read rate, on the real photos and a
# generated set (BATCH_SET, written into build/).
bench-batch: build
	@echo "[bench-batch] bench/batch_bench.sh build"
	@BATCH_PHOTOS="$(BATCH_PHOTOS)" ./bench/batch_bench.sh build

bench-trust: bench-deps build
	@echo "[bench-trust] build/quorvel-live-bench --trust $(TRUST_PHOTOS)"
	@./build/quorvel-live-bench --trust "$(TRUST_PHOTOS)"

# Pictures built to fool a reader: wrong rows, reads on code-free scenes, codes logged twice.
bench-fool: build
	@echo "[bench-fool] bench/fool.sh build"
	@./bench/fool.sh build

# Reads per second through the outbox to a local broker, and the latency it adds.
bench-send: build
	@echo "[bench-send] build/bench/quorvel-outbox-bench"
	@./build/bench/quorvel-outbox-bench

fuzz:
	@./scripts/install-deps.sh --fuzz
	@echo "[fuzz] cmake --preset fuzz && cmake --build --preset fuzz, then each target for $(FUZZ_SECONDS) s"
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@./fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

evaluate: bench-deps build
	@echo "[evaluate] bench/evaluate.sh build"
	@./bench/evaluate.sh build
	@echo "[evaluate] bench/evaluate_multi.sh build"
	@./bench/evaluate_multi.sh build

# The window keeps its saved settings beside the program, in build/: they survive a clean.
clean:
	@rm -rf build-fuzz
	@if [ -f build/settings.json ]; then \
		find build -mindepth 1 -maxdepth 1 ! -name settings.json -exec rm -rf {} +; \
		echo "[clean] removed build/ but kept your saved settings: build/settings.json"; \
	else \
		rm -rf build; echo "[clean] removed build/"; \
	fi

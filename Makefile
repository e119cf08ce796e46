# Convenience front end over CMake.  `make test` runs the whole suite twice:
# a normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
RELEASE_BUILD ?= build-release
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE ?= cmake

.PHONY: all deps build asan tsan test test-normal test-asan demo bench fuzz install release docs package clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRASTKIT_WERROR=ON \
	  -DRASTKIT_FAULT_INJECTION=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS)

asan:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DRASTKIT_SANITIZE=ON -DRASTKIT_BENCH=OFF -DRASTKIT_WERROR=ON \
	  -DRASTKIT_FAULT_INJECTION=ON
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)

# ThreadSanitizer build of the shared library and the thread test, which it runs.
tsan:
	$(CMAKE) -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DRASTKIT_TSAN=ON -DRASTKIT_BENCH=OFF \
	  -DRASTKIT_WERROR=ON
	$(CMAKE) --build $(TSAN_BUILD) -j $(JOBS) --target rastkit test_faults
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R Threads

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

test: test-normal test-asan

# What a fresh machine lacks, from Debian's packages.
deps:
	./.ci/install-deps

demo: deps build
	./tools/demo.sh $(BUILD)

# Benchmarks measure a tree without the test builds' fault hook.
bench:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRASTKIT_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# libFuzzer targets, built with clang in $(FUZZ_BUILD); each runs FUZZ_SECONDS.
fuzz:
	./fuzz/run.sh . $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Installed from a tree of its own: the test builds carry the fault hook.
release:
	$(CMAKE) -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRASTKIT_TESTS=OFF \
	  -DRASTKIT_BENCH=OFF
	$(CMAKE) --build $(RELEASE_BUILD) -j $(JOBS)

install: release
	$(CMAKE) --install $(RELEASE_BUILD) --prefix $(or $(PREFIX),/usr/local)

# The HTML API reference, in $(BUILD)/html/index.html.
docs: build
	$(CMAKE) --build $(BUILD) --target docs

# A .deb and a .tar.gz of the installed tree, in $(RELEASE_BUILD): released
# files never carry the test builds' fault hook.
package: release
	cd $(RELEASE_BUILD) && cpack

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(RELEASE_BUILD) $(BENCH_BUILD)

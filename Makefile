# Convenience front end over CMake.  `make test` runs the whole suite twice:
# a normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE ?= cmake

.PHONY: all deps build asan test test-normal test-asan demo bench fuzz install docs package clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRASTKIT_WERROR=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS)

asan:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DRASTKIT_SANITIZE=ON -DRASTKIT_BENCH=OFF -DRASTKIT_WERROR=ON
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)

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

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# libFuzzer targets, built with clang in $(FUZZ_BUILD); each runs FUZZ_SECONDS.
fuzz:
	./fuzz/run.sh . $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	$(CMAKE) --install $(BUILD) --prefix $(or $(PREFIX),/usr/local)

# The HTML API reference, in $(BUILD)/html/index.html.
docs: build
	$(CMAKE) --build $(BUILD) --target docs

# A .deb and a .tar.gz of the installed tree, in $(BUILD).
package: build
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

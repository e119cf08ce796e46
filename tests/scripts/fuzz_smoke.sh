#!/bin/sh
# Smoke pass of the fuzz targets: builds them with clang in a build dir of
# their own under the given build dir, then each target replays the seed
# corpus and the kept regression inputs and fuzzes for a fixed number of
# runs from a fixed seed (fuzz/run.sh runs=N), so that a tree that passed
# once passes again, however busy the machine.  Open-ended fuzzing is
# `make fuzz`.  clang and its fuzzer runtime come from Debian's clang and
# libclang-rt-14-dev, which .ci/install-deps installs; without them the
# pass fails rather than hide.
# Arguments: source dir, build dir.
set -eu
SRC=$1
BUILD=$2
FUZZ_BUILD=$BUILD/fuzz-smoke
if ! command -v clang >/dev/null 2>&1 || ! command -v clang++ >/dev/null 2>&1; then
  echo "clang not found: install clang (./.ci/install-deps)"
  exit 1
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "clang has no libFuzzer runtime: install libclang-rt-14-dev (./.ci/install-deps)"
  exit 1
fi
mkdir -p "$FUZZ_BUILD"
FUZZ_JOBS=${FUZZ_JOBS:-4} FUZZ_SEED=${FUZZ_SEED:-1} \
  "$SRC/fuzz/run.sh" "$SRC" "$FUZZ_BUILD" "runs=${FUZZ_SMOKE_RUNS:-3000}"

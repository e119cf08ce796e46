#!/bin/sh
# Smoke pass of the fuzz targets: builds them with clang in a build dir of
# their own under the given build dir, then replays the seed corpus and the
# kept regression inputs and fuzzes each target for a few seconds.  clang and
# its fuzzer runtime come from Debian's clang and libclang-rt-14-dev, which
# .ci/install-deps installs; without them the pass fails rather than hide.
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
# Replay everything kept, then a short run of each target.
"$SRC/fuzz/run.sh" "$SRC" "$FUZZ_BUILD" 0
FUZZ_JOBS=${FUZZ_JOBS:-4} "$SRC/fuzz/run.sh" "$SRC" "$FUZZ_BUILD" "${FUZZ_SMOKE_SECONDS:-3}"

#!/bin/sh
# Builds the fuzz targets with clang and runs each one.
# Usage: fuzz/run.sh SRC BUILD BUDGET [TARGET...]
#   SRC     the source tree;  BUILD  the clang build dir (created as needed)
#   BUDGET  SECONDS: each target fuzzes that long from its growing corpus in
#             BUILD/corpus/<target> (open-ended fuzzing, `make fuzz`);
#           runs=N: the repeatable smoke pass; each target replays the seed
#             corpus and the kept regression inputs, then fuzzes from a
#             fresh corpus with the fixed seed FUZZ_SEED (default 1) until
#             N inputs have run in all, so the same tree gives the same result
#             on any machine (runs=0 only replays).
# Targets run side by side, FUZZ_JOBS at a time (default: the core count).
# Each writes what it finds to BUILD/artifacts/<target>/; the script fails
# when any target found something.
set -eu
SRC=$(cd "$1" && pwd)
BUILD=$2
BUDGET=$3
shift 3
JOBS=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
SEED=${FUZZ_SEED:-1}
TARGETS=$*

RUNS=""
case $BUDGET in
  runs=*) RUNS=${BUDGET#runs=} ;;
esac
case ${RUNS:-$BUDGET} in
  "" | *[!0-9]*) echo "run.sh: BUDGET must be SECONDS or runs=N, not '$BUDGET'" >&2; exit 2 ;;
esac
# libFuzzer reads a time of 0 as no limit at all.
if [ -z "$RUNS" ] && [ "$BUDGET" -eq 0 ]; then
  echo "run.sh: SECONDS must be above 0 (runs=0 only replays)" >&2
  exit 2
fi

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  mkdir -p "$BUILD"
  CC=clang CXX=clang++ cmake -S "$SRC" -B "$BUILD" -DRASTKIT_FUZZ=ON -DRASTKIT_TESTS=OFF \
    -DRASTKIT_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD/configure.log" 2>&1 ||
    { cat "$BUILD/configure.log"; exit 1; }
fi
cmake --build "$BUILD" --target fuzz_all -j "$JOBS" >"$BUILD/fuzz-build.log" 2>&1 ||
  { tail -40 "$BUILD/fuzz-build.log"; exit 1; }

BIN=$BUILD/fuzz
# No targets named: every one the build made (fuzz/CMakeLists.txt lists them).
if [ -z "$TARGETS" ]; then
  TARGETS=$(cd "$BIN" && for f in fuzz_*; do [ "$f" = fuzz_seed_corpus ] || echo "${f#fuzz_}"; done)
fi
rm -rf "$BUILD/seeds"
"$BIN/fuzz_seed_corpus" "$BUILD/seeds"

# Per-target options: dictionaries, and room for whole files in `read`.
extra_opts() {
  case $1 in
    read) echo "-dict=$SRC/fuzz/dict/tiff.dict -max_len=16384" ;;
    fax_*) echo "-dict=$SRC/fuzz/dict/fax.dict" ;;
  esac
}

run_one() {
  t=$1
  artifacts=$BUILD/artifacts/$t
  mkdir -p "$artifacts"
  log=$BUILD/logs/$t.log
  opts="-rss_limit_mb=2048 -artifact_prefix=$artifacts/ $(extra_opts "$t")"
  regressions=""
  [ -d "$SRC/tests/fuzz_regressions/$t" ] && regressions="$SRC/tests/fuzz_regressions/$t"
  rc=0
  if [ -n "$RUNS" ]; then
    # New inputs go to an emptied folder, and the kept ones are named in a
    # sorted list (a folder's listing order varies from one file system to
    # another), so that every pass starts alike.  What would make two passes
    # differ is left out: reloading the corpus on a clock, and compared
    # values as mutation material (they include addresses, which move from
    # run to run).  The timeout is generous, so that a busy machine does not
    # change the outcome.
    corpus=$BUILD/smoke-corpus/$t
    rm -rf "$corpus"
    mkdir -p "$corpus"
    # shellcheck disable=SC2086
    inputs=$(find "$BUILD/seeds/$t" $regressions -type f | LC_ALL=C sort | paste -sd, -)
    # shellcheck disable=SC2086
    "$BIN/fuzz_$t" $opts -timeout=120 -reload=0 -use_cmp=0 -seed="$SEED" -runs="$RUNS" \
      -print_final_stats=1 -seed_inputs="$inputs" "$corpus" >"$log" 2>&1 || rc=$?
  else
    corpus=$BUILD/corpus/$t
    mkdir -p "$corpus"
    # shellcheck disable=SC2086
    "$BIN/fuzz_$t" $opts -timeout=10 -max_total_time="$BUDGET" -print_final_stats=1 \
      "$corpus" "$BUILD/seeds/$t" $regressions >"$log" 2>&1 || rc=$?
  fi
  echo "$rc" >"$BUILD/logs/$t.rc"
}

mkdir -p "$BUILD/logs"
running=0
for t in $TARGETS; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then wait; running=0; fi
done
wait

failed=""
for t in $TARGETS; do
  stats=$(grep -E '^stat::number_of_executed_units|^#[0-9]+.*(DONE|INITED)' "$BUILD/logs/$t.log" |
    tail -1 || true)
  printf '%-12s %s\n' "$t" "$stats"
  [ "$(cat "$BUILD/logs/$t.rc")" = 0 ] || failed="$failed $t"
done
if [ -n "$failed" ]; then
  for t in $failed; do
    echo "== fuzz_$t found a fault (log: $BUILD/logs/$t.log)"
    grep -E '^==[0-9]+==ERROR|^SUMMARY|round trip of scheme|Test unit written' "$BUILD/logs/$t.log" | head -5
  done
  exit 1
fi

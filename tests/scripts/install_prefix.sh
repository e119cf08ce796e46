#!/bin/sh
# An installed tree runs wherever it lands: installed into a fresh prefix and
# then moved, the tool starts and the Tcl package loads with an empty
# environment (no LD_LIBRARY_PATH, no TCLLIBPATH).  Arguments: source dir,
# build dir.
set -eu
BUILD=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --install "$BUILD" --prefix "$WORK/first" >/dev/null
mv "$WORK/first" "$WORK/moved"
PREFIX=$WORK/moved

# A sanitized build needs its runtime preloaded into the stock tclsh.
PRELOAD=""
if readelf -d "$PREFIX"/lib*/librastkit.so.3 | grep NEEDED | grep -q libasan; then
  PRELOAD="LD_PRELOAD=$(${CC:-cc} -print-file-name=libasan.so) ASAN_OPTIONS=detect_leaks=0"
fi

out=$(cd "$WORK" && env -i "$PREFIX/bin/rastkit" sample sample.tif 2>&1) || { echo "$out"; exit 1; }
out=$(env -i "$PREFIX/bin/rastkit" info "$WORK/sample.tif" 2>&1) || { echo "$out"; exit 1; }
echo "$out" | grep -q 'Image Width' || { echo "rastkit info printed no directory:"; echo "$out"; exit 1; }

LIBDIR=$(dirname "$(ls -d "$PREFIX"/lib*/rastkit3.9.4)")
cat > "$WORK/load.tcl" <<TCL
lappend auto_path "$LIBDIR"
puts [package require rastkit]
TCL
# shellcheck disable=SC2086
out=$(env -i $PRELOAD tclsh "$WORK/load.tcl" 2>&1) || { echo "$out"; exit 1; }
[ "$out" = 3.9.4 ] || { echo "package require rastkit: $out"; exit 1; }
echo "install_prefix: ok"

#!/bin/sh
# The installed library is a Tcl package: normal and safe interpreters load
# it, and a client extension drives the library through the stubs table.
set -eu
SRC=$1
BUILD=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
LIBDIR=$(ls -d "$PREFIX"/lib*/rastkit3.9.4 | head -1)
LIB=$LIBDIR/librastkit.so.3
test -e "$LIB"

# A plain C user needs no Tcl at run time.
if readelf -d "$PREFIX"/lib*/librastkit.so.3 | grep NEEDED | grep -q tcl; then
  echo "librastkit depends on libtcl"; exit 1
fi

# (built plain, as a client would build it, with the rastkit-stub flags)
STUBFLAGS=$(PKG_CONFIG_PATH=$(ls -d "$PREFIX"/lib*/pkgconfig) pkg-config --cflags --libs rastkit-stub)
# shellcheck disable=SC2086
${CC:-cc} -std=c99 -shared -fPIC -o "$WORK/libstubclient.so" "$SRC/tests/tcl/stub_client.c" \
  $STUBFLAGS -ldl
if nm -D "$WORK/libstubclient.so" | grep -q ' U TIFF'; then
  echo "client extension links rastkit directly"; exit 1
fi

cat > "$WORK/test.tcl" <<TCL
lappend auto_path [file dirname "$LIBDIR"]
# Let Tcl's package machinery load its own helpers before the snapshot.
catch {package require rastkit_no_such_package}
set before [lsort [info commands]]
set v [package require rastkit]
if {\$v ne "3.9.4"} { error "package require gave \$v" }
if {[package provide rastkit] ne "3.9.4"} { error "package provide disagrees" }
if {[lsort [info commands]] ne \$before} { error "the load created commands" }
set s [interp create -safe]
load "$LIB" Rastkit \$s
if {[\$s eval {package provide rastkit}] ne "3.9.4"} { error "safe interpreter" }
set stubclient_file "$WORK/stub.tif"
set stubclient_library "$LIB"
load "$WORK/libstubclient.so" Stubclient
puts ok
TCL
# A sanitized library needs its runtime loaded first into the stock tclsh;
# Tcl's own allocations are not this library's leaks.
if nm -D "$LIB" 2>/dev/null | grep -q __asan_init; then
  LD_PRELOAD="$(${CC:-cc} -print-file-name=libasan.so) $(${CC:-cc} -print-file-name=libubsan.so)"
  export LD_PRELOAD ASAN_OPTIONS=detect_leaks=0
fi
out=$(tclsh "$WORK/test.tcl" 2>&1) || { echo "$out"; exit 1; }
test "$out" = ok || { echo "$out"; exit 1; }

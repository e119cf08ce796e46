#!/bin/sh
# The codec-writer interface serves a codec written outside the library:
#  - tests/external_codec (a C99 codec and its test) is configured and built
#    against a temporary `cmake --install` prefix only, through
#    find_package(rastkit); it registers, round-trips a two-page file and
#    sees a mismatched method record refused;
#  - the interface version in rastkit_codec.h is the SONAME's number;
#  - the optional codec module and its tests include no private header of
#    the library (the module's build has only include/ on its path).
# Arguments: source dir, build dir.
set -eu
SRC=$1
BUILD=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

LIB=$(find "$PREFIX" -name librastkit.so -path '*/lib*' | head -1)
[ -n "$LIB" ] || { echo "librastkit.so was not installed"; exit 1; }
LIBDIR=$(dirname "$LIB")
HEADER=$(find "$PREFIX" -name rastkit_codec.h | head -1)
[ -n "$HEADER" ] || { echo "rastkit_codec.h was not installed"; exit 1; }

# --- the interface version follows the SONAME ---
soname=$(readelf -d "$LIB" | sed -n 's/.*SONAME.*\[librastkit\.so\.\([0-9]*\)\].*/\1/p')
version=$(sed -n 's/^#define RASTKIT_CODEC_INTERFACE \([0-9]*\).*/\1/p' "$HEADER")
[ -n "$soname" ] && [ "$soname" = "$version" ] || {
  echo "RASTKIT_CODEC_INTERFACE ($version) is not the SONAME's number ($soname)"; exit 1; }

# --- no private header in the codec module or its tests ---
private=$(grep -nE '#include "(core|dir|io|codecs|rgba|tcl)/' \
  "$SRC"/extra_codecs/*.cpp "$SRC"/extra_codecs/*.h "$SRC"/tests/extra_codecs/*.cpp \
  "$SRC"/tests/extra_codecs/*.h 2>/dev/null || true)
if [ -n "$private" ]; then
  echo "the codec module includes private headers:"; echo "$private"; exit 1
fi

# A sanitized build needs the client built the same way to load it.
SAN=""
if readelf -d "$LIB" | grep NEEDED | grep -q 'libasan'; then
  SAN="-fsanitize=address,undefined -fno-sanitize-recover=all"
fi

# --- a codec outside the tree, against the installed headers only ---
cp -r "$SRC/tests/external_codec" "$WORK/codec"
cmake -S "$WORK/codec" -B "$WORK/codec/build" -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_C_FLAGS="$SAN" -DCMAKE_EXE_LINKER_FLAGS="$SAN" >"$WORK/codec.log" 2>&1 \
  && cmake --build "$WORK/codec/build" >>"$WORK/codec.log" 2>&1 \
  || { cat "$WORK/codec.log"; exit 1; }
mkdir "$WORK/files"
out=$(LD_LIBRARY_PATH=$LIBDIR "$WORK/codec/build/external_codec_test" "$WORK/files" 2>&1) \
  || { echo "$out"; exit 1; }
[ "$out" = "external codec: ok" ] || { echo "$out"; exit 1; }
echo "external_codec: ok"

#!/bin/sh
# The installed library serves a plain C99 client: the header compiles with
# -std=c99 -pedantic-errors, pkg-config and find_package(rastkit) both give
# a working build, the shared library has a SONAME and exports only public
# names, and the README's example links statically (pkg-config --static and
# the CMake static targets) with the core and with the codec module.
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
PCDIR=$(dirname "$(find "$PREFIX" -name rastkit.pc | head -1)")

# A sanitized build needs the client built the same way to load it.
SAN=""
if readelf -d "$LIB" | grep NEEDED | grep -q 'libasan'; then
  SAN="-fsanitize=address,undefined"
fi

# --- the shared object: SONAME and exported names ---
readelf -d "$LIB" | grep -q 'SONAME.*\[librastkit\.so\.3\]' || {
  echo "librastkit.so has no SONAME librastkit.so.3"; readelf -d "$LIB" | grep SONAME; exit 1; }

grep -ohE '\b[A-Za-z_][A-Za-z0-9_]*\b' "$PREFIX"/include/*.h | sort -u > "$WORK/declared"
nm -D --defined-only "$LIB" | awk '{ print $NF }' | sort -u > "$WORK/exported"
if [ -n "$SAN" ]; then  # the sanitizer's own markers for exported globals
  grep -vE '^__(odr_asan|asan|ubsan|sanitizer)' "$WORK/exported" > "$WORK/exported.own" || true
  mv "$WORK/exported.own" "$WORK/exported"
fi
bad=$(grep -vE '^(TIFF|_TIFF|Rastkit_|rastkitStubs|display_sRGB|NotConfigured)' "$WORK/exported" \
      | grep -vxF -f "$WORK/declared" || true)
if [ -n "$bad" ]; then
  echo "librastkit.so exports names that are not public:"; echo "$bad" | head -40; exit 1
fi

# --- a C99 client through pkg-config ---
cat > "$WORK/client.c" <<'C'
#include <rastkit.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    static const unsigned char littleHeader[8] = {0x49, 0x49, 0x2a, 0, 0, 0, 0, 0};
    unsigned char header[8];
    uint16_t value = 0x1234;
    TIFFHandle *tif;
    FILE *f;
    if (argc < 2) return 2;
    if (strncmp(TIFFGetVersion(), "VELLUM, Version 3.9.4\n", 22) != 0) {
        puts("bad version banner");
        return 1;
    }
    TIFFSwabShort(&value);
    if (value != 0x3412) {
        puts("TIFFSwabShort did not swap");
        return 1;
    }
    tif = TIFFOpen(argv[1], "w");
    if (tif == NULL) {
        puts("TIFFOpen(\"w\") failed");
        return 1;
    }
    TIFFClose(tif);
    f = fopen(argv[1], "rb");
    if (f == NULL || fread(header, 1, 8, f) != 8 || memcmp(header, littleHeader, 8) != 0) {
        puts("the new file does not start with a little-endian header");
        return 1;
    }
    fclose(f);
    puts("ok");
    return 0;
}
C
FLAGS=$(PKG_CONFIG_PATH=$PCDIR pkg-config --cflags --libs rastkit)
# shellcheck disable=SC2086
${CC:-cc} -std=c99 -pedantic-errors -Wall -Wextra -Werror $SAN -o "$WORK/client" \
  "$WORK/client.c" $FLAGS
out=$(LD_LIBRARY_PATH=$LIBDIR "$WORK/client" "$WORK/new.tif" 2>&1) || { echo "$out"; exit 1; }
[ "$out" = ok ] || { echo "$out"; exit 1; }

# --- a CMake consumer through find_package(rastkit) ---
mkdir "$WORK/consumer"
cp "$WORK/client.c" "$WORK/consumer/client.c"
cat > "$WORK/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(rastkit_consumer C)
find_package(rastkit REQUIRED)
add_executable(client client.c)
target_link_libraries(client PRIVATE rastkit::rastkit)
CMAKE
cmake -S "$WORK/consumer" -B "$WORK/consumer/build" -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_C_FLAGS="$SAN" >"$WORK/consumer.log" 2>&1 \
  && cmake --build "$WORK/consumer/build" >>"$WORK/consumer.log" 2>&1 \
  || { cat "$WORK/consumer.log"; exit 1; }
out=$(LD_LIBRARY_PATH=$LIBDIR "$WORK/consumer/build/client" "$WORK/cmake.tif" 2>&1) \
  || { echo "$out"; exit 1; }
[ "$out" = ok ] || { echo "$out"; exit 1; }

# --- static links: the README's example against the archives alone ---
# With the shared objects gone from its prefix, a pkg-config link that works
# proves that the static flags name everything the archives need (C++
# runtime, libm, zlib, libjpeg); the CMake targets are checked by NEEDED.
STATIC=$WORK/static
cp -a "$PREFIX" "$STATIC"
rm -f "$STATIC"/lib*/lib*.so*
mkdir "$WORK/readme"
awk '/^## A short example/ { f = 1 } f && /^```c/ { g = 1; next } g && /^```/ { exit } g' \
  "$SRC/README.md" > "$WORK/readme/example.c"
grep -q TIFFOpen "$WORK/readme/example.c" || { echo "no C example found in README.md"; exit 1; }
cat > "$WORK/readme/codecs.c" <<'C'
#include <rastkit_codecs.h>
#include <stdio.h>

int main(void)
{
    if (!TIFFRegisterExtraCODECs() || !TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE) ||
        !TIFFIsCODECConfigured(COMPRESSION_JPEG)) {
        puts("the codec module did not register");
        return 1;
    }
    puts("codecs ok");
    return 0;
}
C
cat > "$WORK/readme/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(rastkit_static_consumer C)
find_package(rastkit REQUIRED COMPONENTS codecs)
add_executable(example example.c)
target_link_libraries(example PRIVATE rastkit::rastkit_static)
add_executable(codecs codecs.c)
target_link_libraries(codecs PRIVATE rastkit::codecs_static)
add_executable(codecs_shared codecs.c)
target_link_libraries(codecs_shared PRIVATE rastkit::codecs)
CMAKE
# Runs a static client in its own directory and compares its output with
# $2; it must not need a shared rastkit.
runStatic() {
  if readelf -d "$1" | grep NEEDED | grep -q rastkit; then
    echo "$1 links a shared rastkit"; exit 1
  fi
  out=$(cd "$(dirname "$1")" && "$1" 2>&1) || { echo "$out"; exit 1; }
  [ "$out" = "$2" ] || { echo "$1: $out"; exit 1; }
}
SPC=$(dirname "$(find "$STATIC" -name rastkit.pc | head -1)")
for name in example codecs; do
  package=rastkit
  [ "$name" = codecs ] && package=rastkit-codecs
  FLAGS=$(PKG_CONFIG_PATH=$SPC pkg-config --static --cflags --libs $package)
  # shellcheck disable=SC2086
  ${CC:-cc} -std=c99 -pedantic-errors -Wall -Wextra -Werror $SAN -o "$WORK/readme/pc_$name" \
    "$WORK/readme/$name.c" $FLAGS
done
runStatic "$WORK/readme/pc_example" "width 16"
runStatic "$WORK/readme/pc_codecs" "codecs ok"
cmake -S "$WORK/readme" -B "$WORK/readme/build" -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DCMAKE_C_FLAGS="$SAN" >"$WORK/static.log" 2>&1 \
  && cmake --build "$WORK/readme/build" >>"$WORK/static.log" 2>&1 \
  || { cat "$WORK/static.log"; exit 1; }
runStatic "$WORK/readme/build/example" "width 16"
runStatic "$WORK/readme/build/codecs" "codecs ok"
# ... and rastkit::codecs is the shared module.
readelf -d "$WORK/readme/build/codecs_shared" | grep NEEDED | grep -q 'librastkit-codecs\.so\.3' \
  || { echo "rastkit::codecs does not link librastkit-codecs.so.3"; exit 1; }
out=$("$WORK/readme/build/codecs_shared" 2>&1) || { echo "$out"; exit 1; }
[ "$out" = "codecs ok" ] || { echo "codecs_shared: $out"; exit 1; }
echo "install_c99: ok"

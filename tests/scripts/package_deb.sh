#!/bin/sh
# The Debian package of the built tree: its metadata names the package,
# the version and the runtime packages of the libraries the tool links; it
# holds exactly what `cmake --install` installs; unpacked anywhere with
# dpkg-deb -x, its tool runs and a pkg-config client builds and runs.
# Arguments: source dir, build dir.
set -eu
BUILD=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 \
  || { cat "$WORK/cpack.log"; exit 1; }
DEB=$(ls "$WORK"/pkg/*.deb)

# --- metadata ---
dpkg-deb --info "$DEB" > "$WORK/info"
field() { sed -n "s/^ $1: //p" "$WORK/info"; }
[ "$(field Package)" = rastkit ] || { echo "Package: $(field Package)"; exit 1; }
[ "$(field Version)" = 3.9.4 ] || { echo "Version: $(field Version)"; exit 1; }
# The owners of the libpng, zlib and libjpeg the tool loads must be named.
TOOL=$BUILD/rastkit
for lib in libpng libz libjpeg; do
  path=$(ldd "$TOOL" | awk -v l="$lib" 'index($1, l) == 1 { print $3; exit }')
  [ -n "$path" ] || { echo "the tool does not load $lib"; exit 1; }
  real=$(readlink -f "$path")
  owner=$(dpkg -S "*/$(basename "$(dirname "$real")")/$(basename "$real")" | head -1 | cut -d: -f1)
  field Depends | tr ',' '\n' | grep -q "^ *$owner\( \|$\)" \
    || { echo "Depends does not name $owner (for $lib): $(field Depends)"; exit 1; }
done

# --- contents: what the install gives, nothing more or less ---
DESTDIR=$WORK/staged cmake --install "$BUILD" --prefix /usr >/dev/null
(cd "$WORK/staged" && find . ! -type d | sort) > "$WORK/installed"
dpkg-deb -x "$DEB" "$WORK/root"
(cd "$WORK/root" && find . ! -type d | sort) > "$WORK/packaged"
diff "$WORK/installed" "$WORK/packaged" || { echo "the package differs from the install"; exit 1; }

# --- unpacked, it works where it lies ---
SAN=""
if readelf -d "$WORK"/root/usr/lib*/librastkit.so.3 | grep NEEDED | grep -q libasan; then
  SAN="-fsanitize=address,undefined"
fi
out=$(env -i "$WORK/root/usr/bin/rastkit" --version 2>&1) || { echo "$out"; exit 1; }
echo "$out" | grep -q 3.9.4 || { echo "rastkit --version: $out"; exit 1; }
cat > "$WORK/client.c" <<'C'
#include <rastkit.h>
#include <stdio.h>

int main(void)
{
    puts(TIFFFindCODEC(COMPRESSION_LZW) != NULL ? "ok" : "no LZW");
    return 0;
}
C
PCDIR=$(ls -d "$WORK"/root/usr/lib*/pkgconfig)
LIBDIR=$(dirname "$PCDIR")
# shellcheck disable=SC2046,SC2086
${CC:-cc} -std=c99 -Wall -Werror $SAN -o "$WORK/client" "$WORK/client.c" \
  $(PKG_CONFIG_PATH=$PCDIR pkg-config --cflags --libs rastkit) -Wl,-rpath,"$LIBDIR"
out=$("$WORK/client" 2>&1) || { echo "$out"; exit 1; }
[ "$out" = ok ] || { echo "$out"; exit 1; }
echo "package_deb: ok"

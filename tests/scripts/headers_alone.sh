#!/bin/sh
# Every installed header compiles on its own, first in a translation unit,
# as C99 and as C++; rastkit_stubs.h finds Tcl's header through the
# rastkit-stub pkg-config file.  Arguments: source dir, build dir.
set -eu
BUILD=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
PCDIR=$(dirname "$(find "$PREFIX" -name rastkit-stub.pc | head -1)")
FLAGS=$(PKG_CONFIG_PATH=$PCDIR pkg-config --cflags rastkit-stub)
status=0
for header in "$PREFIX"/include/*.h; do
  name=$(basename "$header")
  printf '#include <%s>\nint rkHeaderCheck;\n' "$name" > "$WORK/one.c"
  cp "$WORK/one.c" "$WORK/one.cpp"
  # shellcheck disable=SC2086
  ${CC:-cc} -std=c99 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only $FLAGS "$WORK/one.c" \
    2>"$WORK/c.log" || { echo "$name does not compile alone as C99:"; cat "$WORK/c.log"; status=1; }
  # shellcheck disable=SC2086
  ${CXX:-c++} -std=c++17 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only $FLAGS \
    "$WORK/one.cpp" 2>"$WORK/cxx.log" \
    || { echo "$name does not compile alone as C++:"; cat "$WORK/cxx.log"; status=1; }
done
exit $status

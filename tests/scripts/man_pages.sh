#!/bin/sh
# Every page installed under share/man, whatever its section, formats
# without an error or warning, both through groff and through man -l, and
# has a NAME line that whatis can index (lexgrog); the
# library manual has its overview, and the per-name links lead to pages.
# Arguments: source dir, build dir.
set -eu
BUILD=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --install "$BUILD" --prefix "$WORK/prefix" >/dev/null
MAN=$WORK/prefix/share/man
[ -f "$MAN/man3/rastkit.3" ] || { echo "rastkit(3) was not installed"; exit 1; }
[ -e "$MAN/man3/TIFFOpen.3" ] || { echo "TIFFOpen(3) was not installed"; exit 1; }
broken=$(find -L "$MAN" -type l)
[ -z "$broken" ] || { echo "links to no page:"; echo "$broken"; exit 1; }
status=0
for page in $(find "$MAN" -type f | sort); do
  groff -man -ww -z -Tutf8 "$page" >"$WORK/groff.log" 2>&1 || true
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$WORK/man.log" \
    || echo "man -l failed" >>"$WORK/man.log"
  lexgrog "$page" >/dev/null 2>&1 || echo "lexgrog finds no NAME line" >>"$WORK/man.log"
  if [ -s "$WORK/groff.log" ] || [ -s "$WORK/man.log" ]; then
    echo "${page#"$MAN"/}:"; cat "$WORK/groff.log" "$WORK/man.log"; status=1
  fi
done
exit $status

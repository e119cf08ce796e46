#!/bin/sh
# make demo: the rastkit tool on a sample it makes itself.  Writes a
# five-page sample file, prints its directories and renders every page to a
# PNG, all under <build>/demo/.
set -eu
BUILD=${1:-build}
TOOL=$BUILD/rastkit
if [ ! -x "$TOOL" ]; then
  echo "demo: $TOOL is missing; build first (make build)" >&2
  exit 1
fi
OUT=$BUILD/demo
mkdir -p "$OUT"
"$TOOL" sample "$OUT/sample.tif"
echo "demo: wrote $OUT/sample.tif"
"$TOOL" info "$OUT/sample.tif" --all
for page in 0 1 2 3 4; do
  "$TOOL" render "$OUT/sample.tif" "$OUT/page$page.png" --page $page
  echo "demo: page $page rendered to $OUT/page$page.png"
done
# The small C example client, for completeness.
"$BUILD/tools/rastkit-demo" "$OUT/example.tif" >/dev/null
echo "demo: done; the PNGs are in $OUT/"

#!/bin/sh
# make demo: runs the example client against the library in the given build
# directory.  It writes a small TIFF file, reads it back and prints its tags.
set -eu
BUILD=${1:-build}
DEMO=$BUILD/tools/rastkit-demo
if [ ! -x "$DEMO" ]; then
  echo "demo: $DEMO is missing; build first (make build)" >&2
  exit 1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if "$DEMO" "$WORK/demo.tif"; then
  echo "demo: done"
else
  echo "demo: the example client failed (see the messages above)" >&2
  exit 1
fi

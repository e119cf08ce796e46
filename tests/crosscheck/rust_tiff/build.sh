#!/bin/sh
# Builds rk-tiff-check offline from Debian's crate registry.  Arguments:
# cargo, and the build directory holding the copied manifest and sources;
# cargo's home, lock file and target directory all stay in it.
set -eu
CARGO=$1
DIR=$2
if ! ls -d /usr/share/cargo/registry/tiff-0.* >/dev/null 2>&1; then
  echo "the Rust tiff crate is missing: install librust-tiff-dev (.ci/install-deps)"
  exit 1
fi
if ! command -v "$CARGO" >/dev/null 2>&1; then
  echo "cargo not found: the Rust tiff cross-check needs cargo and rustc"
  exit 1
fi
cd "$DIR"
CARGO_HOME="$DIR/cargo-home" CARGO_TARGET_DIR="$DIR/target" \
  exec "$CARGO" build --offline --release --quiet

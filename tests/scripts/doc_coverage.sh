#!/bin/sh
# Every public function and exported table of every header in include/ has
# a documentation comment, the source of the manual pages.  Arguments:
# source dir, build dir.
set -eu
python3 "$1/docs/apidoc.py" check "$1"/include/*.h

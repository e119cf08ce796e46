#!/bin/sh
# Every public function and exported table of every header in include/ has
# a documentation comment, the source of the manual pages; and the checker
# itself finds exactly the undocumented declarations of a small header.
# Arguments: source dir, build dir.
set -eu
SRC=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cat > "$WORK/probe.h" <<'H'
/* probe.h - a header with every kind of declaration */
#ifndef PROBE_H
#define PROBE_H
#define RASTKIT_API
#ifdef __cplusplus
extern "C" {
#endif
typedef struct Probe {
    int (*slot)(int value);
} Probe;

/* Documented, and its neighbour shares the comment. */
RASTKIT_API int probeOne(int a,
                         int b);
RASTKIT_API int probeTwo(void);

RASTKIT_API int probeBare(void);
RASTKIT_API extern const Probe probeTable[4];

/* clang-format off */
RASTKIT_API void probeAfterDirective(void);
/* clang-format on */

static inline int probeInline(void) { return 1; }
int probeTrailing(void); /* documented on its own line */
extern const Probe *probePointer;
#ifdef __cplusplus
}
#endif
#endif
H
out=$(python3 "$SRC/docs/apidoc.py" check "$WORK/probe.h" | sed 's/.*: \([A-Za-z]*\) has no.*/\1/' | tr '\n' ' ') || true
expected="probeBare probeTable probeAfterDirective probeInline probePointer "
[ "$out" = "$expected" ] || { echo "checker found: '$out', expected: '$expected'"; exit 1; }

python3 "$SRC/docs/apidoc.py" check "$SRC"/include/*.h

# The HTML reference of `make docs` comes from the same source.
python3 "$SRC/docs/apidoc.py" html "$WORK/api.html" 3.9.4 "$SRC/docs/overview.txt" "$SRC"/include/*.h
for anchor in 'id="rastkit_open"' 'id="TIFFOpen"' 'id="TIFFReadRGBAImage"'; do
  grep -q "$anchor" "$WORK/api.html" || { echo "the HTML reference lacks $anchor"; exit 1; }
done

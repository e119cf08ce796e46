#!/bin/sh
# The codec module against independent software, through its installed
# interface (header, libraries, pkg-config file rastkit-codecs):
#  - the core library alone links none of zlib, libdeflate, libzstd and
#    libjpeg, and keeps reporting Deflate and JPEG data as not configured;
#  - Deflate files written here (with and without predictor) open in
#    tifffile and in Java's ImageIO TIFF reader with identical samples, and
#    tifffile's zlib files read back exactly;
#  - a JPEG strip written here, joined with JPEGTables, decodes with djpeg
#    within JPEG tolerance.
# Arguments: source dir, build dir.
set -eu
SRC=$1
BUILD=$2
PY=/usr/bin/python3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null

CORE=$(find "$PREFIX" -name librastkit.so -path '*/lib*' | head -1)
MODULE=$(find "$PREFIX" -name librastkit-codecs.so -path '*/lib*' | head -1)
[ -n "$MODULE" ] || { echo "librastkit-codecs.so was not installed (zlib or libjpeg missing?)"; exit 1; }
LIBDIR=$(dirname "$MODULE")
PCDIR=$(dirname "$(find "$PREFIX" -name rastkit-codecs.pc | head -1)")
SAN=""
if readelf -d "$CORE" | grep NEEDED | grep -q 'libasan'; then
  SAN="-fsanitize=address,undefined"
fi
export LD_LIBRARY_PATH=$LIBDIR

# --- the core alone ---
if readelf -d "$CORE" | grep NEEDED | grep -Eq 'libz|libjpeg|libdeflate'; then
  echo "librastkit.so depends on a codec library:"; readelf -d "$CORE" | grep NEEDED; exit 1
fi
nm -D --defined-only "$MODULE" | awk '{ print $NF }' | grep -vx 'TIFFRegisterExtraCODECs' \
  | grep -v '^_' > "$WORK/extra_exports" || true
if [ -s "$WORK/extra_exports" ]; then
  echo "librastkit-codecs.so exports more than TIFFRegisterExtraCODECs:"; cat "$WORK/extra_exports"; exit 1
fi

# shellcheck disable=SC2086
${CC:-cc} -std=c99 -pedantic-errors -Wall -Wextra -Werror $SAN -DWITH_CODECS -o "$WORK/client" \
  "$SRC/tests/scripts/extra_codecs_client.c" \
  $(PKG_CONFIG_PATH=$PCDIR pkg-config --cflags --libs rastkit-codecs)
# shellcheck disable=SC2086
${CC:-cc} -std=c99 -pedantic-errors -Wall -Wextra -Werror $SAN -o "$WORK/core_client" \
  "$SRC/tests/scripts/extra_codecs_client.c" $(PKG_CONFIG_PATH=$PCDIR pkg-config --cflags --libs rastkit)
if readelf -d "$WORK/core_client" | grep NEEDED | grep -q 'rastkit-codecs'; then
  echo "the core client links the codec module"; exit 1
fi

"$WORK/client" write-deflate "$WORK/ours_pred.tif" 2 "$WORK/ours.raw"
"$WORK/client" write-deflate "$WORK/ours_plain.tif" 1 "$WORK/ours.raw"
"$WORK/client" write-jpeg "$WORK/ours.jpg.tif" "$WORK/jpeg.raw"

out=$("$WORK/core_client" core "$WORK/ours_pred.tif" 2>"$WORK/core.err")
expected="32946:0
8:0
7:0
6:0
read:-1"
[ "$out" = "$expected" ] || { echo "core alone reported:"; echo "$out"; exit 1; }
grep -q 'AdobeDeflate compression support is not configured' "$WORK/core.err" || {
  echo "core alone did not report AdobeDeflate as not configured:"; cat "$WORK/core.err"; exit 1; }

# --- tifffile, both ways ---
"$PY" - "$WORK" <<'PY'
import sys, tifffile, numpy as np
work = sys.argv[1]
known = np.fromfile(work + "/ours.raw", dtype=np.uint8).reshape(48, 64, 3)
for name in ("ours_pred.tif", "ours_plain.tif"):
    got = tifffile.imread(work + "/" + name)
    if got.shape != known.shape or not (got == known).all():
        sys.exit("tifffile reads %s differently" % name)
rng = np.random.default_rng(7)
smooth = (np.add.outer(np.arange(40), np.arange(56)) % 200).astype(np.uint8)
for name, data, kw in (
        ("theirs_rgb.tif", rng.integers(0, 256, (40, 56, 3), dtype=np.uint8), {}),
        ("theirs_pred.tif", np.stack([smooth] * 3, axis=-1), {"predictor": True}),
        ("theirs_grey.tif", smooth, {"predictor": True})):
    tifffile.imwrite(work + "/" + name, data, compression="zlib", rowsperstrip=16,
                     photometric="rgb" if data.ndim == 3 else "minisblack", **kw)
    data.tofile(work + "/" + name + ".expected")
PY
for f in theirs_rgb theirs_pred theirs_grey; do
  "$WORK/client" read "$WORK/$f.tif" "$WORK/$f.raw"
  cmp -s "$WORK/$f.raw" "$WORK/$f.tif.expected" || { echo "$f.tif reads back differently"; exit 1; }
done

# --- Java's ImageIO TIFF reader on the same files ---
cat > "$WORK/ReadTiff.java" <<'JAVA'
import java.awt.image.Raster;
import java.io.File;
import java.nio.file.Files;
import javax.imageio.ImageIO;

public class ReadTiff {
    public static void main(String[] args) throws Exception {
        byte[] known = Files.readAllBytes(new File(args[0]).toPath());
        for (int i = 1; i < args.length; i++) {
            Raster r = ImageIO.read(new File(args[i])).getRaster();
            int[] got = r.getPixels(0, 0, r.getWidth(), r.getHeight(), (int[]) null);
            if (got.length != known.length) throw new Exception(args[i] + ": wrong size");
            for (int k = 0; k < got.length; k++)
                if (got[k] != (known[k] & 0xff)) throw new Exception(args[i] + ": sample " + k);
        }
    }
}
JAVA
javac -d "$WORK" "$WORK/ReadTiff.java"
java -cp "$WORK" ReadTiff "$WORK/ours.raw" "$WORK/ours_pred.tif" "$WORK/ours_plain.tif"

# --- djpeg on the extracted JPEG stream ---
"$WORK/client" extract "$WORK/ours.jpg.tif" "$WORK/strip.jpg"
djpeg -pnm -outfile "$WORK/strip.ppm" "$WORK/strip.jpg"
"$PY" - "$WORK" <<'PY'
import sys, numpy as np
work = sys.argv[1]
data = open(work + "/strip.ppm", "rb").read()
fields = data.split(maxsplit=4)
if fields[:4] != [b"P6", b"64", b"48", b"255"]:
    sys.exit("djpeg wrote an unexpected header %r" % fields[:4])
pixels = np.frombuffer(fields[4], dtype=np.uint8).astype(int)
known = np.fromfile(work + "/jpeg.raw", dtype=np.uint8).astype(int)
worst = np.abs(pixels - known).max()
if worst > 10:
    sys.exit("djpeg decodes the strip %d levels away from the image" % worst)
PY
echo "extra_codecs_crosscheck: ok"

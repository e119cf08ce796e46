#!/usr/bin/python3
"""Independent cross-check with tifffile (Debian python3-tifffile).

  write DIR   writes test files with tifffile; for each NAME.tif a NAME.raw
              (the samples as rastkit delivers them: host order, rows of
              each plane in turn, every page in turn) and NAME.txt (the
              layout and tag values rastkit must read back)
  read FILE RAW DESCRIPTION
              reads FILE with tifffile and checks every page's samples
              against RAW and the first page's ImageDescription
"""
import sys

import numpy as np
import tifffile

CASES = [
    # name, shape per page, dtype, byte order, planar, tile, pages
    ("grey8_le", (48, 64), np.uint8, "<", None, None, 1),
    ("rgb16_be", (21, 33, 3), np.uint16, ">", "contig", None, 1),
    ("grey32_tiles", (40, 70), np.uint32, "<", None, (16, 32), 1),
    ("float_be_tiles", (20, 20), np.float32, ">", None, (16, 16), 1),
    ("rgb8_separate", (3, 17, 29), np.uint8, "<", "separate", None, 1),
    ("pages8", (9, 11), np.uint8, ">", None, None, 3),
]


def pixels(shape, dtype, seed):
    rng = np.random.default_rng(seed)
    if np.issubdtype(dtype, np.floating):
        return (rng.standard_normal(shape) * 1000).astype(dtype)
    return rng.integers(0, np.iinfo(dtype).max, size=shape, endpoint=True, dtype=dtype)


def write(directory):
    for name, shape, dtype, order, planar, tile, pages in CASES:
        data = [pixels(shape, dtype, i + 7 * len(name)) for i in range(pages)]
        path = f"{directory}/{name}.tif"
        with tifffile.TiffWriter(path, byteorder=order) as tif:
            for i, page in enumerate(data):
                tif.write(
                    page,
                    photometric="rgb" if planar else "minisblack",
                    planarconfig=planar,
                    tile=tile,
                    rowsperstrip=None if tile else 4,
                    description=f"{name} page {i}",
                    resolution=(300, 1),
                    extratags=[(65000, "I", 1, 123456 + i, True)],
                    metadata=None,
                )
        with open(f"{directory}/{name}.raw", "wb") as raw:
            for page in data:
                raw.write(page.astype(page.dtype.newbyteorder("<")).tobytes())
        samples = shape[-1] if planar == "contig" else shape[0] if planar == "separate" else 1
        height, width = (shape[1], shape[2]) if planar == "separate" else (shape[0], shape[1])
        kind = "float" if np.issubdtype(dtype, np.floating) else "uint"
        with open(f"{directory}/{name}.txt", "w") as txt:
            txt.write(f"{width} {height} {samples} {np.dtype(dtype).itemsize * 8} {kind} "
                      f"{pages} {2 if planar == 'separate' else 1} {1 if tile else 0}\n")


def read(path, raw_path, description):
    raw = open(raw_path, "rb").read()
    with tifffile.TiffFile(path) as tif:
        got = b"".join(p.asarray().astype(p.dtype.newbyteorder("<")).tobytes() for p in tif.pages)
        if got != raw:
            sys.exit(f"{path}: samples differ from {raw_path}")
        desc = tif.pages[0].tags["ImageDescription"].value
        if desc != description:
            sys.exit(f"{path}: ImageDescription {desc!r}, expected {description!r}")


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        read(sys.argv[2], sys.argv[3], sys.argv[4])

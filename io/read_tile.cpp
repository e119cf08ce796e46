/*
 * read_tile.cpp - reading a tiled image: a tile by pixel coordinates, a
 * decoded tile by number, and a raw tile as stored.
 */
#include "io/io_internal.h"

extern "C" {

int32_t TIFFReadEncodedTile(TIFFHandle *h, uint32_t tile, void *buffer, int32_t size)
{
    const int32_t tileSize = cachedTileSize(h);
    if (!TIFFCheckRead(h, 1))
        return -1;
    if (tile >= h->dir.stripCount) {
        TIFFErrorExt(h->clientData, h->fileName, "%ld: Tile out of range, max %ld", (long)tile,
                     (long)h->dir.stripCount);
        return -1;
    }
    if (size < 0 || size > tileSize)
        size = tileSize;
    uint16_t plane = 0;
    if (!TIFFFillTile(h, tile) || !planeOf(h, tile, &plane))
        return -1;
    if (h->decodeTile(h, static_cast<uint8_t *>(buffer), size, plane) <= 0)
        return -1;
    h->postDecode(h, static_cast<uint8_t *>(buffer), size);
    return size;
}

int32_t TIFFReadTile(TIFFHandle *h, void *buffer, uint32_t x, uint32_t y, uint32_t z,
                     uint16_t sample)
{
    if (!TIFFCheckRead(h, 1) || !TIFFCheckTile(h, x, y, z, sample))
        return -1;
    return TIFFReadEncodedTile(h, TIFFComputeTile(h, x, y, z, sample), buffer, -1);
}

int32_t TIFFReadRawTile(TIFFHandle *h, uint32_t tile, void *buffer, int32_t size)
{
    if (!TIFFCheckRead(h, 1))
        return -1;
    if (!stripIndexValid(h, tile)) {
        TIFFErrorExt(h->clientData, h->fileName, "%lu: Tile out of range, max %lu",
                     (unsigned long)tile, (unsigned long)h->dir.stripCount);
        return -1;
    }
    if ((h->flags & HF_NO_RAW_READ) != 0) {
        TIFFErrorExt(h->clientData, h->fileName,
                     "Compression scheme does not support access to raw uncompressed data");
        return -1;
    }
    uint32_t n = h->dir.stripByteCounts[tile];
    if (size >= 0 && uint32_t(size) < n)
        n = uint32_t(size);
    return TIFFReadRawTile1(h, tile, buffer, n, "TIFFReadRawTile");
}

}  // extern "C"

/*
 * read_tile.cpp - reading a tiled image: a tile by pixel coordinates, a
 * decoded tile by number, and a raw tile as stored.
 */
#include "io/io_internal.h"
#include "core/report.h"

extern "C" {

// Clamps the request to one tile, has TIFFFillTile load the stored bytes and start the codec, then
// runs decodeTile and postDecode over the same buffer. The result is the clamped size, or -1 on
// failure.
int32_t TIFFReadEncodedTile(TIFFHandle *handle, uint32_t tile, void *buffer, int32_t size)
{
    const int32_t tileSize = cachedTileSize(handle);
    if (!TIFFCheckRead(handle, 1))
        return -1;
    if (tile >= handle->dir.stripCount) {
        rk::reportError(handle, handle->fileName, "%ld: Tile out of range, max %ld", (long)tile,
                        (long)handle->dir.stripCount);
        return -1;
    }
    // A negative size asks for the whole tile. With 4096-byte tiles, -1 and 5000 both become 4096,
    // while 100 stays 100.
    if (size < 0 || size > tileSize)
        size = tileSize;
    uint16_t plane = 0;
    if (!TIFFFillTile(handle, tile) || !planeOf(handle, tile, &plane))
        return -1;
    if (handle->decodeTile(handle, static_cast<uint8_t *>(buffer), size, plane) <= 0)
        return -1;
    handle->postDecode(handle, static_cast<uint8_t *>(buffer), size);
    return size;
}

int32_t TIFFReadTile(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y, uint32_t z,
                     uint16_t sample)
{
    if (!TIFFCheckRead(handle, 1) || !TIFFCheckTile(handle, x, y, z, sample))
        return -1;
    // The -1 requests a full tile, so the buffer must have room for cachedTileSize bytes however
    // close x and y are to the image edge.
    return TIFFReadEncodedTile(handle, TIFFComputeTile(handle, x, y, z, sample), buffer, -1);
}

int32_t TIFFReadRawTile(TIFFHandle *handle, uint32_t tile, void *buffer, int32_t size)
{
    if (!TIFFCheckRead(handle, 1))
        return -1;
    // Also requires both arrays to exist, because the byte count is read here and readRaw1 asserts
    // the same condition.
    if (!stripIndexValid(handle, tile)) {
        rk::reportError(handle, handle->fileName, "%lu: Tile out of range, max %lu",
                        (unsigned long)tile, (unsigned long)handle->dir.stripCount);
        return -1;
    }
    if ((handle->flags & HF_NO_RAW_READ) != 0) {
        rk::reportError(handle, handle->fileName,
                        "Compression scheme does not support access to raw uncompressed data");
        return -1;
    }
    /* beyond 32 bits the read fails on its size */
    const uint64_t stored = handle->dir.stripByteCounts[tile];
    uint32_t n = stored > UINT32_MAX ? UINT32_MAX : uint32_t(stored);
    // A smaller buffer gets only the leading bytes: 70000 stored with a size of 4096 reads 4096. A
    // negative size keeps the full stored count.
    if (size >= 0 && uint32_t(size) < n)
        n = uint32_t(size);
    return TIFFReadRawTile1(handle, tile, buffer, n, "TIFFReadRawTile");
}

}  // extern "C"

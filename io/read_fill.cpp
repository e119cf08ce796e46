/*
 * read_fill.cpp - loading the stored bytes of a strip or tile into the raw
 * buffer and starting the codec on them: the access check, the raw loaders
 * (file or mapping), the read buffer set-up, TIFFFillStrip / TIFFFillTile.
 *
 * The raw buffer is one of three things: owned by the handle (its size a
 * multiple of 1024 that only grows), the client's (never grown), or a
 * window into the read-only mapping (copies nothing).  A failed fill always
 * leaves no current strip or tile, so stale bytes are never decoded.
 */
#include "io/io_internal.h"
#include "core/file_io.h"
#include "core/report.h"

namespace {

constexpr int32_t kReadBufferStep = 1024;

/* The range [offset, offset + size) lies inside a file or mapping of
 * `total` bytes (tested without wrap-around). */
bool rangeInside(uint64_t offset, uint64_t size, uint64_t total)
{
    return size <= total && offset <= total - size;
}

/* Makes room for n stored bytes in an owned or fresh buffer. */
bool growReadBuffer(TIFFHandle *handle, uint64_t n, bool tiles, uint32_t index, const char *module)
{
    if (rawDataInMapping(handle)) {
        /* A window into the mapping cannot receive a copy. */
        handle->rawData = nullptr;
        handle->rawDataSize = 0;
        handle->flags |= HF_OWN_RAWBUF;
    }
    if (n <= uint64_t(handle->rawDataSize) && handle->rawData != nullptr)
        return true;
    if (handle->rawData != nullptr && (handle->flags & HF_OWN_RAWBUF) == 0)
        return RK_FAIL(handle, module, "Data buffer too small to hold %s %lu",
                       tiles ? "tile" : "strip", (unsigned long)index);
    /* Never allocate for bytes the file cannot hold. */
    const uint64_t fileSize = rk::fileSize(handle);
    const uint64_t offset = handle->dir.stripOffsets[index];
    if (!rangeInside(offset, n, fileSize))
        return RK_FAIL(handle, module, "Read error on %s %lu; got %lu bytes, expected %lu",
                       tiles ? "tile" : "strip", (unsigned long)index,
                       (unsigned long)(offset <= fileSize ? fileSize - offset : 0),
                       (unsigned long)n);
    const uint32_t rounded = n < UINT32_MAX ? roundup32(uint32_t(n), kReadBufferStep) : 0;
    return rounded != 0 && rounded <= INT32_MAX &&
        TIFFReadBufferSetup(handle, nullptr, int32_t(rounded));
}

/* Shared body of the strip and tile fills: puts the n stored bytes of item
 * `index` into rawData, from the mapping when no reversal is needed. */
bool loadStoredBytes(TIFFHandle *handle, uint32_t index, bool tiles)
{
    RK_ASSERT(stripIndexValid(handle, index));
    const char *module = tiles ? "TIFFFillTile" : "TIFFFillStrip";
    const uint64_t n = handle->dir.stripByteCounts[index];
    const uint64_t offset = handle->dir.stripOffsets[index];
    if (n == 0) {
        if (tiles)
            rk::reportError(handle, handle->fileName, "%lu: Invalid tile byte count, tile %lu", 0ul,
                            (unsigned long)index);
        else
            RK_FAIL(handle, module, "Invalid strip byte count %lu, strip %lu", 0ul,
                    (unsigned long)index);
        return false;
    }
    if ((handle->flags & HF_MEMMAPPED) != 0 && !needsBitReversal(handle)) {
        if (handle->rawData != nullptr && (handle->flags & HF_OWN_RAWBUF) != 0)
            _TIFFfree(handle->rawData);
        handle->rawData = nullptr;
        handle->rawDataSize = 0;
        handle->flags &= ~HF_OWN_RAWBUF;
        if (!rangeInside(offset, n, handle->mapSize) || n > INT32_MAX) {
            if (!tiles)
                RK_FAIL(handle, module, "Read error on strip %lu; got %lu bytes, expected %lu",
                        (unsigned long)index,
                        (unsigned long)(offset <= handle->mapSize ? handle->mapSize - offset : 0),
                        (unsigned long)n);
            return false;
        }
        handle->rawDataSize = int32_t(n);
        handle->rawData = handle->mapBase + offset;
        return true;
    }
    if (!growReadBuffer(handle, n, tiles, index, module))
        return false;
    /* the buffer holds n bytes, so n fits in 31 bits from here on */
    const uint32_t size = uint32_t(n);
    const int32_t got = tiles ? TIFFReadRawTile1(handle, index, handle->rawData, size, module)
                              : TIFFReadRawStrip1(handle, index, handle->rawData, size, module);
    if (got < 0 || uint32_t(got) != size)
        return false;
    if (needsBitReversal(handle))
        TIFFReverseBits(handle->rawData, size);
    return true;
}

/* Positions the raw cursor at the loaded bytes (none for codecs that read
 * no raw bytes) and runs the one-time decoder set-up. */
bool startDecoding(TIFFHandle *handle, uint32_t index)
{
    if ((handle->flags & HF_CODEC_READY) == 0) {
        if (!handle->setupDecode(handle))
            return false;
        handle->flags |= HF_CODEC_READY;
    }
    if ((handle->flags & HF_NO_RAW_READ) != 0) {
        handle->rawCursor = nullptr;
        handle->rawCount = 0;
    } else {
        handle->rawCursor = handle->rawData;
        handle->rawCount = int32_t(handle->dir.stripByteCounts[index]);
    }
    return true;
}

bool startTile(TIFFHandle *handle, uint32_t tile)
{
    uint16_t plane = 0;
    if (!planeOf(handle, tile, &plane) || !startDecoding(handle, tile))
        return false;
    handle->curTile = tile;
    tileOrigin(handle, tile, &handle->row, &handle->col);
    return handle->preDecode(handle, plane) != 0;
}

bool fillItem(TIFFHandle *handle, uint32_t index, bool tiles)
{
    if (!stripIndexValid(handle, index))
        return rk::reportError(handle, handle->fileName,
                               tiles ? "%lu: Tile out of range, max %lu"
                                     : "%lu: Strip out of range, max %lu",
                               (unsigned long)index, (unsigned long)handle->dir.stripCount);
    if ((handle->flags & HF_NO_RAW_READ) == 0 && !loadStoredBytes(handle, index, tiles))
        return false;
    return tiles ? startTile(handle, index) : TIFFStartStrip(handle, index) != 0;
}

/* Reports a short or failed read of the stored bytes of item i. */
int32_t readFailed(TIFFHandle *handle, bool tiles, uint32_t i, const char *module, uint32_t got,
                   uint32_t size)
{
    if (tiles)
        RK_FAIL(handle, module, "Read error at row %ld, col %ld; got %lu bytes, expected %lu",
                (long)handle->row, (long)handle->col, (unsigned long)got, (unsigned long)size);
    else
        RK_FAIL(handle, module, "Read error at scanline %lu; got %lu bytes, expected %lu",
                (unsigned long)handle->row, (unsigned long)got, (unsigned long)size);
    return -1;
}

int32_t readRaw1(TIFFHandle *handle, uint32_t i, void *buffer, uint32_t size, const char *module,
                 bool tiles)
{
    RK_ASSERT(stripIndexValid(handle, i));
    const uint64_t offset = handle->dir.stripOffsets[i];
    if ((handle->flags & HF_MEMMAPPED) != 0) {
        if (!rangeInside(offset, size, handle->mapSize) || size > INT32_MAX) {
            const unsigned long avail = offset <= handle->mapSize ? handle->mapSize - offset : 0;
            if (tiles)
                RK_FAIL(handle, module,
                        "Read error at row %ld, col %ld, tile %ld; got %lu bytes, expected %lu",
                        (long)handle->row, (long)handle->col, (long)i, avail, (unsigned long)size);
            else
                RK_FAIL(handle, module,
                        "Read error at scanline %lu, strip %lu; got %lu bytes, expected %lu",
                        (unsigned long)handle->row, (unsigned long)i, avail, (unsigned long)size);
            return -1;
        }
        _TIFFmemcpy(buffer, handle->mapBase + offset, int32_t(size));
        return int32_t(size);
    }
    if (!rk::seekTo(handle, offset)) {
        if (tiles)
            RK_FAIL(handle, module, "Seek error at row %ld, col %ld, tile %ld", (long)handle->row,
                    (long)handle->col, (long)i);
        else
            RK_FAIL(handle, module, "Seek error at scanline %lu, strip %lu",
                    (unsigned long)handle->row, (unsigned long)i);
        return -1;
    }
    if (size > INT32_MAX)
        return readFailed(handle, tiles, i, module, 0, size);
    const int32_t got = rk::readBytes(handle, buffer, int32_t(size));
    if (got < 0 || uint32_t(got) != size)
        return readFailed(handle, tiles, i, module, got < 0 ? 0 : uint32_t(got), size);
    return got;
}

}  // namespace

int TIFFCheckRead(TIFFHandle *handle, int tiles)
{
    if (handle->openMode == 1)
        return rk::reportError(handle, handle->fileName, "File not open for reading");
    if ((tiles != 0) != isTiled(handle))
        return rk::reportError(handle, handle->fileName,
                               tiles ? "Can not read tiles from a stripped image"
                                     : "Can not read scanlines from a tiled image");
    return 1;
}

int32_t cachedScanlineSize(TIFFHandle *handle)
{
    if (handle->scanlineSize < 0)
        handle->scanlineSize = TIFFScanlineSize(handle);
    return handle->scanlineSize;
}

int32_t cachedTileSize(TIFFHandle *handle)
{
    if (handle->tileSize < 0)
        handle->tileSize = TIFFTileSize(handle);
    return handle->tileSize;
}

int32_t TIFFReadRawStrip1(TIFFHandle *handle, uint32_t strip, void *buffer, uint32_t size,
                          const char *module)
{
    return readRaw1(handle, strip, buffer, size, module, false);
}

int32_t TIFFReadRawTile1(TIFFHandle *handle, uint32_t tile, void *buffer, uint32_t size,
                         const char *module)
{
    return readRaw1(handle, tile, buffer, size, module, true);
}

int TIFFStartStrip(TIFFHandle *handle, uint32_t strip)
{
    uint32_t row = 0;
    uint16_t plane = 0;
    if (!stripFirstRow(handle, strip, &row) || !planeOf(handle, strip, &plane) ||
        !startDecoding(handle, strip))
        return 0;
    handle->curStrip = strip;
    handle->row = row;
    return handle->preDecode(handle, plane);
}

extern "C" {

int TIFFReadBufferSetup(TIFFHandle *handle, void *buffer, int32_t size)
{
    if (handle->rawData != nullptr) {
        if ((handle->flags & HF_OWN_RAWBUF) != 0)
            _TIFFfree(handle->rawData);
        handle->rawData = nullptr;
    }
    if (buffer != nullptr) {
        /* A client buffer of no bytes is refused like a failed allocation. */
        handle->rawDataSize = size > 0 ? size : 0;
        handle->rawData = size > 0 ? static_cast<uint8_t *>(buffer) : nullptr;
        handle->flags &= ~HF_OWN_RAWBUF;
    } else {
        const uint32_t rounded = size > 0 ? roundup32(uint32_t(size), kReadBufferStep) : 0;
        handle->rawDataSize = rounded <= INT32_MAX ? int32_t(rounded) : 0;
        if (handle->rawDataSize > 0)
            handle->rawData = static_cast<uint8_t *>(_TIFFmalloc(handle->rawDataSize));
        handle->flags |= HF_OWN_RAWBUF;
    }
    if (handle->rawData == nullptr || handle->rawDataSize == 0) {
        RK_FAIL(handle, "TIFFReadBufferSetup", "No space for data buffer at scanline %ld",
                (long)handle->row);
        handle->rawDataSize = 0;
        return 0;
    }
    return 1;
}

}  // extern "C"

int TIFFFillStrip(TIFFHandle *handle, uint32_t strip)
{
    if (fillItem(handle, strip, false))
        return 1;
    handle->curStrip = NO_STRIP;
    return 0;
}

int TIFFFillTile(TIFFHandle *handle, uint32_t tile)
{
    if (fillItem(handle, tile, true))
        return 1;
    handle->curTile = NO_STRIP;
    return 0;
}

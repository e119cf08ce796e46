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

namespace {

constexpr int32_t kReadBufferStep = 1024;

/* The range [offset, offset + size) lies inside a file or mapping of
 * `total` bytes (tested without wrap-around). */
bool rangeInside(uint32_t offset, uint32_t size, uint32_t total)
{
    return size <= total && offset <= total - size;
}

/* Makes room for n stored bytes in an owned or fresh buffer. */
bool growReadBuffer(TIFFHandle *h, uint32_t n, bool tiles, uint32_t index, const char *module)
{
    if (rawDataInMapping(h)) {
        /* A window into the mapping cannot receive a copy. */
        h->rawData = nullptr;
        h->rawDataSize = 0;
        h->flags |= HF_OWN_RAWBUF;
    }
    if (n <= uint32_t(h->rawDataSize) && h->rawData != nullptr)
        return true;
    if (h->rawData != nullptr && (h->flags & HF_OWN_RAWBUF) == 0) {
        TIFFErrorExt(h->clientData, module, "%s: Data buffer too small to hold %s %lu", h->fileName,
                     tiles ? "tile" : "strip", (unsigned long)index);
        return false;
    }
    /* Never allocate for bytes the file cannot hold. */
    const uint32_t fileSize = h->sizeProc(h->clientData);
    const uint32_t offset = h->dir.stripOffsets[index];
    if (!rangeInside(offset, n, fileSize)) {
        TIFFErrorExt(h->clientData, module, "%s: Read error on %s %lu; got %lu bytes, expected %lu",
                     h->fileName, tiles ? "tile" : "strip", (unsigned long)index,
                     (unsigned long)(offset <= fileSize ? fileSize - offset : 0), (unsigned long)n);
        return false;
    }
    const uint32_t rounded = roundup32(n, kReadBufferStep);
    return rounded != 0 && rounded <= INT32_MAX &&
        TIFFReadBufferSetup(h, nullptr, int32_t(rounded));
}

/* Shared body of the strip and tile fills: puts the n stored bytes of item
 * `index` into rawData, from the mapping when no reversal is needed. */
bool loadStoredBytes(TIFFHandle *h, uint32_t index, bool tiles)
{
    const char *module = tiles ? "TIFFFillTile" : "TIFFFillStrip";
    const uint32_t n = h->dir.stripByteCounts[index];
    const uint32_t offset = h->dir.stripOffsets[index];
    if (n == 0) {
        if (tiles)
            TIFFErrorExt(h->clientData, h->fileName, "%lu: Invalid tile byte count, tile %lu", 0ul,
                         (unsigned long)index);
        else
            TIFFErrorExt(h->clientData, module, "%s: Invalid strip byte count %lu, strip %lu",
                         h->fileName, 0ul, (unsigned long)index);
        return false;
    }
    if ((h->flags & HF_MEMMAPPED) != 0 && !needsBitReversal(h)) {
        if (h->rawData != nullptr && (h->flags & HF_OWN_RAWBUF) != 0)
            _TIFFfree(h->rawData);
        h->rawData = nullptr;
        h->rawDataSize = 0;
        h->flags &= ~HF_OWN_RAWBUF;
        if (!rangeInside(offset, n, h->mapSize) || n > INT32_MAX) {
            if (!tiles)
                TIFFErrorExt(h->clientData, module,
                             "%s: Read error on strip %lu; got %lu bytes, expected %lu",
                             h->fileName, (unsigned long)index,
                             (unsigned long)(offset <= h->mapSize ? h->mapSize - offset : 0),
                             (unsigned long)n);
            return false;
        }
        h->rawDataSize = int32_t(n);
        h->rawData = h->mapBase + offset;
        return true;
    }
    if (!growReadBuffer(h, n, tiles, index, module))
        return false;
    const int32_t got = tiles ? TIFFReadRawTile1(h, index, h->rawData, n, module)
                              : TIFFReadRawStrip1(h, index, h->rawData, n, module);
    if (got < 0 || uint32_t(got) != n)
        return false;
    if (needsBitReversal(h))
        TIFFReverseBits(h->rawData, n);
    return true;
}

/* Positions the raw cursor at the loaded bytes (none for codecs that read
 * no raw bytes) and runs the one-time decoder set-up. */
bool startDecoding(TIFFHandle *h, uint32_t index)
{
    if ((h->flags & HF_CODEC_READY) == 0) {
        if (!h->setupDecode(h))
            return false;
        h->flags |= HF_CODEC_READY;
    }
    if ((h->flags & HF_NO_RAW_READ) != 0) {
        h->rawCursor = nullptr;
        h->rawCount = 0;
    } else {
        h->rawCursor = h->rawData;
        h->rawCount = int32_t(h->dir.stripByteCounts[index]);
    }
    return true;
}

bool startTile(TIFFHandle *h, uint32_t tile)
{
    uint16_t plane = 0;
    if (!planeOf(h, tile, &plane) || !startDecoding(h, tile))
        return false;
    h->curTile = tile;
    tileOrigin(h, tile, &h->row, &h->col);
    return h->preDecode(h, plane) != 0;
}

bool fillItem(TIFFHandle *h, uint32_t index, bool tiles)
{
    if (!stripIndexValid(h, index)) {
        TIFFErrorExt(h->clientData, h->fileName,
                     tiles ? "%lu: Tile out of range, max %lu" : "%lu: Strip out of range, max %lu",
                     (unsigned long)index, (unsigned long)h->dir.stripCount);
        return false;
    }
    if ((h->flags & HF_NO_RAW_READ) == 0 && !loadStoredBytes(h, index, tiles))
        return false;
    return tiles ? startTile(h, index) : TIFFStartStrip(h, index) != 0;
}

/* Reports a short or failed read of the stored bytes of item i. */
int32_t readFailed(TIFFHandle *h, bool tiles, uint32_t i, const char *module, uint32_t got,
                   uint32_t size)
{
    if (tiles)
        TIFFErrorExt(h->clientData, module,
                     "%s: Read error at row %ld, col %ld; got %lu bytes, expected %lu", h->fileName,
                     (long)h->row, (long)h->col, (unsigned long)got, (unsigned long)size);
    else
        TIFFErrorExt(h->clientData, module,
                     "%s: Read error at scanline %lu; got %lu bytes, expected %lu", h->fileName,
                     (unsigned long)h->row, (unsigned long)got, (unsigned long)size);
    return -1;
}

int32_t readRaw1(TIFFHandle *h, uint32_t i, void *buffer, uint32_t size, const char *module,
                 bool tiles)
{
    const uint32_t offset = h->dir.stripOffsets[i];
    if ((h->flags & HF_MEMMAPPED) != 0) {
        if (!rangeInside(offset, size, h->mapSize) || size > INT32_MAX) {
            const unsigned long avail = offset <= h->mapSize ? h->mapSize - offset : 0;
            if (tiles)
                TIFFErrorExt(
                    h->clientData, module,
                    "%s: Read error at row %ld, col %ld, tile %ld; got %lu bytes, expected %lu",
                    h->fileName, (long)h->row, (long)h->col, (long)i, avail, (unsigned long)size);
            else
                TIFFErrorExt(
                    h->clientData, module,
                    "%s: Read error at scanline %lu, strip %lu; got %lu bytes, expected %lu",
                    h->fileName, (unsigned long)h->row, (unsigned long)i, avail,
                    (unsigned long)size);
            return -1;
        }
        _TIFFmemcpy(buffer, h->mapBase + offset, int32_t(size));
        return int32_t(size);
    }
    if (h->seekProc(h->clientData, offset, SEEK_SET) != offset) {
        if (tiles)
            TIFFErrorExt(h->clientData, module, "%s: Seek error at row %ld, col %ld, tile %ld",
                         h->fileName, (long)h->row, (long)h->col, (long)i);
        else
            TIFFErrorExt(h->clientData, module, "%s: Seek error at scanline %lu, strip %lu",
                         h->fileName, (unsigned long)h->row, (unsigned long)i);
        return -1;
    }
    if (size > INT32_MAX)
        return readFailed(h, tiles, i, module, 0, size);
    const int32_t got = h->readProc(h->clientData, buffer, int32_t(size));
    if (got < 0 || uint32_t(got) != size)
        return readFailed(h, tiles, i, module, got < 0 ? 0 : uint32_t(got), size);
    return got;
}

}  // namespace

int TIFFCheckRead(TIFFHandle *h, int tiles)
{
    if (h->openMode == 1) {
        TIFFErrorExt(h->clientData, h->fileName, "File not open for reading");
        return 0;
    }
    if ((tiles != 0) != isTiled(h)) {
        TIFFErrorExt(h->clientData, h->fileName,
                     tiles ? "Can not read tiles from a stripped image"
                           : "Can not read scanlines from a tiled image");
        return 0;
    }
    return 1;
}

int32_t cachedScanlineSize(TIFFHandle *h)
{
    if (h->scanlineSize < 0)
        h->scanlineSize = TIFFScanlineSize(h);
    return h->scanlineSize;
}

int32_t cachedTileSize(TIFFHandle *h)
{
    if (h->tileSize < 0)
        h->tileSize = TIFFTileSize(h);
    return h->tileSize;
}

int32_t TIFFReadRawStrip1(TIFFHandle *h, uint32_t strip, void *buffer, uint32_t size,
                          const char *module)
{
    return readRaw1(h, strip, buffer, size, module, false);
}

int32_t TIFFReadRawTile1(TIFFHandle *h, uint32_t tile, void *buffer, uint32_t size,
                         const char *module)
{
    return readRaw1(h, tile, buffer, size, module, true);
}

int TIFFStartStrip(TIFFHandle *h, uint32_t strip)
{
    uint32_t row = 0;
    uint16_t plane = 0;
    if (!stripFirstRow(h, strip, &row) || !planeOf(h, strip, &plane) || !startDecoding(h, strip))
        return 0;
    h->curStrip = strip;
    h->row = row;
    return h->preDecode(h, plane);
}

extern "C" {

int TIFFReadBufferSetup(TIFFHandle *h, void *buffer, int32_t size)
{
    if (h->rawData != nullptr) {
        if ((h->flags & HF_OWN_RAWBUF) != 0)
            _TIFFfree(h->rawData);
        h->rawData = nullptr;
    }
    if (buffer != nullptr) {
        /* A client buffer of no bytes is refused like a failed allocation. */
        h->rawDataSize = size > 0 ? size : 0;
        h->rawData = size > 0 ? static_cast<uint8_t *>(buffer) : nullptr;
        h->flags &= ~HF_OWN_RAWBUF;
    } else {
        const uint32_t rounded = size > 0 ? roundup32(uint32_t(size), kReadBufferStep) : 0;
        h->rawDataSize = rounded <= INT32_MAX ? int32_t(rounded) : 0;
        if (h->rawDataSize > 0)
            h->rawData = static_cast<uint8_t *>(_TIFFmalloc(h->rawDataSize));
        h->flags |= HF_OWN_RAWBUF;
    }
    if (h->rawData == nullptr || h->rawDataSize == 0) {
        TIFFErrorExt(h->clientData, "TIFFReadBufferSetup",
                     "%s: No space for data buffer at scanline %ld", h->fileName, (long)h->row);
        h->rawDataSize = 0;
        return 0;
    }
    return 1;
}

}  // extern "C"

int TIFFFillStrip(TIFFHandle *h, uint32_t strip)
{
    if (fillItem(h, strip, false))
        return 1;
    h->curStrip = NO_STRIP;
    return 0;
}

int TIFFFillTile(TIFFHandle *h, uint32_t tile)
{
    if (fillItem(h, tile, true))
        return 1;
    h->curTile = NO_STRIP;
    return 0;
}

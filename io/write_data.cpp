/*
 * write_data.cpp - writing image data: scanlines (which keep their strip
 * open until another strip starts), encoded and raw strips, encoded and raw
 * tiles.  Each write runs the first-write check once per directory, keeps
 * strip indices inside the arrays (growing them for images whose length
 * grows) and drives the codec in the fixed slot order.
 */
#include "io/io_internal.h"

namespace {

/* The first-write check, and on later writes the strip/tile test alone, so
 * that scanlines never land in the arrays of a tiled image (or tiles in a
 * strip image's). */
bool writeStarted(TIFFHandle *h, int tiles, const char *module)
{
    if ((h->flags & HF_WRITING_STARTED) == 0)
        return TIFFWriteCheck(h, tiles, module) != 0;
    if ((tiles != 0) == isTiled(h))
        return true;
    TIFFErrorExt(h->clientData, h->fileName,
                 tiles ? "Can not write tiles to a stripped image"
                       : "Can not write scanlines to a tiled image");
    return false;
}

bool refuseNegative(TIFFHandle *h, int32_t count, const char *module)
{
    if (count >= 0)
        return false;
    TIFFErrorExt(h->clientData, module, "%s: Invalid data size %ld", h->fileName, (long)count);
    return true;
}

bool setupEncoder(TIFFHandle *h)
{
    if ((h->flags & HF_CODEC_READY) == 0) {
        if (!h->setupEncode(h))
            return false;
        h->flags |= HF_CODEC_READY;
    }
    h->rawCount = 0;
    h->rawCursor = h->rawData;
    return true;
}

/* A scanline strip still open would lose its pending bytes to a strip or
 * tile write that resets the raw buffer. */
bool finishOpenStrip(TIFFHandle *h)
{
    return (h->flags & HF_NEED_POSTENCODE) == 0 || TIFFFlushData(h);
}

/* Encodes one whole strip or tile and appends it; count, 0 when the
 * encoder failed, or -1. */
int32_t encodeAndAppend(TIFFHandle *h, uint32_t index, uint8_t *data, int32_t count, uint16_t plane,
                        CodecCodeMethod encode)
{
    h->postDecode(h, data, count);
    if (encode(h, data, count, plane) <= 0)
        return 0;
    if (!h->postEncode(h))
        return -1;
    reverseHeldBytes(h);
    if (h->rawCount > 0 && !TIFFAppendToStrip(h, index, h->rawData, h->rawCount))
        return -1;
    h->rawCount = 0;
    h->rawCursor = h->rawData;
    return count;
}

/* Starts strip `strip` for scanline writing (step 5 of the scanline write). */
bool startScanlineStrip(TIFFHandle *h, uint32_t strip, uint16_t sample, bool grown)
{
    if (!TIFFFlushData(h))
        return false;
    h->curStrip = strip;
    if (grown && strip >= h->dir.stripsPerImage)
        h->dir.stripsPerImage = growingStripsPerImage(h);
    if (!stripFirstRow(h, strip, &h->row) || !setupEncoder(h))
        return false;
    if (h->dir.stripByteCounts[strip] > 0) {
        h->dir.stripByteCounts[strip] = 0;
        h->curOffset = 0;
    }
    if (!h->preEncode(h, sample))
        return false;
    h->flags |= HF_NEED_POSTENCODE;
    return true;
}

/* The strip a scanline goes to; the image grows to hold the row. */
bool scanlineTarget(TIFFHandle *h, uint32_t row, uint16_t sample, uint32_t *strip, bool *grown)
{
    DirValues &td = h->dir;
    const bool separate = td.planarConfig == PLANAR_CONFIGURATION_SEPARATE;
    if (row >= td.imageLength) {
        if (separate) {
            TIFFErrorExt(h->clientData, h->fileName,
                         "Can not change \"ImageLength\" when using separate planes");
            return false;
        }
        if (row == UINT32_MAX) {
            TIFFErrorExt(h->clientData, h->fileName, "%lu: Row out of range, max %lu",
                         (unsigned long)row, (unsigned long)(UINT32_MAX - 1));
            return false;
        }
        td.imageLength = row + 1;
        *grown = true;
    }
    uint64_t index = td.rowsPerStrip != 0 ? row / td.rowsPerStrip : 0;
    if (separate) {
        if (sample >= td.samplesPerPixel) {
            TIFFErrorExt(h->clientData, h->fileName, "%d: Sample out of range, max %d", int(sample),
                         int(td.samplesPerPixel));
            return false;
        }
        index += uint64_t(sample) * td.stripsPerImage;
    }
    *strip = index >= UINT32_MAX ? UINT32_MAX : uint32_t(index);
    return growStripsToHold(h, *strip, "TIFFWriteScanline") != 0;
}

/* Grows the arrays for a strip beyond them (strip images only). */
bool growForStrip(TIFFHandle *h, uint32_t strip, const char *module, bool rawWrite)
{
    if (strip < h->dir.stripCount)
        return true;
    if (h->dir.planarConfig == PLANAR_CONFIGURATION_SEPARATE) {
        TIFFErrorExt(h->clientData, h->fileName,
                     "Can not grow image by strips when using separate planes");
        return false;
    }
    if (rawWrite && strip >= h->dir.stripsPerImage)
        h->dir.stripsPerImage = growingStripsPerImage(h);
    if (!growStripsToHold(h, strip, module))
        return false;
    if (!rawWrite)
        h->dir.stripsPerImage = growingStripsPerImage(h);
    return true;
}

bool tileInRange(TIFFHandle *h, uint32_t tile, const char *module)
{
    if (stripIndexValid(h, tile))
        return true;
    TIFFErrorExt(h->clientData, module, "%s: Tile %lu out of range, max %lu", h->fileName,
                 (unsigned long)tile, (unsigned long)h->dir.stripCount);
    return false;
}

}  // namespace

extern "C" {

int TIFFWriteScanline(TIFFHandle *h, void *buffer, uint32_t row, uint16_t sample)
{
    static const char module[] = "TIFFWriteScanline";
    if (!writeStarted(h, 0, module) || !ensureWriteBuffer(h))
        return -1;
    uint32_t strip = 0;
    bool grown = false;
    if (!scanlineTarget(h, row, sample, &strip, &grown))
        return -1;
    if (strip != h->curStrip && !startScanlineStrip(h, strip, sample, grown))
        return -1;
    if (row != h->row) {
        if (row < h->row) {
            if (!stripFirstRow(h, strip, &h->row))
                return -1;
            h->rawCursor = h->rawData;
        }
        if (row != h->row && !h->seekRow(h, row - h->row))
            return -1;
        h->row = row;
    }
    const int32_t size = h->scanlineSize;
    h->postDecode(h, static_cast<uint8_t *>(buffer), size);
    const int status = h->encodeRow(h, static_cast<uint8_t *>(buffer), size, sample);
    h->row = row + 1;
    return status;
}

int32_t TIFFWriteEncodedStrip(TIFFHandle *h, uint32_t strip, void *data, int32_t count)
{
    static const char module[] = "TIFFWriteEncodedStrip";
    if (!writeStarted(h, 0, module) || refuseNegative(h, count, module) ||
        !growForStrip(h, strip, module, false) || !finishOpenStrip(h) || !ensureWriteBuffer(h))
        return -1;
    h->curStrip = strip;
    uint16_t plane = 0;
    if (!stripFirstRow(h, strip, &h->row) || !planeOf(h, strip, &plane) || !setupEncoder(h))
        return -1;
    if (h->dir.stripByteCounts[strip] > 0)
        h->curOffset = 0;
    h->flags &= ~HF_NEED_POSTENCODE;
    if (!h->preEncode(h, plane))
        return -1;
    return encodeAndAppend(h, strip, static_cast<uint8_t *>(data), count, plane, h->encodeStrip);
}

int32_t TIFFWriteRawStrip(TIFFHandle *h, uint32_t strip, void *data, int32_t count)
{
    static const char module[] = "TIFFWriteRawStrip";
    if (!writeStarted(h, 0, module) || refuseNegative(h, count, module) ||
        !growForStrip(h, strip, module, true))
        return -1;
    h->curStrip = strip;
    if (!stripFirstRow(h, strip, &h->row))
        return -1;
    return TIFFAppendToStrip(h, strip, static_cast<uint8_t *>(data), count) ? count : -1;
}

int32_t TIFFWriteEncodedTile(TIFFHandle *h, uint32_t tile, void *data, int32_t count)
{
    static const char module[] = "TIFFWriteEncodedTile";
    if (!writeStarted(h, 1, module) || !tileInRange(h, tile, module) || !finishOpenStrip(h) ||
        !ensureWriteBuffer(h))
        return -1;
    h->curTile = tile;
    h->rawCount = 0;
    h->rawCursor = h->rawData;
    if (h->dir.stripByteCounts[tile] > 0)
        h->curOffset = 0;
    tileOrigin(h, tile, &h->row, &h->col);
    uint16_t plane = 0;
    if (!planeOf(h, tile, &plane) || !setupEncoder(h))
        return -1;
    h->flags &= ~HF_NEED_POSTENCODE;
    if (!h->preEncode(h, plane))
        return -1;
    const int32_t tileSize = h->tileSize > 0 ? h->tileSize : 0;
    if (count < 1 || count > tileSize)
        count = tileSize;
    return encodeAndAppend(h, tile, static_cast<uint8_t *>(data), count, plane, h->encodeTile);
}

int32_t TIFFWriteTile(TIFFHandle *h, void *buffer, uint32_t x, uint32_t y, uint32_t z,
                      uint16_t sample)
{
    if (!TIFFCheckTile(h, x, y, z, sample))
        return -1;
    return TIFFWriteEncodedTile(h, TIFFComputeTile(h, x, y, z, sample), buffer, -1);
}

int32_t TIFFWriteRawTile(TIFFHandle *h, uint32_t tile, void *data, int32_t count)
{
    static const char module[] = "TIFFWriteRawTile";
    if (!writeStarted(h, 1, module) || !tileInRange(h, tile, module) ||
        refuseNegative(h, count, module))
        return -1;
    return TIFFAppendToStrip(h, tile, static_cast<uint8_t *>(data), count) ? count : -1;
}

}  // extern "C"

/*
 * write_data.cpp - writing image data: scanlines (which keep their strip
 * open until another strip starts), encoded and raw strips, encoded and raw
 * tiles.  Each write runs the first-write check once per directory, keeps
 * strip indices inside the arrays (growing them for images whose length
 * grows) and drives the codec in the fixed slot order.
 */
#include "io/io_internal.h"
#include "core/report.h"

namespace {

/* The first-write check, and on later writes the strip/tile test alone, so
 * that scanlines never land in the arrays of a tiled image (or tiles in a
 * strip image's). */
bool writeStarted(TIFFHandle *handle, int tiles, const char *module)
{
    // TIFFWriteCheck sets HF_WRITING_STARTED as its last step, so a check that failed is run again
    // in full on the next write.
    if ((handle->flags & HF_WRITING_STARTED) == 0)
        return TIFFWriteCheck(handle, tiles, module) != 0;
    if ((tiles != 0) == isTiled(handle))
        return true;
    return rk::reportError(handle, handle->fileName,
                           tiles ? "Can not write tiles to a stripped image"
                                 : "Can not write scanlines to a tiled image");
}

// True means refused, which lets the callers chain it with || among their other early exits.
bool refuseNegative(TIFFHandle *handle, int32_t count, const char *module)
{
    if (count >= 0)
        return false;
    RK_FAIL(handle, module, "Invalid data size %ld", (long)count);
    return true;
}

bool setupEncoder(TIFFHandle *handle)
{
    // The codec is set up once and the flag is set only on success, so a failed setup is tried
    // again by the next write. The raw buffer is emptied on each call, whether or not the setup
    // ran.
    if ((handle->flags & HF_CODEC_READY) == 0) {
        if (!handle->setupEncode(handle))
            return false;
        handle->flags |= HF_CODEC_READY;
    }
    handle->rawCount = 0;
    handle->rawCursor = handle->rawData;
    return true;
}

/* A scanline strip still open would lose its pending bytes to a strip or
 * tile write that resets the raw buffer. */
bool finishOpenStrip(TIFFHandle *handle)
{
    // HF_NEED_POSTENCODE is set only by startScanlineStrip in these writers, so it marks a
    // scanline strip whose codec has not yet been finished.
    return (handle->flags & HF_NEED_POSTENCODE) == 0 || TIFFFlushData(handle);
}

/* Encodes one whole strip or tile and appends it; count, 0 when the
 * encoder failed, or -1. */
int32_t encodeAndAppend(TIFFHandle *handle, uint32_t index, uint8_t *data, int32_t count,
                        uint16_t plane, CodecCodeMethod encode)
{
    // The method gets the caller's own buffer, not a copy, so whatever it changes there stays
    // changed for the caller.
    handle->postDecode(handle, data, count);
    if (encode(handle, data, count, plane) <= 0)
        return 0;
    // The codec must finish its output before the held bytes are reversed and appended; bytes
    // added after the reversal would keep the wrong bit order.
    if (!handle->postEncode(handle))
        return -1;
    reverseHeldBytes(handle);
    if (handle->rawCount > 0 &&
        !TIFFAppendToStrip(handle, index, handle->rawData, handle->rawCount))
        return -1;
    // Without this reset the next write would find the same bytes still held and could append them
    // again.
    handle->rawCount = 0;
    handle->rawCursor = handle->rawData;
    return count;
}

/* Starts strip `strip` for scanline writing (step 5 of the scanline write). */
bool startScanlineStrip(TIFFHandle *handle, uint32_t strip, uint16_t sample, bool grown)
{
    // Flush while curStrip still names the previous strip, because the pending bytes belong to
    // that one.
    if (!TIFFFlushData(handle))
        return false;
    handle->curStrip = strip;
    // The new count must be in place before stripFirstRow takes the strip modulo it. With 10 rows
    // per strip and an image growing from 20 to 21 rows, strip 2 modulo the old count 2 would
    // start at row 0; modulo the new count 3 it starts at row 20.
    if (grown && strip >= handle->dir.stripsPerImage)
        handle->dir.stripsPerImage = growingStripsPerImage(handle);
    if (!stripFirstRow(handle, strip, &handle->row) || !setupEncoder(handle))
        return false;
    // Bytes recorded here come from an earlier write of the same strip. Clearing the count and
    // curOffset makes the new data start over instead of counting on from the old.
    if (handle->dir.stripByteCounts[strip] > 0) {
        handle->dir.stripByteCounts[strip] = 0;
        handle->curOffset = 0;
    }
    if (!handle->preEncode(handle, sample))
        return false;
    // Set only once preEncode has succeeded, so a strip that never opened is not finished later.
    handle->flags |= HF_NEED_POSTENCODE;
    return true;
}

/* The strip a scanline goes to; the image grows to hold the row. */
bool scanlineTarget(TIFFHandle *handle, uint32_t row, uint16_t sample, uint32_t *strip, bool *grown)
{
    DirValues &td = handle->dir;
    const bool separate = td.planarConfig == PLANAR_CONFIGURATION_SEPARATE;
    // Only contiguous images may get longer. With separate planes the strip index contains sample
    // * stripsPerImage, so a new length would renumber the strips of every plane after the first.
    if (row >= td.imageLength) {
        if (separate)
            return rk::reportError(handle, handle->fileName,
                                   "Can not change \"ImageLength\" when using separate planes");
        // For this row the new length, row + 1, would wrap to 0.
        if (row == UINT32_MAX)
            return rk::reportError(handle, handle->fileName, "%lu: Row out of range, max %lu",
                                   (unsigned long)row, (unsigned long)(UINT32_MAX - 1));
        td.imageLength = row + 1;
        *grown = true;
    }
    // Worked out in 64 bits so that the plane offset can't wrap: row 25 with 10 rows per strip is
    // strip 2, and sample 1 with 3 strips per plane makes it 5. A result too large is clamped to
    // UINT32_MAX, which growStripsToHold refuses.
    uint64_t index = td.rowsPerStrip != 0 ? row / td.rowsPerStrip : 0;
    if (separate) {
        if (sample >= td.samplesPerPixel)
            return rk::reportError(handle, handle->fileName, "%d: Sample out of range, max %d",
                                   int(sample), int(td.samplesPerPixel));
        index += uint64_t(sample) * td.stripsPerImage;
    }
    *strip = index >= UINT32_MAX ? UINT32_MAX : uint32_t(index);
    return growStripsToHold(handle, *strip, "TIFFWriteScanline") != 0;
}

/* Grows the arrays for a strip beyond them (strip images only). */
bool growForStrip(TIFFHandle *handle, uint32_t strip, const char *module, bool rawWrite)
{
    if (strip < handle->dir.stripCount)
        return true;
    if (handle->dir.planarConfig == PLANAR_CONFIGURATION_SEPARATE)
        return rk::reportError(handle, handle->fileName,
                               "Can not grow image by strips when using separate planes");
    // A raw write recounts before the arrays grow, and only for a strip past the present count. An
    // encoded write recounts after the growth, so a failed growth leaves its count unchanged.
    if (rawWrite && strip >= handle->dir.stripsPerImage)
        handle->dir.stripsPerImage = growingStripsPerImage(handle);
    if (!growStripsToHold(handle, strip, module))
        return false;
    if (!rawWrite)
        handle->dir.stripsPerImage = growingStripsPerImage(handle);
    return true;
}

// Tiles have no counterpart to growForStrip: an index outside the arrays is refused, not made room
// for.
bool tileInRange(TIFFHandle *handle, uint32_t tile, const char *module)
{
    if (stripIndexValid(handle, tile))
        return true;
    return RK_FAIL(handle, module, "Tile %lu out of range, max %lu", (unsigned long)tile,
                   (unsigned long)handle->dir.stripCount);
}

}  // namespace

extern "C" {

// Encodes one row into the strip that holds it. The strip is opened only when it differs from
// curStrip, and its output stays open until another strip starts or a flush comes. Returns the
// encoder's status, or -1 when a step before the encoder fails.
int TIFFWriteScanline(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample)
{
    static const char module[] = "TIFFWriteScanline";
    // The check comes first because it computes the tile and scanline sizes and resets the raw
    // buffer position that the following steps use.
    if (!writeStarted(handle, 0, module) || !ensureWriteBuffer(handle))
        return -1;
    uint32_t strip = 0;
    bool grown = false;
    if (!scanlineTarget(handle, row, sample, &strip, &grown))
        return -1;
    if (strip != handle->curStrip && !startScanlineStrip(handle, strip, sample, grown))
        return -1;
    // handle->row already names the row after the last one written, so rows written in sequence
    // skip this block.
    if (row != handle->row) {
        // seekRow is given an unsigned forward distance, so going back means restarting at the
        // first row of the strip. In a strip starting at row 20, going from row 25 to row 22 sets
        // the position to 20 and then seeks 2 rows.
        if (row < handle->row) {
            if (!stripFirstRow(handle, strip, &handle->row))
                return -1;
            handle->rawCursor = handle->rawData;
        }
        if (row != handle->row && !handle->seekRow(handle, row - handle->row))
            return -1;
        handle->row = row;
    }
    const int32_t size = handle->scanlineSize;
    handle->postDecode(handle, static_cast<uint8_t *>(buffer), size);
    const int status = handle->encodeRow(handle, static_cast<uint8_t *>(buffer), size, sample);
    handle->row = row + 1;
    return status;
}

int32_t TIFFWriteEncodedStrip(TIFFHandle *handle, uint32_t strip, void *data, int32_t count)
{
    static const char module[] = "TIFFWriteEncodedStrip";
    // The order matters: the check creates the arrays that growForStrip measures against, the open
    // strip is flushed before curStrip changes, and the buffer comes last because setting up a new
    // one discards held bytes.
    if (!writeStarted(handle, 0, module) || refuseNegative(handle, count, module) ||
        !growForStrip(handle, strip, module, false) || !finishOpenStrip(handle) ||
        !ensureWriteBuffer(handle))
        return -1;
    handle->curStrip = strip;
    uint16_t plane = 0;
    if (!stripFirstRow(handle, strip, &handle->row) || !planeOf(handle, strip, &plane) ||
        !setupEncoder(handle))
        return -1;
    if (handle->dir.stripByteCounts[strip] > 0)
        handle->curOffset = 0;
    // This strip is finished inside encodeAndAppend, so the flag must not make a later write
    // finish it a second time.
    handle->flags &= ~HF_NEED_POSTENCODE;
    if (!handle->preEncode(handle, plane))
        return -1;
    return encodeAndAppend(handle, strip, static_cast<uint8_t *>(data), count, plane,
                           handle->encodeStrip);
}

// The bytes go to the strip as given: no codec, no raw buffer and no bit reversal in this method,
// so the caller supplies data already encoded. An index past the arrays grows them, as for encoded
// strips.
int32_t TIFFWriteRawStrip(TIFFHandle *handle, uint32_t strip, void *data, int32_t count)
{
    static const char module[] = "TIFFWriteRawStrip";
    if (!writeStarted(handle, 0, module) || refuseNegative(handle, count, module) ||
        !growForStrip(handle, strip, module, true))
        return -1;
    handle->curStrip = strip;
    if (!stripFirstRow(handle, strip, &handle->row))
        return -1;
    return TIFFAppendToStrip(handle, strip, static_cast<uint8_t *>(data), count) ? count : -1;
}

int32_t TIFFWriteEncodedTile(TIFFHandle *handle, uint32_t tile, void *data, int32_t count)
{
    static const char module[] = "TIFFWriteEncodedTile";
    // Unlike the strip writers, this one does not refuse a negative count, since the size test
    // further down gives it a meaning.
    if (!writeStarted(handle, 1, module) || !tileInRange(handle, tile, module) ||
        !finishOpenStrip(handle) || !ensureWriteBuffer(handle))
        return -1;
    handle->curTile = tile;
    handle->rawCount = 0;
    handle->rawCursor = handle->rawData;
    if (handle->dir.stripByteCounts[tile] > 0)
        handle->curOffset = 0;
    tileOrigin(handle, tile, &handle->row, &handle->col);
    uint16_t plane = 0;
    if (!planeOf(handle, tile, &plane) || !setupEncoder(handle))
        return -1;
    handle->flags &= ~HF_NEED_POSTENCODE;
    if (!handle->preEncode(handle, plane))
        return -1;
    const int32_t tileSize = handle->tileSize > 0 ? handle->tileSize : 0;
    // A count outside 1 to tileSize means the whole tile. With a tile of 3072 bytes, both -1 and
    // 5000 become 3072, so the caller's buffer must then hold a full tile.
    if (count < 1 || count > tileSize)
        count = tileSize;
    return encodeAndAppend(handle, tile, static_cast<uint8_t *>(data), count, plane,
                           handle->encodeTile);
}

int32_t TIFFWriteTile(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y, uint32_t z,
                      uint16_t sample)
{
    // The coordinates must be checked before they are turned into an index, because
    // TIFFComputeTile would also return a number for a pixel outside the image.
    if (!TIFFCheckTile(handle, x, y, z, sample))
        return -1;
    // The count of -1 selects the full tile size in TIFFWriteEncodedTile.
    return TIFFWriteEncodedTile(handle, TIFFComputeTile(handle, x, y, z, sample), buffer, -1);
}

int32_t TIFFWriteRawTile(TIFFHandle *handle, uint32_t tile, void *data, int32_t count)
{
    static const char module[] = "TIFFWriteRawTile";
    if (!writeStarted(handle, 1, module) || !tileInRange(handle, tile, module) ||
        refuseNegative(handle, count, module))
        return -1;
    // Appends the bytes unencoded; curTile, row and col keep their values.
    return TIFFAppendToStrip(handle, tile, static_cast<uint8_t *>(data), count) ? count : -1;
}

}  // extern "C"

/*
 * read_strip.cpp - reading a strip image: decoded scanlines (sequential
 * within a strip: rows ahead are skipped with seekRow, rows behind restart
 * the strip), whole decoded strips, and raw strips as stored.
 */
#include "io/io_internal.h"
#include "core/report.h"

namespace {

/* Rows held by a strip: RowsPerStrip, except the last strip of a plane,
 * which holds what is left of ImageLength.  False when the layout has no
 * strips per plane (a RowsPerStrip of 0 or a wrapping count). */
bool rowsInStrip(TIFFHandle *handle, uint32_t strip, uint32_t *rows)
{
    const uint32_t length = handle->dir.imageLength;
    const uint32_t perStrip = handle->dir.rowsPerStrip;
    if (perStrip >= length) {
        *rows = length;
        return true;
    }
    const uint32_t perPlane = howmany32(length, perStrip);
    if (perPlane == 0)
        return RK_FAIL(handle, handle->fileName, "Invalid number of strips per image");
    const bool last = strip % perPlane == perPlane - 1;
    *rows = last && length % perStrip != 0 ? length % perStrip : perStrip;
    return true;
}

/* The strip of a scanline; false (reported) for a bad sample or layout. */
bool scanlineStrip(TIFFHandle *handle, uint32_t row, uint16_t sample, uint32_t *strip)
{
    const DirValues &td = handle->dir;
    if (td.rowsPerStrip == 0)
        return RK_FAIL(handle, handle->fileName, "Invalid number of strips per image");
    uint64_t index = row / td.rowsPerStrip;
    if (td.planarConfig == PLANAR_CONFIGURATION_SEPARATE) {
        if (sample >= td.samplesPerPixel)
            return rk::reportError(handle, handle->fileName, "%lu: Sample out of range, max %lu",
                                   (unsigned long)sample, (unsigned long)td.samplesPerPixel);
        index += uint64_t(sample) * td.stripsPerImage;
    }
    /* An index past 32 bits can only be out of range; TIFFFillStrip says so. */
    *strip = index > UINT32_MAX ? UINT32_MAX : uint32_t(index);
    return true;
}

/* Brings the codec to `row` of `strip`: loads or restarts the strip and
 * skips rows ahead with seekRow. */
bool seekScanline(TIFFHandle *handle, uint32_t strip, uint32_t row)
{
    if (strip != handle->curStrip) {
        if (!TIFFFillStrip(handle, strip))
            return false;
    } else if (row < handle->row) {
        if (!TIFFStartStrip(handle, strip)) {
            handle->curStrip = NO_STRIP;
            return false;
        }
    }
    if (row != handle->row) {
        if (!handle->seekRow(handle, row - handle->row))
            return false;
        handle->row = row;
    }
    return true;
}

}  // namespace

extern "C" {

int TIFFReadScanline(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample)
{
    if (!TIFFCheckRead(handle, 0))
        return -1;
    if (row >= handle->dir.imageLength) {
        rk::reportError(handle, handle->fileName, "%lu: Row out of range, max %lu",
                        (unsigned long)row, (unsigned long)handle->dir.imageLength);
        return -1;
    }
    uint32_t strip = 0;
    if (!scanlineStrip(handle, row, sample, &strip) || !seekScanline(handle, strip, row))
        return -1;
    const int32_t size = cachedScanlineSize(handle);
    const int decoded = handle->decodeRow(handle, static_cast<uint8_t *>(buffer), size, sample);
    handle->row = row + 1;
    if (decoded <= 0)
        return -1;
    handle->postDecode(handle, static_cast<uint8_t *>(buffer), size);
    return 1;
}

int32_t TIFFReadEncodedStrip(TIFFHandle *handle, uint32_t strip, void *buffer, int32_t size)
{
    if (!TIFFCheckRead(handle, 0))
        return -1;
    if (strip >= handle->dir.stripCount) {
        rk::reportError(handle, handle->fileName, "%ld: Strip out of range, max %ld", (long)strip,
                        (long)handle->dir.stripCount);
        return -1;
    }
    uint32_t rows = 0;
    if (!rowsInStrip(handle, strip, &rows))
        return -1;
    const int32_t stripSize = TIFFVStripSize(handle, rows);
    if (size < 0 || size > stripSize)
        size = stripSize;
    uint16_t plane = 0;
    if (!TIFFFillStrip(handle, strip) || !planeOf(handle, strip, &plane))
        return -1;
    if (handle->decodeStrip(handle, static_cast<uint8_t *>(buffer), size, plane) <= 0)
        return -1;
    handle->postDecode(handle, static_cast<uint8_t *>(buffer), size);
    return size;
}

int32_t TIFFReadRawStrip(TIFFHandle *handle, uint32_t strip, void *buffer, int32_t size)
{
    if (!TIFFCheckRead(handle, 0))
        return -1;
    if (!stripIndexValid(handle, strip)) {
        rk::reportError(handle, handle->fileName, "%lu: Strip out of range, max %lu",
                        (unsigned long)strip, (unsigned long)handle->dir.stripCount);
        return -1;
    }
    if ((handle->flags & HF_NO_RAW_READ) != 0) {
        rk::reportError(handle, handle->fileName,
                        "Compression scheme does not support access to raw uncompressed data");
        return -1;
    }
    /* beyond 32 bits the read fails on its size */
    const uint64_t stored = handle->dir.stripByteCounts[strip];
    uint32_t n = stored > UINT32_MAX ? UINT32_MAX : uint32_t(stored);
    if (n == 0) {
        rk::reportError(handle, handle->fileName, "%lu: Invalid strip byte count, strip %lu", 0ul,
                        (unsigned long)strip);
        return -1;
    }
    if (size >= 0 && uint32_t(size) < n)
        n = uint32_t(size);
    return TIFFReadRawStrip1(handle, strip, buffer, n, "TIFFReadRawStrip");
}

}  // extern "C"

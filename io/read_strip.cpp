/*
 * read_strip.cpp - reading a strip image: decoded scanlines (sequential
 * within a strip: rows ahead are skipped with seekRow, rows behind restart
 * the strip), whole decoded strips, and raw strips as stored.
 */
#include "io/io_internal.h"

namespace {

/* Rows held by a strip: RowsPerStrip, except the last strip of a plane,
 * which holds what is left of ImageLength.  False when the layout has no
 * strips per plane (a RowsPerStrip of 0 or a wrapping count). */
bool rowsInStrip(TIFFHandle *h, uint32_t strip, uint32_t *rows)
{
    const uint32_t length = h->dir.imageLength;
    const uint32_t perStrip = h->dir.rowsPerStrip;
    if (perStrip >= length) {
        *rows = length;
        return true;
    }
    const uint32_t perPlane = howmany32(length, perStrip);
    if (perPlane == 0) {
        TIFFErrorExt(h->clientData, h->fileName, "%s: Invalid number of strips per image",
                     h->fileName);
        return false;
    }
    const bool last = strip % perPlane == perPlane - 1;
    *rows = last && length % perStrip != 0 ? length % perStrip : perStrip;
    return true;
}

/* The strip of a scanline; false (reported) for a bad sample or layout. */
bool scanlineStrip(TIFFHandle *h, uint32_t row, uint16_t sample, uint32_t *strip)
{
    const DirValues &td = h->dir;
    if (td.rowsPerStrip == 0) {
        TIFFErrorExt(h->clientData, h->fileName, "%s: Invalid number of strips per image",
                     h->fileName);
        return false;
    }
    uint64_t index = row / td.rowsPerStrip;
    if (td.planarConfig == PLANAR_CONFIGURATION_SEPARATE) {
        if (sample >= td.samplesPerPixel) {
            TIFFErrorExt(h->clientData, h->fileName, "%lu: Sample out of range, max %lu",
                         (unsigned long)sample, (unsigned long)td.samplesPerPixel);
            return false;
        }
        index += uint64_t(sample) * td.stripsPerImage;
    }
    /* An index past 32 bits can only be out of range; TIFFFillStrip says so. */
    *strip = index > UINT32_MAX ? UINT32_MAX : uint32_t(index);
    return true;
}

/* Brings the codec to `row` of `strip`: loads or restarts the strip and
 * skips rows ahead with seekRow. */
bool seekScanline(TIFFHandle *h, uint32_t strip, uint32_t row)
{
    if (strip != h->curStrip) {
        if (!TIFFFillStrip(h, strip))
            return false;
    } else if (row < h->row) {
        if (!TIFFStartStrip(h, strip)) {
            h->curStrip = NO_STRIP;
            return false;
        }
    }
    if (row != h->row) {
        if (!h->seekRow(h, row - h->row))
            return false;
        h->row = row;
    }
    return true;
}

}  // namespace

extern "C" {

int TIFFReadScanline(TIFFHandle *h, void *buffer, uint32_t row, uint16_t sample)
{
    if (!TIFFCheckRead(h, 0))
        return -1;
    if (row >= h->dir.imageLength) {
        TIFFErrorExt(h->clientData, h->fileName, "%lu: Row out of range, max %lu",
                     (unsigned long)row, (unsigned long)h->dir.imageLength);
        return -1;
    }
    uint32_t strip = 0;
    if (!scanlineStrip(h, row, sample, &strip) || !seekScanline(h, strip, row))
        return -1;
    const int32_t size = cachedScanlineSize(h);
    const int decoded = h->decodeRow(h, static_cast<uint8_t *>(buffer), size, sample);
    h->row = row + 1;
    if (decoded <= 0)
        return -1;
    h->postDecode(h, static_cast<uint8_t *>(buffer), size);
    return 1;
}

int32_t TIFFReadEncodedStrip(TIFFHandle *h, uint32_t strip, void *buffer, int32_t size)
{
    if (!TIFFCheckRead(h, 0))
        return -1;
    if (strip >= h->dir.stripCount) {
        TIFFErrorExt(h->clientData, h->fileName, "%ld: Strip out of range, max %ld", (long)strip,
                     (long)h->dir.stripCount);
        return -1;
    }
    uint32_t rows = 0;
    if (!rowsInStrip(h, strip, &rows))
        return -1;
    const int32_t stripSize = TIFFVStripSize(h, rows);
    if (size < 0 || size > stripSize)
        size = stripSize;
    uint16_t plane = 0;
    if (!TIFFFillStrip(h, strip) || !planeOf(h, strip, &plane))
        return -1;
    if (h->decodeStrip(h, static_cast<uint8_t *>(buffer), size, plane) <= 0)
        return -1;
    h->postDecode(h, static_cast<uint8_t *>(buffer), size);
    return size;
}

int32_t TIFFReadRawStrip(TIFFHandle *h, uint32_t strip, void *buffer, int32_t size)
{
    if (!TIFFCheckRead(h, 0))
        return -1;
    if (!stripIndexValid(h, strip)) {
        TIFFErrorExt(h->clientData, h->fileName, "%lu: Strip out of range, max %lu",
                     (unsigned long)strip, (unsigned long)h->dir.stripCount);
        return -1;
    }
    if ((h->flags & HF_NO_RAW_READ) != 0) {
        TIFFErrorExt(h->clientData, h->fileName,
                     "Compression scheme does not support access to raw uncompressed data");
        return -1;
    }
    uint32_t n = h->dir.stripByteCounts[strip];
    if (n == 0) {
        TIFFErrorExt(h->clientData, h->fileName, "%lu: Invalid strip byte count, strip %lu", 0ul,
                     (unsigned long)strip);
        return -1;
    }
    if (size >= 0 && uint32_t(size) < n)
        n = uint32_t(size);
    return TIFFReadRawStrip1(h, strip, buffer, n, "TIFFReadRawStrip");
}

}  // extern "C"

/*
 * row_decode.h - what the two legacy row codecs (NeXT, ThunderScan) share:
 * the layout check of their set-up, the geometry of one row (tile rows for
 * tiled images), and the loop that cuts a request into rows.
 *
 * A request may end inside a row (a strip read of any byte count): that
 * last row is decoded into a scratch row and only the bytes that fit are
 * copied, so no row decoder ever writes past the caller's buffer.
 */
#ifndef RASTKIT_CODECS_ROW_DECODE_H
#define RASTKIT_CODECS_ROW_DECODE_H

#include "core/handle.h"
#include "core/report.h"

#include <string.h>

/* Set-up check: these codecs know only single-sample images of one depth. */
inline int checkRowCodecLayout(TIFFHandle *handle, const char *routine, uint16_t bits)
{
    const DirValues &d = handle->dir;
    if (d.bitsPerSample == bits && d.samplesPerPixel == 1)
        return 1;
    return rk::reportError(
        handle, handle->fileName,
        "%s: Cannot decode %d-bit samples with %d samples per pixel (needs %d-bit, 1)", routine,
        (int)d.bitsPerSample, (int)d.samplesPerPixel, (int)bits);
}

struct RowGeometry {
    int32_t rowBytes; /* bytes from one row to the next */
    uint32_t pixels;  /* pixels per row, never more than rowBytes can hold */
};

inline RowGeometry rowGeometry(TIFFHandle *handle, uint32_t pixelsPerByte)
{
    const bool tiled = isTiled(handle);
    const int32_t bytes = tiled ? TIFFTileRowSize(handle) : handle->scanlineSize;
    const uint64_t width = tiled ? handle->dir.tileWidth : handle->dir.imageWidth;
    const uint64_t room = bytes > 0 ? (uint64_t)bytes * pixelsPerByte : 0;
    return {bytes, (uint32_t)(width < room ? width : room)};
}

/* Runs decodeRow(row) over the rows of [buffer, buffer + count); it
 * returns false after reporting.  Result 1 or 0. */
template <class RowDecoder>
int decodeRows(TIFFHandle *handle, const char *routine, uint8_t *buffer, int32_t count,
               int32_t rowBytes, RowDecoder decodeRow)
{
    if (count <= 0)
        return 1;
    if (rowBytes <= 0)
        return rk::reportError(handle, handle->fileName, "%s: Invalid row size %ld", routine,
                               (long)rowBytes);
    for (; count >= rowBytes; count -= rowBytes, buffer += rowBytes)
        if (!decodeRow(buffer))
            return 0;
    if (count == 0)
        return 1;
    uint8_t *scratch = static_cast<uint8_t *>(_TIFFmalloc(rowBytes));
    if (scratch == nullptr)
        return rk::reportError(handle, handle->fileName, "%s: No space for row buffer", routine);
    const bool ok = decodeRow(scratch);
    if (ok)
        memcpy(buffer, scratch, (size_t)count);
    _TIFFfree(scratch);
    return ok ? 1 : 0;
}

#endif /* RASTKIT_CODECS_ROW_DECODE_H */

/*
 * next.cpp - the NeXT decoder (Compression 32766) for 2-bit grey images,
 * four pixels per byte, most significant first, 3 = white.  Each coded row
 * starts with 0x00 (a literal row), 0x40 (a literal span over a white row:
 * offset and length, big-endian, then the bytes) or a run code, in which
 * case run codes (grey in bits 6-7, count in bits 0-5) follow until the
 * row is full.  There is no state between calls and no encoder.
 *
 * Every input byte is checked to be there before it is read, and no
 * pixel beyond the row's width is written.
 */
#include "codecs/row_decode.h"
#include "core/report.h"

#include <string.h>

namespace {

constexpr uint8_t kLiteralRow = 0x00;
constexpr uint8_t kLiteralSpan = 0x40;
constexpr uint8_t kWhite = 0xFF;

/* Pixels [from, to) of a row to grey; the first pixel of each byte
 * assigns the whole byte (lower pixels 0), later ones are ORed in. */
void setRun(uint8_t *row, uint32_t from, uint32_t to, uint32_t grey)
{
    uint32_t k = from;
    for (; k < to && (k & 3) != 0; k++)
        row[k >> 2] |= (uint8_t)(grey << (6 - 2 * (k & 3)));
    const uint8_t full = (uint8_t)(grey * 0x55);
    for (; k + 4 <= to; k += 4)
        row[k >> 2] = full;
    if (k < to) {
        row[k >> 2] = (uint8_t)(grey << 6);
        for (k++; k < to; k++)
            row[k >> 2] |= (uint8_t)(grey << (6 - 2 * (k & 3)));
    }
}

struct Input {
    const uint8_t *cur;
    const uint8_t *end;
    size_t left() const { return (size_t)(end - cur); }
};

bool decodeRow(Input &in, uint8_t *row, const RowGeometry &g)
{
    const size_t rowBytes = (size_t)g.rowBytes;
    if (in.left() < 1)
        return false;
    uint8_t n = *in.cur++;
    if (n == kLiteralRow) {
        if (in.left() < rowBytes)
            return false;
        memcpy(row, in.cur, rowBytes);
        in.cur += rowBytes;
        return true;
    }
    memset(row, kWhite, rowBytes);
    if (n == kLiteralSpan) {
        if (in.left() < 4)
            return false;
        const size_t offset = (size_t)in.cur[0] << 8 | in.cur[1];
        const size_t length = (size_t)in.cur[2] << 8 | in.cur[3];
        in.cur += 4;
        if (in.left() < length || offset + length > rowBytes)
            return false;
        memcpy(row + offset, in.cur, length);
        in.cur += length;
        return true;
    }
    uint32_t done = 0;
    for (;;) {
        const uint32_t stop = done + (n & 0x3Fu) < g.pixels ? done + (n & 0x3Fu) : g.pixels;
        setRun(row, done, stop, n >> 6);
        done = stop;
        if (done >= g.pixels)
            return true;
        if (in.left() < 1)
            return false;
        n = *in.cur++;
    }
}

int NeXTSetupDecode(TIFFHandle *handle) { return checkRowCodecLayout(handle, "NeXTDecode", 2); }

int NeXTDecode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t sample)
{
    const RowGeometry g = rowGeometry(handle, 4);
    Input in{handle->rawCursor, handle->rawCursor + (handle->rawCount > 0 ? handle->rawCount : 0)};
    auto rowDecoder = [&](uint8_t *row) {
        if (decodeRow(in, row, g))
            return true;
        rk::reportError(handle, handle->fileName, "NeXTDecode: Not enough data for scanline %ld",
                        (long)handle->row);
        return false;
    };
    if (!decodeRows(handle, "NeXTDecode", buffer, count, g.rowBytes, rowDecoder))
        return 0;
    handle->rawCursor = const_cast<uint8_t *>(in.cur);
    handle->rawCount = (int32_t)in.left();
    return 1;
}

}  // namespace

extern "C" int TIFFInitNeXT(TIFFHandle *handle, int scheme)
{
    handle->setupDecode = NeXTSetupDecode;
    handle->decodeRow = handle->decodeStrip = handle->decodeTile = NeXTDecode;
    return 1;
}

/*
 * packbits.cpp - the PackBits codec (Compression 32773): a signed header
 * byte n announces a literal of n + 1 bytes (0..127), a run of 1 - n copies
 * of the next byte (-1..-127) or nothing (-128).
 *
 * The encoder writes straight into the raw buffer and, when it fills,
 * flushes it in place, moving only the still-open literal to the front.
 * Strips and tiles are encoded row by row (the row size lives in codecState
 * between preEncode and postEncode), so no item crosses a row boundary.
 * The decoder never reads past rawCount bytes nor writes past the caller's
 * buffer, whatever the data say.
 */
#include "codecs/byte_runs.h"
#include "core/handle.h"
#include "core/report.h"

#include <string.h>

#include <algorithm>

namespace {

enum EncodeState { BASE, LITERAL, RUN, LITERAL_RUN };

/* How many bytes from p on, at most `limit`, differ from their successor
 * (the last input byte has none). */
inline ptrdiff_t literalSpan(const uint8_t *p, const uint8_t *end, ptrdiff_t limit)
{
    if (limit <= 0)
        return 0;
    const uint8_t *stop = p + std::min(limit, end - p);
    const uint8_t *q = p;
    while (q < stop && (q + 1 == end || q[0] != q[1]))
        q++;
    return q - p;
}

int PackBitsPreEncode(TIFFHandle *handle, uint16_t plane)
{
    if (handle->codecState == nullptr) {
        handle->codecState = _TIFFmalloc(sizeof(int32_t));
        if (handle->codecState == nullptr)
            return RK_FAIL(handle, "PackBitsPreEncode", "No space for PackBits row state");
    }
    *static_cast<int32_t *>(handle->codecState) =
        isTiled(handle) ? TIFFTileRowSize(handle) : TIFFScanlineSize(handle);
    return 1;
}

int PackBitsPostEncode(TIFFHandle *handle)
{
    _TIFFfree(handle->codecState);
    handle->codecState = nullptr;
    return 1;
}

/* A strip or tile write that never reached postEncode must not leak the
 * row size. */
void PackBitsCleanup(TIFFHandle *handle)
{
    PackBitsPostEncode(handle);
    _TIFFSetDefaultCompressionState(handle);
}

int PackBitsEncode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    const uint8_t *bp = buffer;
    const uint8_t *const inEnd = buffer + (count > 0 ? count : 0);
    uint8_t *op = handle->rawCursor;
    uint8_t *const ep = handle->rawData + handle->rawDataSize;
    uint8_t *literal = nullptr; /* header of the open literal */
    EncodeState state = BASE;

    while (bp < inEnd) {
        if (state == LITERAL) {
            /* Fast path: append the bytes that each differ from their
             * successor (what the LITERAL case below would add one at a
             * time), as far as the literal and the buffer allow. */
            ptrdiff_t m = literalSpan(bp, inEnd, std::min<ptrdiff_t>(127 - *literal, ep - op - 2));
            if (m > 0) {
                memcpy(op, bp, (size_t)m);
                op += m;
                bp += m;
                *literal = uint8_t(*literal + m);
                if (*literal == 127)
                    state = BASE;
                continue;
            }
        }
        uint8_t b = *bp;
        const uint8_t *runEnd = rk::sameBytesEnd(bp + 1, inEnd, b);
        int32_t n = int32_t(runEnd - bp);
        bp = runEnd;
    again:
        if (ep - op <= 2) {
            /* Flush what is complete; an open literal (and a run just behind
             * it, which may still merge into it) moves to the front. */
            uint8_t *keep = (state == LITERAL || state == LITERAL_RUN) ? literal : op;
            ptrdiff_t slop = op - keep;
            handle->rawCount += (int32_t)(keep - handle->rawCursor);
            if (!TIFFFlushData1(handle))
                return -1;
            op = handle->rawCursor;
            if (slop > 0) {
                memmove(op, keep, (size_t)slop);
                literal = op;
                op += slop;
            }
            if (ep - op <= 2) {
                rk::reportError(handle, handle->fileName,
                                "PackBitsEncode: Output buffer too small");
                return -1;
            }
        }
        switch (state) {
        case BASE:
        case RUN:
        case LITERAL:
            if (n == 1) {
                if (state == LITERAL) {
                    if (++*literal == 127)
                        state = BASE;
                    *op++ = b;
                } else {
                    literal = op;
                    *op++ = 0;
                    *op++ = b;
                    state = LITERAL;
                }
                break;
            }
            state = state == LITERAL ? LITERAL_RUN : RUN;
            if (n > 128) {
                *op++ = 0x81;
                *op++ = b;
                n -= 128;
                goto again;
            }
            *op++ = (uint8_t)(1 - n);
            *op++ = b;
            break;
        case LITERAL_RUN:
            /* A run of two between literal bytes costs as much as two
             * literal bytes: fold it into the literal. */
            if (n == 1 && op[-2] == 0xFF && *literal <= 125) {
                *literal += 2;
                state = *literal == 127 ? BASE : LITERAL;
                op[-2] = op[-1];
            } else {
                state = RUN;
            }
            goto again;
        }
    }
    handle->rawCount += (int32_t)(op - handle->rawCursor);
    handle->rawCursor = op;
    return 1;
}

/* Encodes each row on its own so that strips and tiles decode row by row. */
int PackBitsEncodeChunk(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    int32_t rowSize =
        handle->codecState != nullptr ? *static_cast<int32_t *>(handle->codecState) : 0;
    if (rowSize <= 0)
        return rk::reportError(handle, handle->fileName,
                               "PackBitsEncodeChunk: Invalid row size %ld", (long)rowSize);
    while (count > 0) {
        int32_t chunk = count < rowSize ? count : rowSize;
        if (PackBitsEncode(handle, buffer, chunk, plane) < 0)
            return -1;
        buffer += chunk;
        count -= chunk;
    }
    return 1;
}

void warnDiscarding(TIFFHandle *handle, int32_t excess)
{
    rk::reportWarning(handle, handle->fileName,
                      "PackBitsDecode: discarding %ld bytes to avoid buffer overrun", (long)excess);
}

int PackBitsDecode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    const uint8_t *bp = handle->rawCursor;
    int32_t cc = handle->rawCount;
    uint8_t *op = buffer;
    int32_t room = count;

    while (cc > 0 && room > 0) {
        int32_t n = (int8_t)*bp++;
        cc--;
        if (n >= 0) {
            int32_t k = n + 1;
            if (k > room) {
                warnDiscarding(handle, k - room);
                k = room;
            }
            if (k > cc)
                k = cc;
            memcpy(op, bp, (size_t)k);
            bp += k;
            cc -= k;
            op += k;
            room -= k;
        } else if (n != -128) {
            int32_t k = 1 - n;
            if (k > room) {
                warnDiscarding(handle, k - room);
                k = room;
            }
            if (cc == 0)
                break;
            memset(op, *bp++, (size_t)k);
            cc--;
            op += k;
            room -= k;
        }
    }
    handle->rawCursor = const_cast<uint8_t *>(bp);
    handle->rawCount = cc;
    if (room > 0)
        return rk::reportError(handle, handle->fileName,
                               "PackBitsDecode: Not enough data for scanline %ld",
                               (long)handle->row);
    return 1;
}

}  // namespace

extern "C" int TIFFInitPackBits(TIFFHandle *handle, int scheme)
{
    handle->decodeRow = handle->decodeStrip = handle->decodeTile = PackBitsDecode;
    handle->preEncode = PackBitsPreEncode;
    handle->postEncode = PackBitsPostEncode;
    handle->encodeRow = PackBitsEncode;
    handle->encodeStrip = handle->encodeTile = PackBitsEncodeChunk;
    handle->cleanupCodec = PackBitsCleanup;
    return 1;
}

/*
 * dump_mode.cpp - the codec of uncompressed data (Compression 1): decoded
 * bytes are the stored bytes.  It keeps no state; its position is only the
 * handle's rawCursor / rawCount.  Nothing is copied when the caller's
 * buffer is the raw cursor itself.
 *
 * While writing, rawCount is the number of bytes held from rawData on and
 * rawCursor == rawData + rawCount; the buffer is handed to TIFFFlushData1
 * whenever it fills.  A whole buffer's worth of bytes arriving while nothing
 * is held is handed over as it stands, without the copy.
 */
#include "core/handle.h"
#include "core/report.h"

#include <string.h>

namespace {

int DumpModeDecode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    if (handle->rawCount < count)
        return rk::reportError(handle, handle->fileName,
                               "DumpModeDecode: Not enough data for scanline %d", (int)handle->row);
    if (buffer != handle->rawCursor)
        memcpy(buffer, handle->rawCursor, (size_t)count);
    handle->rawCursor += count;
    handle->rawCount -= count;
    return 1;
}

/* Skips rows of the strip being read.  A skip past the end stops at the
 * end of the raw bytes and leaves rawCount negative, so the next decode
 * reports missing data while the cursor stays inside the buffer.  Skipping
 * while writing would leave unwritten bytes counted as held, so it is
 * refused. */
int DumpModeSeek(TIFFHandle *handle, uint32_t rows)
{
    if (handle->flags & HF_WRITING_STARTED)
        return rk::reportError(handle, handle->fileName,
                               "DumpModeSeek: Cannot skip rows while writing");
    int64_t skip = (int64_t)rows * handle->scanlineSize;
    int64_t left = handle->rawCount > 0 ? handle->rawCount : 0;
    if (skip > left) {
        handle->rawCursor += left;
        handle->rawCount = -1;
    } else {
        handle->rawCursor += skip;
        handle->rawCount -= (int32_t)skip;
    }
    return 1;
}

/* Flushes the caller's bytes in place of the raw buffer: the same appends
 * as filling the buffer and flushing it, minus the copy.  Only when no bits
 * are to be reversed, since that would change the caller's bytes. */
bool flushDirect(TIFFHandle *handle, uint8_t *buffer, int32_t count)
{
    uint8_t *held = handle->rawData;
    const int32_t heldSize = handle->rawDataSize;
    handle->rawData = handle->rawCursor = buffer;
    handle->rawDataSize = handle->rawCount = count;
    const bool ok = TIFFFlushData1(handle) != 0;
    handle->rawData = handle->rawCursor = held;
    handle->rawDataSize = heldSize;
    handle->rawCount = 0;
    return ok;
}

int DumpModeEncode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    if (handle->rawCount == 0 && count >= handle->rawDataSize && !needsBitReversal(handle))
        return flushDirect(handle, buffer, count) ? 1 : -1;
    while (count > 0) {
        int32_t n = count;
        int32_t room = handle->rawDataSize - handle->rawCount;
        if (room <= 0) {
            rk::reportError(handle, handle->fileName,
                            "DumpModeEncode: No space in the output buffer");
            return -1;
        }
        if (n > room)
            n = room;
        if (buffer != handle->rawCursor)
            memcpy(handle->rawCursor, buffer, (size_t)n);
        handle->rawCursor += n;
        handle->rawCount += n;
        buffer += n;
        count -= n;
        if (handle->rawCount >= handle->rawDataSize && !TIFFFlushData1(handle))
            return -1;
    }
    return 1;
}

}  // namespace

extern "C" int TIFFInitDumpMode(TIFFHandle *handle, int scheme)
{
    handle->decodeRow = handle->decodeStrip = handle->decodeTile = DumpModeDecode;
    handle->encodeRow = handle->encodeStrip = handle->encodeTile = DumpModeEncode;
    handle->seekRow = DumpModeSeek;
    return 1;
}

/*
 * flush.cpp - putting encoded bytes into the file: the appender that places
 * each strip or tile (at the end of the file, or over its old bytes when
 * the new ones fit), and the flushes of the raw buffer, the codec and the
 * whole directory.
 *
 * Invariant of a strip being appended piece by piece: curOffset is the end
 * of its bytes, stripOffsets[i] + stripByteCounts[i].  A strip that has
 * outgrown the old place it was rewritten into, or whose end is no longer
 * where writing continues, is moved to the end of the file first, so no
 * write ever runs over bytes that belong to something else.
 */
#include "io/io_internal.h"
#include "core/report.h"

namespace {

constexpr const char *kModule = "TIFFAppendToStrip";
constexpr int32_t kMoveChunk = 65536;

bool seekTo(TIFFHandle *handle, uint32_t offset)
{
    return handle->seekProc(handle->clientData, offset, SEEK_SET) == offset;
}

/* Copies the n bytes at `from` to `to`, a place at or beyond from + n. */
bool copyFileBytes(TIFFHandle *handle, uint32_t from, uint32_t to, uint32_t n)
{
    const int32_t chunk = n < uint32_t(kMoveChunk) ? int32_t(n) : kMoveChunk;
    uint8_t *buffer = static_cast<uint8_t *>(_TIFFmalloc(chunk > 0 ? chunk : 1));
    bool ok = buffer != nullptr;
    for (uint32_t done = 0; ok && done < n;) {
        const int32_t step = n - done < uint32_t(chunk) ? int32_t(n - done) : chunk;
        ok = seekTo(handle, from + done) &&
            handle->readProc(handle->clientData, buffer, step) == step &&
            seekTo(handle, to + done) &&
            handle->writeProc(handle->clientData, buffer, step) == step;
        done += uint32_t(step);
    }
    _TIFFfree(buffer);
    return ok;
}

/* Moves the bytes written so far for strip i to the end of the file and
 * leaves the file position behind them. */
bool moveStripToEnd(TIFFHandle *handle, uint32_t i)
{
    uint32_t &offset = handle->dir.stripOffsets[i];
    const uint32_t n = handle->dir.stripByteCounts[i];
    const uint32_t end = handle->seekProc(handle->clientData, 0, SEEK_END);
    if (end == UINT32_MAX || uint64_t(end) + n > UINT32_MAX ||
        !copyFileBytes(handle, offset, end, n) || !seekTo(handle, end + n))
        return RK_FAIL(handle, kModule, "Cannot move strip %lu to the end of the file",
                       (unsigned long)i);
    offset = end;
    handle->curOffset = end + n;
    handle->stripRoom = 0;
    return true;
}

/* Chooses the place of strip i for its first piece of `count` bytes. */
bool placeStrip(TIFFHandle *handle, uint32_t i, uint32_t count)
{
    uint32_t &offset = handle->dir.stripOffsets[i];
    uint32_t &written = handle->dir.stripByteCounts[i];
    if (offset != 0 && written != 0 && written >= count) {
        if (!seekTo(handle, offset))
            return rk::reportError(handle, kModule, "Seek error at scanline %lu",
                                   (unsigned long)handle->row);
        handle->stripRoom = written;
    } else {
        const uint32_t end = handle->seekProc(handle->clientData, 0, SEEK_END);
        if (end == UINT32_MAX)
            return rk::reportError(handle, kModule, "Seek error at scanline %lu",
                                   (unsigned long)handle->row);
        offset = end;
        handle->stripRoom = 0;
    }
    handle->curOffset = offset;
    written = 0;
    return true;
}

/* Makes sure the next piece of strip i continues right behind its bytes. */
bool continueStrip(TIFFHandle *handle, uint32_t i, uint32_t count)
{
    const uint64_t end = uint64_t(handle->dir.stripOffsets[i]) + handle->dir.stripByteCounts[i];
    const bool outgrown = handle->stripRoom != 0 &&
        uint64_t(handle->dir.stripByteCounts[i]) + count > handle->stripRoom;
    if (end != handle->curOffset || outgrown)
        return moveStripToEnd(handle, i);
    if (!seekTo(handle, handle->curOffset))
        return rk::reportError(handle, kModule, "Seek error at scanline %lu",
                               (unsigned long)handle->row);
    return true;
}

}  // namespace

int TIFFAppendToStrip(TIFFHandle *handle, uint32_t index, uint8_t *data, int32_t count)
{
    if (!stripIndexValid(handle, index))
        return rk::reportError(handle, handle->fileName, "%lu: Strip out of range, max %lu",
                               (unsigned long)index, (unsigned long)handle->dir.stripCount);
    if (count < 0)
        return 0;
    const bool fresh = handle->dir.stripOffsets[index] == 0 || handle->curOffset == 0;
    if (!(fresh ? placeStrip(handle, index, uint32_t(count))
                : continueStrip(handle, index, uint32_t(count))))
        return 0;
    if (uint64_t(handle->curOffset) + uint32_t(count) > UINT32_MAX ||
        uint64_t(handle->dir.stripByteCounts[index]) + uint32_t(count) > UINT32_MAX)
        return RK_FAIL(handle, kModule, "Maximum file size exceeded at scanline %lu",
                       (unsigned long)handle->row);
    if (handle->writeProc(handle->clientData, data, count) != count)
        return rk::reportError(handle, kModule, "Write error at scanline %lu",
                               (unsigned long)handle->row);
    handle->curOffset += uint32_t(count);
    handle->dir.stripByteCounts[index] += uint32_t(count);
    return 1;
}

extern "C" {

int TIFFFlushData1(TIFFHandle *handle)
{
    if (handle->rawCount > 0) {
        reverseHeldBytes(handle);
        if (!TIFFAppendToStrip(handle, isTiled(handle) ? handle->curTile : handle->curStrip,
                               handle->rawData, handle->rawCount)) {
            reverseHeldBytes(handle); /* the held bytes stay as the encoder left them */
            return 0;
        }
        handle->rawCount = 0;
        handle->rawCursor = handle->rawData;
    }
    return 1;
}

int TIFFFlushData(TIFFHandle *handle)
{
    if ((handle->flags & HF_WRITING_STARTED) == 0)
        return 0;
    if ((handle->flags & HF_NEED_POSTENCODE) != 0) {
        handle->flags &= ~HF_NEED_POSTENCODE;
        if (!handle->postEncode(handle))
            return 0;
    }
    return TIFFFlushData1(handle);
}

int TIFFFlush(TIFFHandle *handle)
{
    if (isReadOnly(handle))
        return 1;
    if (!TIFFFlushData(handle))
        return 0;
    if ((handle->flags & HF_DIR_DIRTY) != 0 && !TIFFWriteDirectory(handle))
        return 0;
    return 1;
}

}  // extern "C"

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
#include "core/file_io.h"
#include "core/report.h"

namespace {

constexpr const char *kModule = "TIFFAppendToStrip";
constexpr int32_t kMoveChunk = 65536;

using rk::seekTo;

/* Copies the n bytes at `from` to `to`, a place at or beyond from + n. */
bool copyFileBytes(TIFFHandle *handle, uint64_t from, uint64_t to, uint64_t n)
{
    const int32_t chunk = n < uint64_t(kMoveChunk) ? int32_t(n) : kMoveChunk;
    uint8_t *buffer = static_cast<uint8_t *>(_TIFFmalloc(chunk > 0 ? chunk : 1));
    bool ok = buffer != nullptr;
    for (uint64_t done = 0; ok && done < n;) {
        const int32_t step = n - done < uint64_t(chunk) ? int32_t(n - done) : chunk;
        ok = rk::readAt(handle, from + done, buffer, step) &&
            rk::writeAt(handle, to + done, buffer, step);
        done += uint64_t(step);
    }
    _TIFFfree(buffer);
    return ok;
}

/* Moves the bytes written so far for strip i to the end of the file and
 * leaves the file position behind them. */
bool moveStripToEnd(TIFFHandle *handle, uint32_t i)
{
    uint64_t &offset = handle->dir.stripOffsets[i];
    const uint64_t n = handle->dir.stripByteCounts[i];
    const uint64_t limit = rk::maxFileOffset(handle);
    const uint64_t end = rk::seekRelative(handle, 0, SEEK_END);
    if (end >= limit || n > limit - end || !copyFileBytes(handle, offset, end, n) ||
        !seekTo(handle, end + n))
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
    uint64_t &offset = handle->dir.stripOffsets[i];
    uint64_t &written = handle->dir.stripByteCounts[i];
    if (offset != 0 && written != 0 && written >= count) {
        if (!seekTo(handle, offset))
            return rk::reportError(handle, kModule, "Seek error at scanline %lu",
                                   (unsigned long)handle->row);
        handle->stripRoom = written;
    } else {
        const uint64_t end = rk::seekRelative(handle, 0, SEEK_END);
        if (end >= rk::maxFileOffset(handle))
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
    const uint64_t end = handle->dir.stripOffsets[i] + handle->dir.stripByteCounts[i];
    const bool outgrown =
        handle->stripRoom != 0 && handle->dir.stripByteCounts[i] + count > handle->stripRoom;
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
    /* a strip stays within 32 bits of bytes, as the read side sizes it */
    const uint64_t limit = rk::maxFileOffset(handle);
    if (handle->curOffset > limit - uint32_t(count) ||
        handle->dir.stripByteCounts[index] + uint32_t(count) > UINT32_MAX)
        return RK_FAIL(handle, kModule, "Maximum file size exceeded at scanline %lu",
                       (unsigned long)handle->row);
    if (rk::writeBytes(handle, data, count) != count)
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

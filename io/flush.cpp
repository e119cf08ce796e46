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

namespace {

constexpr const char *kModule = "TIFFAppendToStrip";
constexpr int32_t kMoveChunk = 65536;

bool seekTo(TIFFHandle *h, uint32_t offset)
{
    return h->seekProc(h->clientData, offset, SEEK_SET) == offset;
}

/* Copies the n bytes at `from` to `to`, a place at or beyond from + n. */
bool copyFileBytes(TIFFHandle *h, uint32_t from, uint32_t to, uint32_t n)
{
    const int32_t chunk = n < uint32_t(kMoveChunk) ? int32_t(n) : kMoveChunk;
    uint8_t *buffer = static_cast<uint8_t *>(_TIFFmalloc(chunk > 0 ? chunk : 1));
    bool ok = buffer != nullptr;
    for (uint32_t done = 0; ok && done < n;) {
        const int32_t step = n - done < uint32_t(chunk) ? int32_t(n - done) : chunk;
        ok = seekTo(h, from + done) && h->readProc(h->clientData, buffer, step) == step &&
            seekTo(h, to + done) && h->writeProc(h->clientData, buffer, step) == step;
        done += uint32_t(step);
    }
    _TIFFfree(buffer);
    return ok;
}

/* Moves the bytes written so far for strip i to the end of the file and
 * leaves the file position behind them. */
bool moveStripToEnd(TIFFHandle *h, uint32_t i)
{
    uint32_t &offset = h->dir.stripOffsets[i];
    const uint32_t n = h->dir.stripByteCounts[i];
    const uint32_t end = h->seekProc(h->clientData, 0, SEEK_END);
    if (end == UINT32_MAX || uint64_t(end) + n > UINT32_MAX || !copyFileBytes(h, offset, end, n) ||
        !seekTo(h, end + n)) {
        TIFFErrorExt(h->clientData, kModule, "%s: Cannot move strip %lu to the end of the file",
                     h->fileName, (unsigned long)i);
        return false;
    }
    offset = end;
    h->curOffset = end + n;
    h->stripRoom = 0;
    return true;
}

/* Chooses the place of strip i for its first piece of `count` bytes. */
bool placeStrip(TIFFHandle *h, uint32_t i, uint32_t count)
{
    uint32_t &offset = h->dir.stripOffsets[i];
    uint32_t &written = h->dir.stripByteCounts[i];
    if (offset != 0 && written != 0 && written >= count) {
        if (!seekTo(h, offset)) {
            TIFFErrorExt(h->clientData, kModule, "Seek error at scanline %lu",
                         (unsigned long)h->row);
            return false;
        }
        h->stripRoom = written;
    } else {
        const uint32_t end = h->seekProc(h->clientData, 0, SEEK_END);
        if (end == UINT32_MAX) {
            TIFFErrorExt(h->clientData, kModule, "Seek error at scanline %lu",
                         (unsigned long)h->row);
            return false;
        }
        offset = end;
        h->stripRoom = 0;
    }
    h->curOffset = offset;
    written = 0;
    return true;
}

/* Makes sure the next piece of strip i continues right behind its bytes. */
bool continueStrip(TIFFHandle *h, uint32_t i, uint32_t count)
{
    const uint64_t end = uint64_t(h->dir.stripOffsets[i]) + h->dir.stripByteCounts[i];
    const bool outgrown =
        h->stripRoom != 0 && uint64_t(h->dir.stripByteCounts[i]) + count > h->stripRoom;
    if (end != h->curOffset || outgrown)
        return moveStripToEnd(h, i);
    if (!seekTo(h, h->curOffset)) {
        TIFFErrorExt(h->clientData, kModule, "Seek error at scanline %lu", (unsigned long)h->row);
        return false;
    }
    return true;
}

}  // namespace

int TIFFAppendToStrip(TIFFHandle *h, uint32_t index, uint8_t *data, int32_t count)
{
    if (!stripIndexValid(h, index)) {
        TIFFErrorExt(h->clientData, h->fileName, "%lu: Strip out of range, max %lu",
                     (unsigned long)index, (unsigned long)h->dir.stripCount);
        return 0;
    }
    if (count < 0)
        return 0;
    const bool fresh = h->dir.stripOffsets[index] == 0 || h->curOffset == 0;
    if (!(fresh ? placeStrip(h, index, uint32_t(count)) : continueStrip(h, index, uint32_t(count))))
        return 0;
    if (uint64_t(h->curOffset) + uint32_t(count) > UINT32_MAX ||
        uint64_t(h->dir.stripByteCounts[index]) + uint32_t(count) > UINT32_MAX) {
        TIFFErrorExt(h->clientData, kModule, "%s: Maximum file size exceeded at scanline %lu",
                     h->fileName, (unsigned long)h->row);
        return 0;
    }
    if (h->writeProc(h->clientData, data, count) != count) {
        TIFFErrorExt(h->clientData, kModule, "Write error at scanline %lu", (unsigned long)h->row);
        return 0;
    }
    h->curOffset += uint32_t(count);
    h->dir.stripByteCounts[index] += uint32_t(count);
    return 1;
}

extern "C" {

int TIFFFlushData1(TIFFHandle *h)
{
    if (h->rawCount > 0) {
        reverseHeldBytes(h);
        if (!TIFFAppendToStrip(h, isTiled(h) ? h->curTile : h->curStrip, h->rawData, h->rawCount)) {
            reverseHeldBytes(h); /* the held bytes stay as the encoder left them */
            return 0;
        }
        h->rawCount = 0;
        h->rawCursor = h->rawData;
    }
    return 1;
}

int TIFFFlushData(TIFFHandle *h)
{
    if ((h->flags & HF_WRITING_STARTED) == 0)
        return 0;
    if ((h->flags & HF_NEED_POSTENCODE) != 0) {
        h->flags &= ~HF_NEED_POSTENCODE;
        if (!h->postEncode(h))
            return 0;
    }
    return TIFFFlushData1(h);
}

int TIFFFlush(TIFFHandle *h)
{
    if (isReadOnly(h))
        return 1;
    if (!TIFFFlushData(h))
        return 0;
    if ((h->flags & HF_DIR_DIRTY) != 0 && !TIFFWriteDirectory(h))
        return 0;
    return 1;
}

}  // extern "C"

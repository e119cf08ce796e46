/*
 * lzw_encode.cpp - the LZW encoder: strings are found in a directly
 * indexed table (LzwDictionary, emptied in constant time), codes are
 * packed most significant bit first, and the table is cleared when the
 * next code reaches 4094 or, checked every 10000 input bytes, when the
 * compression ratio stops improving.
 *
 * Output goes straight into the handle's raw buffer.  Before each new code
 * the position is compared with rawLimit, which leaves room for the widest
 * codes written between two checks (a code and a clear code, or the last
 * code, EOI and the padding byte); a full buffer goes to TIFFFlushData1,
 * and a failed flush fails the call with the held bytes kept.
 *
 * The hot loop, encodeBlock, takes as many input bytes at a time as can
 * neither carry the position beyond rawLimit nor reach the next ratio
 * check, so it tests neither; bytes near either go one at a time through
 * encodeChecked, which does both as described above.
 */
#include "codecs/bit_io.h"
#include "codecs/lzw/lzw_state.h"
#include "core/report.h"

#include <stddef.h>
#include <string.h>

namespace {

using namespace lzw;

/* Bytes that must be free at every check. */
constexpr int32_t kRoom = 5;

/* Empties the table by moving to the next generation; when the stamp
 * wraps, every codeKey is reset, so that no old stamp can come back. */
void newGeneration(LzwDictionary &d)
{
    d.generation += kGenerationStep;
    if (d.generation == 0) {
        memset(d.codeKey, 0, sizeof d.codeKey);
        d.generation = kGenerationStep;
    }
}

/* Input bytes scanned for rows to zero before all remaining rows are
 * zeroed at once: beyond a small image the scan would cost more than it
 * saves. */
constexpr int32_t kRowScanBytes = 1 << 16;

void zeroRow(LzwDictionary &d, unsigned c)
{
    memset(&d.child[c << kMaxBits], 0, sizeof d.child / 256);
    d.rowReady[c] = true;
}

/* Makes the row of every byte in [bp, end) ready for lookups. */
void prepareRows(LzwDictionary &d, const uint8_t *bp, const uint8_t *end)
{
    if (d.scanBudget <= 0)
        return;
    if (end - bp >= d.scanBudget) {
        for (unsigned c = 0; c < 256; c++)
            if (!d.rowReady[c])
                zeroRow(d, c);
        d.scanBudget = 0;
        return;
    }
    d.scanBudget -= int32_t(end - bp);
    for (; bp < end; bp++)
        if (!d.rowReady[*bp])
            zeroRow(d, *bp);
}

/* Rows by next byte: codes are given in order, so the strings of recent
 * codes under one byte share cache lines. */
inline uint32_t stringKey(uint32_t prefix, uint32_t c) { return c << kMaxBits | prefix; }

/* Whether the table of this stamp holds the string of this key; its code
 * goes to *code. */
inline bool find(const LzwDictionary &d, uint32_t stamp, uint32_t key, uint32_t *code)
{
    RK_ASSERT(d.rowReady[key >> kMaxBits]);
    *code = d.child[key];
    return d.codeKey[*code] == (stamp | key);
}

inline void define(LzwDictionary &d, uint32_t stamp, uint32_t key, uint32_t code)
{
    d.child[key] = uint16_t(code);
    d.codeKey[code] = stamp | key;
}

/* The encoder's hot state, loaded once per call and stored back once. */
struct Encoder {
    LzwDictionary *strings;
    rk::MsbBitWriter out;
    uint8_t *limit; /* rawLimit */
    int width;
    int maxCode;
    int freeCode;
    int32_t inCount;
    int32_t outCount;
    int32_t checkpoint;
    int32_t ratio;

    /* Room for it was made by ensureRoom (see kRoom). */
    void put(int code)
    {
        out.putShort((uint32_t)code, width);
        outCount += width;
    }
};

Encoder load(TIFFHandle *handle, const LzwState *sp)
{
    return {sp->dictionary,
            {handle->rawCursor, handle->rawData + handle->rawDataSize, sp->bitBuffer, sp->bitCount},
            sp->rawLimit,
            sp->codeWidth,
            sp->maxCode,
            sp->nextFreeCode,
            sp->inCount,
            sp->outCount,
            sp->checkpoint,
            sp->ratio};
}

void save(TIFFHandle *handle, LzwState *sp, const Encoder &e)
{
    handle->rawCursor = e.out.cur;
    handle->rawCount = (int32_t)(e.out.cur - handle->rawData);
    sp->bitBuffer = e.out.acc;
    sp->bitCount = e.out.count;
    sp->codeWidth = (uint16_t)e.width;
    sp->maxCode = (uint16_t)e.maxCode;
    sp->nextFreeCode = (uint16_t)e.freeCode;
    sp->inCount = e.inCount;
    sp->outCount = e.outCount;
    sp->checkpoint = e.checkpoint;
    sp->ratio = e.ratio;
}

/* Makes room before a code when the position is beyond rawLimit. */
bool ensureRoom(TIFFHandle *handle, Encoder &e)
{
    if (e.out.cur <= e.limit)
        return true;
    handle->rawCursor = e.out.cur;
    handle->rawCount = (int32_t)(e.out.cur - handle->rawData);
    if (!TIFFFlushData1(handle))
        return false;
    e.out.cur = handle->rawCursor;
    return true;
}

/* Empties the string table and announces it with a clear code. */
void restartTable(Encoder &e)
{
    newGeneration(*e.strings);
    e.ratio = 0;
    e.inCount = 0;
    e.outCount = 0;
    e.freeCode = kFirstFree;
    e.put(kClear);
    e.width = kMinBits;
    e.maxCode = (1 << kMinBits) - 1;
}

/* Compression ratio so far, in 1/256 units. */
int32_t currentRatio(const Encoder &e)
{
    if (e.inCount > 0x007FFFFF) {
        int32_t r = e.outCount >> 8;
        return r == 0 ? 0x7FFFFFFF : e.inCount / r;
    }
    return (e.inCount << 8) / e.outCount;
}

/* After a code was assigned: clear a full table, widen the codes, or
 * check the ratio. */
void afterNewCode(Encoder &e)
{
    if (e.freeCode == kFullCode) {
        restartTable(e);
    } else if (e.freeCode > e.maxCode) {
        e.width++;
        e.maxCode = (1 << e.width) - 1;
    } else if (e.inCount >= e.checkpoint) {
        e.checkpoint = e.inCount + kCheckInterval;
        int32_t ratio = currentRatio(e);
        if (ratio <= e.ratio)
            restartTable(e);
        else
            e.ratio = ratio;
    }
}

/* Input bytes that can be encoded before a check could fire: the limit
 * check (each byte writes at most one code, under 2 bytes, and the 8-byte
 * stores of MsbBitWriter64 stay below limit + kRoom) or the ratio check
 * (inCount stays below the checkpoint). */
ptrdiff_t uncheckedBytes(const Encoder &e, ptrdiff_t left)
{
    ptrdiff_t fit = (e.limit - e.out.cur - 3) / 2;
    const ptrdiff_t beforeCheck = ptrdiff_t(e.checkpoint) - e.inCount - 1;
    if (fit > beforeCheck)
        fit = beforeCheck;
    if (fit <= 0)
        return 0;
    return fit < left ? fit : left;
}

/* The last code after which afterNewCode has nothing to do (below the
 * checkpoint): it widens past maxCode and clears at kFullCode. */
inline int lastPlainCode(const Encoder &e)
{
    return e.maxCode < kFullCode - 1 ? e.maxCode : kFullCode - 1;
}

/* Encodes [bp, stop), which uncheckedBytes allowed, with the hot state in
 * locals.  Returns where it stopped: at stop, or after the byte whose new
 * code leaves afterNewCode work to do (left to the caller). */
const uint8_t *encodeBlock(Encoder &e, int &pendingCode, const uint8_t *bp,
                           const uint8_t *const stop)
{
    LzwDictionary &d = *e.strings;
    const uint32_t stamp = d.generation;
    rk::MsbBitWriter64 out = rk::MsbBitWriter64::from(e.out);
    const uint8_t *const first = bp;
    const uint8_t *const firstOut = out.cur;
    const int width = e.width;
    const uint32_t lastPlain = (uint32_t)lastPlainCode(e);
    uint32_t freeCode = (uint32_t)e.freeCode;
    uint32_t pending = (uint32_t)pendingCode;
    while (bp < stop) {
        const uint32_t c = *bp++;
        const uint32_t key = stringKey(pending, c);
        uint32_t code;
        /* A branch, not a select: the next key of an ending string is known
         * from the input alone, so its lookup can start before this one's
         * loads (often from the second-level cache) return. */
        if (find(d, stamp, key, &code)) {
            pending = code;
            continue;
        }
        out.put(pending, width);
        define(d, stamp, key, freeCode++);
        pending = c;
        if (__builtin_expect(freeCode > lastPlain, 0))
            break;
    }
    e.outCount += int32_t((out.cur - firstOut) * 8 + out.count - e.out.count);
    out.storeInto(e.out);
    e.freeCode = (int)freeCode;
    e.inCount += int32_t(bp - first);
    pendingCode = (int)pending;
    return bp;
}

/* Encodes one byte with the limit checked before its code; false when a
 * flush failed. */
bool encodeChecked(TIFFHandle *handle, Encoder &e, int &pending, int c)
{
    e.inCount++;
    const uint32_t key = stringKey(uint32_t(pending), uint32_t(c));
    uint32_t code;
    LzwDictionary &d = *e.strings;
    if (find(d, d.generation, key, &code)) {
        pending = int(code);
        return true;
    }
    if (!ensureRoom(handle, e))
        return false;
    e.put(pending);
    pending = c;
    define(d, d.generation, key, uint32_t(e.freeCode++));
    afterNewCode(e);
    return true;
}

}  // namespace

int LZWSetupEncode(TIFFHandle *handle)
{
    LzwState *sp = lzwState(handle);
    if (sp->dictionary != nullptr)
        return 1;
    LzwDictionary *d = static_cast<LzwDictionary *>(_TIFFmalloc((int32_t)sizeof(LzwDictionary)));
    /* The text of the older hash table's report, kept on purpose. */
    if (d == nullptr)
        return rk::reportError(handle, "LZWSetupEncode", "No space for LZW hash table");
    /* All but the rows of child, which prepareRows zeroes: every entry then
     * names a code below 4096 whose codeKey matches no stamped key until
     * the code is defined. */
    memset(d, 0, offsetof(LzwDictionary, child));
    d->generation = kGenerationStep;
    d->scanBudget = kRowScanBytes;
    sp->dictionary = d;
    return 1;
}

int LZWPreEncode(TIFFHandle *handle, uint16_t plane)
{
    LzwState *sp = lzwState(handle);
    if (sp == nullptr)
        return 0;
    if (sp->dictionary == nullptr) {
        handle->setupEncode(handle);
        if (sp->dictionary == nullptr)
            return 0;
    }
    /* Smaller buffers cannot hold the codes written between two checks. */
    if (handle->rawDataSize < kRoom)
        return rk::reportError(handle, handle->fileName,
                               "LZWPreEncode: Output buffer too small (%ld bytes)",
                               (long)handle->rawDataSize);
    sp->codeWidth = kMinBits;
    sp->maxCode = (1 << kMinBits) - 1;
    sp->nextFreeCode = kFirstFree;
    sp->bitCount = 0;
    sp->bitBuffer = 0;
    sp->checkpoint = kCheckInterval;
    sp->ratio = 0;
    sp->inCount = 0;
    sp->outCount = 0;
    sp->rawLimit = handle->rawData + handle->rawDataSize - kRoom;
    newGeneration(*sp->dictionary);
    sp->pendingCode = kNoCode;
    return 1;
}

int LZWEncode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    LzwState *sp = lzwState(handle);
    if (sp == nullptr)
        return 0;
    const uint8_t *bp = buffer;
    const uint8_t *const end = buffer + (count > 0 ? count : 0);
    /* preEncode made the table; codes 0-257 are never defined, so their
     * codeKey stays 0. */
    RK_ASSERT(sp->dictionary != nullptr && sp->nextFreeCode >= kFirstFree &&
              sp->nextFreeCode < kFullCode);
    prepareRows(*sp->dictionary, bp, end);
    Encoder e = load(handle, sp);
    int pending = sp->pendingCode;
    if (pending == kNoCode && bp < end) {
        /* Start of a strip: the buffer is fresh, this check never flushes
         * in a normal call order. */
        if (!ensureRoom(handle, e)) {
            save(handle, sp, e);
            return 0;
        }
        e.put(kClear);
        pending = *bp++;
        e.inCount++;
    }
    while (bp < end) {
        const ptrdiff_t n = uncheckedBytes(e, end - bp);
        if (n > 0) {
            bp = encodeBlock(e, pending, bp, bp + n);
            if (e.freeCode > lastPlainCode(e))
                afterNewCode(e);
        } else if (!encodeChecked(handle, e, pending, *bp++)) {
            sp->pendingCode = (uint16_t)pending;
            save(handle, sp, e);
            return 0;
        }
    }
    sp->pendingCode = (uint16_t)pending;
    save(handle, sp, e);
    return 1;
}

int LZWPostEncode(TIFFHandle *handle)
{
    LzwState *sp = lzwState(handle);
    Encoder e = load(handle, sp);
    if (!ensureRoom(handle, e)) {
        save(handle, sp, e);
        return 0;
    }
    if (sp->pendingCode != kNoCode) {
        e.put(sp->pendingCode);
        sp->pendingCode = kNoCode;
    }
    e.put(kEoi);
    e.out.pad();
    save(handle, sp, e);
    return 1;
}

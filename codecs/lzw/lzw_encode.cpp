/*
 * lzw_encode.cpp - the LZW encoder: strings are found in a 9001-slot
 * open-addressing hash (XOR first probe, secondary step 9001 - h), codes
 * are packed most significant bit first, and the table is cleared when the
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

void clearHash(LzwHashSlot *hash) { memset(hash, 0xFF, sizeof(LzwHashSlot) * kHashSize); }

/* The encoder's hot state, loaded once per call and stored back once. */
struct Encoder {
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
    return {{handle->rawCursor, handle->rawData + handle->rawDataSize, sp->bitBuffer, sp->bitCount},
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
void restartTable(LzwHashSlot *hash, Encoder &e)
{
    clearHash(hash);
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
void afterNewCode(LzwHashSlot *hash, Encoder &e)
{
    if (e.freeCode == kFullCode) {
        restartTable(hash, e);
    } else if (e.freeCode > e.maxCode) {
        e.width++;
        e.maxCode = (1 << e.width) - 1;
    } else if (e.inCount >= e.checkpoint) {
        e.checkpoint = e.inCount + kCheckInterval;
        int32_t ratio = currentRatio(e);
        if (ratio <= e.ratio)
            restartTable(hash, e);
        else
            e.ratio = ratio;
    }
}

constexpr uint32_t kEmptySlot = 0xFFFFFFFF;

/* An empty slot never matches: codes stay below 4094, so keys stay below
 * 0xFFFFF. */
inline bool holds(LzwHashSlot slot, uint32_t key) { return slot.keyAndCode >> 12 == key; }

/* The slot holding the string (pending + c), or the empty slot where it
 * goes; *found tells which. */
inline int probe(const LzwHashSlot *hash, uint32_t key, int h, bool *found)
{
    if (holds(hash[h], key)) {
        *found = true;
        return h;
    }
    if (hash[h].keyAndCode != kEmptySlot) {
        const int step = h == 0 ? 1 : kHashSize - h;
        do {
            h -= step;
            if (h < 0)
                h += kHashSize;
            if (holds(hash[h], key)) {
                *found = true;
                return h;
            }
        } while (hash[h].keyAndCode != kEmptySlot);
    }
    *found = false;
    return h;
}

/* All ones when the condition holds, else zero. */
inline uint32_t maskIf(bool condition) { return 0u - uint32_t(condition); }

/* After a first probe h0 that holds another string: the slot holding the
 * key or the empty one where it goes, and its index in *at.  For h0 > 0
 * the k-th slot tried is (k + 1) * h0 mod 9001, so the next two are
 * loaded at once and picked by masks; longer chains (and h0 = 0, whose
 * step is 1) continue in probe(). */
inline uint32_t laterSettled(const LzwHashSlot *hash, uint32_t key, int h0, int *at)
{
    int h1 = 2 * h0 - kHashSize;
    h1 += (h1 >> 31) & kHashSize;
    int h2 = h1 + h0 - kHashSize;
    h2 += (h2 >> 31) & kHashSize;
    const uint32_t s1 = hash[h1].keyAndCode, s2 = hash[h2].keyAndCode;
    const uint32_t m1 = maskIf((s1 >> 12 == key) | (s1 == kEmptySlot));
    const uint32_t m2 = maskIf((s2 >> 12 == key) | (s2 == kEmptySlot));
    if (__builtin_expect((m1 | m2) == 0 || h0 == 0, 0)) {
        bool found;
        *at = probe(hash, key, h0, &found);
        return hash[*at].keyAndCode;
    }
    *at = int((uint32_t(h1) & m1) | (uint32_t(h2) & ~m1));
    return (s1 & m1) | (s2 & ~m1);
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
const uint8_t *encodeBlock(LzwHashSlot *hash, Encoder &e, int &pendingCode, const uint8_t *bp,
                           const uint8_t *const stop)
{
    rk::MsbBitWriter64 out = rk::MsbBitWriter64::from(e.out);
    const uint8_t *const first = bp;
    const uint8_t *const firstOut = out.cur;
    const int width = e.width;
    const uint32_t lastPlain = (uint32_t)lastPlainCode(e);
    uint32_t freeCode = (uint32_t)e.freeCode;
    uint32_t pending = (uint32_t)pendingCode;
    while (bp < stop) {
        const uint32_t c = *bp++;
        const uint32_t key = (c << kMaxBits) + pending;
        int h = int((c << 5) ^ pending);
        uint32_t slot = hash[h].keyAndCode;
        if (slot != kEmptySlot && slot >> 12 != key)
            slot = laterSettled(hash, key, h, &h);
        /* Whether the string goes on or ends is the data's coin toss, so
         * both outcomes are computed without a branch: an ending string
         * writes its code and takes the empty slot; a going one writes
         * nothing and its slot is stored unchanged. */
        const bool found = slot != kEmptySlot;
        out.put(found ? 0 : pending, found ? 0 : width);
        hash[h].keyAndCode = found ? slot : key << 12 | freeCode;
        freeCode += !found;
        pending = found ? slot & 0xFFF : c;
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
bool encodeChecked(TIFFHandle *handle, LzwHashSlot *hash, Encoder &e, int &pending, int c)
{
    e.inCount++;
    const uint32_t key = (uint32_t)((c << kMaxBits) + pending);
    bool found;
    const int h = probe(hash, key, (c << 5) ^ pending, &found);
    if (found) {
        pending = int(hash[h].keyAndCode & 0xFFF);
        return true;
    }
    if (!ensureRoom(handle, e))
        return false;
    e.put(pending);
    pending = c;
    hash[h].keyAndCode = key << 12 | (uint32_t)e.freeCode++;
    afterNewCode(hash, e);
    return true;
}

}  // namespace

int LZWSetupEncode(TIFFHandle *handle)
{
    LzwState *sp = lzwState(handle);
    if (sp->hashTable != nullptr)
        return 1;
    sp->hashTable =
        static_cast<LzwHashSlot *>(_TIFFmalloc((int32_t)sizeof(LzwHashSlot) * kHashSize));
    if (sp->hashTable == nullptr)
        return rk::reportError(handle, "LZWSetupEncode", "No space for LZW hash table");
    return 1;
}

int LZWPreEncode(TIFFHandle *handle, uint16_t plane)
{
    LzwState *sp = lzwState(handle);
    if (sp == nullptr)
        return 0;
    if (sp->hashTable == nullptr) {
        handle->setupEncode(handle);
        if (sp->hashTable == nullptr)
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
    clearHash(sp->hashTable);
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
    LzwHashSlot *const hash = sp->hashTable;
    while (bp < end) {
        const ptrdiff_t n = uncheckedBytes(e, end - bp);
        if (n > 0) {
            bp = encodeBlock(hash, e, pending, bp, bp + n);
            if (e.freeCode > lastPlainCode(e))
                afterNewCode(hash, e);
        } else if (!encodeChecked(handle, hash, e, pending, *bp++)) {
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

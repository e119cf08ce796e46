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
 */
#include "codecs/bit_io.h"
#include "codecs/lzw_state.h"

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
            sp->rawLimit, sp->codeWidth, sp->maxCode, sp->nextFreeCode, sp->inCount, sp->outCount,
            sp->checkpoint, sp->ratio};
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

}  // namespace

int LZWSetupEncode(TIFFHandle *handle)
{
    LzwState *sp = lzwState(handle);
    if (sp->hashTable != nullptr)
        return 1;
    sp->hashTable =
        static_cast<LzwHashSlot *>(_TIFFmalloc((int32_t)sizeof(LzwHashSlot) * kHashSize));
    if (sp->hashTable == nullptr) {
        TIFFErrorExt(handle->clientData, "LZWSetupEncode", "No space for LZW hash table");
        return 0;
    }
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
    if (handle->rawDataSize < kRoom) {
        TIFFErrorExt(handle->clientData, handle->fileName,
                     "LZWPreEncode: Output buffer too small (%ld bytes)", (long)handle->rawDataSize);
        return 0;
    }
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
        const int c = *bp++;
        e.inCount++;
        const uint32_t key = (uint32_t)((c << kMaxBits) + pending);
        bool found;
        const int h = probe(hash, key, (c << 5) ^ pending, &found);
        if (found) {
            pending = int(hash[h].keyAndCode & 0xFFF);
            continue;
        }
        if (!ensureRoom(handle, e)) {
            sp->pendingCode = (uint16_t)pending;
            save(handle, sp, e);
            return 0;
        }
        e.put(pending);
        pending = c;
        hash[h].keyAndCode = key << 12 | (uint32_t)e.freeCode++;
        afterNewCode(hash, e);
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

/*
 * lzw_decode.cpp - the LZW decoders: new-style streams (codes packed most
 * significant bit first) and old-style streams (least significant bit
 * first, widening one entry later), told apart per strip by preDecode.
 *
 * Strings are written backwards straight into the caller's buffer by
 * walking prefix links; a request that ends inside a string keeps the rest
 * pending (restartCount, pendingEntry) for the next request on the strip.
 * The hot loop works on locals that are stored back once per call.
 *
 * Why the walks are safe: an entry's chain is never shorter than its
 * length (entries are defined as "prefix plus one byte" with the prefix's
 * length plus one, undefined entries have length 0), so writing `length`
 * bytes never runs off a chain; every other walk is bounded by a byte
 * count or ends at link 0, which points to itself.  Every write is inside
 * [buffer, buffer + count).
 */
#include "codecs/bit_io.h"
#include "codecs/lzw_state.h"

#include <string.h>

namespace {

using namespace lzw;

/* Writes up to n bytes of the chain starting at `at`, backwards, ending
 * just before `end`; stops early at the end of the chain.  Returns the
 * link after the last byte written and lowers n by the bytes written. */
inline uint16_t copyChainBackwards(const LzwCodeEntry *table, uint16_t at, uint8_t *end, int32_t &n)
{
    while (n > 0 && at != kNone) {
        *--end = table[at].lastByte;
        at = table[at].prefix;
        n--;
    }
    return at;
}

void resetTable(LzwCodeEntry *table)
{
    memset(table + kFirstFreeLink, 0, sizeof(LzwCodeEntry) * (kEndLink - kFirstFreeLink));
}

/* The differences between the two stream styles. */
inline const uint8_t *rawEnd(const TIFFHandle *h)
{
    return h->rawCursor + (h->rawCount > 0 ? h->rawCount : 0);
}

struct NewStyle {
    static constexpr const char *name = "LZWDecode";
    static constexpr bool reportsLoops = true;
    static rk::MsbBitReader reader(const TIFFHandle *h, const LzwState *sp)
    {
        return {h->rawCursor, rawEnd(h), sp->bitBuffer, sp->bitCount};
    }
    /* Width grows once entry 2^width - 2 is defined. */
    static uint16_t widenAt(int mask) { return link(mask - 1); }
};

struct OldStyle {
    static constexpr const char *name = "LZWDecodeCompat";
    static constexpr bool reportsLoops = false;
    static rk::LsbBitReader reader(const TIFFHandle *h, const LzwState *sp)
    {
        return {h->rawCursor, rawEnd(h), nullptr, sp->bitBuffer, sp->bitCount};
    }
    /* One entry later: once entry 2^width - 1 is defined. */
    static uint16_t widenAt(int mask) { return link(mask); }
};

void reportCorrupted(TIFFHandle *h, const char *name)
{
    TIFFErrorExt(h->clientData, h->fileName, "%s: Corrupted LZW table at scanline %d", name,
                 (int)h->row);
}

void reportLoop(TIFFHandle *h)
{
    TIFFErrorExt(h->clientData, h->fileName,
                 "LZWDecode: Bogus encoding, loop in the code table; scanline %d", (int)h->row);
}

/* Delivers the rest of a string that did not fit the previous request.
 * Returns false when the request is filled by it. */
bool finishPendingString(LzwState *sp, uint8_t *&op, int32_t &occ)
{
    const LzwCodeEntry *table = sp->codeTable;
    uint16_t at = sp->pendingEntry;
    int32_t residue = table[at].length - sp->restartCount;
    if (residue > occ) {
        /* Still does not fit: deliver the next occ bytes of it. */
        sp->restartCount += occ;
        for (int32_t skip = residue - occ; skip > 0 && at != kNone; skip--)
            at = table[at].prefix;
        int32_t n = occ;
        if (at != kNone)
            copyChainBackwards(table, at, op + occ, n);
        return false;
    }
    int32_t n = residue;
    copyChainBackwards(table, at, op + residue, n);
    op += residue;
    occ -= residue;
    sp->restartCount = 0;
    return true;
}

template <class Style>
int decodeStream(TIFFHandle *handle, uint8_t *op, int32_t occ)
{
    LzwState *sp = lzwState(handle);
    if (occ <= 0)
        return 1;
    if (sp->restartCount != 0 && !finishPendingString(sp, op, occ))
        return 1;

    LzwCodeEntry *const table = sp->codeTable;
    auto in = Style::reader(handle, sp);
    int width = sp->codeWidth;
    int mask = sp->codeMask;
    uint16_t freeEntry = sp->freeEntry;
    uint16_t widenEntry = sp->widenEntry;
    uint16_t previous = sp->previousEntry;
    bool failed = false;

    /* One code at the current width; false (after the warning) when the
     * strip ends without EOI. */
    auto nextCode = [&](int &code) {
        if (!in.fill(width)) {
            TIFFWarningExt(handle->clientData, handle->fileName,
                           "LZWDecode: Strip %d not terminated with EOI code", (int)handle->curStrip);
            return false;
        }
        code = (int)in.peek(width);
        in.skip(width);
        return true;
    };

    while (occ > 0) {
        int code;
        if (!nextCode(code) || code == kEoi)
            break;
        if (code == kClear) {
            resetTable(table);
            freeEntry = kFirstFreeLink;
            width = kMinBits;
            mask = (1 << kMinBits) - 1;
            widenEntry = Style::widenAt(mask);
            if (!nextCode(code) || code == kEoi)
                break;
            if (code == kClear) {
                reportCorrupted(handle, "LZWDecode");
                failed = true;
                break;
            }
            *op++ = (uint8_t)code;
            occ--;
            previous = link(code);
            continue;
        }
        const uint16_t at = link(code);
        if (freeEntry >= kEndLink || previous == kNone) {
            reportCorrupted(handle, Style::name);
            failed = true;
            break;
        }
        /* Define the next entry: the previous string plus the first byte
         * of this one (its own first byte when this code is that entry). */
        LzwCodeEntry &fresh = table[freeEntry];
        const LzwCodeEntry &prior = table[previous];
        fresh.prefix = previous;
        fresh.firstByte = prior.firstByte;
        fresh.length = uint16_t(prior.length + 1);
        fresh.lastByte = at < freeEntry ? table[at].firstByte : fresh.firstByte;
        if (++freeEntry > widenEntry) {
            if (width < kMaxBits)
                width++;
            mask = (1 << width) - 1;
            widenEntry = Style::widenAt(mask);
        }
        previous = at;

        if (code < 256) {
            *op++ = (uint8_t)code;
            occ--;
            continue;
        }
        const int32_t length = table[at].length;
        if (length == 0) {
            TIFFErrorExt(handle->clientData, handle->fileName,
                         "%s: Wrong length of decoded string: data probably corrupted at scanline %d",
                         Style::name, (int)handle->row);
            failed = true;
            break;
        }
        if (length > occ) {
            /* Deliver the part that fits; the rest waits for the next request. */
            sp->pendingEntry = at;
            uint16_t part = at;
            while (part != kNone && table[part].length > occ)
                part = table[part].prefix;
            if (part == kNone)
                break;
            sp->restartCount = occ;
            uint16_t rest = copyChainBackwards(table, part, op + occ, occ);
            if (Style::reportsLoops && occ == 0 && rest != kNone)
                reportLoop(handle);
            break;
        }
        uint8_t *tp = op + length;
        uint16_t walk = at;
        do {
            *--tp = table[walk].lastByte;
            walk = table[walk].prefix;
        } while (tp > op);
        if (Style::reportsLoops && walk != kNone) {
            reportLoop(handle);
            break;
        }
        op += length;
        occ -= length;
    }

    handle->rawCursor = const_cast<uint8_t *>(in.cur);
    handle->rawCount = (int32_t)(in.end - in.cur);
    sp->bitBuffer = in.acc;
    sp->bitCount = in.count;
    sp->codeWidth = (uint16_t)width;
    sp->codeMask = mask;
    sp->freeEntry = freeEntry;
    sp->widenEntry = widenEntry;
    sp->previousEntry = previous;
    if (failed)
        return 0;
    if (occ > 0) {
        TIFFErrorExt(handle->clientData, handle->fileName,
                     "%s: Not enough data at scanline %d (short %ld bytes)", Style::name,
                     (int)handle->row, (long)occ);
        return 0;
    }
    return 1;
}

}  // namespace

int LZWSetupDecode(TIFFHandle *handle)
{
    if (lzwState(handle) == nullptr && !LZWCreateState(handle, "LZWPreDecode"))
        return 0;
    LzwState *sp = lzwState(handle);
    if (sp->codeTable != nullptr)
        return 1;
    sp->codeTable = static_cast<LzwCodeEntry *>(
        _TIFFmalloc((int32_t)sizeof(LzwCodeEntry) * (kTableSize + 1)));
    if (sp->codeTable == nullptr) {
        TIFFErrorExt(handle->clientData, " LZWSetupDecode", "No space for LZW code table");
        return 0;
    }
    memset(sp->codeTable, 0, sizeof(LzwCodeEntry) * kFirstFreeLink);
    for (int c = 0; c < 256; c++)
        sp->codeTable[link(c)] = {kNone, 1, (uint8_t)c, (uint8_t)c};
    return 1;
}

int LZWPreDecode(TIFFHandle *handle, uint16_t plane)
{
    LzwState *sp = lzwState(handle);
    if (sp == nullptr || sp->codeTable == nullptr) {
        handle->setupDecode(handle);
        sp = lzwState(handle);
        if (sp == nullptr || sp->codeTable == nullptr)
            return 0;
    }
    /* A clear code written least significant bit first: 0x00, then a byte
     * with bit 0 set.  Both bytes must be there. */
    const bool oldStyle =
        handle->rawCount >= 2 && handle->rawCursor[0] == 0 && (handle->rawCursor[1] & 1) != 0;
    if (!oldStyle) {
        sp->decoderKind = LzwDecoderKind::NewStyle;
    } else if (sp->decoderKind == LzwDecoderKind::Unset) {
        TIFFWarningExt(handle->clientData, handle->fileName, "Old-style LZW codes, convert file");
        handle->decodeRow = handle->decodeStrip = handle->decodeTile = LZWDecodeCompat;
        /* Lets a predictor wrap the old-style routine instead. */
        if (!handle->setupDecode(handle))
            return 0;
        sp->decoderKind = LzwDecoderKind::OldStyle;
    }
    sp->codeWidth = kMinBits;
    sp->bitCount = 0;
    sp->bitBuffer = 0;
    sp->restartCount = 0;
    sp->codeMask = (1 << kMinBits) - 1;
    sp->freeEntry = kFirstFreeLink;
    resetTable(sp->codeTable);
    sp->previousEntry = kNone;
    sp->widenEntry = link(510);
    return 1;
}

int LZWDecode(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    return decodeStream<NewStyle>(handle, buffer, count);
}

int LZWDecodeCompat(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    return decodeStream<OldStyle>(handle, buffer, count);
}

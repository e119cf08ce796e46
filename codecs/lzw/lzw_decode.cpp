/*
 * lzw_decode.cpp - the LZW decoders: new-style streams (codes packed most
 * significant bit first) and old-style streams (least significant bit
 * first, widening one entry later), told apart per strip by preDecode.
 *
 * Strings are written backwards straight into the caller's buffer by
 * walking prefix links, down to the entry of the string's first four
 * bytes, which one store writes; a request that ends inside a string keeps
 * the rest pending (restartCount, pendingEntry) for the next request on
 * the strip.  The hot loop works on locals that are stored back once per
 * call.
 *
 * Why the walks are safe: while brokenChains is clear, an entry's chain
 * has exactly its length (entries are defined as "prefix plus one byte"
 * with the prefix's length plus one, from entries defined since the last
 * clear), so the walk and the 4-byte store stay inside the string, and
 * the store is only used while at least 4 bytes of the request remain.
 * Otherwise strings are copied link by link, bounded by their length, and
 * every other walk is bounded by a byte count or ends at link 0, which
 * points to itself.  Every write is inside [buffer, buffer + count).
 */
#include "codecs/bit_io.h"
#include "codecs/lzw/lzw_state.h"
#include "core/endian.h"
#include "core/report.h"

#include <string.h>

namespace {

using namespace lzw;

struct ChainCopy {
    int32_t left;  /* bytes not written because the chain ended */
    uint16_t next; /* link after the last byte written */
};

/* Writes up to n bytes of the chain starting at `at`, backwards, ending
 * just before `end`; stops early at the end of the chain. */
inline ChainCopy copyChainBackwards(const LzwCodeEntry *table, uint16_t at, uint8_t *end, int32_t n)
{
    while (n > 0 && at != kNone) {
        *--end = uint8_t(lastByte(table[at]));
        at = table[at].prefix;
        n--;
    }
    return {n, at};
}

/* The bytes of the entry defined as `prior` plus byte b: b goes into the
 * first three bytes while the prior string is shorter than three (a prior
 * of length 0, only seen after an error, keeps its first byte), and
 * always into lastByte. */
inline uint32_t grow(uint32_t prior, unsigned priorLength, unsigned b)
{
    const unsigned position = priorLength - 1 < 2 ? priorLength : 3;
    return ((prior | b << (8 * position)) & 0x00FFFFFF) | b << 24;
}

inline const uint8_t *rawEnd(const TIFFHandle *handle)
{
    return handle->rawCursor + (handle->rawCount > 0 ? handle->rawCount : 0);
}

/* The differences between the two stream styles.  Between calls fewer
 * than 8 bits are pending (the readers are rewound before storing). */
struct NewStyle {
    static constexpr const char *name = "LZWDecode";
    static constexpr bool reportsLoops = true;
    static rk::MsbBitReader64 reader(const TIFFHandle *handle, const LzwState *sp)
    {
        const int count = sp->bitCount;
        return {handle->rawCursor, rawEnd(handle),
                count ? uint64_t(sp->bitBuffer) << (64 - count) : 0, count};
    }
    static uint32_t pendingBits(const rk::MsbBitReader64 &in)
    {
        return in.count ? uint32_t(in.acc >> (64 - in.count)) : 0;
    }
    /* Width grows once entry 2^width - 2 is defined. */
    static uint16_t widenAt(int mask) { return link(mask - 1); }
};

struct OldStyle {
    static constexpr const char *name = "LZWDecodeCompat";
    static constexpr bool reportsLoops = false;
    static rk::LsbBitReader64 reader(const TIFFHandle *handle, const LzwState *sp)
    {
        return {handle->rawCursor, rawEnd(handle), sp->bitBuffer, sp->bitCount};
    }
    static uint32_t pendingBits(const rk::LsbBitReader64 &in) { return uint32_t(in.acc); }
    /* One entry later: once entry 2^width - 1 is defined. */
    static uint16_t widenAt(int mask) { return link(mask); }
};

void reportCorrupted(TIFFHandle *handle, const char *name)
{
    rk::reportError(handle, handle->fileName, "%s: Corrupted LZW table at scanline %d", name,
                    (int)handle->row);
}

void reportLoop(TIFFHandle *handle)
{
    rk::reportError(handle, handle->fileName,
                    "LZWDecode: Bogus encoding, loop in the code table; scanline %d",
                    (int)handle->row);
}

/* Delivers the rest of a string that did not fit the previous request,
 * as far as it fits this one; returns the bytes written. */
int32_t finishPendingString(LzwState *sp, uint8_t *op, int32_t occ)
{
    const LzwCodeEntry *table = sp->codeTable;
    uint16_t at = sp->pendingEntry;
    const int32_t residue = table[at].length - sp->restartCount;
    if (residue > occ) {
        /* Still does not fit: deliver the next occ bytes of it. */
        sp->restartCount += occ;
        for (int32_t skip = residue - occ; skip > 0 && at != kNone; skip--)
            at = table[at].prefix;
        if (at != kNone)
            copyChainBackwards(table, at, op + occ, occ);
        return occ;
    }
    copyChainBackwards(table, at, op + residue, residue);
    sp->restartCount = 0;
    return residue;
}

void warnNoEoi(TIFFHandle *handle)
{
    rk::reportWarning(handle, handle->fileName, "LZWDecode: Strip %d not terminated with EOI code",
                      (int)handle->curStrip);
}

/* Why the hot loop stopped. */
enum class Stop { Filled, NoEoi, ClearOrEoi, Corrupt, Undefined, TooLong, Loop };

/* Bytes that must remain in the request for the 4-byte store. */
constexpr int32_t kStoreRoom = 4;

/* Zeroes the record `previous` still refers to when decoding went on
 * without a new string after a clear: as a cleared entry it has no
 * string, and entries defined on it have broken chains. */
void dropStalePrevious(LzwState *sp, unsigned previous)
{
    if (previous >= kFirstFreeLink) {
        sp->codeTable[previous] = {};
        sp->brokenChains = true;
    }
}

/* Checked: chains may be broken (see brokenChains), so strings are copied
 * link by link and the new-style decoder reports a chain that outruns its
 * string's length. */
template <class Style, bool Checked>
int decodeCodes(TIFFHandle *handle, LzwState *sp, uint8_t *op, int32_t occ)
{
    RK_ASSERT(sp->freeEntry <= kEndLink && sp->previousEntry < kEndLink);
    RK_ASSERT(sp->codeWidth >= kMinBits && sp->codeWidth <= kMaxBits);
    LzwCodeEntry *const table = sp->codeTable;
    auto in = Style::reader(handle, sp);
    int width = sp->codeWidth;
    /* links, held in full-width locals */
    unsigned freeEntry = sp->freeEntry;
    unsigned widenEntry = sp->widenEntry;
    unsigned previous = sp->previousEntry;
    uint8_t *const opEnd = op + occ;
    unsigned code = 0;
    int result = 1;

    for (;;) {
        /* One code per step; everything rare leaves the loop. */
        Stop stop = Stop::Filled;
        while (op < opEnd) {
            if (!in.fill(width)) {
                stop = Stop::NoEoi;
                break;
            }
            code = in.peek(width);
            in.skip(width);
            if ((code & ~1u) == kClear) {
                stop = Stop::ClearOrEoi;
                break;
            }
            const unsigned at = code + 1; /* link(code) */
            if (freeEntry >= kEndLink || previous == kNone) {
                stop = Stop::Corrupt;
                break;
            }
            /* Define the next entry: the previous string plus the first
             * byte of this one (its own first byte when this code is that
             * entry).  The previous record is read from the table rather
             * than kept, which leaves the registers to the loop. */
            const LzwCodeEntry &prior = table[previous];
            const unsigned next = (at < freeEntry ? table[at].bytes : prior.bytes) & 0xFF;
            table[freeEntry] = {uint16_t(previous), uint16_t(prior.length + 1),
                                grow(prior.bytes, prior.length, next)};
            if (++freeEntry > widenEntry) {
                if (width < kMaxBits)
                    width++;
                widenEntry = Style::widenAt((1 << width) - 1);
            }
            previous = at;
            if (at >= freeEntry) {
                stop = Stop::Undefined;
                break;
            }
            const LzwCodeEntry &entry = table[at];
            const int32_t length = entry.length;
            if (length > opEnd - op) {
                stop = Stop::TooLong;
                break;
            }
            if (!Checked && opEnd - op >= kStoreRoom) {
                /* Walk to the entry of the first four bytes, writing the
                 * rest backwards, then store those four at once (for a
                 * shorter string the store's extra bytes are rewritten by
                 * the next strings). */
                uint32_t bytes = entry.bytes;
                if (length > 4) {
                    uint8_t *tp = op + length;
                    unsigned walk = entry.prefix;
                    do {
                        *--tp = uint8_t(bytes >> 24);
                        bytes = table[walk].bytes;
                        walk = table[walk].prefix;
                    } while (tp > op + 4);
                }
                rk::storeLE<uint32_t>(op, bytes);
            } else {
                uint8_t *tp = op + length;
                unsigned walk = at;
                do {
                    *--tp = uint8_t(lastByte(table[walk]));
                    walk = table[walk].prefix;
                } while (tp > op);
                if (Style::reportsLoops && walk != kNone) {
                    stop = Stop::Loop;
                    break;
                }
            }
            op += length;
        }
        occ = int32_t(opEnd - op);

        if (stop == Stop::ClearOrEoi && code == kClear) {
            freeEntry = kFirstFreeLink;
            width = kMinBits;
            widenEntry = Style::widenAt((1 << kMinBits) - 1);
            if (!in.fill(width)) {
                dropStalePrevious(sp, previous);
                warnNoEoi(handle);
                break;
            }
            code = in.peek(width);
            in.skip(width);
            if (code == kEoi || code == kClear) {
                dropStalePrevious(sp, previous);
                if (code == kEoi)
                    break;
                reportCorrupted(handle, "LZWDecode");
                result = 0;
                break;
            }
            *op++ = (uint8_t)code;
            previous = link(code);
            /* Stays checked for the rest of this call. */
            sp->brokenChains = false;
            continue;
        }
        if (stop == Stop::NoEoi) {
            warnNoEoi(handle);
        } else if (stop == Stop::Corrupt) {
            reportCorrupted(handle, Style::name);
            result = 0;
        } else if (stop == Stop::Loop) {
            reportLoop(handle);
        } else if (stop == Stop::Undefined) {
            /* Not defined since the last clear: no string, as if cleared. */
            table[previous] = {};
            sp->brokenChains = true;
            rk::reportError(
                handle, handle->fileName,
                "%s: Wrong length of decoded string: data probably corrupted at scanline %d",
                Style::name, (int)handle->row);
            result = 0;
        } else if (stop == Stop::TooLong) {
            /* Deliver the part that fits; the rest waits for the next request. */
            const unsigned at = previous;
            sp->pendingEntry = uint16_t(at);
            unsigned part = at;
            while (part != kNone && table[part].length > occ) {
                /* Each prefix is shorter; stale or corrupt links that are
                 * not could cycle, so they end the search. */
                const unsigned next = table[part].prefix;
                part = (next != kNone && table[next].length >= table[part].length) ? kNone : next;
            }
            if (part != kNone) {
                sp->restartCount = occ;
                const ChainCopy copy = copyChainBackwards(table, part, op + occ, occ);
                if (Style::reportsLoops && copy.left == 0 && copy.next != kNone)
                    reportLoop(handle);
                occ = copy.left;
            }
        }
        break;
    }

    in.rewind();
    handle->rawCursor = const_cast<uint8_t *>(in.cur);
    handle->rawCount = (int32_t)(in.end - in.cur);
    sp->bitBuffer = Style::pendingBits(in);
    sp->bitCount = in.count;
    sp->codeWidth = (uint16_t)width;
    sp->codeMask = (1 << width) - 1;
    sp->freeEntry = uint16_t(freeEntry);
    sp->widenEntry = uint16_t(widenEntry);
    sp->previousEntry = uint16_t(previous);
    if (result == 0)
        return 0;
    if (occ > 0)
        return rk::reportError(handle, handle->fileName,
                               "%s: Not enough data at scanline %d (short %ld bytes)", Style::name,
                               (int)handle->row, (long)occ);
    return 1;
}

template <class Style> int decodeStream(TIFFHandle *handle, uint8_t *op, int32_t occ)
{
    LzwState *sp = lzwState(handle);
    if (occ <= 0)
        return 1;
    if (sp->restartCount != 0) {
        const int32_t done = finishPendingString(sp, op, occ);
        if (done == occ)
            return 1;
        op += done;
        occ -= done;
    }
    if (sp->brokenChains)
        return decodeCodes<Style, true>(handle, sp, op, occ);
    return decodeCodes<Style, false>(handle, sp, op, occ);
}

}  // namespace

int LZWSetupDecode(TIFFHandle *handle)
{
    /* Reported under "LZWPreDecode", not this routine's name: kept on purpose. */
    if (lzwState(handle) == nullptr && !LZWCreateState(handle, "LZWPreDecode"))
        return 0;
    LzwState *sp = lzwState(handle);
    if (sp->codeTable != nullptr)
        return 1;
    sp->codeTable =
        static_cast<LzwCodeEntry *>(_TIFFmalloc((int32_t)sizeof(LzwCodeEntry) * (kTableSize + 1)));
    if (sp->codeTable == nullptr)
        return rk::reportError(handle, kSetupDecodeModule, "No space for LZW code table");
    memset(sp->codeTable, 0, sizeof(LzwCodeEntry) * (kTableSize + 1));
    for (uint32_t c = 0; c < 256; c++)
        sp->codeTable[link(int(c))] = {kNone, 1, c | c << 24};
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
        rk::reportWarning(handle, handle->fileName, "Old-style LZW codes, convert file");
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
    sp->brokenChains = false;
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

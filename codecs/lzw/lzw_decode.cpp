/*
 * lzw_decode.cpp - the LZW decoders: new-style streams (codes packed most
 * significant bit first) and old-style streams (least significant bit
 * first, widening one entry later), told apart per strip by preDecode.
 *
 * Strings are written backwards straight into the caller's buffer by
 * walking prefix links, down to the entry of the string's first four
 * bytes, which one store writes; a request that ends inside a string keeps
 * the rest pending (restartCount, pendingEntry) for the next request on
 * the strip.  A strip's first request, when it takes the whole of a strip
 * that is not small, goes to the span decoder (lzw_spans.cpp) first,
 * which gives it back here when the stream does anything unusual.  Two
 * code loops share the work: a hot loop (fastCodes) for sound chains
 * while 8 bytes of input and 4 of room remain, and a code-by-code loop
 * (exactCodes) for everything else; both give the same bytes, including
 * the ones a 4-byte store leaves past a request that fails.  Both work on
 * locals that are stored back once per call.
 *
 * Why the walks are safe: while brokenChains is clear, an entry's chain
 * has exactly its length (entries are defined as "prefix plus one byte"
 * with the prefix's length plus one, from entries defined since the last
 * clear), so the walk and the 4-byte store stay inside the string, and
 * the store is only used while at least 4 bytes of the request remain.
 * Otherwise strings are copied link by link, bounded by their length, and
 * every other walk is bounded by a byte count or ends at link 0, which
 * points to itself.  Every write is inside [buffer, buffer + count), and
 * the hot loop reads 8 input bytes only where 8 remain before the end.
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

/* A record as one 8-byte word: prefix in bits 0-15, length in 16-31,
 * bytes in 32-63, so that the hot loop reads and writes it in one step. */
static_assert(sizeof(LzwCodeEntry) == 8 && rk::kHostLittleEndian, "prefix, length, bytes");

inline uint64_t loadEntry(const LzwCodeEntry *entry)
{
    return rk::loadHost<uint64_t>(reinterpret_cast<const uint8_t *>(entry));
}

inline void storeEntry(LzwCodeEntry *entry, uint64_t word)
{
    rk::storeHost<uint64_t>(reinterpret_cast<uint8_t *>(entry), word);
}

inline unsigned firstOf(uint64_t word) { return uint8_t(word >> 32); }

/* The record of the string `prior` (at link priorLink) plus byte b: b goes
 * into the first three bytes at its position while the prior is shorter
 * than three (which are zero there) and always into lastByte; a prior of
 * length 0, only seen after an error, keeps its first byte.  Word
 * arithmetic with a table, no branch. */
inline uint64_t grow(uint64_t prior, unsigned priorLink, unsigned b)
{
    static constexpr uint64_t kPlaces[4] = {1ull << 56, 1ull << 40 | 1ull << 56,
                                            1ull << 48 | 1ull << 56, 1ull << 56};
    constexpr uint64_t kKept = 0x00FFFFFFFFFF0000; /* length and the first three bytes */
    const unsigned length = uint32_t(prior) >> 16;
    return (prior & kKept) + 0x10000 + priorLink + b * kPlaces[length < 3 ? length : 3];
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
    static constexpr bool spans = true; /* the span decoder serves it */
    using Reader = rk::MsbBitReader64;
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
    /* The code at bit `pos` of base, 8 bytes of which can be read there,
     * given the shape of codes of the current width. */
    static unsigned codeShape(int width) { return unsigned(64 - width); }
    static unsigned codeAt(const uint8_t *base, uint64_t pos, unsigned shape)
    {
        return rk::msbCodeAt(base, pos, shape);
    }
    /* The reader that stands at bit `pos` of base: the rest of a byte pending. */
    static Reader readerAt(const uint8_t *base, uint64_t pos, const uint8_t *end)
    {
        const unsigned bit = pos & 7;
        const uint8_t *cur = base + (pos >> 3);
        return bit ? Reader{cur + 1, end, uint64_t(*cur) << (56 + bit), int(8 - bit)}
                   : Reader{cur, end, 0, 0};
    }
};

struct OldStyle {
    static constexpr const char *name = "LZWDecodeCompat";
    static constexpr bool reportsLoops = false;
    static constexpr bool spans = false;
    using Reader = rk::LsbBitReader64;
    static rk::LsbBitReader64 reader(const TIFFHandle *handle, const LzwState *sp)
    {
        return {handle->rawCursor, rawEnd(handle), sp->bitBuffer, sp->bitCount};
    }
    static uint32_t pendingBits(const rk::LsbBitReader64 &in) { return uint32_t(in.acc); }
    /* One entry later: once entry 2^width - 1 is defined. */
    static uint16_t widenAt(int mask) { return link(mask); }
    static unsigned codeShape(int width) { return (1u << width) - 1; }
    static unsigned codeAt(const uint8_t *base, uint64_t pos, unsigned shape)
    {
        return unsigned(rk::loadLE<uint64_t>(base + (pos >> 3)) >> (pos & 7)) & shape;
    }
    static Reader readerAt(const uint8_t *base, uint64_t pos, const uint8_t *end)
    {
        const unsigned bit = pos & 7;
        const uint8_t *cur = base + (pos >> 3);
        return bit ? Reader{cur + 1, end, uint64_t(*cur >> bit), int(8 - bit)}
                   : Reader{cur, end, 0, 0};
    }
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

/* A string of more than four bytes, from a sound chain (its record as a
 * word), into op[0 .. length).  Up to eight: the first three bytes with
 * the record's own word, then the last five backwards from four links,
 * which rewrite the fourth, so no loop exit for the branch predictor to
 * miss.  Longer: the bytes past the first four by walking the chain, then
 * the first four, from the entry of length 4, at once. */
inline void writeLongString(const LzwCodeEntry *table, uint64_t entry, uint8_t *op, unsigned length)
{
    RK_ASSERT(length > 4);
    uint32_t bytes = uint32_t(entry >> 32);
    uint8_t *tp = op + length;
    if (length <= 8) {
        rk::storeLE<uint32_t>(op, bytes);
        const LzwCodeEntry *e = &table[uint16_t(entry)];
        tp[-1] = uint8_t(bytes >> 24);
        tp[-2] = uint8_t(lastByte(*e));
        e = &table[e->prefix];
        tp[-3] = uint8_t(lastByte(*e));
        e = &table[e->prefix];
        tp[-4] = uint8_t(lastByte(*e));
        e = &table[e->prefix];
        tp[-5] = uint8_t(lastByte(*e));
        return;
    }
    unsigned walk = uint16_t(entry);
    do {
        *--tp = uint8_t(bytes >> 24);
        bytes = table[walk].bytes;
        walk = table[walk].prefix;
    } while (tp > op + 4);
    rk::storeLE<uint32_t>(op, bytes);
}

/* The decoder's locals, shared by its two code loops. */
template <class Style> struct Cursor {
    LzwCodeEntry *table;
    typename Style::Reader in;
    int width;
    /* links, held in full-width locals */
    unsigned freeEntry, widenEntry, previous;
    uint8_t *op, *opEnd;
    unsigned code;
};

/* The hot loop: sound chains, a previous code, at least kStoreRoom bytes
 * of room and 8 bytes of input at every code.  Shaped for few
 * instructions per code: each code is read straight from the input at a
 * bit position (no accumulator to refill), records move as whole words,
 * the previous record stays in a register (a branch, not a select, takes
 * the code of the entry being defined, so the common case does not wait
 * for the new record), and the width and table checks are one compare
 * against the entry at which the width next grows or, at 12 bits, the
 * table ends.  Filled when the input or the room runs short, for the
 * code-by-code loop to go on. */
template <class Style> Stop fastCodes(Cursor<Style> &c)
{
    RK_ASSERT(c.previous != kNone && (c.width == kMaxBits || c.freeEntry <= c.widenEntry));
    /* Fewer than 8 bits pending after the rewind: the rest of the byte
     * before cur, which lies in the raw buffer since it was read from it. */
    c.in.rewind();
    const uint8_t *const base = c.in.cur - (c.in.count ? 1 : 0);
    if (c.in.end - base < 8 || c.opEnd - c.op < kStoreRoom)
        return Stop::Filled;
    uint64_t pos = c.in.count ? 8 - c.in.count : 0;
    const uint64_t lastPos = uint64_t(c.in.end - base - 8) * 8 + 7;
    LzwCodeEntry *const table = c.table;
    uint8_t *op = c.op;
    uint8_t *const lastOp = c.opEnd - kStoreRoom;
    int width = c.width;
    unsigned freeEntry = c.freeEntry, previous = c.previous, code = 0;
    unsigned slowAt = width < kMaxBits ? c.widenEntry : kEndLink;
    unsigned shape = Style::codeShape(width);
    uint64_t prior = loadEntry(table + previous);
    Stop stop = Stop::Filled;
    while (op <= lastOp && pos <= lastPos) {
        code = Style::codeAt(base, pos, shape);
        pos += unsigned(width);
        if (code - kClear < 2u) {
            stop = Stop::ClearOrEoi;
            break;
        }
        if (__builtin_expect(freeEntry >= slowAt, 0)) {
            if (freeEntry >= kEndLink) {
                stop = Stop::Corrupt;
                break;
            }
            /* The definition below moves freeEntry past widenEntry. */
            width++;
            c.widenEntry = Style::widenAt((1 << width) - 1);
            slowAt = width < kMaxBits ? c.widenEntry : kEndLink;
            shape = Style::codeShape(width);
        }
        const unsigned at = code + 1; /* link(code) */
        uint64_t entry = loadEntry(table + at);
        if (__builtin_expect(at >= freeEntry, 0)) {
            entry = grow(prior, previous, firstOf(prior));
            storeEntry(table + freeEntry++, entry);
            previous = at;
            if (at >= freeEntry) {
                stop = Stop::Undefined;
                break;
            }
        } else {
            storeEntry(table + freeEntry++, grow(prior, previous, firstOf(entry)));
            previous = at;
        }
        const unsigned length = uint32_t(entry) >> 16;
        if (__builtin_expect(length > 4, 0)) {
            if (length > unsigned(c.opEnd - op)) {
                stop = Stop::TooLong;
                break;
            }
            writeLongString(table, entry, op, length);
        } else {
            /* The store's extra bytes are rewritten by the next strings (or
             * stay, as they always have, when decoding stops). */
            rk::storeLE<uint32_t>(op, uint32_t(entry >> 32));
        }
        op += length;
        prior = entry;
    }
    c.in = Style::readerAt(base, pos, c.in.end);
    c.op = op;
    c.width = width;
    c.freeEntry = freeEntry;
    c.previous = previous;
    c.code = code;
    return stop;
}

/* Code by code, for the last bytes of the reader or of the request, and
 * for chains that may be broken (Checked, see brokenChains): those strings
 * are copied link by link and the new-style decoder reports a chain that
 * outruns its string's length.  The table and width checks are one
 * compare against the entry at which the width next grows (at 12 bits the
 * end of the table), or against 0 while there is no previous code. */
template <class Style, bool Checked> Stop exactCodes(Cursor<Style> &c)
{
    LzwCodeEntry *const table = c.table;
    RK_ASSERT(c.width == kMaxBits || c.freeEntry <= c.widenEntry);
    unsigned slowAt = c.previous == kNone ? 0 : c.width < kMaxBits ? c.widenEntry : kEndLink;
    while (c.op < c.opEnd) {
        if (!c.in.fill(c.width))
            return Stop::NoEoi;
        const unsigned code = c.in.peek(c.width);
        c.in.skip(c.width);
        c.code = code;
        if ((code & ~1u) == kClear)
            return Stop::ClearOrEoi;
        if (__builtin_expect(c.freeEntry >= slowAt, 0)) {
            if (c.freeEntry >= kEndLink || c.previous == kNone)
                return Stop::Corrupt;
            if (c.freeEntry == c.widenEntry) {
                /* The definition below moves freeEntry past it. */
                c.width = c.width < kMaxBits ? c.width + 1 : c.width;
                c.widenEntry = Style::widenAt((1 << c.width) - 1);
            }
            slowAt = c.width < kMaxBits ? c.widenEntry : kEndLink;
        }
        const unsigned at = code + 1; /* link(code) */
        /* Define the next entry: the previous string plus the first byte
         * of this one (its own first byte when this code is that entry). */
        const uint64_t prior = loadEntry(table + c.previous);
        const unsigned next = firstOf(at < c.freeEntry ? loadEntry(table + at) : prior);
        storeEntry(table + c.freeEntry, grow(prior, c.previous, next));
        c.freeEntry++;
        c.previous = at;
        if (at >= c.freeEntry)
            return Stop::Undefined;
        const LzwCodeEntry &entry = table[at];
        const int32_t length = entry.length;
        if (length > c.opEnd - c.op)
            return Stop::TooLong;
        if (!Checked && c.opEnd - c.op >= kStoreRoom) {
            /* As the hot loop writes them. */
            if (length > 4)
                writeLongString(table, loadEntry(&entry), c.op, unsigned(length));
            else
                rk::storeLE<uint32_t>(c.op, entry.bytes);
        } else {
            uint8_t *tp = c.op + length;
            unsigned walk = at;
            do {
                *--tp = uint8_t(lastByte(table[walk]));
                walk = table[walk].prefix;
            } while (tp > c.op);
            if (Style::reportsLoops && walk != kNone)
                return Stop::Loop;
        }
        c.op += length;
    }
    return Stop::Filled;
}

/* Stores the input position; fewer than 8 bits stay pending. */
template <class Style> void storeReader(TIFFHandle *handle, LzwState *sp, typename Style::Reader in)
{
    in.rewind();
    handle->rawCursor = const_cast<uint8_t *>(in.cur);
    handle->rawCount = (int32_t)(in.end - in.cur);
    sp->bitBuffer = Style::pendingBits(in);
    sp->bitCount = in.count;
}

template <class Style, bool Checked>
int decodeCodes(TIFFHandle *handle, LzwState *sp, uint8_t *op, int32_t occ)
{
    RK_ASSERT(sp->freeEntry <= kEndLink && sp->previousEntry < kEndLink);
    RK_ASSERT(sp->codeWidth >= kMinBits && sp->codeWidth <= kMaxBits);
    RK_ASSERT(sp->bitCount == 0 || handle->rawCursor > handle->rawData);
    LzwCodeEntry *const table = sp->codeTable;
    Cursor<Style> c{table,
                    Style::reader(handle, sp),
                    sp->codeWidth,
                    sp->freeEntry,
                    sp->widenEntry,
                    sp->previousEntry,
                    op,
                    op + occ,
                    0};
    int result = 1;

    for (;;) {
        Stop stop = Stop::Filled;
        if (!Checked && c.previous != kNone)
            stop = fastCodes(c);
        if (stop == Stop::Filled)
            stop = exactCodes<Style, Checked>(c);
        occ = int32_t(c.opEnd - c.op);

        if (stop == Stop::ClearOrEoi && c.code == kClear) {
            c.freeEntry = kFirstFreeLink;
            c.width = kMinBits;
            c.widenEntry = Style::widenAt((1 << kMinBits) - 1);
            if (!c.in.fill(c.width)) {
                dropStalePrevious(sp, c.previous);
                warnNoEoi(handle);
                break;
            }
            const unsigned code = c.in.peek(c.width);
            c.in.skip(c.width);
            if (code == kEoi || code == kClear) {
                dropStalePrevious(sp, c.previous);
                if (code == kEoi)
                    break;
                reportCorrupted(handle, "LZWDecode");
                result = 0;
                break;
            }
            *c.op++ = (uint8_t)code;
            c.previous = link(int(code));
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
            table[c.previous] = {};
            sp->brokenChains = true;
            rk::reportError(
                handle, handle->fileName,
                "%s: Wrong length of decoded string: data probably corrupted at scanline %d",
                Style::name, (int)handle->row);
            result = 0;
        } else if (stop == Stop::TooLong) {
            /* Deliver the part that fits; the rest waits for the next request. */
            const unsigned at = c.previous;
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
                const ChainCopy copy = copyChainBackwards(table, part, c.op + occ, occ);
                if (Style::reportsLoops && copy.left == 0 && copy.next != kNone)
                    reportLoop(handle);
                occ = copy.left;
            }
        }
        break;
    }

    storeReader<Style>(handle, sp, c.in);
    sp->codeWidth = (uint16_t)c.width;
    sp->codeMask = (1 << c.width) - 1;
    sp->freeEntry = uint16_t(c.freeEntry);
    sp->widenEntry = uint16_t(c.widenEntry);
    sp->previousEntry = uint16_t(c.previous);
    if (result == 0)
        return 0;
    if (occ > 0)
        return rk::reportError(handle, handle->fileName,
                               "%s: Not enough data at scanline %d (short %ld bytes)", Style::name,
                               (int)handle->row, (long)occ);
    return 1;
}

/* The table-driven decoder, which delivers any request. */
template <class Style> int decodeTable(TIFFHandle *handle, LzwState *sp, uint8_t *op, int32_t occ)
{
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

/* The span decoder's memory, behind the records in their block. */
LzwSpanScratch *spanScratch(const LzwState *sp)
{
    return reinterpret_cast<LzwSpanScratch *>(sp->codeTable + kTableSize + 1);
}

/* Whether the span decoder should take a request: a large one that takes
 * the whole strip (or tile).  Scanline reads of a strip of several rows
 * are left to the table, since the first row usually ends inside a
 * string, where the span decoder gives up. */
bool forSpans(const TIFFHandle *handle, int32_t occ)
{
    const DirValues &td = handle->dir;
    if (occ < kSpanMinimum)
        return false;
    if (isTiled(handle) || handle->scanlineSize <= 0 || td.rowsPerStrip <= 1)
        return true;
    const uint32_t left = handle->row < td.imageLength ? td.imageLength - handle->row : 1;
    const uint32_t rows = td.rowsPerStrip < left ? td.rowsPerStrip : left;
    return uint64_t(occ) >= uint64_t(rows) * uint64_t(handle->scanlineSize);
}

/* Decodes a fresh strip's first request with the span decoder, leaving
 * the state as the table would; false when it gave up. */
bool decodeBySpans(TIFFHandle *handle, LzwState *sp, uint8_t *op, int32_t occ)
{
    const uint8_t *raw = handle->rawCursor;
    const int32_t count = handle->rawCount > 0 ? handle->rawCount : 0;
    LzwSpanEnd end{};
    if (!decodeSpans(spanScratch(sp), sp->codeTable, raw, count, op, occ, &end))
        return false;
    storeReader<NewStyle>(handle, sp, NewStyle::readerAt(raw, end.bitPos, raw + count));
    sp->codeWidth = uint16_t(end.width);
    sp->codeMask = (1 << end.width) - 1;
    sp->freeEntry = link(int(end.freeCode));
    sp->widenEntry = link(int(end.widenCode));
    sp->previousEntry = link(int(end.lastCode));
    return true;
}

template <class Style> int decodeStream(TIFFHandle *handle, uint8_t *op, int32_t occ)
{
    LzwState *sp = lzwState(handle);
    if (occ <= 0)
        return 1;
    if (Style::spans && sp->freshStrip) {
        sp->freshStrip = false;
        if (forSpans(handle, occ) && decodeBySpans(handle, sp, op, occ))
            return 1;
    }
    return decodeTable<Style>(handle, sp, op, occ);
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
    /* One block: the records, then the span decoder's scratch. */
    constexpr size_t kRecords = sizeof(LzwCodeEntry) * (kTableSize + 1);
    static_assert(kRecords % alignof(LzwSpanScratch) == 0, "scratch aligned behind the records");
    sp->codeTable =
        static_cast<LzwCodeEntry *>(_TIFFmalloc(int32_t(kRecords + sizeof(LzwSpanScratch))));
    if (sp->codeTable == nullptr)
        return rk::reportError(handle, kSetupDecodeModule, "No space for LZW code table");
    memset(sp->codeTable, 0, kRecords);
    for (uint32_t c = 0; c < 256; c++)
        sp->codeTable[link(int(c))] = {kNone, 1, c | c << 24};
    initSpans(spanScratch(sp));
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
    sp->freshStrip = true;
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

/*
 * lzw_spans.cpp - a faster decoder for the common request: a new-style
 * strip or tile decoded from its start into one buffer.
 *
 * Each string the decoder defines is the previous string plus the first
 * byte of the next, and the output already holds exactly those bytes, at
 * the previous string's position and one longer.  So while the whole
 * strip's output so far lies in the caller's buffer, a table entry can be
 * a span of that output (start, length), and a code is written by
 * copying its span, 16 bytes at a time, as an LZ77 decoder copies a match:
 * no chain to walk and no branch on the length of strings up to 16 bytes.
 * The spans are good for one call.  When it succeeds, the records of the
 * codes it defined are written from them at the end, as the table-driven
 * decoder leaves them, since later requests and strips use them.
 *
 * Anything unusual (a first code that is not a clear code, two clear
 * codes, early EOI, an undefined code, a full table, a string that does
 * not fit the request, missing data) makes it give up without a report,
 * and the table-driven decoder then decodes the same request from the
 * strip's start and reports what it meets.  Up to that point both write
 * the same strings, so on success the bytes are exactly that decoder's.
 *
 * Bounds: a 16-byte copy writes up to 15 bytes past its string, inside
 * the request; the next strings write over them.  Those bytes are the
 * caller's until then, so the decoder keeps a copy of the part of the
 * buffer it may write over (a window of kSpanWindow bytes, saved before
 * it is entered) and puts it back when it gives up.  A copy reads from a
 * span that ends at or before the output position, or from the padded
 * literal table, so 16 bytes from its source are always inside one of
 * them.  Codes are read 8 bytes at a time while 8 bytes of input remain at
 * the code's position; the last codes and the last bytes of the request
 * go one at a time.
 */
#include "codecs/lzw/lzw_spans.h"

#include "codecs/lzw/lzw_state.h"
#include "codecs/bit_io.h"

#include <string.h>

namespace {

using namespace lzw;

static_assert(kSpanCodes >= kTableSize, "a span for every table entry");

constexpr int32_t kWide = 16;

/* The bytes 0-255 in order, the source of the one-byte codes, with room
 * for a 16-byte copy from the last. */
struct Literals {
    uint8_t bytes[256 + kWide];
};
constexpr Literals makeLiterals()
{
    Literals t{};
    for (int i = 0; i < 256; i++)
        t.bytes[i] = uint8_t(i);
    return t;
}
constexpr Literals kLiterals = makeLiterals();

inline void copyWide(uint8_t *op, const uint8_t *src)
{
    uint8_t v[kWide];
    memcpy(v, src, kWide);
    memcpy(op, v, kWide);
}

/* n bytes from src (which ends at or before op, or is not output) to op,
 * writing nothing at or past op + room: 16 at a time while they fit. */
inline void copySpan(uint8_t *op, const uint8_t *src, int32_t n, int32_t room)
{
    int32_t done = 0;
    for (; done < n && room - done >= kWide; done += kWide)
        copyWide(op + done, src + done);
    for (; done < n; done++)
        op[done] = src[done];
}

/* The code state the two loops share.  prevLength 0 means right after a
 * clear code (no string has length 0). */
struct Codes {
    unsigned width, freeCode, widenCode;
    unsigned reached; /* freeCode before the last clear code, at its highest */
    unsigned slowAt;  /* freeCode from which a code needs special() */
    const uint8_t *prevStart;
    unsigned prevLength, prevCode;
};

inline unsigned slowPoint(const Codes &t)
{
    return t.prevLength == 0 ? 0 : t.width < kMaxBits ? t.widenCode : unsigned(kTableSize);
}

enum class Event { Go, Done, GiveUp };

/* A clear code or EOI, or any code while freeCode has reached slowAt:
 * Done when the code is dealt with (a clear code, or the literal after
 * it, written at op, which advances), Go when it is an ordinary code
 * (the width may have grown), GiveUp for anything unusual. */
inline Event special(Codes &t, unsigned code, uint8_t *&op)
{
    if (code - kClear < 2u) {
        if (code == kEoi || t.prevLength == 0)
            return Event::GiveUp;
        t.reached = t.freeCode > t.reached ? t.freeCode : t.reached;
        t.freeCode = kFirstFree;
        t.width = kMinBits;
        t.widenCode = (1u << kMinBits) - 2;
        t.prevLength = 0;
        t.slowAt = 0;
        return Event::Done;
    }
    if (t.prevLength == 0) {
        if (code > 255)
            return Event::GiveUp;
        *op = uint8_t(code);
        t.prevStart = op++;
        t.prevLength = 1;
        t.prevCode = code;
        t.slowAt = slowPoint(t);
        return Event::Done;
    }
    if (t.freeCode >= unsigned(kTableSize))
        return Event::GiveUp;
    if (t.freeCode == t.widenCode) {
        /* The definition that follows moves past it. */
        t.width++;
        t.widenCode = (1u << t.width) - 2;
    }
    t.slowAt = slowPoint(t);
    return Event::Go;
}

/* Defines the next entry, the previous string one byte longer; returns
 * its code. */
inline unsigned defineNext(LzwSpanScratch *scratch, Codes &t)
{
    const unsigned defined = t.freeCode++;
    scratch->start[defined] = t.prevStart;
    scratch->length[defined] = uint16_t(t.prevLength + 1);
    scratch->prefix[defined] = uint16_t(t.prevCode);
    return defined;
}

/* The decoder's state between its loops. */
struct Cursor {
    LzwSpanScratch *scratch;
    const uint8_t *raw;
    uint64_t rawBits, pos;
    uint8_t *op, *opEnd;
    /* [saveFrom, limit) is saved in scratch->saved; nothing at or past
     * limit has been written but whole strings */
    uint8_t *saveFrom, *limit;
    Codes t;
};

/* Moves the saved window to start at op, keeping the copy of what was
 * saved behind the old end (the buffer may hold copies' spill there). */
void slideWindow(Cursor &c)
{
    uint8_t *const saved = c.scratch->saved;
    const int32_t keep = int32_t(c.limit - c.op);
    memmove(saved, saved + (c.op - c.saveFrom), size_t(keep));
    uint8_t *end = c.opEnd - c.op > kSpanWindow ? c.op + kSpanWindow : c.opEnd;
    memcpy(saved + keep, c.limit, size_t(end - c.limit));
    c.saveFrom = c.op;
    c.limit = end;
}

/* Room for a long string at op: the window moved to start there (a window
 * holds the longest string); false when it does not fit the request. */
bool makeRoom(Cursor &c, uint8_t *op, unsigned length, uint8_t *&lastOp)
{
    if (length > unsigned(c.opEnd - op))
        return false;
    c.op = op;
    slideWindow(c);
    lastOp = c.limit - kWide;
    return true;
}

enum class Step { Filled, Tail, GiveUp };

/* The hot loop, while 8 bytes of input remain at the code's position and
 * 16 bytes of the window at the output's: each code is read straight from
 * its bit position, and its string copied with one 16-byte load and store
 * (strings up to 16 bytes) from the start and length of its table entry;
 * the new entry is the previous string one longer, from registers.  Only
 * special codes (see special()), the code of the entry being defined and
 * longer strings leave the straight path.  Tail when the loop ran out of
 * input, window or request. */
Step wideCodes(Cursor &c)
{
    const uint8_t **const starts = c.scratch->start;
    uint16_t *const lengths = c.scratch->length;
    const uint8_t *const raw = c.raw;
    uint8_t *op = c.op;
    uint8_t *lastOp = c.limit - kWide;
    uint64_t pos = c.pos;
    const uint64_t lastPos = c.rawBits - 64;
    Codes t = c.t;
    unsigned shape = 64 - t.width;
    Step step = Step::Tail;
    while (op <= lastOp && pos <= lastPos) {
        const unsigned code = rk::msbCodeAt(raw, pos, shape);
        pos += t.width;
        if (__builtin_expect((code - kClear < 2u) | (t.freeCode >= t.slowAt), 0)) {
            const Event e = special(t, code, op);
            shape = 64 - t.width;
            if (e == Event::GiveUp) {
                step = Step::GiveUp;
                break;
            }
            if (e == Event::Done)
                continue;
        }
        const uint8_t *start = starts[code];
        unsigned length = lengths[code];
        const unsigned defined = defineNext(c.scratch, t);
        if (__builtin_expect(code >= defined, 0)) {
            if (code > defined) {
                step = Step::GiveUp;
                break;
            }
            /* The string being defined: the previous one, which ends
             * here, and its own first byte. */
            start = t.prevStart;
            length = t.prevLength + 1;
            if (length > unsigned(c.limit - op) && !makeRoom(c, op, length, lastOp)) {
                step = Step::GiveUp;
                break;
            }
            copySpan(op, start, int32_t(length - 1), int32_t(c.limit - op));
            op[length - 1] = *start;
        } else {
            copyWide(op, start);
            if (__builtin_expect(length > kWide, 0)) {
                if (length > unsigned(c.limit - op) && !makeRoom(c, op, length, lastOp)) {
                    step = Step::GiveUp;
                    break;
                }
                copySpan(op + kWide, start + kWide, int32_t(length - kWide),
                         int32_t(c.limit - op - kWide));
            }
        }
        t.prevStart = op;
        t.prevLength = length;
        t.prevCode = code;
        op += length;
    }
    c.op = op;
    c.pos = pos;
    c.t = t;
    return step;
}
/* The code of `width` bits at bit pos of raw, reading only the bytes it
 * lies in (pos + width within the input). */
inline unsigned codeInTail(const uint8_t *raw, uint64_t pos, unsigned width)
{
    uint32_t v = 0;
    for (uint64_t i = pos >> 3; i <= (pos + width - 1) >> 3; i++)
        v = v << 8 | raw[i];
    const unsigned after = unsigned(7 - ((pos + width - 1) & 7));
    return (v >> after) & ((1u << width) - 1);
}

/* The last codes and strings, one byte at a time, and whole strings
 * only: Filled or GiveUp. */
Step tailCodes(Cursor &c)
{
    const uint8_t **const starts = c.scratch->start;
    uint16_t *const lengths = c.scratch->length;
    uint8_t *op = c.op;
    Codes &t = c.t;
    Step step = Step::Filled;
    while (op < c.opEnd) {
        if (c.rawBits - c.pos < t.width) {
            step = Step::GiveUp;
            break;
        }
        const unsigned code = codeInTail(c.raw, c.pos, t.width);
        c.pos += t.width;
        if ((code - kClear < 2u) || t.freeCode >= t.slowAt) {
            const Event e = special(t, code, op);
            if (e == Event::GiveUp) {
                step = Step::GiveUp;
                break;
            }
            if (e == Event::Done)
                continue;
        }
        const unsigned defined = defineNext(c.scratch, t);
        const unsigned length = lengths[code];
        if (code > defined || length > unsigned(c.opEnd - op)) {
            step = Step::GiveUp;
            break;
        }
        /* Forward, byte by byte: right also for the entry being defined,
         * whose last byte is the first one written here. */
        const uint8_t *start = starts[code];
        for (unsigned i = 0; i < length; i++)
            op[i] = start[i];
        t.prevStart = op;
        t.prevLength = length;
        t.prevCode = code;
        op += length;
    }
    c.op = op;
    return step;
}

/* The records the table-driven decoder would have left for the codes
 * defined, as it makes them (see grow() there): prefix link, length, the
 * first three bytes (zero past the length) and the last byte. */
void writeRecords(const LzwSpanScratch *scratch, LzwCodeEntry *table, unsigned end)
{
    for (unsigned code = kFirstFree; code < end; code++) {
        const uint8_t *s = scratch->start[code];
        const unsigned length = scratch->length[code]; /* 2 or more */
        /* Arithmetic, not a branch, which would be missed at random: s[1]
         * stands in for a third byte that is not there. */
        const unsigned three = length > 2;
        const uint32_t third = s[1 + three] & (0u - three);
        table[link(int(code))] = {link(scratch->prefix[code]), uint16_t(length),
                                  s[0] | uint32_t(s[1]) << 8 | third << 16 |
                                      uint32_t(s[length - 1]) << 24};
    }
}

}  // namespace

namespace lzw {

void initSpans(LzwSpanScratch *scratch)
{
    for (int c = 0; c < 256; c++) {
        scratch->start[c] = kLiterals.bytes + c;
        scratch->length[c] = 1;
    }
}

bool decodeSpans(LzwSpanScratch *scratch, LzwCodeEntry *table, const uint8_t *raw, int32_t rawCount,
                 uint8_t *out, int32_t occ, LzwSpanEnd *end)
{
    const uint64_t rawBits = uint64_t(rawCount > 0 ? rawCount : 0) * 8;
    /* A strip starts with a clear code. */
    if (rawBits < kMinBits || codeInTail(raw, 0, kMinBits) != kClear || occ <= 0)
        return false;
    const Codes start{kMinBits, kFirstFree, (1u << kMinBits) - 2, kFirstFree, 0, nullptr, 0, 0};
    Cursor c{scratch, raw, rawBits, kMinBits, out, out + occ, out, out, start};
    slideWindow(c);
    Step step = Step::Tail;
    while (step == Step::Tail && rawBits >= 64 && c.pos <= rawBits - 64) {
        step = wideCodes(c);
        /* Out of window, not of input or request: move on. */
        if (step == Step::Tail && c.limit < c.opEnd && c.limit - c.op < kWide)
            slideWindow(c);
        else
            break;
    }
    if (step == Step::Tail)
        step = tailCodes(c);
    if (step != Step::Filled) {
        if (c.op < c.limit)
            memcpy(c.op, scratch->saved + (c.op - c.saveFrom), size_t(c.limit - c.op));
        return false;
    }
    const Codes &t = c.t;
    writeRecords(scratch, table, t.freeCode > t.reached ? t.freeCode : t.reached);
    *end = {c.pos, t.width, t.freeCode, t.widenCode, t.prevCode};
    return true;
}

}  // namespace lzw

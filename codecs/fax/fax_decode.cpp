/*
 * fax_decode.cpp - the four fax decoders: Fax3Decode1D (Group 3, EOL before
 * every row), Fax3Decode2D (Group 3 with a tag bit choosing 1-D or 2-D per
 * row), Fax4Decode (Group 4) and Fax3DecodeRLE (schemes 2 and 32771), plus
 * the per-strip start Fax3PreDecode.
 *
 * Each routine decodes rows into a run array (white, black, ...; white
 * first), cleans the row up so that its runs add up to rowPixels, and hands
 * it to the fill routine.  Codes are found by one lookup in the tables of
 * fax_tables.cpp over a least-significant-bit-first reader whose input bytes
 * are translated through bitReverseTable.
 *
 * Safety: appends stop four entries short of the run array's end, which
 * leaves room for the clean-up (at most three runs), the fill routine's
 * padding run and the reference terminator; an append that finds no room is
 * a bad code word.  Reads of the reference runs are bounded by refRunCount
 * (entries past the terminator read as 0, and b1 stops advancing there); a
 * step back from the first entry is a bad code word.  Positions are 64-bit,
 * so no sum of runs can overflow.
 *
 * Speed: clean rows (the common case) first go through the fast rows, which
 * keep their state in registers, use the compact tables of
 * fax_fast_tables.h and read the reference as run positions; any row they
 * do not take is decoded again from its start by the full decoder, so
 * messages, recovery and pixels are the full decoder's on every row.
 */
#include "codecs/fax/fax_state.h"

#include "codecs/bit_io.h"
#include "codecs/fax/fax_fast_tables.h"
#include "core/report.h"

#include <type_traits>

namespace {

const char *unitName(const TIFFHandle *handle) { return isTiled(handle) ? "tile" : "strip"; }
uint32_t unitIndex(const TIFFHandle *handle)
{
    return isTiled(handle) ? handle->curTile : handle->curStrip;
}

[[gnu::cold, gnu::noinline]] void reportAt(TIFFHandle *handle, const char *module, bool error,
                                           const char *what, int line, int64_t a0)
{
    if (error)
        RK_FAIL(handle, module, "%s at line %u of %s %u (x %u)", what, unsigned(line),
                unitName(handle), unitIndex(handle), unsigned(a0));
    else
        RK_WARN(handle, module, "%s at line %u of %s %u (x %u)", what, unsigned(line),
                unitName(handle), unitIndex(handle), unsigned(a0));
}

[[gnu::cold, gnu::noinline]] void reportLength(TIFFHandle *handle, const char *module, int line,
                                               int64_t a0, uint32_t rowPixels)
{
    RK_WARN(handle, module, "%s at line %u of %s %u (got %u, expected %u)",
            a0 < int64_t(rowPixels) ? "Premature EOL" : "Line length mismatch", unsigned(line),
            unitName(handle), unitIndex(handle), unsigned(a0), rowPixels);
}

/* The fast rows read the reference as the positions where its runs start:
 * entries 0 and 1 are 0, entry i + 2 is where run i ends, and rowPixels
 * four times behind the last lets them read a few runs past the end
 * without a check.  Two such arrays: the reference row's and the one a
 * fast two-dimensional row writes as it goes.  Without room for them the
 * full decoder does all rows. */
bool havePositions(FaxState *sp)
{
    if (sp->positionStore != nullptr)
        return true;
    if (sp->runCapacity > uint32_t(INT32_MAX) / 8 - 5)
        return false;
    const uint32_t n = sp->runCapacity + 5;
    sp->positionStore = static_cast<uint32_t *>(_TIFFmalloc(int32_t(n * 8)));
    if (sp->positionStore == nullptr)
        return false;
    sp->refPositions = sp->positionStore;
    sp->curPositions = sp->positionStore + n;
    sp->refPositions[0] = sp->refPositions[1] = sp->curPositions[0] = sp->curPositions[1] = 0;
    return true;
}

void endPositions(uint32_t *pos, size_t runs, uint32_t rowPixels)
{
    for (size_t k = runs + 2; k < runs + 6; k++)
        pos[k] = rowPixels;
}

/* Whether the fast rows may use the runs [runs, terminator) as their
 * reference: they add up to rowPixels.  Makes their positions. */
bool markClean(FaxState *sp, const uint32_t *runs, const uint32_t *terminator)
{
    if (!havePositions(sp))
        return false;
    const size_t n = size_t(terminator - runs);
    RK_ASSERT(n < sp->runCapacity);
    uint32_t *pos = sp->refPositions;
    uint64_t x = 0;
    for (size_t i = 0; i < n; i++) {
        x += runs[i];
        pos[i + 2] = uint32_t(x);
    }
    endPositions(pos, n, sp->rowPixels);
    return x == sp->rowPixels;
}

/* How a run ended, and how a row did: with the data going on or not. */
enum class End { Term, Eol, Bad, Eof };
enum class Row { Ended, DataEnded };

struct FaxDecoder {
    TIFFHandle *handle;
    FaxState *sp;
    const char *module;
    rk::LsbBitReader64 br;
    uint32_t rowPixels;
    int line;
    int eolSeen;

    /* the row being decoded */
    uint32_t *runs;
    uint32_t *pa;
    uint32_t *paLimit;
    int64_t a0;
    int64_t pending;
    bool positionsMade; /* a fast row wrote the row's positions into curPositions */

    /* the reference row: b1 is the sum of ref[0 .. pb) */
    const uint32_t *ref;
    size_t refCount;
    size_t pb;
    int64_t b1;

    /* Zero bits made up past the end of the data (the top of the
     * accumulator): they let the last code be looked up whole, but they are
     * not data, so alignment and the saved state ignore them. */
    int phantom = 0;

    FaxDecoder(TIFFHandle *h, const char *mod) : handle(h), sp(faxState(h)), module(mod)
    {
        br.cur = h->rawCursor;
        br.end = h->rawCursor + (h->rawCount > 0 ? h->rawCount : 0);
        br.acc = sp->bitData;
        br.count = sp->bitCount;
        /* The table is one of the two of TIFFGetBitRevTable, chosen by
         * Fax3PreDecode; the reader reverses by arithmetic instead. */
        RK_ASSERT(sp->bitReverseTable == TIFFGetBitRevTable(1) ||
                  sp->bitReverseTable == TIFFGetBitRevTable(0));
        br.reverse = sp->bitReverseTable == TIFFGetBitRevTable(1);
        rowPixels = sp->rowPixels;
        line = sp->line;
        eolSeen = sp->eolSeen;
    }

    /* Stores the reader back so that the next call continues here: the
     * whole bytes loaded but not consumed are given back, so fewer than 8
     * bits stay pending. */
    void save()
    {
        br.count = realBits();
        phantom = 0;
        br.rewind();
        handle->rawCount -= int32_t(br.cur - handle->rawCursor);
        handle->rawCursor = const_cast<uint8_t *>(br.cur);
        sp->bitData = uint32_t(br.acc);
        sp->bitCount = br.count;
        sp->eolSeen = eolSeen;
        sp->line = line;
    }

    /* Makes n bits valid; past the input the missing bits read as 0.  False
     * only when no valid bit is left. */
    bool need(int n)
    {
        if (br.count >= n || br.fill(n))
            return true;
        if (realBits() == 0)
            return false;
        phantom += n - br.count;
        br.count = n;
        return true;
    }

    /* Valid bits that came from the data. */
    int realBits()
    {
        if (phantom > br.count)
            phantom = br.count;
        return br.count - phantom;
    }

    void badCode() { reportAt(handle, module, true, "Bad code word", line, a0); }
    void prematureEof() { reportAt(handle, module, false, "Premature EOF", line, a0); }

    void startRow()
    {
        positionsMade = false;
        runs = pa = sp->curRuns;
        paLimit = runs + sp->runCapacity - 4;
        a0 = 0;
        pending = 0;
    }

    void startReference()
    {
        ref = sp->refRuns;
        refCount = sp->refRunCount;
        RK_ASSERT(refCount <= sp->runCapacity);
        b1 = refAt(0);
        pb = 1;
    }

    uint32_t refAt(size_t i) const { return i < refCount ? ref[i] : 0; }
    uint32_t nextRef() { return refAt(pb++); }

    bool append(int64_t value)
    {
        if (pa >= paLimit)
            return false;
        *pa++ = uint32_t(value);
        return true;
    }

    bool closeRun(int64_t x)
    {
        if (!append(pending + x))
            return false;
        a0 += x;
        pending = 0;
        return true;
    }

    /* One run of a colour: make-up codes ended by a terminating code. */
    template <bool Black> End decodeRun()
    {
        const FaxTableEntry *table = Black ? TIFFFaxBlackTable : TIFFFaxWhiteTable;
        const int bits = Black ? 13 : 12;
        const unsigned term = Black ? FAXSTATE_BLACK_TERM : FAXSTATE_WHITE_TERM;
        const unsigned makeup = Black ? FAXSTATE_BLACK_MAKEUP : FAXSTATE_WHITE_MAKEUP;
        for (;;) {
            if (!need(bits))
                return End::Eof;
            const FaxTableEntry &e = table[br.peek(bits)];
            br.skip(e.width);
            if (e.state == term)
                return closeRun(e.param) ? End::Term : End::Bad;
            if (e.state != makeup && e.state != FAXSTATE_MAKEUP)
                return e.state == FAXSTATE_EOL ? End::Eol : End::Bad;
            a0 += e.param;
            pending += e.param;
        }
    }

    /* Ends a row whose last code was not a terminating code. */
    Row endRow(End how)
    {
        if (how == End::Eof) {
            prematureEof();
            return Row::DataEnded;
        }
        if (how == End::Eol)
            eolSeen = 1;
        else
            badCode();
        return Row::Ended;
    }

    Row decode1D()
    {
        for (;;) {
            End how = decodeRun<false>();
            if (how != End::Term)
                return endRow(how);
            if (a0 >= rowPixels)
                return Row::Ended;
            how = decodeRun<true>();
            if (how != End::Term)
                return endRow(how);
            if (a0 >= rowPixels)
                return Row::Ended;
            if (pa[-1] == 0 && pa[-2] == 0)
                pa -= 2; /* empty pairs cannot grow the row */
        }
    }

    /* Advances b1 to the first changing element right of a0 of the colour
     * opposite to a0's. */
    void updateB1()
    {
        if (pa == runs)
            return;
        while (b1 <= a0 && b1 < rowPixels && pb < refCount) {
            b1 += int64_t(refAt(pb)) + refAt(pb + 1);
            pb += 2;
        }
    }

    End horizontal()
    {
        End how;
        if ((pa - runs) & 1) {
            how = decodeRun<true>();
            if (how == End::Term)
                how = decodeRun<false>();
        } else {
            how = decodeRun<false>();
            if (how == End::Term)
                how = decodeRun<true>();
        }
        if (how == End::Eol)
            how = End::Bad;
        return how;
    }

    /* A series of V0 codes (single 1 bits, the commonest code: edges that
     * go straight down), decoded in one go so that it costs one dispatch
     * rather than one per code.  False on a bad code word, which is
     * consumed as the table lookup would have. */
    bool verticalZeros()
    {
        const uint64_t ones = ~br.acc;
        const int n = ones == 0 ? 64 : __builtin_ctzll(ones);
        const int limit = n < br.count ? n : br.count; /* bits past count are not loaded yet */
        int used = 0;
        for (; used < limit && a0 < rowPixels; used++) {
            updateB1();
            if (!closeRun(b1 - a0)) {
                br.skip(used + 1);
                return false;
            }
            b1 += nextRef();
        }
        br.skip(used);
        return true;
    }

    /* A two-dimensional row against the reference runs. */
    Row decode2D()
    {
        while (a0 < rowPixels) {
            if (!need(7))
                return endRow(End::Eof);
            if (br.acc & 1) {
                if (!verticalZeros())
                    return endRow(End::Bad);
                continue;
            }
            const FaxTableEntry &e = TIFFFaxMainTable[br.peek(7)];
            br.skip(e.width);
            if (e.state >= FAXSTATE_V0 && e.state <= FAXSTATE_VL) {
                /* a1 = b1 + offset; then b1 moves to the next changing element
                 * (forward one run, or back one run after a left offset) */
                const bool left = e.state == FAXSTATE_VL;
                const int64_t offset = e.state == FAXSTATE_V0 ? 0
                    : left                                    ? -int64_t(e.param)
                                                              : int64_t(e.param);
                updateB1();
                if (!closeRun(b1 - a0 + offset) || (left && pb == 0))
                    return endRow(End::Bad);
                const size_t at = pb - left;
                const int64_t run = refAt(at);
                b1 += left ? -run : run;
                pb = left ? at : at + 1;
                continue;
            }
            switch (e.state) {
            case FAXSTATE_PASS:
                updateB1();
                b1 += nextRef();
                pending += b1 - a0;
                a0 = b1;
                b1 += nextRef();
                break;
            case FAXSTATE_HORIZONTAL: {
                const End how = horizontal();
                if (how != End::Term)
                    return endRow(how);
                updateB1();
                break;
            }
            case FAXSTATE_EXTENSION:
                if (!append(int64_t(rowPixels) - a0))
                    return endRow(End::Bad);
                reportAt(handle, module, true, "Uncompressed data (not supported)", line, a0);
                return Row::Ended;
            case FAXSTATE_EOL:
                if (!append(int64_t(rowPixels) - a0))
                    return endRow(End::Bad);
                if (!need(4))
                    return endRow(End::Eof);
                if (br.peek(4) != 0)
                    badCode();
                br.skip(4);
                eolSeen = 1;
                return Row::Ended;
            default:
                return endRow(End::Bad);
            }
        }
        if (pending != 0) {
            if (pending + a0 < rowPixels) { /* a final V0 is expected */
                if (!need(1))
                    return endRow(End::Eof);
                if (br.peek(1) == 0)
                    return endRow(End::Bad);
                br.skip(1);
            }
            if (!closeRun(0))
                return endRow(End::Bad);
        }
        return Row::Ended;
    }

    /* Fast rows.  Most rows of real pages are clean: every code valid, runs
     * that never go backwards and end exactly at rowPixels, a reference
     * row that does the same, and at least 8 bytes of data ahead.  For
     * those the row is decoded with the reader and positions in registers,
     * compact tables and no per-code bookkeeping; anything else (a code the
     * fast loop does not take, a run past the row, the data's last bytes,
     * a full run array) returns false having changed nothing but scratch
     * entries of the run array, and the row is decoded again from its start
     * by the full decoder below, which reports what it finds.  The two
     * agree on every clean row by construction.
     *
     * One-dimensional rows of data stored most significant bit first (the
     * usual FillOrder) are read by a most-significant-bit-first reader over
     * tables indexed that way, so that their refills, frequent with codes
     * this long, need no bit reversal; the reader state is converted on
     * the way in and out (a 64-bit bit reversal).  Two-dimensional rows,
     * whose codes are short, measured no faster so. */

    template <class Reader> static const rk::FaxFastTables &fastTables()
    {
        return std::is_same<Reader, rk::MsbBitReader64>::value ? rk::kFaxFastMsb : rk::kFaxFast;
    }

    /* The tables of one colour's runs. */
    struct RunTables {
        const rk::FaxRunCode *first; /* the short codes */
        const rk::FaxRunCode *full;
        int fullBits;
    };
    static RunTables runTables(const rk::FaxFastTables &t, bool black)
    {
        return black ? RunTables{t.blackShort, t.black, 13} : RunTables{t.whiteShort, t.white, 12};
    }

    /* One run of a colour: its length, or false for a code of another kind. */
    template <class Reader> static bool fastRun(Reader &r, const RunTables &t, int64_t &length)
    {
        int64_t sum = 0;
        for (;;) {
            if (r.count < 13 && !r.fillWord())
                return false;
            rk::FaxRunCode c = t.first[r.peek(rk::kFaxShortBits)];
            if (c.kind == rk::kFaxLong)
                c = t.full[r.peek(t.fullBits)];
            r.skip(c.width);
            sum += c.run;
            if (c.kind == rk::kFaxTerm) {
                length = sum;
                return true;
            }
            if (c.kind != rk::kFaxMakeup)
                return false;
        }
    }

    /* The two runs of a horizontal code, first of the colour given.  Forced
     * inline: left to the compiler, the loop it lands in came out slower. */
    struct HorizontalRuns {
        rk::LsbBitReader64 r;
        int64_t one, two;
        bool ok;
    };
    [[gnu::always_inline]] static HorizontalRuns fastHorizontal(rk::LsbBitReader64 r, bool black)
    {
        HorizontalRuns h{r, 0, 0, false};
        if (!black && (h.r.count >= 13 || h.r.fillWord())) { /* white first: often one pair */
            const rk::FaxPairCode pair = rk::kFaxFast.whiteBlack[h.r.peek(rk::kFaxPairBits)];
            if (pair.width != 0) {
                h.r.skip(pair.width);
                h.one = pair.white;
                h.two = pair.black;
                h.ok = true;
                return h;
            }
        }
        h.ok = fastRun(h.r, runTables(rk::kFaxFast, black), h.one) &&
            fastRun(h.r, runTables(rk::kFaxFast, !black), h.two);
        return h;
    }

    /* A fast 1-D row over the reader that suits the data's bit order; the
     * reader moves only when the row succeeds. */
    bool tryFastRow1D()
    {
        if (phantom != 0)
            return false;
        if (!br.reverse)
            return fastRow1D(br);
        rk::MsbBitReader64 m{br.cur, br.end, rk::reverseBits64(br.acc), br.count};
        if (!fastRow1D(m))
            return false;
        br.cur = m.cur;
        br.acc = rk::reverseBits64(m.acc);
        br.count = m.count;
        return true;
    }

    template <class Reader> [[gnu::noinline]] bool fastRow1D(Reader &reader)
    {
        const rk::FaxFastTables &t = fastTables<Reader>();
        const RunTables whiteRuns = runTables(t, false), blackRuns = runTables(t, true);
        Reader r = reader;
        uint32_t *p = pa;
        uint32_t *const pStop = paLimit - 2;
        const int64_t width = rowPixels;
        int64_t x = 0;
        for (;;) {
            int64_t white, black;
            if (p > pStop || (r.count < 13 && !r.fillWord()))
                return false;
            /* Most steps are a short white and a short black run inside the
             * row: one lookup decodes both, halving the lookups, each of
             * which waits for the one before */
            const rk::FaxPairCode pair = t.whiteBlack[r.peek(rk::kFaxPairBits)];
            if (pair.width != 0 && x + pair.white + pair.black < width) {
                r.skip(pair.width);
                p[0] = pair.white;
                p[1] = pair.black;
                x += pair.white + pair.black;
                p += 2 - 2 * ((pair.white | pair.black) == 0); /* as decode1D drops empty pairs */
                continue;
            }
            if (!fastRun(r, whiteRuns, white))
                return false;
            p[0] = uint32_t(white);
            x += white;
            if (x >= width) {
                p += 1;
                break;
            }
            if (!fastRun(r, blackRuns, black))
                return false;
            p[1] = uint32_t(black);
            x += black;
            p += 2;
            if (x >= width)
                break;
            if ((white | black) == 0)
                p -= 2; /* as decode1D drops empty pairs */
        }
        if (x != width)
            return false;
        reader = r;
        pa = p;
        a0 = x;
        return true;
    }

    /* A two-dimensional row against a clean reference (refClean), read
     * through refPositions: b1 is always P[at]. */
    [[gnu::noinline]] bool fastRow2D()
    {
        if (phantom != 0 || !sp->refClean)
            return false;
        rk::LsbBitReader64 r = br;
        /* Each code's tests are kept few: the run start is the position
         * last written (q[-1]; entry 1 is 0 for the first run), and a step
         * back from at 0 needs no test of its own, since P[0] is 0 and
         * a1 < a0 then catches it. */
        uint32_t *p = pa;
        uint32_t *const pStop = paLimit - 2;
        const uint32_t *const first = runs;
        uint32_t *q = sp->curPositions + 2 + (pa - runs); /* where each run ends */
        const uint32_t *const P = sp->refPositions + 1;
        const int64_t width = rowPixels;
        const size_t atStop = refCount;
        int64_t x = 0, b = b1; /* a0, b1 */
        size_t at = pb;
        RK_ASSERT(b == P[at] && P[0] == 0);
        while (x < width) {
            if (p > pStop || at > atStop || (r.count < 7 && !r.fillWord()))
                return false;
            const rk::FaxModeCode c = rk::kFaxFast.mode[r.acc & 127];
            r.skip(c.width);
            if (c.kind == rk::kFaxVertical || c.kind == rk::kFaxPass) {
                if (b <= x) /* rare after a vertical code: one test for the common case */
                    while (b <= x && b < width && p != first)
                        b = P[at += 2];
                if (c.kind == rk::kFaxPass) {
                    x = P[at + 1];
                    at += 2;
                    b = P[at];
                    continue;
                }
                const int64_t a1 = b + c.offset;
                if (a1 < x || a1 > width)
                    return false;
                *p++ = uint32_t(a1) - q[-1];
                *q++ = uint32_t(a1);
                x = a1;
                /* b1 moves one reference run on, or back after a left offset;
                 * then, as the next code would, past a0 if it is not beyond
                 * it, without a branch: which way is a coin toss.  Both
                 * candidates are loaded at once, so that the next code waits
                 * for one load rather than two in a row. */
                at += size_t(c.step);
                const int64_t next = P[at], after = P[at + 2];
                const int64_t past = -int64_t((next <= x) & (next < width));
                at += size_t(2 & past);
                b = next + ((after - next) & past); /* a select, not a branch */
                continue;
            }
            if (c.kind != rk::kFaxHorizontal)
                return false;
            /* the colours follow from the runs so far */
            const HorizontalRuns h = fastHorizontal(r, (p - first) & 1);
            if (!h.ok)
                return false;
            r = h.r;
            const int64_t one = h.one, two = h.two;
            x += one;
            p[0] = uint32_t(x) - q[-1];
            p[1] = uint32_t(two);
            q[0] = uint32_t(x);
            p += 2;
            x += two;
            q[1] = uint32_t(x);
            q += 2;
            if (x > width)
                return false;
        }
        if (x != q[-1]) { /* a pass code ended the row: its run closes */
            *p++ = uint32_t(x) - q[-1];
            *q++ = uint32_t(x);
        }
        positionsMade = true;
        br = r;
        pa = p;
        a0 = x;
        b1 = b;
        pb = at;
        return true;
    }

    Row row1D() { return tryFastRow1D() ? Row::Ended : decode1D(); }
    Row row2D() { return fastRow2D() ? Row::Ended : decode2D(); }

    /* Skips to the end of the next EOL; false at the end of the data. */
    bool synchronise()
    {
        if (!eolSeen) {
            for (;;) {
                if (!need(11))
                    return false;
                const uint32_t window = br.peek(11);
                if (window == 0)
                    break;
                br.skip(32 - __builtin_clz(window)); /* past the window's last 1 bit */
            }
        }
        for (;;) {
            if (!need(8))
                return false;
            if (br.peek(8) != 0)
                break;
            br.skip(8);
        }
        br.skip(__builtin_ctz(br.peek(8)) + 1);
        eolSeen = 0;
        return true;
    }

    /* Makes the row's runs add up to rowPixels; the rest becomes white. */
    void cleanupRow()
    {
        if (pending != 0) {
            *pa++ = uint32_t(pending);
            pending = 0;
        }
        if (a0 == rowPixels)
            return;
        reportLength(handle, module, line, a0, rowPixels);
        while (a0 > rowPixels && pa > runs)
            a0 -= *--pa;
        if (a0 < rowPixels) {
            if (a0 < 0)
                a0 = 0;
            if ((pa - runs) & 1)
                *pa++ = 0;
            *pa++ = uint32_t(rowPixels - a0);
            a0 = rowPixels;
        } else if (a0 > rowPixels) {
            *pa++ = rowPixels;
            *pa++ = 0;
        }
    }

    /* The finished row becomes the reference of the next one. */
    /* The cleaned-up row leaves one entry free, for the fill routine's
     * padding run or the reference terminator (they share it). */
    bool roomForTerminator() const { return pa < runs + sp->runCapacity; }

    void swapRows()
    {
        RK_ASSERT(roomForTerminator());
        *pa = 0;
        sp->refRunCount = uint32_t(pa - runs) + 1;
        if (positionsMade) { /* clean by construction */
            endPositions(sp->curPositions, size_t(pa - runs), rowPixels);
            uint32_t *t = sp->curPositions;
            sp->curPositions = sp->refPositions;
            sp->refPositions = t;
            sp->refClean = true;
        } else {
            sp->refClean = markClean(sp, runs, pa);
        }
        uint32_t *t = sp->curRuns;
        sp->curRuns = sp->refRuns;
        sp->refRuns = t;
    }
};

/* The rows of one decode call.  A request that ends inside a row gets that
 * row decoded into the scratch row and only the bytes that fit copied. */
class RowSink {
  public:
    RowSink(FaxState *sp, uint8_t *buffer, int32_t size)
        : sp_(sp), buffer_(buffer), left_(size > 0 ? uint32_t(size) : 0)
    {}

    /* False (reported) when the scratch row a partial row needs is missing. */
    bool ready(TIFFHandle *handle, const char *module)
    {
        if (sp_->rowBytes == 0 || left_ % sp_->rowBytes == 0 || sp_->scratchRow != nullptr)
            return true;
        sp_->scratchRow = static_cast<uint8_t *>(_TIFFmalloc(int32_t(sp_->rowBytes)));
        if (sp_->scratchRow != nullptr)
            return true;
        return RK_FAIL(handle, module, "No space for Group 3/4 scratch row");
    }

    bool more() const { return left_ > 0 && sp_->rowBytes > 0; }

    void paint(const FaxDecoder &d)
    {
        RK_ASSERT(d.roomForTerminator());
        if (left_ >= sp_->rowBytes) {
            sp_->fillProc(buffer_, d.runs, d.pa, d.rowPixels);
            return;
        }
        memset(sp_->scratchRow, 0, sp_->rowBytes);
        sp_->fillProc(sp_->scratchRow, d.runs, d.pa, d.rowPixels);
        memcpy(buffer_, sp_->scratchRow, left_);
    }

    void next()
    {
        const uint32_t step = left_ < sp_->rowBytes ? left_ : sp_->rowBytes;
        buffer_ += step;
        left_ -= step;
    }

  private:
    FaxState *sp_;
    uint8_t *buffer_;
    uint32_t left_;
};

/* A Group 3 row: EOL, then (for 2-D images) the tag bit and the row body. */
template <bool TwoD>
[[gnu::flatten]] int decodeGroup3(TIFFHandle *handle, uint8_t *buffer, int32_t size,
                                  const char *module)
{
    FaxDecoder d(handle, module);
    RowSink sink(d.sp, buffer, size);
    if (!sink.ready(handle, module))
        return -1;
    while (sink.more()) {
        d.startRow();
        Row how = Row::DataEnded; /* silently, when no EOL or tag bit is left */
        if (d.synchronise()) {
            if (!TwoD) {
                how = d.row1D();
            } else if (d.need(1)) {
                const bool oneD = d.br.peek(1) != 0;
                d.br.skip(1);
                d.startReference();
                how = oneD ? d.row1D() : d.row2D();
            }
        }
        d.cleanupRow();
        sink.paint(d);
        if (how == Row::DataEnded) {
            d.save();
            return -1;
        }
        if (TwoD)
            d.swapRows();
        sink.next();
        d.line++;
    }
    d.save();
    return 1;
}

/* Drops the bits up to the next 16-bit boundary of the strip's data. */
void alignToWord(FaxDecoder &d, const uint8_t *stripStart)
{
    const int real = d.realBits();
    const uint64_t position = uint64_t(d.br.cur - stripStart) * 8 - uint64_t(real);
    const int skip = int((16 - position % 16) % 16);
    if (skip <= real) {
        d.br.skip(skip);
    } else { /* the boundary lies after one unread byte */
        d.br.skip(real);
        if (d.br.cur < d.br.end)
            d.br.cur++;
        d.br.acc = 0; /* the skipped byte may be loaded in it already */
    }
}

}  // namespace

int Fax3PreDecode(TIFFHandle *handle, uint16_t sample)
{
    FaxState *sp = faxState(handle);
    sp->bitCount = 0;
    sp->bitData = 0;
    sp->eolSeen = 0;
    /* The decoder reads least significant bit first.  The stored bytes are in
     * FillOrder, unless the core reversed them on loading (only handles the
     * codec does not mark HF_NO_BITREVERSE, such as 'r+'). */
    bool lsbFirst = handle->dir.fillOrder == FILL_ORDER_LSB2MSB;
    if (needsBitReversal(handle))
        lsbFirst = !lsbFirst;
    sp->bitReverseTable = TIFFGetBitRevTable(!lsbFirst);
    if (sp->refRuns != nullptr) {
        sp->refRuns[0] = sp->rowPixels;
        sp->refRuns[1] = 0;
        sp->refRunCount = 2;
        sp->refClean = markClean(sp, sp->refRuns, sp->refRuns + 1);
    }
    sp->line = 0;
    return 1;
}

int Fax3Decode1D(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample)
{
    return decodeGroup3<false>(handle, buffer, size, "Fax3Decode1D");
}

int Fax3Decode2D(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample)
{
    return decodeGroup3<true>(handle, buffer, size, "Fax3Decode2D");
}

[[gnu::flatten]] int Fax4Decode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample)
{
    FaxDecoder d(handle, "Fax4Decode");
    RowSink sink(d.sp, buffer, size);
    if (!sink.ready(handle, d.module))
        return -1;
    while (sink.more()) {
        d.startRow();
        d.startReference();
        const Row how = d.row2D();
        d.cleanupRow();
        if (how == Row::DataEnded || d.eolSeen) { /* data end, or the end-of-facsimile block */
            if (d.need(13))
                d.br.skip(13);
            sink.paint(d);
            d.save();
            return d.line > 0 ? 1 : -1;
        }
        sink.paint(d);
        d.swapRows();
        sink.next();
        d.line++;
    }
    d.save();
    return 1;
}

[[gnu::flatten]] int Fax3DecodeRLE(TIFFHandle *handle, uint8_t *buffer, int32_t size,
                                   uint16_t sample)
{
    FaxDecoder d(handle, "Fax3DecodeRLE");
    RowSink sink(d.sp, buffer, size);
    if (!sink.ready(handle, d.module))
        return -1;
    const int mode = d.sp->faxMode;
    while (sink.more()) {
        d.startRow();
        const Row how = d.row1D();
        d.cleanupRow();
        sink.paint(d);
        if (how == Row::DataEnded) {
            d.save();
            return -1;
        }
        if (mode & FAX_MODE_BYTE_ALIGN)
            d.br.skip(d.realBits() & 7);
        else if (mode & FAX_MODE_WORD_ALIGN)
            alignToWord(d, handle->rawData);
        sink.next();
        d.line++;
    }
    d.save();
    return 1;
}

/*
 * fax_encode.cpp - the fax encoder: Fax3Encode (schemes 2, 3 and 32771:
 * one-dimensional rows, Group 3 two-dimensional rows with the K factor,
 * EOLs with fill bits and tag bit, RLE byte or word alignment), Fax4Encode,
 * and the strip and image ends (pre-encode, post-encode, RTC at close).
 *
 * Bits go out most significant first through one bit writer straight into
 * the raw buffer; when it fills, the buffer is flushed with TIFFFlushData1,
 * and a failed flush stops the encoder (nothing is stored past the buffer).
 * Between calls the state keeps the partial output byte (bitData, its free
 * bits in bitCount), so strips are byte-aligned at both ends.
 */
#include "codecs/fax/fax_state.h"

#include "codecs/bit_io.h"
#include "codecs/fax/fax_changes.h"
#include "codecs/fax/fax_run_codes.h"

#include <algorithm>
#include <utility>

namespace {

using rk::faxCodeBits;
using rk::faxCodeLength;
using rk::FaxColour;
using rk::faxPackedCode;
using rk::kFaxJoinedRuns;
using rk::kFaxRunCodes;

struct ModeCode {
    uint8_t code;
    uint8_t length;
};
constexpr ModeCode kPassCode = {1, 4};
/* Vertical modes by b1 - a1 + 3. */
constexpr ModeCode kVCodes[7] = {{3, 7}, {3, 6}, {3, 3}, {1, 1}, {2, 3}, {2, 6}, {2, 7}};
constexpr uint32_t kHorizCode = faxPackedCode(1, 3); /* packed: it leads the runs */
constexpr uint32_t kMakeup2560 = faxPackedCode(rk::kFaxWhiteRows[rk::kFaxMakeup2560Row].code,
                                               rk::kFaxWhiteRows[rk::kFaxMakeup2560Row].length);
constexpr int kEolLength = 12;

/* What a row coder gives for one step: a code of up to 56 bits, or
 * length 0 when a run is too long for a joined code; the coder then holds
 * the step's runs (LongRuns). */
struct Code {
    uint64_t bits;
    int length;
};

/* A lead code (packed, or 0 for none), then one or two runs of alternate
 * colours, the first of `first`. */
struct LongRuns {
    uint32_t lead;
    uint32_t runs[2];
    int count;
    FaxColour first;
};

/* `runs` as one code, unless a run is long: then they are kept in `pending`. */
[[gnu::always_inline]] inline Code runsCode(const LongRuns &runs, LongRuns &pending)
{
    const uint32_t run1 = runs.runs[0], run2 = runs.runs[1];
    if (__builtin_expect(std::max(run1, run2) >= kFaxJoinedRuns, 0)) {
        pending = runs;
        return {0, 0};
    }
    const uint32_t c1 = kFaxRunCodes.packed[runs.first][run1];
    const uint32_t c2 = runs.count == 2 ? kFaxRunCodes.packed[runs.first ^ 1][run2] : 0;
    const int l1 = faxCodeLength(c1), l2 = faxCodeLength(c2);
    const uint64_t bits =
        ((uint64_t(faxCodeBits(runs.lead)) << l1 | faxCodeBits(c1)) << l2) | faxCodeBits(c2);
    return {bits, faxCodeLength(runs.lead) + l1 + l2};
}

/* Row coders give a row's codes one step at a time: next() sets the
 * step's code and says whether more steps follow. */

/* One-dimensional coding: the white and black runs between the changing
 * elements (faxFindChanges), a pair to a step. */
class Runs1D {
  public:
    Runs1D(const uint32_t *changes, uint32_t width) : at_(changes), width_(width) {}

    const LongRuns &pending() const { return pending_; }
    [[gnu::always_inline]] bool next(Code &code)
    {
        const uint32_t white = at_[0] - bs_;
        if (at_[0] >= width_) {
            code = runsCode({0, {white, 0}, 1, rk::kFaxWhite}, pending_);
            return false;
        }
        const uint32_t black = at_[1] - at_[0];
        bs_ = at_[1];
        at_ += 2;
        code = runsCode({0, {white, black}, 2, rk::kFaxWhite}, pending_);
        return bs_ < width_;
    }

  private:
    const uint32_t *at_; /* the change that ends the next white run */
    uint32_t width_;
    uint32_t bs_ = 0; /* the start of the next white run */
    LongRuns pending_{};
};

/* Two-dimensional coding of a row against its reference from the changing
 * elements of both (faxFindChanges).  The colour of a0 is the parity of
 * the row's changes at or before it, so a1 = cur[ia] with ia's parity
 * giving a0's colour, and b1 = ref[ib], where ib is the first index of
 * ia's parity whose change lies right of a0.  a0 never moves left, so ib
 * is carried forward: after most vertical modes it is simply the next
 * change, and otherwise it is found again from ib - 1 (all changes before
 * that are at or left of a0).  Both lists end in kFaxChangeEnds copies of
 * the width (b1 may step onto the third at the row's end), so a1, a2, b1
 * and b2 are read without a check.
 *
 * A step gives the codes of as many modes as fit in 56 bits (a run of
 * vertical modes is most of a text row), so the writer runs once for
 * several modes. */
class Modes2D {
  public:
    Modes2D(const uint32_t *cur, const uint32_t *ref, uint32_t width)
        : cur_(cur), ref_(ref), a1_(cur), b1_(ref), width_(width)
    {}

    const LongRuns &pending() const { return pending_; }
    [[gnu::always_inline]] bool next(Code &codes)
    {
        constexpr int kFull = 56 - 7; /* no room left for a vertical mode */
        codes = carried_;
        carried_ = {0, 0};
        if (__builtin_expect(codes.length != 0 && a0_ >= width_, 0))
            return false; /* the carried code ended the row */
        for (;;) {
            const uint32_t a1 = a1_[0], b1 = b1_[0], b2 = b1_[1];
            const uint32_t v = uint32_t(int64_t(b1) - int64_t(a1) + 3);
            /* Vertical with a1 left of b2 and at most one left of b1: the
             * changes before b1 are then at or left of a1, b2 is right of
             * it, and b1 moves on to b2's index.  Most modes of text are
             * these, and none ends the row. */
            if (__builtin_expect(v <= 4 && b2 > a1, 1)) {
                append(codes, kVCodes[v].code, kVCodes[v].length);
                a0_ = a1;
                a1_++;
                b1_++;
            } else if (b2 < a1) { /* pass: b1 of the same colour two changes on */
                append(codes, kPassCode.code, kPassCode.length);
                a0_ = b2;
                b1_ += 2;
            } else {
                const Mode mode = otherMode(codes, a1, v);
                if (mode == Mode::Waits)
                    return true;
                if (a0_ >= width_)
                    return mode == Mode::Carried;
                findB1();
                if (mode != Mode::Coded)
                    return true;
            }
            if (codes.length > kFull)
                return true;
        }
    }

  private:
    static void append(Code &codes, uint64_t bits, int length)
    {
        codes.bits = codes.bits << length | bits;
        codes.length += length;
    }

    /* A horizontal mode whose code does not fit after `codes` is carried
     * into the next step; one with a long run makes a step of its own
     * (length 0, the runs pending), after `codes` if there are any. */
    enum class Mode { Coded, Carried, Waits, Long };

    /* The vertical modes left and the horizontal mode. */
    [[gnu::always_inline]] Mode otherMode(Code &codes, uint32_t a1, uint32_t v)
    {
        if (v <= 6) {
            append(codes, kVCodes[v].code, kVCodes[v].length);
            a0_ = a1;
            a1_ += 1;
            return Mode::Coded;
        }
        const uint32_t a2 = a1_[1];
        const FaxColour colour = FaxColour((a1_ - cur_) & 1);
        const Code h = runsCode({kHorizCode, {a1 - a0_, a2 - a1}, 2, colour}, pending_);
        if (h.length == 0 && codes.length != 0)
            return Mode::Waits;
        Mode mode = Mode::Long;
        if (h.length != 0 && codes.length + h.length <= 56) {
            append(codes, h.bits, h.length);
            mode = Mode::Coded;
        } else if (h.length != 0) {
            carried_ = h;
            mode = Mode::Carried;
        }
        a0_ = a2;
        a1_ += 2;
        return mode;
    }

    /* After a mode that moved a0 past b1's successor. */
    void findB1()
    {
        uint32_t jb = uint32_t(b1_ - ref_); /* then the first change right of a0 */
        jb -= jb > 0;
        /* rarely more than two steps: counted without a branch */
        jb += (ref_[jb] <= a0_) + (ref_[jb + 1] <= a0_) + (ref_[jb + 2] <= a0_);
        while (ref_[jb] <= a0_)
            jb++;
        b1_ = ref_ + jb + ((jb ^ uint32_t(a1_ - cur_)) & 1);
    }

    const uint32_t *cur_, *ref_;
    const uint32_t *a1_; /* the first change right of a0 (at 0 on the start) */
    const uint32_t *b1_; /* the first change right of a0 of a0's parity */
    uint32_t width_;
    uint32_t a0_ = 0;
    LongRuns pending_{};
    Code carried_{0, 0}; /* the first code of the next step */
};

/* The bit writer of one encoder call over the handle's raw buffer. */
class FaxEncoder {
  public:
    explicit FaxEncoder(TIFFHandle *handle) : handle_(handle), sp_(faxState(handle))
    {
        w_.cur = handle->rawCursor;
        w_.end = handle->rawData + (handle->rawDataSize > 0 ? handle->rawDataSize : 0);
        w_.count = 8 - sp_->bitCount;
        w_.acc = sp_->bitData >> sp_->bitCount;
    }

    /* Stores the partial byte and the raw buffer position back.  After a
     * failed flush whole bytes may still wait; the write has failed, so only
     * the partial byte is kept. */
    void save()
    {
        syncRaw();
        w_.count &= 7;
        sp_->bitCount = 8 - w_.count;
        sp_->bitData = (w_.acc << sp_->bitCount) & 0xFF;
    }

    /* Codes are at most 16 bits. */
    bool put(uint32_t bits, int length) { return w_.put(bits, length) || drainAfterFlush(); }

    /* Writes the partial byte, zero-filled; `always` writes it even when empty. */
    bool flushPartial(bool always = false)
    {
        if (always && w_.count == 0 && !put(0, 8))
            return false;
        while (!w_.pad())
            if (!flush())
                return false;
        return true;
    }

    bool putEol()
    {
        const FaxState *sp = sp_;
        if (sp->groupOptions & GROUP3_OPTIONS_FILL_BITS) {
            const int zeros = (4 - w_.count) & 7; /* the EOL then ends on a byte boundary */
            if (zeros != 0 && !put(0, zeros))
                return false;
        }
        if (faxIs2D(sp))
            return put((1u << 1) | (sp->rowCoding == FaxRowCoding::OneD), kEolLength + 1);
        return put(1, kEolLength);
    }

    /* `changes` are the row's changing elements (faxFindChanges). */
    bool encode1DRow(const uint32_t *changes)
    {
        if (!code(Runs1D(changes, sp_->rowPixels)))
            return false;
        const int mode = sp_->faxMode;
        if (mode & (FAX_MODE_BYTE_ALIGN | FAX_MODE_WORD_ALIGN)) {
            if (!flushPartial())
                return false;
            if ((mode & FAX_MODE_WORD_ALIGN) && (stripPosition() & 1) && !put(0, 8))
                return false;
        }
        return true;
    }

    bool encode2DRow(const uint32_t *cur, const uint32_t *ref)
    {
        return code(Modes2D(cur, ref, sp_->rowPixels));
    }

  private:
    /* Writes the codes of a row coder.  While 8 bytes are free a code goes
     * out as one 8-byte store from a 64-bit accumulator; the inner loop
     * makes no call, so the coder and the writer stay in registers.  Long
     * runs and the buffer's end take the careful path. */
    template <typename RowCoder> bool code(RowCoder row)
    {
        uint8_t *const end = w_.end;
        for (;;) {
            rk::MsbBitWriter64 w = rk::MsbBitWriter64::from(w_);
            Code c;
            bool more = row.next(c);
            while (__builtin_expect(c.length != 0 && end - w.cur >= 8, 1)) {
                w.putWide(c.bits, c.length);
                if (!more) {
                    w.storeInto(w_);
                    return true;
                }
                more = row.next(c);
            }
            w.storeInto(w_);
            if (!(c.length != 0 ? putBits(c.bits, c.length) : putLongRuns(row.pending())))
                return false;
            if (!more)
                return true;
        }
    }

    /* The careful path: through the byte writer, which flushes the buffer
     * when it is full. */
    [[gnu::noinline]] bool putLongRuns(LongRuns runs)
    {
        if (runs.lead != 0 && !putBits(faxCodeBits(runs.lead), faxCodeLength(runs.lead)))
            return false;
        for (int i = 0; i < runs.count; i++) {
            uint32_t run = runs.runs[i];
            for (; run >= kFaxJoinedRuns; run -= 2560)
                if (!putBits(faxCodeBits(kMakeup2560), faxCodeLength(kMakeup2560)))
                    return false;
            const uint32_t packed = kFaxRunCodes.packed[runs.first ^ i][run];
            if (!putBits(faxCodeBits(packed), faxCodeLength(packed)))
                return false;
        }
        return true;
    }

    /* Up to 56 bits, 16 at a time. */
    [[gnu::noinline]] bool putBits(uint64_t bits, int length)
    {
        for (; length > 16; length -= 16)
            if (!put(uint32_t(bits >> (length - 16)) & 0xFFFF, 16))
                return false;
        return put(uint32_t(bits) & 0xFFFF, length);
    }

    /* Bytes of the current strip written so far. */
    uint32_t stripPosition() const
    {
        return sp_->flushedBytes + uint32_t(w_.cur - handle_->rawData);
    }

    void syncRaw()
    {
        handle_->rawCount += int32_t(w_.cur - handle_->rawCursor);
        handle_->rawCursor = w_.cur;
    }

    /* Hands the full buffer to the core; false when that fails or gives no room. */
    bool flush()
    {
        syncRaw();
        const uint32_t held = uint32_t(handle_->rawCount);
        if (!TIFFFlushData1(handle_))
            return false;
        if (handle_->rawCount != 0)
            return false;
        sp_->flushedBytes += held;
        w_.cur = handle_->rawCursor;
        return w_.cur < w_.end;
    }

    bool drainAfterFlush()
    {
        do {
            if (!flush())
                return false;
        } while (!w_.drain());
        return true;
    }

    TIFFHandle *handle_;
    FaxState *sp_;
    rk::MsbBitWriter w_;
};

/* Whole rows only: a trailing partial row is not encoded. */
template <typename RowCoder>
int encodeRows(TIFFHandle *handle, uint8_t *buffer, int32_t size, RowCoder codeRow)
{
    FaxState *sp = faxState(handle);
    RK_ASSERT(sp->curRuns != nullptr && sp->runCapacity - rk::kFaxChangeRoom >= sp->rowPixels);
    const uint32_t rowBytes = sp->rowBytes;
    FaxEncoder enc(handle);
    uint32_t left = size > 0 ? uint32_t(size) : 0;
    for (; rowBytes > 0 && left >= rowBytes; left -= rowBytes, buffer += rowBytes) {
        if (!codeRow(enc, buffer)) {
            enc.save();
            return 0;
        }
    }
    enc.save();
    return 1;
}

}  // namespace

int Fax3PreEncode(TIFFHandle *handle, uint16_t sample)
{
    FaxState *sp = faxState(handle);
    sp->bitCount = 8;
    sp->bitData = 0;
    sp->flushedBytes = 0;
    sp->rowCoding = FaxRowCoding::OneD;
    if (sp->refLine != nullptr)
        memset(sp->refLine, 0, sp->rowBytes);
    if (faxIs2D(sp)) {
        double resolution = handle->dir.yResolution;
        if (handle->dir.resolutionUnit == RESOLUTION_UNIT_CENTIMETER)
            resolution *= 2.54;
        sp->maxK = resolution > 150 ? 4 : 2;
        sp->rows2DLeft = sp->maxK - 1;
    } else {
        sp->rows2DLeft = sp->maxK = 0;
    }
    sp->line = 0;
    return 1;
}

/* With 2-D coding each row's changes serve as the next row's reference;
 * refLine keeps the reference row for the next call. */
int Fax3Encode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample)
{
    FaxState *sp = faxState(handle);
    uint32_t *cur = sp->curRuns, *ref = sp->refRuns;
    bool refFound = false;         /* ref holds the changes of refLine's row */
    const uint8_t *last = nullptr; /* the row that refLine takes when the call ends */
    const int result = encodeRows(handle, buffer, size, [&](FaxEncoder &enc, const uint8_t *row) {
        if (!(sp->faxMode & FAX_MODE_NO_EOL) && !enc.putEol())
            return false;
        rk::faxFindChanges(row, sp->rowPixels, cur);
        if (!faxIs2D(sp))
            return enc.encode1DRow(cur);
        if (sp->rowCoding == FaxRowCoding::OneD) {
            if (!enc.encode1DRow(cur))
                return false;
            sp->rowCoding = FaxRowCoding::TwoD;
        } else {
            if (!refFound)
                rk::faxFindChanges(sp->refLine, sp->rowPixels, ref);
            if (!enc.encode2DRow(cur, ref))
                return false;
            sp->rows2DLeft--;
        }
        if (sp->rows2DLeft == 0) {
            sp->rowCoding = FaxRowCoding::OneD;
            sp->rows2DLeft = sp->maxK - 1;
        } else {
            last = row;
        }
        std::swap(cur, ref);
        refFound = true;
        return true;
    });
    if (last != nullptr)
        memcpy(sp->refLine, last, sp->rowBytes);
    return result;
}

/* Each row's changing elements serve as the next row's reference, so only
 * the row that ends the call is kept in refLine. */
int Fax4Encode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample)
{
    FaxState *sp = faxState(handle);
    uint32_t *cur = sp->curRuns, *ref = sp->refRuns;
    rk::faxFindChanges(sp->refLine, sp->rowPixels, ref);
    const uint8_t *last = nullptr;
    const int result = encodeRows(handle, buffer, size, [&](FaxEncoder &enc, const uint8_t *row) {
        rk::faxFindChanges(row, sp->rowPixels, cur);
        if (!enc.encode2DRow(cur, ref))
            return false;
        std::swap(cur, ref);
        last = row;
        return true;
    });
    if (last != nullptr)
        memcpy(sp->refLine, last, sp->rowBytes);
    return result;
}

int Fax3PostEncode(TIFFHandle *handle)
{
    FaxEncoder enc(handle);
    const bool ok = enc.flushPartial();
    enc.save();
    return ok ? 1 : 0;
}

int Fax4PostEncode(TIFFHandle *handle)
{
    FaxEncoder enc(handle);
    const bool ok = enc.put(1, kEolLength) && enc.put(1, kEolLength) && enc.flushPartial();
    enc.save();
    return ok ? 1 : 0;
}

void Fax3Close(TIFFHandle *handle)
{
    FaxState *sp = faxState(handle);
    /* RTC ends written data; a handle that wrote nothing in this directory
     * may hold a strip it read in the raw buffer, which must stay untouched. */
    if ((sp->faxMode & FAX_MODE_NO_RTC) || !(handle->flags & HF_WRITING_STARTED))
        return;
    FaxEncoder enc(handle);
    const bool twoD = faxIs2D(sp);
    const uint32_t eol = twoD ? (1u << 1) | (sp->rowCoding == FaxRowCoding::OneD) : 1u;
    bool ok = true;
    for (int i = 0; i < 6 && ok; i++)
        ok = enc.put(eol, kEolLength + (twoD ? 1 : 0));
    if (ok)
        enc.flushPartial(true);
    enc.save();
}

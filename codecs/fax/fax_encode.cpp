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
#include "codecs/fax/fax_codes.h"
#include "core/endian.h"

#include <utility>

namespace {

/* 64 pixels of the row from the byte at bp, pixel i in bit i; `bytes` of
 * them are loaded (fewer only at the row's end, the rest read as white).
 * Pixels come first bit highest in each byte, so the bits of every byte
 * are reversed: the changes can then be taken lowest bit first, with the
 * cheapest bit instructions. */
inline uint64_t loadPixels(const uint8_t *bp, uint32_t bytes)
{
    uint64_t word = 0;
    if (bytes >= sizeof(word)) {
        word = rk::loadLE<uint64_t>(bp);
    } else {
        for (uint32_t i = 0; i < bytes; i++)
            word |= uint64_t(bp[i]) << (8 * i);
    }
    return rk::reverseBitsInBytes(word);
}

/* Appends pos + i for every set bit i of `changes`, lowest first. */
inline uint32_t *appendChanges(uint32_t *at, uint32_t pos, uint64_t changes)
{
    for (; changes != 0; changes &= changes - 1)
        *at++ = pos + uint32_t(__builtin_ctzll(changes));
    return at;
}

/* Fills `out` with the positions of the row's changing elements below
 * `width` (pixels whose colour differs from the pixel before; the pixel
 * before the row is white), in order, followed by three copies of width,
 * and returns their count.  The row is read 64 pixels at a time; no byte
 * at or past the width's last byte is read.  `out` needs width + 3
 * entries (the run arrays hold at least that many). */
uint32_t findChanges(const uint8_t *row, uint32_t width, uint32_t *out)
{
    uint32_t *at = out;
    uint64_t before = 0; /* the last pixel of the previous word, in bit 0 */
    uint32_t pos = 0;
    for (; width - pos >= 64; pos += 64) {
        if (before == 0 && rk::loadHost<uint64_t>(row + pos / 8) == 0)
            continue; /* white margins and gaps: nothing changes */
        const uint64_t word = loadPixels(row + pos / 8, 8);
        at = appendChanges(at, pos, word ^ ((word << 1) | before));
        before = word >> 63;
    }
    if (pos < width) {
        const uint32_t left = width - pos;
        const uint64_t word = loadPixels(row + pos / 8, (left + 7) / 8);
        const uint64_t changes = word ^ ((word << 1) | before);
        at = appendChanges(at, pos, changes & ((uint64_t(1) << left) - 1));
    }
    at[0] = at[1] = at[2] = width;
    return uint32_t(at - out);
}

struct ModeCode {
    uint8_t length;
    uint8_t code;
};
constexpr ModeCode kPassCode = {4, 1};
constexpr ModeCode kHorizCode = {3, 1};
constexpr ModeCode kVCodes[7] = {{7, 3}, {6, 3}, {3, 3}, {1, 1}, {3, 2}, {6, 2}, {7, 2}};
constexpr int kEolLength = 12;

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
    bool put(uint32_t bits, int length) { return RowWriter(*this).put(bits, length); }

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

    /* Bytes of the current strip written so far. */
    uint32_t stripPosition() const
    {
        return sp_->flushedBytes + uint32_t(w_.cur - handle_->rawData);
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

    /* `changes` are the row's changing elements (findChanges). */
    bool encode1DRow(const uint32_t *changes)
    {
        if (!codeRuns(changes))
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

    /* Codes a row against its reference from the changing elements of
     * both (findChanges).  a0 never moves left, so the positions found are
     * carried forward rather than searched for again.  The colour of a0 is
     * the parity of the row's changes at or before it; the reference's
     * colour at a0 likewise. */
    bool encode2DRow(const uint32_t *cur, const uint32_t *ref)
    {
        RowWriter out(*this);
        const uint32_t width = sp_->rowPixels;
        uint32_t a0 = 0;
        uint32_t ia = 0; /* a1 = cur[ia], the first change right of a0 (at 0 on the start) */
        uint32_t ib = 0; /* b1 = ref[ib] */
        uint32_t jb = 0; /* the first reference change right of a0 */
        for (;;) {
            const uint32_t a1 = cur[ia], b1 = ref[ib];
            const uint32_t b2 = b1 >= width ? width : ref[ib + 1];
            if (b2 < a1) {
                if (!out.put(kPassCode))
                    return false;
                a0 = b2;
                if (a0 >= width)
                    return true;
                jb = ib + 2;
            } else {
                const int64_t d = int64_t(b1) - int64_t(a1);
                if (d < -3 || d > 3) {
                    const uint32_t a2 = a1 >= width ? width : cur[ia + 1];
                    if (!out.put(kHorizCode))
                        return false;
                    const bool whiteFirst = (ia & 1) == 0;
                    if (!out.putSpan(a1 - a0, whiteFirst ? TIFFFaxWhiteCodes : TIFFFaxBlackCodes) ||
                        !out.putSpan(a2 - a1, whiteFirst ? TIFFFaxBlackCodes : TIFFFaxWhiteCodes))
                        return false;
                    a0 = a2;
                    ia += 2;
                } else {
                    if (!out.put(kVCodes[d + 3]))
                        return false;
                    a0 = a1;
                    ia += 1;
                }
                if (a0 >= width)
                    return true;
                jb += ref[jb] <= a0; /* usually one or two steps: no branch */
                jb += ref[jb] <= a0;
                while (ref[jb] <= a0)
                    jb++;
            }
            /* b1: the next reference change if the reference has a0's
             * colour at a0, else the one after it */
            ib = jb + ((jb ^ ia) & 1);
        }
    }

  private:
    /* The writer in locals while a row is coded: stored back when the row
     * is done, and around the flush that a nearly full buffer needs. */
    class RowWriter {
      public:
        explicit RowWriter(FaxEncoder &enc) : enc_(enc), w_(enc.w_) {}
        ~RowWriter() { enc_.w_ = w_; }
        RowWriter(const RowWriter &) = delete;
        RowWriter &operator=(const RowWriter &) = delete;

        /* With two bytes free a code of up to 16 bits goes out without a
         * loop or a check. */
        [[gnu::always_inline]] bool put(uint32_t bits, int length)
        {
            RK_ASSERT(length <= 16);
            if (__builtin_expect(w_.end - w_.cur >= 2, 1)) {
                w_.putShort(bits, length);
                return true;
            }
            enc_.w_ = w_;
            const bool ok = enc_.putNearEnd(bits, length);
            w_ = enc_.w_;
            return ok;
        }
        bool put(const ModeCode &c) { return put(c.code, c.length); }
        bool put(const FaxCodeEntry &c) { return put(c.code, c.length); }

        bool putSpan(uint32_t span, const FaxCodeEntry *codes)
        {
            const FaxCodeEntry &maxMakeup = codes[rk::kFaxMakeup2560Row];
            for (; span >= 2624; span -= 2560)
                if (!put(maxMakeup))
                    return false;
            if (span >= 64) {
                const FaxCodeEntry &makeup = codes[rk::kFaxMakeupRow0 + span / 64];
                if (!put(makeup))
                    return false;
                span -= uint32_t(makeup.runLength);
            }
            return put(codes[span]);
        }

      private:
        FaxEncoder &enc_;
        rk::MsbBitWriter w_;
    };

    /* The white and black runs between the changing elements. */
    bool codeRuns(const uint32_t *changes)
    {
        RowWriter out(*this);
        const uint32_t width = sp_->rowPixels;
        for (uint32_t bs = 0, i = 0;; i += 2) {
            if (!out.putSpan(changes[i] - bs, TIFFFaxWhiteCodes))
                return false;
            bs = changes[i];
            if (bs >= width)
                return true;
            if (!out.putSpan(changes[i + 1] - bs, TIFFFaxBlackCodes))
                return false;
            bs = changes[i + 1];
            if (bs >= width)
                return true;
        }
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

    [[gnu::noinline]] bool putNearEnd(uint32_t bits, int length)
    {
        return w_.put(bits, length) || drainAfterFlush();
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
    RK_ASSERT(sp->curRuns != nullptr && sp->runCapacity - 3 >= sp->rowPixels);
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

int Fax3Encode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample)
{
    return encodeRows(handle, buffer, size, [handle](FaxEncoder &enc, const uint8_t *row) {
        FaxState *sp = faxState(handle);
        if (!(sp->faxMode & FAX_MODE_NO_EOL) && !enc.putEol())
            return false;
        findChanges(row, sp->rowPixels, sp->curRuns);
        if (!faxIs2D(sp))
            return enc.encode1DRow(sp->curRuns);
        if (sp->rowCoding == FaxRowCoding::OneD) {
            if (!enc.encode1DRow(sp->curRuns))
                return false;
            sp->rowCoding = FaxRowCoding::TwoD;
        } else {
            findChanges(sp->refLine, sp->rowPixels, sp->refRuns);
            if (!enc.encode2DRow(sp->curRuns, sp->refRuns))
                return false;
            sp->rows2DLeft--;
        }
        if (sp->rows2DLeft == 0) {
            sp->rowCoding = FaxRowCoding::OneD;
            sp->rows2DLeft = sp->maxK - 1;
        } else {
            memcpy(sp->refLine, row, sp->rowBytes);
        }
        return true;
    });
}

/* Each row's changing elements serve as the next row's reference, so only
 * the row that ends the call is kept in refLine. */
int Fax4Encode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample)
{
    FaxState *sp = faxState(handle);
    uint32_t *cur = sp->curRuns, *ref = sp->refRuns;
    findChanges(sp->refLine, sp->rowPixels, ref);
    const uint8_t *last = nullptr;
    const int result = encodeRows(handle, buffer, size, [&](FaxEncoder &enc, const uint8_t *row) {
        findChanges(row, sp->rowPixels, cur);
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

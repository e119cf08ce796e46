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

namespace {

/* Up to 64 bits of the row from the byte at bp, first bit highest; `bytes`
 * of them are loaded (fewer only at the row's end, the rest read as 0). */
inline uint64_t loadBits(const uint8_t *bp, uint32_t bytes)
{
    uint64_t word = 0;
    if (bytes >= sizeof(word)) {
        word = rk::loadBE<uint64_t>(bp);
        return word;
    }
    for (uint32_t i = 0; i < bytes; i++)
        word |= uint64_t(bp[i]) << (56 - 8 * i);
    return word;
}

/* The run of pixels of one colour starting at bit bs and stopping at bit be
 * or at the first pixel of the other colour, measured a machine word at a
 * time.  Bit i is bit 7 - i % 8 of byte i / 8; no byte at or past bit be's
 * byte end is read. */
template <bool Black> inline uint32_t findSpan(const uint8_t *row, uint32_t bs, uint32_t be)
{
    for (uint32_t pos = bs; pos < be;) {
        const uint32_t skip = pos & 7, first = pos - skip;
        const uint32_t left = be - first; /* bits from the word's first byte to be */
        uint64_t word = loadBits(row + (first >> 3), left >= 64 ? 8 : (left + 7) / 8) << skip;
        if (Black)
            word = ~word;
        const uint32_t avail = (left >= 64 ? 64 : left) - skip;
        const uint32_t lead = word != 0 ? uint32_t(__builtin_clzll(word)) : 64;
        if (lead < avail)
            return pos + lead - bs;
        pos += avail;
    }
    return be - bs;
}

inline bool pixelAt(const uint8_t *row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

/* x plus the run of `black`-coloured pixels starting at x. */
inline uint32_t findDiff(const uint8_t *row, uint32_t x, uint32_t end, bool black)
{
    return x + (black ? findSpan<true>(row, x, end) : findSpan<false>(row, x, end));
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

    bool put(uint32_t bits, int length) { return w_.put(bits, length) || drainAfterFlush(); }
    bool put(const ModeCode &c) { return put(c.code, c.length); }
    bool put(const FaxCodeEntry &c) { return put(c.code, c.length); }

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

    bool encode1DRow(const uint8_t *row)
    {
        const uint32_t width = sp_->rowPixels;
        for (uint32_t bs = 0;;) {
            uint32_t span = findSpan<false>(row, bs, width);
            if (!putSpan(span, TIFFFaxWhiteCodes))
                return false;
            bs += span;
            if (bs >= width)
                break;
            span = findSpan<true>(row, bs, width);
            if (!putSpan(span, TIFFFaxBlackCodes))
                return false;
            bs += span;
            if (bs >= width)
                break;
        }
        const int mode = sp_->faxMode;
        if (mode & (FAX_MODE_BYTE_ALIGN | FAX_MODE_WORD_ALIGN)) {
            if (!flushPartial())
                return false;
            if ((mode & FAX_MODE_WORD_ALIGN) && (stripPosition() & 1) && !put(0, 8))
                return false;
        }
        return true;
    }

    bool encode2DRow(const uint8_t *row, const uint8_t *ref)
    {
        const uint32_t width = sp_->rowPixels;
        uint32_t a0 = 0;
        uint32_t a1 = pixelAt(row, 0) ? 0 : findDiff(row, 0, width, false);
        uint32_t b1 = pixelAt(ref, 0) ? 0 : findDiff(ref, 0, width, false);
        for (;;) {
            const uint32_t b2 = b1 >= width ? width : findDiff(ref, b1, width, pixelAt(ref, b1));
            if (b2 < a1) {
                if (!put(kPassCode))
                    return false;
                a0 = b2;
            } else {
                const int64_t d = int64_t(b1) - int64_t(a1);
                if (d < -3 || d > 3) {
                    const uint32_t a2 =
                        a1 >= width ? width : findDiff(row, a1, width, pixelAt(row, a1));
                    if (!put(kHorizCode))
                        return false;
                    const bool whiteFirst = a0 + a1 == 0 || !pixelAt(row, a0);
                    if (!putSpan(a1 - a0, whiteFirst ? TIFFFaxWhiteCodes : TIFFFaxBlackCodes) ||
                        !putSpan(a2 - a1, whiteFirst ? TIFFFaxBlackCodes : TIFFFaxWhiteCodes))
                        return false;
                    a0 = a2;
                } else {
                    if (!put(kVCodes[d + 3]))
                        return false;
                    a0 = a1;
                }
            }
            if (a0 >= width)
                return true;
            const bool colour = pixelAt(row, a0);
            a1 = findDiff(row, a0, width, colour);
            b1 = findDiff(ref, a0, width, !colour);
            b1 = findDiff(ref, b1, width, colour);
        }
    }

  private:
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
        if (!faxIs2D(sp))
            return enc.encode1DRow(row);
        if (sp->rowCoding == FaxRowCoding::OneD) {
            if (!enc.encode1DRow(row))
                return false;
            sp->rowCoding = FaxRowCoding::TwoD;
        } else {
            if (!enc.encode2DRow(row, sp->refLine))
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

int Fax4Encode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t sample)
{
    return encodeRows(handle, buffer, size, [handle](FaxEncoder &enc, const uint8_t *row) {
        FaxState *sp = faxState(handle);
        if (!enc.encode2DRow(row, sp->refLine))
            return false;
        memcpy(sp->refLine, row, sp->rowBytes);
        return true;
    });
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

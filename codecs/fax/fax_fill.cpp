/*
 * fax_fill.cpp - _TIFFFax3fillruns, the one routine that turns a decoded
 * row's run array (white, black, white, ... ; white first) into packed
 * pixels, 0 for white and 1 for black, first pixel in the most significant
 * bit.  Runs that would pass the row width are clipped in the array; bits
 * no run covers are left as they were.
 *
 * The runs cover the row from pixel 0 without gaps, so the pixels are
 * assembled 64 at a time in a machine word and each completed word is
 * stored whole (long runs store whole words directly); only the last,
 * partly covered word is stored byte by byte, its final byte masked.
 */
#include "core/endian.h"
#include "rastkit.h"

namespace {

/* Entry k has the k highest bits set. */
constexpr uint8_t kFillMasks[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

class PixelWriter {
  public:
    explicit PixelWriter(uint8_t *out) : out_(out) {}

    /* Appends n pixels of one colour. */
    void add(uint32_t n, bool black)
    {
        const uint32_t room = 64 - used_;
        if (n < room) {
            if (black)
                acc_ |= (~uint64_t(0) >> (64 - n)) << (room - n);
            used_ += n;
            return;
        }
        if (black)
            acc_ |= ~uint64_t(0) >> used_;
        rk::storeBE<uint64_t>(out_, acc_);
        out_ += 8;
        n -= room;
        const uint64_t whole = black ? ~uint64_t(0) : 0;
        for (; n >= 64; n -= 64, out_ += 8)
            rk::storeBE<uint64_t>(out_, whole);
        acc_ = (black && n > 0) ? ~uint64_t(0) << (64 - n) : 0;
        used_ = n;
    }

    /* Stores the pixels of the last, partial word. */
    void finish()
    {
        uint32_t bits = used_;
        for (int shift = 56; bits >= 8; bits -= 8, shift -= 8)
            *out_++ = uint8_t(acc_ >> shift);
        if (bits > 0) {
            const uint8_t mask = kFillMasks[bits];
            const uint8_t value = uint8_t(acc_ >> (56 - (used_ - bits)));
            *out_ = uint8_t((*out_ & ~mask) | (value & mask));
        }
    }

  private:
    uint8_t *out_;
    uint64_t acc_ = 0;  /* pixels so far in this word, first pixel in bit 63 */
    uint32_t used_ = 0; /* pixels in acc_, below 64 */
};

}  // namespace

extern "C" void _TIFFFax3fillruns(unsigned char *buffer, uint32_t *runs, uint32_t *end,
                                  uint32_t width)
{
    if ((end - runs) & 1)
        *end++ = 0;
    PixelWriter out(buffer);
    uint32_t x = 0;
    for (; runs < end; runs += 2) {
        for (int colour = 0; colour < 2; colour++) {
            uint32_t r = runs[colour];
            if (r > width - x)
                runs[colour] = r = width - x;
            if (r > 0) {
                out.add(r, colour == 1);
                x += r;
            }
        }
    }
    out.finish();
}

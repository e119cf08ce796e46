/*
 * fax_fill.cpp - _TIFFFax3fillruns, the one routine that turns a decoded
 * row's run array (white, black, white, ... ; white first) into packed
 * pixels, 0 for white and 1 for black, first pixel in the most significant
 * bit.  Runs that would pass the row width are clipped in the array; bits no
 * run covers are left as they were.  Partial bytes are masked, whole bytes
 * are stored directly and long stretches a machine word at a time.
 */
#include <cstring>

#include "rastkit.h"

namespace {

/* Entry k has the k highest bits set. */
constexpr uint8_t kFillMasks[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

inline void applyMask(uint8_t *cp, uint8_t mask, bool black)
{
    if (black)
        *cp |= mask;
    else
        *cp &= uint8_t(~mask);
}

/* Stores `count` whole bytes of `value` at cp. */
inline void fillBytes(uint8_t *cp, uint32_t count, uint8_t value)
{
    if (count >= 8) {
        while (reinterpret_cast<uintptr_t>(cp) & (sizeof(uint64_t) - 1)) {
            *cp++ = value;
            count--;
        }
        const uint64_t word = value ? ~uint64_t(0) : 0;
        for (; count >= sizeof(word); count -= sizeof(word), cp += sizeof(word))
            memcpy(cp, &word, sizeof(word));
    }
    while (count-- > 0) *cp++ = value;
}

/* Sets pixels x .. x + n - 1 (n > 0) of the row. */
inline void paintSpan(uint8_t *row, uint32_t x, uint32_t n, bool black)
{
    uint8_t *cp = row + (x >> 3);
    const uint32_t bx = x & 7;
    if (bx != 0) {
        if (n < 8 - bx) {
            applyMask(cp, uint8_t(kFillMasks[n] >> bx), black);
            return;
        }
        applyMask(cp, uint8_t(0xFF >> bx), black);
        cp++;
        n -= 8 - bx;
    }
    fillBytes(cp, n >> 3, black ? 0xFF : 0x00);
    if (n & 7) applyMask(cp + (n >> 3), kFillMasks[n & 7], black);
}

}  // namespace

extern "C" void _TIFFFax3fillruns(unsigned char *buffer, uint32_t *runs, uint32_t *end,
                                  uint32_t width)
{
    if ((end - runs) & 1) *end++ = 0;
    uint32_t x = 0;
    for (; runs < end; runs += 2) {
        for (int colour = 0; colour < 2; colour++) {
            uint32_t r = runs[colour];
            if (r > width - x) runs[colour] = r = width - x;
            if (r > 0) {
                paintSpan(buffer, x, r, colour == 1);
                x += r;
            }
        }
    }
}

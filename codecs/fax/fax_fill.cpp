/*
 * fax_fill.cpp - _TIFFFax3fillruns, the one routine that turns a decoded
 * row's run array (white, black, white, ... ; white first) into packed
 * pixels, 0 for white and 1 for black, first pixel in the most significant
 * bit.  Runs that would pass the row width are clipped in the array; bits
 * no run covers are left as they were.
 *
 * The runs cover the row from pixel 0 without gaps, so the row is painted
 * from the positions where the colour changes, 64 pixels at a time.
 */
#include "core/endian.h"
#include "rastkit.h"

#include <cstring>

namespace {

/* Entry k has the k highest bits set. */
constexpr uint8_t kFillMasks[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

/* Four 32-bit lanes, added and ored as one vector where the target has them. */
using Lanes = uint32_t __attribute__((vector_size(16)));

/* Whether the runs add up to `width`, found without a dependency from run to
 * run: the runs are summed, and ored, in 32-bit lanes.  Only when a lane
 * could have wrapped (a run of 2^16 or more, or more than 2^16 runs) does an
 * exact sum decide. */
bool addUpTo(const uint32_t *r, const uint32_t *end, uint32_t width)
{
    const size_t n = size_t(end - r);
    Lanes sums = {}, ors = {};
    for (; end - r >= 4; r += 4) {
        Lanes v;
        memcpy(&v, r, sizeof v);
        sums += v;
        ors |= v;
    }
    uint32_t sum = sums[0] + sums[1] + sums[2] + sums[3], bits = ors[0] | ors[1] | ors[2] | ors[3];
    for (; r < end; r++) {
        sum += *r;
        bits |= *r;
    }
    if (bits < 0x10000 && n <= 0x10000)
        return sum == width;
    uint64_t exact = 0;
    for (r = end - n; r < end; r++)
        exact += *r;
    return exact == width;
}

/* Clips the runs to the row (in the array too) and returns the pixels they
 * cover.  Decoded rows add up to the width exactly and need no clipping. */
uint32_t clipRuns(uint32_t *runs, const uint32_t *end, uint32_t width)
{
    if (addUpTo(runs, end, width))
        return width;
    uint32_t x = 0;
    for (; runs < end; runs++) {
        if (*runs > width - x)
            *runs = width - x;
        x += *runs;
    }
    return x;
}

}  // namespace

/* The covered pixels are painted from the positions where the colour
 * changes (the ends of the runs; two changes at the end of an empty run
 * cancel).  A change at x flips x and every later pixel of its 64-pixel
 * word, so a word's changes, xored together, give its pixels as if the row
 * were white where the word begins; a second pass over the words adds the
 * colour carried across each word's start.  Words are only stored, never
 * read back while flipping, and no branch depends on the runs, so rows of
 * many short runs cost no mispredictions.  Bits of the last byte past the
 * covered pixels keep their value. */
extern "C" void _TIFFFax3fillruns(unsigned char *buffer, uint32_t *runs, uint32_t *end,
                                  uint32_t width)
{
    constexpr uint64_t kAll = ~uint64_t(0);
    if ((end - runs) & 1)
        *end++ = 0;
    const uint32_t covered = clipRuns(runs, end, width);
    const uint32_t words = covered / 64, wordBits = words * 64;
    memset(buffer, 0, size_t(words) * 8);
    /* The runs add up to `covered`, so the words' changes end, at the
     * latest, with the last pair of runs: the pair loop needs no check of
     * `end`.  Words are kept in host order (pixel x is bit 63 - x % 64)
     * until the second pass. */
    uint64_t acc = 0, tail = 0; /* pixels of word `at`, and of the pixels past the words */
    uint32_t at = 0, x = 0;
    const auto flip = [&](uint32_t change) {
        rk::storeHost<uint64_t>(buffer + size_t(at) * 8, acc); /* complete once `at` moves on */
        const uint32_t k = change / 64;
        acc = k == at ? acc : 0;
        at = k;
        acc ^= kAll >> (change % 64);
    };
    const uint32_t *r = runs;
    if (words > 0)
        for (uint32_t next; (next = x + r[0] + r[1]) < wordBits; r += 2) {
            flip(x + r[0]);
            flip(next);
            x = next;
        }
    for (; r < end; r++) {
        x += *r;
        if (x < wordBits)
            flip(x);
        else if (x < covered)
            tail ^= kAll >> (x - wordBits);
    }
    if (words > 0)
        rk::storeHost<uint64_t>(buffer + size_t(at) * 8, acc);

    /* Bit 0 of a word's xored changes is the colour its end flips to, so the
     * words xored together so far give the colour carried into the next: one
     * xor from word to word. */
    uint64_t parity = 0;
    const uint32_t changed = words > 0 ? at + 1 : 0; /* words past these hold no change */
    for (uint32_t i = 0; i < changed; i++) {
        const uint64_t w = rk::loadHost<uint64_t>(buffer + size_t(i) * 8);
        rk::storeBE<uint64_t>(buffer + size_t(i) * 8, w ^ (0 - (parity & 1)));
        parity ^= w;
    }
    const uint64_t carry = 0 - (parity & 1); /* all ones when black at the words' end */
    if (carry != 0) /* a black run to the end of the words; white ones are cleared already */
        memset(buffer + size_t(changed) * 8, 0xFF, size_t(words - changed) * 8);
    const uint64_t last = tail ^ carry;
    uint8_t *out = buffer + size_t(words) * 8;
    uint32_t bits = covered - wordBits;
    for (int shift = 56; bits >= 8; bits -= 8, shift -= 8)
        *out++ = uint8_t(last >> shift);
    if (bits > 0) {
        const uint8_t mask = kFillMasks[bits];
        *out =
            uint8_t((*out & ~mask) | (uint8_t(last >> (56 - (covered - wordBits - bits))) & mask));
    }
}

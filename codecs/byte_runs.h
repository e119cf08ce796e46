/*
 * byte_runs.h - finding runs of equal bytes eight at a time, for the
 * run-length encoders (PackBits, the log-luminance byte planes).  Loads
 * are little-endian, so the lowest marked byte of a word is the first in
 * memory; no load reaches `end`.  This header is private to the library.
 */
#ifndef RASTKIT_CODECS_BYTE_RUNS_H
#define RASTKIT_CODECS_BYTE_RUNS_H

#include <cstdint>

#include "core/endian.h"

namespace rk {

/* End of the bytes equal to b from p on. */
inline const uint8_t *sameBytesEnd(const uint8_t *p, const uint8_t *end, uint8_t b)
{
    const uint64_t pattern = 0x0101010101010101ull * b;
    while (end - p >= 8) {
        if (uint64_t diff = loadLE<uint64_t>(p) ^ pattern)
            return p + (__builtin_ctzll(diff) >> 3);
        p += 8;
    }
    while (p < end && *p == b)
        p++;
    return p;
}

/* The first position from p on where `Length` (2 to 6) equal bytes start;
 * end when there is none.  In x = w ^ (w >> 8) a zero byte marks a byte
 * equal to its successor; Length - 1 zero bytes in a row mark a run. */
template <int Length> inline const uint8_t *runStart(const uint8_t *p, const uint8_t *end)
{
    static_assert(Length >= 2 && Length <= 6, "the run and its marks fit one word");
    constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
    constexpr int starts = 9 - Length;  // starts tested per word
    constexpr uint64_t keep = ~0ull >> (64 - 8 * starts) & 0x8080808080808080ull;
    for (; end - p >= 8; p += starts) {
        uint64_t w = loadLE<uint64_t>(p), x = w ^ (w >> 8);
        uint64_t z = ~(((x & low7) + low7) | x | low7);  // 0x80 where x has a zero byte
        uint64_t run = z;
        for (int k = 1; k < Length - 1; k++)
            run &= z >> (8 * k);
        if (run & keep)
            return p + (__builtin_ctzll(run & keep) >> 3);
    }
    for (; end - p >= Length; p++)
        if (sameBytesEnd(p + 1, p + Length, *p) == p + Length)
            return p;
    return end;
}

}  // namespace rk

#endif /* RASTKIT_CODECS_BYTE_RUNS_H */

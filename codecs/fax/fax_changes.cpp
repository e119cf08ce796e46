/*
 * fax_changes.cpp - finding a row's changing elements 64 pixels at a time:
 * the word's pixels XOR the same pixels shifted by one give a bit per
 * change, and each set bit becomes an entry.
 */
#include "codecs/fax/fax_changes.h"

#include "codecs/bit_io.h"
#include "core/endian.h"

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

inline uint32_t popcount64(uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return uint32_t((v * 0x0101010101010101ull) >> 56);
}

/* Appends pos + i for every set bit i of `changes`, lowest first.  Entries
 * are stored eight at a time whether or not that many bits are left: a
 * word of text has a handful of changes, and a loop that stops at the last
 * one mispredicts once a word.  Up to 7 junk entries follow the real ones. */
inline uint32_t *appendChanges(uint32_t *at, uint32_t pos, uint64_t changes)
{
    constexpr uint64_t kTop = uint64_t(1) << 63; /* keeps ctz defined; junk when none are left */
    uint32_t *const end = at + popcount64(changes);
    do {
#pragma GCC unroll 8
        for (int k = 0; k < 8; k++) {
            at[k] = pos + uint32_t(__builtin_ctzll(changes | kTop));
            changes &= changes - 1;
        }
        at += 8;
    } while (changes != 0);
    return end;
}

}  // namespace

uint32_t rk::faxFindChanges(const uint8_t *row, uint32_t width, uint32_t *out)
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
    for (uint32_t i = 0; i < rk::kFaxChangeEnds; i++)
        at[i] = width;
    return uint32_t(at - out);
}

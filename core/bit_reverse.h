/*
 * bit_reverse.h - the two 256-entry bit-order translation tables, built at
 * compile time from their rule: TIFFBitRevTable maps each byte to the byte
 * with its eight bits in reverse order, TIFFNoBitRevTable maps each byte to
 * itself.  Both are constant and process-wide; codecs that translate bit
 * order while they decode index them directly.
 */
#ifndef RASTKIT_CORE_BIT_REVERSE_H
#define RASTKIT_CORE_BIT_REVERSE_H

#include <stdint.h>

struct ByteTable {
    unsigned char bytes[256];
    constexpr unsigned char operator[](unsigned i) const { return bytes[i]; }
};

constexpr unsigned char reverseBitsOf(unsigned b)
{
    unsigned r = 0;
    for (int bit = 0; bit < 8; bit++)
        if (b & (1u << bit))
            r |= 0x80u >> bit;
    return static_cast<unsigned char>(r);
}

constexpr ByteTable makeByteTable(bool reversed)
{
    ByteTable t{};
    for (unsigned i = 0; i < 256; i++)
        t.bytes[i] = reversed ? reverseBitsOf(i) : static_cast<unsigned char>(i);
    return t;
}

inline constexpr ByteTable TIFFBitRevTable = makeByteTable(true);
inline constexpr ByteTable TIFFNoBitRevTable = makeByteTable(false);

#endif /* RASTKIT_CORE_BIT_REVERSE_H */

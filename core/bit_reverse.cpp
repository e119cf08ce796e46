/*
 * bit_reverse.cpp - reversal of the bit order inside bytes by table lookup,
 * and access to the two translation tables of bit_reverse.h.
 */
#include "core/bit_reverse.h"

#include "core/handle.h"

static_assert(TIFFBitRevTable[1] == 128 && TIFFBitRevTable[2] == 64 && TIFFBitRevTable[3] == 192,
              "bit-reversal table follows its rule");

extern "C" {

/* Eight lookups per step keep the loop short for whole strips of data. */
void TIFFReverseBits(uint8_t *bytes, uint32_t count)
{
    const unsigned char *rev = TIFFBitRevTable.bytes;
    uint8_t *p = bytes;
    for (; count >= 8; count -= 8, p += 8) {
        p[0] = rev[p[0]];
        p[1] = rev[p[1]];
        p[2] = rev[p[2]];
        p[3] = rev[p[3]];
        p[4] = rev[p[4]];
        p[5] = rev[p[5]];
        p[6] = rev[p[6]];
        p[7] = rev[p[7]];
    }
    for (; count > 0; count--, p++)
        *p = rev[*p];
}

const unsigned char *TIFFGetBitRevTable(int reversed)
{
    return reversed ? TIFFBitRevTable.bytes : TIFFNoBitRevTable.bytes;
}

}  // extern "C"

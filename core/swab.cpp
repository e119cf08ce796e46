/*
 * swab.cpp - in-place byte swapping of single values and arrays of 16-,
 * 24-, 32- and 64-bit units, and the post-decode swappers that a handle
 * installs in its postDecode slot.
 *
 * The array loops work on eight bytes per step (four shorts, two longs or
 * one double in a 64-bit word) and finish the tail unit by unit.  Loads and
 * stores go through core/endian.h, so caller buffers need no particular
 * alignment.
 */
#include "core/endian.h"
#include "core/handle.h"

namespace {

using rk::byteSwap;
using rk::storeHost;

inline uint64_t load64(const uint8_t *p) { return rk::loadHost<uint64_t>(p); }
inline uint32_t load32(const uint8_t *p) { return rk::loadHost<uint32_t>(p); }

/* Exchanges the bytes inside each 16-bit lane of a word. */
inline uint64_t swapLanes16(uint64_t v)
{
    const uint64_t low = 0x00FF00FF00FF00FFull;
    return ((v >> 8) & low) | ((v & low) << 8);
}

/* Reverses the bytes inside each 32-bit lane: a full reversal moves the
 * lanes as well, the rotation puts them back. */
inline uint64_t swapLanes32(uint64_t v)
{
    v = byteSwap(v);
    return (v >> 32) | (v << 32);
}

}  // namespace

extern "C" {

void TIFFSwabShort(uint16_t *value) { *value = byteSwap(*value); }

void TIFFSwabLong(uint32_t *value) { *value = byteSwap(*value); }

void TIFFSwabDouble(double *value)
{
    uint8_t *p = reinterpret_cast<uint8_t *>(value);
    storeHost(p, byteSwap(load64(p)));
}

void TIFFSwabArrayOfShort(uint16_t *values, uint32_t count)
{
    uint8_t *p = reinterpret_cast<uint8_t *>(values);
    for (; count >= 4; count -= 4, p += 8)
        storeHost(p, swapLanes16(load64(p)));
    for (; count > 0; count--, p += 2) {
        uint8_t t = p[0];
        p[0] = p[1];
        p[1] = t;
    }
}

void TIFFSwabArrayOfTriples(uint8_t *values, uint32_t count)
{
    uint8_t *p = values;
    for (; count > 0; count--, p += 3) {
        uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

void TIFFSwabArrayOfLong(uint32_t *values, uint32_t count)
{
    uint8_t *p = reinterpret_cast<uint8_t *>(values);
    for (; count >= 2; count -= 2, p += 8)
        storeHost(p, swapLanes32(load64(p)));
    if (count > 0)
        storeHost(p, byteSwap(load32(p)));
}

void TIFFSwabArrayOfDouble(double *values, uint32_t count)
{
    uint8_t *p = reinterpret_cast<uint8_t *>(values);
    for (; count > 0; count--, p += 8)
        storeHost(p, byteSwap(load64(p)));
}

/* postDecode swappers: the byte count is truncated to whole units, so a
 * trailing partial unit is left as it is; a negative count swaps nothing. */
void _TIFFSwab16BitData(TIFFHandle *, uint8_t *buffer, int32_t count)
{
    if (count > 0)
        TIFFSwabArrayOfShort(reinterpret_cast<uint16_t *>(buffer), uint32_t(count) / 2);
}

void _TIFFSwab24BitData(TIFFHandle *, uint8_t *buffer, int32_t count)
{
    if (count > 0)
        TIFFSwabArrayOfTriples(buffer, uint32_t(count) / 3);
}

void _TIFFSwab32BitData(TIFFHandle *, uint8_t *buffer, int32_t count)
{
    if (count > 0)
        TIFFSwabArrayOfLong(reinterpret_cast<uint32_t *>(buffer), uint32_t(count) / 4);
}

void _TIFFSwab64BitData(TIFFHandle *, uint8_t *buffer, int32_t count)
{
    if (count > 0)
        TIFFSwabArrayOfDouble(reinterpret_cast<double *>(buffer), uint32_t(count) / 8);
}

}  // extern "C"

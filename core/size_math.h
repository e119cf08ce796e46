/*
 * size_math.h - the guarded 32-bit ceiling division and rounding behind the
 * library's size arithmetic.  Pure functions of their arguments: the core
 * gets them through handle.h, the RGBA renderer includes this header alone.
 * Private to the library.
 */
#ifndef RASTKIT_CORE_SIZE_MATH_H
#define RASTKIT_CORE_SIZE_MATH_H

#include <stdint.h>

/* Ceiling division; 0 for a zero divisor or when x + y - 1 would wrap. */
inline uint32_t howmany32(uint32_t x, uint32_t y)
{
    return (y != 0 && x < UINT32_MAX - y + 1) ? (x + y - 1) / y : 0;
}
inline uint32_t roundup32(uint32_t x, uint32_t y) { return howmany32(x, y) * y; }
inline uint32_t howmany8(uint32_t x) { return (x >> 3) + ((x & 7) ? 1 : 0); }

#endif /* RASTKIT_CORE_SIZE_MATH_H */

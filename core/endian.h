/*
 * endian.h - the one place that knows the host's byte order: byte
 * reversal of 16-, 32- and 64-bit values, loads and stores of host-order
 * values from bytes of any alignment, and big- and little-endian loads and
 * stores built on them.  This header is private to the library.
 *
 * Everything else states the order it needs (loadBE64, storeLE32, ...) and
 * never tests the host itself, so a host of the other byte order changes
 * kHostLittleEndian here and nothing else.  Every load and store is one
 * memcpy, which the compiler turns into a single (unaligned) access, plus
 * a byte reversal where the orders differ.
 */
#ifndef RASTKIT_CORE_ENDIAN_H
#define RASTKIT_CORE_ENDIAN_H

#include <cstdint>
#include <cstring>

namespace rk {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kHostLittleEndian = false;
#else
constexpr bool kHostLittleEndian = true;
#endif

inline uint16_t byteSwap16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t byteSwap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byteSwap64(uint64_t v) { return __builtin_bswap64(v); }

/* Host-order values at p, which needs no alignment. */
template <typename T> inline T loadHost(const uint8_t *p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> inline void storeHost(uint8_t *p, T v) { memcpy(p, &v, sizeof v); }

inline uint16_t swapUnlessLittle(uint16_t v) { return kHostLittleEndian ? v : byteSwap16(v); }
inline uint32_t swapUnlessLittle(uint32_t v) { return kHostLittleEndian ? v : byteSwap32(v); }
inline uint64_t swapUnlessLittle(uint64_t v) { return kHostLittleEndian ? v : byteSwap64(v); }
inline uint16_t swapUnlessBig(uint16_t v) { return kHostLittleEndian ? byteSwap16(v) : v; }
inline uint32_t swapUnlessBig(uint32_t v) { return kHostLittleEndian ? byteSwap32(v) : v; }
inline uint64_t swapUnlessBig(uint64_t v) { return kHostLittleEndian ? byteSwap64(v) : v; }

/* Little-endian: the byte at p is the value's lowest. */
inline uint16_t loadLE16(const uint8_t *p) { return swapUnlessLittle(loadHost<uint16_t>(p)); }
inline uint32_t loadLE32(const uint8_t *p) { return swapUnlessLittle(loadHost<uint32_t>(p)); }
inline uint64_t loadLE64(const uint8_t *p) { return swapUnlessLittle(loadHost<uint64_t>(p)); }
inline void storeLE16(uint8_t *p, uint16_t v) { storeHost(p, swapUnlessLittle(v)); }
inline void storeLE32(uint8_t *p, uint32_t v) { storeHost(p, swapUnlessLittle(v)); }
inline void storeLE64(uint8_t *p, uint64_t v) { storeHost(p, swapUnlessLittle(v)); }

/* Big-endian: the byte at p is the value's highest. */
inline uint16_t loadBE16(const uint8_t *p) { return swapUnlessBig(loadHost<uint16_t>(p)); }
inline uint32_t loadBE32(const uint8_t *p) { return swapUnlessBig(loadHost<uint32_t>(p)); }
inline uint64_t loadBE64(const uint8_t *p) { return swapUnlessBig(loadHost<uint64_t>(p)); }
inline void storeBE16(uint8_t *p, uint16_t v) { storeHost(p, swapUnlessBig(v)); }
inline void storeBE32(uint8_t *p, uint32_t v) { storeHost(p, swapUnlessBig(v)); }
inline void storeBE64(uint8_t *p, uint64_t v) { storeHost(p, swapUnlessBig(v)); }

}  // namespace rk

#endif /* RASTKIT_CORE_ENDIAN_H */

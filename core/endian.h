/*
 * endian.h - the one place that knows the host's byte order: byte
 * reversal of 16-, 32- and 64-bit values, loads and stores of host-order
 * values from bytes of any alignment, and big- and little-endian loads and
 * stores built on them.  This header is private to the library.
 *
 * Everything else states the order it needs (loadBE<uint64_t>, ...) and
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

/* Reverses the bytes of a 16-, 32- or 64-bit value. */
inline uint16_t byteSwap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t byteSwap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byteSwap(uint64_t v) { return __builtin_bswap64(v); }

/* Host-order values at p, which needs no alignment. */
template <typename T> inline T loadHost(const uint8_t *p)
{
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> inline void storeHost(uint8_t *p, T v) { memcpy(p, &v, sizeof v); }

/* Between host order and little- or big-endian order (either way round). */
template <typename T> inline T littleEndian(T v) { return kHostLittleEndian ? v : byteSwap(v); }
template <typename T> inline T bigEndian(T v) { return kHostLittleEndian ? byteSwap(v) : v; }

/* Unsigned 16-, 32- or 64-bit values at p in the named order: in
 * little-endian order the byte at p is the value's lowest, in big-endian
 * order its highest. */
template <typename T> inline T loadLE(const uint8_t *p) { return littleEndian(loadHost<T>(p)); }
template <typename T> inline T loadBE(const uint8_t *p) { return bigEndian(loadHost<T>(p)); }
template <typename T> inline void storeLE(uint8_t *p, T v) { storeHost(p, littleEndian(v)); }
template <typename T> inline void storeBE(uint8_t *p, T v) { storeHost(p, bigEndian(v)); }

}  // namespace rk

#endif /* RASTKIT_CORE_ENDIAN_H */

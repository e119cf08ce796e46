/*
 * bit_io.h - the one bit reader and bit writer that the entropy codecs
 * share (LZW, the fax decoders and encoder).  Everything is inline and
 * works between explicit cursors; nothing reads before `cur` reaches `end`
 * without a check, and nothing allocates.
 *
 * Readers keep up to 64 bits in an accumulator.  The codecs copy a reader
 * into locals for their hot loop and store it back once per call.
 */
#ifndef RASTKIT_CODECS_BIT_IO_H
#define RASTKIT_CODECS_BIT_IO_H

#include <cstdint>

#include "core/endian.h"

namespace rk {

/* Reverses the order of the bits within each byte of v. */
inline uint64_t reverseBitsInBytes(uint64_t v)
{
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

/* Reverses the order of all 64 bits of v. */
inline uint64_t reverseBits64(uint64_t v) { return __builtin_bswap64(reverseBitsInBytes(v)); }

/* The code at bit `pos` of base, most significant bit first, for codes of
 * width 64 - shape: a reader-free form for loops that keep a bit position.
 * 8 bytes must be readable at base + pos / 8. */
inline unsigned msbCodeAt(const uint8_t *base, uint64_t pos, unsigned shape)
{
    return unsigned((loadBE<uint64_t>(base + (pos >> 3)) << (pos & 7)) >> shape);
}

/* 64-bit readers for codes of up to 56 bits whose refill needs no branch
 * on the bit count: while 8 bytes remain, fill() tops the accumulator up
 * to 56 or more bits with one unaligned load (bits loaded beyond `count`
 * are the stream's next bits, loaded again identically by the next fill).
 * rewind() gives back the whole bytes loaded but not consumed, so that
 * fewer than 8 bits stay pending when the reader's state is stored. */
struct MsbBitReader64 {
    const uint8_t *cur;
    const uint8_t *end;
    uint64_t acc; /* valid bits are the top `count` bits */
    int count;

    /* False when fewer than n bits are available. */
    bool fill(int n)
    {
        if (fillWord())
            return true;
        while (count <= 56 && cur < end) {
            acc |= uint64_t(*cur++) << (56 - count);
            count += 8;
        }
        return count >= n;
    }
    /* fill()'s branch-free step: 56 or more valid bits from one 8-byte
     * load; false, with nothing read, when fewer than 8 bytes remain. */
    bool fillWord()
    {
        if (end - cur < 8)
            return false;
        acc |= loadBE<uint64_t>(cur) >> count;
        cur += (63 - count) >> 3;
        count |= 56;
        return true;
    }
    uint32_t peek(int n) const { return uint32_t(acc >> (64 - n)); }
    void skip(int n)
    {
        acc <<= n;
        count -= n;
    }
    void rewind()
    {
        cur -= count >> 3;
        count &= 7;
        acc = count ? acc & (~uint64_t(0) << (64 - count)) : 0;
    }
};

/* Optionally with the bits of each byte reversed first (the fax decoders'
 * fill order), by arithmetic on the whole word rather than a table. */
struct LsbBitReader64 {
    const uint8_t *cur;
    const uint8_t *end;
    uint64_t acc; /* valid bits are the low `count` bits, next bit in bit 0 */
    int count;
    bool reverse = false;

    bool fill(int n)
    {
        if (fillWord())
            return true;
        while (count <= 56 && cur < end) {
            const uint64_t b = *cur++;
            acc |= (reverse ? reverseBitsInBytes(b) : b) << count;
            count += 8;
        }
        return count >= n;
    }
    /* fill()'s branch-free step: 56 or more valid bits from one 8-byte
     * load; false, with nothing read, when fewer than 8 bytes remain. */
    bool fillWord()
    {
        if (end - cur < 8)
            return false;
        const uint64_t v = loadLE<uint64_t>(cur);
        acc |= (reverse ? reverseBitsInBytes(v) : v) << count;
        cur += (63 - count) >> 3;
        count |= 56;
        return true;
    }
    uint32_t peek(int n) const { return uint32_t(acc & ((uint64_t(1) << n) - 1)); }
    void skip(int n)
    {
        acc >>= n;
        count -= n;
    }
    void rewind()
    {
        cur -= count >> 3;
        count &= 7;
        acc &= (uint64_t(1) << count) - 1;
    }
};

/* Writes bits most significant first into [cur, end).  put() never writes
 * past `end`: it returns false when the buffer is full, so the caller can
 * flush and retry (the pending bits stay in the accumulator). */
struct MsbBitWriter {
    uint8_t *cur;
    uint8_t *end;
    uint32_t acc; /* pending bits are the low `count` bits */
    int count;

    /* Queues n bits (0..24) of value v; bytes complete are stored. */
    bool put(uint32_t v, int n)
    {
        acc = (acc << n) | (v & ((n == 32) ? ~0u : ((1u << n) - 1)));
        count += n;
        return drain();
    }
    /* put() without a loop or a check, for codes of 1..16 bits while at
     * least 2 bytes are free (checked by the caller): both possible
     * bytes are stored and the cursor advances over the complete ones. */
    void putShort(uint32_t v, int n)
    {
        acc = (acc << n) | (v & ((1u << n) - 1));
        count += n;
        const uint32_t top = acc << (32 - count);
        cur[0] = uint8_t(top >> 24);
        cur[1] = uint8_t(top >> 16);
        cur += count >> 3;
        count &= 7;
    }
    /* Stores every complete byte; false when the buffer filled up first. */
    bool drain()
    {
        while (count >= 8) {
            if (cur == end)
                return false;
            count -= 8;
            *cur++ = uint8_t(acc >> count);
        }
        return true;
    }
    /* Pads the partial byte with zero bits and stores it. */
    bool pad()
    {
        if (count > 0) {
            if (cur == end)
                return false;
            *cur++ = uint8_t(acc << (8 - count));
            count = 0;
        }
        return true;
    }
};

/* An MsbBitWriter for hot loops: codes of 1..32 bits go into a 64-bit
 * accumulator that is stored as 8 bytes after every code, with no loop or
 * branch.  Each put needs 8 free bytes at `cur` (checked by the caller for
 * a whole block of codes); fewer than 8 bits stay pending between puts, so
 * the state converts to and from an MsbBitWriter without loss. */
struct MsbBitWriter64 {
    uint8_t *cur; /* values put must be below 2^n */
    uint64_t acc; /* pending bits are the top `count` bits, zeros below */
    int count;

    static MsbBitWriter64 from(const MsbBitWriter &w)
    {
        const uint64_t bits =
            w.count ? uint64_t(w.acc & ((1u << w.count) - 1)) << (64 - w.count) : 0;
        return {w.cur, bits, w.count};
    }
    void storeInto(MsbBitWriter &w) const
    {
        w.cur = cur;
        w.acc = count ? uint32_t(acc >> (64 - count)) : 0;
        w.count = count;
    }
    /* n may be 0 (with v 0), so that a caller can put a code or nothing
     * without a branch. */
    void put(uint32_t v, int n)
    {
        acc |= (uint64_t(v) << (63 - n - count)) << 1;
        count += n;
        storeBE<uint64_t>(cur, acc);
        cur += count >> 3;
        acc <<= count & ~7;
        count &= 7;
    }
    /* put() for 1 to 56 bits, such as several codes joined into one. */
    void putWide(uint64_t v, int n)
    {
        count += n;
        acc |= v << (64 - count);
        storeBE<uint64_t>(cur, acc);
        cur += count >> 3;
        acc <<= count & ~7;
        count &= 7;
    }
};

}  // namespace rk

#endif /* RASTKIT_CODECS_BIT_IO_H */

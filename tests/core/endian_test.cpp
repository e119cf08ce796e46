// Host byte order helpers: big- and little-endian loads and stores give the
// same bytes on any host, at any alignment; host-order loads agree with the
// one host constant.
#include <gtest/gtest.h>

#include <vector>

#include "core/endian.h"
#include "support/mem_stream.h"

namespace {

// Bytes 01 .. 08 one past an 8-byte boundary, so that loads are unaligned.
struct Unaligned {
    alignas(8) uint8_t raw[17] = {};
    uint8_t *p = raw + 1;
    Unaligned()
    {
        for (int i = 0; i < 8; i++)
            p[i] = uint8_t(i + 1);
    }
    std::vector<uint8_t> bytes(int n) const { return std::vector<uint8_t>(p, p + n); }
};

TEST(Endian, LoadsReadTheNamedOrder)
{
    const Unaligned u;
    EXPECT_EQ(rk::loadBE<uint16_t>(u.p), 0x0102u);
    EXPECT_EQ(rk::loadLE<uint16_t>(u.p), 0x0201u);
    EXPECT_EQ(rk::loadBE<uint32_t>(u.p), 0x01020304u);
    EXPECT_EQ(rk::loadLE<uint32_t>(u.p), 0x04030201u);
    EXPECT_EQ(rk::loadBE<uint64_t>(u.p), 0x0102030405060708ull);
    EXPECT_EQ(rk::loadLE<uint64_t>(u.p), 0x0807060504030201ull);
    EXPECT_EQ(rk::loadHost<uint32_t>(u.p),
              rk::kHostLittleEndian ? rk::loadLE<uint32_t>(u.p) : rk::loadBE<uint32_t>(u.p));
}

TEST(Endian, StoresWriteTheNamedOrder)
{
    Unaligned u;
    rk::storeBE<uint16_t>(u.p, 0x0A0B);
    EXPECT_EQ(u.bytes(2), hexBytes("0a 0b"));
    rk::storeLE<uint16_t>(u.p, 0x0A0B);
    EXPECT_EQ(u.bytes(2), hexBytes("0b 0a"));
    rk::storeBE<uint32_t>(u.p, 0x0A0B0C0D);
    EXPECT_EQ(u.bytes(4), hexBytes("0a 0b 0c 0d"));
    rk::storeLE<uint32_t>(u.p, 0x0A0B0C0D);
    EXPECT_EQ(u.bytes(4), hexBytes("0d 0c 0b 0a"));
    rk::storeBE<uint64_t>(u.p, 0x1112131415161718ull);
    EXPECT_EQ(u.bytes(8), hexBytes("11 12 13 14 15 16 17 18"));
    rk::storeLE<uint64_t>(u.p, 0x1112131415161718ull);
    EXPECT_EQ(u.bytes(8), hexBytes("18 17 16 15 14 13 12 11"));
    // Nothing around the value is touched.
    EXPECT_EQ(u.raw[0], 0);
    EXPECT_EQ(u.raw[9], 0);
}

TEST(Endian, ByteSwapsReverseEveryByte)
{
    EXPECT_EQ(rk::byteSwap(uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(rk::byteSwap(0x01020304u), 0x04030201u);
    EXPECT_EQ(rk::byteSwap(uint64_t(0x0102030405060708)), 0x0807060504030201ull);
}

}  // namespace

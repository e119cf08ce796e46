// Bit reversal: both tables against their rule, and TIFFReverseBits over
// lengths across its eight-byte step.
#include <gtest/gtest.h>

#include <vector>

#include "core/bit_reverse.h"
#include "core/handle.h"
#include "support/mem_stream.h"

namespace {

TEST(BitReverse, TablesFollowTheirRule)
{
    // Argument 1 selects the reversed table and 0 the identity table.
    const unsigned char *rev = TIFFGetBitRevTable(1);
    const unsigned char *same = TIFFGetBitRevTable(0);
    for (unsigned i = 0; i < 256; i++) {
        // Bits are taken from the lowest up and pushed in from the right, so bit 0 ends at the
        // top: AB is 10101011 and becomes 11010101, D5.
        unsigned expected = 0;
        for (unsigned bit = 0; bit < 8; bit++)
            expected = (expected << 1) | ((i >> bit) & 1);
        EXPECT_EQ(rev[i], expected) << i;
        EXPECT_EQ(same[i], i);
    }
    EXPECT_EQ(rev[0xAB], 0xD5);
    EXPECT_EQ(same[0xAB], 0xAB);
    // Comparing addresses shows that the function hands out the global tables themselves.
    EXPECT_EQ(rev, TIFFBitRevTable.bytes);
    EXPECT_EQ(same, TIFFNoBitRevTable.bytes);
}

TEST(BitReverse, ReverseBitsIsAnInvolution)
{
    std::vector<uint8_t> b = hexBytes("01 80 F0");
    TIFFReverseBits(b.data(), 3);
    EXPECT_EQ(b, hexBytes("80 01 0F"));

    // Lengths up to 19 cover no, one and two eight-byte steps, with remainders such as 19 = 8 + 8
    // + 3, and zero length.
    for (uint32_t n = 0; n <= 19; n++) {
        std::vector<uint8_t> data(n + 1);
        for (uint32_t i = 0; i <= n; i++)
            data[i] = uint8_t(i * 29 + 3);
        std::vector<uint8_t> original = data;
        TIFFReverseBits(data.data(), n);
        for (uint32_t i = 0; i < n; i++)
            EXPECT_EQ(data[i], TIFFBitRevTable[original[i]]);
        EXPECT_EQ(data[n], original[n]) << "byte past the count changed, n=" << n;
        // Reversing twice must restore the input.
        TIFFReverseBits(data.data(), n);
        EXPECT_EQ(data, original);
    }
}

}  // namespace

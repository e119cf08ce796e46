// Memory wrappers: the comparison's sign and value, and the refusal of
// negative sizes and counts.
#include <gtest/gtest.h>

#include "core/handle.h"

namespace {

// Checks the memory wrappers on small arrays and one 16-byte block. Comparison results are matched
// as exact numbers, not just signs.
TEST(Memory, CompareGivesTheDifferenceOfTheFirstUnequalBytes)
{
    const unsigned char a[] = {0x01, 0x10, 0x20};
    const unsigned char b[] = {0xFF, 0x10, 0x20};
    const unsigned char c[] = {0x01, 0x10, 0x30};
    EXPECT_EQ(_TIFFmemcmp(a, b, 0), 0);
    // The bytes count as unsigned: 1 - 255 gives -254, where signed bytes would give 1 - (-1) = 2.
    EXPECT_EQ(_TIFFmemcmp(a, b, 3), 0x01 - 0xFF);
    EXPECT_EQ(_TIFFmemcmp(b, a, 3), 0xFF - 0x01);
    EXPECT_EQ(_TIFFmemcmp(a, c, 2), 0);
    // Length 2 stops before the differing third byte; length 3 reaches it and gives 32 - 48 = -16.
    EXPECT_EQ(_TIFFmemcmp(a, c, 3), 0x20 - 0x30);
}

TEST(Memory, NegativeSizesAreRefused)
{
    EXPECT_EQ(_TIFFmalloc(-1), nullptr);
    void *block = _TIFFmalloc(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(_TIFFrealloc(block, -8), nullptr);  // block stays allocated
    unsigned char bytes[4] = {1, 2, 3, 4};
    _TIFFmemset(bytes, 0, -1);
    _TIFFmemcpy(bytes, block, -1);
    _TIFFmemcpy(nullptr, nullptr, 0);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    _TIFFmemset(bytes, 9, 2);
    EXPECT_EQ(bytes[1], 9);
    EXPECT_EQ(bytes[2], 3);
    _TIFFfree(block);
}

}  // namespace

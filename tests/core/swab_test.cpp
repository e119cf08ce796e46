// Byte swapping: single values, arrays of every unit width (checked against
// a byte-by-byte reference for counts around the eight-byte step and at odd
// addresses), and the post-decode swappers' truncation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/handle.h"
#include "support/mem_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reverses each of `count` units of `width` bytes from `start`: the
// byte-by-byte reference for the array swappers.
Bytes reversedUnits(Bytes data, size_t width, size_t count, size_t start = 0)
{
    for (size_t u = 0; u < count; u++) {
        uint8_t *unit = data.data() + start + u * width;
        std::reverse(unit, unit + width);
    }
    return data;
}

Bytes pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = uint8_t(i * 37 + 11);
    return b;
}

// Swaps one value held in the given bytes.
template <typename T> Bytes swabbed(const char *hex, void (*swab)(T *))
{
    Bytes b = hexBytes(hex);
    T value;
    memcpy(&value, b.data(), sizeof value);
    swab(&value);
    memcpy(b.data(), &value, sizeof value);
    return b;
}

TEST(Swab, SingleValues)
{
    EXPECT_EQ(swabbed<uint16_t>("12 34", TIFFSwabShort), hexBytes("34 12"));
    EXPECT_EQ(swabbed<uint32_t>("01 02 03 04", TIFFSwabLong), hexBytes("04 03 02 01"));
    EXPECT_EQ(swabbed<double>("01 02 03 04 05 06 07 08", TIFFSwabDouble),
              hexBytes("08 07 06 05 04 03 02 01"));
}

TEST(Swab, TriplesKeepTheMiddleByte)
{
    Bytes t = hexBytes("AA BB CC DD EE FF 11");
    TIFFSwabArrayOfTriples(t.data(), 2);
    EXPECT_EQ(t, hexBytes("CC BB AA FF EE DD 11"));
}

// Every array swapper against the reference, for counts across the
// eight-byte step and its tail, from an odd address, touching nothing beyond.
TEST(Swab, ArraysMatchReferenceAtAnyCountAndAlignment)
{
    struct Case {
        size_t width;
        void (*swab)(uint8_t *, uint32_t);
    };
    const Case cases[] = {
        {2,
         [](uint8_t *p, uint32_t n) { TIFFSwabArrayOfShort(reinterpret_cast<uint16_t *>(p), n); }},
        {3, [](uint8_t *p, uint32_t n) { TIFFSwabArrayOfTriples(p, n); }},
        {4,
         [](uint8_t *p, uint32_t n) { TIFFSwabArrayOfLong(reinterpret_cast<uint32_t *>(p), n); }},
        {8,
         [](uint8_t *p, uint32_t n) { TIFFSwabArrayOfDouble(reinterpret_cast<double *>(p), n); }},
    };
    for (const Case &c : cases) {
        for (size_t count = 0; count <= 11; count++) {
            Bytes buffer = pattern(1 + c.width * 12);
            Bytes expected = reversedUnits(buffer, c.width, count, 1);
            c.swab(buffer.data() + 1, uint32_t(count));
            EXPECT_EQ(buffer, expected) << "width " << c.width << " count " << count;
        }
    }
}

TEST(Swab, PostDecodeSwappersTruncateToWholeUnits)
{
    struct Case {
        void (*swab)(TIFFHandle *, uint8_t *, int32_t);
        size_t width;
        int32_t bytes;
    };
    const Case cases[] = {
        {_TIFFSwab16BitData, 2, 5},  {_TIFFSwab24BitData, 3, 8}, {_TIFFSwab32BitData, 4, 11},
        {_TIFFSwab64BitData, 8, 23}, {_TIFFSwab16BitData, 2, 0}, {_TIFFSwab32BitData, 4, -4},
    };
    for (const Case &c : cases) {
        Bytes buffer = pattern(24);
        size_t units = c.bytes > 0 ? size_t(c.bytes) / c.width : 0;
        Bytes expected = reversedUnits(buffer, c.width, units);
        c.swab(nullptr, buffer.data(), c.bytes);
        EXPECT_EQ(buffer, expected) << "width " << c.width << " bytes " << c.bytes;
    }
}

}  // namespace

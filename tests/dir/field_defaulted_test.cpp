// Defaulted values: directory defaults and the computed tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/messages.h"
#include "support/open_handle.h"

namespace {

// Gives the exact bit pattern of a float. The copy through memcpy avoids reading the float through
// an integer pointer, which C++ does not allow.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(FieldDefaulted, AbsentScalarsComeFromTheDirectoryDefaults)
{
    // These tags are read back through a uint16_t pointer. MaxSampleValue is expected as 0
    // although one-bit samples could reach 1: the default is not worked out from the depth.
    const struct {
        uint32_t tag;
        uint16_t value;
    } shorts[] = {
        {TAG_BITS_PER_SAMPLE, 1},   {TAG_THRESHHOLDING, 1},
        {TAG_FILL_ORDER, 1},        {TAG_ORIENTATION, 1},
        {TAG_SAMPLES_PER_PIXEL, 1}, {TAG_MIN_SAMPLE_VALUE, 0},
        {TAG_MAX_SAMPLE_VALUE, 0},  {TAG_PLANAR_CONFIGURATION, 0},
        {TAG_RESOLUTION_UNIT, 2},   {TAG_SAMPLE_FORMAT, 1},
        {TAG_YCBCR_POSITIONING, 1}, {TAG_MATTEING, 0},
        {TAG_DATA_TYPE, 0},         {TAG_PREDICTOR, 1},
        {TAG_INK_SET, 1},           {TAG_NUMBER_OF_INKS, 4},
    };
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    for (const auto &c : shorts) {
        SCOPED_TRACE(c.tag);
        // The marker differs from each value in the table, so a getter that returns 1 without
        // writing is caught.
        uint16_t value = 0xbeef;
        EXPECT_EQ(TIFFGetFieldDefaulted(f.h, c.tag, &value), 1);
        EXPECT_EQ(value, c.value);
    }
    // Kept apart from the table above because these getters write 32 bits, which would overrun a
    // uint16_t.
    const struct {
        uint32_t tag;
        uint32_t value;
    } longs[] = {{TAG_SUBFILE_TYPE, 0},
                 {TAG_ROWS_PER_STRIP, 0xffffffffu},
                 {TAG_IMAGE_DEPTH, 1},
                 {TAG_TILE_DEPTH, 1}};
    for (const auto &c : longs) {
        SCOPED_TRACE(c.tag);
        uint32_t value = 0xbeef;
        EXPECT_EQ(TIFFGetFieldDefaulted(f.h, c.tag, &value), 1);
        EXPECT_EQ(value, c.value);
    }
    // ExtraSamples answers with a count and a pointer. The count starts at 9 so that the 0 must
    // have been written by the call.
    uint16_t horizontal = 0, vertical = 0, extra = 9;
    uint16_t *info = &extra;
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_YCBCR_SUBSAMPLING, &horizontal, &vertical), 1);
    EXPECT_EQ(horizontal, 2);
    EXPECT_EQ(vertical, 2);
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_EXTRA_SAMPLES, &extra, &info), 1);
    EXPECT_EQ(extra, 0);
    // ImageWidth has no default: the call returns 0 and must leave the 7 alone.
    uint32_t width = 7;
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_IMAGE_WIDTH, &width), 0);
    EXPECT_EQ(width, 7u);
}

TEST(FieldDefaulted, SetValuesWinOverDefaults)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // BitsPerSample lives in a fixed member and InkSet in the custom list, so both storage paths
    // are checked against their defaults of 1.
    TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 12);
    TIFFSetField(f.h, TAG_INK_SET, INK_SET_MULTI_INK);
    uint16_t bits = 0, inkSet = 0;
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_BITS_PER_SAMPLE, &bits), 1);
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_INK_SET, &inkSet), 1);
    EXPECT_EQ(bits, 12);
    EXPECT_EQ(inkSet, INK_SET_MULTI_INK);
}

TEST(FieldDefaulted, PredictorComesFromTheCodecThatKeepsIt)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    ASSERT_EQ(TIFFSetField(f.h, TAG_COMPRESSION, COMPRESSION_LZW), 1);
    uint16_t value = 0;
    // With LZW selected the predictor belongs to the codec. The plain get reports it as absent
    // until it is set, while the defaulted get already answers 1.
    EXPECT_EQ(TIFFGetField(f.h, TAG_PREDICTOR, &value), 0);
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_PREDICTOR, &value), 1);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_PREDICTOR, 2), 1);
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_PREDICTOR, &value), 1);
    EXPECT_EQ(value, 2);
    // A fresh directory drops the codec with its state.
    TIFFDefaultDirectory(f.h);
    // The codec that held the 2 is gone, so the answer falls back to 1. A leftover 2 would mean
    // that codec state survived the reset.
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_PREDICTOR, &value), 1);
    EXPECT_EQ(value, 1);
}

TEST(FieldDefaulted, ConstantChromaticities)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    float *white = nullptr, *coefficients = nullptr;
    ASSERT_EQ(TIFFGetFieldDefaulted(f.h, TAG_WHITE_POINT, &white), 1);
    // Compared bit for bit, since a tolerant float comparison would let a change in the last
    // digits of the constants pass.
    EXPECT_EQ(bitsOf(white[0]), 0x3EB10516u);
    EXPECT_EQ(bitsOf(white[1]), 0x3EB7953Cu);
    ASSERT_EQ(TIFFGetFieldDefaulted(f.h, TAG_YCBCR_COEFFICIENTS, &coefficients), 1);
    EXPECT_EQ(coefficients[0], 0.299f);
    EXPECT_EQ(coefficients[1], 0.587f);
    EXPECT_EQ(coefficients[2], 0.114f);
}

TEST(FieldDefaulted, TransferFunctionIsAGammaCurve)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // The depth fixes the table size: 8 bits give 2^8 = 256 entries, with indexes 0 to 255.
    TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 8);
    uint16_t *curve = nullptr;
    ASSERT_EQ(TIFFGetFieldDefaulted(f.h, TAG_TRANSFER_FUNCTION, &curve), 1);
    EXPECT_EQ(f.dir().transferFunctionCount, 256u);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[255], 65535);
    // Entry i is 65535 * (i / 255)^2.2, rounded to nearest by adding 0.5 before the floor. For i =
    // 128 that is about 14386, well below the linear midpoint.
    EXPECT_EQ(curve[128], uint16_t(std::floor(65535.0 * std::pow(128.0 / 255.0, 2.2) + 0.5)));
    // Computed once, kept by the directory, but not marked present.
    uint16_t *again = nullptr;
    // The same pointer comes back, so the curve is not rebuilt on each call. The plain get below
    // still returns 0, because computing a default does not set the presence bit.
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_TRANSFER_FUNCTION, &again), 1);
    EXPECT_EQ(again, curve);
    EXPECT_EQ(TIFFGetField(f.h, TAG_TRANSFER_FUNCTION, &again), 0);
}

TEST(FieldDefaulted, TransferFunctionForColourHasThreeCurves)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 4);
    // Three samples without extra samples are three colour channels, so the getter writes three
    // pointers. A caller that passes just one would have the others written through garbage
    // arguments.
    TIFFSetField(f.h, TAG_SAMPLES_PER_PIXEL, 3);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_EQ(TIFFGetFieldDefaulted(f.h, TAG_TRANSFER_FUNCTION, &r, &g, &b), 1);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(b, nullptr);
    // Four bits give 2^4 = 16 entries in each curve. The three defaults have equal contents, and
    // the test does not require them to be separate buffers.
    EXPECT_EQ(memcmp(r, g, 16 * sizeof(uint16_t)), 0);
    EXPECT_EQ(memcmp(r, b, 16 * sizeof(uint16_t)), 0);
}

TEST(FieldDefaulted, TransferFunctionIsRefusedForDeepSamples)
{
    // 17 is the first depth past the limit of 16. At 30 bits one curve would need 2^30 entries of
    // two bytes, or 2 GiB.
    for (int bits : {17, 30}) {
        SCOPED_TRACE(bits);
        OpenHandle f;
        ASSERT_NE(f.h, nullptr);
        TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, bits);
        MessageCapture messages;
        uint16_t *curve = nullptr;
        EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_TRANSFER_FUNCTION, &curve), 0);
        // Here the file name is the module and the text has no file prefix, the reverse of the
        // messages that the setters give.
        EXPECT_TRUE(messages.hasError("No space for \"TransferFunction\" tag", "mem.tif"));
        EXPECT_EQ(f.dir().transferFunction[0], nullptr);
    }
}

TEST(FieldDefaulted, ReferenceBlackWhiteFollowsPhotometricAndDepth)
{
    // Values are black and white pairs for three channels. White is 2^bits - 1, so 255 at 8 bits;
    // for YCbCr the two chroma channels take 2^(bits-1) = 128 as black. The 32 and 64 bit rows
    // cover depths where a shift of a 32-bit int would overflow. As floats their white values
    // round up to 2^32 and 2^64, on both sides of the comparison.
    const struct {
        int photometric;
        int bits;
        float values[6];
    } cases[] = {
        {PHOTOMETRIC_RGB, 8, {0, 255, 0, 255, 0, 255}},
        {PHOTOMETRIC_YCBCR, 8, {0, 255, 128, 255, 128, 255}},
        {PHOTOMETRIC_RGB, 32, {0, 4294967295.0f, 0, 4294967295.0f, 0, 4294967295.0f}},
        {PHOTOMETRIC_RGB,
         64,
         {0, 18446744073709551615.0f, 0, 18446744073709551615.0f, 0, 18446744073709551615.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.photometric << "/" << c.bits);
        OpenHandle f;
        ASSERT_NE(f.h, nullptr);
        TIFFSetField(f.h, TAG_PHOTOMETRIC_INTERPRETATION, c.photometric);
        TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, c.bits);
        float *values = nullptr;
        ASSERT_EQ(TIFFGetFieldDefaulted(f.h, TAG_REFERENCE_BLACK_WHITE, &values), 1);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(values[i], c.values[i]) << i;
    }
}

TEST(FieldDefaulted, DotRangeSpansTheSampleDepth)
{
    // The depths 40, 64 and 200 exceed the width of an int, so the default cannot come from a
    // plain shift.
    for (int bits : {1, 8, 16, 40, 64, 200}) {
        SCOPED_TRACE(bits);
        OpenHandle f;
        ASSERT_NE(f.h, nullptr);
        TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, bits);
        uint16_t low = 9, high = 0;
        ASSERT_EQ(TIFFGetFieldDefaulted(f.h, TAG_DOT_RANGE, &low, &high), 1);
        EXPECT_EQ(low, 0);
        // The result is a uint16_t, so the upper end is capped: 1 bit gives 1, 8 bits give 255,
        // and 16 or more give 65535. The condition also keeps the test itself from shifting too
        // far.
        EXPECT_EQ(high, bits >= 16 ? 65535 : (1 << bits) - 1);
    }
}

}  // namespace

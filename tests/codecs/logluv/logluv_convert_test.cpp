// Log-luminance pixel encodings: known codes, round trips, the u'v' grid,
// out-of-gamut colours and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codecs/logluv/logluv_convert.h"

namespace {

// Pins the scalar conversions between luminance, u'v' chromaticity and packed codes. Luminance is
// checked first, then the chroma grid, then whole pixels, which combine both, and finally the
// 48-bit and RGB byte forms. Encoders are called with a last argument of 0, the undithered mode,
// so exact codes can be expected. Decoders return the middle of a code's interval, so values that
// pass through a code are compared within a tolerance.
TEST(LogL16, KnownCodes)
{
    EXPECT_EQ(LogL16fromY(1.0, 0), 64 * 256);
    // Decoding adds half a step: (16384 + 0.5) / 256 - 64 = 0.5 / 256, so code 0x4000 gives
    // slightly more than 1.
    EXPECT_DOUBLE_EQ(LogL16toY(64 * 256), std::exp2(0.5 / 256));
    EXPECT_EQ(LogL16fromY(0.0, 0), 0);
    EXPECT_EQ(LogL16fromY(5e-20, 0), 0);
    EXPECT_EQ(LogL16fromY(-5e-20, 0), 0);
    EXPECT_EQ(LogL16fromY(std::nan(""), 0), 0);
    EXPECT_EQ(LogL16fromY(1e30, 0), 0x7fff);
    // Magnitude saturates at 0x7fff and the sign sits in bit 15, so a huge negative gives 0xffff
    // and -1.0 gives 0x8000 | 0x4000.
    EXPECT_EQ(LogL16fromY(-1e30, 0), 0xffff);
    EXPECT_EQ(LogL16fromY(-1.0, 0), 0xC000);
    EXPECT_EQ(LogL16toY(0), 0.0);
    EXPECT_LT(LogL16toY(0xC000), 0.0);
}

TEST(LogL16, RoundTripWithinOneStep)
{
    // Multiplying by 3.7 spreads the samples evenly in log2, the scale on which the code's error
    // is constant.
    for (double y = 1e-12; y < 1e12; y *= 3.7) {
        double back = LogL16toY(LogL16fromY(y, 0));
        EXPECT_NEAR(std::log2(back / y), 0.0, 1.0 / 256) << y;
    }
}

TEST(LogL10, KnownCodesAndLimits)
{
    EXPECT_EQ(LogL10fromY(1.0, 0), 12 * 64);
    // log2(20) is about 4.32, and (4.32 + 12) * 64 is about 1044, so the 10-bit code saturates.
    EXPECT_EQ(LogL10fromY(20.0, 0), 1023);
    EXPECT_EQ(LogL10fromY(0.0001, 0), 0);
    EXPECT_EQ(LogL10fromY(-3.0, 0), 0);
    EXPECT_EQ(LogL10toY(0), 0.0);
}

TEST(UVGrid, DecodeEncodeAreInverseOnCellCentres)
{
    for (int c = 0; c < LOGLUV_CHROMA_CELLS; c += 7) {
        double u, v;
        ASSERT_EQ(uv_decode(&u, &v, c), 0);
        EXPECT_EQ(uv_encode(u, v, 0), c) << c;
    }
    // A rejected index must leave the outputs alone: callers may preset a neutral chromaticity and
    // ignore the result.
    double u = -1, v = -1;
    EXPECT_EQ(uv_decode(&u, &v, LOGLUV_CHROMA_CELLS), -1);
    EXPECT_EQ(u, -1.0);
    EXPECT_EQ(uv_decode(&u, &v, -5), -1);
}

TEST(UVGrid, WhitesLandInsideTheGrid)
{
    // D65: u' = 0.1978, v' = 0.4683; equal-energy white: 4/19, 9/19.
    for (auto [u0, v0] : {std::pair{0.1978, 0.4683}, std::pair{0.210526316, 0.473684211}}) {
        int c = uv_encode(u0, v0, 0);
        double u, v;
        ASSERT_EQ(uv_decode(&u, &v, c), 0);
        EXPECT_NEAR(u, u0, 0.0036);
        EXPECT_NEAR(v, v0, 0.0036);
    }
}

TEST(UVGrid, OutOfGamutGoesToTheBoundaryInTheSameHue)
{
    int c = uv_encode(0.6, 0.1, 0);
    EXPECT_EQ(c, oog_encode(0.6, 0.1));
    double u, v;
    ASSERT_EQ(uv_decode(&u, &v, c), 0);
    double want = std::atan2(0.1 - 0.473684211, 0.6 - 0.210526316);
    double got = std::atan2(v - 0.473684211, u - 0.210526316);
    // The tolerance is one and a half of 100 equal sectors of the circle, about 0.094 radians.
    EXPECT_NEAR(got, want, 2 * M_PI / 100 * 1.5);
    // Non-finite chromaticities are treated as neutral and stay in range.
    double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), inf, -inf}) {
        int k = uv_encode(bad, 0.3, 0);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, LOGLUV_CHROMA_CELLS);
        k = oog_encode(bad, bad);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, LOGLUV_CHROMA_CELLS);
    }
}

TEST(LogLuv, PixelsDecodeToXYZ)
{
    float xyz[3];
    const float white[3] = {1, 1, 1};
    uint32_t p24 = LogLuv24fromXYZ(white, 0);
    LogLuv24toXYZ(p24, xyz);
    EXPECT_NEAR(xyz[1], 1.0f, 0.02f);
    EXPECT_NEAR(xyz[0], 1.0f, 0.05f);
    EXPECT_NEAR(xyz[2], 1.0f, 0.05f);
    // An index outside the grid decodes with neutral chromaticity.
    LogLuv24toXYZ((uint32_t(768) << 14) | 16300, xyz);
    // At u' = 4/19, v' = 9/19 both x and y are 1/3, so X, Y and Z coincide whatever the luminance.
    EXPECT_NEAR(xyz[0], xyz[1], 1e-4);
    EXPECT_NEAR(xyz[2], xyz[1], 1e-4);

    uint32_t p32 = LogLuv32fromXYZ(white, 0);
    LogLuv32toXYZ(p32, xyz);
    EXPECT_NEAR(xyz[1], 1.0f, 0.01f);
    // Negative luminance decodes to zeros.
    LogLuv32toXYZ(uint32_t(0xC000) << 16 | 0x5060, xyz);
    EXPECT_EQ(xyz[0], 0.0f);
    EXPECT_EQ(xyz[1], 0.0f);
    EXPECT_EQ(xyz[2], 0.0f);
}

TEST(LogLuv, Luv48RoundTripKeepsTheCodes)
{
    LuvCodecState s{};
    uint32_t buf[1];
    s.translationBuffer = reinterpret_cast<uint8_t *>(buf);
    s.translationLength = 1;
    for (uint32_t le : {1u, 300u, 768u, 1022u})
        for (uint32_t ce : {0u, 5000u, 16288u}) {
            buf[0] = le << 14 | ce;
            uint8_t luv48[6];
            Luv24toLuv48(&s, luv48, 1);
            // Cleared so that the codes compared below can only come from the conversion back.
            buf[0] = 0;
            Luv24fromLuv48(&s, luv48, 1);
            EXPECT_EQ(buf[0] >> 14, le);
            EXPECT_EQ(buf[0] & 0x3fff, ce);
        }
}

TEST(LogLuv, GreyAndRGBBytes)
{
    const float black[3] = {0, 0, 0}, bright[3] = {4, 4, 4};
    uint8_t rgb[3];
    XYZtoRGB24(black, rgb);
    EXPECT_EQ(rgb[0], 0);
    XYZtoRGB24(bright, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 255);
    // The green row weights Y by 1.978, so this input gives a linear green of 0.25; rounding just
    // below it may yield 127.
    const float quarter[3] = {0, 0.25f / 1.978f, 0};
    XYZtoRGB24(quarter, rgb);
    EXPECT_NEAR(rgb[1], 128, 1);  // 256 * sqrt(0.25)
}

}  // namespace

// YCbCr and CIE L*a*b* conversions: known points, clamping, hostile references.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "rastkit.h"

namespace {

const float kLuma[3] = {0.299f, 0.587f, 0.114f};
// Pairs of black and white codes for Y, Cb and Cr. Luma spans the full 0 to 255 and chroma is
// centred on 128, so a neutral pixel keeps its luma value in R, G and B.
const float kRef[6] = {0, 255, 128, 255, 128, 255};

struct YCbCr {
    // Sized by the library's constant, not by sizeof, so the state exists only as a view of these
    // bytes. Resizing the vector would leave earlier state() pointers dangling.
    std::vector<unsigned char> block = std::vector<unsigned char>(YCBCR_TO_RGB_STATE_SIZE);
    YCbCrToRGBState *state() { return reinterpret_cast<YCbCrToRGBState *>(block.data()); }
    explicit YCbCr(const float *ref = kRef)
    {
        EXPECT_EQ(TIFFYCbCrToRGBInit(state(), kLuma, ref), 0);
    }
    std::array<uint32_t, 3> rgb(uint32_t y, int32_t cb, int32_t cr)
    {
        uint32_t r, g, b;
        TIFFYCbCrtoRGB(state(), y, cb, cr, &r, &g, &b);
        return {r, g, b};
    }
};

using RGB = std::array<uint32_t, 3>;

TEST(YCbCrToRGB, KnownPoints)
{
    YCbCr c;
    EXPECT_EQ(c.rgb(128, 128, 128), (RGB{128, 128, 128}));
    EXPECT_EQ(c.rgb(255, 128, 128), (RGB{255, 255, 255}));
    EXPECT_EQ(c.rgb(0, 128, 128), (RGB{0, 0, 0}));
    // R = Y + 1.402 (Cr - 128) and G = Y - 0.714 (Cr - 128) in 16.16 fixed point.
    EXPECT_EQ(c.rgb(100, 128, 200), (RGB{201, 49, 100}));
}

TEST(YCbCrToRGB, InputsAndSumsAreClamped)
{
    YCbCr c;
    // Red would be 255 + 1.402 * 127, about 433, so the sum itself has to be clamped.
    EXPECT_EQ(c.rgb(255, 128, 255)[0], 255u);
    EXPECT_EQ(c.rgb(300, 128, 128), c.rgb(255, 128, 128));
    // Chroma is clamped before conversion: -5 acts as 0 and 300 as 255.
    EXPECT_EQ(c.rgb(90, -5, 300), c.rgb(90, 0, 255));
}

TEST(YCbCrToRGB, ZeroReferenceRangeUsesDivisorOne)
{
    const float ref[6] = {10, 10, 128, 255, 128, 255};
    YCbCr c(ref);
    // Black and white are both 10, so code 11 scales to (11 - 10) * 255 / 1 = 255 and code 9 to
    // -255. The table keeps the negative value; clamping to a channel comes later.
    EXPECT_EQ(c.state()->lumaTable[11], 255);
    EXPECT_EQ(c.state()->lumaTable[9], -255);
    EXPECT_EQ(c.rgb(11, 128, 128), (RGB{255, 255, 255}));
    EXPECT_EQ(c.rgb(9, 128, 128), (RGB{0, 0, 0}));
}

TEST(YCbCrToRGB, HostileReferencesStayDefined)
{
    // A nearly empty chroma range makes the scaled values huge; the tables saturate.
    const float ref[6] = {0, 255, 128, 128.0001f, -1e30f, 1e30f};
    YCbCr c(ref);
    // Code 128 gives a zero Cb term, while the others lie far outside the tiny range on either
    // side. Only the channel limits are checked, not exact colours.
    for (int v : {0, 127, 128, 255}) {
        RGB p = c.rgb(128, v, v);
        for (uint32_t ch : p)
            EXPECT_LE(ch, 255u);
    }
    // A zero green coefficient, as a hostile YCbCrCoefficients may give,
    // falls back to the usual coefficients.
    std::vector<unsigned char> block(YCBCR_TO_RGB_STATE_SIZE);
    auto *s = reinterpret_cast<YCbCrToRGBState *>(block.data());
    // Green is recovered by dividing by its own coefficient, so zero cannot be used.
    const float luma[3] = {0.5f, 0.0f, 1e30f};
    EXPECT_EQ(TIFFYCbCrToRGBInit(s, luma, kRef), 0);
    uint32_t r, g, b;
    TIFFYCbCrtoRGB(s, 100, 128, 200, &r, &g, &b);
    EXPECT_EQ((RGB{r, g, b}), YCbCr().rgb(100, 128, 200));
}

struct Lab {
    CIELabToRGBState state;
    Lab()
    {
        // The default WhitePoint (D50 chromaticities) scaled to Y = 100.
        float x = 0.3457419f, y = 0.3585604f;
        // X = x / y * Y and Z = (1 - x - y) / y * Y, giving about 96.4, 100 and 82.5.
        float white[3] = {x / y * 100.0f, 100.0f, (1.0f - x - y) / y * 100.0f};
        EXPECT_EQ(TIFFCIELabToRGBInit(&state, &display_sRGB, white), 0);
    }
};

TEST(CIELabToRGB, TablesFollowTheDisplay)
{
    Lab lab;
    EXPECT_EQ(lab.state.tableRange, 1500);
    EXPECT_FLOAT_EQ(lab.state.redTable[0], 0.0f);
    // Index 1500 is valid, so the table needs 1501 entries; its 1500 steps of 0.066 span a
    // luminance of 99.
    EXPECT_FLOAT_EQ(lab.state.redTable[1500], 255.0f);
    EXPECT_FLOAT_EQ(lab.state.redStep, 99.0f / 1500.0f);
}

TEST(CIELabToRGB, WhiteAndBlack)
{
    Lab lab;
    float X, Y, Z;
    uint32_t r, g, b;
    TIFFCIELabToXYZ(&lab.state, 255, 0, 0, &X, &Y, &Z);
    EXPECT_NEAR(Y, 100.0f, 1e-3);
    TIFFXYZToRGB(&lab.state, X, Y, Z, &r, &g, &b);
    // D50 white is yellower than sRGB white: red passes its peak and clips, while green and blue
    // stay below theirs.
    EXPECT_EQ(r, 255u);
    EXPECT_LT(g, 255u);
    EXPECT_LT(b, 255u);

    TIFFCIELabToXYZ(&lab.state, 0, 0, 0, &X, &Y, &Z);
    EXPECT_NEAR(X, 0.0f, 1e-3);
    EXPECT_NEAR(Y, 0.0f, 1e-6);
    EXPECT_NEAR(Z, 0.0f, 1e-3);
    TIFFXYZToRGB(&lab.state, X, Y, Z, &r, &g, &b);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(g, 0u);
    EXPECT_EQ(b, 0u);
}

TEST(CIELabToRGB, LinearAndCubicBranches)
{
    Lab lab;
    float X, Y, Z;
    // Codes 22 and 23 are neighbours on either side of the switch near L = 8.856, giving Y of
    // about 0.955 and 1.003.
    TIFFCIELabToXYZ(&lab.state, 22, 0, 0, &X, &Y, &Z);  // L = 8.627: linear
    EXPECT_FLOAT_EQ(Y, (22.0f * 100.0f / 255.0f) * 100.0f / 903.292f);
    TIFFCIELabToXYZ(&lab.state, 23, 0, 0, &X, &Y, &Z);  // L = 9.02: cubic
    float f = (23.0f * 100.0f / 255.0f + 16.0f) / 116.0f;
    EXPECT_FLOAT_EQ(Y, 100.0f * f * f * f);
}

TEST(CIELabToRGB, OutOfRangeLuminanceIsClipped)
{
    Lab lab;
    uint32_t r, g, b;
    // Divided by a step of 0.066, this luminance would index billions of entries past 1500.
    TIFFXYZToRGB(&lab.state, 1e9f, 1e9f, 1e9f, &r, &g, &b);
    EXPECT_LE(r, 255u);
    EXPECT_LE(g, 255u);
    EXPECT_LE(b, 255u);
    // Negative luminance must not become a negative index or wrap around in the unsigned result.
    TIFFXYZToRGB(&lab.state, -1e9f, -1e9f, -1e9f, &r, &g, &b);
    EXPECT_LE(r, 255u);
}

}  // namespace

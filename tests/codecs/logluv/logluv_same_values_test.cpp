// The table-driven log-luminance decoders give bit for bit the values of
// the formulas they replace, which are kept here as the reference; the
// table-driven encoders give the codes of the single-pixel routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/logluv/logluv_convert.h"

namespace {

namespace formula {

double l16toY(int code)
{
    int le = code & 0x7fff;
    if (!le)
        return 0;
    double y = std::exp2((le + 0.5) / 256.0 - 64.0);
    return (code & 0x8000) ? -y : y;
}

double l10toY(int code) { return code <= 0 ? 0 : std::exp2((code + 0.5) / 64.0 - 12.0); }

void xyz(double Y, double u, double v, float out[3])
{
    if (!(Y > 0)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    double s = 1.0 / (6 * u - 16 * v + 12);
    double x = 9 * u * s, y = 4 * v * s;
    out[0] = float(x / y * Y);
    out[1] = float(Y);
    out[2] = float((1 - x - y) / y * Y);
}

void luv32(uint32_t p, float out[3])
{
    xyz(l16toY(int(p >> 16)), ((p >> 8 & 0xff) + 0.5) / 410.0, ((p & 0xff) + 0.5) / 410.0, out);
}

void luv24(uint32_t p, float out[3])
{
    double u = 0.210526316, v = 0.473684211;
    uv_decode(&u, &v, int(p & 0x3fff));
    xyz(l10toY(int(p >> 14 & 0x3ff)), u, v, out);
}

uint8_t gammaByte(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    return uint8_t(std::min(255.0, 256.0 * std::sqrt(v)));
}

void rgb(const float xyz[3], uint8_t out[3])
{
    double x = xyz[0], y = xyz[1], z = xyz[2];
    out[0] = gammaByte(2.690 * x + -1.276 * y + -0.414 * z);
    out[1] = gammaByte(-1.022 * x + 1.978 * y + 0.044 * z);
    out[2] = gammaByte(0.061 * x + -0.224 * y + 1.163 * z);
}

}  // namespace formula

bool sameBits(const float *a, const float *b) { return memcmp(a, b, 3 * sizeof(float)) == 0; }

TEST(LogLuvSameValues, LuminanceOfEveryCode)
{
    for (int code = 0; code < 0x10000; code++) {
        double a = LogL16toY(code), b = formula::l16toY(code);
        ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << code;
    }
    for (int code = -2; code < 0x500; code++) {
        double a = LogL10toY(code), b = formula::l10toY(code);
        ASSERT_EQ(memcmp(&a, &b, sizeof a), 0) << code;
    }
}

// Grey bytes of every L16 code, through the gamma step table.
TEST(LogLuvSameValues, GreyOfEveryCode)
{
    std::vector<int16_t> codes(0x10000);
    for (int code = 0; code < 0x10000; code++)
        codes[code] = int16_t(code);
    LuvCodecState s{};
    s.translationBuffer = reinterpret_cast<uint8_t *>(codes.data());
    s.translationLength = int32_t(codes.size());
    std::vector<uint8_t> grey(codes.size());
    L16toGry(&s, grey.data(), int32_t(codes.size()));
    for (int code = 0; code < 0x10000; code++)
        ASSERT_EQ(grey[code], formula::gammaByte(formula::l16toY(code))) << code;
}

// Every chroma pair with a spread of luminance codes of both signs, and
// every luminance code with a spread of chroma pairs: the pixel routine and
// the row conversions the codec runs, to XYZ and to RGB bytes.
TEST(LogLuvSameValues, Luv32PixelsToXYZAndRGB)
{
    std::vector<uint32_t> px;
    for (uint32_t chroma = 0; chroma < 0x10000; chroma++)
        for (uint32_t l : {0u, 1u, 0x3f80u, 0x4000u, 0x7fffu, 0x8000u, 0xc123u})
            px.push_back(l << 16 | chroma);
    for (uint32_t l = 0; l < 0x10000; l++)
        for (uint32_t chroma : {0u, 0x5a61u, 0xffffu, 0x0100u})
            px.push_back(l << 16 | chroma);
    LuvCodecState s{};
    s.translationBuffer = reinterpret_cast<uint8_t *>(px.data());
    s.translationLength = int32_t(px.size());
    std::vector<float> row(3 * px.size());
    std::vector<uint8_t> bytes(3 * px.size());
    Luv32toXYZ(&s, reinterpret_cast<uint8_t *>(row.data()), int32_t(px.size()));
    Luv32toRGB(&s, bytes.data(), int32_t(px.size()));
    for (size_t i = 0; i < px.size(); i++) {
        float want[3], got[3];
        formula::luv32(px[i], want);
        LogLuv32toXYZ(px[i], got);
        ASSERT_TRUE(sameBits(got, want)) << std::hex << px[i];
        ASSERT_TRUE(sameBits(&row[3 * i], want)) << std::hex << px[i];
        uint8_t wantRGB[3];
        formula::rgb(want, wantRGB);
        ASSERT_TRUE(std::equal(wantRGB, wantRGB + 3, &bytes[3 * i])) << std::hex << px[i];
        uint8_t single[3];
        XYZtoRGB24(want, single);
        ASSERT_TRUE(std::equal(wantRGB, wantRGB + 3, single)) << std::hex << px[i];
    }
}

TEST(LogLuvSameValues, Luv24PixelsToXYZ)
{
    std::vector<uint32_t> px;
    for (uint32_t ce = 0; ce < 0x4000; ce++)
        for (uint32_t le : {0u, 1u, 300u, 768u, 1023u})
            px.push_back(le << 14 | ce);
    for (uint32_t le = 0; le < 0x400; le++)
        for (uint32_t ce : {0u, 777u, 8000u, 16288u, 16289u, 16383u})
            px.push_back(le << 14 | ce);
    LuvCodecState s{};
    s.translationBuffer = reinterpret_cast<uint8_t *>(px.data());
    s.translationLength = int32_t(px.size());
    std::vector<float> row(3 * px.size());
    Luv24toXYZ(&s, reinterpret_cast<uint8_t *>(row.data()), int32_t(px.size()));
    for (size_t i = 0; i < px.size(); i++) {
        float want[3], got[3];
        formula::luv24(px[i], want);
        LogLuv24toXYZ(px[i], got);
        ASSERT_TRUE(sameBits(got, want)) << std::hex << px[i];
        ASSERT_TRUE(sameBits(&row[3 * i], want)) << std::hex << px[i];
    }
}

// Floats at and around every luminance code's boundary (both signs), a
// stride through all bit patterns (NaN, infinities, denormals), and the
// cut-offs of the two scales.
std::vector<float> encoderInputs()
{
    std::vector<float> ys;
    auto around = [&ys](double y) {
        float f = float(y);
        for (int k = 0; k < 3; k++)
            f = std::nextafter(f, 0.0f);
        for (int k = 0; k < 7; k++, f = std::nextafter(f, HUGE_VALF)) {
            ys.push_back(f);
            ys.push_back(-f);
        }
    };
    for (int k = 0; k <= 0x8000; k++)
        around(std::exp2(k / 256.0 - 64.0));
    for (int k = 0; k <= 0x400; k++)
        around(std::exp2(k / 64.0 - 12.0));
    for (double cut : {1.8371976e19, 5.4136769e-20, 15.742, 0.00024283})
        around(cut);
    for (uint64_t bits = 0; bits < (uint64_t(1) << 32); bits += 65521) {
        float f;
        uint32_t b = uint32_t(bits);
        memcpy(&f, &b, sizeof f);
        ys.push_back(f);
    }
    return ys;
}

// The row encoders look luminance codes up in tables; without dithering they
// give the codes of the single-pixel routines, which take the log2.
TEST(LogLuvSameValues, RowEncodersGiveTheFormulasCodes)
{
    std::vector<float> ys = encoderInputs();
    std::vector<float> xyz;
    for (float y : ys)
        xyz.insert(xyz.end(), {0.9f * std::fabs(y), y, 1.1f * y});
    std::vector<uint32_t> px(ys.size());
    LuvCodecState s{};
    s.translationBuffer = reinterpret_cast<uint8_t *>(px.data());
    s.translationLength = int32_t(px.size());
    int32_t n = int32_t(ys.size());
    L16fromY(&s, reinterpret_cast<uint8_t *>(ys.data()), n);
    const int16_t *codes = reinterpret_cast<const int16_t *>(px.data());
    for (size_t i = 0; i < ys.size(); i++)
        ASSERT_EQ(codes[i], int16_t(LogL16fromY(ys[i], 0))) << ys[i];
    Luv32fromXYZ(&s, reinterpret_cast<uint8_t *>(xyz.data()), n);
    for (size_t i = 0; i < ys.size(); i++)
        ASSERT_EQ(px[i], LogLuv32fromXYZ(&xyz[3 * i], 0)) << ys[i];
    Luv24fromXYZ(&s, reinterpret_cast<uint8_t *>(xyz.data()), n);
    for (size_t i = 0; i < ys.size(); i++)
        ASSERT_EQ(px[i], LogLuv24fromXYZ(&xyz[3 * i], 0)) << ys[i];
}

}  // namespace

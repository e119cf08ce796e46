/*
 * ycbcr_to_rgb.cpp - table-driven YCbCr to 8-bit RGB.
 *
 * All floating-point work happens once in TIFFYCbCrToRGBInit; a pixel then
 * costs three lookups, a few additions and one shift.  The tables are 16.16
 * fixed point.  The state record and its tables share one block: the caller
 * allocates YCBCR_TO_RGB_STATE_SIZE bytes.
 */
#include "rastkit.h"

#include <climits>
#include <cmath>

namespace {

constexpr int kClampLow = 256;    // entries below the identity part
constexpr int kClampSize = 1024;  // -256 .. 767

// To int32 with saturation (and 0 for NaN): hostile coefficients and
// references from a file must not make the conversion undefined.
int32_t saturateFloat(double v)
{
    if (!(v == v))
        return 0;
    if (!(v > double(-INT_MAX)))
        return -INT_MAX;  // so that negating it stays defined
    if (!(v < double(INT_MAX)))
        return INT_MAX;
    return int32_t(v);
}

// A factor as 16.16 fixed point: the product in single precision, the half in double.
int32_t fix(float f) { return saturateFloat(double(f * 65536.0f) + 0.5); }

// Rescales c from [black, white] to [0, top]; a zero range counts as 1.
int32_t scale(int32_t c, float black, float white, int32_t top)
{
    float range = white - black;
    if (range == 0)
        range = 1;
    float v = float((int64_t(c) - saturateFloat(black)) * top) / range;
    // Hostile reference values can push the quotient beyond int32: saturate.
    return saturateFloat(v);
}

// (a * b + round) >> 16 without overflowing 32 bits.
int32_t fixedProduct(int32_t a, int32_t b, int64_t round)
{
    int64_t v = (int64_t(a) * b + round) >> 16;
    return int32_t(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}

int32_t saturate(int64_t v) { return int32_t(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }

// Reads the clamping table for any sum: beyond its span the result is 0 or 255.
uint32_t clamp(const YCbCrToRGBState *s, int64_t v)
{
    if (v < -kClampLow)
        return 0;
    if (v >= kClampSize - kClampLow)
        return 255;
    return s->clampTable[v];
}

}  // namespace

extern "C" int TIFFYCbCrToRGBInit(YCbCrToRGBState *s, const float luma[3], const float ref[6])
{
    unsigned char *clamp = reinterpret_cast<unsigned char *>(s + 1);
    for (int i = 0; i < kClampSize; i++)
        clamp[i] = uint8_t(i < kClampLow ? 0 : i < kClampLow + 256 ? i - kClampLow : 255);
    s->clampTable = clamp + kClampLow;
    s->crToRed = reinterpret_cast<int32_t *>(clamp + kClampSize);
    s->cbToBlue = s->crToRed + 256;
    s->crToGreen = s->cbToBlue + 256;
    s->cbToGreen = s->crToGreen + 256;
    s->lumaTable = s->cbToGreen + 256;

    // Coefficients come from the file: without three finite values and a
    // nonzero green weight the conversion falls back to the usual ones.
    bool usable =
        std::isfinite(luma[0]) && std::isfinite(luma[1]) && std::isfinite(luma[2]) && luma[1] != 0;
    const float kr = usable ? luma[0] : 0.299f, kg = usable ? luma[1] : 0.587f,
                kb = usable ? luma[2] : 0.114f;
    const int32_t d1 = fix(2 - 2 * kr);
    const int32_t d2 = -fix(kr * (2 - 2 * kr) / kg);
    const int32_t d3 = fix(2 - 2 * kb);
    const int32_t d4 = -fix(kb * (2 - 2 * kb) / kg);
    for (int i = 0; i < 256; i++) {
        int32_t x = i - 128;
        int32_t cr = scale(x, ref[4] - 128, ref[5] - 128, 127);
        int32_t cb = scale(x, ref[2] - 128, ref[3] - 128, 127);
        s->crToRed[i] = fixedProduct(d1, cr, 32768);
        s->cbToBlue[i] = fixedProduct(d3, cb, 32768);
        s->crToGreen[i] = saturate(int64_t(d2) * cr);
        s->cbToGreen[i] = saturate(int64_t(d4) * cb + 32768);
        s->lumaTable[i] = scale(i, ref[0], ref[1], 255);
    }
    return 0;
}

extern "C" void TIFFYCbCrtoRGB(YCbCrToRGBState *s, uint32_t y, int32_t cb, int32_t cr, uint32_t *r,
                               uint32_t *g, uint32_t *b)
{
    if (y > 255)
        y = 255;
    cb = cb < 0 ? 0 : cb > 255 ? 255 : cb;
    cr = cr < 0 ? 0 : cr > 255 ? 255 : cr;
    int64_t base = s->lumaTable[y];
    *r = clamp(s, base + s->crToRed[cr]);
    *g = clamp(s, base + ((int64_t(s->cbToGreen[cb]) + s->crToGreen[cr]) >> 16));
    *b = clamp(s, base + s->cbToBlue[cb]);
}

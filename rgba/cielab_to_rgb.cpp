/*
 * cielab_to_rgb.cpp - CIE L*a*b* to XYZ to display RGB, and the library's
 * sRGB display description.
 *
 * The power function of the display is tabulated in 1501 steps per channel
 * at set-up, so a pixel costs a matrix product and three lookups.  The
 * arithmetic is single precision where results must be bit-exact.
 */
#include "rastkit.h"

#include <cmath>

// Converts L*a*b* pixels to display codes in two stages that share one CIELabToRGBState.
// TIFFCIELabToRGBInit must run first, as it fills the channel tables, the steps and the white
// point. TIFFCIELabToXYZ then turns a pixel into XYZ relative to that white, and TIFFXYZToRGB
// multiplies it by the display matrix and looks each channel up in its table. This constant is one
// display description that can be passed to the set-up.
extern "C" const DisplayDescription display_sRGB = {
    {{3.241f, -1.5374f, -0.4986f}, {-0.9692f, 1.876f, 0.0416f}, {0.0556f, -0.204f, 1.057f}},
    100.0f,
    100.0f,
    100.0f,
    255,
    255,
    255,
    1.0f,
    1.0f,
    1.0f,
    2.4f,
    2.4f,
    2.4f,
};

namespace {

void buildChannel(float *table, float *step, float peak, float black, uint32_t maxCode, float gamma)
{
    const int range = CIELAB_TABLE_RANGE;
    *step = (peak - black) / float(range);
    // The loop includes range itself, so the table needs range + 1 entries and its last one is
    // exactly maxCode. With gamma 2.4 and maxCode 255, the middle entry is 255 * 0.5^(1/2.4),
    // about 191.
    for (int i = 0; i <= range; i++) {
        float v = float(std::pow(double(i) / range, 1.0 / gamma));
        table[i] = float(maxCode) * v;
    }
}

// One channel of XYZToRGB: clip the luminance, look the code value up.
uint32_t channelCode(const CIELabToRGBState *s, float lum, float black, float peak, float step,
                     const float *table, uint32_t maxCode)
{
    if (lum < black)
        lum = black;
    if (lum > peak)
        lum = peak;
    // The step is 0 when peak and black are equal; index 0 is then used instead of dividing by 0.
    float q = step != 0 ? (lum - black) / step : 0;
    // The index is limited before the cast, so rounding at the peak can't reach past the last
    // entry.
    int i = (q >= float(s->tableRange)) ? s->tableRange : (q > 0 ? int(q) : 0);
    float v = table[i];
    // Adding a half before truncation rounds to nearest: 191.03 becomes 191.53 and then 191. The
    // range is tested while still a double, because converting a value out of range to an integer
    // is undefined.
    double code = v > 0 ? double(v) + 0.5 : double(v) - 0.5;
    uint32_t c = code <= 0 ? 0 : code >= 4294967295.0 ? UINT32_MAX : uint32_t(code);
    return c > maxCode ? maxCode : c;
}

}  // namespace

extern "C" int TIFFCIELabToRGBInit(CIELabToRGBState *s, const DisplayDescription *d,
                                   const float white[3])
{
    s->tableRange = CIELAB_TABLE_RANGE;
    // The description is copied, so the caller's need not outlive this call.
    s->display = *d;
    buildChannel(s->redTable, &s->redStep, d->peakLuminanceRed, d->blackLuminanceRed, d->maxCodeRed,
                 d->gammaRed);
    buildChannel(s->greenTable, &s->greenStep, d->peakLuminanceGreen, d->blackLuminanceGreen,
                 d->maxCodeGreen, d->gammaGreen);
    buildChannel(s->blueTable, &s->blueStep, d->peakLuminanceBlue, d->blackLuminanceBlue,
                 d->maxCodeBlue, d->gammaBlue);
    s->whiteX = white[0];
    s->whiteY = white[1];
    s->whiteZ = white[2];
    return 0;
}

extern "C" void TIFFCIELabToXYZ(CIELabToRGBState *s, uint32_t l, int32_t a, int32_t b, float *x,
                                float *y, float *z)
{
    // The stored byte 0 to 255 stands for a lightness of 0 to 100, so 128 becomes about 50.2.
    float L = float(l) * 100.0f / 255.0f;
    float Y, f;
    // Very dark values use a straight line, the rest the cube. For L = 50.2, f is 66.2 / 116 =
    // 0.571 and Y is about 0.186 of whiteY.
    if (L < 8.856f) {
        Y = L * s->whiteY / 903.292f;
        f = 7.787f * (Y / s->whiteY) + 0.13793103f;
    } else {
        f = (L + 16.0f) / 116.0f;
        Y = s->whiteY * f * f * f;
    }
    // a shifts f for X and b shifts it for Z. When both are 0, a pixel on the cubic branch gets
    // the same fraction of white in X, Y and Z, which is a neutral grey.
    float t = float(a) / 500.0f + f;
    *x = t < 0.2069f ? (t - 0.13793f) * s->whiteX / 7.787f : s->whiteX * t * t * t;
    t = float(b) / -200.0f + f;
    *z = t < 0.2069f ? (t - 0.13793f) * s->whiteZ / 7.787f : s->whiteZ * t * t * t;
    *y = Y;
}

extern "C" void TIFFXYZToRGB(CIELabToRGBState *s, float x, float y, float z, uint32_t *r,
                             uint32_t *g, uint32_t *b)
{
    const DisplayDescription &d = s->display;
    const float(*m)[3] = d.matrix;
    float yr = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    float yg = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    float yb = m[2][0] * x + m[2][1] * y + m[2][2] * z;
    *r = channelCode(s, yr, d.blackLuminanceRed, d.peakLuminanceRed, s->redStep, s->redTable,
                     d.maxCodeRed);
    *g = channelCode(s, yg, d.blackLuminanceGreen, d.peakLuminanceGreen, s->greenStep,
                     s->greenTable, d.maxCodeGreen);
    *b = channelCode(s, yb, d.blackLuminanceBlue, d.peakLuminanceBlue, s->blueStep, s->blueTable,
                     d.maxCodeBlue);
}

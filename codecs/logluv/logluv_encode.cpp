/*
 * logluv_encode.cpp - the log-luminance encoders: luminance codes of Y,
 * chroma bytes and grid cells of XYZ, the single-pixel routines and the
 * row conversions from the user's floats or 16-bit triples into the
 * translation buffer's packed pixels.
 *
 * Undithered, a luminance code is a step function of the float Y, so the
 * rows look codes up in step tables built from the formula itself; with
 * dithering every value takes the formula and its own draw from rand, in
 * the order the single-pixel routines draw.  The SSE2 chroma path computes
 * what the scalar one does, in the same operations and order.
 */
#include "codecs/logluv/logluv_convert.h"
#include "codecs/logluv/logluv_steps.h"
#include "core/endian.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int logluvTrunc(double x, int dither)
{
    if (dither)
        x += std::rand() * (1.0 / 2147483647.0) - 0.5;
    if (!(x > double(INT_MIN)) || !(x < double(INT_MAX)))
        return std::isnan(x) ? 0 : x > 0 ? INT_MAX : INT_MIN;
    return int(x);
}

namespace {

/* Chromaticity of XYZ; neutral when the luminance code is 0 or the sum is
 * not positive (NaN included). */
void chromaOf(const float xyz[3], int code, double *u, double *v)
{
    double s = double(xyz[0]) + 15.0 * xyz[1] + 3.0 * xyz[2];
    if (code == 0 || !(s > 0)) {
        logluvNeutral(u, v);
        return;
    }
    *u = 4.0 * xyz[0] / s;
    *v = 9.0 * xyz[1] / s;
}

int chromaByte(double c, int dither)
{
    if (!(c > 0))
        return 0;
    int q = logluvTrunc(kLogLuvUVScale * c, dither);
    return q > 255 ? 255 : q < 0 ? 0 : q;
}

/* The 15-bit magnitude code of |y|, kept in range even when dithered. */
int l16Magnitude(double y, int dither)
{
    int code = logluvTrunc(256.0 * (std::log2(y) + 64.0), dither);
    return code < 0 ? 0 : code > 0x7fff ? 0x7fff : code;
}

/* The 10-bit code of y in (0.00024283, 15.742), kept in range. */
int l10Magnitude(double y, int dither)
{
    int code = logluvTrunc(64.0 * (std::log2(y) + 12.0), dither);
    return code < 0 ? 0 : code > 0x3ff ? 0x3ff : code;
}

/* Undithered, a luminance code is a step function of the float Y, so the
 * row encoders look codes up instead of taking a log2 per pixel. */
using L16Steps = rk::StepTable<float, 0x8000, -65, 64, 9>;
using L10Steps = rk::StepTable<float, 0x400, -13, 4, 7>;

const L16Steps &l16Steps()
{
    static const L16Steps steps([](float y) { return l16Magnitude(y, 0); },
                                [](int k) { return float(std::exp2(k / 256.0 - 64.0)); });
    return steps;
}

const L10Steps &l10Steps()
{
    static const L10Steps steps([](float y) { return l10Magnitude(y, 0); },
                                [](int k) { return float(std::exp2(k / 64.0 - 12.0)); });
    return steps;
}

/* LogL16fromY(y, 0) of a float y. */
inline int l16Code(const L16Steps &steps, float y)
{
    float a = std::fabs(y);
    if (!(a > 5.4136769e-20))
        return 0;  // NaN too
    int code = a >= 1.8371976e19 ? 0x7fff : steps.code(a);
    return std::signbit(y) ? 0x8000 | code : code;
}

/* LogL10fromY(y, 0) of a float y. */
inline int l10Code(const L10Steps &steps, float y)
{
    if (y >= 15.742)
        return 0x3ff;
    if (!(y > 0.00024283))
        return 0;
    return steps.code(y);
}

/* The 32-bit pixel of XYZ whose luminance code is l. */
inline uint32_t luv32Pixel(const float xyz[3], int l, int dither)
{
    double u, v;
    chromaOf(xyz, l, &u, &v);
    return uint32_t(l) << 16 | uint32_t(chromaByte(u, dither)) << 8 |
        uint32_t(chromaByte(v, dither));
}

/* The chroma bytes, undithered, of the n pixels of the XYZ floats at op,
 * ORed into the pixels, which hold their luminance codes. */
void addLuv32Chroma(const uint8_t *op, uint32_t *px, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Two pixels a step, in the scalar path's operations and order: u' and
    // v' are 4X / s and 9Y / s, neutral where the code is 0 or s is not
    // positive; a byte is 410 times that clamped to [0, 255] (NaN to 0, as
    // max picks its second operand) and truncated.
    double nu, nv;
    logluvNeutral(&nu, &nv);
    const __m128d neutralU = _mm_set1_pd(nu), neutralV = _mm_set1_pd(nv), zero = _mm_setzero_pd();
    auto byteOf = [zero](__m128d c) {
        c = _mm_max_pd(_mm_mul_pd(c, _mm_set1_pd(kLogLuvUVScale)), zero);
        return _mm_cvttpd_epi32(_mm_min_pd(c, _mm_set1_pd(255.0)));
    };
    auto pick = [](__m128d mask, __m128d a, __m128d b) {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    };
    for (; i + 2 <= n; i += 2) {
        float a[3], b[3];
        memcpy(a, op + 12 * size_t(i), 12);
        memcpy(b, op + 12 * size_t(i) + 12, 12);
        __m128d x = _mm_set_pd(b[0], a[0]), y = _mm_set_pd(b[1], a[1]), z = _mm_set_pd(b[2], a[2]);
        __m128d s = _mm_add_pd(_mm_add_pd(x, _mm_mul_pd(_mm_set1_pd(15.0), y)),
                               _mm_mul_pd(_mm_set1_pd(3.0), z));
        __m128i codes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(px + i));
        __m128i noCode = _mm_cmpeq_epi32(codes, _mm_setzero_si128());
        __m128d colour = _mm_andnot_pd(_mm_castsi128_pd(_mm_unpacklo_epi32(noCode, noCode)),
                                       _mm_cmpgt_pd(s, zero));
        __m128d u = pick(colour, _mm_div_pd(_mm_mul_pd(_mm_set1_pd(4.0), x), s), neutralU);
        __m128d v = pick(colour, _mm_div_pd(_mm_mul_pd(_mm_set1_pd(9.0), y), s), neutralV);
        __m128i chroma = _mm_or_si128(_mm_slli_epi32(byteOf(u), 8), byteOf(v));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(px + i), _mm_or_si128(codes, chroma));
    }
#endif
    for (; i < n; i++) {
        float xyz[3];
        memcpy(xyz, op + 12 * size_t(i), 12);
        px[i] = luv32Pixel(xyz, int(px[i] >> 16), 0);
    }
}

/* The 24-bit pixel of XYZ whose luminance code is le. */
inline uint32_t luv24Pixel(const float xyz[3], int le, int dither)
{
    double u, v;
    chromaOf(xyz, le, &u, &v);
    return uint32_t(le) << 14 | uint32_t(uv_encode(u, v, dither));
}

}  // namespace

extern "C" int LogL16fromY(double y, int dither)
{
    if (y >= 1.8371976e19)
        return 0x7fff;
    if (y <= -1.8371976e19)
        return 0xffff;
    if (y > 5.4136769e-20)
        return l16Magnitude(y, dither);
    if (y < -5.4136769e-20)
        return 0x8000 | l16Magnitude(-y, dither);
    return 0;
}

extern "C" int LogL10fromY(double y, int dither)
{
    if (y >= 15.742)
        return 0x3ff;
    if (!(y > 0.00024283))
        return 0;
    return l10Magnitude(y, dither);
}

extern "C" uint32_t LogLuv24fromXYZ(const float xyz[3], int dither)
{
    return luv24Pixel(xyz, LogL10fromY(xyz[1], dither), dither);
}

extern "C" uint32_t LogLuv32fromXYZ(const float xyz[3], int dither)
{
    return luv32Pixel(xyz, LogL16fromY(xyz[1], dither), dither);
}

/* ---- row conversions ---- */

namespace {

template <class Encode>
void pixelsFromXYZ(LuvCodecState *s, const uint8_t *op, int32_t n, Encode encode)
{
    for (int32_t i = 0; i < n; i++) {
        float xyz[3];
        memcpy(xyz, op + 12 * size_t(i), 12);
        translationPixels(s)[i] = encode(xyz);
    }
}

}  // namespace

void Luv32fromXYZ(LuvCodecState *s, uint8_t *op, int32_t n)
{
    if (s->encodeMethod) {
        pixelsFromXYZ(s, op, n, [](const float xyz[3]) { return LogLuv32fromXYZ(xyz, 1); });
        return;
    }
    // Luminance codes first, then the chroma bytes, so that each loop is
    // short enough to keep many pixels in flight.
    const L16Steps &steps = l16Steps();
    uint32_t *px = translationPixels(s);
    for (int32_t i = 0; i < n; i++)
        px[i] = uint32_t(l16Code(steps, rk::loadHost<float>(op + 12 * size_t(i) + 4))) << 16;
    addLuv32Chroma(op, px, n);
}

void Luv24fromXYZ(LuvCodecState *s, uint8_t *op, int32_t n)
{
    if (s->encodeMethod) {
        pixelsFromXYZ(s, op, n, [](const float xyz[3]) { return LogLuv24fromXYZ(xyz, 1); });
        return;
    }
    const L10Steps &steps = l10Steps();
    pixelsFromXYZ(s, op, n, [&steps](const float xyz[3]) {
        return luv24Pixel(xyz, l10Code(steps, xyz[1]), 0);
    });
}

void L16fromY(LuvCodecState *s, uint8_t *op, int32_t n)
{
    const L16Steps &steps = l16Steps();
    for (int32_t i = 0; i < n; i++) {
        float y = rk::loadHost<float>(op + 4 * size_t(i));
        translationCodes(s)[i] = int16_t(s->encodeMethod ? LogL16fromY(y, 1) : l16Code(steps, y));
    }
}

void Luv32fromLuv48(LuvCodecState *s, uint8_t *op, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        int16_t in[3];
        memcpy(in, op + 6 * size_t(i), 6);
        uint32_t l = uint32_t(uint16_t(in[0])) << 16, uq = uint32_t(int32_t(in[1])),
                 vq = uint32_t(int32_t(in[2]));
        if (!s->encodeMethod) {
            translationPixels(s)[i] = l | ((uq * 410u) >> 7 & 0xff00) | ((vq * 410u) >> 15 & 0xff);
        } else {
            uint32_t ue = uint32_t(logluvTrunc(in[1] * (410.0 / 32768.0), 1));
            uint32_t ve = uint32_t(logluvTrunc(in[2] * (410.0 / 32768.0), 1));
            translationPixels(s)[i] = l | (ue << 8 & 0xff00) | (ve & 0xff);
        }
    }
}

void Luv24fromLuv48(LuvCodecState *s, uint8_t *op, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        int16_t in[3];
        memcpy(in, op + 6 * size_t(i), 6);
        int le;
        if (in[0] <= 0)
            le = 0;
        else if (in[0] >= 17410)
            le = 1023;
        else if (!s->encodeMethod)
            le = (in[0] - 13314) >> 2;
        else
            le = logluvTrunc(0.25 * (in[0] - 13314), 1);
        if (le < 0)
            le = 0;
        int ce = uv_encode((in[1] + 0.5) / 32768.0, (in[2] + 0.5) / 32768.0, s->encodeMethod);
        translationPixels(s)[i] = uint32_t(le) << 14 | uint32_t(ce);
    }
}

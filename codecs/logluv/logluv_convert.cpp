/*
 * logluv_convert.cpp - the log-luminance decoders: luminances and XYZ of
 * the packed pixels, and the row conversions the OrloLog codec runs from
 * its translation buffer into the user's floats, 16-bit triples or 8-bit
 * values.  The encoders live in logluv_encode.cpp.
 *
 * User buffers are read and written with memcpy, so a caller's buffer
 * needs no particular alignment.  Decoding takes luminances, chroma
 * factors and gamma bytes from tables that are built once per process
 * from the formulas themselves, so they give the formulas' values.  The
 * SSE2 RGB path bounds each byte and leaves every pixel it cannot bound
 * to one byte to the scalar path: the output never depends on which path
 * ran.
 */
#include "codecs/logluv/logluv_convert.h"
#include "codecs/logluv/logluv_steps.h"
#include "core/endian.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* The byte of a gamma-2 display value, 256 times its square root, for v
 * in (0, 1).  Just below 1 the root can round to 1: that too gives 255. */
uint8_t rootByte(double v)
{
    int b = int(256.0 * std::sqrt(v));
    return uint8_t(b > 255 ? 255 : b);
}

/* Gamma bytes from thresholds instead of a root: below 2^-17 the byte is 0. */
using GammaSteps = rk::StepTable<double, 256, -17, 0, 7>;

const GammaSteps &gammaSteps()
{
    static const GammaSteps steps(rootByte, [](int k) { return (k / 256.0) * (k / 256.0); });
    return steps;
}

/* The byte of a gamma-2 display value: 0 at or below 0, 255 from 1 up. */
inline uint8_t gammaByte(const GammaSteps &steps, double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    return v < 0x1p-17 ? 0 : uint8_t(steps.code(v));
}

/* R, G and B of X, Y and Z, summed left to right in double precision. */
constexpr double kRGBofXYZ[3][3] = {
    {2.690, -1.276, -0.414},
    {-1.022, 1.978, 0.044},
    {0.061, -0.224, 1.163},
};

inline void rgbOf(const GammaSteps &steps, const float xyz[3], uint8_t rgb[3])
{
    double x = xyz[0], y = xyz[1], z = xyz[2];
    for (int c = 0; c < 3; c++) {
        const double *m = kRGBofXYZ[c];
        rgb[c] = gammaByte(steps, m[0] * x + m[1] * y + m[2] * z);
    }
}

/* What a chromaticity contributes to XYZ: X = x * Y and Z = z * Y. */
struct ChromaFactors {
    double x, z;
};

ChromaFactors factorsOf(double u, double v)
{
    double s = 1.0 / (6 * u - 16 * v + 12);
    double x = 9 * u * s, y = 4 * v * s;
    return {x / y, (1 - x - y) / y};
}

/* XYZ of a luminance and chromaticity; zeros when Y is not positive. */
void xyzFromChroma(double Y, const ChromaFactors &f, float xyz[3])
{
    if (!(Y > 0)) {
        xyz[0] = xyz[1] = xyz[2] = 0;
        return;
    }
    xyz[0] = float(f.x * Y);
    xyz[1] = float(Y);
    xyz[2] = float(f.z * Y);
}

/* A table of N values of `fill` (index), built once per process on first
 * use and constant afterwards.  Decoding then costs lookups instead of an
 * exp2 and three divisions per pixel, with the very same values. */
template <class T, size_t N> struct Table {
    T at[N];
    template <class Fill> explicit Table(Fill fill)
    {
        for (size_t i = 0; i < N; i++)
            at[i] = fill(int(i));
    }
};

/* 2^((le + 0.5) / 256 - 64) for every 15-bit magnitude code le. */
const double *l16Magnitudes()
{
    static const Table<double, 0x8000> t(
        [](int le) { return std::exp2((le + 0.5) / 256.0 - 64.0); });
    return t.at;
}

/* 2^((le + 0.5) / 64 - 12) for every 10-bit code le. */
const double *l10Luminances()
{
    static const Table<double, 0x400> t([](int le) { return std::exp2((le + 0.5) / 64.0 - 12.0); });
    return t.at;
}

/* The factors of the 8-bit chroma pair of a 32-bit pixel, by its low 16 bits. */
const ChromaFactors *luv32Factors()
{
    static const Table<ChromaFactors, 0x10000> t([](int c) {
        return factorsOf(((c >> 8) + 0.5) / kLogLuvUVScale, ((c & 0xff) + 0.5) / kLogLuvUVScale);
    });
    return t.at;
}

/* The factors of every 14-bit chroma index of a 24-bit pixel (neutral
 * beyond the grid). */
const ChromaFactors *luv24Factors()
{
    static const Table<ChromaFactors, 0x4000> t([](int c) {
        double u, v;
        if (uv_decode(&u, &v, c) < 0)
            logluvNeutral(&u, &v);
        return factorsOf(u, v);
    });
    return t.at;
}

/* The luminance of an L16 code through the magnitude table. */
inline double l16Luminance(const double *magnitudes, int code)
{
    int le = code & 0x7fff;
    if (!le)
        return 0;
    double y = magnitudes[le];
    return (code & 0x8000) ? -y : y;
}

/* Pixel decoders holding their tables, for the row loops. */
struct Luv32Decoder {
    const double *magnitudes = l16Magnitudes();
    const ChromaFactors *factors = luv32Factors();
    double luminance(uint32_t p) const { return l16Luminance(magnitudes, int(p >> 16)); }
    const ChromaFactors &chroma(uint32_t p) const { return factors[p & 0xffff]; }
    void operator()(uint32_t p, float xyz[3]) const { xyzFromChroma(luminance(p), chroma(p), xyz); }
};

struct Luv24Decoder {
    const double *luminances = l10Luminances();
    const ChromaFactors *factors = luv24Factors();
    double luminance(uint32_t p) const
    {
        int le = int(p >> 14 & 0x3ff);
        return le ? luminances[le] : 0;
    }
    const ChromaFactors &chroma(uint32_t p) const { return factors[p & 0x3fff]; }
    void operator()(uint32_t p, float xyz[3]) const { xyzFromChroma(luminance(p), chroma(p), xyz); }
};

/* Bounds on 256 times the roots of the R, G and B factors of one chroma,
 * in lanes 0 to 2 (lane 3 is 0). */
struct alignas(16) RGBBounds {
    float lo[4], hi[4];
};

/* A channel's sum v = m0 X + m1 Y + m2 Z, with X, Y and Z the floats of
 * f.x Y, Y and f.z Y, is Y (K +- E): K = m0 f.x + m1 + m2 f.z and E, twice
 * what the float roundings can move it, 2^-23 (|m0 f.x| + |m1| + |m2 f.z|).
 * So 256 sqrt(v) lies between sqrt(Y) lo and sqrt(Y) hi; the factors
 * 1 -+ 2^-21 cover all later roundings (roots, floats and products). */
RGBBounds boundsOf(const ChromaFactors &f)
{
    RGBBounds b{};
    for (int c = 0; c < 3; c++) {
        const double *m = kRGBofXYZ[c];
        double k = m[0] * f.x + m[1] + m[2] * f.z;
        double e = 0x1p-23 * (std::fabs(m[0] * f.x) + std::fabs(m[1]) + std::fabs(m[2] * f.z));
        b.lo[c] = float(256 * std::sqrt(std::max(k - e, 0.0)) * (1 - 0x1p-21));
        b.hi[c] = float(256 * std::sqrt(std::max(k + e, 0.0)) * (1 + 0x1p-21));
    }
    return b;
}

/* Float roots of the luminances of the L16 and L10 codes (0 for code 0),
 * and the bounds of every chroma of the two pixel forms. */
const float *l16Roots()
{
    static const Table<float, 0x8000> t(
        [](int le) { return le ? float(std::sqrt(l16Magnitudes()[le])) : 0.0f; });
    return t.at;
}

const float *l10Roots()
{
    static const Table<float, 0x400> t(
        [](int le) { return le ? float(std::sqrt(l10Luminances()[le])) : 0.0f; });
    return t.at;
}

const RGBBounds *luv32Bounds()
{
    static const Table<RGBBounds, 0x10000> t([](int c) { return boundsOf(luv32Factors()[c]); });
    return t.at;
}

const RGBBounds *luv24Bounds()
{
    static const Table<RGBBounds, 0x4000> t([](int c) { return boundsOf(luv24Factors()[c]); });
    return t.at;
}

/* The RGB decoders add the root of a pixel's luminance (0 where it is not
 * positive) and its chroma's bounds, from tables of their own so that
 * decoding to XYZ never builds them. */
struct Luv32RGBDecoder : Luv32Decoder {
    const float *roots = l16Roots();
    const RGBBounds *bounds = luv32Bounds();
    float rootLuminance(uint32_t p) const { return p >> 31 ? 0 : roots[p >> 16 & 0x7fff]; }
    const RGBBounds &rgbBounds(uint32_t p) const { return bounds[p & 0xffff]; }
};

struct Luv24RGBDecoder : Luv24Decoder {
    const float *roots = l10Roots();
    const RGBBounds *bounds = luv24Bounds();
    float rootLuminance(uint32_t p) const { return roots[p >> 14 & 0x3ff]; }
    const RGBBounds &rgbBounds(uint32_t p) const { return bounds[p & 0x3fff]; }
};

#if defined(__SSE2__)
/* The R, G and B bytes of pixel p, in lanes 0 to 2 of `bytes`, taken from
 * the bounds of 256 times their roots; false where the bounds of a channel
 * hold no single integer part (a byte at or above 256 is 255 either way). */
template <class Decoder> inline bool boundedBytes(const Decoder &d, uint32_t p, __m128i &bytes)
{
    const RGBBounds &b = d.rgbBounds(p);
    const __m128 root = _mm_set1_ps(d.rootLuminance(p)), top = _mm_set1_ps(256.0f);
    __m128i lo = _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(root, _mm_load_ps(b.lo)), top));
    __m128i hi = _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(root, _mm_load_ps(b.hi)), top));
    bytes = _mm_min_epi16(lo, _mm_set1_epi32(255));  // 0 to 256 in 32-bit lanes
    return _mm_movemask_epi8(_mm_cmpeq_epi32(lo, hi)) == 0xffff;
}

/* The RGB bytes of pixels px[0] to px[3] into twelve bytes; false, with
 * nothing written, when one of them is not bounded to one byte. */
template <class Decoder> inline bool boundedQuad(const Decoder &d, const uint32_t *px, uint8_t *out)
{
    __m128i k[4];
    bool sure = true;
    for (int j = 0; j < 4; j++)
        sure &= boundedBytes(d, px[j], k[j]);
    if (!sure)
        return false;
    // Each pixel's bytes in the low 24 bits of a 32-bit lane, then two
    // pixels side by side in each 64-bit half, then twelve bytes out.
    __m128i w = _mm_packus_epi16(_mm_packs_epi32(k[0], k[1]), _mm_packs_epi32(k[2], k[3]));
    const __m128i low24 = _mm_set_epi32(0, 0xffffff, 0, 0xffffff);
    w = _mm_or_si128(_mm_and_si128(w, low24), _mm_andnot_si128(low24, _mm_srli_epi64(w, 8)));
    uint64_t first, second;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(&first), w);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(&second), _mm_srli_si128(w, 8));
    rk::storeLE<uint64_t>(out, first | second << 48);
    rk::storeLE<uint32_t>(out + 8, uint32_t(second >> 16));
    return true;
}
#endif

}  // namespace

extern "C" double LogL16toY(int code) { return l16Luminance(l16Magnitudes(), code); }

extern "C" double LogL10toY(int code)
{
    if (code <= 0)
        return 0;
    return code < 0x400 ? l10Luminances()[code] : std::exp2((code + 0.5) / 64.0 - 12.0);
}

extern "C" void LogLuv24toXYZ(uint32_t p, float xyz[3]) { Luv24Decoder()(p, xyz); }

extern "C" void LogLuv32toXYZ(uint32_t p, float xyz[3]) { Luv32Decoder()(p, xyz); }

extern "C" void XYZtoRGB24(const float xyz[3], uint8_t rgb[3]) { rgbOf(gammaSteps(), xyz, rgb); }

/* ---- row conversions ---- */

namespace {

template <class Decoder> void pixelsToXYZ(LuvCodecState *s, uint8_t *op, int32_t n)
{
    const Decoder decode;
    for (int32_t i = 0; i < n; i++) {
        float xyz[3];
        decode(translationPixels(s)[i], xyz);
        memcpy(op + 12 * size_t(i), xyz, 12);
    }
}

template <class Decoder> void pixelsToRGB(LuvCodecState *s, uint8_t *op, int32_t n)
{
    const Decoder decode;
    const GammaSteps &steps = gammaSteps();
    const uint32_t *px = translationPixels(s);
    for (int32_t i = 0; i < n; i++) {
#if defined(__SSE2__)
        // Four pixels at a time where their bytes are certain (all but about
        // one in a thousand); else each the exact way.
        if (i + 4 <= n && boundedQuad(decode, px + i, op + 3 * size_t(i))) {
            i += 3;
            continue;
        }
#endif
        float xyz[3];
        decode(px[i], xyz);
        rgbOf(steps, xyz, op + 3 * size_t(i));
    }
}

}  // namespace

void Luv32toXYZ(LuvCodecState *s, uint8_t *op, int32_t n) { pixelsToXYZ<Luv32Decoder>(s, op, n); }
void Luv32toRGB(LuvCodecState *s, uint8_t *op, int32_t n)
{
    pixelsToRGB<Luv32RGBDecoder>(s, op, n);
}
void Luv24toXYZ(LuvCodecState *s, uint8_t *op, int32_t n) { pixelsToXYZ<Luv24Decoder>(s, op, n); }
void Luv24toRGB(LuvCodecState *s, uint8_t *op, int32_t n)
{
    pixelsToRGB<Luv24RGBDecoder>(s, op, n);
}

void _logLuvNop(LuvCodecState *, uint8_t *, int32_t) {}

void L16toY(LuvCodecState *s, uint8_t *op, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        rk::storeHost(op + 4 * size_t(i), float(LogL16toY(translationCodes(s)[i])));
}

void L16toGry(LuvCodecState *s, uint8_t *op, int32_t n)
{
    const GammaSteps &steps = gammaSteps();
    for (int32_t i = 0; i < n; i++)
        op[i] = gammaByte(steps, LogL16toY(translationCodes(s)[i]));
}

void Luv32toLuv48(LuvCodecState *s, uint8_t *op, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        uint32_t p = translationPixels(s)[i];
        int16_t out[3] = {int16_t(p >> 16),
                          int16_t(((p >> 8 & 0xff) + 0.5) / kLogLuvUVScale * 32768.0),
                          int16_t(((p & 0xff) + 0.5) / kLogLuvUVScale * 32768.0)};
        memcpy(op + 6 * size_t(i), out, 6);
    }
}

void Luv24toLuv48(LuvCodecState *s, uint8_t *op, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        uint32_t p = translationPixels(s)[i];
        double u, v;
        if (uv_decode(&u, &v, int(p & 0x3fff)) < 0)
            logluvNeutral(&u, &v);
        int16_t out[3] = {int16_t(4 * (p >> 14 & 0x3ff) + 13314), int16_t(u * 32768.0),
                          int16_t(v * 32768.0)};
        memcpy(op + 6 * size_t(i), out, 6);
    }
}

/*
 * logluv_convert.cpp - log-luminance pixel encodings and the row
 * conversions the OrloLog codec runs through its translation buffer.
 *
 * User buffers are read and written with memcpy, so a caller's buffer
 * needs no particular alignment.  Decoding takes luminances, chroma
 * factors and gamma bytes from tables that are built once per process
 * from the formulas themselves, so they give the formulas' values; the
 * undithered encoders take luminance codes from step tables built the
 * same way.  The SSE2 paths compute what the scalar ones do, in the same
 * operations and order, or bound the result and leave every value they
 * cannot bound to one byte to the scalar path: the output never depends
 * on which path ran.
 */
#include "codecs/logluv/logluv_convert.h"
#include "codecs/logluv/logluv_steps.h"
#include "core/endian.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kUVScale = 410.0;

int16_t *codes(LuvCodecState *s) { return reinterpret_cast<int16_t *>(s->translationBuffer); }
uint32_t *pixels(LuvCodecState *s) { return reinterpret_cast<uint32_t *>(s->translationBuffer); }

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
        return factorsOf(((c >> 8) + 0.5) / kUVScale, ((c & 0xff) + 0.5) / kUVScale);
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
    int q = logluvTrunc(kUVScale * c, dither);
    return q > 255 ? 255 : q < 0 ? 0 : q;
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

int logluvTrunc(double x, int dither)
{
    if (dither)
        x += std::rand() * (1.0 / 2147483647.0) - 0.5;
    if (!(x > double(INT_MIN)) || !(x < double(INT_MAX)))
        return std::isnan(x) ? 0 : x > 0 ? INT_MAX : INT_MIN;
    return int(x);
}

extern "C" double LogL16toY(int code) { return l16Luminance(l16Magnitudes(), code); }

namespace {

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
        c = _mm_max_pd(_mm_mul_pd(c, _mm_set1_pd(kUVScale)), zero);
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

extern "C" double LogL10toY(int code)
{
    if (code <= 0)
        return 0;
    return code < 0x400 ? l10Luminances()[code] : std::exp2((code + 0.5) / 64.0 - 12.0);
}

extern "C" int LogL10fromY(double y, int dither)
{
    if (y >= 15.742)
        return 0x3ff;
    if (!(y > 0.00024283))
        return 0;
    return l10Magnitude(y, dither);
}

extern "C" void LogLuv24toXYZ(uint32_t p, float xyz[3]) { Luv24Decoder()(p, xyz); }

extern "C" uint32_t LogLuv24fromXYZ(const float xyz[3], int dither)
{
    return luv24Pixel(xyz, LogL10fromY(xyz[1], dither), dither);
}

extern "C" void LogLuv32toXYZ(uint32_t p, float xyz[3]) { Luv32Decoder()(p, xyz); }

extern "C" uint32_t LogLuv32fromXYZ(const float xyz[3], int dither)
{
    return luv32Pixel(xyz, LogL16fromY(xyz[1], dither), dither);
}

extern "C" void XYZtoRGB24(const float xyz[3], uint8_t rgb[3]) { rgbOf(gammaSteps(), xyz, rgb); }

/* ---- row conversions ---- */

namespace {

template <class Decoder> void pixelsToXYZ(LuvCodecState *s, uint8_t *op, int32_t n)
{
    const Decoder decode;
    for (int32_t i = 0; i < n; i++) {
        float xyz[3];
        decode(pixels(s)[i], xyz);
        memcpy(op + 12 * size_t(i), xyz, 12);
    }
}

template <class Decoder> void pixelsToRGB(LuvCodecState *s, uint8_t *op, int32_t n)
{
    const Decoder decode;
    const GammaSteps &steps = gammaSteps();
    const uint32_t *px = pixels(s);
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

template <class Encode>
void pixelsFromXYZ(LuvCodecState *s, const uint8_t *op, int32_t n, Encode encode)
{
    for (int32_t i = 0; i < n; i++) {
        float xyz[3];
        memcpy(xyz, op + 12 * size_t(i), 12);
        pixels(s)[i] = encode(xyz);
    }
}

}  // namespace

void Luv32toXYZ(LuvCodecState *s, uint8_t *op, int32_t n) { pixelsToXYZ<Luv32Decoder>(s, op, n); }
void Luv32toRGB(LuvCodecState *s, uint8_t *op, int32_t n)
{
    pixelsToRGB<Luv32RGBDecoder>(s, op, n);
}
void Luv32fromXYZ(LuvCodecState *s, uint8_t *op, int32_t n)
{
    if (s->encodeMethod) {
        pixelsFromXYZ(s, op, n, [](const float xyz[3]) { return LogLuv32fromXYZ(xyz, 1); });
        return;
    }
    // Luminance codes first, then the chroma bytes, so that each loop is
    // short enough to keep many pixels in flight.
    const L16Steps &steps = l16Steps();
    uint32_t *px = pixels(s);
    for (int32_t i = 0; i < n; i++)
        px[i] = uint32_t(l16Code(steps, rk::loadHost<float>(op + 12 * size_t(i) + 4))) << 16;
    addLuv32Chroma(op, px, n);
}
void Luv24toXYZ(LuvCodecState *s, uint8_t *op, int32_t n) { pixelsToXYZ<Luv24Decoder>(s, op, n); }
void Luv24toRGB(LuvCodecState *s, uint8_t *op, int32_t n)
{
    pixelsToRGB<Luv24RGBDecoder>(s, op, n);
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

void _logLuvNop(LuvCodecState *, uint8_t *, int32_t) {}

void L16toY(LuvCodecState *s, uint8_t *op, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        rk::storeHost(op + 4 * size_t(i), float(LogL16toY(codes(s)[i])));
}

void L16toGry(LuvCodecState *s, uint8_t *op, int32_t n)
{
    const GammaSteps &steps = gammaSteps();
    for (int32_t i = 0; i < n; i++)
        op[i] = gammaByte(steps, LogL16toY(codes(s)[i]));
}

void L16fromY(LuvCodecState *s, uint8_t *op, int32_t n)
{
    const L16Steps &steps = l16Steps();
    for (int32_t i = 0; i < n; i++) {
        float y = rk::loadHost<float>(op + 4 * size_t(i));
        codes(s)[i] = int16_t(s->encodeMethod ? LogL16fromY(y, 1) : l16Code(steps, y));
    }
}

void Luv32toLuv48(LuvCodecState *s, uint8_t *op, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        uint32_t p = pixels(s)[i];
        int16_t out[3] = {int16_t(p >> 16), int16_t(((p >> 8 & 0xff) + 0.5) / kUVScale * 32768.0),
                          int16_t(((p & 0xff) + 0.5) / kUVScale * 32768.0)};
        memcpy(op + 6 * size_t(i), out, 6);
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
            pixels(s)[i] = l | ((uq * 410u) >> 7 & 0xff00) | ((vq * 410u) >> 15 & 0xff);
        } else {
            uint32_t ue = uint32_t(logluvTrunc(in[1] * (410.0 / 32768.0), 1));
            uint32_t ve = uint32_t(logluvTrunc(in[2] * (410.0 / 32768.0), 1));
            pixels(s)[i] = l | (ue << 8 & 0xff00) | (ve & 0xff);
        }
    }
}

void Luv24toLuv48(LuvCodecState *s, uint8_t *op, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        uint32_t p = pixels(s)[i];
        double u, v;
        if (uv_decode(&u, &v, int(p & 0x3fff)) < 0)
            logluvNeutral(&u, &v);
        int16_t out[3] = {int16_t(4 * (p >> 14 & 0x3ff) + 13314), int16_t(u * 32768.0),
                          int16_t(v * 32768.0)};
        memcpy(op + 6 * size_t(i), out, 6);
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
        pixels(s)[i] = uint32_t(le) << 14 | uint32_t(ce);
    }
}

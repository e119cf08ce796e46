/*
 * rgba_pack_rgb.cpp - packers for RGB (8 and 16-bit, no, associated or
 * unassociated alpha, contiguous or separate planes), CMYK and CIE L*a*b*.
 * 16-bit samples contribute their high byte.  8-bit RGBA with unassociated
 * alpha is premultiplied four pixels at a time where the host has SSE2;
 * the vector form gives the same bytes as the scalar one.
 */
#include "rgba/rgba_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The value is a template argument, so each packer is compiled for one alpha kind and the
// comparisons against it in pixel() and the row loops are settled at compile time.
enum Alpha { kNoAlpha, kAssociated, kUnassociated };

// Gives a sample as 0..255 whatever its width, so pixel() needs only one set of arithmetic. A
// 16-bit sample is taken in host byte order: 0xABCD yields 0xAB, and the low byte is dropped
// without rounding.
template <int Bytes> inline uint32_t sampleAt(const uint8_t *p)
{
    if (Bytes == 1)
        return p[0];
    uint16_t v;
    // Copied rather than read through a uint16_t pointer, because p is a plain byte pointer and
    // may be odd.
    memcpy(&v, p, 2);
    return v >> 8;
}

template <Alpha A> inline uint32_t pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (A == kNoAlpha)
        return packRGBA(r, g, b, 255);
    if (A == kAssociated)
        return packRGBA(r, g, b, a);
    // Adding 127 before the division rounds to the nearest value. With r = 200 and a = 128 this is
    // (25600 + 127) / 255 = 100; a = 255 returns the channel unchanged and a = 0 gives 0.
    return packRGBA((r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255, a);
}

#if defined(__SSE2__)
/* Premultiplies four RGBA pixels: channel times alpha in 16-bit lanes, plus
 * 127, then (x + 1 + (x >> 8)) >> 8, which equals x / 255 for every x up
 * to 65152 (255 * 255 + 127); alpha itself is kept. */
inline __m128i premultiply4(__m128i px)
{
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1), alpha = _mm_set1_epi32(int32_t(0xff000000));
    __m128i q[2];
    for (int half = 0; half < 2; half++) {
        __m128i v = half ? _mm_unpackhi_epi8(px, zero) : _mm_unpacklo_epi8(px, zero);
        // Selector 0xff copies lane 3, the alpha, over all four lanes of each pixel, so one
        // multiply scales both pixels of this half.
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(v, a), bias);
        // The lanes are unsigned and must not wrap: the largest x, 65152, grows to 65152 + 1 + 254
        // = 65407, which still fits. The shifts have to be logical, since values above 32767 would
        // look negative to an arithmetic one.
        x = _mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8));
        q[half] = _mm_srli_epi16(x, 8);
    }
    __m128i packed = _mm_packus_epi16(q[0], q[1]);
    // The multiply also hit the alpha lane (128 became 64), so that byte is masked out and taken
    // from the source pixel instead.
    return _mm_or_si128(_mm_andnot_si128(alpha, packed), _mm_and_si128(alpha, px));
}

/* Premultiplies the leading pixels of a row of 8-bit RGBA, four at a time;
 * returns how many it did. */
uint32_t premultiplyAhead(uint32_t *cp, const uint8_t *pp, uint32_t w)
{
    uint32_t x = 0;
    // Stops while fewer than four pixels remain, so a load never runs past the row's w pixels. For
    // w = 10 it does 8 and the caller's scalar loop draws the last 2.
    for (; x + 4 <= w; x += 4) {
        __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pp + 4 * size_t(x)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cp + x), premultiply4(px));
    }
    return x;
}
#else
uint32_t premultiplyAhead(uint32_t *, const uint8_t *, uint32_t) { return 0; }
#endif

template <int Bytes, Alpha A>
void putContig(RGBAImage *img, uint32_t *cp, uint32_t w, uint32_t h, int32_t fromSkew,
               int32_t toSkew, const uint8_t *pp)
{
    // Bytes from one pixel to the next. It follows the sample count, so extra samples beyond those
    // read are stepped over.
    const size_t step = size_t(img->sampleCount) * Bytes;
    for (; h > 0; h--) {
        // The vector path loads 16 bytes as four adjacent pixels, hence the test for a step of
        // exactly 4; with a fifth sample per pixel it would mix up the channels. Where it does not
        // apply, x starts at 0 and the scalar loop draws the whole row.
        uint32_t x =
            Bytes == 1 && A == kUnassociated && step == 4 ? premultiplyAhead(cp, pp, w) : 0;
        cp += x;
        pp += x * step;
#pragma GCC unroll 8
        for (; x < w; x++, pp += step)
            *cp++ = pixel<A>(sampleAt<Bytes>(pp), sampleAt<Bytes>(pp + Bytes),
                             sampleAt<Bytes>(pp + 2 * Bytes),
                             A == kNoAlpha ? 255 : sampleAt<Bytes>(pp + 3 * Bytes));
        // cp already stands w words past the row's start, so toSkew is only the remainder. It may
        // be negative: with w = 100 and toSkew = -200 the next row starts 100 words before this
        // one, which fills the raster upwards.
        cp += toSkew;
        pp += size_t(fromSkew) * step;
    }
}

template <int Bytes, Alpha A>
void putSeparate(uint32_t *cp, uint32_t w, uint32_t h, int32_t fromSkew, int32_t toSkew,
                 const uint8_t *r, const uint8_t *g, const uint8_t *b, const uint8_t *a)
{
    // Each plane holds one sample per pixel, so the skew is scaled by the sample size alone, not
    // by the sample count as in putContig.
    const size_t skip = size_t(fromSkew) * Bytes;
    for (; h > 0; h--) {
#pragma GCC unroll 8
        for (uint32_t x = 0; x < w; x++) {
            size_t o = size_t(x) * Bytes;
            *cp++ = pixel<A>(sampleAt<Bytes>(r + o), sampleAt<Bytes>(g + o), sampleAt<Bytes>(b + o),
                             A == kNoAlpha ? 255 : sampleAt<Bytes>(a + o));
        }
        // The plane pointers stay at the row start while pixels are drawn, so the step covers the
        // row and its skew: w = 100, fromSkew = 28 and 2 bytes give 256.
        size_t row = size_t(w) * Bytes + skip;
        r += row;
        g += row;
        b += row;
        // Without alpha the pointer is neither read nor advanced, so it need not point at a plane.
        if (A != kNoAlpha)
            a += row;
        cp += toSkew;
    }
}

}  // namespace

// Wraps the template in a plain function of the ContigPackRoutine shape, which the picker can
// return as a pointer. The unnamed arguments are there only to match that signature.
#define CONTIG_RGB(name, bytes, alpha)                                                             \
    void name(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,            \
              int32_t fromSkew, int32_t toSkew, unsigned char *pp)                                 \
    {                                                                                              \
        putContig<bytes, alpha>(img, cp, w, h, fromSkew, toSkew, pp);                              \
    }
#define SEPARATE_RGB(name, bytes, alpha)                                                           \
    void name(RGBAImage *, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,               \
              int32_t fromSkew, int32_t toSkew, unsigned char *r, unsigned char *g,                \
              unsigned char *b, unsigned char *a)                                                  \
    {                                                                                              \
        putSeparate<bytes, alpha>(cp, w, h, fromSkew, toSkew, r, g, b, a);                         \
    }

CONTIG_RGB(putRGBcontig8bittile, 1, kNoAlpha)
CONTIG_RGB(putRGBAAcontig8bittile, 1, kAssociated)
CONTIG_RGB(putRGBUAcontig8bittile, 1, kUnassociated)
CONTIG_RGB(putRGBcontig16bittile, 2, kNoAlpha)
CONTIG_RGB(putRGBAAcontig16bittile, 2, kAssociated)
CONTIG_RGB(putRGBUAcontig16bittile, 2, kUnassociated)
SEPARATE_RGB(putRGBseparate8bittile, 1, kNoAlpha)
SEPARATE_RGB(putRGBAAseparate8bittile, 1, kAssociated)
SEPARATE_RGB(putRGBUAseparate8bittile, 1, kUnassociated)
SEPARATE_RGB(putRGBseparate16bittile, 2, kNoAlpha)
SEPARATE_RGB(putRGBAAseparate16bittile, 2, kAssociated)
SEPARATE_RGB(putRGBUAseparate16bittile, 2, kUnassociated)
#undef CONTIG_RGB
#undef SEPARATE_RGB

void putRGBcontig8bitCMYKtile(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w,
                              uint32_t h, int32_t fromSkew, int32_t toSkew, unsigned char *pp)
{
    const size_t step = img->sampleCount;
    for (; h > 0; h--) {
        for (uint32_t x = 0; x < w; x++, pp += step) {
            // Inks are inverted to light, and black scales all three channels. C = 55 and K = 155
            // give 200 * 100 / 255 = 78; this division truncates, unlike the rounding in pixel().
            uint32_t k = 255u - pp[3];
            *cp++ = packRGBA((255u - pp[0]) * k / 255, (255u - pp[1]) * k / 255,
                             (255u - pp[2]) * k / 255, 255);
        }
        cp += toSkew;
        pp += size_t(fromSkew) * step;
    }
}

void putcontig8bitCIELab(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                         int32_t fromSkew, int32_t toSkew, unsigned char *pp)
{
    for (; h > 0; h--) {
        for (uint32_t x = 0; x < w; x++, pp += 3) {
            float X, Y, Z;
            uint32_t r, g, b;
            // L* is an unsigned byte but a* and b* are signed, so byte 246 has to become -10
            // before the conversion. labState must have been prepared, which pickContigPacker does
            // before it returns this packer.
            TIFFCIELabToXYZ(img->labState, pp[0], int8_t(pp[1]), int8_t(pp[2]), &X, &Y, &Z);
            TIFFXYZToRGB(img->labState, X, Y, Z, &r, &g, &b);
            *cp++ = packRGBA(r, g, b, 255);
        }
        cp += toSkew;
        pp += size_t(fromSkew) * 3;
    }
}

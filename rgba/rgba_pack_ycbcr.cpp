/*
 * rgba_pack_ycbcr.cpp - packers for 8-bit YCbCr.  Contiguous data comes in
 * blocks of hs x vs luma samples followed by one Cb and one Cr byte; every
 * luma sample of a block is converted with the block's chroma.  Whole
 * blocks are drawn in vector lanes where the host has SSE2 and the
 * conversion terms fit in 16 bits (as they do for any sane reference
 * values); one general routine draws the rest, clipping the last block
 * column and the last band.  Both give the pixels of TIFFYCbCrtoRGB.
 */
#include "rgba/rgba_internal.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* The chroma terms of one block, looked up once for all its luma samples;
 * the same arithmetic as TIFFYCbCrtoRGB.  Its clamping table maps every sum
 * to the sum limited to 0..255, so the limit is computed directly: no
 * table load and no branch on the hot path. */
struct Chroma {
    const int32_t *luma;
    int64_t red, green, blue;

    Chroma(const YCbCrToRGBState *s, uint8_t cb, uint8_t cr)
        : luma(s->lumaTable), red(s->crToRed[cr]),
          green((int64_t(s->cbToGreen[cb]) + s->crToGreen[cr]) >> 16), blue(s->cbToBlue[cb])
    {}
    static uint32_t clamp(int64_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }
    uint32_t pixel(uint8_t y) const
    {
        int64_t base = luma[y];
        return packRGBA(clamp(base + red), clamp(base + green), clamp(base + blue), 255);
    }
};

/* Draws `rows` x `cols` pixels of one block. */
template <uint32_t HS>
inline void drawBlock(const Chroma &c, uint32_t *out, int64_t rowStep, const uint8_t *luma,
                      uint32_t cols, uint32_t rows)
{
    for (uint32_t k = 0; k < rows; k++, out += rowStep, luma += HS)
        for (uint32_t j = 0; j < cols; j++)
            out[j] = c.pixel(luma[j]);
}

#if defined(__SSE2__)
/* Whether drawWholeBlock gives the exact pixels for these tables: when
 * every term fits in 16 bits, a saturating 16-bit sum of a luma and a
 * chroma term clamps to 0..255 exactly as the wide sum does. */
bool wholeBlocksExact(const YCbCrToRGBState *s)
{
    auto narrow = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    int64_t cbLow = INT64_MAX, cbHigh = INT64_MIN, crLow = INT64_MAX, crHigh = INT64_MIN;
    for (int i = 0; i < 256; i++) {
        if (!narrow(s->lumaTable[i]) || !narrow(s->crToRed[i]) || !narrow(s->cbToBlue[i]))
            return false;
        cbLow = std::min<int64_t>(cbLow, s->cbToGreen[i]);
        cbHigh = std::max<int64_t>(cbHigh, s->cbToGreen[i]);
        crLow = std::min<int64_t>(crLow, s->crToGreen[i]);
        crHigh = std::max<int64_t>(crHigh, s->crToGreen[i]);
    }
    return narrow((cbLow + crLow) >> 16) && narrow((cbHigh + crHigh) >> 16);
}

/* Two pixels of one block as R, G, B, A lanes of 16 bits: each luma term
 * spread over its pixel's lanes, plus the chroma terms, saturating. */
inline __m128i twoPixels(const int32_t *luma, uint8_t y0, uint8_t y1, __m128i chroma)
{
    constexpr uint64_t kSpread = 0x0001000100010001;
    __m128i base = _mm_set_epi64x(int64_t(uint16_t(luma[y1]) * kSpread),
                                  int64_t(uint16_t(luma[y0]) * kSpread));
    return _mm_adds_epi16(base, chroma);
}

/* A whole block in vector lanes, four or fewer pixels a row at once. */
template <uint32_t HS, uint32_t VS>
inline void drawWholeBlock(const Chroma &c, uint32_t *out, int64_t rowStep, const uint8_t *luma)
{
    const uint64_t terms = uint64_t(uint16_t(c.red)) | uint64_t(uint16_t(c.green)) << 16 |
        uint64_t(uint16_t(c.blue)) << 32;
    const __m128i chroma = _mm_set1_epi64x(int64_t(terms));
    const __m128i opaque = _mm_set1_epi32(int32_t(0xff000000));
    for (uint32_t k = 0; k < VS; k++, out += rowStep, luma += HS) {
        __m128i lo = twoPixels(c.luma, luma[0], luma[HS > 1 ? 1 : 0], chroma);
        __m128i hi = HS == 4 ? twoPixels(c.luma, luma[HS - 2], luma[HS - 1], chroma) : lo;
        __m128i px = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
        if (HS == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), px);
        else if (HS == 2)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), px);
        else
            *out = uint32_t(_mm_cvtsi128_si32(px));
    }
}
#else
bool wholeBlocksExact(const YCbCrToRGBState *) { return true; }

template <uint32_t HS, uint32_t VS>
inline void drawWholeBlock(const Chroma &c, uint32_t *out, int64_t rowStep, const uint8_t *luma)
{
    drawBlock<HS>(c, out, rowStep, luma, HS, VS);
}
#endif

template <uint32_t HS, uint32_t VS>
void putBlocks(RGBAImage *img, uint32_t *cp, uint32_t w, uint32_t h, int32_t fromSkew,
               int32_t toSkew, const uint8_t *pp)
{
    constexpr uint32_t blockBytes = HS * VS + 2;
    const YCbCrToRGBState *s = img->ycbcrState;
    const int64_t rowStep = int64_t(w) + toSkew;  // raster words from one row to the next
    const uint32_t skip = skipBlocks(w, uint32_t(fromSkew), HS) * blockBytes;
    const uint32_t wholeWidth = w - w % HS;
    const bool whole = wholeBlocksExact(s);
    for (; h > 0;) {
        uint32_t rows = h < VS ? h : VS;
        uint32_t x = 0;
        if (rows == VS && whole)
            for (; x < wholeWidth; x += HS, pp += blockBytes)
                drawWholeBlock<HS, VS>(Chroma(s, pp[HS * VS], pp[HS * VS + 1]), cp + x, rowStep,
                                       pp);
        for (; x < w; x += HS, pp += blockBytes) {
            uint32_t cols = w - x < HS ? w - x : HS;
            drawBlock<HS>(Chroma(s, pp[HS * VS], pp[HS * VS + 1]), cp + x, rowStep, pp, cols, rows);
        }
        pp += skip;
        cp += VS * rowStep;
        h -= rows;
    }
}

}  // namespace

#define YCBCR_PACKER(name, hs, vs)                                                                 \
    void name(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,            \
              int32_t fromSkew, int32_t toSkew, unsigned char *pp)                                 \
    {                                                                                              \
        putBlocks<hs, vs>(img, cp, w, h, fromSkew, toSkew, pp);                                    \
    }

YCBCR_PACKER(putcontig8bitYCbCr44tile, 4, 4)
YCBCR_PACKER(putcontig8bitYCbCr42tile, 4, 2)
YCBCR_PACKER(putcontig8bitYCbCr41tile, 4, 1)
YCBCR_PACKER(putcontig8bitYCbCr22tile, 2, 2)
YCBCR_PACKER(putcontig8bitYCbCr21tile, 2, 1)
YCBCR_PACKER(putcontig8bitYCbCr12tile, 1, 2)
YCBCR_PACKER(putcontig8bitYCbCr11tile, 1, 1)
#undef YCBCR_PACKER

void putseparate8bitYCbCr11tile(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w,
                                uint32_t h, int32_t fromSkew, int32_t toSkew, unsigned char *y,
                                unsigned char *cb, unsigned char *cr, unsigned char *)
{
    for (; h > 0; h--) {
        for (uint32_t x = 0; x < w; x++)
            *cp++ = Chroma(img->ycbcrState, *cb++, *cr++).pixel(*y++);
        y += fromSkew;
        cb += fromSkew;
        cr += fromSkew;
        cp += toSkew;
    }
}

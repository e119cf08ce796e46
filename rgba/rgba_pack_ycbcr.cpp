/*
 * rgba_pack_ycbcr.cpp - packers for 8-bit YCbCr.  Contiguous data comes in
 * blocks of hs x vs luma samples followed by one Cb and one Cr byte; every
 * luma sample of a block is converted with the block's chroma.  One general
 * routine draws any block shape, clipping the last block column and the
 * last band; whole-block images take the same path with the clips unused.
 */
#include "rgba/rgba_internal.h"

namespace {

inline uint32_t ycbcrPixel(YCbCrToRGBState *s, uint32_t y, int32_t cb, int32_t cr)
{
    uint32_t r, g, b;
    TIFFYCbCrtoRGB(s, y, cb, cr, &r, &g, &b);
    return packRGBA(r, g, b, 255);
}

template <uint32_t HS, uint32_t VS>
void putBlocks(RGBAImage *img, uint32_t *cp, uint32_t w, uint32_t h, int32_t fromSkew,
               int32_t toSkew, const uint8_t *pp)
{
    constexpr uint32_t blockBytes = HS * VS + 2;
    YCbCrToRGBState *s = img->ycbcrState;
    const int64_t rowStep = int64_t(w) + toSkew;  // raster words from one row to the next
    const uint32_t skip = skipBlocks(w, uint32_t(fromSkew), HS) * blockBytes;
    for (; h > 0;) {
        uint32_t rows = h < VS ? h : VS;
        for (uint32_t x = 0; x < w; x += HS, pp += blockBytes) {
            uint32_t cols = w - x < HS ? w - x : HS;
            int32_t cb = pp[HS * VS], cr = pp[HS * VS + 1];
            for (uint32_t k = 0; k < rows; k++) {
                uint32_t *row = cp + k * rowStep + x;
                for (uint32_t j = 0; j < cols; j++) row[j] = ycbcrPixel(s, pp[k * HS + j], cb, cr);
            }
        }
        pp += skip;
        cp += VS * rowStep;
        h -= rows;
    }
}

}  // namespace

#define YCBCR_PACKER(name, hs, vs)                                                               \
    void name(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,          \
              int32_t fromSkew, int32_t toSkew, unsigned char *pp)                               \
    {                                                                                            \
        putBlocks<hs, vs>(img, cp, w, h, fromSkew, toSkew, pp);                                  \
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
        for (uint32_t x = 0; x < w; x++) *cp++ = ycbcrPixel(img->ycbcrState, *y++, *cb++, *cr++);
        y += fromSkew;
        cb += fromSkew;
        cr += fromSkew;
        cp += toSkew;
    }
}

/*
 * rgba_pack_ycbcr.cpp - packers for 8-bit YCbCr.  Contiguous data comes in
 * blocks of hs x vs luma samples followed by one Cb and one Cr byte; every
 * luma sample of a block is converted with the block's chroma.  One general
 * routine draws any block shape, clipping the last block column and the
 * last band; whole-block images take the same path with the clips unused.
 */
#include "rgba/rgba_internal.h"

namespace {

/* The chroma terms of one block, looked up once for all its luma samples;
 * the same arithmetic as TIFFYCbCrtoRGB. */
struct Chroma {
    const YCbCrToRGBState *s;
    int64_t red, green, blue;

    Chroma(const YCbCrToRGBState *state, uint8_t cb, uint8_t cr)
        : s(state), red(state->crToRed[cr]),
          green((int64_t(state->cbToGreen[cb]) + state->crToGreen[cr]) >> 16),
          blue(state->cbToBlue[cb])
    {}
    uint32_t clamp(int64_t v) const { return v < -256 ? 0 : v > 767 ? 255 : s->clampTable[v]; }
    uint32_t pixel(uint8_t y) const
    {
        int64_t base = s->lumaTable[y];
        return packRGBA(clamp(base + red), clamp(base + green), clamp(base + blue), 255);
    }
};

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
            const Chroma c(s, pp[HS * VS], pp[HS * VS + 1]);
            for (uint32_t k = 0; k < rows; k++) {
                uint32_t *row = cp + k * rowStep + x;
                for (uint32_t j = 0; j < cols; j++)
                    row[j] = c.pixel(pp[k * HS + j]);
            }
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

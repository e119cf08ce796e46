/*
 * rgba_pick.cpp - chooses the packer for a studied image (colour model,
 * bits, alpha kind, subsampling) and runs the preparation it needs.  An
 * unsupported combination, or a failed preparation, leaves no packer.
 */
#include "rgba/rgba_internal.h"

namespace {

// Any other depth gives null, which means no packer. A caller can also pass null for a depth its
// colour model does not support, as the palette case does for 16 bits.
ContigPackRoutine byBits(uint16_t bits, ContigPackRoutine p1, ContigPackRoutine p2,
                         ContigPackRoutine p4, ContigPackRoutine p8, ContigPackRoutine p16)
{
    switch (bits) {
    case 1:
        return p1;
    case 2:
        return p2;
    case 4:
        return p4;
    case 8:
        return p8;
    case 16:
        return p16;
    default:
        return nullptr;
    }
}

// Any alpha kind other than the two named falls to the plain packer, which draws opaque pixels and
// steps over extra samples.
template <class P> P byAlpha(int alpha, P associated, P unassociated, P none)
{
    return alpha == EXTRA_SAMPLES_ASSOC_ALPHA  ? associated
        : alpha == EXTRA_SAMPLES_UNASSOC_ALPHA ? unassociated
                                               : none;
}

ContigPackRoutine ycbcrPacker(RGBAImage *img)
{
    // These stand if the lookup leaves them untouched, so 2 x 2 is the fallback.
    uint16_t hs = 2, vs = 2;
    TIFFGetFieldDefaulted(img->handle, TAG_YCBCR_SUBSAMPLING, &hs, &vs);
    // Packs both factors into one case label, horizontal in the high digit: 4 across and 2 down is
    // 0x42. Pairs without a packer, such as 2 across and 4 down, end in the default and give null.
    switch ((hs << 4) | vs) {
    case 0x44:
        return putcontig8bitYCbCr44tile;
    case 0x42:
        return putcontig8bitYCbCr42tile;
    case 0x41:
        return putcontig8bitYCbCr41tile;
    case 0x22:
        return putcontig8bitYCbCr22tile;
    case 0x21:
        return putcontig8bitYCbCr21tile;
    case 0x12:
        return putcontig8bitYCbCr12tile;
    case 0x11:
        return putcontig8bitYCbCr11tile;
    default:
        return nullptr;
    }
}

}  // namespace

// The preparation must succeed before a packer is returned, because the packers read the tables
// and conversion states in img without checking them. Null tells the caller that this image cannot
// be drawn.
ContigPackRoutine pickContigPacker(RGBAImage *img)
{
    switch (img->colourModel) {
    case PHOTOMETRIC_MIN_IS_WHITE:
    case PHOTOMETRIC_MIN_IS_BLACK:
        // Kept on purpose: grey is drawn opaque, an alpha sample is stepped over.
        if (!buildMap(img))
            return nullptr;
        return byBits(img->sampleBits, put1bitbwtile, put2bitbwtile, put4bitbwtile, putgreytile,
                      put16bitbwtile);
    case PHOTOMETRIC_RGB:
        // RGB samples are packed straight from the source, so this case needs no table or
        // conversion state.
        if (img->sampleBits == 8)
            return byAlpha<ContigPackRoutine>(img->alphaKind, putRGBAAcontig8bittile,
                                              putRGBUAcontig8bittile, putRGBcontig8bittile);
        if (img->sampleBits == 16)
            return byAlpha<ContigPackRoutine>(img->alphaKind, putRGBAAcontig16bittile,
                                              putRGBUAcontig16bittile, putRGBcontig16bittile);
        return nullptr;
    case PHOTOMETRIC_PALETTE:
        if (!buildMap(img))
            return nullptr;
        return byBits(img->sampleBits, put1bitcmaptile, put2bitcmaptile, put4bitcmaptile,
                      put8bitcmaptile, nullptr);
    case PHOTOMETRIC_SEPARATED:
        // buildMap is called before the depth is tested, so it runs even for a depth that is then
        // refused. The CMYK packer itself reads neither the grey nor the palette table.
        if (!buildMap(img) || img->sampleBits != 8)
            return nullptr;
        return putRGBcontig8bitCMYKtile;
    case PHOTOMETRIC_YCBCR: {
        // The block packers read the packed layout, which only contiguous
        // planes have (a single separate plane is sized row by row).
        uint16_t planar = PLANAR_CONFIGURATION_CONTIG;
        TIFFGetFieldDefaulted(img->handle, TAG_PLANAR_CONFIGURATION, &planar);
        // The order matters: the conversion is set up only once depth and layout have passed.
        // putBlocks then relies on img->ycbcrState.
        if (img->sampleBits != 8 || planar != PLANAR_CONFIGURATION_CONTIG ||
            !initYCbCrConversion(img))
            return nullptr;
        // May still return null for an unsupported subsampling, by which time the conversion has
        // already been set up.
        return ycbcrPacker(img);
    }
    case PHOTOMETRIC_CIELAB:
        // The packer reads L*, a* and b* of every pixel.
        if (img->sampleCount < 3 || img->sampleBits != 8 || !initCIELabConversion(img))
            return nullptr;
        return putcontig8bitCIELab;
    default:
        return nullptr;
    }
}

// Only RGB and YCbCr have packers for separate planes; every other colour model gives null here,
// even those pickContigPacker accepts.
SeparatePackRoutine pickSeparatePacker(RGBAImage *img)
{
    switch (img->colourModel) {
    case PHOTOMETRIC_RGB:
        if (img->sampleBits == 8)
            return byAlpha<SeparatePackRoutine>(img->alphaKind, putRGBAAseparate8bittile,
                                                putRGBUAseparate8bittile, putRGBseparate8bittile);
        if (img->sampleBits == 16)
            return byAlpha<SeparatePackRoutine>(img->alphaKind, putRGBAAseparate16bittile,
                                                putRGBUAseparate16bittile, putRGBseparate16bittile);
        return nullptr;
    case PHOTOMETRIC_YCBCR:
        // Exactly three samples are required because the packer takes one plane each for Y, Cb and
        // Cr and ignores the fourth pointer.
        if (img->sampleBits != 8 || img->sampleCount != 3 || !initYCbCrConversion(img))
            return nullptr;
        {
            uint16_t hs = 2, vs = 2;
            TIFFGetFieldDefaulted(img->handle, TAG_YCBCR_SUBSAMPLING, &hs, &vs);
            // The separate packer advances the chroma pointers once per pixel, so the chroma
            // planes must be as large as the luma plane. The 2 x 2 fallback is therefore refused.
            return (hs == 1 && vs == 1) ? putseparate8bitYCbCr11tile : nullptr;
        }
    default:
        return nullptr;
    }
}

/*
 * rgba_internal.h - what the renderer's files share: the gather routines,
 * the packers, the preparations that build their tables, and the flip flags
 * of the orientation logic.  The image is read through the public interface
 * only; the two facts it lacks (is the decoder configured, how long are the
 * stored colour maps) come from handle_query.h, never from the handle.
 */
#ifndef RASTKIT_RGBA_INTERNAL_H
#define RASTKIT_RGBA_INTERNAL_H

#include "rastkit.h"
#include "core/handle_query.h"
#include "core/size_math.h"

#include <string.h>

enum { REVERSE_ROWS = 1, REVERSE_COLUMNS = 2 };

int setorientation(RGBAImage *img);

int gtStripContig(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h);
int gtStripSeparate(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h);
int gtTileContig(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h);
int gtTileSeparate(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h);

int buildMap(RGBAImage *img);
int initYCbCrConversion(RGBAImage *img);
int initCIELabConversion(RGBAImage *img);

/* Packer choice for a studied image; null when no packer fits. */
ContigPackRoutine pickContigPacker(RGBAImage *img);
SeparatePackRoutine pickSeparatePacker(RGBAImage *img);

/* The packers, by name. */
#define RK_CONTIG_PACKER(name)                                                                     \
    void name(RGBAImage *, uint32_t *, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,   \
              unsigned char *);
#define RK_SEPARATE_PACKER(name)                                                                   \
    void name(RGBAImage *, uint32_t *, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,   \
              unsigned char *, unsigned char *, unsigned char *, unsigned char *);
RK_CONTIG_PACKER(put1bitbwtile)
RK_CONTIG_PACKER(put2bitbwtile)
RK_CONTIG_PACKER(put4bitbwtile)
RK_CONTIG_PACKER(putgreytile)
RK_CONTIG_PACKER(put16bitbwtile)
RK_CONTIG_PACKER(put1bitcmaptile)
RK_CONTIG_PACKER(put2bitcmaptile)
RK_CONTIG_PACKER(put4bitcmaptile)
RK_CONTIG_PACKER(put8bitcmaptile)
RK_CONTIG_PACKER(putRGBcontig8bittile)
RK_CONTIG_PACKER(putRGBAAcontig8bittile)
RK_CONTIG_PACKER(putRGBUAcontig8bittile)
RK_CONTIG_PACKER(putRGBcontig16bittile)
RK_CONTIG_PACKER(putRGBAAcontig16bittile)
RK_CONTIG_PACKER(putRGBUAcontig16bittile)
RK_CONTIG_PACKER(putRGBcontig8bitCMYKtile)
RK_CONTIG_PACKER(putcontig8bitCIELab)
RK_CONTIG_PACKER(putcontig8bitYCbCr44tile)
RK_CONTIG_PACKER(putcontig8bitYCbCr42tile)
RK_CONTIG_PACKER(putcontig8bitYCbCr41tile)
RK_CONTIG_PACKER(putcontig8bitYCbCr22tile)
RK_CONTIG_PACKER(putcontig8bitYCbCr21tile)
RK_CONTIG_PACKER(putcontig8bitYCbCr12tile)
RK_CONTIG_PACKER(putcontig8bitYCbCr11tile)
RK_SEPARATE_PACKER(putRGBseparate8bittile)
RK_SEPARATE_PACKER(putRGBAAseparate8bittile)
RK_SEPARATE_PACKER(putRGBUAseparate8bittile)
RK_SEPARATE_PACKER(putRGBseparate16bittile)
RK_SEPARATE_PACKER(putRGBAAseparate16bittile)
RK_SEPARATE_PACKER(putRGBUAseparate16bittile)
RK_SEPARATE_PACKER(putseparate8bitYCbCr11tile)
#undef RK_CONTIG_PACKER
#undef RK_SEPARATE_PACKER

/* Pixel words. */
inline uint32_t packRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

/* Source bytes to skip after a row: `skew` undrawn pixels of `unitBytes`
 * bytes each, or, for data in blocks of `perBlock` pixels, the blocks of
 * the row not yet consumed (a partly drawn block counts as consumed). */
inline uint32_t skipBlocks(uint32_t w, uint32_t skew, uint32_t perBlock)
{
    return howmany32(w + skew, perBlock) - howmany32(w, perBlock);
}

#endif /* RASTKIT_RGBA_INTERNAL_H */

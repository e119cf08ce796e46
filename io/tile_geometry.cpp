/*
 * tile_geometry.cpp - the arithmetic of tiled images: which tile holds a
 * pixel, whether a pixel lies inside the image, how many tiles there are,
 * the decoded sizes of a tile row and a tile, and the default tile size.
 *
 * A tile dimension of 0xFFFFFFFF stands for the whole image extent when
 * tiles are counted or located; a dimension of 0 means "not tiled" and
 * gives sizes and counts of 0 without a report.
 */
#include "io/geometry.h"
#include "core/report.h"

namespace {

/* Tile extents with 0xFFFFFFFF replaced by the image extent. */
struct TileExtent {
    uint32_t dx, dy, dz;
    // A zero extent would be a divisor in howmany32 and in the coordinate divisions, so
    // TIFFComputeTile and TIFFNumberOfTiles test this before any arithmetic. It is also true for
    // an all-ones tile dimension when the image extent it stands for is 0.
    bool empty() const { return dx == 0 || dy == 0 || dz == 0; }
};

TileExtent tileExtent(const DirValues &d)
{
    return {d.tileWidth == UINT32_MAX ? d.imageWidth : d.tileWidth,
            d.tileLength == UINT32_MAX ? d.imageLength : d.tileLength,
            d.tileDepth == UINT32_MAX ? d.imageDepth : d.tileDepth};
}

bool reportOutOfRange(TIFFHandle *handle, const char *format, uint32_t value, uint32_t max)
{
    return rk::reportError(handle, handle->fileName, format, (unsigned long)value,
                           (unsigned long)max);
}

// Values that are 0 or negative when read as signed, so also those above INT32_MAX, become 256.
// Others go up to the next multiple of 16: 100 becomes 112, and 256 stays as it is.
uint32_t roundTileDimension(uint32_t value)
{
    if ((int32_t)value <= 0)
        value = 256;
    return (value & 0xF) != 0 ? roundup32(value, 16) : value;
}

}  // namespace

extern "C" {

// Tiles are numbered along a row, then down the rows, then through the depth slices, and for
// separate planes one whole set per sample. A 100x100 image of depth 1 with 32x32 tiles has 4
// across and 4 down, so x=40, y=70 lies in tile 4*2 + 1 = 9, and in separate planes sample 1 adds
// 16 to give 25. The coordinates are not range-checked here; TIFFWriteTile calls TIFFCheckTile
// first.
uint32_t TIFFComputeTile(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z, uint16_t sample)
{
    const DirValues &d = handle->dir;
    TileExtent t = tileExtent(d);
    if (d.imageDepth == 1)
        z = 0;
    if (t.empty())
        return 1;
    uint32_t xpt = howmany32(d.imageWidth, t.dx);
    uint32_t ypt = howmany32(d.imageLength, t.dy);
    uint32_t zpt = howmany32(d.imageDepth, t.dz);
    uint32_t tile = xpt * ypt * (z / t.dz) + xpt * (y / t.dy) + x / t.dx;
    if (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE)
        tile += xpt * ypt * zpt * sample;
    return tile;
}

int TIFFCheckTile(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z, uint16_t sample)
{
    const DirValues &d = handle->dir;
    if (x >= d.imageWidth)
        return reportOutOfRange(handle, "%lu: Col out of range, max %lu", x, d.imageWidth - 1);
    if (y >= d.imageLength)
        return reportOutOfRange(handle, "%lu: Row out of range, max %lu", y, d.imageLength - 1);
    if (z >= d.imageDepth)
        return reportOutOfRange(handle, "%lu: Depth out of range, max %lu", z, d.imageDepth - 1);
    // In contiguous data one tile holds all samples of a pixel, so the sample number is then
    // neither checked here nor used by TIFFComputeTile.
    if (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE && sample >= d.samplesPerPixel)
        return reportOutOfRange(handle, "%lu: Sample out of range, max %lu", sample,
                                d.samplesPerPixel - 1u);
    return 1;
}

uint32_t TIFFNumberOfTiles(TIFFHandle *handle)
{
    static const char label[] = "TIFFNumberOfTiles";
    const DirValues &d = handle->dir;
    TileExtent t = tileExtent(d);
    if (t.empty())
        return 0;
    // Partial tiles at the right and bottom edges count as whole ones: 100x100 pixels in 32x32
    // tiles give 4 * 4 = 16, and three separate planes give 48.
    uint32_t tiles = rk::multiply32(handle,
                                    rk::multiply32(handle, howmany32(d.imageWidth, t.dx),
                                                   howmany32(d.imageLength, t.dy), label),
                                    howmany32(d.imageDepth, t.dz), label);
    if (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE)
        tiles = rk::multiply32(handle, tiles, d.samplesPerPixel, label);
    return tiles;
}

int32_t TIFFTileRowSize(TIFFHandle *handle)
{
    static const char label[] = "TIFFTileRowSize";
    const DirValues &d = handle->dir;
    if (d.tileLength == 0 || d.tileWidth == 0)
        return 0;
    // Uses tileWidth as stored, without the all-ones replacement that tile counting applies. The
    // sum is kept in bits until the end so that only the full row is rounded up: 1 bit by 20
    // pixels is 3 bytes, and 8 bits by 32 pixels by 3 contiguous samples is 96.
    uint32_t bits = rk::multiply32(handle, d.bitsPerSample, d.tileWidth, label);
    if (d.planarConfig == PLANAR_CONFIGURATION_CONTIG)
        bits = rk::multiply32(handle, bits, d.samplesPerPixel, label);
    return sizeResult(handle, howmany8(bits), label);
}

int32_t TIFFVTileSize(TIFFHandle *handle, uint32_t rows)
{
    static const char label[] = "TIFFVTileSize";
    const DirValues &d = handle->dir;
    if (d.tileLength == 0 || d.tileWidth == 0 || d.tileDepth == 0)
        return 0;
    uint32_t size;
    // Packed YCbCr shares chroma samples between neighbouring pixels, so rows times the plain row
    // size would not give its length. The subsampling block is checked before any size is worked
    // out from it.
    if (isPackedYCbCr(handle)) {
        if (!checkSubsamplingBlock(handle))
            return 0;
        size = packedYCbCrSize(handle, rows, packedLumaRowBytes(handle, d.tileWidth, label), label);
    } else {
        size = rk::multiply32(handle, rows, (uint32_t)TIFFTileRowSize(handle), label);
    }
    return sizeResult(handle, rk::multiply32(handle, size, d.tileDepth, label), label);
}

int32_t TIFFTileSize(TIFFHandle *handle) { return TIFFVTileSize(handle, handle->dir.tileLength); }

// The method installed in the handle decides, so the result need not be the plain rounding of
// _TIFFDefaultTileSize.
void TIFFDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length)
{
    handle->defaultTileSize(handle, width, length);
}

void _TIFFDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length)
{
    *width = roundTileDimension(*width);
    *length = roundTileDimension(*length);
}

}  // extern "C"

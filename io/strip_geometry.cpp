/*
 * strip_geometry.cpp - the arithmetic of strip images: which strip holds a
 * row, how many strips there are, and the decoded sizes of a scanline and a
 * strip (including the packed layout of subsampled YCbCr), plus the default
 * rule for rows per strip.
 *
 * Every product goes through the checked helpers; a size that cannot be
 * computed is 0 after one report.  Nothing in the handle is changed.
 *
 * Strips per plane come from the strip arrays once they exist; before the
 * first write of a new directory they follow from the directory values by
 * the same rule the first write sets them up with.
 */
#include "io/geometry.h"
#include "core/report.h"

namespace {
// Shared by the old and new scanline variants too, so their overflow reports also carry this name.
const char kScanlineLabel[] = "TIFFScanlineSize";
}

// The horizontal factor must not be 0; both callers test it first. A width of 101 with a factor of
// 2 and 8-bit samples rounds up to 102 samples, hence 102 bytes.
uint32_t packedLumaRowBytes(TIFFHandle *handle, uint32_t width, const char *label)
{
    uint32_t w = roundup32(width, handle->dir.ycbcrSubsampling[0]);
    return howmany8(rk::multiply32(handle, w, handle->dir.bitsPerSample, label));
}

// For 5 rows of 102 luma bytes with 2 x 2 blocks, the rows round up to 6, giving 612 luma bytes.
// Dividing by the block size of 4 gives 153 bytes per chroma component, so the total is 612 + 306
// = 918.
uint32_t packedYCbCrSize(TIFFHandle *handle, uint32_t rows, uint32_t rowBytes, const char *label)
{
    const DirValues &d = handle->dir;
    uint32_t block = (uint32_t)d.ycbcrSubsampling[0] * d.ycbcrSubsampling[1];
    uint32_t t = rk::multiply32(handle, roundup32(rows, d.ycbcrSubsampling[1]), rowBytes, label);
    return rk::add32(handle, t, rk::multiply32(handle, 2, t / block, label), label);
}

// The one-per-plane case also needs the tile size or RowsPerStrip field to be set; otherwise the
// count comes from the geometry even at length 0.
uint32_t layoutStripCount(TIFFHandle *handle)
{
    const DirValues &d = handle->dir;
    // An image whose length is still 0 starts with one strip per plane.
    if (isTiled(handle))
        return fieldIsSet(handle, FIELDBIT_TILE_SIZE) && d.imageLength == 0
            ? d.samplesPerPixel
            : TIFFNumberOfTiles(handle);
    return fieldIsSet(handle, FIELDBIT_ROWS_PER_STRIP) && d.imageLength == 0
        ? d.samplesPerPixel
        : TIFFNumberOfStrips(handle);
}

// With separate planes, 12 strips of 3 samples give 4 per plane. The test for 0 samples avoids a
// division by zero and returns the count unchanged.
uint32_t stripsPerPlane(const TIFFHandle *handle, uint32_t count)
{
    const DirValues &d = handle->dir;
    return d.planarConfig == PLANAR_CONFIGURATION_SEPARATE && d.samplesPerPixel != 0
        ? count / d.samplesPerPixel
        : count;
}

extern "C" {

// The row is not compared with ImageLength, so the result can lie beyond the last strip. Errors
// return 0, which is also a valid strip number.
uint32_t TIFFComputeStrip(TIFFHandle *handle, uint32_t row, uint16_t sample)
{
    const DirValues &d = handle->dir;
    if (d.rowsPerStrip == 0)
        return rk::reportError(handle, handle->fileName, "Invalid RowsPerStrip 0");
    uint32_t strip = row / d.rowsPerStrip;
    if (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE) {
        if (sample >= d.samplesPerPixel)
            return rk::reportError(handle, handle->fileName, "%lu: Sample out of range, max %lu",
                                   (unsigned long)sample, (unsigned long)d.samplesPerPixel);
        // The stored stripsPerImage is used only once the arrays exist. Strips are numbered plane
        // by plane: with 16 rows per strip and 4 strips per plane, row 40 of sample 1 is in strip
        // 2 + 4 = 6.
        const uint32_t perPlane = d.stripOffsets != nullptr
            ? d.stripsPerImage
            : stripsPerPlane(handle, layoutStripCount(handle));
        strip += (uint32_t)sample * perPlane;
    }
    return strip;
}

uint32_t TIFFNumberOfStrips(TIFFHandle *handle)
{
    const DirValues &d = handle->dir;
    // UINT32_MAX rows per strip means a single strip, even for length 0. Otherwise a partial strip
    // counts as a whole one: 100 rows at 16 per strip make 7.
    uint32_t strips = d.rowsPerStrip == UINT32_MAX ? 1 : howmany32(d.imageLength, d.rowsPerStrip);
    if (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE)
        strips = rk::multiply32(handle, strips, d.samplesPerPixel, "TIFFNumberOfStrips");
    return strips;
}

int32_t TIFFScanlineSize(TIFFHandle *handle)
{
    const DirValues &d = handle->dir;
    uint32_t size;
    // The vertical factor takes no part in this branch, so only the horizontal one is tested
    // before the division.
    if (isPackedYCbCr(handle)) {
        uint16_t h = d.ycbcrSubsampling[0];
        if (h == 0) {
            reportInvalidSubsampling(handle);
            return 0;
        }
        uint32_t s = packedLumaRowBytes(handle, d.imageWidth, kScanlineLabel);
        size =
            rk::add32(handle, s, rk::multiply32(handle, 2, s / h, kScanlineLabel), kScanlineLabel);
    } else if (d.planarConfig == PLANAR_CONFIGURATION_CONTIG) {
        uint32_t samples = rk::multiply32(handle, d.imageWidth, d.samplesPerPixel, kScanlineLabel);
        // Bits are rounded up to bytes once for the whole row: 10 one-bit pixels of 3 samples take
        // 30 bits, or 4 bytes. The separate-plane branch below measures one plane's row only.
        size = howmany8(rk::multiply32(handle, samples, d.bitsPerSample, kScanlineLabel));
    } else {
        size = howmany8(rk::multiply32(handle, d.imageWidth, d.bitsPerSample, kScanlineLabel));
    }
    return sizeResult(handle, size, kScanlineLabel);
}

// Ignores the packed layout: contiguous YCbCr is sized with all its samples per pixel, as if
// nothing were subsampled.
int32_t TIFFOldScanlineSize(TIFFHandle *handle)
{
    const DirValues &d = handle->dir;
    uint32_t bits = rk::multiply32(handle, d.bitsPerSample, d.imageWidth, kScanlineLabel);
    if (d.planarConfig == PLANAR_CONFIGURATION_CONTIG)
        bits = rk::multiply32(handle, bits, d.samplesPerPixel, kScanlineLabel);
    return sizeResult(handle, howmany8(bits), kScanlineLabel);
}

int32_t TIFFNewScanlineSize(TIFFHandle *handle)
{
    const DirValues &d = handle->dir;
    if (!isPackedYCbCr(handle))
        return TIFFScanlineSize(handle);
    if (!checkSubsamplingBlock(handle))
        return 0;
    uint16_t h = d.ycbcrSubsampling[0], v = d.ycbcrSubsampling[1];
    uint32_t block = (uint32_t)h * v;
    uint32_t blocks = howmany32(d.imageWidth, h);
    // Sizes a whole row of blocks, then divides by v for the share of one scanline. Width 101 with
    // 2 x 2 blocks and 8 bits gives 51 blocks of 6 samples, 306 bytes, so 153 per line.
    uint32_t bits =
        rk::multiply32(handle, rk::multiply32(handle, blocks, block + 2, kScanlineLabel),
                       d.bitsPerSample, kScanlineLabel);
    return sizeResult(handle, rk::add32(handle, bits, 7, kScanlineLabel) / 8 / v, kScanlineLabel);
}

int32_t TIFFRasterScanlineSize(TIFFHandle *handle)
{
    static const char label[] = "TIFFRasterScanlineSize";
    const DirValues &d = handle->dir;
    uint32_t bits = rk::multiply32(handle, d.bitsPerSample, d.imageWidth, label);
    // Covers all samples of a pixel in either layout, but separate planes are rounded to bytes one
    // by one: 10 one-bit pixels of 3 samples take 4 bytes contiguous and 3 x 2 = 6 separate.
    uint32_t size = d.planarConfig == PLANAR_CONFIGURATION_CONTIG
        ? howmany8(rk::multiply32(handle, bits, d.samplesPerPixel, label))
        : rk::multiply32(handle, howmany8(bits), d.samplesPerPixel, label);
    return sizeResult(handle, size, label);
}

int32_t TIFFVStripSize(TIFFHandle *handle, uint32_t rows)
{
    static const char label[] = "TIFFVStripSize";
    const DirValues &d = handle->dir;
    if (rows == UINT32_MAX)
        rows = d.imageLength;
    uint32_t size;
    // Packed blocks span several rows, so this size is computed from whole blocks and not as rows
    // times the scanline size.
    if (isPackedYCbCr(handle)) {
        if (!checkSubsamplingBlock(handle))
            return 0;
        size =
            packedYCbCrSize(handle, rows, packedLumaRowBytes(handle, d.imageWidth, label), label);
    } else {
        size = rk::multiply32(handle, rows, (uint32_t)TIFFScanlineSize(handle), label);
    }
    return sizeResult(handle, size, label);
}

int32_t TIFFStripSize(TIFFHandle *handle)
{
    uint32_t rows = handle->dir.rowsPerStrip;
    // Also turns a RowsPerStrip of UINT32_MAX into the image length.
    if (rows > handle->dir.imageLength)
        rows = handle->dir.imageLength;
    return TIFFVStripSize(handle, rows);
}

int32_t TIFFRawStripSize(TIFFHandle *handle, uint32_t strip)
{
    const DirValues &d = handle->dir;
    /* Missing arrays count as no strips at all. */
    uint32_t strips = d.stripByteCounts != nullptr ? d.stripCount : 0;
    if (strip >= strips) {
        rk::reportError(handle, handle->fileName, "%lu: Strip out of range, max %lu",
                        (unsigned long)strip, (unsigned long)strips);
        return -1;
    }
    const uint64_t stored = d.stripByteCounts[strip];
    // Counts above INT32_MAX become -1, so the test below refuses them together with 0. Failure
    // here is -1, not the 0 used by the computed sizes.
    const int32_t bytes = stored <= uint64_t(INT32_MAX) ? int32_t(stored) : -1;
    if (bytes <= 0) {
        rk::reportError(handle, handle->fileName, "%lu: Invalid strip byte count, strip %lu",
                        (unsigned long)d.stripByteCounts[strip], (unsigned long)strip);
        return -1;
    }
    return bytes;
}

uint32_t TIFFDefaultStripSize(TIFFHandle *handle, uint32_t request)
{
    // The rule is chosen through a function pointer in the handle, so it can differ between
    // handles.
    return handle->defaultStripSize(handle, request);
}

uint32_t _TIFFDefaultStripSize(TIFFHandle *handle, uint32_t request)
{
    // The signed test sends 0 and requests from 0x80000000 up, including UINT32_MAX, to the
    // default.
    if ((int32_t)request > 0)
        return request;
    int32_t scanline = TIFFScanlineSize(handle);
    // Aims at strips of about 8192 bytes: 3000-byte scanlines give 2 rows, and 10000-byte ones
    // give 0, raised to 1. A scanline size of 0 is replaced by 1 to keep the division valid.
    uint32_t rows = 8192 / (uint32_t)(scanline > 0 ? scanline : 1);
    return rows == 0 ? 1 : rows;
}

}  // extern "C"

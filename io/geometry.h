/*
 * geometry.h - helpers shared by the strip and the tile geometry: the test
 * for the packed (subsampled) YCbCr layout and the conversion of a checked
 * unsigned size into the signed 32-bit byte size the interface returns,
 * and the strip layout a directory's first write sets up.
 */
#ifndef RASTKIT_IO_GEOMETRY_H
#define RASTKIT_IO_GEOMETRY_H

#include "core/handle.h"
#include "core/report.h"

/* Contiguous YCbCr that the codec does not upsample is stored in blocks of
 * h x v luma samples followed by one Cb and one Cr sample. */
inline bool isPackedYCbCr(const TIFFHandle *handle)
{
    return handle->dir.planarConfig == PLANAR_CONFIGURATION_CONTIG &&
        handle->dir.photometric == PHOTOMETRIC_YCBCR && (handle->flags & HF_UPSAMPLING) == 0;
}

inline void reportInvalidSubsampling(TIFFHandle *handle)
{
    rk::reportError(handle, handle->fileName, "Invalid YCbCr subsampling");
}

/* The block rules divide by h x v: both factors must be set. */
inline bool checkSubsamplingBlock(TIFFHandle *handle)
{
    if ((uint32_t)handle->dir.ycbcrSubsampling[0] * handle->dir.ycbcrSubsampling[1] != 0)
        return true;
    reportInvalidSubsampling(handle);
    return false;
}

/* A size that does not fit a signed 32-bit byte count would read as
 * negative; it is an overflow like any other and becomes 0. */
inline int32_t sizeResult(TIFFHandle *handle, uint32_t size, const char *label)
{
    if (size > INT32_MAX)
        return rk::reportError(handle, handle->fileName, "Integer overflow in %s", label);
    return (int32_t)size;
}

/* Luma bytes of one row of subsampling blocks: `width` rounded up to whole
 * blocks, times the sample width, in bytes. */
uint32_t packedLumaRowBytes(TIFFHandle *handle, uint32_t width, const char *label);
/* Bytes of `rows` rows (rounded up to whole blocks) of packed YCbCr with
 * `rowBytes` luma bytes per row: two chroma samples per block are added.
 * The caller has checked that the block size is not 0. */
uint32_t packedYCbCrSize(TIFFHandle *handle, uint32_t rows, uint32_t rowBytes, const char *label);

/* The strip or tile count the first write of a directory sets up from its
 * values: one per plane while ImageLength is still 0, else the count of
 * the image's geometry. */
uint32_t layoutStripCount(TIFFHandle *handle);
/* Strips or tiles per plane of a layout of `count` in all. */
uint32_t stripsPerPlane(const TIFFHandle *handle, uint32_t count);

#endif /* RASTKIT_IO_GEOMETRY_H */

/*
 * strip_position.cpp - where a strip or tile lies in the image: its first
 * row (and column), its sample plane, and the bit reversal of held output
 * bytes.  Shared by the readers and the writers so that both place strips
 * and tiles by the same checked rules.
 */
#include "io/io_internal.h"
#include "core/report.h"

namespace {

/* A tile extent of all ones stands for the whole image extent. */
uint32_t tileExtent(uint32_t tile, uint32_t image) { return tile == 0xFFFFFFFFu ? image : tile; }

void reportNoStripsPerImage(TIFFHandle *handle)
{
    RK_FAIL(handle, handle->fileName, "Invalid number of strips per image");
}

}  // namespace

bool stripFirstRow(TIFFHandle *handle, uint32_t strip, uint32_t *row)
{
    const uint32_t perPlane = handle->dir.stripsPerImage;
    if (perPlane == 0) {
        reportNoStripsPerImage(handle);
        return false;
    }
    const uint64_t first = uint64_t(strip % perPlane) * handle->dir.rowsPerStrip;
    if (first > UINT32_MAX)
        return rk::reportError(handle, handle->fileName, "Integer overflow in %s",
                               "TIFFStartStrip");
    *row = uint32_t(first);
    return true;
}

void tileOrigin(const TIFFHandle *handle, uint32_t tile, uint32_t *row, uint32_t *col)
{
    const DirValues &td = handle->dir;
    const uint32_t dx = tileExtent(td.tileWidth, td.imageWidth);
    const uint32_t dy = tileExtent(td.tileLength, td.imageLength);
    const uint32_t across = howmany32(td.imageWidth, dx);
    const uint32_t down = howmany32(td.imageLength, dy);
    if (across == 0 || down == 0) {
        *row = *col = 0;
        return;
    }
    const uint64_t inSlice = uint64_t(tile) % (uint64_t(across) * down);
    const uint64_t r = (inSlice / across) * dy;
    const uint64_t c = (inSlice % across) * dx;
    *row = r > UINT32_MAX ? UINT32_MAX : uint32_t(r);
    *col = c > UINT32_MAX ? UINT32_MAX : uint32_t(c);
}

bool planeOf(TIFFHandle *handle, uint32_t index, uint16_t *plane)
{
    if (handle->dir.stripsPerImage == 0) {
        reportNoStripsPerImage(handle);
        return false;
    }
    *plane = uint16_t(index / handle->dir.stripsPerImage);
    return true;
}

void reverseHeldBytes(TIFFHandle *handle)
{
    if (needsBitReversal(handle) && handle->rawCount > 0)
        TIFFReverseBits(handle->rawData, uint32_t(handle->rawCount));
}

/*
 * rgba_gather.cpp - the four gather routines: read strips or tiles (one
 * plane or separate planes) into one work buffer, hand each band to the
 * packer at its place in the raster, then mirror rows when asked.
 *
 * The work buffer is sized to one strip or tile per plane and cleared, so a
 * failed read never exposes anything but zeros or an earlier band.  Bands
 * are never taken from beyond the image: rows below the image (or a render
 * wider than a strip image) leave those raster words untouched.
 */
#include "rgba/rgba_internal.h"

namespace {

struct WorkBuffer {
    uint8_t *data = nullptr;
    ~WorkBuffer() { _TIFFfree(data); }
    bool allocate(int32_t unit, int planes)
    {
        if (unit <= 0)
            return false;
        int64_t total = int64_t(unit) * planes;
        if (total > INT32_MAX)
            return false;
        data = static_cast<uint8_t *>(_TIFFmalloc(int32_t(total)));
        if (data)
            memset(data, 0, size_t(total));
        return data != nullptr;
    }
};

void reverseColumns(uint32_t *raster, uint32_t w, uint32_t h)
{
    for (uint32_t y = 0; y < h; y++) {
        uint32_t *left = raster + size_t(y) * w, *right = left + w - 1;
        while (left < right) {
            uint32_t t = *left;
            *left++ = *right;
            *right-- = t;
        }
    }
}

/* Rows the image can still supply from startRow on. */
uint32_t rowsAvailable(const RGBAImage *img)
{
    if (img->startRow < 0 || uint32_t(img->startRow) >= img->imageHeight)
        return 0;
    return img->imageHeight - uint32_t(img->startRow);
}

int planesOf(const RGBAImage *img) { return img->alphaKind ? 4 : 3; }

/* Where the bands of a strip gather land in the raster: the orientation's
 * flips, the first raster row, the words drawn per row (never more than a
 * source row holds) and the skews around them. */
struct StripPlacement {
    int flags;
    int64_t y;
    uint32_t drawn;
    int32_t toSkew, fromSkew;
    uint32_t rows;  // rows the image can supply, at most h

    StripPlacement(RGBAImage *img, uint32_t w, uint32_t h)
        : flags(setorientation(img)), y((flags & REVERSE_ROWS) ? int64_t(h) - 1 : 0),
          drawn(w < img->imageWidth ? w : img->imageWidth),
          toSkew(((flags & REVERSE_ROWS) ? -int32_t(w) - int32_t(w) : 0) + int32_t(w - drawn)),
          fromSkew(w < img->imageWidth ? int32_t(img->imageWidth - w) : 0),
          rows(h < rowsAvailable(img) ? h : rowsAvailable(img))
    {}
    void advance(uint32_t n) { y += (flags & REVERSE_ROWS) ? -int64_t(n) : int64_t(n); }
};

/* Strips larger than this are gathered row by row: their size comes from
 * the file (a few bytes of compressed data can claim gigabytes), while a
 * row buffer is enough for every packer but the subsampled YCbCr ones. */
constexpr int64_t kMaxStripBuffer = int64_t(64) << 20;

bool subsampledYCbCr(const RGBAImage *img)
{
    uint16_t hs = 1, vs = 1;
    if (img->colourModel != PHOTOMETRIC_YCBCR)
        return false;
    TIFFGetFieldDefaulted(img->handle, TAG_YCBCR_SUBSAMPLING, &hs, &vs);
    return hs != 1 || vs != 1;
}

/* The row-by-row form of the strip gather: one scanline per plane. */
int gatherRows(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h, bool contig)
{
    TIFFHandle *handle = img->handle;
    int planes = contig ? 1 : planesOf(img);
    int32_t rowBytes = TIFFScanlineSize(handle);
    WorkBuffer buf;
    if (rowBytes <= 0 || !buf.allocate(rowBytes, planes)) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle), "No space for strip buffer");
        return 0;
    }
    StripPlacement at(img, w, h);
    int result = 1;
    for (uint32_t row = 0; row < at.rows && result; row++) {
        uint32_t r = row + uint32_t(img->startRow);
        uint8_t *p[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int s = 0; s < planes; s++) {
            p[s] = buf.data + size_t(s) * uint32_t(rowBytes);
            if (TIFFReadScanline(handle, p[s], r, uint16_t(s)) < 0 && img->stopOnError)
                result = 0;
        }
        if (!result)
            break;
        uint32_t *cp = raster + at.y * w;
        if (contig)
            img->pack.contig(img, cp, 0, uint32_t(at.y), at.drawn, 1, 0, at.toSkew, p[0]);
        else
            img->pack.separate(img, cp, 0, uint32_t(at.y), at.drawn, 1, 0, at.toSkew, p[0], p[1],
                               p[2], p[3]);
        at.advance(1);
    }
    if (at.flags & REVERSE_COLUMNS)
        reverseColumns(raster, w, h);
    return result;
}

/* Shared by both strip routines; `contig` selects the packer form. */
int gatherStrips(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h, bool contig)
{
    TIFFHandle *handle = img->handle;
    int planes = contig ? 1 : planesOf(img);
    int32_t stripSize = TIFFStripSize(handle);
    if (int64_t(stripSize) * planes > kMaxStripBuffer && !subsampledYCbCr(img))
        return gatherRows(img, raster, w, h, contig);
    // Subsampled bands that start off a block row may run up to one block
    // row past the strip's bytes: give the contiguous buffer that slack.
    int64_t slack = contig ? 4 * int64_t(TIFFNewScanlineSize(handle)) + 64 : 0;
    WorkBuffer buf;
    if (stripSize <= 0 || int64_t(stripSize) + slack > INT32_MAX ||
        !buf.allocate(int32_t(stripSize + slack), planes)) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle), "No space for strip buffer");
        return 0;
    }
    StripPlacement at(img, w, h);
    uint32_t rps = 0;
    uint16_t vs = 1, hs = 1;
    TIFFGetFieldDefaulted(handle, TAG_ROWS_PER_STRIP, &rps);
    if (rps == 0)
        rps = 1;
    int32_t rowBytes;
    if (contig) {
        TIFFGetFieldDefaulted(handle, TAG_YCBCR_SUBSAMPLING, &hs, &vs);
        if (vs == 0)
            vs = 1;
        rowBytes = TIFFNewScanlineSize(handle);
    } else {
        rowBytes = TIFFScanlineSize(handle);
    }
    int result = 1;
    for (uint32_t row = 0; row < at.rows;) {
        uint32_t r = row + uint32_t(img->startRow);
        uint32_t inStrip = r % rps;
        uint32_t nrow = rps - inStrip;
        if (nrow > at.rows - row)
            nrow = at.rows - row;
        uint64_t offset = uint64_t(inStrip) * uint32_t(rowBytes);
        uint32_t *cp = raster + at.y * w;
        if (contig) {
            uint64_t want = (uint64_t(inStrip) + roundup32(nrow, vs)) * uint32_t(rowBytes);
            int32_t size = want > uint64_t(stripSize) ? stripSize : int32_t(want);
            if (TIFFReadEncodedStrip(handle, TIFFComputeStrip(handle, r, 0), buf.data, size) < 0 &&
                img->stopOnError) {
                result = 0;
                break;
            }
            if (offset >= uint64_t(stripSize))
                break;  // hostile geometry: nothing to pack
            img->pack.contig(img, cp, 0, uint32_t(at.y), at.drawn, nrow, at.fromSkew, at.toSkew,
                             buf.data + offset);
        } else {
            uint64_t want = (uint64_t(inStrip) + nrow) * uint32_t(rowBytes);
            int32_t size = want > uint64_t(stripSize) ? stripSize : int32_t(want);
            uint8_t *p[4] = {nullptr, nullptr, nullptr, nullptr};
            bool stop = false;
            for (int s = 0; s < planes && !stop; s++) {
                p[s] = buf.data + size_t(s) * uint32_t(stripSize + slack);
                if (TIFFReadEncodedStrip(handle, TIFFComputeStrip(handle, r, uint16_t(s)), p[s],
                                         size) < 0 &&
                    img->stopOnError)
                    stop = true;
            }
            if (stop) {
                result = 0;
                break;
            }
            if (offset >= uint64_t(stripSize))
                break;
            for (int s = 0; s < planes; s++)
                p[s] += offset;
            img->pack.separate(img, cp, 0, uint32_t(at.y), at.drawn, nrow, at.fromSkew, at.toSkew,
                               p[0], p[1], p[2], p[3]);
        }
        at.advance(nrow);
        row += nrow;
    }
    if (at.flags & REVERSE_COLUMNS)
        reverseColumns(raster, w, h);
    return result;
}

int gatherTiles(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h, bool contig)
{
    TIFFHandle *handle = img->handle;
    int planes = contig ? 1 : planesOf(img);
    int32_t tileSize = TIFFTileSize(handle);
    WorkBuffer buf;
    if (!buf.allocate(tileSize, planes)) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle), "No space for tile buffer");
        return 0;
    }
    uint32_t tw = 0, th = 0;
    TIFFGetField(handle, TAG_TILE_WIDTH, &tw);
    TIFFGetField(handle, TAG_TILE_LENGTH, &th);
    if (tw == 0 || th == 0)
        return 0;
    int flags = setorientation(img);
    int64_t y = (flags & REVERSE_ROWS) ? int64_t(h) - 1 : 0;
    int32_t toSkew = (flags & REVERSE_ROWS) ? -int32_t(tw + w) : int32_t(w - tw);
    uint32_t rowBytes = uint32_t(TIFFTileRowSize(handle));
    uint32_t rows = h < rowsAvailable(img) ? h : rowsAvailable(img);
    uint32_t startColumn = img->startColumn < 0 ? 0 : uint32_t(img->startColumn);
    // Columns past the image are left untouched.
    uint32_t columns = startColumn >= img->imageWidth ? 0 : img->imageWidth - startColumn;
    if (columns > w)
        columns = w;
    int result = 1;
    for (uint32_t row = 0; row < rows;) {
        uint32_t inTile = (row + uint32_t(img->startRow)) % th;
        uint32_t nrow = th - inTile;
        if (nrow > rows - row)
            nrow = rows - row;
        uint64_t offset = uint64_t(inTile) * rowBytes;
        for (uint32_t col = 0; col < columns; col += tw) {
            uint32_t x = col + startColumn, ty = row + uint32_t(img->startRow);
            uint8_t *p[4] = {nullptr, nullptr, nullptr, nullptr};
            bool failed = false;
            for (int s = 0; s < planes && !failed; s++) {
                p[s] = buf.data + size_t(s) * uint32_t(tileSize);
                if (TIFFReadTile(handle, p[s], x, ty, 0, uint16_t(s)) < 0 && img->stopOnError)
                    failed = true;
            }
            if (failed) {
                result = 0;
                break;
            }
            if (offset >= uint64_t(tileSize))
                continue;
            for (int s = 0; s < planes; s++)
                p[s] += offset;
            uint32_t npix = tw;
            int32_t fromSkew = 0, skew = toSkew;
            if (col + tw > columns) {
                npix = columns - col;
                fromSkew = int32_t(tw - npix);
                skew = toSkew + fromSkew;
            }
            uint32_t *cp = raster + y * w + col;
            if (contig)
                img->pack.contig(img, cp, col, uint32_t(y), npix, nrow, fromSkew, skew, p[0]);
            else
                img->pack.separate(img, cp, col, uint32_t(y), npix, nrow, fromSkew, skew, p[0],
                                   p[1], p[2], p[3]);
        }
        y += (flags & REVERSE_ROWS) ? -int64_t(nrow) : int64_t(nrow);
        row += nrow;
    }
    if (flags & REVERSE_COLUMNS)
        reverseColumns(raster, w, h);
    return result;
}

}  // namespace

int gtStripContig(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h)
{
    return gatherStrips(img, raster, w, h, true);
}

int gtStripSeparate(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h)
{
    return gatherStrips(img, raster, w, h, false);
}

int gtTileContig(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h)
{
    return gatherTiles(img, raster, w, h, true);
}

int gtTileSeparate(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h)
{
    return gatherTiles(img, raster, w, h, false);
}

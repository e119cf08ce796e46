/*
 * rgba_read.cpp - the convenience entry points (whole image, one strip, one
 * tile) and the orientation logic that the gather routines apply.
 */
#include "rgba/rgba_internal.h"

namespace {

/* Runs OK, Begin, Get and End; the refusal text goes to the error channel. */
int renderOnce(TIFFHandle *handle, int stop, int orientation, int startRow, int startColumn,
               uint32_t *raster, uint32_t w, uint32_t h, bool placeLast, uint32_t rh)
{
    char msg[1024] = "";
    RGBAImage img{};
    if (!TIFFRGBAImageOK(handle, msg) || !TIFFRGBAImageBegin(&img, handle, stop, msg)) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle), "%s", msg);
        TIFFRGBAImageEnd(&img);
        return 0;
    }
    img.wantedOrientation = uint16_t(orientation);
    img.startRow = startRow;
    img.startColumn = startColumn;
    int ok;
    if (placeLast) {
        // The image fills the last imageHeight rows of the raster.
        if (rh < img.imageHeight) {
            TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                         "Raster of %lu rows is shorter than the image (%lu rows)",
                         (unsigned long)rh, (unsigned long)img.imageHeight);
            TIFFRGBAImageEnd(&img);
            return 0;
        }
        ok = TIFFRGBAImageGet(&img, raster + size_t(rh - img.imageHeight) * w, w, img.imageHeight);
    } else {
        ok = TIFFRGBAImageGet(&img, raster, w, h);
    }
    TIFFRGBAImageEnd(&img);
    return ok;
}

}  // namespace

/* Flip flags that turn the file's orientation into the wanted one; 5-8
 * behave as 1-4 (no transposition is done). */
int setorientation(RGBAImage *img)
{
    static constexpr int kFlags[4][4] = {
        {0, REVERSE_COLUMNS, REVERSE_ROWS | REVERSE_COLUMNS, REVERSE_ROWS},
        {REVERSE_COLUMNS, 0, REVERSE_ROWS, REVERSE_ROWS | REVERSE_COLUMNS},
        {REVERSE_ROWS | REVERSE_COLUMNS, REVERSE_ROWS, 0, REVERSE_COLUMNS},
        {REVERSE_ROWS, REVERSE_ROWS | REVERSE_COLUMNS, REVERSE_COLUMNS, 0},
    };
    unsigned from = img->fileOrientation, to = img->wantedOrientation;
    if (from < 1 || from > 8 || to < 1 || to > 8)
        return 0;
    return kFlags[(from - 1) % 4][(to - 1) % 4];
}

extern "C" int TIFFReadRGBAImageOriented(TIFFHandle *handle, uint32_t rw, uint32_t rh,
                                         uint32_t *raster, int orientation, int stop)
{
    return renderOnce(handle, stop, orientation, 0, 0, raster, rw, 0, true, rh);
}

extern "C" int TIFFReadRGBAImage(TIFFHandle *handle, uint32_t rw, uint32_t rh, uint32_t *raster,
                                 int stop)
{
    return TIFFReadRGBAImageOriented(handle, rw, rh, raster, ORIENTATION_BOTTOM_LEFT, stop);
}

extern "C" int TIFFReadRGBAStrip(TIFFHandle *handle, uint32_t row, uint32_t *raster)
{
    if (TIFFIsTiled(handle)) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "Can't use TIFFReadRGBAStrip() with tiled file.");
        return 0;
    }
    uint32_t rps = 0, width = 0, height = 0;
    TIFFGetFieldDefaulted(handle, TAG_ROWS_PER_STRIP, &rps);
    if (rps == 0 || row % rps != 0) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "Row passed to TIFFReadRGBAStrip() must be first in a strip.");
        return 0;
    }
    TIFFGetField(handle, TAG_IMAGE_WIDTH, &width);
    TIFFGetField(handle, TAG_IMAGE_LENGTH, &height);
    if (row >= height) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "Row passed to TIFFReadRGBAStrip() is past the end of the image.");
        return 0;
    }
    uint32_t rows = (rps > height - row) ? height - row : rps;
    // Stop at a failed read: the one strip asked for would otherwise come
    // back as zeros reported as good.
    return renderOnce(handle, 1, ORIENTATION_BOTTOM_LEFT, int(row), 0, raster, width, rows, false,
                      0);
}

extern "C" int TIFFReadRGBATile(TIFFHandle *handle, uint32_t col, uint32_t row, uint32_t *raster)
{
    if (!TIFFIsTiled(handle)) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "Can't use TIFFReadRGBATile() with stripped file.");
        return 0;
    }
    uint32_t tw = 0, th = 0, width = 0, height = 0;
    TIFFGetFieldDefaulted(handle, TAG_TILE_WIDTH, &tw);
    TIFFGetFieldDefaulted(handle, TAG_TILE_LENGTH, &th);
    if (tw == 0 || th == 0 || col % tw != 0 || row % th != 0) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "Row/col passed to TIFFReadRGBATile() must be topleft corner of a tile.");
        return 0;
    }
    TIFFGetField(handle, TAG_IMAGE_WIDTH, &width);
    TIFFGetField(handle, TAG_IMAGE_LENGTH, &height);
    if (col >= width || row >= height) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "Row/col passed to TIFFReadRGBATile() is past the end of the image.");
        return 0;
    }
    uint32_t rows = th > height - row ? height - row : th;
    uint32_t cols = tw > width - col ? width - col : tw;
    // Stop at a failed read, as for a strip.
    if (!renderOnce(handle, 1, ORIENTATION_BOTTOM_LEFT, int(row), int(col), raster, cols, rows,
                    false, 0))
        return 0;
    if (rows == th && cols == tw)
        return 1;
    // Spread the packed rows to the tile's geometry, top image row first so
    // that nothing is overwritten before it moves; the rest becomes 0.
    for (uint32_t i = 0; i < rows; i++) {
        uint32_t *from = raster + size_t(rows - 1 - i) * cols;
        uint32_t *to = raster + size_t(th - 1 - i) * tw;
        memmove(to, from, cols * sizeof(uint32_t));
        memset(to + cols, 0, (tw - cols) * sizeof(uint32_t));
    }
    for (uint32_t i = rows; i < th; i++)
        memset(raster + size_t(th - 1 - i) * tw, 0, tw * 4);
    return 1;
}

// Bands of full-width rows: the grid of a page, decoding and encoding one band.
#include "band.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "cli.h"

namespace {

// True when the product fits; the builtin reports overflow, hence the negation.
bool multiply(size_t a, size_t b, size_t *out) { return !__builtin_mul_overflow(a, b, out); }

/* Where tile column `column` of a band row starts, and how many of its bytes show. */
void tileSpan(const Grid &g, uint32_t column, size_t *offset, size_t *bytes)
{
    *offset = size_t(column) * g.tileRowBytes;
    *bytes = std::min(g.tileRowBytes, g.rowBytes - *offset);
}

}  // namespace

// The last band may be short: with height 10 and bandRows 4, band 2 has min(4, 10 - 8) = 2 rows.
// The band must be below bands(), or the unsigned subtraction wraps.
uint32_t Grid::rowsIn(uint32_t band) const { return std::min(bandRows, height - band * bandRows); }

// Expects a Grid that still has its default values: a page of strips never sets tileWidth, and the
// 0 left there is what marks strips everywhere else.
bool gridOf(TIFFHandle *tif, Grid *g)
{
    uint16_t planar = PLANAR_CONFIGURATION_CONTIG;
    TIFFGetField(tif, TAG_IMAGE_WIDTH, &g->width);
    TIFFGetField(tif, TAG_IMAGE_LENGTH, &g->height);
    TIFFGetFieldDefaulted(tif, TAG_SAMPLES_PER_PIXEL, &g->samples);
    TIFFGetFieldDefaulted(tif, TAG_BITS_PER_SAMPLE, &g->bits);
    TIFFGetFieldDefaulted(tif, TAG_PLANAR_CONFIGURATION, &planar);
    g->planes = planar == PLANAR_CONFIGURATION_SEPARATE ? g->samples : 1;
    int32_t rowBytes = TIFFScanlineSize(tif);
    if (TIFFIsTiled(tif)) {
        uint32_t length = 0;
        TIFFGetField(tif, TAG_TILE_WIDTH, &g->tileWidth);
        TIFFGetField(tif, TAG_TILE_LENGTH, &length);
        int32_t tileRow = TIFFTileRowSize(tif), tile = TIFFTileSize(tif);
        // Bits of one pixel within one plane: 24 for interleaved 8-bit RGB, 8 when its planes are
        // separate. A tile row must end on a whole byte, since tiles are joined by copying bytes.
        uint64_t pixelBits = uint64_t(g->bits) * (g->planes == 1 ? g->samples : 1);
        if (!g->tileWidth || !length || tileRow <= 0 || tile <= 0 ||
            (g->tileWidth * pixelBits) % 8) {
            fail("%s: page %u: unusable tile layout", TIFFFileName(tif),
                 unsigned(TIFFCurrentDirectory(tif)));
            return false;
        }
        g->bandRows = length;
        g->tileRowBytes = size_t(tileRow);
        g->unitBytes = size_t(tile);
    } else {
        TIFFGetFieldDefaulted(tif, TAG_ROWS_PER_STRIP, &g->bandRows);
    }
    if (!g->width || !g->height || rowBytes <= 0) {
        fail("%s: page %u: the image is empty", TIFFFileName(tif),
             unsigned(TIFFCurrentDirectory(tif)));
        return false;
    }
    // RowsPerStrip can be far larger than the image, so it is cut to the height to size buffers by
    // real rows. The lower limit of 1 keeps bands() and row() from dividing by zero.
    g->bandRows = std::max<uint32_t>(1, std::min(g->bandRows, g->height));
    g->rowBytes = size_t(rowBytes);
    // Every tile column must start inside the row (tileSpan relies on it).
    if (g->tileWidth && uint64_t(g->tilesAcross() - 1) * g->tileRowBytes >= g->rowBytes) {
        fail("%s: page %u: tile rows do not fit the image rows", TIFFFileName(tif),
             unsigned(TIFFCurrentDirectory(tif)));
        return false;
    }
    size_t planeBytes = 0;
    if (!g->tileWidth)
        g->unitBytes = g->rowBytes * g->bandRows;
    // Unit sizes are passed to the library as int32_t, hence the first limit; the other products
    // are checked for size_t overflow before a buffer is sized from them.
    if (g->unitBytes > INT32_MAX || !multiply(g->rowBytes, g->bandRows, &planeBytes) ||
        !multiply(planeBytes, g->planes, &g->bandBytes)) {
        fail("%s: page %u: a band does not fit in memory", TIFFFileName(tif),
             unsigned(TIFFCurrentDirectory(tif)));
        return false;
    }
    return true;
}

bool allocate(std::vector<uint8_t> &buffer, size_t bytes, TIFFHandle *tif)
{
    try {
        buffer.assign(bytes, 0);
        return true;
    } catch (const std::bad_alloc &) {
        fail("%s: out of memory for a band of %zu bytes", TIFFFileName(tif), bytes);
        return false;
    }
}

bool readBand(TIFFHandle *in, const Grid &g, uint32_t band, std::vector<uint8_t> &buf,
              std::vector<uint8_t> &tile)
{
    const uint32_t rows = g.rowsIn(band), y0 = band * g.bandRows;
    // A strip or tile that fails to decode must leave zeros here, not rows of the band decoded
    // before.
    std::fill(buf.begin(), buf.end(), 0);
    bool ok = true;
    for (uint32_t plane = 0; plane < g.planes; plane++) {
        uint8_t *dst = g.row(buf, plane, y0);
        if (!g.tileWidth) {
            // With &= the call is made even after an earlier failure, so the remaining planes are
            // still read. A short last strip is asked only for the rows it has.
            ok &= TIFFReadEncodedStrip(in, g.unit(plane, band, 0), dst,
                                       int32_t(rows * g.rowBytes)) >= 0;
            continue;
        }
        for (uint32_t column = 0; column < g.tilesAcross(); column++) {
            std::fill(tile.begin(), tile.end(), 0);
            ok &= TIFFReadEncodedTile(in, g.unit(plane, band, column), tile.data(),
                                      int32_t(g.unitBytes)) >= 0;
            size_t offset, bytes;
            // For 8-bit grey, width 100 and tiles 64 wide, column 1 starts at byte 64 and shows 36
            // bytes; the rest of its row is padding and is not copied.
            tileSpan(g, column, &offset, &bytes);
            for (uint32_t r = 0; r < rows; r++)
                memcpy(dst + r * g.rowBytes + offset, tile.data() + r * g.tileRowBytes, bytes);
        }
    }
    return ok;
}

// The reverse of readBand. For strips the sink gets a pointer into buf itself, so its changes stay
// in the band; for tiles it gets the scratch tile, refilled for each column.
bool forEachUnit(const Grid &g, uint32_t band, std::vector<uint8_t> &buf,
                 std::vector<uint8_t> &tile, const UnitSink &sink)
{
    const uint32_t rows = g.rowsIn(band), y0 = band * g.bandRows;
    for (uint32_t plane = 0; plane < g.planes; plane++) {
        uint8_t *src = g.row(buf, plane, y0);
        if (!g.tileWidth) {
            if (!sink(g.unit(plane, band, 0), src, int32_t(rows * g.rowBytes)))
                return false;
            continue;
        }
        for (uint32_t column = 0; column < g.tilesAcross(); column++) {
            size_t offset, bytes;
            tileSpan(g, column, &offset, &bytes);
            std::fill(tile.begin(), tile.end(), 0);  // the part outside the image
            for (uint32_t r = 0; r < rows; r++)
                memcpy(tile.data() + r * g.tileRowBytes, src + r * g.rowBytes + offset, bytes);
            // A tile is handed over at full size even at the right or bottom edge, while a strip
            // above is cut to its real rows.
            if (!sink(g.unit(plane, band, column), tile.data(), int32_t(g.unitBytes)))
                return false;
        }
    }
    return true;
}

/*
 * band.h - a page seen as bands of full-width rows.  A band is one strip,
 * or one row of tiles, of every plane: the smallest part of a page that a
 * program can decode or encode on its own.  Band buffers are laid out
 * plane after plane, row after row.
 */
#ifndef RASTKIT_TOOL_BAND_H
#define RASTKIT_TOOL_BAND_H

#include <rastkit.h>

#include <cstddef>
#include <functional>
#include <vector>

struct Grid {
    uint32_t width = 0, height = 0;
    uint32_t bandRows = 0;   // rows per strip or tile length, at most height
    uint32_t tileWidth = 0;  // 0: strips
    uint32_t planes = 1;     // 1, or SamplesPerPixel when the planes are separate
    uint16_t samples = 1, bits = 1;
    size_t rowBytes = 0;      // one full-width row of one plane
    size_t tileRowBytes = 0;  // one row of one tile
    size_t unitBytes = 0;     // one decoded strip or tile
    size_t bandBytes = 0;     // one band of every plane

    uint32_t bands() const { return uint32_t((uint64_t(height) + bandRows - 1) / bandRows); }
    uint32_t rowsIn(uint32_t band) const;
    uint32_t tilesAcross() const { return uint32_t((uint64_t(width) + tileWidth - 1) / tileWidth); }
    /* The number of a strip or tile, in the file's order: plane, band, column.
     * (Computed here, since a new file knows its strip count only once written to.) */
    uint32_t unit(uint32_t plane, uint32_t band, uint32_t column) const
    {
        return (plane * bands() + band) * (tileWidth ? tilesAcross() : 1) + column;
    }
    uint8_t *row(std::vector<uint8_t> &band, uint32_t plane, uint32_t y) const
    {
        return band.data() + (size_t(plane) * bandRows + y % bandRows) * rowBytes;
    }
};

/* The handle's grid; false with a message when it cannot be streamed. */
bool gridOf(TIFFHandle *tif, Grid *grid);

/* Sizes a buffer; false with a message (naming the file) when memory is short. */
bool allocate(std::vector<uint8_t> &buffer, size_t bytes, TIFFHandle *tif);

/* Decodes band b of the input into the band buffer; zeros stand for data
 * that cannot be read.  False when something could not be read. */
bool readBand(TIFFHandle *in, const Grid &g, uint32_t band, std::vector<uint8_t> &buf,
              std::vector<uint8_t> &tile);

/* Hands each strip or tile of band b of an output, cut from the band
 * buffer, to the sink in file order: plane by plane, left to right.  The
 * sink may change the data.  False as soon as the sink fails. */
using UnitSink = std::function<bool(uint32_t unit, uint8_t *data, int32_t size)>;
bool forEachUnit(const Grid &g, uint32_t band, std::vector<uint8_t> &buf,
                 std::vector<uint8_t> &tile, const UnitSink &sink);

#endif

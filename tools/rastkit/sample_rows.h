/*
 * sample_rows.h - the decoded samples of a page, row by row, whatever its
 * layout: strips or tiles, contiguous or separate planes.  One strip, or
 * one row of tiles, of each plane is held at a time.
 */
#ifndef RASTKIT_TOOL_SAMPLE_ROWS_H
#define RASTKIT_TOOL_SAMPLE_ROWS_H

#include <rastkit.h>

#include <cstdint>
#include <string>
#include <vector>

struct PageShape {
    uint32_t width = 0, length = 0;
    uint16_t samples = 1, bits = 1, format = SAMPLE_FORMAT_UINT, photometric = 0;
    bool operator==(const PageShape &o) const
    {
        return width == o.width && length == o.length && samples == o.samples && bits == o.bits &&
            format == o.format && photometric == o.photometric;
    }
    std::string describe() const;
};

class SampleRows {
  public:
    /* The current page of the handle; error() tells when it cannot be read. */
    explicit SampleRows(TIFFHandle *tif);
    const PageShape &shape() const { return shape_; }
    const std::string &error() const { return error_; }

    /* Makes row y current; false with error() set. */
    bool load(uint32_t y);
    /* Sample s of pixel x of the current row. */
    double sample(uint32_t x, uint16_t s) const;

  private:
    bool loadBand(uint32_t first, uint16_t plane);

    TIFFHandle *tif_;
    PageShape shape_;
    std::string error_;
    bool tiled_ = false, separate_ = false;
    uint32_t bandRows_ = 0, tileWidth_ = 0;    // rows per strip or tile length
    size_t rowBytes_ = 0;                      // bytes of one row of a band
    std::vector<std::vector<uint8_t>> bands_;  // one per plane
    uint32_t bandFirst_ = UINT32_MAX, row_ = 0;
};

#endif

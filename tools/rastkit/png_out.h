/*
 * png_out.h - a PNG written row by row into an OutputFile, with a chosen
 * colour type, bit depth, palette and zlib level.
 */
#ifndef RASTKIT_TOOL_PNG_OUT_H
#define RASTKIT_TOOL_PNG_OUT_H

#include <png.h>

#include <cstdint>
#include <vector>

#include "output.h"

struct PngFormat {
    uint32_t width = 0, height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    std::vector<png_color> palette;  // for PNG_COLOR_TYPE_PALETTE
    int level = 1;                   // zlib level 0-9

    int channels() const;
    size_t rowBytes() const { return (size_t(width) * channels() * depth + 7) / 8; }
};

class PngOut {
  public:
    explicit PngOut(OutputFile &file) : file_(file) {}
    ~PngOut();
    bool begin(const PngFormat &format);
    bool writeRow(const uint8_t *row);
    bool end();

  private:
    OutputFile &file_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

#endif

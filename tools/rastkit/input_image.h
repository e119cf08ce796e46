/*
 * input_image.h - PNG and JPEG files as inputs of copy, told from TIFF by
 * their signatures.  An image input describes its one page as a TIFF
 * directory held in memory (layout, colour map, ExtraSamples, resolution),
 * which the copy checks and takes its tags from as from any TIFF page, and
 * then hands out its rows in order, a band at a time: memory stays O(band),
 * except for interlaced PNGs, which libpng can only give whole.
 */
#ifndef RASTKIT_TOOL_INPUT_IMAGE_H
#define RASTKIT_TOOL_INPUT_IMAGE_H

#include <rastkit.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pages.h"
#include "unit_encoder.h"

/* What an image input is, in TIFF terms. */
struct ImageLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MIN_IS_BLACK;
    bool alpha = false;              // the last sample is unassociated alpha
    std::vector<uint16_t> colormap;  // palette: red, green, blue maps of 1 << bits entries each
    float xResolution = 0, yResolution = 0;
    uint16_t resolutionUnit = 0;  // 0: no resolution
};

class ImageInput {
  public:
    virtual ~ImageInput() = default;
    ImageInput(const ImageInput &) = delete;
    ImageInput &operator=(const ImageInput &) = delete;

    const std::string &path() const { return path_; }
    /* The page as a directory without data, named after the file. */
    TIFFHandle *page() const { return page_; }
    /* The next `count` rows, packed as page() lays them out (16-bit samples
     * in host order).  False with a message naming the file; after that no
     * row can be read. */
    virtual bool readRows(uint8_t *rows, uint32_t count) = 0;

  protected:
    explicit ImageInput(std::string path) : path_(std::move(path)) {}
    /* Opens the file for reading; null with a message. */
    FILE *openFile() const;
    /* Sets up page(); false with a message when TIFF cannot hold the image. */
    bool describe(const ImageLayout &layout);
    /* One row of page(), in bytes. */
    size_t rowBytes() const { return rowBytes_; }

  private:
    std::string path_;
    UnitEncoder directory_;  // only its directory is used: nothing is written through it
    TIFFHandle *page_ = nullptr;
    size_t rowBytes_ = 0;
};

/* Whether the file starts like a PNG or a JPEG (false for anything else,
 * and for a file that cannot be read, which the TIFF reader reports). */
bool isImageFile(const std::string &path);
/* Opens a PNG or JPEG input and reads its header; null with a message. */
std::unique_ptr<ImageInput> openImageInput(const std::string &path);
std::unique_ptr<ImageInput> openPngInput(const std::string &path);
std::unique_ptr<ImageInput> openJpegInput(const std::string &path);

/* The listed pages of an image input (empty: every page, that is page 0);
 * any other page is reported missing.  A page listed again is read again. */
Outcome forImagePages(std::unique_ptr<ImageInput> &input, const std::vector<unsigned> &pages,
                      const std::function<Outcome(ImageInput &, unsigned)> &visit);

#endif

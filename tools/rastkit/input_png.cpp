// PNG input through libpng: every colour type and depth, as TIFF samples.
// A palette stays a palette; transparency (tRNS) becomes an alpha sample.
#include <png.h>

#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "cli.h"
#include "input_image.h"

namespace {

// Interlaced rows come in passes over the whole image, so such a PNG is
// read whole; this caps the memory it may take.
constexpr size_t kInterlacedBytes = size_t(256) << 20;

// Reads one PNG: open() sets up libpng and describes the image, then readRows() hands out rows
// from top to bottom. An interlaced image is decoded into whole_ on the first readRows() and
// copied out from there; any other is decoded straight into the caller's buffer.
class PngInput : public ImageInput {
  public:
    explicit PngInput(const std::string &path) : ImageInput(path) {}
    ~PngInput() override;
    bool open();
    bool readRows(uint8_t *rows, uint32_t count) override;

  private:
    FILE *file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    // Once failed_ is set, readRows() refuses further calls, since libpng cannot go on after an
    // error.
    bool failed_ = false, interlaced_ = false;
    // next_ counts the rows handed out so far; reaching height_ is what makes readRows() call
    // finish().
    uint32_t height_ = 0, next_ = 0;
    std::vector<uint8_t> whole_;  // interlaced images only

    bool readHeader(ImageLayout *layout);
    bool readWhole();
    bool readStreamed(uint8_t *rows, uint32_t count);
    bool finish();

    friend void onPngReadError(png_structp, png_const_charp);
};

// libpng must not get control back after an error, so this jumps to the setjmp made last. Each
// method that decodes makes its own, because a jump into a method that has already returned is
// undefined.
void onPngReadError(png_structp png, png_const_charp message)
{
    PngInput *self = static_cast<PngInput *>(png_get_error_ptr(png));
    fail("%s: PNG decoding failed: %s", self->path().c_str(), message);
    self->failed_ = true;
    png_longjmp(png, 1);
}

void onPngReadWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep data, png_size_t n)
{
    // A short read has to become an error here, as libpng takes a normal return to mean that all n
    // bytes arrived.
    if (fread(data, 1, n, static_cast<FILE *>(png_get_io_ptr(png))) != n)
        png_error(png, "the file is truncated");
}

/* The image in TIFF terms, once libpng's transforms are set up. */
void layoutOf(png_structp png, png_infop info, ImageLayout *l)
{
    l->width = png_get_image_width(png, info);
    l->height = png_get_image_height(png, info);
    l->bits = png_get_bit_depth(png, info);
    l->samples = png_get_channels(png, info);
    const int colour = png_get_color_type(png, info);
    l->alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0;
    l->photometric = colour == PNG_COLOR_TYPE_PALETTE ? PHOTOMETRIC_PALETTE
        : (colour & PNG_COLOR_MASK_COLOR)             ? PHOTOMETRIC_RGB
                                                      : PHOTOMETRIC_MIN_IS_BLACK;
    png_colorp palette = nullptr;
    int entries = 0;
    if (colour == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &entries)) {
        // The colour map is three runs of 2^bits values: reds, greens, blues. With 2 bits n is 4,
        // so entry 1 goes to indexes 1, 5 and 9. Multiplying by 257 stretches 8 bits to 16
        // exactly: 255 becomes 65535.
        const size_t n = size_t(1) << l->bits;
        l->colormap.assign(3 * n, 0);  // entries the PNG leaves out stay black
        for (size_t i = 0; i < n && i < size_t(entries); i++) {
            l->colormap[i] = uint16_t(palette[i].red * 257);
            l->colormap[n + i] = uint16_t(palette[i].green * 257);
            l->colormap[2 * n + i] = uint16_t(palette[i].blue * 257);
        }
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) && x && y) {
        // Pixels per metre become pixels per centimetre; without a unit, only the aspect.
        const bool metre = unit == PNG_RESOLUTION_METER;
        // For example, 11811 pixels per metre (300 per inch) become 118.11 per centimetre.
        l->xResolution = metre ? float(x) / 100 : float(x);
        l->yResolution = metre ? float(y) / 100 : float(y);
        l->resolutionUnit = metre ? RESOLUTION_UNIT_CENTIMETER : RESOLUTION_UNIT_NONE;
    }
}

PngInput::~PngInput()
{
    if (png_)
        png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    if (file_)
        fclose(file_);
}

bool PngInput::open()
{
    file_ = openFile();
    if (!file_)
        return false;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onPngReadError, onPngReadWarning);
    // If png_ could not be made, info_ stays null too, so the one test below covers both failures.
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (!info_) {
        fail("%s: out of memory for the PNG decoder", path().c_str());
        return false;
    }
    png_set_read_fn(png_, file_, onRead);
    ImageLayout layout;
    if (!readHeader(&layout))
        return false;
    const size_t bytes = png_get_rowbytes(png_, info_);
    if (!describe(layout))
        return false;
    // Rows are placed rowBytes() apart but libpng writes its own row size, so the two must agree
    // or rows would overlap.
    assert(bytes == rowBytes());
    height_ = layout.height;
    // Dividing the cap avoids a product that could overflow. At 10000 rows the limit is 26843
    // bytes a row: 8-bit RGB passes at 8947 pixels (26841 bytes) and is refused at 8948.
    if (interlaced_ && (bytes > kInterlacedBytes / height_)) {
        fail("%s: an interlaced PNG is read whole, and this one needs more than %zu MiB; "
             "save it without interlacing",
             path().c_str(), kInterlacedBytes >> 20);
        return false;
    }
    return true;
}

bool PngInput::readHeader(ImageLayout *layout)
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_read_info(png_, info_);
    // For a palette image with tRNS this also expands the indexes to RGB, so layoutOf() then sees
    // RGB with alpha and no palette.
    if (png_get_valid(png_, info_, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png_);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (png_get_bit_depth(png_, info_) == 16)
        png_set_swap(png_);  // the library takes samples in host order
#endif
    // libpng returns the number of passes: 7 for an interlaced image, 1 otherwise.
    interlaced_ = png_set_interlace_handling(png_) > 1;
    // Applies the transforms chosen above to info_. It must come after them and before layoutOf(),
    // which would otherwise report the depth and channels as stored in the file.
    png_read_update_info(png_, info_);
    layoutOf(png_, info_, layout);
    return true;
}

bool PngInput::readWhole()
{
    try {
        whole_.resize(rowBytes() * height_);
    } catch (const std::bad_alloc &) {
        fail("%s: out of memory for an interlaced PNG of %zu bytes", path().c_str(),
             rowBytes() * height_);
        return false;
    }
    // Built before the setjmp, so that the error return still destroys it normally.
    std::vector<png_bytep> rows(height_);
    for (uint32_t y = 0; y < height_; y++)
        rows[y] = whole_.data() + y * rowBytes();
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_read_image(png_, rows.data());
    return true;
}

bool PngInput::readStreamed(uint8_t *rows, uint32_t count)
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    for (uint32_t i = 0; i < count; i++)
        png_read_row(png_, rows + i * rowBytes(), nullptr);
    return true;
}

/* Reads what follows the pixels, so that a damaged end is noticed too. */
bool PngInput::finish()
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_read_end(png_, nullptr);
    return true;
}

bool PngInput::readRows(uint8_t *rows, uint32_t count)
{
    assert(count <= height_ - next_);
    if (failed_)
        return false;
    if (interlaced_) {
        // An empty whole_ means nothing is decoded yet; later calls skip this and only copy from
        // row next_ on.
        if (whole_.empty() && !readWhole()) {
            failed_ = true;
            return false;
        }
        memcpy(rows, whole_.data() + size_t(next_) * rowBytes(), count * rowBytes());
    } else if (!readStreamed(rows, count)) {
        return false;
    }
    next_ += count;
    // The last rows are already in the caller's buffer here, yet the call still fails if the end
    // of the file is damaged.
    if (next_ == height_ && !finish())
        return false;
    return true;
}

}  // namespace

std::unique_ptr<ImageInput> openPngInput(const std::string &path)
{
    std::unique_ptr<PngInput> input(new PngInput(path));
    if (!input->open())
        return nullptr;
    return input;
}

// Writing a PNG row by row; libpng's errors end up as one message.
#include "png_out.h"

#include "cli.h"

namespace {

// png_error does not return: it calls onPngError, which jumps back into the PngOut method that was
// running.
void onWrite(png_structp png, png_bytep data, png_size_t n)
{
    OutputFile *file = static_cast<OutputFile *>(png_get_io_ptr(png));
    if (!file->write(data, n))
        png_error(png, "write failed");
}

void onFlush(png_structp) {}

void onPngError(png_structp png, png_const_charp message)
{
    OutputFile *file = static_cast<OutputFile *>(png_get_io_ptr(png));
    if (!file->failed())  // a failed write is reported with its reason by the caller
        fail("%s: PNG encoding failed: %s", file->path().c_str(), message);
    // Control goes to the latest setjmp, whose function must still be active. This is why each
    // method that writes sets its own before calling libpng.
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

// Grey and palette images both fall to the default of one channel. rowBytes builds on this: 10 RGB
// pixels at 16 bits take 10 * 3 * 16 / 8 = 60 bytes.
int PngFormat::channels() const
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

PngOut::~PngOut()
{
    // Also covers a begin that failed halfway, when the info structure may be null.
    if (png_)
        png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
}

bool PngOut::begin(const PngFormat &f)
{
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (!info_) {
        fail("%s: out of memory for the PNG encoder", file_.path().c_str());
        return false;
    }
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_set_write_fn(png_, &file_, onWrite, onFlush);
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // no limit but the format's
    png_set_IHDR(png_, info_, f.width, f.height, f.depth, f.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette, level and filter have to be set before png_write_info sends the header chunks.
    if (f.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png_, info_, f.palette.data(), int(f.palette.size()));
    png_set_compression_level(png_, f.level);
    // At fast levels one cheap filter keeps compression from being the bottleneck.
    if (f.level <= 3)
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png_, info_);
    return true;
}

bool PngOut::writeRow(const uint8_t *row)
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_write_row(png_, const_cast<png_bytep>(row));
    return true;
}

// Has to follow the last row. The destructor only frees memory and does not complete the image.
bool PngOut::end()
{
    if (setjmp(png_jmpbuf(png_)))
        return false;
    png_write_end(png_, nullptr);
    return true;
}

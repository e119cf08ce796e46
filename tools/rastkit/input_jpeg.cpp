// JPEG input through libjpeg: grey, RGB (from YCbCr) and CMYK, eight bits.
// Any warning of libjpeg (a truncated or damaged file) ends the read: the
// library would fill in grey, and the copy must not pass that on as pixels.
#include <cstdio>
#include <jpeglib.h>

#include <cassert>
#include <csetjmp>

#include "cli.h"
#include "input_image.h"

namespace {

// A JPEG of several scans (progressive) is held whole by libjpeg; this caps it.
constexpr size_t kCoefficientBytes = size_t(256) << 20;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    const std::string *path;
};

void onJpegError(j_common_ptr cinfo)
{
    ErrorManager *e = reinterpret_cast<ErrorManager *>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, message);
    fail("%s: JPEG decoding failed: %s", e->path->c_str(), message);
    longjmp(e->jump, 1);
}

void onJpegMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)  // a warning: corrupt or missing data
        onJpegError(cinfo);
}

class JpegInput : public ImageInput {
  public:
    explicit JpegInput(const std::string &path) : ImageInput(path) {}
    ~JpegInput() override;
    bool open();
    bool readRows(uint8_t *rows, uint32_t count) override;

  private:
    FILE *file_ = nullptr;
    jpeg_decompress_struct cinfo_{};
    ErrorManager errors_{};
    bool created_ = false, failed_ = false, inverted_ = false;

    bool start(ImageLayout *layout);
    bool tooLarge();
};

JpegInput::~JpegInput()
{
    if (created_)
        jpeg_destroy_decompress(&cinfo_);
    if (file_)
        fclose(file_);
}

bool JpegInput::open()
{
    file_ = openFile();
    if (!file_)
        return false;
    cinfo_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = onJpegError;
    errors_.pub.emit_message = onJpegMessage;
    errors_.path = &path();
    ImageLayout layout;
    return start(&layout) && describe(layout);
}

/* Whether libjpeg would hold more than it may: an image of several scans
 * (progressive ones among them) is held whole, as coefficients. */
bool JpegInput::tooLarge()
{
    if (!jpeg_has_multiple_scans(&cinfo_))
        return false;
    uint64_t bytes = 0;
    for (int i = 0; i < cinfo_.num_components; i++)
        bytes += uint64_t(cinfo_.comp_info[i].width_in_blocks) *
            cinfo_.comp_info[i].height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
    if (bytes <= kCoefficientBytes)
        return false;
    fail("%s: a JPEG of several scans is decoded whole, and this one needs more than %zu MiB",
         path().c_str(), kCoefficientBytes >> 20);
    return true;
}

bool JpegInput::start(ImageLayout *l)
{
    if (setjmp(errors_.jump))
        return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    cinfo_.mem->max_memory_to_use = long(kCoefficientBytes);
    jpeg_stdio_src(&cinfo_, file_);
    jpeg_read_header(&cinfo_, TRUE);
    switch (cinfo_.jpeg_color_space) {
    case JCS_GRAYSCALE:
        l->photometric = PHOTOMETRIC_MIN_IS_BLACK;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
        cinfo_.out_color_space = JCS_RGB;
        l->photometric = PHOTOMETRIC_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo_.out_color_space = JCS_CMYK;
        l->photometric = PHOTOMETRIC_SEPARATED;
        // Adobe's CMYK JPEGs store ink inverted (0 is full ink).
        inverted_ = cinfo_.saw_Adobe_marker;
        break;
    default:
        fail("%s: JPEG colour space %d is not supported", path().c_str(),
             int(cinfo_.jpeg_color_space));
        return false;
    }
    if (tooLarge())
        return false;
    jpeg_start_decompress(&cinfo_);
    l->width = cinfo_.output_width;
    l->height = cinfo_.output_height;
    l->samples = uint16_t(cinfo_.output_components);
    l->bits = 8;
    if (cinfo_.saw_JFIF_marker && cinfo_.X_density && cinfo_.Y_density) {
        l->xResolution = cinfo_.X_density;
        l->yResolution = cinfo_.Y_density;
        l->resolutionUnit = cinfo_.density_unit == 1 ? RESOLUTION_UNIT_INCH
            : cinfo_.density_unit == 2               ? RESOLUTION_UNIT_CENTIMETER
                                                     : RESOLUTION_UNIT_NONE;
    }
    return true;
}

bool JpegInput::readRows(uint8_t *rows, uint32_t count)
{
    assert(count <= cinfo_.output_height - cinfo_.output_scanline);
    if (failed_)
        return false;
    if (setjmp(errors_.jump)) {
        failed_ = true;
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        JSAMPROW row = rows + i * rowBytes();
        if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1) {  // a file source never suspends
            fail("%s: JPEG decoding failed: the rows end early", path().c_str());
            failed_ = true;
            return false;
        }
    }
    if (inverted_)
        for (size_t i = 0; i < count * rowBytes(); i++)
            rows[i] = uint8_t(~rows[i]);
    if (cinfo_.output_scanline == cinfo_.output_height)
        jpeg_finish_decompress(&cinfo_);
    return true;
}

}  // namespace

std::unique_ptr<ImageInput> openJpegInput(const std::string &path)
{
    std::unique_ptr<JpegInput> input(new JpegInput(path));
    if (!input->open())
        return nullptr;
    return input;
}

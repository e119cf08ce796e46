// Image inputs: telling PNG and JPEG from TIFF, and their page as a TIFF directory.
#include "input_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"

FILE *ImageInput::openFile() const
{
    FILE *f = fopen(path_.c_str(), "rb");
    if (!f)
        fail("%s: cannot open: %s", path_.c_str(), strerror(errno));
    return f;
}

// Turns the layout into tags on an in-memory directory, then derives the row size from them. Until
// it has returned true, rowBytes() is not usable.
bool ImageInput::describe(const ImageLayout &l)
{
    page_ = directory_.open(path_.c_str(), "w");
    if (!page_)
        return false;
    TIFFSetField(page_, TAG_IMAGE_WIDTH, l.width);
    TIFFSetField(page_, TAG_IMAGE_LENGTH, l.height);
    TIFFSetField(page_, TAG_BITS_PER_SAMPLE, int(l.bits));
    TIFFSetField(page_, TAG_SAMPLES_PER_PIXEL, int(l.samples));
    TIFFSetField(page_, TAG_PHOTOMETRIC_INTERPRETATION, int(l.photometric));
    TIFFSetField(page_, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    // The alpha sample is already included in l.samples; this tag just says what the last one
    // means.
    if (l.alpha) {
        const uint16_t kind = EXTRA_SAMPLES_UNASSOC_ALPHA;
        TIFFSetField(page_, TAG_EXTRA_SAMPLES, 1, &kind);
    }
    // The three maps lie one after another. An 8-bit palette has 768 entries, so n is 256, green
    // starts at 256 and blue at 512.
    if (!l.colormap.empty()) {
        const size_t n = l.colormap.size() / 3;
        TIFFSetField(page_, TAG_COLOR_MAP, l.colormap.data(), l.colormap.data() + n,
                     l.colormap.data() + 2 * n);
    }
    if (l.resolutionUnit && l.xResolution > 0 && l.yResolution > 0) {
        TIFFSetField(page_, TAG_X_RESOLUTION, double(l.xResolution));
        TIFFSetField(page_, TAG_Y_RESOLUTION, double(l.yResolution));
        TIFFSetField(page_, TAG_RESOLUTION_UNIT, int(l.resolutionUnit));
    }
    // The copy keeps these strips unless asked for others.
    TIFFSetField(page_, TAG_ROWS_PER_STRIP, TIFFDefaultStripSize(page_, 0));
    // Has to follow the size, depth and sample tags, from which the library computes it. Zero or a
    // negative value means there is no usable row size.
    const int32_t row = TIFFScanlineSize(page_);
    if (row <= 0) {
        fail("%s: an image of %u x %u pixels is too large for TIFF", path_.c_str(),
             unsigned(l.width), unsigned(l.height));
        return false;
    }
    rowBytes_ = size_t(row);
    return true;
}

namespace {

enum class ImageKind { other, png, jpeg };

ImageKind kindOf(const std::string &path)
{
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const uint8_t kJpeg[3] = {0xff, 0xd8, 0xff};
    uint8_t head[8] = {};
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return ImageKind::other;
    const size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    // The count guards against short files: a PNG needs all 8 bytes read, a JPEG just 3.
    if (n >= sizeof kPng && !memcmp(head, kPng, sizeof kPng))
        return ImageKind::png;
    if (n >= sizeof kJpeg && !memcmp(head, kJpeg, sizeof kJpeg))
        return ImageKind::jpeg;
    return ImageKind::other;
}

}  // namespace

bool isImageFile(const std::string &path) { return kindOf(path) != ImageKind::other; }

// Whatever is not a PNG is handed to the JPEG reader, so call this for paths that isImageFile
// accepted.
std::unique_ptr<ImageInput> openImageInput(const std::string &path)
{
    if (kindOf(path) == ImageKind::png)
        return openPngInput(path);
#ifdef RASTKIT_HAVE_JPEG_INPUT
    return openJpegInput(path);
#else
    fail("%s: JPEG input is not available in this build", path.c_str());
    return nullptr;
#endif
}

Outcome forImagePages(std::unique_ptr<ImageInput> &input, const std::vector<unsigned> &pages,
                      const std::function<Outcome(ImageInput &, unsigned)> &visit)
{
    // A copy, because reopening replaces the input and would destroy the string a reference points
    // to.
    const std::string path = input->path();
    Outcome all = Outcome::ok;
    bool read = false;
    for (unsigned page : pages.empty() ? std::vector<unsigned>{0} : pages) {
        // A missing page is reported and the rest still run: for 0,3,0 page 0 is visited, 3
        // reported, and 0 visited again.
        if (page != 0) {
            fail("%s: no page %u", path.c_str(), page);
            all = worse(all, Outcome::inputFault);
            continue;
        }
        // Rows are handed out once and in order, so a repeated page needs a fresh input. If
        // reopening fails, the caller's pointer is left null.
        if (read && !(input = openImageInput(path)))
            return worse(all, Outcome::inputFault);
        read = true;
        // Keeps the worst result so far, so a later good page does not hide an earlier fault.
        all = worse(all, visit(*input, page));
        if (all == Outcome::stop)
            break;
    }
    return all;
}

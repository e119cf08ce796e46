// rastkit render: a page through the RGBA path into a PNG.
#include "cli.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

/* Whether the page carries alpha the renderer will pass on. */
bool hasAlpha(TIFFHandle *tif)
{
    uint16_t extra = 0, *kinds = nullptr, spp = 1, photometric = 0;
    TIFFGetFieldDefaulted(tif, TAG_EXTRA_SAMPLES, &extra, &kinds);
    TIFFGetFieldDefaulted(tif, TAG_SAMPLES_PER_PIXEL, &spp);
    if (extra > 0)
        return true;
    return TIFFGetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, &photometric) &&
        photometric == PHOTOMETRIC_RGB && spp == 4;
}

bool writePng(const char *path, const std::vector<uint32_t> &raster, uint32_t w, uint32_t h,
              bool alpha)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        fail("%s: cannot create: %s", path, strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    std::vector<png_byte> row(size_t(w) * (alpha ? 4 : 3));
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < h; y++) {
            png_byte *p = row.data();
            for (uint32_t x = 0; x < w; x++) {
                uint32_t px = raster[size_t(y) * w + x];
                *p++ = png_byte(RGBA_RED(px));
                *p++ = png_byte(RGBA_GREEN(px));
                *p++ = png_byte(RGBA_BLUE(px));
                if (alpha)
                    *p++ = png_byte(RGBA_ALPHA(px));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
        fail("%s: PNG encoding failed", path);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (fclose(f) != 0)
        ok = false;
    return ok;
}

}  // namespace

int cmdRender(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts("usage: rastkit render IN OUT.png [--page N] [--orientation top-left|bottom-left]\n\n"
             "Renders page N (counting from 0) into an 8-bit PNG, with alpha when the image\n"
             "has it. The orientation names the corner the first PNG row shows (default\n"
             "top-left: the picture as the file's Orientation tag means it).");
        return kExitOk;
    }
    std::string page, orientation = "top-left";
    bool havePage = args.value("--page", &page);
    args.value("--orientation", &orientation);
    std::vector<std::string> files = args.positional();
    if (files.size() != 2)
        throw UsageError{"IN and OUT.png expected"};
    int wanted;
    if (orientation == "top-left")
        wanted = ORIENTATION_TOP_LEFT;
    else if (orientation == "bottom-left")
        wanted = ORIENTATION_BOTTOM_LEFT;
    else
        throw UsageError{"bad orientation \"" + orientation + "\""};
    unsigned long index = havePage ? parseNumber(page, "page number") : 0;

    TIFFHandle *tif = TIFFOpen(files[0].c_str(), "r");
    if (!tif)
        return kExitFailed;
    if (index > 0xfffe || !TIFFSetDirectory(tif, uint16_t(index))) {
        fail("%s: no page %lu", files[0].c_str(), index);
        TIFFClose(tif);
        return kExitFailed;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TAG_IMAGE_WIDTH, &w);
    TIFFGetField(tif, TAG_IMAGE_LENGTH, &h);
    if (w == 0 || h == 0 || uint64_t(w) * h > (uint64_t(1) << 28)) {
        fail("%s: cannot render a %lu x %lu image", files[0].c_str(), (unsigned long)w,
             (unsigned long)h);
        TIFFClose(tif);
        return kExitFailed;
    }
    std::vector<uint32_t> raster(size_t(w) * h);
    bool alpha = hasAlpha(tif);
    int ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), wanted, 1);
    TIFFClose(tif);
    if (!ok)
        return kExitFailed;
    SafeOutput out(files[1]);
    if (!writePng(out.tempPath().c_str(), raster, w, h, alpha) || !out.commit())
        return kExitFailed;
    return kExitOk;
}

// Planning the PNG form of a page, and making PNG rows from samples or
// from the renderer's raster.
#include "render_plan.h"

#include <algorithm>
#include <cstring>

#include "cli.h"

namespace {

// Renderer rasters are held to about this many pixels per band.
constexpr uint32_t kBandPixels = 1u << 22;

bool isTop(int orientation) { return (orientation - 1) % 4 < 2; }

/* Whether the renderer turns rows (or columns) around for this pair, as its
 * orientation table does. */
bool flips(int file, int wanted, bool columns)
{
    if (file < 1 || file > 8 || wanted < 1 || wanted > 8)
        return false;
    auto left = [](int o) {
        int k = (o - 1) % 4;
        return k == 0 || k == 3;
    };
    return columns ? left(file) != left(wanted) : isTop(file) != isTop(wanted);
}

uint8_t straight(uint32_t colour, uint32_t alpha)
{
    return alpha ? uint8_t(std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha)) : 0;
}

/* Palette and grey images whose samples PNG can take as they are, or
 * nearly (grey inverted, alpha made straight, 16 bits in big-endian order). */
bool directPlan(TIFFHandle *tif, Plan *plan)
{
    uint16_t photometric = 0, bits = 1, samples = 1, format = SAMPLE_FORMAT_UINT,
             planar = PLANAR_CONFIGURATION_CONTIG, extra = 0, *kinds = nullptr;
    TIFFGetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, &photometric);
    TIFFGetFieldDefaulted(tif, TAG_BITS_PER_SAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TAG_SAMPLES_PER_PIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TAG_SAMPLE_FORMAT, &format);
    TIFFGetFieldDefaulted(tif, TAG_PLANAR_CONFIGURATION, &planar);
    TIFFGetFieldDefaulted(tif, TAG_EXTRA_SAMPLES, &extra, &kinds);
    const bool alpha = samples == 2 && extra == 1 &&
        (kinds[0] == EXTRA_SAMPLES_ASSOC_ALPHA || kinds[0] == EXTRA_SAMPLES_UNASSOC_ALPHA);
    const bool grey =
        photometric == PHOTOMETRIC_MIN_IS_BLACK || photometric == PHOTOMETRIC_MIN_IS_WHITE;
    const bool packed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    const bool fits = photometric == PHOTOMETRIC_PALETTE
        ? samples == 1 && packed
        : grey && (samples == 1 ? packed || bits == 16 : alpha && (bits == 8 || bits == 16));
    if (!fits || format != SAMPLE_FORMAT_UINT || planar != PLANAR_CONFIGURATION_CONTIG ||
        !gridOf(tif, &plan->grid))
        return false;
    plan->png.depth = bits;
    plan->png.colourType = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
    plan->png.width = plan->grid.width;
    if (plan->png.rowBytes() != plan->grid.rowBytes)  // the rows are taken as they are
        return false;
    plan->invert = photometric == PHOTOMETRIC_MIN_IS_WHITE;
    plan->associated = alpha && kinds[0] == EXTRA_SAMPLES_ASSOC_ALPHA;
    plan->direct = true;
    uint16_t *r, *g, *b;
    if (photometric != PHOTOMETRIC_PALETTE)
        return true;
    if (!TIFFGetField(tif, TAG_COLOR_MAP, &r, &g, &b))
        return false;
    const size_t n = size_t(1) << bits;
    bool wide = false;
    for (size_t i = 0; i < n; i++)
        wide |= r[i] > 255 || g[i] > 255 || b[i] > 255;
    const int shift = wide ? 8 : 0;  // 8-bit maps are taken as they are, like the renderer does
    for (size_t i = 0; i < n; i++)
        plan->png.palette.push_back(
            {png_byte(r[i] >> shift), png_byte(g[i] >> shift), png_byte(b[i] >> shift)});
    plan->png.colourType = PNG_COLOR_TYPE_PALETTE;
    return true;
}

/* The PNG form of what the renderer gives. */
void rendererPlan(TIFFHandle *tif, const RGBAImage &img, Plan *plan)
{
    uint16_t photometric = PHOTOMETRIC_RGB, extra = 0, *kinds = nullptr;
    TIFFGetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, &photometric);
    TIFFGetFieldDefaulted(tif, TAG_EXTRA_SAMPLES, &extra, &kinds);
    bool grey =
        (photometric == PHOTOMETRIC_MIN_IS_BLACK || photometric == PHOTOMETRIC_MIN_IS_WHITE) &&
        img.sampleCount - extra == 1;
    // The renderer draws grey without its alpha.
    plan->alphaKind = grey ? 0 : img.alphaKind;
    if (grey)
        plan->png.colourType = PNG_COLOR_TYPE_GRAY;
    else
        plan->png.colourType = img.alphaKind ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    // Grey keeps 1, 2 and 4 bits exactly (the renderer scales them up evenly).
    if (grey && img.sampleBits < 8)
        plan->png.depth = img.sampleBits;
    uint32_t rows = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TAG_TILE_LENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tif, TAG_ROWS_PER_STRIP, &rows);
    rows =
        std::max<uint32_t>(1, std::min(rows, kBandPixels / std::max<uint32_t>(1, img.imageWidth)));
    plan->grid.width = img.imageWidth;
    plan->grid.height = img.imageHeight;
    plan->grid.bandRows = std::max<uint32_t>(1, std::min(rows, img.imageHeight));
}

}  // namespace

/* Plans the page: its PNG form, its bands and their order. */
bool planPage(TIFFHandle *tif, const char *name, unsigned page, int orientation, int level,
              Plan *plan)
{
    char message[1024] = "";
    RGBAImage img{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 0, message)) {
        fail("%s: page %u cannot be rendered: %s", name, page, message);
        return false;
    }
    // Mirrored columns are left to the renderer, which turns them around.
    Plan direct;
    if (!flips(img.fileOrientation, orientation, true) && directPlan(tif, &direct))
        *plan = direct;
    else
        rendererPlan(tif, img, plan);
    plan->reverse = flips(img.fileOrientation, orientation, false);
    TIFFRGBAImageEnd(&img);
    plan->png.width = plan->grid.width;
    plan->png.height = plan->grid.height;
    plan->png.level = level;
    return true;
}

/* One PNG row from one row of decoded grey or palette samples (host order). */
void convertSamples(const Plan &plan, const uint8_t *src, uint8_t *dst)
{
    const size_t bytes = plan.png.rowBytes();
    if (plan.png.depth <= 8 && plan.png.colourType != PNG_COLOR_TYPE_GRAY_ALPHA) {
        for (size_t i = 0; i < bytes; i++)
            dst[i] = plan.invert ? uint8_t(~src[i]) : src[i];
        return;
    }
    const bool alpha = plan.png.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    const uint32_t max = plan.png.depth == 16 ? 65535 : 255;
    const size_t values = bytes * 8 / plan.png.depth;
    auto load = [&](size_t i) -> uint32_t {
        if (max == 255)
            return src[i];
        uint16_t v;
        memcpy(&v, src + 2 * i, 2);
        return v;
    };
    auto store = [&](size_t i, uint32_t v) {
        if (max == 255) {
            dst[i] = uint8_t(v);
        } else {
            dst[2 * i] = uint8_t(v >> 8);  // PNG is big-endian
            dst[2 * i + 1] = uint8_t(v);
        }
    };
    for (size_t i = 0; i < values; i += alpha ? 2 : 1) {
        uint32_t v = load(i);
        if (plan.invert)
            v = max - v;
        if (alpha) {
            uint32_t a = load(i + 1);
            if (plan.associated)
                v = a ? uint32_t(std::min<uint64_t>(max, (uint64_t(v) * max + a / 2) / a)) : 0;
            store(i + 1, a);
        }
        store(i, v);
    }
}

/* One PNG row from one raster row. */
void packRow(const Plan &plan, const uint32_t *raster, uint8_t *row)
{
    const int depth = plan.png.depth, channels = plan.png.channels();
    if (depth < 8)
        std::fill(row, row + plan.png.rowBytes(), 0);
    for (uint32_t x = 0; x < plan.png.width; x++) {
        uint32_t px = raster[x], a = RGBA_ALPHA(px);
        uint32_t c[3] = {RGBA_RED(px), RGBA_GREEN(px), RGBA_BLUE(px)};
        if (depth < 8) {
            size_t bit = size_t(x) * depth;
            row[bit / 8] |= uint8_t((c[0] >> (8 - depth)) << (8 - depth - bit % 8));
            continue;
        }
        uint8_t *p = row + size_t(x) * channels;
        int colours = channels >= 3 ? 3 : 1;
        for (int i = 0; i < colours; i++)
            p[i] = plan.alphaKind ? straight(c[i], a) : uint8_t(c[i]);
        if (plan.alphaKind)
            p[colours] = uint8_t(a);
    }
}

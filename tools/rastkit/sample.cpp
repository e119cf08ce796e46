// rastkit sample: a multi-page file of synthetic content, one page per
// kind of image the library handles.
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli.h"
#include "help.h"
#include "output.h"

namespace {

// The total stored in every page's number tag, so it has to match the page functions chained in
// cmdSample and the indexes 0 to 4 they pass to describe().
constexpr int kPages = 5;

// Sets the tags that do not depend on the pixels. The page number tag takes two values, the index
// counted from 0 and the total.
void describe(TIFFHandle *t, const char *what, int page)
{
    TIFFSetField(t, TAG_IMAGE_DESCRIPTION, what);
    TIFFSetField(t, TAG_SOFTWARE, "rastkit sample");
    TIFFSetField(t, TAG_PAGE_NUMBER, page, kPages);
    TIFFSetField(t, TAG_SUBFILE_TYPE, uint32_t(SUBFILE_TYPE_PAGE));
    TIFFSetField(t, TAG_X_RESOLUTION, 300.0);
    TIFFSetField(t, TAG_Y_RESOLUTION, 300.0);
    TIFFSetField(t, TAG_RESOLUTION_UNIT, RESOLUTION_UNIT_INCH);
}

// Each page function calls this first, since the strip size, the row buffer and the encoding all
// follow from these dimensions and sample sizes.
void geometry(TIFFHandle *t, uint32_t w, uint32_t h, int bits, int samples, int photometric)
{
    TIFFSetField(t, TAG_IMAGE_WIDTH, w);
    TIFFSetField(t, TAG_IMAGE_LENGTH, h);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, bits);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, samples);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, photometric);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
}

/* Writes h rows produced by `fill(row, y)` and ends the page. */
template <class Fill> bool writeRows(TIFFHandle *t, uint32_t h, size_t rowBytes, Fill fill)
{
    // One buffer serves all rows and is not cleared between them, so `fill` must set every byte or
    // clear the row itself, as faxPage does.
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; y < h; y++) {
        fill(row.data(), y);
        if (TIFFWriteScanline(t, row.data(), y, 0) != 1)
            return false;
    }
    // Ending the directory leaves the handle ready for the next page, whose tags are then set
    // afresh.
    return TIFFWriteDirectory(t) != 0;
}

bool gradientPage(TIFFHandle *t)
{
    const uint32_t w = 512, h = 384;
    geometry(t, w, h, 8, 3, PHOTOMETRIC_RGB);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Asked for only after the geometry is set, because the library works out its default from the
    // row size; 0 states no preference.
    TIFFSetField(t, TAG_ROWS_PER_STRIP, TIFFDefaultStripSize(t, 0));
    describe(t, "smooth RGB gradient, LZW with the horizontal predictor", 0);
    return writeRows(t, h, w * 3, [](uint8_t *row, uint32_t y) {
        for (uint32_t x = 0; x < w; x++) {
            // Dividing by w - 1 makes the ramp reach both ends: x = 0 gives 0, x = 256 gives 127
            // and x = 511 gives 255.
            row[3 * x] = uint8_t(x * 255 / (w - 1));
            row[3 * x + 1] = uint8_t(y * 255 / (h - 1));
            // The sine term stays between 1 and 255, so the cast cannot wrap.
            row[3 * x + 2] = uint8_t(128 + 127 * std::sin((x + y) / 40.0));
        }
    });
}

/* Black strokes on white: lines of "text" made of letter-like blocks. */
bool faxPage(TIFFHandle *t)
{
    const uint32_t w = 1728, h = 1100;
    geometry(t, w, h, 1, 1, PHOTOMETRIC_MIN_IS_WHITE);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_CCITT_FAX4);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, h);
    describe(t, "bilevel text-like page, CCITT Group 4", 1);
    return writeRows(t, h, w / 8, [](uint8_t *row, uint32_t y) {
        // With min-is-white, zero bits are white, and the strokes below are only ORed in.
        std::fill(row, row + w / 8, 0);
        // Text lines repeat every 40 rows, with ink in the first 25 of them.
        uint32_t line = y / 40, inLine = y % 40;
        if (y < 80 || y > h - 80 || inLine > 24)
            return;
        for (uint32_t x = 100; x < w - 100; x++) {
            uint32_t glyph = (x / 18 + line * 7) % 13, col = x % 18;
            bool space = glyph == 0 || col > 13;
            bool ink = !space &&
                (col < 3 || inLine < 3 || (glyph % 3 == 0 && inLine > 21) ||
                 (glyph % 4 == 1 && col > 10) || (glyph % 5 == 2 && inLine % 12 < 3));
            if (ink)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    });
}

bool palettePage(TIFFHandle *t)
{
    const uint32_t w = 256, h = 256;
    geometry(t, w, h, 8, 1, PHOTOMETRIC_PALETTE);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, 32u);
    std::vector<uint16_t> r(256), g(256), b(256);
    for (int i = 0; i < 256; i++) {
        // Multiplying by 257 stretches 8 bits over the 16-bit range of a colour map: 255 becomes
        // 65535.
        r[i] = uint16_t(257 * i);
        g[i] = uint16_t(257 * (255 - i));
        // Blue runs through its ramp four times, starting again at i = 64, 128 and 192.
        b[i] = uint16_t(257 * ((i * 4) & 255));
    }
    TIFFSetField(t, TAG_COLOR_MAP, r.data(), g.data(), b.data());
    describe(t, "palette image with flat areas, PackBits", 2);
    return writeRows(t, h, w, [](uint8_t *row, uint32_t y) {
        // Squares of 32 pixels take one of eight indexes; the largest, 7 * 37 = 259, wraps to 3.
        for (uint32_t x = 0; x < w; x++)
            row[x] = uint8_t(((x / 32) ^ (y / 32)) * 37);
    });
}

bool tiledGreyPage(TIFFHandle *t)
{
    const uint32_t w = 640, h = 480, tile = 128;
    geometry(t, w, h, 16, 1, PHOTOMETRIC_MIN_IS_BLACK);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TAG_TILE_WIDTH, tile);
    TIFFSetField(t, TAG_TILE_LENGTH, tile);
    describe(t, "16-bit grey radial ramp in 128 x 128 tiles, LZW", 3);
    // Tiles are written whole. The fourth row of tiles covers rows 384 to 511, so its last 32 rows
    // lie below the image and are simply filled by the same formula.
    std::vector<uint16_t> buf(tile * tile);
    for (uint32_t ty = 0; ty < h; ty += tile)
        for (uint32_t tx = 0; tx < w; tx += tile) {
            for (uint32_t y = 0; y < tile; y++)
                for (uint32_t x = 0; x < tile; x++) {
                    double dx = double(tx + x) - w / 2.0, dy = double(ty + y) - h / 2.0;
                    // The centre gets 65535; the top left corner, 400 pixels away, gets 65535 *
                    // exp(-4), which is 1200.
                    buf[y * tile + x] = uint16_t(65535 * std::exp(-(dx * dx + dy * dy) / 40000.0));
                }
            if (TIFFWriteTile(t, buf.data(), tx, ty, 0, 0) < 0)
                return false;
        }
    return TIFFWriteDirectory(t) != 0;
}

bool hdrPage(TIFFHandle *t)
{
    const uint32_t w = 256, h = 128;
    geometry(t, w, h, 16, 3, PHOTOMETRIC_LOGLUV);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_ORLO_LOG);
    // In this format the caller hands over three floats per pixel, hence the rows of w * 12 bytes
    // despite the 16 bits set above.
    TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, 16u);
    describe(t, "high dynamic range: six decades of luminance, OrloLog", 4);
    return writeRows(t, h, w * 12, [](uint8_t *row, uint32_t y) {
        float *xyz = reinterpret_cast<float *>(row);
        for (uint32_t x = 0; x < w; x++) {
            // The exponent runs from -4 at the left edge to 2 at the right. Y depends on x alone,
            // while the tint trades X against Z down the page.
            float Y = float(std::pow(10.0, -4.0 + 6.0 * x / (w - 1)));
            float tint = float(y) / (h - 1);
            xyz[3 * x] = Y * (0.6f + 0.7f * tint);
            xyz[3 * x + 1] = Y;
            xyz[3 * x + 2] = Y * (1.3f - 0.7f * tint);
        }
    });
}

}  // namespace

int cmdSample(int argc, char **argv)
{
    Args args(argc, argv, 2);
    if (args.helpWanted()) {
        puts(helpText(*findHelp("sample")).c_str());
        return kExitOk;
    }
    std::vector<std::string> files = args.positional();
    if (files.size() != 1)
        throw UsageError{"OUT expected"};
    OutputFile safe(files[0]);
    TIFFHandle *t = safe.openTiff("w");
    if (!t)
        return kExitFailed;
    // Pages land in the file in call order, which must agree with their page numbers; the first
    // failure skips the rest.
    bool ok = gradientPage(t) && faxPage(t) && palettePage(t) && tiledGreyPage(t) && hdrPage(t);
    // Closed on failure too, and before commit(), so that the file is complete when it is put in
    // place.
    TIFFClose(t);
    safe.report("writing the sample");
    return ok && safe.commit() ? kExitOk : kExitFailed;
}

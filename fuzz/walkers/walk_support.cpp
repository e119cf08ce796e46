// Shared pieces of the walkers: quiet messages, fault reports and the data
// walker (see walk_support.h).
#include "walk_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "walkers.h"

namespace rkfuzz {
namespace {

// Formats the message like a real handler would, so that a format string
// that does not match its arguments still shows up under the sanitizers.
// RK_FUZZ_VERBOSE=1 shows them, for triage.
void dropMessage(const char *module, const char *format, va_list args)
{
    static const bool verbose = getenv("RK_FUZZ_VERBOSE") != nullptr;
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    if (verbose)
        fprintf(stderr, "%s: %s\n", module ? module : "-", text);
}

// One pass over every strip or tile of the directory.
void readPieces(TIFFHandle *h, Budget &budget, bool tiled, uint32_t fileSize)
{
    uint32_t count = tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
    int32_t pieceSize = tiled ? TIFFTileSize(h) : TIFFStripSize(h);
    if (pieceSize <= 0 || pieceSize > (16 << 20))
        return;
    std::vector<uint8_t> decoded(static_cast<size_t>(pieceSize));
    std::vector<uint8_t> raw(size_t(fileSize) + 1);
    for (uint32_t i = 0; i < count && budget.pieces > 0 && budget.bytes > 0; i++) {
        budget.pieces--;
        budget.bytes -= pieceSize;
        if (tiled) {
            TIFFReadRawTile(h, i, raw.data(), int32_t(raw.size()));
            TIFFReadEncodedTile(h, i, decoded.data(), -1);
        } else {
            TIFFReadRawStrip(h, i, raw.data(), int32_t(raw.size()));
            TIFFReadEncodedStrip(h, i, decoded.data(), -1);
        }
    }
}

void readScanlines(TIFFHandle *h, Budget &budget)
{
    uint32_t length = 0;
    uint16_t planar = 1, samples = 1;
    TIFFGetField(h, TAG_IMAGE_LENGTH, &length);
    TIFFGetFieldDefaulted(h, TAG_PLANAR_CONFIGURATION, &planar);
    TIFFGetFieldDefaulted(h, TAG_SAMPLES_PER_PIXEL, &samples);
    int32_t lineSize = TIFFScanlineSize(h);
    if (lineSize <= 0 || lineSize > (16 << 20))
        return;
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    uint16_t planes = planar == PLANAR_CONFIGURATION_SEPARATE ? samples : 1;
    for (uint16_t s = 0; s < planes; s++) {
        for (uint32_t row = 0; row < length && budget.bytes > 0; row++) {
            budget.bytes -= lineSize + 64;  // a row also costs its call
            if (TIFFReadScanline(h, line.data(), row, s) < 0)
                break;
        }
    }
}

// A fuzzer stops at the first fault, with the input that caused it.
void abortOnFault(const char *what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

FaultHandler faultHandler = abortOnFault;

}  // namespace

void setFaultHandler(FaultHandler handler) { faultHandler = handler ? handler : abortOnFault; }

void reportFault(const std::string &what) { faultHandler(what.c_str()); }

void quietMessages()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TIFFSetErrorHandler(dropMessage);
    TIFFSetWarningHandler(dropMessage);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
}

void readAllData(TIFFHandle *handle, Budget &budget, bool scanlines)
{
    // The 64-bit size serves handles of either open (a 64-bit one has no
    // classic size procedure); inputs are far below 4 GiB.
    const uint32_t fileSize = uint32_t(TIFFFileSize64(handle));
    bool tiled = TIFFIsTiled(handle) != 0;
    // Scanlines first: a strip read leaves the codec at the end of its
    // strip, where a scanline read of the same strip would not restart.
    if (scanlines && !tiled)
        readScanlines(handle, budget);
    readPieces(handle, budget, tiled, fileSize);
}

void printDirectory(TIFFHandle *handle)
{
    static FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr)
        TIFFPrintDirectory(handle, sink, DUMP_STRIP_TABLE | DUMP_CURVES | DUMP_COLOR_MAP);
}

void renderRGBA(TIFFHandle *handle, uint64_t maxPixels)
{
    uint32_t width = 0, length = 0;
    if (!TIFFGetField(handle, TAG_IMAGE_WIDTH, &width) ||
        !TIFFGetField(handle, TAG_IMAGE_LENGTH, &length))
        return;
    uint64_t pixels = uint64_t(width) * length;
    if (pixels == 0 || pixels > maxPixels)
        return;
    uint32_t *raster = static_cast<uint32_t *>(malloc(size_t(pixels) * 4));
    if (raster == nullptr)
        return;
    TIFFReadRGBAImage(handle, width, length, raster, 0);
    // The strip and tile entry points fill one strip's or tile's raster.
    uint32_t pieceWidth = width, pieceLength = 0;
    if (TIFFIsTiled(handle)) {
        TIFFGetField(handle, TAG_TILE_WIDTH, &pieceWidth);
        TIFFGetField(handle, TAG_TILE_LENGTH, &pieceLength);
    } else {
        TIFFGetFieldDefaulted(handle, TAG_ROWS_PER_STRIP, &pieceLength);
        pieceLength = std::min(pieceLength, length);
    }
    if (uint64_t(pieceWidth) * pieceLength <= pixels) {
        if (TIFFIsTiled(handle))
            TIFFReadRGBATile(handle, 0, 0, raster);
        else
            TIFFReadRGBAStrip(handle, 0, raster);
    }
    free(raster);
}

}  // namespace rkfuzz

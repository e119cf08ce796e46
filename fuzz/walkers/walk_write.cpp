// walk_write.cpp - the walker of fuzz_write: the input chooses a
// directory (byte order, size, bits and samples, photometric, strips or
// tiles, planar configuration, fill order, scanline or strip writes, a few
// descriptive tags) and supplies the samples.  The image is written with
// every codec that encodes and read back; lossless codecs must give back
// every written sample, and the tags must come back as set (anything else
// is reported as a fault).
//
// Parameter bytes: flags (bit 0 big-endian, 1 tiled, 2 separate planes,
// 3 FillOrder 2, 4 scanline writes, 5 descriptive tags), width, height,
// layout, bits index and samples, photometric and OrloLog form, text
// length; then the text and the samples (repeated as needed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/mem_stream.h"
#include "walk_support.h"
#include "walkers.h"

namespace rkfuzz {
namespace {

struct Codec {
    uint16_t scheme;
    uint16_t option;  // Predictor for LZW, Group3Options for Group 3
    bool lossless;
    bool bilevel;  // needs 1-bit, 1-sample images
};

constexpr Codec kCodecs[] = {
    {COMPRESSION_NONE, 0, true, false},        {COMPRESSION_LZW, 1, true, false},
    {COMPRESSION_LZW, 2, true, false},         {COMPRESSION_LZW, 3, true, false},
    {COMPRESSION_PACKBITS, 0, true, false},    {COMPRESSION_CCITT_RLE, 0, true, true},
    {COMPRESSION_CCITT_RLEW, 0, true, true},   {COMPRESSION_CCITT_FAX3, 0, true, true},
    {COMPRESSION_CCITT_FAX3, 1, true, true},   {COMPRESSION_CCITT_FAX3, 5, true, true},
    {COMPRESSION_CCITT_FAX4, 0, true, true},   {COMPRESSION_ORLO_LOG, 0, false, false},
    {COMPRESSION_ORLO_LOG24, 0, false, false},
};

struct Params {
    bool big, tiled, separate, fill2, scanlines, tags;
    uint32_t width, height, pieceWidth, pieceLength;
    uint16_t bits, samples, photometric, logFormat;
    std::string text;
    const uint8_t *samplesData;
    size_t samplesSize;
};

bool isLog(const Codec &c)
{
    return c.scheme == COMPRESSION_ORLO_LOG || c.scheme == COMPRESSION_ORLO_LOG24;
}

Params readParams(const uint8_t *data, size_t size)
{
    static const uint16_t kBits[] = {1, 2, 4, 8, 16, 32, 64, 8};
    ByteReader r{data, size};
    Params p{};
    uint8_t flags = r.u8();
    p.big = flags & 1;
    p.tiled = flags & 2;
    p.fill2 = flags & 8;
    p.scanlines = (flags & 16) && !p.tiled;
    p.tags = flags & 32;
    p.width = 1 + r.u8() % 64;
    p.height = 1 + r.u8() % 32;
    uint8_t layout = r.u8();
    uint8_t bitsAndSamples = r.u8();
    p.bits = kBits[bitsAndSamples & 7];
    p.samples = uint16_t(1 + (bitsAndSamples >> 4) % 4);
    p.separate = (flags & 4) && p.samples > 1;
    uint8_t kind = r.u8();
    static const uint16_t kPhotometric[] = {PHOTOMETRIC_MIN_IS_BLACK, PHOTOMETRIC_MIN_IS_WHITE,
                                            PHOTOMETRIC_RGB, PHOTOMETRIC_SEPARATED};
    p.photometric = kPhotometric[kind & 3];
    if (p.photometric == PHOTOMETRIC_RGB && p.samples < 3)
        p.photometric = PHOTOMETRIC_MIN_IS_BLACK;
    p.logFormat = uint16_t((kind >> 2) % 3);
    if (p.tiled) {
        p.pieceWidth = 16u * (1 + (layout & 3));
        p.pieceLength = 16u * (1 + ((layout >> 2) & 3));
    } else {
        p.pieceWidth = p.width;
        p.pieceLength = 1 + layout % p.height;
    }
    size_t textLength = r.u8() % 40;
    while (textLength-- > 0 && r.n > 0)
        p.text.push_back(char(r.u8() | 1));
    p.samplesData = r.p;
    p.samplesSize = r.n;
    return p;
}

// Sets the directory of one write; the LogLuv codecs store their own forms.
void setTags(TIFFHandle *h, const Params &p, const Codec &c)
{
    uint16_t bits = p.bits, samples = p.samples, photometric = p.photometric;
    if (c.bilevel) {
        bits = samples = 1;
        photometric = PHOTOMETRIC_MIN_IS_WHITE;
    }
    if (isLog(c)) {
        bool luv = c.scheme == COMPRESSION_ORLO_LOG24 || p.logFormat != 1;
        photometric = luv ? PHOTOMETRIC_LOGLUV : PHOTOMETRIC_LOGL;
        samples = luv && p.logFormat != 2 ? 3 : 1;
    }
    TIFFSetField(h, TAG_IMAGE_WIDTH, p.width);
    TIFFSetField(h, TAG_IMAGE_LENGTH, p.height);
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, int(bits));
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, int(samples));
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, int(photometric));
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, p.separate && samples > 1 ? 2 : 1);
    if (p.fill2)
        TIFFSetField(h, TAG_FILL_ORDER, FILL_ORDER_LSB2MSB);
    if (p.tiled) {
        TIFFSetField(h, TAG_TILE_WIDTH, p.pieceWidth);
        TIFFSetField(h, TAG_TILE_LENGTH, p.pieceLength);
    } else {
        TIFFSetField(h, TAG_ROWS_PER_STRIP, p.pieceLength);
    }
    TIFFSetField(h, TAG_COMPRESSION, int(c.scheme));
    if (c.scheme == COMPRESSION_LZW) {
        TIFFSetField(h, TAG_PREDICTOR, int(c.option));
        if (c.option == PREDICTOR_FLOATING_POINT)
            TIFFSetField(h, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_IEEEFP);
    }
    if (c.scheme == COMPRESSION_CCITT_FAX3)
        TIFFSetField(h, TAG_GROUP3_OPTIONS, uint32_t(c.option));
    if (isLog(c)) {
        static const int kForms[] = {ORLO_LOG_DATA_FMT_FLOAT, ORLO_LOG_DATA_FMT_16BIT,
                                     ORLO_LOG_DATA_FMT_RAW};
        TIFFSetField(h, TAG_ORLO_LOG_DATA_FMT, kForms[p.logFormat]);
    }
    uint16_t colours = photometric == PHOTOMETRIC_RGB ? 3
        : photometric == PHOTOMETRIC_SEPARATED        ? 4
                                                      : 1;
    if (samples > colours && !isLog(c)) {
        uint16_t extra[4] = {EXTRA_SAMPLES_UNASSOC_ALPHA, 0, 0, 0};
        TIFFSetField(h, TAG_EXTRA_SAMPLES, int(samples - colours), extra);
    }
    if (p.tags) {
        TIFFSetField(h, TAG_IMAGE_DESCRIPTION, p.text.c_str());
        TIFFSetField(h, TAG_SOFTWARE, "rastkit fuzz");
        TIFFSetField(h, TAG_X_RESOLUTION, double(p.width) / 4.0);
        TIFFSetField(h, TAG_RESOLUTION_UNIT, RESOLUTION_UNIT_CENTIMETER);
        TIFFSetField(h, TAG_ORIENTATION, int(1 + p.height % 8));
        TIFFSetField(h, TAG_PAGE_NUMBER, int(p.width), int(p.height));
    }
}

// The pieces (strips, tiles or rows) of one image as they were written.
struct Image {
    std::vector<std::vector<uint8_t>> pieces;
    uint32_t rowBytes = 0;   // bytes of one row within a piece
    uint32_t rowPixels = 0;  // pixels of that row (for the bilevel padding)
};

void fill(std::vector<uint8_t> &piece, const Params &p, size_t &cursor)
{
    for (uint8_t &b : piece) {
        b = p.samplesSize ? p.samplesData[cursor % p.samplesSize] : uint8_t(cursor * 37);
        cursor++;
    }
}

// Writes the samples; false when the library refused any step.
bool writeData(TIFFHandle *h, const Params &p, Image &image)
{
    size_t cursor = 0;
    bool ok = true;
    std::vector<uint8_t> scratch;
    if (p.scanlines) {
        uint16_t planar = 1, samples = 1;
        TIFFGetFieldDefaulted(h, TAG_PLANAR_CONFIGURATION, &planar);
        TIFFGetFieldDefaulted(h, TAG_SAMPLES_PER_PIXEL, &samples);
        int32_t line = TIFFScanlineSize(h);
        if (line <= 0)
            return false;
        for (uint16_t s = 0; s < (planar == 2 ? samples : 1); s++) {
            for (uint32_t row = 0; row < p.height && ok; row++) {
                image.pieces.emplace_back(size_t(line));
                fill(image.pieces.back(), p, cursor);
                scratch = image.pieces.back();
                ok = TIFFWriteScanline(h, scratch.data(), row, s) > 0;
            }
        }
        return ok;
    }
    uint32_t count = p.tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
    uint32_t perPlane = p.tiled ? count : (p.height + p.pieceLength - 1) / p.pieceLength;
    for (uint32_t i = 0; i < count && ok; i++) {
        uint32_t rows = p.pieceLength;
        if (!p.tiled && i % perPlane == perPlane - 1 && p.height % p.pieceLength != 0)
            rows = p.height % p.pieceLength;
        int32_t size = p.tiled ? TIFFTileSize(h) : TIFFVStripSize(h, rows);
        if (size <= 0)
            return false;
        image.pieces.emplace_back(size_t(size));
        fill(image.pieces.back(), p, cursor);
        scratch = image.pieces.back();
        ok = (p.tiled ? TIFFWriteEncodedTile(h, i, scratch.data(), size)
                      : TIFFWriteEncodedStrip(h, i, scratch.data(), size)) == size;
    }
    return ok;
}

// What differs in a round trip, for the fault report.
std::string mismatch(const Codec &c, const char *what, size_t piece)
{
    char text[160];
    snprintf(text, sizeof text, "round trip of scheme %u (option %u): %s differs in piece %zu",
             c.scheme, c.option, what, piece);
    return text;
}

// Compares two pieces, ignoring the padding bits after the last pixel of
// each row of a bilevel image (the fax coder does not keep them).
bool samePiece(const std::vector<uint8_t> &want, const uint8_t *got, const Image &image,
               bool bilevel)
{
    if (!bilevel || image.rowBytes == 0)
        return memcmp(want.data(), got, want.size()) == 0;
    uint32_t tail = image.rowPixels % 8;
    uint8_t mask = tail ? uint8_t(0xFF << (8 - tail)) : 0xFF;
    for (size_t i = 0; i < want.size(); i++) {
        bool last = (i % image.rowBytes) == image.rowBytes - 1;
        uint8_t m = last ? mask : 0xFF;
        if ((want[i] & m) != (got[i] & m))
            return false;
    }
    return true;
}

// What the file gives back that differs from what was written; empty when
// everything matches.
std::string checkReadBack(TIFFHandle *h, const Params &p, const Codec &c, const Image &image)
{
    char *stored = nullptr;
    if (p.tags && (!TIFFGetField(h, TAG_IMAGE_DESCRIPTION, &stored) || p.text != stored))
        return mismatch(c, "ImageDescription", 0);
    for (size_t i = 0; i < image.pieces.size(); i++) {
        const std::vector<uint8_t> &want = image.pieces[i];
        std::vector<uint8_t> got(want.size() + 16);
        int32_t n;
        if (p.scanlines) {
            uint32_t row = uint32_t(i % p.height);
            bool read = TIFFReadScanline(h, got.data(), row, uint16_t(i / p.height)) > 0;
            n = read ? int32_t(want.size()) : -1;
        } else {
            n = p.tiled ? TIFFReadEncodedTile(h, uint32_t(i), got.data(), -1)
                        : TIFFReadEncodedStrip(h, uint32_t(i), got.data(), -1);
        }
        if (n != int32_t(want.size()))
            return mismatch(c, "size", i);
        if (!samePiece(want, got.data(), image, c.bilevel))
            return mismatch(c, "samples", i);
    }
    return {};
}

void roundTrip(const Params &p, const Codec &c)
{
    MemStream file;
    TIFFHandle *h = file.open(p.big ? "wb" : "w", "fuzz.tif");
    if (h == nullptr)
        return;
    setTags(h, p, c);
    Image image;
    image.rowPixels = p.tiled ? p.pieceWidth : p.width;
    image.rowBytes = c.bilevel ? (image.rowPixels + 7) / 8 : 0;
    bool ok = writeData(h, p, image) && TIFFWriteDirectory(h);
    TIFFClose(h);

    // Without strip chopping, so that strips come back as they were written.
    h = file.open("rc", "fuzz.tif");
    if (h == nullptr) {
        if (ok)
            reportFault(mismatch(c, "the reopened file", 0));
        return;
    }
    std::string fault;
    if (ok && c.lossless)
        fault = checkReadBack(h, p, c, image);
    printDirectory(h);
    renderRGBA(h, 1u << 16);
    TIFFClose(h);
    if (!fault.empty())
        reportFault(fault);
}

// RK_FUZZ_SKIP_SCHEMES="2,3" leaves schemes out, so that a campaign can
// look past a fault already found and not yet mended.
bool skipped(uint16_t scheme)
{
    static const std::string list = [] {
        const char *v = getenv("RK_FUZZ_SKIP_SCHEMES");
        return "," + std::string(v ? v : "") + ",";
    }();
    return list.find("," + std::to_string(scheme) + ",") != std::string::npos;
}

}  // namespace

int walkWrite(const uint8_t *data, size_t size)
{
    quietMessages();
    if (size < 8 || size > 4096)
        return 0;
    Params p = readParams(data, size);
    for (const Codec &c : kCodecs) {
        if (!skipped(c.scheme))
            roundTrip(p, c);
    }
    return 0;
}

}  // namespace rkfuzz

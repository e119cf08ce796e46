// The fault tests' images.
#include "faults/fixtures.h"

#include <cstring>

#include "support/fault_stream.h"

// Builds the test images in memory by writing them through the library itself. One table row
// describes an image; its fields are set first, then its pixels are written, and the finished
// bytes are taken once the handle is closed. makeFile does this for several pages of a Layout, and
// makeColourFile for a single page of a ColourModel. Pixel values are computed from positions
// alone, so a reader can call pageRow again to get the bytes it should see in Grey and LogLuv
// images.
const Layout kLayouts[] = {
    {"none", COMPRESSION_NONE, 0, 0, 8, false, Pixels::Grey},
    {"none-tiles", COMPRESSION_NONE, 0, 0, 8, true, Pixels::Grey},
    {"packbits", COMPRESSION_PACKBITS, 0, 0, 8, false, Pixels::Grey},
    {"packbits-tiles", COMPRESSION_PACKBITS, 0, 0, 8, true, Pixels::Grey},
    {"lzw", COMPRESSION_LZW, PREDICTOR_NONE, 0, 8, false, Pixels::Grey},
    {"lzw-predictor", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0, 8, false, Pixels::Grey},
    {"lzw-predictor-tiles", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0, 8, true, Pixels::Grey},
    {"rle", COMPRESSION_CCITT_RLE, 0, 0, 1, false, Pixels::Grey},
    {"rle-w", COMPRESSION_CCITT_RLEW, 0, 0, 1, false, Pixels::Grey},
    {"g3-1d", COMPRESSION_CCITT_FAX3, 0, 0, 1, false, Pixels::Grey},
    {"g3-2d", COMPRESSION_CCITT_FAX3, 0, GROUP3_OPTIONS_2D_ENCODING, 1, false, Pixels::Grey},
    {"g4", COMPRESSION_CCITT_FAX4, 0, 0, 1, false, Pixels::Grey},
    {"orlolog", COMPRESSION_ORLO_LOG, 0, 0, 32, false, Pixels::LogLuv},
    {"orlolog24", COMPRESSION_ORLO_LOG24, 0, 0, 32, false, Pixels::LogLuv},
    {"next", COMPRESSION_NEXT, 0, 0, 2, false, Pixels::Raw},
    {"thunderscan", COMPRESSION_THUNDERSCAN, 0, 0, 4, false, Pixels::Raw},
};
// The header declares the array without a bound, so its length can be taken only here and is
// exported beside it.
const size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

namespace {

// Gives XYZ triples as the raw bytes of native floats, 32 * 3 * 4 = 384 per row. Page 0, row 0
// starts with 0.05, 0.15, 0.25; the first term grows by 0.01 per pixel, row or page and wraps
// after 50 steps, so values stay positive and below 0.75.
std::vector<uint8_t> logLuvRow(int page, uint32_t row)
{
    std::vector<float> xyz(kWidth * 3);
    for (uint32_t i = 0; i < xyz.size(); i++)
        xyz[i] = 0.05f + 0.01f * float((i / 3 + row + uint32_t(page)) % 50) + 0.1f * float(i % 3);
    std::vector<uint8_t> bytes(xyz.size() * 4);
    memcpy(bytes.data(), xyz.data(), bytes.size());
    return bytes;
}

/* One coded row: NeXT's literal row, ThunderScan's pixel and a run of 31. */
std::vector<uint8_t> rawRow(const Layout &l)
{
    if (l.compression == COMPRESSION_NEXT) {
        // One code byte and 32 * 2 / 8 = 8 bytes of pixels, nine in all. 0x6C unpacks to the
        // two-bit pixels 1, 2, 3, 0.
        std::vector<uint8_t> row(1 + kWidth * l.bits / 8, 0x6C);
        row[0] = 0x00;
        return row;
    }
    // One pixel and a run of 31 fill exactly the 32 pixels of a row, so these bytes depend on
    // kWidth.
    return {0xC7, 0x1F};
}

}  // namespace

// Grey bytes come in groups of four equal values, which gives the run-based codecs something to
// pack. On page 1, row 2, byte 8 is (2 + 2 + 1) * 37 = 185; larger products wrap at 256. Raw
// layouts do not store this pattern, since writeImage takes their rows from rawRow.
std::vector<uint8_t> pageRow(const Layout &l, int page, uint32_t row)
{
    if (l.pixels == Pixels::LogLuv)
        return logLuvRow(page, row);
    std::vector<uint8_t> bytes(kWidth * l.bits / 8);
    for (uint32_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t((i / 4 + row + uint32_t(page)) * 37);
    return bytes;
}

// Stops at the first field that fails. Compression comes before the predictor, Group 3 and log
// fields because those tags belong to a codec and are accepted only once it is selected.
bool setFields(TIFFHandle *h, const Layout &l)
{
    bool ok = TIFFSetField(h, TAG_IMAGE_WIDTH, kWidth) &&
        TIFFSetField(h, TAG_IMAGE_LENGTH, kLength) &&
        TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG) &&
        TIFFSetField(h, TAG_COMPRESSION, int(l.compression));
    // The bits column is not used for these layouts, as the data format tells the codec that rows
    // arrive as floats. Turning dithering off makes equal pixels encode equally, so that runs can
    // be compared.
    if (ok && l.pixels == Pixels::LogLuv)
        ok = TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, 3) &&
            TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_LOGLUV) &&
            TIFFSetField(h, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT) &&
            TIFFSetField(h, TAG_ORLO_LOG_ENCODE, ORLO_LOG_ENCODE_NO_DITHER);
    else if (ok)
        ok = TIFFSetField(h, TAG_BITS_PER_SAMPLE, int(l.bits)) &&
            TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, 1) &&
            TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_BLACK);
    if (ok && l.predictor != 0)
        ok = TIFFSetField(h, TAG_PREDICTOR, int(l.predictor));
    if (ok && l.group3 != 0)
        ok = TIFFSetField(h, TAG_GROUP3_OPTIONS, l.group3);
    if (ok && l.tiled)
        return TIFFSetField(h, TAG_TILE_WIDTH, 16u) && TIFFSetField(h, TAG_TILE_LENGTH, 16u);
    return ok && TIFFSetField(h, TAG_ROWS_PER_STRIP, kRowsPerStrip);
}

namespace {

/* One tile row of 16 x 16 tiles from the page pattern. */
std::vector<uint8_t> tileBytes(const Layout &l, int page, uint32_t tile)
{
    std::vector<uint8_t> bytes;
    for (uint32_t row = 0; row < 16; row++) {
        const std::vector<uint8_t> r = pageRow(l, page, row);
        // Pixel and byte offsets agree only because the tiled layouts have one 8-bit sample: tile
        // 1 takes bytes 16 to 31 of each row.
        bytes.insert(bytes.end(), r.begin() + tile * 16, r.begin() + tile * 16 + 16);
    }
    return bytes;
}

/* Odd pages go in whole encoded strips, even ones in scanlines. */
bool writeStrips(TIFFHandle *h, const Layout &l, int page)
{
    for (uint32_t s = 0; s < kLength / kRowsPerStrip; s++) {
        // Built afresh for every strip, because encoding may alter the buffer it is given.
        std::vector<uint8_t> strip;
        for (uint32_t r = 0; r < kRowsPerStrip; r++) {
            // Rows are numbered over the whole page: row 1 of strip 2 is 2 * 4 + 1 = 9.
            const std::vector<uint8_t> row = pageRow(l, page, s * kRowsPerStrip + r);
            strip.insert(strip.end(), row.begin(), row.end());
        }
        if (TIFFWriteEncodedStrip(h, s, strip.data(), int32_t(strip.size())) !=
            int32_t(strip.size()))
            return false;
    }
    return true;
}

}  // namespace

bool writeImage(TIFFHandle *h, const Layout &l, int page)
{
    // These strips are already coded, so they bypass the encoder. The page number plays no part,
    // and all pages of such a file hold the same pixels.
    if (l.pixels == Pixels::Raw) {
        std::vector<uint8_t> strip;
        const std::vector<uint8_t> row = rawRow(l);
        for (uint32_t r = 0; r < kRowsPerStrip; r++)
            strip.insert(strip.end(), row.begin(), row.end());
        for (uint32_t s = 0; s < kLength / kRowsPerStrip; s++)
            if (TIFFWriteRawStrip(h, s, strip.data(), int32_t(strip.size())) !=
                int32_t(strip.size()))
                return false;
        return true;
    }
    if (l.tiled) {
        // The image is 32 x 16, so two tiles side by side cover it and the tile number is simply
        // the column.
        for (uint32_t t = 0; t < kWidth / 16; t++) {
            std::vector<uint8_t> tile = tileBytes(l, page, t);
            if (TIFFWriteEncodedTile(h, t, tile.data(), int32_t(tile.size())) !=
                int32_t(tile.size()))
                return false;
        }
        return true;
    }
    // With kPages at 3, pages 0 and 2 take the scanline path and page 1 the strip path, so one
    // file covers both.
    if (page % 2 == 1)
        return writeStrips(h, l, page);
    for (uint32_t row = 0; row < kLength; row++) {
        std::vector<uint8_t> bytes = pageRow(l, page, row);
        if (TIFFWriteScanline(h, bytes.data(), row, 0) != 1)
            return false;
    }
    return true;
}

std::vector<uint8_t> makeFile(const Layout &l, int pages)
{
    FaultStream stream;
    TIFFHandle *h = stream.open("w");
    for (int page = 0; page < pages; page++) {
        // Set again for every page, since TIFFWriteDirectory ends one directory and the next
        // starts without these fields.
        setFields(h, l);
        writeImage(h, l, page);
        TIFFWriteDirectory(h);
    }
    TIFFClose(h);
    // Read only after the close, which may still write to the stream.
    return stream.bytes;
}

// The rgba-separate row alone has several planes and an alpha sample. The bilevel and palette4
// rows pack several pixels into a byte, which is why sizes below are computed from bits.
const ColourModel kColourModels[] = {
    {"grey", PHOTOMETRIC_MIN_IS_BLACK, 1, 8, PLANAR_CONFIGURATION_CONTIG, false},
    {"bilevel-white-is-zero", PHOTOMETRIC_MIN_IS_WHITE, 1, 1, PLANAR_CONFIGURATION_CONTIG, false},
    {"grey16", PHOTOMETRIC_MIN_IS_BLACK, 1, 16, PLANAR_CONFIGURATION_CONTIG, false},
    {"rgb", PHOTOMETRIC_RGB, 3, 8, PLANAR_CONFIGURATION_CONTIG, false},
    {"rgba-separate", PHOTOMETRIC_RGB, 4, 8, PLANAR_CONFIGURATION_SEPARATE, true},
    {"palette", PHOTOMETRIC_PALETTE, 1, 8, PLANAR_CONFIGURATION_CONTIG, false},
    {"palette4", PHOTOMETRIC_PALETTE, 1, 4, PLANAR_CONFIGURATION_CONTIG, false},
    {"ycbcr", PHOTOMETRIC_YCBCR, 3, 8, PLANAR_CONFIGURATION_CONTIG, false},
    {"cielab", PHOTOMETRIC_CIELAB, 3, 8, PLANAR_CONFIGURATION_CONTIG, false},
    {"separated", PHOTOMETRIC_SEPARATED, 4, 8, PLANAR_CONFIGURATION_CONTIG, false},
};
const size_t kColourModelCount = sizeof kColourModels / sizeof kColourModels[0];

namespace {

bool setColourFields(TIFFHandle *h, const ColourModel &m, bool tiled)
{
    bool ok = TIFFSetField(h, TAG_IMAGE_WIDTH, kWidth) &&
        TIFFSetField(h, TAG_IMAGE_LENGTH, kLength) &&
        TIFFSetField(h, TAG_BITS_PER_SAMPLE, int(m.bits)) &&
        TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, int(m.samples)) &&
        TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, int(m.photometric)) &&
        TIFFSetField(h, TAG_PLANAR_CONFIGURATION, int(m.planar));
    uint16_t extra = EXTRA_SAMPLES_ASSOC_ALPHA;
    if (ok && m.alpha)
        ok = TIFFSetField(h, TAG_EXTRA_SAMPLES, 1, &extra);
    // Colour fields that change the rendering, so that losing one shows.
    float reference[6] = {16, 235, 128, 240, 128, 240};
    float luma[3] = {0.2126f, 0.7152f, 0.0722f};
    float white[2] = {0.3127f, 0.329f};
    // Subsampling of 1, 1 keeps both chroma samples for each pixel, so a row is plain interleaved
    // triples of 32 * 3 = 96 bytes, as spanBytes assumes.
    if (ok && m.photometric == PHOTOMETRIC_YCBCR)
        ok = TIFFSetField(h, TAG_YCBCR_SUBSAMPLING, 1, 1) &&
            TIFFSetField(h, TAG_REFERENCE_BLACK_WHITE, reference) &&
            TIFFSetField(h, TAG_YCBCR_COEFFICIENTS, luma);
    if (ok && m.photometric == PHOTOMETRIC_CIELAB)
        ok = TIFFSetField(h, TAG_WHITE_POINT, white);
    if (ok && m.photometric == PHOTOMETRIC_PALETTE) {
        // One entry per possible pixel value, 16 or 256. The ramp runs from 0 to 65535 in steps of
        // 4369 for 4 bits or 257 for 8, and serves all three channels, so the palette is grey.
        std::vector<uint16_t> map(size_t(1) << m.bits);
        for (uint32_t i = 0; i < map.size(); i++)
            map[i] = uint16_t(i * 65535 / (map.size() - 1));
        ok = TIFFSetField(h, TAG_COLOR_MAP, map.data(), map.data(), map.data());
    }
    if (ok && tiled)
        return TIFFSetField(h, TAG_TILE_WIDTH, 16u) && TIFFSetField(h, TAG_TILE_LENGTH, 16u);
    return ok && TIFFSetField(h, TAG_ROWS_PER_STRIP, kRowsPerStrip);
}

/* Samples in one plane, and the bytes of `pixels` of them. */
uint32_t planeSamples(const ColourModel &m)
{
    return m.planar == PLANAR_CONFIGURATION_SEPARATE ? 1 : m.samples;
}

uint32_t spanBytes(const ColourModel &m, uint32_t pixels)
{
    // Rounds up to whole bytes. 32 pixels take 4 bytes at one bit, 96 as interleaved RGB and 32 in
    // one plane of separate RGBA.
    return (pixels * planeSamples(m) * m.bits + 7) / 8;
}

std::vector<uint8_t> colourRow(const ColourModel &m, uint32_t plane, uint32_t row)
{
    std::vector<uint8_t> bytes(spanBytes(m, kWidth));
    // The i % 3 term sets neighbouring bytes apart and the plane term does so for planes, so
    // mixed-up channels show. Plane 2, row 1, byte 4 is (1 + 1) * 29 + 80 + 100 = 238; larger sums
    // wrap at 256.
    for (uint32_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t((i / 3 + row) * 29 + i % 3 * 80 + plane * 50);
    return bytes;
}

bool writeColourTiles(TIFFHandle *h, const ColourModel &m, uint32_t plane)
{
    // Sixteen pixels fill whole bytes at every depth in the table, so a tile's part of a row can
    // be cut at byte offsets: for RGB, tile 1 is bytes 48 to 95.
    const uint32_t tileRow = spanBytes(m, 16);
    const uint32_t across = kWidth / 16;
    for (uint32_t t = 0; t < across; t++) {
        std::vector<uint8_t> tile;
        for (uint32_t row = 0; row < 16; row++) {
            const std::vector<uint8_t> r = colourRow(m, plane, row);
            tile.insert(tile.end(), r.begin() + t * tileRow, r.begin() + (t + 1) * tileRow);
        }
        // Tiles are numbered through one plane after another: with two per plane, tile 1 of plane
        // 2 is 2 * 2 + 1 = 5.
        if (TIFFWriteEncodedTile(h, plane * across + t, tile.data(), int32_t(tile.size())) < 0)
            return false;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> makeColourFile(const ColourModel &m, bool tiled)
{
    FaultStream stream;
    TIFFHandle *h = stream.open("w");
    setColourFields(h, m, tiled);
    // Interleaved models give samples / samples = 1 plane, and separate RGBA gives 4 / 1 = 4.
    const uint32_t planes = m.samples / planeSamples(m);
    for (uint32_t plane = 0; plane < planes; plane++) {
        if (tiled) {
            writeColourTiles(h, m, plane);
            continue;
        }
        // Each plane is written complete, from row 0 down, before the next begins, so rows reach
        // the encoder in order within every strip.
        for (uint32_t row = 0; row < kLength; row++) {
            std::vector<uint8_t> r = colourRow(m, plane, row);
            TIFFWriteScanline(h, r.data(), row, uint16_t(plane));
        }
    }
    TIFFClose(h);
    return stream.bytes;
}

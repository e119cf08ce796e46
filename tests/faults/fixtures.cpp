// The fault tests' images.
#include "faults/fixtures.h"

#include "support/fault_stream.h"

const Layout kLayouts[] = {
    {"none", COMPRESSION_NONE, 0, 0, 8, false},
    {"none-tiles", COMPRESSION_NONE, 0, 0, 8, true},
    {"packbits", COMPRESSION_PACKBITS, 0, 0, 8, false},
    {"packbits-tiles", COMPRESSION_PACKBITS, 0, 0, 8, true},
    {"lzw", COMPRESSION_LZW, PREDICTOR_NONE, 0, 8, false},
    {"lzw-predictor", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0, 8, false},
    {"lzw-predictor-tiles", COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0, 8, true},
    {"g3-1d", COMPRESSION_CCITT_FAX3, 0, 0, 1, false},
    {"g3-2d", COMPRESSION_CCITT_FAX3, 0, GROUP3_OPTIONS_2D_ENCODING, 1, false},
    {"g4", COMPRESSION_CCITT_FAX4, 0, 0, 1, false},
};
const size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

std::vector<uint8_t> pageRow(const Layout &l, int page, uint32_t row)
{
    std::vector<uint8_t> bytes(kWidth * l.bits / 8);
    for (uint32_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t((i / 4 + row + uint32_t(page)) * 37);
    return bytes;
}

bool setFields(TIFFHandle *h, const Layout &l)
{
    bool ok = TIFFSetField(h, TAG_IMAGE_WIDTH, kWidth) &&
        TIFFSetField(h, TAG_IMAGE_LENGTH, kLength) &&
        TIFFSetField(h, TAG_BITS_PER_SAMPLE, int(l.bits)) &&
        TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, 1) &&
        TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_BLACK) &&
        TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG) &&
        TIFFSetField(h, TAG_COMPRESSION, int(l.compression));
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
        bytes.insert(bytes.end(), r.begin() + tile * 16, r.begin() + tile * 16 + 16);
    }
    return bytes;
}

}  // namespace

bool writeImage(TIFFHandle *h, const Layout &l, int page)
{
    if (l.tiled) {
        for (uint32_t t = 0; t < kWidth / 16; t++) {
            std::vector<uint8_t> tile = tileBytes(l, page, t);
            if (TIFFWriteEncodedTile(h, t, tile.data(), int32_t(tile.size())) !=
                int32_t(tile.size()))
                return false;
        }
        return true;
    }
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
        setFields(h, l);
        writeImage(h, l, page);
        TIFFWriteDirectory(h);
    }
    TIFFClose(h);
    return stream.bytes;
}

const ColourModel kColourModels[] = {
    {"grey", PHOTOMETRIC_MIN_IS_BLACK, 1},
    {"white-is-zero", PHOTOMETRIC_MIN_IS_WHITE, 1},
    {"rgb", PHOTOMETRIC_RGB, 3},
    {"palette", PHOTOMETRIC_PALETTE, 1},
    {"ycbcr", PHOTOMETRIC_YCBCR, 3},
    {"cielab", PHOTOMETRIC_CIELAB, 3},
    {"separated", PHOTOMETRIC_SEPARATED, 4},
};
const size_t kColourModelCount = sizeof kColourModels / sizeof kColourModels[0];

namespace {

bool setColourFields(TIFFHandle *h, const ColourModel &m, bool tiled)
{
    bool ok = TIFFSetField(h, TAG_IMAGE_WIDTH, kWidth) &&
        TIFFSetField(h, TAG_IMAGE_LENGTH, kLength) && TIFFSetField(h, TAG_BITS_PER_SAMPLE, 8) &&
        TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, int(m.samples)) &&
        TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, int(m.photometric)) &&
        TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    if (ok && m.photometric == PHOTOMETRIC_YCBCR)
        ok = TIFFSetField(h, TAG_YCBCR_SUBSAMPLING, 1, 1);
    if (ok && m.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map(256);
        for (uint32_t i = 0; i < 256; i++)
            map[i] = uint16_t(i * 257);
        ok = TIFFSetField(h, TAG_COLOR_MAP, map.data(), map.data(), map.data());
    }
    if (ok && tiled)
        return TIFFSetField(h, TAG_TILE_WIDTH, 16u) && TIFFSetField(h, TAG_TILE_LENGTH, 16u);
    return ok && TIFFSetField(h, TAG_ROWS_PER_STRIP, kRowsPerStrip);
}

std::vector<uint8_t> colourRow(const ColourModel &m, uint32_t row)
{
    std::vector<uint8_t> bytes(kWidth * m.samples);
    for (uint32_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t((i / 3 + row) * 29 + i % 3 * 80);
    return bytes;
}

}  // namespace

std::vector<uint8_t> makeColourFile(const ColourModel &m, bool tiled)
{
    FaultStream stream;
    TIFFHandle *h = stream.open("w");
    setColourFields(h, m, tiled);
    if (tiled) {
        const uint32_t tileRow = 16 * m.samples;
        for (uint32_t t = 0; t < kWidth / 16; t++) {
            std::vector<uint8_t> tile;
            for (uint32_t row = 0; row < 16; row++) {
                const std::vector<uint8_t> r = colourRow(m, row);
                tile.insert(tile.end(), r.begin() + t * tileRow, r.begin() + (t + 1) * tileRow);
            }
            TIFFWriteEncodedTile(h, t, tile.data(), int32_t(tile.size()));
        }
    } else {
        for (uint32_t row = 0; row < kLength; row++) {
            std::vector<uint8_t> r = colourRow(m, row);
            TIFFWriteScanline(h, r.data(), row, 0);
        }
    }
    TIFFClose(h);
    return stream.bytes;
}

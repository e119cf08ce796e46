// Images written through the library and read back through it: strips and
// tiles, contiguous and separate planes, sample widths from 1 to 64 bits,
// both byte orders, both fill orders, dump mode and PackBits, several pages,
// the mapped and the read path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/handle.h"
#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

enum class By { Scanline, Strip, Tile };

struct Case {
    const char *name;
    const char *mode;      // "w" or "wb"
    const char *readMode;  // "r" (mapped) or "rm"
    uint16_t compression;
    uint16_t bits, samples, planar, format, fillOrder;
    bool tiled;
    By writeBy, readBy;
};

// Neither side is a multiple of the strip or tile size: 23 rows in strips of 5 give five strips,
// the last with 3 rows, and 37 by 23 pixels take 3 by 2 tiles of 16, so partly filled edge units
// occur in each case.
constexpr uint32_t kWidth = 37, kLength = 23, kRowsPerStrip = 5, kTile = 16;

std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

// Must run for each page before makeUnits and writeImage, since the strip and tile counts and
// sizes they ask the handle for follow from these tags.
void describe(TIFFHandle *h, const Case &c, int page)
{
    TIFFSetField(h, TAG_IMAGE_WIDTH, kWidth);
    TIFFSetField(h, TAG_IMAGE_LENGTH, kLength);
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, c.bits);
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, c.samples);
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, c.planar);
    TIFFSetField(h, TAG_SAMPLE_FORMAT, c.format);
    TIFFSetField(h, TAG_FILL_ORDER, c.fillOrder);
    TIFFSetField(h, TAG_COMPRESSION, c.compression);
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, c.samples == 3 ? 2 : 1);
    TIFFSetField(h, TAG_PAGE_NUMBER, page, 2);
    if (c.tiled) {
        TIFFSetField(h, TAG_TILE_WIDTH, kTile);
        TIFFSetField(h, TAG_TILE_LENGTH, kTile);
    } else {
        TIFFSetField(h, TAG_ROWS_PER_STRIP, kRowsPerStrip);
    }
}

// Deterministic bytes with runs (so PackBits packs some) and noise.
std::vector<uint8_t> pattern(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    // Xorshift generator, repeatable for a given seed. Its state must not be zero, or it would
    // yield zeros for ever; the small seeds used here keep it clear of that.
    uint32_t x = 2463534242u + seed;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        // Bytes 0 to 6 are the seed, 7 to 20 noise, 21 to 27 the seed again, and so on with a
        // period of 21.
        v[i] = (i / 7) % 3 == 0 ? uint8_t(seed) : uint8_t(x);
    }
    return v;
}

// Units (strips or tiles) of the image in file order, each the bytes the
// codec is handed; a scanline write covers a strip by its rows.
struct Units {
    std::vector<std::vector<uint8_t>> data;
};

Units makeUnits(TIFFHandle *h, const Case &c, int page)
{
    Units u;
    const uint32_t count = c.tiled ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
    for (uint32_t i = 0; i < count; i++) {
        size_t size;
        if (c.tiled) {
            size = size_t(TIFFTileSize(h));
        } else {
            // Separate planes number their strips plane after plane: 15 strips with 3 samples
            // leave 5 per plane. So strip 9 is the fifth strip of plane 1, starts at row 20 and
            // holds min(5, 23 - 20) = 3 rows.
            const uint32_t perPlane = TIFFNumberOfStrips(h) / (c.planar == 2 ? c.samples : 1);
            const uint32_t inPlane = i % perPlane;
            const uint32_t rows = std::min(kRowsPerStrip, kLength - inPlane * kRowsPerStrip);
            size = size_t(TIFFVStripSize(h, rows));
        }
        // The seed differs between units and between pages: there are at most 18 units, so i * 3
        // stays below 101 and page 1 never repeats a seed of page 0. A swapped unit or page thus
        // shows up in the compare.
        u.data.push_back(pattern(size, int(i * 3 + page * 101)));
    }
    return u;
}

void writeImage(TIFFHandle *h, const Case &c, const Units &u)
{
    const int32_t line = TIFFScanlineSize(h);
    for (uint32_t i = 0; i < u.data.size(); i++) {
        std::vector<uint8_t> copy = u.data[i];  // writes change the buffer in place
        if (c.writeBy == By::Tile) {
            ASSERT_EQ(TIFFWriteEncodedTile(h, i, copy.data(), int32_t(copy.size())),
                      int32_t(copy.size()));
        } else if (c.writeBy == By::Strip) {
            ASSERT_EQ(TIFFWriteEncodedStrip(h, i, copy.data(), int32_t(copy.size())),
                      int32_t(copy.size()));
        } else {
            // Turns the strip index back into a plane and a row: with 3 separate planes, strip 7
            // is sample 1 and its first row is 2 * 5 = 10. The loop below ends at the strip's own
            // size, so the last strip of a plane writes rows 20 to 22.
            const uint32_t perPlane = TIFFNumberOfStrips(h) / (c.planar == 2 ? c.samples : 1);
            const uint16_t sample = uint16_t(i / perPlane);
            const uint32_t first = (i % perPlane) * kRowsPerStrip;
            for (uint32_t r = 0; r * line < copy.size(); r++)
                ASSERT_EQ(TIFFWriteScanline(h, copy.data() + r * line, first + r, sample), 1);
        }
    }
}

void readAndCompare(TIFFHandle *h, const Case &c, const Units &u)
{
    const int32_t line = TIFFScanlineSize(h);
    for (uint32_t i = 0; i < u.data.size(); i++) {
        const std::vector<uint8_t> &want = u.data[i];
        // The 0xEE fill keeps a byte the reader left alone from passing as a decoded zero.
        std::vector<uint8_t> got(want.size() + 16, 0xEE);
        if (c.readBy == By::Tile) {
            ASSERT_EQ(TIFFReadEncodedTile(h, i, got.data(), -1), int32_t(want.size()));
        } else if (c.readBy == By::Strip) {
            ASSERT_EQ(TIFFReadEncodedStrip(h, i, got.data(), -1), int32_t(want.size()));
        } else {
            const uint32_t perPlane = TIFFNumberOfStrips(h) / (c.planar == 2 ? c.samples : 1);
            const uint16_t sample = uint16_t(i / perPlane);
            const uint32_t first = (i % perPlane) * kRowsPerStrip;
            for (uint32_t r = 0; r * line < want.size(); r++)
                ASSERT_EQ(TIFFReadScanline(h, got.data() + r * line, first + r, sample), 1) << r;
        }
        ASSERT_EQ(0, memcmp(got.data(), want.data(), want.size())) << "unit " << i;
    }
}

class RoundTrip : public ::testing::TestWithParam<Case> {};

// Each case writes two pages, closes, reopens the same stream and compares; pages keeps the
// expected bytes from one handle to the next.
TEST_P(RoundTrip, TwoPagesComeBackExactly)
{
    const Case &c = GetParam();
    MessageCapture messages;
    MemStream stream;
    std::vector<Units> pages;
    {
        TIFFHandle *w = stream.open(c.mode);
        ASSERT_NE(w, nullptr);
        for (int page = 0; page < 2; page++) {
            describe(w, c, page);
            pages.push_back(makeUnits(w, c, page));
            writeImage(w, c, pages.back());
            // Page 0 must be put out by hand so that the next describe fills a new directory.
            if (page == 0) {
                ASSERT_EQ(TIFFWriteDirectory(w), 1);
            }
        }
        TIFFClose(w);  // the second page is written on close
    }
    // Checked only after the close, because the close still writes and may report errors.
    ASSERT_TRUE(messages.errors.empty()) << messages.dump();
    TIFFHandle *r = stream.open(c.readMode);
    ASSERT_NE(r, nullptr) << messages.dump();
    // Expects a little-endian host, where a "wb" file is the one that differs from the native
    // order.
    EXPECT_EQ(TIFFIsByteSwapped(r), std::string(c.mode) == "wb");
    for (int page = 0; page < 2; page++) {
        // Opening already loaded the first directory, so only page 1 needs a read.
        if (page == 1) {
            ASSERT_EQ(TIFFReadDirectory(r), 1);
        }
        // Starting at 9 makes a page number the getter did not fill in fail the compare.
        uint16_t number = 9, of = 9;
        ASSERT_EQ(TIFFGetField(r, TAG_PAGE_NUMBER, &number, &of), 1);
        EXPECT_EQ(number, page);
        readAndCompare(r, c, pages[page]);
    }
    EXPECT_EQ(TIFFReadDirectory(r), 0);
    TIFFClose(r);
    EXPECT_TRUE(messages.errors.empty()) << messages.dump();
}

// Compression 1 is none and 32773 is PackBits. At 1 bit a row of 37 pixels fills 5 bytes with 3
// bits left over; two_bit_rgb packs 37 * 3 * 2 = 222 bits into 28 bytes.
const Case kCases[] = {
    {"gray8_strips_by_scanline", "w", "r", 1, 8, 1, 1, 1, 1, false, By::Scanline, By::Strip},
    {"gray8_big_read_by_scanline", "wb", "rm", 1, 8, 1, 1, 1, 1, false, By::Strip, By::Scanline},
    {"bilevel_fill2_packbits", "w", "r", 32773, 1, 1, 1, 1, 2, false, By::Scanline, By::Scanline},
    {"nibbles_fill2_big", "wb", "rm", 1, 4, 1, 1, 1, 2, false, By::Strip, By::Strip},
    {"two_bit_rgb", "w", "r", 32773, 2, 3, 1, 1, 1, false, By::Strip, By::Scanline},
    {"rgb16_separate_big", "wb", "r", 1, 16, 3, 2, 1, 1, false, By::Scanline, By::Strip},
    {"rgb16_separate_packbits", "w", "rm", 32773, 16, 3, 2, 2, 1, false, By::Strip, By::Scanline},
    {"int32_big_packbits", "wb", "rm", 32773, 32, 1, 1, 2, 1, false, By::Scanline, By::Scanline},
    {"float32_tiles_big", "wb", "r", 1, 32, 1, 1, 3, 1, true, By::Tile, By::Tile},
    {"double64_tiles_packbits", "wb", "rm", 32773, 64, 2, 1, 3, 1, true, By::Tile, By::Tile},
    {"rgb8_tiles_separate", "w", "r", 32773, 8, 3, 2, 1, 1, true, By::Tile, By::Tile},
    {"gray8_tiles_fill2", "w", "rm", 1, 8, 1, 1, 1, 2, true, By::Tile, By::Tile},
};

INSTANTIATE_TEST_SUITE_P(Images, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // googletest takes only letters, digits and underscores in these
                             // names, and each must be unique.
                             return std::string(info.param.name);
                         });

// One row of 8 bytes with no compression, so the stored bytes can be compared one by one: 0x01
// must be on disk as 0x80 and 0xF0 as 0x0F.
TEST(RoundTripRaw, FillOrderTwoIsStoredReversedAndRawReadsAsStored)
{
    MemStream stream;
    TIFFHandle *w = stream.open("w");
    TIFFSetField(w, TAG_IMAGE_WIDTH, 8);
    TIFFSetField(w, TAG_IMAGE_LENGTH, 1);
    TIFFSetField(w, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(w, TAG_FILL_ORDER, 2);
    uint8_t row[8] = {0x01, 0x02, 0x03, 0x80, 0xF0, 0x0F, 0xAA, 0x55};
    uint8_t copy[8];
    // The write may reverse the bits in the buffer it is given, so row stays untouched as the
    // reference.
    memcpy(copy, row, 8);
    ASSERT_EQ(TIFFWriteScanline(w, copy, 0, 0), 1);
    TIFFClose(w);
    TIFFHandle *r = stream.open("r");
    ASSERT_NE(r, nullptr);
    uint8_t stored[8], decoded[8];
    ASSERT_EQ(TIFFReadRawStrip(r, 0, stored, -1), 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(stored[i], TIFFGetBitRevTable(1)[row[i]]) << i;
    ASSERT_EQ(TIFFReadEncodedStrip(r, 0, decoded, -1), 8);
    EXPECT_EQ(0, memcmp(decoded, row, 8));
    TIFFClose(r);
}

// The two samples are stored as 01 02 03 04 in a big-endian file and as 02 01 04 03 in a
// little-endian one; the first and last byte tell the two apart, whatever the host order.
TEST(RoundTripRaw, SamplesAreStoredInTheFilesByteOrder)
{
    for (const char *mode : {"w", "wb"}) {
        MemStream stream;
        TIFFHandle *w = stream.open(mode);
        TIFFSetField(w, TAG_IMAGE_WIDTH, 2);
        TIFFSetField(w, TAG_IMAGE_LENGTH, 1);
        TIFFSetField(w, TAG_BITS_PER_SAMPLE, 16);
        uint16_t row[2] = {0x0102, 0x0304};
        ASSERT_EQ(TIFFWriteEncodedStrip(w, 0, row, 4), 4);
        TIFFClose(w);
        TIFFHandle *r = stream.open("r");
        ASSERT_NE(r, nullptr);
        uint8_t stored[4];
        uint16_t decoded[2];
        ASSERT_EQ(TIFFReadRawStrip(r, 0, stored, -1), 4);
        const bool big = mode[1] == 'b';
        EXPECT_EQ(stored[0], big ? 0x01 : 0x02) << mode;
        EXPECT_EQ(stored[3], big ? 0x04 : 0x03) << mode;
        ASSERT_EQ(TIFFReadEncodedStrip(r, 0, decoded, -1), 4);
        EXPECT_EQ(decoded[0], 0x0102);
        EXPECT_EQ(decoded[1], 0x0304);
        TIFFClose(r);
    }
}

}  // namespace

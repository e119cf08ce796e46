// Fax images through whole files: written by scanlines, strips or tiles in
// every scheme and both fill orders, read back as strips, scanlines and
// tiles by read-only and read-write handles.
#include "fax_fixture.h"

#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

// One way to write the test image: setCommon turns the scheme, options and fill order into tags,
// while `scanlines` is read only by writeStrips, so the tile test ignores it.
struct FileCase {
    const char *name;
    uint16_t compression;
    uint32_t options;
    uint16_t fillOrder;
    bool scanlines;  // written row by row, else one encoded strip at a time
};

// The position of the third entry matters: the RTC test takes kCases[2] as its plain Group 3
// scheme, so new cases belong after it.
const FileCase kCases[] = {
    {"RLE", COMPRESSION_CCITT_RLE, 0, FILL_ORDER_MSB2LSB, true},
    {"RLE/W fill order 2", COMPRESSION_CCITT_RLEW, 0, FILL_ORDER_LSB2MSB, false},
    {"G3 1-D", COMPRESSION_CCITT_FAX3, 0, FILL_ORDER_MSB2LSB, true},
    {"G3 2-D fill order 2", COMPRESSION_CCITT_FAX3,
     GROUP3_OPTIONS_2D_ENCODING | GROUP3_OPTIONS_FILL_BITS, FILL_ORDER_LSB2MSB, true},
    {"G4", COMPRESSION_CCITT_FAX4, 0, FILL_ORDER_MSB2LSB, false},
    {"G4 fill order 2", COMPRESSION_CCITT_FAX4, 0, FILL_ORDER_LSB2MSB, true},
};

void setCommon(TIFFHandle *t, const FileCase &c, const Bitmap &img)
{
    ASSERT_TRUE(TIFFSetField(t, TAG_IMAGE_WIDTH, img.width));
    ASSERT_TRUE(TIFFSetField(t, TAG_IMAGE_LENGTH, img.rows));
    ASSERT_TRUE(TIFFSetField(t, TAG_BITS_PER_SAMPLE, 1));
    ASSERT_TRUE(TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 1));
    ASSERT_TRUE(TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_WHITE));
    ASSERT_TRUE(TIFFSetField(t, TAG_FILL_ORDER, c.fillOrder));
    ASSERT_TRUE(TIFFSetField(t, TAG_COMPRESSION, c.compression));
    // Compression value 4 is Group 4 in TIFF, so this picks the options tag that belongs to the
    // scheme; a case without options leaves the tag unset.
    if (c.options != 0) {
        ASSERT_TRUE(TIFFSetField(t, c.compression == 4 ? TAG_GROUP4_OPTIONS : TAG_GROUP3_OPTIONS,
                                 c.options));
    }
}

// Writes `img` in strips of `rowsPerStrip` rows.
void writeStrips(MemStream &ms, const FileCase &c, const Bitmap &img, uint32_t rowsPerStrip)
{
    TIFFHandle *t = ms.open("w");
    ASSERT_NE(t, nullptr);
    setCommon(t, c, img);
    ASSERT_TRUE(TIFFSetField(t, TAG_ROWS_PER_STRIP, rowsPerStrip));
    // The write calls get a copy, so whatever they do to their buffer, `img` stays intact for the
    // comparison after reading.
    std::vector<uint8_t> bits = img.bits;
    if (c.scanlines) {
        for (uint32_t y = 0; y < img.rows; y++)
            ASSERT_EQ(TIFFWriteScanline(t, bits.data() + y * img.rowBytes, y, 0), 1) << y;
    } else {
        // The last strip may be short: 70 rows in strips of 16 give four full strips and a fifth
        // of 70 - 64 = 6 rows, and its byte count must shrink with it.
        for (uint32_t s = 0, y = 0; y < img.rows; s++, y += rowsPerStrip) {
            const uint32_t rows = std::min(rowsPerStrip, img.rows - y);
            ASSERT_EQ(TIFFWriteEncodedStrip(t, s, bits.data() + y * img.rowBytes,
                                            int32_t(rows * img.rowBytes)),
                      int32_t(rows * img.rowBytes));
        }
    }
    TIFFClose(t);
}

TEST(FaxFile, StripsRoundTripInEveryScheme)
{
    MessageCapture messages;
    const Bitmap img = textImage(1000, 70, 21);
    for (const FileCase &c : kCases) {
        SCOPED_TRACE(c.name);
        MemStream ms;
        writeStrips(ms, c, img, 16);
        // A fatal assertion inside writeStrips returns from that helper only, so the captured
        // errors are checked here before the stream is opened again.
        ASSERT_TRUE(messages.errors.empty()) << messages.dump();
        for (const char *mode : {"r", "r+"}) {
            SCOPED_TRACE(mode);
            TIFFHandle *t = ms.open(mode);
            ASSERT_NE(t, nullptr) << messages.dump();
            Bitmap strips(img.width, img.rows), lines(img.width, img.rows);
            for (uint32_t s = 0; s < TIFFNumberOfStrips(t); s++) {
                // The subtraction is unsigned and relies on the file having exactly the expected
                // five strips: for s = 4 it gives 6 rows, but for s = 5 it would wrap and select
                // 16.
                const uint32_t rows = std::min(16u, img.rows - 16 * s);
                EXPECT_EQ(
                    TIFFReadEncodedStrip(t, s, strips.bits.data() + 16 * s * img.rowBytes, -1),
                    int32_t(rows * img.rowBytes));
            }
            // Scanlines are read on the handle that has just decoded the last strip, so row 0
            // makes the decoder go back to the first strip. They land in their own bitmap, so
            // neither way of reading can hide a failure of the other.
            for (uint32_t y = 0; y < img.rows; y++)
                EXPECT_EQ(TIFFReadScanline(t, lines.bits.data() + y * img.rowBytes, y, 0), 1);
            EXPECT_TRUE(strips == img);
            EXPECT_TRUE(lines == img);
            TIFFClose(t);
        }
        // The capture spans all cases and is not cleared between them, so a message from one case
        // also fails the later ones; the first failing trace names the source.
        EXPECT_TRUE(messages.errors.empty() && messages.warnings.empty()) << messages.dump();
    }
}

TEST(FaxFile, TilesRoundTrip)
{
    MessageCapture messages;
    const Bitmap img = ditherImage(200, 90, 22);
    // Neither image side is a multiple of the tile size: 200 x 90 needs 4 x 3 tiles, the right
    // column holding 8 image pixels per row and the bottom tiles 26 image rows.
    const uint32_t tw = 64, tl = 32, tileRowBytes = tw / 8;
    for (const FileCase &c : kCases) {
        SCOPED_TRACE(c.name);
        MemStream ms;
        TIFFHandle *t = ms.open("w");
        setCommon(t, c, img);
        ASSERT_TRUE(TIFFSetField(t, TAG_TILE_WIDTH, tw));
        ASSERT_TRUE(TIFFSetField(t, TAG_TILE_LENGTH, tl));
        std::vector<std::vector<uint8_t>> tiles;
        // Tiles are collected left to right, then top to bottom, which is TIFF's tile numbering,
        // so the index into `tiles` serves as the tile number when reading back.
        for (uint32_t ty = 0; ty < img.rows; ty += tl)
            for (uint32_t tx = 0; tx < img.width; tx += tw) {
                // Pixels outside the image stay zero, and they are compared too, since whole tiles
                // must come back.
                std::vector<uint8_t> tile(tl * tileRowBytes, 0);
                for (uint32_t y = 0; y < tl && ty + y < img.rows; y++)
                    for (uint32_t x = 0; x < tw && tx + x < img.width; x++)
                        if (img.get(tx + x, ty + y))
                            tile[y * tileRowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
                tiles.push_back(tile);
                std::vector<uint8_t> copy = tile;
                ASSERT_EQ(TIFFWriteTile(t, copy.data(), tx, ty, 0, 0), int32_t(tile.size()));
            }
        TIFFClose(t);
        t = ms.open("r");
        ASSERT_NE(t, nullptr) << messages.dump();
        for (uint32_t i = 0; i < tiles.size(); i++) {
            std::vector<uint8_t> tile(tiles[i].size(), 0);
            EXPECT_EQ(TIFFReadEncodedTile(t, i, tile.data(), -1), int32_t(tile.size()));
            EXPECT_EQ(tile, tiles[i]) << "tile " << i;
        }
        TIFFClose(t);
        EXPECT_TRUE(messages.errors.empty() && messages.warnings.empty()) << messages.dump();
    }
}

// Group 3 with FaxMode 0 puts RTC after the last strip; the default does not.
TEST(FaxFile, RtcFollowsTheLastStripOnlyInClassicMode)
{
    // Twenty rows at 8 per strip make strips of 8, 8 and 4 rows, so index 2 below is the last
    // strip.
    const Bitmap img = textImage(64, 20, 23);
    std::vector<uint32_t> lastCounts;
    for (int mode : {FAX_MODE_CLASSIC, FAX_MODE_NO_RTC}) {
        MemStream ms;
        TIFFHandle *t = ms.open("w");
        setCommon(t, kCases[2], img);
        TIFFSetField(t, TAG_ROWS_PER_STRIP, 8u);
        TIFFSetField(t, TAG_FAX_MODE, mode);
        std::vector<uint8_t> bits = img.bits;
        for (uint32_t y = 0; y < img.rows; y++)
            ASSERT_EQ(TIFFWriteScanline(t, bits.data() + y * 8, y, 0), 1);
        TIFFClose(t);
        // The reader is not told the FaxMode, so the strip ending in RTC has to decode under the
        // default mode as well.
        t = ms.open("r");
        uint32_t *counts = nullptr;
        ASSERT_TRUE(TIFFGetField(t, TAG_STRIP_BYTE_COUNTS, &counts));
        // The count is copied out because the array belongs to the handle and goes away with
        // TIFFClose.
        lastCounts.push_back(counts[2]);
        Bitmap out(64, 20);
        // A row of 64 pixels is 8 bytes, so each full strip of 8 rows advances the output by 64
        // bytes.
        for (uint32_t s = 0; s < 3; s++)
            EXPECT_GT(TIFFReadEncodedStrip(t, s, out.bits.data() + s * 64, -1), 0);
        EXPECT_TRUE(out == img);
        TIFFClose(t);
    }
    // The classic mode ran first, so entry 0 is the strip with RTC: 6 x 12 = 72 bits fill 9 bytes,
    // and the empty one makes 10.
    EXPECT_EQ(lastCounts[0],
              lastCounts[1] + 10);  // six 12-bit EOLs from a byte boundary, one empty byte
}

// Kept fuzz input write/rle-short-last-rows: the two 3-pixel rows 011 and
// 001 code as the bytes 1f 74.  Decoding the first row looks 13 bits ahead
// at the end of the data; the zero bits supplied there must not count as
// data when the row is byte-aligned, or the second row loses its first bits.
TEST(FaxFile, RleRowsEndingNearTheEndOfTheData)
{
    MessageCapture messages;
    Bitmap img(3, 2);
    // One byte per row, pixels from the top bit. Row 011 is white 1 (000111) and black 2 (11),
    // giving 1f; row 001 is white 2 (0111) and black 1 (010), giving 74 after one pad bit.
    img.bits = {0x60, 0x20};
    for (uint16_t scheme : {COMPRESSION_CCITT_RLE, COMPRESSION_CCITT_RLEW}) {
        SCOPED_TRACE(scheme);
        MemStream ms;
        // Both rows go into a single strip, so the second is decoded from where the first one's
        // alignment left the reader.
        writeStrips(ms, {"RLE", scheme, 0, FILL_ORDER_MSB2LSB, false}, img, img.rows);
        TIFFHandle *t = ms.open("r");
        ASSERT_NE(t, nullptr) << messages.dump();
        Bitmap back(img.width, img.rows);
        EXPECT_EQ(TIFFReadEncodedStrip(t, 0, back.bits.data(), -1), 2);
        EXPECT_TRUE(back == img) << messages.dump();
        TIFFClose(t);
    }
    EXPECT_TRUE(messages.warnings.empty()) << messages.dump();
}

}  // namespace

// Reading image data through hand-built directories: strip and tile sizes,
// the mapped and the owned raw buffer, bit reversal, the codec slot order,
// and every refusal of bad strip data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/handle.h"
#include "support/messages.h"
#include "support/open_handle.h"

namespace {

// Strip arrays as the handle holds them: 64-bit, freed with the directory.
void setWideArray(uint64_t **field, const std::vector<uint32_t> &values)
{
    // Releases the array being replaced, so install can run again on the same handle. The new one
    // comes from _TIFFmalloc because the directory will free it.
    _TIFFfree(*field);
    *field = static_cast<uint64_t *>(_TIFFmalloc(int32_t(values.size() * sizeof(uint64_t))));
    for (size_t i = 0; i < values.size(); i++)
        (*field)[i] = values[i];
}

// An 8-bit, one-sample strip image of `width` x `length` whose strips hold
// the bytes 0, 1, 2 ... laid out one after another behind the header.
struct StripFile : OpenHandle {
    // What a correct read must return, without the file header: strip s starts at s x rowsPerStrip
    // x width. Values wrap after 255.
    std::vector<uint8_t> pixels;

    StripFile(uint32_t width, uint32_t length, uint32_t rowsPerStrip, uint16_t compression = 1)
    {
        TIFFSetField(h, TAG_IMAGE_WIDTH, width);
        TIFFSetField(h, TAG_IMAGE_LENGTH, length);
        TIFFSetField(h, TAG_BITS_PER_SAMPLE, 8);
        TIFFSetField(h, TAG_ROWS_PER_STRIP, rowsPerStrip);
        TIFFSetField(h, TAG_COMPRESSION, compression);
        // Filled in by hand, since the strips are put into the stream directly. It depends on the
        // fields above and so has to come after them.
        h->scanlineSize = TIFFScanlineSize(h);
        // Rounds up: 100 rows in strips of 16 make 7 strips. rowsPerStrip must not be 0.
        const uint32_t strips = (length + rowsPerStrip - 1) / rowsPerStrip;
        std::vector<uint32_t> offsets, counts;
        for (uint32_t s = 0; s < strips; s++) {
            // The last strip holds what is left, for example min(16, 100 - 96) = 4 rows.
            const uint32_t rows = std::min(rowsPerStrip, length - s * rowsPerStrip);
            // Taken before the bytes are appended, so it is the position of the strip's first
            // byte.
            offsets.push_back(uint32_t(stream.bytes.size()));
            counts.push_back(rows * width);
            for (uint32_t i = 0; i < rows * width; i++) {
                pixels.push_back(uint8_t(pixels.size()));
                stream.bytes.push_back(pixels.back());
            }
        }
        install(offsets, counts);
    }
    // Replaces both arrays and sets both counts from the offsets, so the two lists must have the
    // same length. Strips per image equals the total because there is a single plane.
    void install(const std::vector<uint32_t> &offsets, const std::vector<uint32_t> &counts)
    {
        setWideArray(&h->dir.stripOffsets, offsets);
        setWideArray(&h->dir.stripByteCounts, counts);
        h->dir.stripCount = h->dir.stripsPerImage = uint32_t(offsets.size());
    }
    // Lets the stream's own vector play the memory mapping. The handle keeps a plain pointer and a
    // fixed size, so the vector must not grow after this call.
    void map()
    {
        h->flags |= HF_MEMMAPPED;
        h->mapBase = stream.bytes.data();
        h->mapSize = uint32_t(stream.bytes.size());
    }
};

TEST(ReadEncodedStrip, LastStripHoldsTheRemainingRowsAndSizeClips)
{
    StripFile f(10, 100, 16);
    std::vector<uint8_t> buffer(160, 0xEE);
    // Strip 6 starts at row 96 and holds 4 rows, so 40 bytes come back although the buffer has
    // room for 160. They start at pixel 6 x 160 = 960.
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 6, buffer.data(), -1), 40);
    EXPECT_EQ(0, memcmp(buffer.data(), f.pixels.data() + 960, 40));
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 2, buffer.data(), 10), 10);
    EXPECT_EQ(0, memcmp(buffer.data(), f.pixels.data() + 320, 10));
    // Any negative size means the whole strip.
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 0, buffer.data(), -7), 160);
}

TEST(ReadEncodedStrip, MappedPathPointsIntoTheMappingAndOwnedBufferGrowsBy1024)
{
    StripFile mapped(100, 30, 15);
    mapped.map();
    std::vector<uint8_t> buffer(1500);
    ASSERT_EQ(TIFFReadEncodedStrip(mapped.h, 1, buffer.data(), -1), 1500);
    // No copy is made: the raw pointer is the strip's place in the mapping, and the cleared flag
    // below keeps the handle from freeing memory that belongs to the stream.
    EXPECT_EQ(mapped.h->rawData, mapped.stream.bytes.data() + mapped.h->dir.stripOffsets[1]);
    EXPECT_EQ(mapped.h->flags & HF_OWN_RAWBUF, 0u);
    EXPECT_EQ(0, memcmp(buffer.data(), mapped.pixels.data() + 1500, 1500));

    StripFile read(100, 30, 15);
    ASSERT_EQ(TIFFReadEncodedStrip(read.h, 0, buffer.data(), -1), 1500);
    // The 1500 bytes of the strip round up to the next multiple of 1024.
    EXPECT_EQ(read.h->rawDataSize, 2048);
    EXPECT_NE(read.h->flags & HF_OWN_RAWBUF, 0u);
}

TEST(ReadEncodedStrip, FillOrderTwoIsReversedInAnOwnedCopyEvenWhenMapped)
{
    StripFile f(4, 2, 2);
    f.map();
    // With this fill order the bits of each byte are reversed before decoding. That changes the
    // raw bytes in place, so it needs a private copy even though the file is mapped.
    TIFFSetField(f.h, TAG_FILL_ORDER, 2);
    uint8_t buffer[8];
    ASSERT_EQ(TIFFReadEncodedStrip(f.h, 0, buffer, -1), 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(buffer[i], TIFFGetBitRevTable(1)[f.pixels[i]]) << i;
    // The raw pointer must lie outside the whole mapped range, not merely differ from the start of
    // the strip.
    EXPECT_FALSE(f.h->rawData >= f.stream.bytes.data() &&
                 f.h->rawData < f.stream.bytes.data() + f.stream.bytes.size());
    EXPECT_EQ(f.stream.bytes[8], 0);  // the mapping itself is untouched
    EXPECT_EQ(f.stream.bytes[9], 1);
}

TEST(ReadEncodedStrip, AWindowIntoTheMappingIsNeverUsedAsACopyTarget)
{
    StripFile f(16, 4, 2);
    f.map();
    uint8_t buffer[32];
    ASSERT_EQ(TIFFReadEncodedStrip(f.h, 0, buffer, -1), 32);  // rawData now in the mapping
    // Changing the order between two reads makes the second one need a buffer while rawData still
    // points at strip 0 in the mapping.
    TIFFSetField(f.h, TAG_FILL_ORDER, 2);
    ASSERT_EQ(TIFFReadEncodedStrip(f.h, 1, buffer, -1), 32);
    // Had that pointer been taken for a buffer, strip 1 would have been copied over strip 0: its
    // first byte, 32, reversed to 4, would now stand at offset 8.
    EXPECT_EQ(f.stream.bytes[8], 0);
    EXPECT_EQ(f.stream.bytes[8 + 32], 32);
    EXPECT_NE(f.h->flags & HF_OWN_RAWBUF, 0u);
}

TEST(ReadStrip, BadStoredCountsAndOffsetsAreRefused)
{
    StripFile f(10, 20, 10);
    MessageCapture messages;
    uint8_t buffer[100];
    // The encoded read finds the zero count while filling the strip, the raw read while asking for
    // its size, hence two different messages.
    f.h->dir.stripByteCounts[1] = 0;
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 1, buffer, -1), -1);
    EXPECT_TRUE(messages.hasError("mem.tif: Invalid strip byte count 0, strip 1", "TIFFFillStrip"));
    EXPECT_EQ(TIFFReadRawStrip(f.h, 1, buffer, -1), -1);
    EXPECT_TRUE(messages.hasError("0: Invalid strip byte count, strip 1", "mem.tif"));
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 2, buffer, -1), -1);
    EXPECT_TRUE(messages.hasError("2: Strip out of range, max 2"));
    // This function reports failure as 0, where the reads return -1.
    EXPECT_EQ(TIFFFillStrip(f.h, 7), 0);  // public, and checked like the reads

    // A byte count beyond the end of the file: nothing is allocated for it.
    f.h->dir.stripByteCounts[0] = 0x7FFFFF00;
    // The strip starts at offset 8 and the file ends 200 bytes later, so the message can name the
    // bytes really there beside the 2147483392 claimed.
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 0, buffer, -1), -1);
    EXPECT_TRUE(messages.hasError(
        "mem.tif: Read error on strip 0; got 200 bytes, expected 2147483392", "TIFFFillStrip"))
        << messages.dump();
    // No strip counts as loaded after a failure, so a later call cannot decode leftovers.
    EXPECT_EQ(f.h->curStrip, 0xFFFFFFFFu);
}

TEST(ReadStrip, MappedStripPastTheEndReportsAndRetriesNextTime)
{
    StripFile f(10, 20, 10);
    f.map();
    MessageCapture messages;
    uint8_t buffer[100];
    // Strip 1 starts at offset 108 of 208 bytes, so 100 of the 150 claimed are there.
    f.h->dir.stripByteCounts[1] = 150;
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 1, buffer, -1), -1);
    EXPECT_TRUE(messages.hasError("mem.tif: Read error on strip 1; got 100 bytes, expected 150"))
        << messages.dump();
    EXPECT_EQ(f.h->curStrip, 0xFFFFFFFFu);
    f.h->dir.stripByteCounts[1] = 100;
    // Works as soon as the count is corrected, because the failed attempt did not leave strip 1
    // marked as current.
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 1, buffer, -1), 100);
    // The raw path copies from the mapping and checks the same range.
    f.h->dir.stripOffsets[0] = 0xFFFFFFF0;
    EXPECT_EQ(TIFFReadRawStrip(f.h, 0, buffer, -1), -1);
    EXPECT_TRUE(
        messages.hasError("mem.tif: Read error at scanline 10, strip 0; got 0 bytes, expected 100",
                          "TIFFReadRawStrip"))
        << messages.dump();
}

TEST(ReadStrip, ZeroStripsPerImageIsAnErrorNotADivision)
{
    StripFile f(10, 20, 10);
    // Rows and strips are related through this number, so a zero would otherwise become a divisor
    // in both reads below.
    f.h->dir.stripsPerImage = 0;
    MessageCapture messages;
    uint8_t buffer[100];
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 0, buffer, -1), -1);
    EXPECT_EQ(TIFFReadScanline(f.h, buffer, 0, 0), -1);
    EXPECT_TRUE(messages.hasError("mem.tif: Invalid number of strips per image"));
}

TEST(ReadBufferSetup, OwnedBuffersRoundUpAndEmptyOnesAreRefused)
{
    StripFile f(10, 20, 10);
    MessageCapture messages;
    // A null pointer asks the handle to allocate its own buffer; one byte rounds up to 1024.
    EXPECT_EQ(TIFFReadBufferSetup(f.h, nullptr, 1), 1);
    EXPECT_EQ(f.h->rawDataSize, 1024);
    EXPECT_EQ(TIFFReadBufferSetup(f.h, nullptr, 0), 0);
    // The scanline shown is the unset row, 0xFFFFFFFF, since nothing has been read yet.
    EXPECT_TRUE(messages.hasError("mem.tif: No space for data buffer at scanline 4294967295",
                                  "TIFFReadBufferSetup"))
        << messages.dump();
    uint8_t mine[16];
    EXPECT_EQ(TIFFReadBufferSetup(f.h, mine, 0), 0);
    EXPECT_EQ(TIFFReadBufferSetup(f.h, mine, -5), 0);
    // The refused sizes leave 0 behind, not the -5 that was passed.
    EXPECT_EQ(f.h->rawDataSize, 0);
}

TEST(ReadBufferSetup, ClientBufferIsNeverGrown)
{
    StripFile f(100, 20, 15);
    std::vector<uint8_t> mine(1000);
    // The caller keeps ownership of this buffer, so the handle may neither enlarge nor replace it.
    // Strip 0 needs 1500 bytes and strip 1 only 500.
    ASSERT_EQ(TIFFReadBufferSetup(f.h, mine.data(), 1000), 1);
    MessageCapture messages;
    std::vector<uint8_t> buffer(1500);
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 0, buffer.data(), -1), -1);
    EXPECT_TRUE(
        messages.hasError("mem.tif: Data buffer too small to hold strip 0", "TIFFFillStrip"));
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 1, buffer.data(), -1), 500);  // fits
    // The earlier refusal must not have swapped in a buffer of the handle's own.
    EXPECT_EQ(f.h->rawData, mine.data());
}

TEST(ReadScanline, RowsAheadAreSkippedAndRowsBehindRestartTheStrip)
{
    // Row r starts with the value 8 x r modulo 256, so the first byte shows which row was read.
    // Strip 0 holds rows 0 to 31 and strip 1 the other 8.
    StripFile f(8, 40, 32);
    std::vector<uint8_t> row(8);
    ASSERT_EQ(TIFFReadScanline(f.h, row.data(), 5, 0), 1);  // seekRow(5) after the start
    EXPECT_EQ(row[0], 40);
    ASSERT_EQ(TIFFReadScanline(f.h, row.data(), 20, 0), 1);
    EXPECT_EQ(row[0], 160);
    ASSERT_EQ(TIFFReadScanline(f.h, row.data(), 18, 0), 1);  // restart, skip 18
    EXPECT_EQ(row[0], 144);
    // The handle keeps the next row to decode, not the last one returned.
    EXPECT_EQ(f.h->row, 19u);
    ASSERT_EQ(TIFFReadScanline(f.h, row.data(), 33, 0), 1);  // next strip
    EXPECT_EQ(row[0], uint8_t(264));

    MessageCapture messages;
    EXPECT_EQ(TIFFReadScanline(f.h, row.data(), 40, 0), -1);
    EXPECT_TRUE(messages.hasError("40: Row out of range, max 40"));
    // A strip index computed from a row must lie inside the arrays.
    f.h->dir.stripCount = 1;
    // Row 33 left strip 1 loaded, so without this row 35 would be served from it and the index
    // would not be looked up. Row 35 / 32 gives strip 1, while the array now claims a single
    // entry.
    f.h->curStrip = 0xFFFFFFFF;
    EXPECT_EQ(TIFFReadScanline(f.h, row.data(), 35, 0), -1);
    EXPECT_TRUE(messages.hasError("1: Strip out of range, max 1")) << messages.dump();
}

TEST(ReadScanline, GoingBackWithoutRandomAccessFails)
{
    StripFile f(8, 40, 32, 32773);
    // PackBits literal runs: one header byte of 7 and eight bytes per row.
    std::vector<uint8_t> packed;
    for (int r = 0; r < 32; r++) {
        // In PackBits a header n from 0 to 127 is followed by n + 1 literal bytes, so 7 introduces
        // eight. Each row is filled with its own number.
        packed.push_back(7);
        for (int i = 0; i < 8; i++)
            packed.push_back(uint8_t(r));
    }
    // Points strip 0 at the packed data, whose position is the end of the stream before the insert
    // below.
    f.h->dir.stripOffsets[0] = uint32_t(f.stream.bytes.size());
    f.h->dir.stripByteCounts[0] = uint32_t(packed.size());
    f.stream.bytes.insert(f.stream.bytes.end(), packed.begin(), packed.end());
    std::vector<uint8_t> row(8);
    ASSERT_EQ(TIFFReadScanline(f.h, row.data(), 0, 0), 1);
    ASSERT_EQ(TIFFReadScanline(f.h, row.data(), 1, 0), 1);
    EXPECT_EQ(row[3], 1);
    ASSERT_EQ(TIFFReadScanline(f.h, row.data(), 0, 0), 1);  // back to the first row: a restart only
    MessageCapture messages;
    // Row 1 would be next, so reaching row 3 means skipping rows inside the strip, which this
    // codec cannot do. The return to row 0 above needed no skip.
    EXPECT_EQ(TIFFReadScanline(f.h, row.data(), 3, 0), -1);
    EXPECT_TRUE(
        messages.hasError("Compression algorithm does not support random access", "mem.tif"));
}

TEST(ReadChecks, ScanlinesAndTilesAreNotMixed)
{
    StripFile f(16, 16, 16);
    MessageCapture messages;
    uint8_t buffer[256];
    EXPECT_EQ(TIFFReadTile(f.h, buffer, 0, 0, 0, 0), -1);
    EXPECT_TRUE(messages.hasError("Can not read tiles from a stripped image", "mem.tif"));
    // Only the flag changes, not the data, which is enough to show that the kind of image is
    // checked before anything is read.
    f.h->flags |= HF_TILED;
    EXPECT_EQ(TIFFReadScanline(f.h, buffer, 0, 0), -1);
    EXPECT_EQ(TIFFReadEncodedStrip(f.h, 0, buffer, -1), -1);
    EXPECT_TRUE(messages.hasError("Can not read scanlines from a tiled image", "mem.tif"));
    // Mode 1 is write-only, so the raw read is refused for the mode.
    TIFFSetMode(f.h, 1);
    EXPECT_EQ(TIFFReadRawStrip(f.h, 0, buffer, -1), -1);
    EXPECT_TRUE(messages.hasError("File not open for reading", "mem.tif"));
    TIFFSetMode(f.h, O_RDWR);
}

// A 40 x 40 image in 16 x 16 tiles (9 tiles), tile t filled with the value t.
struct TileFile : OpenHandle {
    // Lays the tiles out in number order and installs their arrays by hand, as StripFile does. All
    // nine take the full 256 bytes, even those at the right and bottom edges, where the image
    // covers only 8 of 16 pixels.
    TileFile()
    {
        TIFFSetMode(h, O_RDONLY);  // nonstandard sizes are not needed; keep the writer away
        TIFFSetMode(h, O_RDWR);
        TIFFSetField(h, TAG_IMAGE_WIDTH, 40);
        TIFFSetField(h, TAG_IMAGE_LENGTH, 40);
        TIFFSetField(h, TAG_BITS_PER_SAMPLE, 8);
        TIFFSetField(h, TAG_TILE_WIDTH, 16);
        TIFFSetField(h, TAG_TILE_LENGTH, 16);
        // Worked out from the fields above, so it has to follow them: 16 x 16 bytes is 256.
        h->tileSize = TIFFTileSize(h);
        std::vector<uint32_t> offsets, counts;
        for (uint32_t t = 0; t < 9; t++) {
            offsets.push_back(uint32_t(stream.bytes.size()));
            counts.push_back(256);
            stream.bytes.insert(stream.bytes.end(), 256, uint8_t(t));
        }
        // Tiles share the strip arrays of the directory; there is no separate pair for them.
        setWideArray(&h->dir.stripOffsets, offsets);
        setWideArray(&h->dir.stripByteCounts, counts);
        h->dir.stripCount = h->dir.stripsPerImage = 9;
    }
};

TEST(ReadTile, ByCoordinatesAndByNumberWithOriginRowAndColumn)
{
    TileFile f;
    std::vector<uint8_t> buffer(256);
    // Pixel (33, 17) lies in tile 1 x 3 + 2 = 5. The handle's row and column then show the tile's
    // origin, 16 and 32, not the pixel asked for.
    ASSERT_EQ(TIFFReadTile(f.h, buffer.data(), 33, 17, 0, 0), 256);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(f.h->curTile, 5u);
    EXPECT_EQ(f.h->row, 16u);
    EXPECT_EQ(f.h->col, 32u);
    EXPECT_EQ(TIFFReadEncodedTile(f.h, 7, buffer.data(), 10), 10);
    EXPECT_EQ(TIFFReadEncodedTile(f.h, 7, buffer.data(), -3), 256);
    EXPECT_EQ(buffer[255], 7);

    MessageCapture messages;
    EXPECT_EQ(TIFFReadTile(f.h, buffer.data(), 40, 0, 0, 0), -1);
    EXPECT_TRUE(messages.hasError("40: Col out of range, max 39"));
    // Nine tiles are numbered 0 to 8, so 9 is the first one refused.
    EXPECT_EQ(TIFFReadEncodedTile(f.h, 9, buffer.data(), -1), -1);
    EXPECT_TRUE(messages.hasError("9: Tile out of range, max 9"));
    EXPECT_EQ(TIFFFillTile(f.h, 9), 0);
    f.h->dir.stripByteCounts[2] = 0;
    EXPECT_EQ(TIFFReadRawTile(f.h, 2, buffer.data(), -1), 0);  // an empty tile reads as 0 bytes
    // An empty tile is an error for the decoding read, although the raw read just accepted it.
    EXPECT_EQ(TIFFReadEncodedTile(f.h, 2, buffer.data(), -1), -1);
    EXPECT_TRUE(messages.hasError("0: Invalid tile byte count, tile 2", "mem.tif"));
    EXPECT_EQ(f.h->curTile, 0xFFFFFFFFu);
    // A raw read also clips to the size given, and the failure on tile 2 does not stop the next
    // tile from being read.
    EXPECT_EQ(TIFFReadRawTile(f.h, 3, buffer.data(), 100), 100);
}

TEST(ReadTile, UndecodableSchemeFails)
{
    TileFile f;
    // The tile data is intact, so the failure below can only come from the scheme. It shows up
    // when a tile is to be decoded.
    TIFFSetField(f.h, TAG_COMPRESSION, 99);
    MessageCapture messages;
    std::vector<uint8_t> buffer(256);
    EXPECT_EQ(TIFFReadEncodedTile(f.h, 0, buffer.data(), -1), -1);
    EXPECT_TRUE(messages.hasError("Compression scheme 99 tile decoding is not implemented"))
        << messages.dump();
}

}  // namespace

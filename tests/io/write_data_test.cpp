// Writing image data: the first-write check, strip arrays that grow with
// the image, placement of rewritten strips, the output buffer, flushing,
// and the refusals.  Files are checked byte by byte with an independent
// directory parser.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/handle.h"
#include "support/ifd_parse.h"
#include "support/mem_stream.h"
#include "support/messages.h"
#include "support/open_handle.h"

namespace {

struct Writer : OpenHandle {
    explicit Writer(const char *mode = "w") : OpenHandle(mode, Flush) {}
    // A length or rowsPerStrip of 0 leaves that tag unset, for images that grow as they are
    // written and for tiled ones.
    void gray8(uint32_t width, uint32_t length, uint32_t rowsPerStrip)
    {
        TIFFSetField(h, TAG_IMAGE_WIDTH, width);
        if (length != 0)
            TIFFSetField(h, TAG_IMAGE_LENGTH, length);
        TIFFSetField(h, TAG_BITS_PER_SAMPLE, 8);
        if (rowsPerStrip != 0)
            TIFFSetField(h, TAG_ROWS_PER_STRIP, rowsPerStrip);
    }
    std::vector<uint8_t> at(uint32_t offset, uint32_t n) const
    {
        return std::vector<uint8_t>(stream.bytes.begin() + offset,
                                    stream.bytes.begin() + offset + n);
    }
};

// Values wrap at 256: filled(100, 200) runs from 200 to 255 and then from 0 to 43.
std::vector<uint8_t> filled(size_t n, uint8_t first, uint8_t step = 1)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(first + i * step);
    return v;
}

TEST(WriteCheck, RefusesIncompleteDirectoriesWithTheirMessages)
{
    MessageCapture messages;
    {
        Writer w;
        uint8_t row[4] = {};
        EXPECT_EQ(TIFFWriteScanline(w.h, row, 0, 0), -1);
        EXPECT_TRUE(messages.hasError("mem.tif: Must set \"ImageWidth\" before writing data",
                                      "TIFFWriteScanline"));
        TIFFSetField(w.h, TAG_IMAGE_WIDTH, 4);
        // More than one sample makes PlanarConfiguration mandatory; the return to one sample
        // further down lets the same handle write.
        TIFFSetField(w.h, TAG_SAMPLES_PER_PIXEL, 3);
        EXPECT_EQ(TIFFWriteEncodedStrip(w.h, 0, row, 4), -1);
        EXPECT_TRUE(
            messages.hasError("mem.tif: Must set \"PlanarConfiguration\" before writing data",
                              "TIFFWriteEncodedStrip"));
        EXPECT_EQ(TIFFWriteRawTile(w.h, 0, row, 4), -1);
        EXPECT_TRUE(messages.hasError("Can not write tiles to a stripped image", "mem.tif"));
        TIFFSetField(w.h, TAG_SAMPLES_PER_PIXEL, 1);
        EXPECT_EQ(TIFFWriteScanline(w.h, row, 0, 0), 1);  // PlanarConfiguration defaults to 1
        EXPECT_EQ(w.h->dir.planarConfig, 1);
    }
    MemStream existing;
    {
        Writer w;
        w.gray8(4, 1, 1);
        uint8_t row[4] = {1, 2, 3, 4};
        TIFFWriteScanline(w.h, row, 0, 0);
        w.close();
        // Copied only after the close, so that the stream holds a complete file, and kept outside
        // the block to outlive w.
        existing = w.stream;
    }
    TIFFHandle *r = existing.open("r");
    ASSERT_NE(r, nullptr);
    {
        uint8_t row[4] = {};
        EXPECT_EQ(TIFFWriteScanline(r, row, 0, 0), -1);
        EXPECT_TRUE(messages.hasError("mem.tif: File not open for writing", "TIFFWriteScanline"));
        TIFFClose(r);
    }
}

// With 8 rows of 3 bytes per strip, rows 0 to 19 fill strips 0 and 1 and put 4 rows in strip 2,
// hence the byte counts of 24 and 12 at the end.
TEST(WriteScanline, ImageOfUnsetLengthGrowsStripByStrip)
{
    Writer w;
    w.gray8(3, 0, 8);
    std::vector<uint8_t> row(3);
    for (uint32_t r = 0; r < 20; r++) {
        row.assign(3, uint8_t(r));
        ASSERT_EQ(TIFFWriteScanline(w.h, row.data(), r, 0), 1) << r;
        EXPECT_EQ(w.h->dir.imageLength, r + 1);
    }
    EXPECT_EQ(w.h->dir.stripCount, 3u);
    EXPECT_EQ(w.h->dir.stripsPerImage, 3u);
    // A row far ahead lands in strip 12: the arrays grow to hold it.
    ASSERT_EQ(TIFFWriteScanline(w.h, row.data(), 96, 0), 1);
    // Row 96 / 8 is strip 12, so there are 13 entries. Strips 3 to 11 were skipped and keep a byte
    // count of 0, as the check on entry 5 shows. The row is the first of its strip, so no seek
    // inside a strip is needed.
    EXPECT_EQ(w.h->dir.stripCount, 13u);
    EXPECT_EQ(w.h->dir.stripsPerImage, 13u);
    w.close();
    TiffBytes file(w.stream.bytes);
    const Ifd dir = file.ifd(file.first());
    EXPECT_EQ(file.numbers(*dir.find(TAG_IMAGE_LENGTH))[0], 97u);
    const std::vector<uint32_t> counts = file.numbers(*dir.find(TAG_STRIP_BYTE_COUNTS));
    ASSERT_EQ(counts.size(), 13u);
    EXPECT_EQ(counts[0], 24u);
    EXPECT_EQ(counts[2], 12u);
    EXPECT_EQ(counts[5], 0u);
    EXPECT_EQ(counts[12], 3u);
    const uint32_t strip2 = file.numbers(*dir.find(TAG_STRIP_OFFSETS))[2];
    EXPECT_EQ(w.at(strip2, 3), std::vector<uint8_t>(3, 16));
}

TEST(WriteScanline, SeparatePlanesCannotGrowAndSamplesAreChecked)
{
    Writer w;
    w.gray8(2, 4, 4);
    TIFFSetField(w.h, TAG_SAMPLES_PER_PIXEL, 2);
    // Four rows in strips of four with two planes make exactly two strips, one per plane. Row 4,
    // sample 2 and strip 2 are thus each the first value out of range.
    TIFFSetField(w.h, TAG_PLANAR_CONFIGURATION, 2);
    MessageCapture messages;
    uint8_t row[2] = {};
    EXPECT_EQ(TIFFWriteScanline(w.h, row, 4, 0), -1);
    EXPECT_TRUE(
        messages.hasError("Can not change \"ImageLength\" when using separate planes", "mem.tif"));
    EXPECT_EQ(TIFFWriteScanline(w.h, row, 0, 2), -1);
    EXPECT_TRUE(messages.hasError("2: Sample out of range, max 2", "mem.tif"));
    EXPECT_EQ(TIFFWriteEncodedStrip(w.h, 2, row, 2), -1);
    EXPECT_TRUE(messages.hasError("Can not grow image by strips when using separate planes"));
    EXPECT_EQ(TIFFWriteScanline(w.h, row, 0, 1), 1);
    EXPECT_EQ(w.h->curStrip, 1u);
}

TEST(WriteScanline, SkippingRowsNeedsACodecThatCanSeek)
{
    for (uint16_t scheme : {uint16_t(1), uint16_t(32773)}) {
        Writer w;
        w.gray8(4, 16, 16);
        TIFFSetField(w.h, TAG_COMPRESSION, scheme);
        MessageCapture messages;
        uint8_t row[4] = {9, 9, 9, 9};
        for (uint32_t r = 0; r < 3; r++)
            ASSERT_EQ(TIFFWriteScanline(w.h, row, r, 0), 1);
        // Rows 3 and 4 are skipped inside the single 16-row strip, so the codec would have to seek
        // forward while writing, which is refused for both schemes.
        EXPECT_EQ(TIFFWriteScanline(w.h, row, 5, 0), -1) << scheme;
        EXPECT_FALSE(messages.errors.empty());
        TIFFSetMode(w.h, O_RDONLY);
    }
}

TEST(WriteEncodedTile, CountBelowOneOrAboveTheTileMeansAWholeTile)
{
    Writer w;
    w.gray8(32, 32, 0);
    TIFFSetField(w.h, TAG_TILE_WIDTH, 16);
    TIFFSetField(w.h, TAG_TILE_LENGTH, 16);
    std::vector<uint8_t> tile = filled(256, 0);
    // Each tile is 16 * 16 = 256 bytes. Counts of 0, -1 and 5000 all become 256, while 10 lies in
    // range and is kept. Strips differ: TIFFWriteEncodedStrip refuses a negative count.
    EXPECT_EQ(TIFFWriteEncodedTile(w.h, 0, tile.data(), 0), 256);
    EXPECT_EQ(TIFFWriteEncodedTile(w.h, 1, tile.data(), -1), 256);
    EXPECT_EQ(TIFFWriteEncodedTile(w.h, 2, tile.data(), 10), 10);
    EXPECT_EQ(TIFFWriteEncodedTile(w.h, 3, tile.data(), 5000), 256);
    EXPECT_EQ(w.h->row, 16u);
    EXPECT_EQ(w.h->col, 16u);
    EXPECT_EQ(TIFFWriteTile(w.h, tile.data(), 17, 1, 0, 0), 256);
    EXPECT_EQ(w.h->curTile, 1u);
    MessageCapture messages;
    EXPECT_EQ(TIFFWriteEncodedTile(w.h, 4, tile.data(), -1), -1);
    EXPECT_TRUE(messages.hasError("mem.tif: Tile 4 out of range, max 4", "TIFFWriteEncodedTile"));
    EXPECT_EQ(TIFFWriteRawTile(w.h, 4, tile.data(), 1), -1);
    EXPECT_TRUE(messages.hasError("mem.tif: Tile 4 out of range, max 4", "TIFFWriteRawTile"));
    EXPECT_EQ(TIFFWriteTile(w.h, tile.data(), 32, 0, 0, 0), -1);
    EXPECT_EQ(TIFFWriteScanline(w.h, tile.data(), 0, 0), -1);
    EXPECT_TRUE(messages.hasError("Can not write scanlines to a tiled image"));
    EXPECT_EQ(w.h->dir.stripByteCounts[0], 256u);
    EXPECT_EQ(w.h->dir.stripByteCounts[2], 10u);
    // Tile 1 was written twice and still counts 256 bytes: the second write replaced the first.
    EXPECT_EQ(w.h->dir.stripByteCounts[1], 256u);
}

TEST(WriteStrip, RewrittenStripReusesItsPlaceOnlyWhenTheBytesFit)
{
    Writer w;
    w.gray8(10, 50, 10);
    for (uint32_t s = 0; s < 5; s++) {
        std::vector<uint8_t> data = filled(100, uint8_t(s * 100));
        ASSERT_EQ(TIFFWriteEncodedStrip(w.h, s, data.data(), 100), 100);
    }
    // After the 8-byte header the strips lie end to end, 100 bytes each: strip 1 at 108, strip 2
    // at 208, strip 3 at 308, strip 4 at 408.
    const uint32_t old3 = w.h->dir.stripOffsets[3];
    std::vector<uint8_t> smaller(60, 0xAB);
    // 60 bytes fit in the old 100, so the offset stays and only the byte count shrinks.
    ASSERT_EQ(TIFFWriteEncodedStrip(w.h, 3, smaller.data(), 60), 60);
    EXPECT_EQ(w.h->dir.stripOffsets[3], old3);
    EXPECT_EQ(w.h->dir.stripByteCounts[3], 60u);
    std::vector<uint8_t> larger(150, 0xCD);
    ASSERT_EQ(TIFFWriteRawStrip(w.h, 1, larger.data(), 150), 150);  // raw writes append to strip 1
    EXPECT_EQ(w.h->dir.stripByteCounts[1], 250u);                   // ... moved, its bytes kept
    EXPECT_NE(w.h->dir.stripOffsets[1], 108u);
    // The move must carry the 100 bytes already in the strip ahead of the 150 new ones.
    EXPECT_EQ(w.at(w.h->dir.stripOffsets[1], 100), filled(100, 100));
    EXPECT_EQ(w.at(108 + 100, 100), filled(100, 200));  // strip 2 untouched
    ASSERT_EQ(TIFFWriteEncodedStrip(w.h, 4, larger.data(), 150), 150);
    // Strip 4 lay at old3 + 100; 150 bytes do not fit its 100, so it must now lie further on.
    EXPECT_GT(w.h->dir.stripOffsets[4], old3 + 100);
    EXPECT_EQ(w.at(old3, 60), smaller);
}

TEST(WriteStrip, StripOutgrowingItsOldPlaceInPiecesMovesToTheEnd)
{
    Writer w;
    w.gray8(100, 90, 30);
    for (uint32_t s = 0; s < 3; s++) {
        // Only 2500 of the strip's 3000 bytes are written, so strip 2 follows directly behind and
        // a full rewrite of strip 1 cannot fit.
        std::vector<uint8_t> data = filled(3000, uint8_t(s));
        ASSERT_EQ(TIFFWriteEncodedStrip(w.h, s, data.data(), 2500), 2500);
    }
    // A 1024-byte client buffer makes the encoder flush in pieces: the first
    // fits the old 2500 bytes, the third does not.
    std::vector<uint8_t> buffer(1024);
    ASSERT_EQ(TIFFWriteBufferSetup(w.h, buffer.data(), 1024), 1);
    // The pieces are 1024, 1024 and 952 bytes. The first two end at 2048 and the third would reach
    // 3000, so what was already written has to move along.
    std::vector<uint8_t> data = filled(3000, 77, 3);
    ASSERT_EQ(TIFFWriteEncodedStrip(w.h, 1, data.data(), 3000), 3000);
    EXPECT_EQ(w.h->dir.stripByteCounts[1], 3000u);
    EXPECT_EQ(w.at(w.h->dir.stripOffsets[1], 3000), data);
    EXPECT_EQ(w.at(w.h->dir.stripOffsets[2], 2500), std::vector<uint8_t>(filled(2500, 2)));
}

TEST(WriteBuffer, DefaultSizeMinimumAndClientBuffers)
{
    Writer w;
    w.gray8(10, 10, 10);
    ASSERT_EQ(TIFFWriteBufferSetup(w.h, nullptr, -1), 1);
    // A strip here is only 100 bytes, so 8192 is a floor and not the strip size.
    EXPECT_EQ(w.h->rawDataSize, 8192);
    EXPECT_NE(w.h->flags & HF_OWN_RAWBUF, 0u);
    MessageCapture messages;
    uint8_t tiny[100];
    EXPECT_EQ(TIFFWriteBufferSetup(w.h, tiny, 100), 0);
    EXPECT_FALSE(messages.errors.empty());
    std::vector<uint8_t> mine(2048);
    ASSERT_EQ(TIFFWriteBufferSetup(w.h, mine.data(), 2048), 1);
    EXPECT_EQ(w.h->rawData, mine.data());
    // The flag tells whether the library owns the buffer; for a client buffer it must be clear, or
    // the library would free memory it did not allocate.
    EXPECT_EQ(w.h->flags & HF_OWN_RAWBUF, 0u);
}

TEST(WriteStrip, NegativeCountsAreRefused)
{
    Writer w;
    w.gray8(10, 10, 10);
    MessageCapture messages;
    uint8_t data[100] = {};
    EXPECT_EQ(TIFFWriteEncodedStrip(w.h, 0, data, -1), -1);
    EXPECT_TRUE(messages.hasError("mem.tif: Invalid data size -1", "TIFFWriteEncodedStrip"));
    EXPECT_EQ(TIFFWriteRawStrip(w.h, 0, data, -5), -1);
    EXPECT_EQ(w.h->dir.stripByteCounts[0], 0u);
}

TEST(WriteStrip, EncoderFailureReturnsZero)
{
    Writer w;
    w.gray8(10, 10, 10);
    TIFFSetField(w.h, TAG_COMPRESSION, 99);
    MessageCapture messages;
    uint8_t data[100] = {};
    // The tag itself is accepted and the failure comes from the codec, which gives 0, apart from
    // the -1 of a refused call.
    EXPECT_EQ(TIFFWriteEncodedStrip(w.h, 0, data, 100), 0);
    EXPECT_TRUE(messages.hasError("Compression scheme 99 strip encoding is not implemented"));
    TIFFSetMode(w.h, O_RDONLY);
}

TEST(Flush, WriteFailureReportsAndKeepsTheFileReadable)
{
    Writer w;
    w.gray8(100, 20, 10);
    std::vector<uint8_t> data = filled(1000, 1);
    ASSERT_EQ(TIFFWriteEncodedStrip(w.h, 0, data.data(), 1000), 1000);
    // Makes the 1000-byte write below fail; strip 1 starts at row 10, the scanline named in the
    // message.
    w.stream.writeLimit = 10;
    MessageCapture messages;
    EXPECT_EQ(TIFFWriteEncodedStrip(w.h, 1, data.data(), 1000), -1);
    EXPECT_TRUE(messages.hasError("Write error at scanline 10", "TIFFAppendToStrip"));
    // Lifted before the directory is written, so that only strip 1 is lost and strip 0 stays
    // reachable.
    w.stream.writeLimit = -1;
    EXPECT_EQ(TIFFWriteDirectory(w.h), 1);
    w.close();
    TiffBytes file(w.stream.bytes);
    const Ifd dir = file.ifd(file.first());
    EXPECT_EQ(w.at(file.numbers(*dir.find(TAG_STRIP_OFFSETS))[0], 1000), data);
}

TEST(Flush, NothingWrittenMeansNoDirectory)
{
    Writer w;
    w.gray8(10, 10, 10);
    EXPECT_EQ(TIFFFlush(w.h), 0);
    w.close();
    // Only the 8-byte header is there, and its directory offset is still 0.
    EXPECT_EQ(w.stream.bytes.size(), 8u);
    EXPECT_EQ(TiffBytes(w.stream.bytes).first(), 0u);
}

TEST(Flush, ArraysLostToAFailedGrowthAreNeverWrittenThrough)
{
    Writer w;
    w.gray8(10, 10, 10);
    uint8_t data[10] = {};
    ASSERT_EQ(TIFFWriteScanline(w.h, data, 0, 0), 1);
    // Mimics arrays lost in a failed growth: freed, nulled against a second free, and the count
    // set to 0 to match. The 10 bytes of row 0 are still pending, so the flush has to fail instead
    // of storing through null pointers.
    _TIFFfree(w.h->dir.stripOffsets);
    _TIFFfree(w.h->dir.stripByteCounts);
    w.h->dir.stripOffsets = w.h->dir.stripByteCounts = nullptr;
    w.h->dir.stripCount = 0;
    MessageCapture messages;
    EXPECT_EQ(TIFFFlushData(w.h), 0);
    EXPECT_EQ(TIFFWriteScanline(w.h, data, 9, 0), -1);
    TIFFSetMode(w.h, O_RDONLY);
}

TEST(Flush, ScanlineStripContinuesCorrectlyAfterACheckpoint)
{
    Writer w;
    w.gray8(600, 40, 40);
    std::vector<uint8_t> expect;
    for (uint32_t r = 0; r < 40; r++) {
        std::vector<uint8_t> row(600, uint8_t(r));
        expect.insert(expect.end(), row.begin(), row.end());
        ASSERT_EQ(TIFFWriteScanline(w.h, row.data(), r, 0), 1);
        // At this point 21 rows, 12600 bytes, belong to the strip. The directory is written in the
        // middle of it, and the remaining 11400 bytes must still join them in one unbroken run of
        // 24000.
        if (r == 20) {
            ASSERT_EQ(TIFFCheckpointDirectory(w.h), 1);
        }
    }
    w.close();
    TiffBytes file(w.stream.bytes);
    const Ifd dir = file.ifd(file.first());
    ASSERT_EQ(file.numbers(*dir.find(TAG_STRIP_BYTE_COUNTS))[0], 24000u);
    EXPECT_EQ(w.at(file.numbers(*dir.find(TAG_STRIP_OFFSETS))[0], 24000), expect);
}

}  // namespace

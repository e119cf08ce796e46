// Dump mode and PackBits through files: strips written through a small
// output buffer (so the encoders flush in the middle of literals and runs)
// read back exactly, row-by-row encoding of strips, and the row access
// rules of each codec when reading scanlines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <vector>

#include "support/blank_handle.h"
#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Image {
    uint32_t width, length;
    uint16_t compression;
};

// Opens a new file with the image's tags set; with `bufferSize` the
// output buffer has that size instead of the default.
TIFFHandle *startFile(MemStream &stream, const Image &image, int32_t bufferSize = 0)
{
    TIFFHandle *t = stream.open("w");
    EXPECT_NE(t, nullptr);
    if (t == nullptr)
        return nullptr;
    EXPECT_EQ(TIFFSetField(t, TAG_IMAGE_WIDTH, image.width), 1);
    EXPECT_EQ(TIFFSetField(t, TAG_IMAGE_LENGTH, image.length), 1);
    EXPECT_EQ(TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8), 1);
    EXPECT_EQ(TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 1), 1);
    EXPECT_EQ(TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, 1), 1);
    EXPECT_EQ(TIFFSetField(t, TAG_PLANAR_CONFIGURATION, 1), 1);
    EXPECT_EQ(TIFFSetField(t, TAG_ROWS_PER_STRIP, image.length), 1);
    EXPECT_EQ(TIFFSetField(t, TAG_COMPRESSION, image.compression), 1);
    if (bufferSize > 0) {
        EXPECT_EQ(TIFFWriteBufferSetup(t, nullptr, bufferSize), 1);
    }
    return t;
}

// Rows with long literals, runs longer than 128 and pairs between literal
// bytes, so that a 1024-byte buffer fills inside every kind of item.
Bytes mixedRows(uint32_t width, uint32_t rows)
{
    std::mt19937 rng(99);
    Bytes data;
    while (data.size() < size_t(width) * rows) {
        uint32_t kind = rng() % 4;
        size_t len = kind == 0 ? 1 + rng() % 200 : kind == 1 ? 2 : kind == 2 ? 3 : 1 + rng() % 60;
        uint8_t b = uint8_t(rng());
        for (size_t i = 0; i < len; i++)
            data.push_back(kind == 3 ? uint8_t(rng()) : b);
    }
    data.resize(size_t(width) * rows);
    return data;
}

// The PackBits encoding of each row on its own, with no flush at all.
Bytes encodeRowsUnflushed(const Bytes &data, uint32_t width)
{
    BlankHandle h;
    TIFFInitPackBits(h.get(), COMPRESSION_PACKBITS);
    Bytes raw(data.size() * 2 + 16), in = data;
    h.setRawOutput(raw.data(), int32_t(raw.size()));
    for (size_t at = 0; at < in.size(); at += width)
        EXPECT_EQ(h->encodeRow(h.get(), in.data() + at, int32_t(width), 0), 1);
    raw.resize(size_t(h->rawCount));
    return raw;
}

Bytes readRawStrip(TIFFHandle *t)
{
    Bytes raw(1 << 20);
    int32_t n = TIFFReadRawStrip(t, 0, raw.data(), int32_t(raw.size()));
    EXPECT_GT(n, 0);
    raw.resize(size_t(n > 0 ? n : 0));
    return raw;
}

TEST(CodecFiles, StripsWrittenThroughASmallBufferReadBackExactly)
{
    const uint32_t width = 3000, rows = 6;
    Bytes data = mixedRows(width, rows);
    for (uint16_t compression : {COMPRESSION_PACKBITS, COMPRESSION_NONE}) {
        MemStream stream;
        TIFFHandle *t = startFile(stream, {width, rows, compression}, 1024);
        ASSERT_NE(t, nullptr);
        Bytes in = data;
        EXPECT_EQ(TIFFWriteEncodedStrip(t, 0, in.data(), int32_t(in.size())), int32_t(in.size()))
            << compression;
        TIFFClose(t);

        t = stream.open("rc");  // the one strip as written, not chopped
        ASSERT_NE(t, nullptr);
        Bytes expectedRaw =
            compression == COMPRESSION_PACKBITS ? encodeRowsUnflushed(data, width) : data;
        EXPECT_EQ(readRawStrip(t), expectedRaw) << compression;
        Bytes out(data.size());
        EXPECT_EQ(TIFFReadEncodedStrip(t, 0, out.data(), -1), int32_t(out.size()));
        EXPECT_EQ(out, data) << compression;
        TIFFClose(t);
    }
}

TEST(CodecFiles, ScanlinesWrittenThroughASmallBufferReadBackExactly)
{
    const uint32_t width = 1500, rows = 5;
    Bytes data = mixedRows(width, rows);
    for (uint16_t compression : {COMPRESSION_PACKBITS, COMPRESSION_NONE}) {
        MemStream stream;
        TIFFHandle *t = startFile(stream, {width, rows, compression}, 1024);
        ASSERT_NE(t, nullptr);
        Bytes in = data;
        for (uint32_t r = 0; r < rows; r++)
            ASSERT_EQ(TIFFWriteScanline(t, in.data() + size_t(r) * width, r, 0), 1);
        TIFFClose(t);

        t = stream.open("r");
        ASSERT_NE(t, nullptr);
        Bytes row(width);
        for (uint32_t r = 0; r < rows; r++) {
            ASSERT_EQ(TIFFReadScanline(t, row.data(), r, 0), 1) << r;
            EXPECT_EQ(row,
                      Bytes(data.begin() + size_t(r) * width, data.begin() + size_t(r + 1) * width))
                << compression << " row " << r;
        }
        TIFFClose(t);
    }
}

TEST(CodecFiles, PackBitsStripRowsAreEncodedApart)
{
    MemStream stream;
    TIFFHandle *t = startFile(stream, {4, 2, COMPRESSION_PACKBITS});
    ASSERT_NE(t, nullptr);
    Bytes strip(8, 'A');
    EXPECT_EQ(TIFFWriteEncodedStrip(t, 0, strip.data(), 8), 8);
    TIFFClose(t);
    t = stream.open("r");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(readRawStrip(t), (Bytes{0xFD, 'A', 0xFD, 'A'}));
    TIFFClose(t);
}

TEST(CodecFiles, ScanlineAccessWithinAStrip)
{
    // Three 4-byte rows; the PackBits strip holds only two of them.
    Bytes packed = {0xFD, 1, 0x03, 2, 3, 4, 5};
    Bytes plain = {1, 1, 1, 1, 2, 3, 4, 5, 6, 6, 6, 6};
    for (uint16_t compression : {COMPRESSION_PACKBITS, COMPRESSION_NONE}) {
        MemStream stream;
        TIFFHandle *t = startFile(stream, {4, 3, compression});
        ASSERT_NE(t, nullptr);
        Bytes &raw = compression == COMPRESSION_PACKBITS ? packed : plain;
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, raw.data(), int32_t(raw.size())), int32_t(raw.size()));
        TIFFClose(t);
        t = stream.open("r");
        ASSERT_NE(t, nullptr);
        Bytes row(4);
        MessageCapture messages;
        if (compression == COMPRESSION_NONE) {
            // Dump mode skips forward and restarts backwards freely.
            ASSERT_EQ(TIFFReadScanline(t, row.data(), 2, 0), 1);
            EXPECT_EQ(row, (Bytes{6, 6, 6, 6}));
            ASSERT_EQ(TIFFReadScanline(t, row.data(), 1, 0), 1);
            EXPECT_EQ(row, (Bytes{2, 3, 4, 5}));
        } else {
            // Skipping forward needs random access, which PackBits lacks ...
            EXPECT_EQ(TIFFReadScanline(t, row.data(), 1, 0), -1);
            EXPECT_TRUE(messages.hasError("Compression algorithm does not support random access"))
                << messages.dump();
            // ... rows in order work until the data run out.
            ASSERT_EQ(TIFFReadScanline(t, row.data(), 0, 0), 1);
            EXPECT_EQ(row, (Bytes{1, 1, 1, 1}));
            ASSERT_EQ(TIFFReadScanline(t, row.data(), 1, 0), 1);
            EXPECT_EQ(row, (Bytes{2, 3, 4, 5}));
            messages.clear();
            EXPECT_EQ(TIFFReadScanline(t, row.data(), 2, 0), -1);
            EXPECT_TRUE(messages.hasError("PackBitsDecode: Not enough data for scanline 2"))
                << messages.dump();
        }
        TIFFClose(t);
    }
}

}  // namespace

namespace {

// A strip of at least a buffer's size goes to the file without the copy;
// with FillOrder 2 it must still be reversed (through the buffer), leaving
// the caller's bytes alone; a failed write makes the encoder fail.
TEST(CodecFiles, WholeDumpModeStripsReachTheFileAsWritten)
{
    const uint32_t width = 2048, rows = 2;
    Bytes data = mixedRows(width, rows);
    for (int fill : {FILL_ORDER_MSB2LSB, FILL_ORDER_LSB2MSB}) {
        MemStream stream;
        TIFFHandle *t = startFile(stream, {width, rows, COMPRESSION_NONE}, 1024);
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TAG_FILL_ORDER, fill);
        Bytes in = data;
        EXPECT_EQ(TIFFWriteEncodedStrip(t, 0, in.data(), int32_t(in.size())), int32_t(in.size()));
        EXPECT_EQ(in, data);
        TIFFClose(t);
        t = stream.open("rc");
        ASSERT_NE(t, nullptr);
        Bytes expected = data;
        if (fill == FILL_ORDER_LSB2MSB)
            TIFFReverseBits(expected.data(), uint32_t(expected.size()));
        EXPECT_EQ(readRawStrip(t), expected) << "fill order " << fill;
        TIFFClose(t);
    }
    MemStream full;
    TIFFHandle *t = startFile(full, {width, rows, COMPRESSION_NONE}, 1024);
    ASSERT_NE(t, nullptr);
    full.writeLimit = 100;  // the header is written; the strip is not
    MessageCapture mc;
    Bytes in = data;
    EXPECT_EQ(TIFFWriteEncodedStrip(t, 0, in.data(), int32_t(in.size())), 0);  // the encoder failed
    EXPECT_FALSE(mc.errors.empty());
    TIFFSetMode(t, O_RDONLY);
    TIFFClose(t);
}

}  // namespace

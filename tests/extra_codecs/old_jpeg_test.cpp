// Old-style JPEG (6): strips served from the interchange stream in any
// order, and clear errors when there is no usable stream or for encoding.
#include "image_fixture.h"

#include <stdio.h>

#include <jpeglib.h>

namespace {

// 32 rows at 8 per strip give four strips, each as high as one row of 8x8 JPEG blocks when nothing
// is subsampled.
constexpr uint32_t kWidth = 40, kHeight = 32, kRows = 8;

/* A complete JPEG stream of the test image: greyscale, or for 3 samples
 * YCbCr coded from RGB without chroma subsampling (1x1). */
Piece interchangeStream(const Piece &image, int samples = 1)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null buffer with size 0 makes jpeg_mem_dest allocate and grow the memory itself. The
    // caller owns the result, hence the free() after the copy.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = samples;
    c.in_color_space = samples == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. For RGB input they select YCbCr
    // with 2x2 luma sampling, which the next step reduces to 1x1.
    jpeg_set_defaults(&c);
    if (samples == 3)
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    // TRUE writes every table into the stream, so it decodes without a JPEGTables tag.
    jpeg_start_compress(&c, TRUE);
    const size_t rowBytes = size_t(kWidth) * samples;
    while (c.next_scanline < kHeight) {
        JSAMPROW row = const_cast<JSAMPROW>(image.data() + size_t(c.next_scanline) * rowBytes);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // out and size are final once jpeg_finish_compress has flushed the last bytes; the buffer may
    // have moved while it grew.
    Piece stream(out, out + size);
    free(out);
    return stream;
}

// For greyscale streams of the test size: the buffer has one byte per pixel. Decoding with libjpeg
// gives a reference that the strips must match exactly, with no tolerance for JPEG loss.
Piece decodeStream(const Piece &stream)
{
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, stream.data(), (unsigned long)stream.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    Piece out(size_t(kWidth) * kHeight);
    while (c.output_scanline < kHeight) {
        JSAMPROW row = out.data() + size_t(c.output_scanline) * kWidth;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return out;
}

/* The stream as the one strip's bytes, pointed to by the interchange tags
 * (the length given when `length` is not 0). */
MemStream oldJpegFile(const Piece &stream, bool withOffset, uint32_t length, int samples = 1)
{
    MemStream s;
    TIFFHandle *h = s.open("w");
    TIFFSetField(h, TAG_IMAGE_WIDTH, kWidth);
    TIFFSetField(h, TAG_IMAGE_LENGTH, kHeight);
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, samples);
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION,
                 samples == 1 ? PHOTOMETRIC_MIN_IS_BLACK : PHOTOMETRIC_YCBCR);
    TIFFSetField(h, TAG_ROWS_PER_STRIP, kRows);
    EXPECT_EQ(TIFFSetField(h, TAG_COMPRESSION, COMPRESSION_OLD_JPEG), 1);
    const uint32_t strips = kHeight / kRows;
    Piece copy = stream;
    // Strip 0 carries the complete stream for the whole image, although the directory gives that
    // strip just 8 rows.
    EXPECT_EQ(TIFFWriteRawStrip(h, 0, copy.data(), int32_t(copy.size())), int32_t(copy.size()));
    // Strips 1 to 3 get one placeholder byte apiece, so they have entries in the strip arrays
    // while their pixels must come from the interchange stream.
    Piece empty(1);
    for (uint32_t i = 1; i < strips; i++)
        TIFFWriteRawStrip(h, i, empty.data(), 1);
    uint32_t *offsets = nullptr;
    // The stream's file position is known after the raw write, so the interchange tags are set
    // last, just before the close stores the directory.
    TIFFGetField(h, TAG_STRIP_OFFSETS, &offsets);
    if (withOffset) {
        EXPECT_EQ(TIFFSetField(h, TAG_JPEG_INTERCHANGE_FORMAT, offsets[0]), 1);
    }
    if (length != 0) {
        EXPECT_EQ(TIFFSetField(h, TAG_JPEG_INTERCHANGE_FORMAT_LENGTH, length), 1);
    }
    TIFFClose(h);
    return s;
}

class OldJpeg : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The order matters: the image is coded into stream, and expected is decoded from that
        // stream, so it already includes the JPEG loss.
        registerExtraCodecsOnce();
        image.resize(size_t(kWidth) * kHeight);
        fillSmooth(0, image, kWidth);
        stream = interchangeStream(image);
        expected = decodeStream(stream);
    }
    Piece image, stream, expected;
};

/* The classic client open, mapped or read; the 64-bit one, mapped, and
 * with no map procedure at all. */
TIFFHandle *openEveryWay(MemStream &s, int way)
{
    // Way 0 is the classic open with mapping, 1 the classic open with mapping disallowed, 2 the
    // 64-bit open with mapping, and 3 the 64-bit open without a map procedure.
    s.allowMap = way != 1;
    s.offerMap = way != 3;
    return way <= 1 ? s.open("r") : s.openBig("r");
}

TEST_F(OldJpeg, ServesStripsFromTheInterchangeStreamInAnyOrder)
{
    for (int way = 0; way < 4; way++) {
        SCOPED_TRACE(way);
        MemStream s = oldJpegFile(stream, true, uint32_t(stream.size()));
        TIFFHandle *h = openEveryWay(s, way);
        ASSERT_NE(h, nullptr);
        const size_t stripBytes = size_t(kWidth) * kRows;
        Piece strip(stripBytes);
        // The order goes back, skips ahead and repeats a strip, so a decoder that just runs
        // forward would fail. Strip 2 is bytes 640 to 959 of the expected image.
        for (uint32_t i : {2u, 0u, 3u, 1u, 1u}) {
            ASSERT_EQ(TIFFReadEncodedStrip(h, i, strip.data(), -1), int32_t(stripBytes)) << i;
            EXPECT_EQ(
                strip,
                Piece(expected.begin() + i * stripBytes, expected.begin() + (i + 1) * stripBytes))
                << i;
        }
        TIFFClose(h);
    }
}

// The stream's sampling wins over YCbCrSubsampling, with a warning, but the
// correction does not count as a set tag: the file had none.
TEST_F(OldJpeg, StreamSamplingCorrectsTheDirectoryQuietly)
{
    Piece rgb(size_t(kWidth) * kHeight * 3);
    fillSmooth(1, rgb, kWidth * 3);
    const Piece ycc = interchangeStream(rgb, 3);
    MemStream s = oldJpegFile(ycc, true, uint32_t(ycc.size()), 3);
    MessageCapture messages;
    TIFFHandle *h = s.open("r");
    ASSERT_NE(h, nullptr) << messages.dump();
    uint16_t sh = 0, sv = 0;
    EXPECT_EQ(TIFFGetField(h, TAG_YCBCR_SUBSAMPLING, &sh, &sv), 0);
    // With 1x1 sampling a strip takes 40 * 8 * 3 = 960 bytes; the default 2,2 would pack it into
    // 480.
    Piece strip(size_t(kWidth) * kRows * 3); /* a strip as the stream codes it */
    EXPECT_GT(TIFFReadEncodedStrip(h, 0, strip.data(), int32_t(strip.size())), 0)
        << messages.dump();
    EXPECT_TRUE(messages.hasWarning(
        "mem.tif: YCbCrSubsampling 2,2 differs from the JPEG stream's 1,1; using the stream's",
        "OJPEGSetupDecode"))
        << messages.dump();
    // Asked again after decoding: the plain getter must still report the tag as unset, while the
    // defaulted getter returns the corrected 1,1.
    EXPECT_EQ(TIFFGetField(h, TAG_YCBCR_SUBSAMPLING, &sh, &sv), 0);
    EXPECT_EQ(TIFFGetFieldDefaulted(h, TAG_YCBCR_SUBSAMPLING, &sh, &sv), 1);
    EXPECT_EQ(sh, 1);
    EXPECT_EQ(sv, 1);
    TIFFClose(h);
}

TEST_F(OldJpeg, NoUsableStreamIsAClearError)
{
    MemStream noOffset = oldJpegFile(stream, false, 0);
    expectReadFailure(noOffset,
                      "mem.tif: Old-style JPEG without a JPEG interchange stream "
                      "(JPEGInterchangeFormat) is not supported");
    // The file still contains the full stream; just the length tag is halved, so the error shows
    // that the codec stops at the stated length.
    MemStream cut = oldJpegFile(stream, true, uint32_t(stream.size() / 2));
    expectReadFailure(cut, "mem.tif: Premature end of input file");
}

TEST_F(OldJpeg, RefusesToEncode)
{
    MessageCapture messages;
    MemStream s;
    TIFFHandle *h = s.open("w");
    ImageLayout l;
    l.compression = COMPRESSION_OLD_JPEG;
    // Choosing the compression succeeds, since the codec is registered for reading; the refusal
    // comes with the first encoded write.
    applyLayout(h, l);
    Piece strip(size_t(TIFFStripSize(h)));
    EXPECT_EQ(TIFFWriteEncodedStrip(h, 0, strip.data(), int32_t(strip.size())), -1);
    EXPECT_TRUE(
        messages.hasError("mem.tif: Old-style JPEG encoding is not supported; use JPEG (7)"))
        << messages.dump();
    // Read-only mode keeps TIFFClose from writing a directory for an image without data.
    TIFFSetMode(h, O_RDONLY);
    TIFFClose(h);
}

}  // namespace

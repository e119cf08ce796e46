// JPEG (7): round trips within JPEG tolerance in every supported layout,
// shared tables in JPEGTables, the quality and colour-mode pseudo-tags,
// streams that libjpeg decodes on its own, hostile streams.
#include "image_fixture.h"

#include <stdio.h>

#include <jpeglib.h>

#include <string>

namespace {

// A fatal failure inside SetUp makes gtest skip the test body, so no test here runs without the
// codecs. Calling the registration for every test is harmless, since its static result is computed
// once per process.
class Jpeg : public ::testing::Test {
  protected:
    void SetUp() override { registerExtraCodecsOnce(); }
};

ImageLayout jpegLayout(uint16_t samples, uint16_t photometric)
{
    ImageLayout l;
    l.compression = COMPRESSION_JPEG;
    l.samples = samples;
    l.photometric = photometric;
    return l;
}

// q is captured by value, so the hook can outlive this call. It has to run after applyLayout has
// chosen the compression and before the first strip is written, which is where writeImage calls
// its `before` hook. A failing ASSERT inside the lambda leaves just the lambda, not the test.
HandleHook quality(int q)
{
    return [q](TIFFHandle *h) { ASSERT_EQ(TIFFSetField(h, TAG_JPEG_QUALITY, q), 1); };
}

HandleHook rgbMode()
{
    return [](TIFFHandle *h) {
        ASSERT_EQ(TIFFSetField(h, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB), 1);
    };
}

// Runs a, then b, on the same handle. Both are called unconditionally, and an empty std::function
// would throw, so a caller with nothing to add passes a hook that does nothing instead of nullptr.
HandleHook both(HandleHook a, HandleHook b)
{
    return [a, b](TIFFHandle *h) {
        a(h);
        b(h);
    };
}

// rowBytes must equal the bytes in one row of a decoded piece, otherwise the gradient shears and
// gains edges that JPEG blurs. tolerance is the largest difference accepted for a single byte.
struct JpegCase {
    const char *name;
    ImageLayout layout;
    bool rgbMode;
    uint32_t rowBytes;  // for the smooth generator
    int tolerance;
};

std::vector<JpegCase> jpegCases()
{
    std::vector<JpegCase> cases;
    cases.push_back({"grey strips", jpegLayout(1, PHOTOMETRIC_MIN_IS_BLACK), false, 64, 6});
    cases.push_back({"RGB strips", jpegLayout(3, PHOTOMETRIC_RGB), false, 64 * 3, 6});
    // A tile row is 32 pixels of 3 bytes, so 96 bytes whatever the image width. The 64x40 image
    // takes 2 by 2 tiles, the lower two reaching past the last row.
    JpegCase tiles{"RGB tiles", jpegLayout(3, PHOTOMETRIC_RGB), false, 32 * 3, 6};
    tiles.layout.tileWidth = tiles.layout.tileLength = 32;
    cases.push_back(tiles);
    // With separate planes a piece holds one sample per pixel, so a row is 64 bytes and not 192.
    // Three planes of three strips give nine pieces.
    JpegCase planes{"RGB separate planes", jpegLayout(3, PHOTOMETRIC_RGB), false, 64, 6};
    planes.layout.planar = PLANAR_CONFIGURATION_SEPARATE;
    cases.push_back(planes);
    // In RGB mode the caller's pieces are full RGB rows although the file stores subsampled YCbCr.
    // Chroma shared by 2x2 pixels loses more detail, hence the wider tolerance of 12.
    JpegCase ycc22{"YCbCr 2x2 as RGB", jpegLayout(3, PHOTOMETRIC_YCBCR), true, 64 * 3, 12};
    ycc22.layout.subH = ycc22.layout.subV = 2;
    cases.push_back(ycc22);
    JpegCase ycc21 = ycc22;
    ycc21.name = "YCbCr 2x1 as RGB, tiles";
    // The copy keeps subH at 2, so clearing the vertical factor to 1 gives 2x1 subsampling.
    ycc21.layout.subV = 1;
    ycc21.layout.tileWidth = ycc21.layout.tileLength = 32;
    ycc21.rowBytes = 32 * 3;
    cases.push_back(ycc21);
    // Packed blocks: 2x2 blocks of 4 luma + Cb + Cr; smooth by block.
    JpegCase raw22{"YCbCr 2x2 raw blocks", jpegLayout(3, PHOTOMETRIC_YCBCR), false, 32 * 6, 8};
    // Without the RGB mode the pieces stay packed: 64 / 2 = 32 blocks across, 6 bytes for each, so
    // 192 bytes cover two pixel rows.
    raw22.layout.subH = raw22.layout.subV = 2;
    cases.push_back(raw22);
    JpegCase raw11{"YCbCr 1x1", jpegLayout(3, PHOTOMETRIC_YCBCR), false, 64 * 3, 10};
    // The factors must be set explicitly, because the default for YCbCr is 2,2 and would change
    // the piece size.
    raw11.layout.subH = raw11.layout.subV = 1;
    cases.push_back(raw11);
    return cases;
}

TEST_F(Jpeg, RoundTripsWithinTolerance)
{
    for (const JpegCase &c : jpegCases()) {
        SCOPED_TRACE(c.name);
        // The empty lambda stands in for "no mode", since `both` calls its second hook without
        // checking it.
        const HandleHook mode = c.rgbMode ? rgbMode() : HandleHook([](TIFFHandle *) {});
        MemStream s;
        const auto written = writeImage(
            s, c.layout, [&](uint32_t i, Piece &p) { fillSmooth(i, p, c.rowBytes); },
            both(quality(95), mode));
        ASSERT_FALSE(written.empty());
        // The colour mode is a pseudo-tag that is not stored in the file, so the reader has to set
        // it again to get pieces of the same size and colour space as those written.
        const auto read = readImage(s, mode);
        ASSERT_EQ(read.size(), written.size());
        for (size_t i = 0; i < read.size(); i++)
            EXPECT_LE(maxAbsDiff(read[i], written[i]), c.tolerance) << "piece " << i;
    }
}

TEST_F(Jpeg, ScanlinesRoundTrip)
{
    const ImageLayout l = jpegLayout(3, PHOTOMETRIC_RGB);
    MemStream s;
    TIFFHandle *h = s.open("w");
    applyLayout(h, l);
    quality(95)(h);
    Piece image(size_t(l.width) * 3 * l.height);
    // The largest value is 40 + 63 + 20 + 39 = 162, so no byte wraps past 255 and puts a sharp
    // edge into the gradient.
    fillSmooth(0, image, l.width * 3);
    for (uint32_t r = 0; r < l.height; r++)
        ASSERT_EQ(TIFFWriteScanline(h, image.data() + size_t(r) * l.width * 3, r, 0), 1) << r;
    TIFFClose(h);
    h = s.open("r");
    Piece row(size_t(l.width) * 3);
    // With 16 rows per strip, row 5 skips rows 2 to 4, row 20 moves to the second strip, and row 3
    // returns to the first.
    for (uint32_t r : {0u, 1u, 5u, 20u, 3u}) {  // ahead skips rows, behind restarts the strip
        ASSERT_EQ(TIFFReadScanline(h, row.data(), r, 0), 1) << r;
        EXPECT_LE(maxAbsDiff(row,
                             Piece(image.begin() + size_t(r) * row.size(),
                                   image.begin() + size_t(r + 1) * row.size())),
                  8)
            << r;
    }
    TIFFClose(h);
}

/* Decodes tables + abbreviated stream with libjpeg alone. */
Piece decodeWithLibjpeg(const Piece &tables, const Piece &stream, J_COLOR_SPACE space)
{
    // Both inputs need at least their two marker bytes. Joined this way they form one ordinary
    // stream: SOI, tables, image, EOI.
    Piece whole(tables.begin(), tables.end() - 2);                // drop the tables' EOI
    whole.insert(whole.end(), stream.begin() + 2, stream.end());  // and the image's SOI
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // its failures through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, whole.data(), (unsigned long)whole.size());
    jpeg_read_header(&c, TRUE);
    // libjpeg would otherwise guess the colour space from markers and component ids. Setting both
    // fields to the same space turns conversion off, so the samples come out as coded. This has to
    // happen between reading the header and starting the decompression.
    c.jpeg_color_space = space;
    c.out_color_space = space;
    jpeg_start_decompress(&c);
    // The output dimensions are valid once jpeg_start_decompress has run, so the buffer is sized
    // here and not earlier.
    const size_t rowBytes = size_t(c.output_width) * c.output_components;
    Piece out(rowBytes * c.output_height);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = out.data() + rowBytes * c.output_scanline;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return out;
}

/* The JPEGTables of the file's first directory (empty when absent). */
Piece tablesOf(MemStream &s)
{
    TIFFHandle *h = s.open("r");
    uint32_t count = 0;
    const uint8_t *bytes = nullptr;
    Piece tables;
    // The bytes are copied out before the close, because the returned pointer refers to memory
    // held by the handle.
    if (h != nullptr && TIFFGetField(h, TAG_JPEG_TABLES, &count, &bytes) == 1)
        tables.assign(bytes, bytes + count);
    TIFFClose(h);
    return tables;
}

TEST_F(Jpeg, SharesTablesAndWritesStreamsLibjpegReads)
{
    const ImageLayout l = jpegLayout(3, PHOTOMETRIC_RGB);
    MemStream s;
    const auto written = writeImage(s, l, [&](uint32_t i, Piece &p) { fillSmooth(i, p, 64 * 3); });
    const auto raw = readRawPieces(s);
    // 40 rows at 16 per strip make strips of 16, 16 and 8 rows.
    ASSERT_EQ(raw.size(), 3u);
    const Piece tables = tablesOf(s);
    // More than four bytes means that something lies between the opening SOI (ff d8) and the
    // closing EOI (ff d9).
    ASSERT_GT(tables.size(), 4u);
    EXPECT_EQ(tables[0], 0xff);
    EXPECT_EQ(tables[1], 0xd8);
    EXPECT_EQ(tables[tables.size() - 1], 0xd9);
    const auto decoded = readImage(s);
    for (size_t i = 0; i < raw.size(); i++) {
        // Abbreviated: no quantisation table (DQT) of its own.
        const std::string bytesOf(raw[i].begin(), raw[i].end());
        // In entropy-coded data a 0xff byte is followed by a stuffed zero, so this pair cannot
        // turn up there by chance.
        EXPECT_EQ(bytesOf.find("\xff\xdb"), std::string::npos) << i;
        // The comparison is exact: both sides decode the same stored bytes, so JPEG loss plays no
        // part.
        EXPECT_EQ(decodeWithLibjpeg(tables, raw[i], JCS_RGB), decoded[i]) << i;
    }
}

TEST_F(Jpeg, QualityPseudoTag)
{
    const ImageLayout l = jpegLayout(1, PHOTOMETRIC_MIN_IS_BLACK);
    // Noise has detail at every frequency, so the quality setting has a strong effect on the file
    // size.
    auto fill = [](uint32_t i, Piece &p) { fillRandom(i, p); };
    MemStream low, high;
    writeImage(low, l, fill, quality(20));
    writeImage(high, l, fill, quality(98));
    EXPECT_LT(low.bytes.size() * 2, high.bytes.size());

    MessageCapture messages;
    MemStream s;
    TIFFHandle *h = s.open("w");
    applyLayout(h, l);
    // The refused value leaves the handle usable, and the strip write below still succeeds.
    EXPECT_EQ(TIFFSetField(h, TAG_JPEG_QUALITY, 0), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Bad value 0 for \"JPEGQuality\" tag"))
        << messages.dump();
    Piece strip(size_t(TIFFStripSize(h)));
    ASSERT_EQ(TIFFWriteEncodedStrip(h, 0, strip.data(), int32_t(strip.size())),
              int32_t(strip.size()));
    // The tables are made: the quality can no longer change.
    EXPECT_EQ(TIFFSetField(h, TAG_JPEG_QUALITY, 50), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Cannot modify tag \"JPEGQuality\" while writing"))
        << messages.dump();
    TIFFClose(h);
}

// The RGB colour mode marks the data as upsampled, so rows are full RGB.
TEST_F(Jpeg, ColourModeSetsUpsampling)
{
    ImageLayout l = jpegLayout(3, PHOTOMETRIC_YCBCR);
    l.subH = l.subV = 2;
    MemStream s;
    TIFFHandle *h = s.open("w");
    applyLayout(h, l);
    const int32_t packed = TIFFScanlineSize(h);
    EXPECT_EQ(TIFFIsUpSampled(h), 0);
    ASSERT_EQ(TIFFSetField(h, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB), 1);
    EXPECT_EQ(TIFFIsUpSampled(h), 1);
    EXPECT_EQ(TIFFScanlineSize(h), int32_t(l.width * 3));
    EXPECT_NE(packed, TIFFScanlineSize(h));
    int mode = -1;
    ASSERT_EQ(TIFFGetField(h, TAG_JPEG_COLOR_MODE, &mode), 1);
    EXPECT_EQ(mode, JPEG_COLOR_MODE_RGB);
    // The colour mode is still RGB here, but the upsampled mark also depends on a YCbCr
    // photometric, so leaving YCbCr clears it.
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
    EXPECT_EQ(TIFFIsUpSampled(h), 0);
    // No image data was written, and switching to read-only keeps TIFFClose from flushing a
    // directory.
    TIFFSetMode(h, O_RDONLY);
    TIFFClose(h);
}

TEST_F(Jpeg, RefusesSamplesOtherThan8Bits)
{
    ImageLayout l = jpegLayout(1, PHOTOMETRIC_MIN_IS_BLACK);
    l.bits = 16;
    MessageCapture messages;
    MemStream s;
    TIFFHandle *h = s.open("w");
    applyLayout(h, l);
    Piece strip(size_t(TIFFStripSize(h)));
    // Setting 16 bits is accepted by the layout calls; the codec refuses when the first strip is
    // encoded.
    EXPECT_EQ(TIFFWriteEncodedStrip(h, 0, strip.data(), int32_t(strip.size())), -1);
    EXPECT_TRUE(messages.hasError("mem.tif: JPEG supports only 8-bit samples, not 16"))
        << messages.dump();
    TIFFSetMode(h, O_RDONLY);
    TIFFClose(h);
}

TEST_F(Jpeg, HostileStreamsFailWithAnError)
{
    ImageLayout l = jpegLayout(1, PHOTOMETRIC_MIN_IS_BLACK);
    // A single strip holds the whole image, so expectReadFailure, which reads piece 0, meets the
    // damage wherever it lies.
    l.rowsPerStrip = l.height;
    MemStream good;
    writeImage(good, l, [](uint32_t i, Piece &p) { fillRandom(i, p); });
    const Piece raw = readRawPieces(good).at(0);
    const Piece tables = tablesOf(good);
    ASSERT_FALSE(tables.empty());
    // Raw writes bypass the encoder, so the tables have to be attached by hand. The inner lambda
    // copies t and so may outlive a temporary argument.
    auto withTables = [&](const Piece &t) {
        return [t](TIFFHandle *h) {
            ASSERT_EQ(TIFFSetField(h, TAG_JPEG_TABLES, uint32_t(t.size()), t.data()), 1);
        };
    };

    // libjpeg itself merely warns about data that ends early and fills in the rest; the codec is
    // expected to turn that into a failed read.
    MemStream truncated = fileWithRawPieces(l, {Piece(raw.begin(), raw.begin() + raw.size() / 2)},
                                            withTables(tables));
    expectReadFailure(truncated, "Premature end of");

    Piece overwritten = raw;
    for (size_t i = raw.size() / 3; i < raw.size() / 3 + 64; i++)
        overwritten[i] = uint8_t(i * 37);
    MemStream damaged = fileWithRawPieces(l, {overwritten}, withTables(tables));
    expectReadFailure(damaged, "Corrupt JPEG data");

    Piece marker = raw;
    // 0xff 0xd3 is the restart marker RST3, dropped into the middle of the stream.
    marker[raw.size() / 2] = 0xff;
    marker[raw.size() / 2 + 1] = 0xd3;
    MemStream stray = fileWithRawPieces(l, {marker}, withTables(tables));
    expectReadFailure(stray, "Corrupt JPEG data");

    MemStream noTables = fileWithRawPieces(l, {raw});
    expectReadFailure(noTables, "Quantization table 0x00 was not defined");

    // These bytes open with SOI but hold neither a table nor an EOI. Setting the tag succeeds, and
    // the error appears on reading.
    MemStream badTables =
        fileWithRawPieces(l, {raw}, withTables(Piece{0xff, 0xd8, 0xff, 0x00, 0x12}));
    expectReadFailure(badTables, "mem.tif: Premature end of input file");

    // The stream is 64 pixels wide but the directory says 48, so the caller's buffer has 48 * 40 =
    // 1920 bytes for 2560 decoded ones.
    ImageLayout narrower = l;
    narrower.width = 48;
    MemStream wrongSize = fileWithRawPieces(narrower, {raw}, withTables(tables));
    expectReadFailure(wrongSize, "mem.tif: Improper JPEG strip/tile size");
}

}  // namespace

namespace {

// The renderer asks the codec for RGB from YCbCr JPEG and gets it.
TEST_F(Jpeg, YCbCrImagesRender)
{
    ImageLayout l = jpegLayout(3, PHOTOMETRIC_YCBCR);
    l.subH = l.subV = 2;
    l.rowsPerStrip = l.height;
    MemStream s;
    const auto written = writeImage(
        s, l, [&](uint32_t, Piece &p) { fillSmooth(0, p, l.width * 3); },
        both(quality(95), rgbMode()));
    ASSERT_EQ(written.size(), 1u);
    // No colour-mode hook is applied on this handle; the renderer has to request RGB itself.
    TIFFHandle *h = s.open("r");
    std::vector<uint32_t> raster(size_t(l.width) * l.height);
    ASSERT_EQ(TIFFReadRGBAImage(h, l.width, l.height, raster.data(), 0), 1);
    TIFFClose(h);
    int worst = 0;
    for (uint32_t y = 0; y < l.height; y++)  // the raster starts at the bottom row
        for (uint32_t x = 0; x < l.width; x++)
            for (int c = 0; c < 3; c++) {
                // Red sits in the lowest byte, then green and blue, so channel c is shifted down
                // by 8 * c. Image row 0 is raster row 39, starting at index 39 * 64 = 2496.
                const int got =
                    int((raster[size_t(l.height - 1 - y) * l.width + x] >> (8 * c)) & 0xff);
                worst = std::max(
                    worst, std::abs(got - int(written[0][(size_t(y) * l.width + x) * 3 + c])));
            }
    EXPECT_LE(worst, 12);
}

}  // namespace

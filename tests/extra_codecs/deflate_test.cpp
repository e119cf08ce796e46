// Deflate and AdobeDeflate: round trips in the supported layouts, streams
// that plain zlib reads and writes, the level pseudo-tag, hostile streams.
#include "image_fixture.h"

#include <zlib.h>

namespace {

class Deflate : public ::testing::Test {
  protected:
    void SetUp() override { registerExtraCodecsOnce(); }
};

struct RoundTripCase {
    const char *name;
    ImageLayout layout;
    const char *mode;
};

ImageLayout layoutOf(uint16_t samples, uint16_t bits, uint16_t predictor)
{
    ImageLayout l;
    l.samples = samples;
    l.bits = bits;
    l.predictor = predictor;
    l.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MIN_IS_BLACK;
    return l;
}

std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> cases;
    cases.push_back({"grey 8-bit", layoutOf(1, 8, 0), "w"});
    RoundTripCase adobe{"AdobeDeflate RGB", layoutOf(3, 8, 0), "w"};
    adobe.layout.compression = COMPRESSION_ADOBE_DEFLATE;
    cases.push_back(adobe);
    cases.push_back({"RGB horizontal predictor", layoutOf(3, 8, PREDICTOR_HORIZONTAL), "w"});
    cases.push_back(
        {"16-bit predictor, big-endian file", layoutOf(1, 16, PREDICTOR_HORIZONTAL), "wb"});
    RoundTripCase fp{"float predictor", layoutOf(1, 32, PREDICTOR_FLOATING_POINT), "w"};
    fp.layout.sampleFormat = SAMPLE_FORMAT_IEEEFP;
    cases.push_back(fp);
    RoundTripCase fpBig = fp;
    fpBig.name = "float predictor, big-endian file";
    fpBig.mode = "wb";
    cases.push_back(fpBig);
    RoundTripCase tiles{"RGB tiles with predictor", layoutOf(3, 8, PREDICTOR_HORIZONTAL), "w"};
    tiles.layout.tileWidth = tiles.layout.tileLength = 32;
    cases.push_back(tiles);
    RoundTripCase planes{"separate planes", layoutOf(3, 8, PREDICTOR_HORIZONTAL), "w"};
    planes.layout.planar = PLANAR_CONFIGURATION_SEPARATE;
    cases.push_back(planes);
    return cases;
}

TEST_F(Deflate, RoundTripsEveryLayout)
{
    for (const RoundTripCase &c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        MemStream s;
        const std::vector<Piece> written = writeImage(s, c.layout, fillPattern, nullptr, c.mode);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(readImage(s), written);
    }
}

// A raw buffer far smaller than a strip of incompressible data makes the
// encoder hand many full buffers to the file in the middle of a strip.
TEST_F(Deflate, StreamsThroughASmallRawBuffer)
{
    ImageLayout l = layoutOf(3, 8, 0);
    l.rowsPerStrip = 40;
    MemStream s;
    const auto written = writeImage(s, l, fillRandom, [](TIFFHandle *h) {
        ASSERT_EQ(TIFFWriteBufferSetup(h, nullptr, 512), 1);
    });
    ASSERT_EQ(written.size(), 1u);
    const auto raw = readRawPieces(s);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_GT(raw[0].size(), 4 * 512u);
    EXPECT_EQ(readImage(s), written);
}

TEST_F(Deflate, ScanlinesWithPredictorRoundTrip)
{
    ImageLayout l = layoutOf(3, 8, PREDICTOR_HORIZONTAL);
    MemStream s;
    TIFFHandle *h = s.open("w");
    applyLayout(h, l);
    std::vector<Piece> rows(l.height, Piece(size_t(l.width) * 3));
    for (uint32_t r = 0; r < l.height; r++) {
        fillPattern(r, rows[r]);
        Piece copy = rows[r];  // the predictor differences the caller's row
        ASSERT_EQ(TIFFWriteScanline(h, copy.data(), r, 0), 1);
    }
    TIFFClose(h);
    // What was deflated is the differenced row.
    const Piece raw = readRawPieces(s).at(0);
    Piece plain(rows[0].size());
    uLongf size = uLongf(plain.size());
    ASSERT_NE(uncompress(plain.data(), &size, raw.data(), uLong(raw.size())), Z_DATA_ERROR);
    for (size_t i = 3; i < plain.size(); i++)
        ASSERT_EQ(plain[i], uint8_t(rows[0][i] - rows[0][i - 3])) << i;
    h = s.open("r");
    Piece row(rows[0].size());
    for (uint32_t r = 0; r < l.height; r++) {
        ASSERT_EQ(TIFFReadScanline(h, row.data(), r, 0), 1) << r;
        EXPECT_EQ(row, rows[r]) << r;
    }
    TIFFClose(h);
}

// The stored strips are plain zlib streams both ways.
TEST_F(Deflate, StripsAreZlibStreams)
{
    const ImageLayout l = layoutOf(1, 8, 0);
    MemStream ours;
    const auto written = writeImage(ours, l, fillPattern);
    const auto raw = readRawPieces(ours);
    ASSERT_EQ(raw.size(), written.size());
    for (size_t i = 0; i < raw.size(); i++) {
        Piece out(written[i].size());
        uLongf size = uLongf(out.size());
        ASSERT_EQ(uncompress(out.data(), &size, raw[i].data(), uLong(raw[i].size())), Z_OK);
        EXPECT_EQ(out, written[i]);
    }
    std::vector<Piece> theirs;
    for (const Piece &p : written) {
        Piece z(compressBound(uLong(p.size())));
        uLongf size = uLongf(z.size());
        ASSERT_EQ(compress2(z.data(), &size, p.data(), uLong(p.size()), 9), Z_OK);
        z.resize(size);
        theirs.push_back(z);
    }
    MemStream other = fileWithRawPieces(l, theirs);
    EXPECT_EQ(readImage(other), written);
}

TEST_F(Deflate, LevelPseudoTag)
{
    const ImageLayout l = layoutOf(1, 8, 0);
    size_t sizes[2];
    const int levels[2] = {1, 9};
    for (int i = 0; i < 2; i++) {
        MemStream s;
        const auto written = writeImage(s, l, fillPattern, [&](TIFFHandle *h) {
            ASSERT_EQ(TIFFSetField(h, TAG_DEFLATE_LEVEL, levels[i]), 1);
            int level = 0;
            ASSERT_EQ(TIFFGetField(h, TAG_DEFLATE_LEVEL, &level), 1);
            EXPECT_EQ(level, levels[i]);
        });
        sizes[i] = s.bytes.size();
        EXPECT_EQ(readImage(s), written);
    }
    EXPECT_LT(sizes[1], sizes[0]);

    MessageCapture messages;
    MemStream s;
    TIFFHandle *h = s.open("w");
    applyLayout(h, l);
    EXPECT_EQ(TIFFSetField(h, TAG_DEFLATE_LEVEL, 10), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Bad value 10 for \"DeflateLevel\" tag"))
        << messages.dump();
    TIFFSetMode(h, O_RDONLY);
    TIFFClose(h);
}

TEST_F(Deflate, HostileStreamsFailWithAnError)
{
    ImageLayout l = layoutOf(1, 8, 0);
    l.rowsPerStrip = l.height;
    MemStream good;
    writeImage(good, l, fillRandom);
    const Piece raw = readRawPieces(good).at(0);

    Piece truncated(raw.begin(), raw.begin() + raw.size() / 2);
    MemStream shortFile = fileWithRawPieces(l, {truncated});
    expectReadFailure(shortFile, "Not enough data at scanline");

    Piece corrupted = raw;
    for (size_t i = 10; i < 40; i++)
        corrupted[i] ^= 0x5a;
    MemStream badFile = fileWithRawPieces(l, {corrupted});
    expectReadFailure(badFile, "Decoding error at scanline");

    MemStream garbage = fileWithRawPieces(l, {Piece{0x12, 0x34, 0x56, 0x78}});
    expectReadFailure(garbage, "Decoding error at scanline 0, incorrect header check");
}

}  // namespace

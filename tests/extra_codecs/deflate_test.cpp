// Deflate and AdobeDeflate: round trips in the supported layouts, streams
// that plain zlib reads and writes, the level pseudo-tag, hostile streams.
#include "image_fixture.h"

#include <string.h>
#include <zlib.h>

#include <string>
#include <utility>

namespace {

class Deflate : public ::testing::Test {
  protected:
    void SetUp() override { registerExtraCodecsOnce(); }
};

TEST_F(Deflate, RoundTripsEveryLayout) { expectRoundTrips(COMPRESSION_DEFLATE); }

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
    std::vector<Piece> strips((l.height + l.rowsPerStrip - 1) / l.rowsPerStrip);
    for (uint32_t r = 0; r < l.height; r++) {
        ASSERT_EQ(TIFFReadScanline(h, row.data(), r, 0), 1) << r;
        EXPECT_EQ(row, rows[r]) << r;
        Piece &strip = strips[r / l.rowsPerStrip];
        strip.insert(strip.end(), rows[r].begin(), rows[r].end());
    }
    TIFFClose(h);
    // Strips streamed by zlib, read whole.
    EXPECT_EQ(readImage(s), strips);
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
    size_t sizes[3];
    const int levels[3] = {0, 1, 9};
    for (int i = 0; i < 3; i++) {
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
    EXPECT_LT(sizes[2], sizes[1]);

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

/* A land-cover map: flat regions of a few colours with curved borders. */
void fillMap(uint32_t seed, Piece &p)
{
    static const uint8_t palette[5][3] = {
        {34, 139, 34}, {210, 180, 140}, {70, 130, 180}, {255, 255, 255}, {139, 69, 19}};
    const uint32_t width = 1024;
    for (size_t i = 0; i + 3 <= p.size(); i += 3) {
        const uint64_t x = (i / 3) % width, y = (i / 3) / width + seed * 64;
        memcpy(&p[i], palette[(x * x + 3 * y * y) / 20000 % 5], 3);
    }
}

void fillNoisyGradient(uint32_t seed, Piece &p)
{
    uint32_t noise = seed + 1;
    for (size_t i = 0; i < p.size(); i++) {
        noise = noise * 1103515245u + 12345u;
        p[i] = uint8_t((i % 3072) / 48 + ((noise >> 16) & 7));
    }
}

// From level 4 up (and at the default) whole strips go through libdeflate;
// at the same level they stay within 6 % of zlib's size, on flat content
// as on noise (the same-numbered libdeflate level was half again as large
// on flat content).  Level 9 has no libdeflate match: up to an eighth
// larger on flat content, smaller on photographs.
TEST_F(Deflate, NoLargerThanZlibAtTheSameLevel)
{
    ImageLayout l = layoutOf(3, 8, 0);
    l.width = 1024;
    l.height = l.rowsPerStrip = 64;
    const std::pair<const char *, void (*)(uint32_t, Piece &)> contents[] = {
        {"map", fillMap}, {"noisy gradient", fillNoisyGradient}, {"pattern", fillPattern}};
    for (const auto &[name, fill] : contents)
        for (const int level : {-1, 4, 5, 6, 7, 8}) {
            SCOPED_TRACE(std::string(name) + " level " + std::to_string(level));
            MemStream s;
            const auto written = writeImage(s, l, fill, [level](TIFFHandle *h) {
                ASSERT_EQ(TIFFSetField(h, TAG_DEFLATE_LEVEL, level), 1);
            });
            ASSERT_EQ(written.size(), 1u);
            Piece z(compressBound(uLong(written[0].size())));
            uLongf size = uLongf(z.size());
            ASSERT_EQ(
                compress2(z.data(), &size, written[0].data(), uLong(written[0].size()), level),
                Z_OK);
            EXPECT_LE(readRawPieces(s).at(0).size(), size_t(size) * 106 / 100);
        }
}

// A level set between strips applies from the next one, across the
// libdeflate levels and the zlib ones.
TEST_F(Deflate, LevelChangesBetweenStrips)
{
    const ImageLayout l = layoutOf(1, 8, 0);
    MemStream s;
    TIFFHandle *h = s.open("w");
    applyLayout(h, l);
    std::vector<Piece> written;
    const int levels[] = {9, 4, 1};
    for (uint32_t i = 0; i < TIFFNumberOfStrips(h); i++) {
        ASSERT_EQ(TIFFSetField(h, TAG_DEFLATE_LEVEL, levels[i % 3]), 1);
        Piece p(size_t(pieceSize(h, i)));
        fillPattern(i, p);
        Piece copy = p;
        ASSERT_EQ(TIFFWriteEncodedStrip(h, i, copy.data(), int32_t(copy.size())),
                  int32_t(p.size()));
        written.push_back(p);
    }
    TIFFClose(h);
    EXPECT_EQ(readImage(s), written);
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

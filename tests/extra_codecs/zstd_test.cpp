// Zstandard (50000): round trips in the predictor layouts, scanlines, the
// stored frames against the zstd command-line tool both ways, the tag
// layout other readers expect, the level pseudo-tag, hostile frames.
#include "image_fixture.h"

#include <zstd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/ifd_parse.h"
#include "support/temp_dir.h"

namespace {

// Exercises the ZSTD codec from both ends. Some tests write an image into a memory stream and
// examine the stored frames through readRawPieces; others wrap frames made by zstdFrame or the
// command-line tool with fileWithRawPieces and read them back as an image. SetUp registers the
// codecs before each test, so a test can run alone or in any order. The strip test also needs a
// zstd program on the search path.
class Zstd : public ::testing::Test {
  protected:
    void SetUp() override { registerExtraCodecsOnce(); }
};

ImageLayout zstdLayout(uint16_t samples, uint16_t bits, uint16_t predictor)
{
    ImageLayout l = layoutOf(samples, bits, predictor);
    l.compression = COMPRESSION_ZSTD;
    return l;
}

/* A frame that records its size, or one streamed without it. */
Piece zstdFrame(const Piece &data, bool recordSize)
{
    Piece out(ZSTD_compressBound(data.size()));
    size_t n = 0;
    if (recordSize) {
        n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    } else {
        ZSTD_CCtx *c = ZSTD_createCCtx();
        ZSTD_inBuffer in = {data.data(), data.size(), 0};
        ZSTD_outBuffer o = {out.data(), out.size(), 0};
        // This first call takes input before the end of the frame is announced, so the frame
        // header goes out without a size. Passing all the input straight to ZSTD_e_end would let
        // the library record it.
        ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
        // Zero means the frame is finished and fully flushed, and only then is o.pos its length.
        n = ZSTD_compressStream2(c, &o, &in, ZSTD_e_end) == 0 ? o.pos : 0;
        ZSTD_freeCCtx(c);
    }
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

TEST_F(Zstd, RoundTripsEveryLayout) { expectRoundTrips(COMPRESSION_ZSTD); }

// Scanlines stream frames of unrecorded size, through a raw buffer far
// smaller than a strip; strip and scanline reads both give the rows back.
TEST_F(Zstd, ScanlinesThroughASmallRawBufferRoundTrip)
{
    ImageLayout l = zstdLayout(3, 8, PREDICTOR_HORIZONTAL);
    MemStream s;
    TIFFHandle *h = s.open("w");
    applyLayout(h, l);
    ASSERT_EQ(TIFFWriteBufferSetup(h, nullptr, 256), 1);
    std::vector<Piece> rows(l.height, Piece(size_t(l.width) * 3));
    // Rounds up so that a short last strip gets its own entry: 40 rows at 16 per strip give (40 +
    // 15) / 16 = 3.
    std::vector<Piece> strips((l.height + l.rowsPerStrip - 1) / l.rowsPerStrip);
    for (uint32_t r = 0; r < l.height; r++) {
        fillRandom(r, rows[r]);
        // A predictor may difference the caller's buffer in place, so the write gets a copy and
        // rows[r] stays intact for the comparisons below.
        Piece copy = rows[r];
        ASSERT_EQ(TIFFWriteScanline(h, copy.data(), r, 0), 1);
        Piece &strip = strips[r / l.rowsPerStrip];
        strip.insert(strip.end(), rows[r].begin(), rows[r].end());
    }
    TIFFClose(h);
    const Piece raw = readRawPieces(s).at(0);
    EXPECT_EQ(ZSTD_getFrameContentSize(raw.data(), raw.size()), ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(readImage(s), strips);
    h = s.open("r");
    Piece row(rows[0].size());
    // Rows are read in ascending order because a compressed strip decodes from its start.
    for (uint32_t r = 0; r < l.height; r++) {
        ASSERT_EQ(TIFFReadScanline(h, row.data(), r, 0), 1) << r;
        EXPECT_EQ(row, rows[r]) << r;
    }
    TIFFClose(h);
}

// A file that cannot be opened reads as an empty string, so it shows up as a failed comparison in
// the caller.
std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller starts the tool.
void spill(const std::string &path, const Piece &p)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(p.data()), std::streamsize(p.size()));
}

// The zstd tool decodes the stored strips, and strips it made (with and
// without the content size) read back through the codec.
TEST_F(Zstd, StripsAreFramesOfTheZstdTool)
{
    const TempDir dir("rk_zstd");
    ASSERT_FALSE(dir.path.empty());
    const ImageLayout l = zstdLayout(1, 8, 0);
    MemStream ours;
    const auto written = writeImage(ours, l, fillPattern);
    const auto raw = readRawPieces(ours);
    ASSERT_EQ(raw.size(), written.size());
    std::vector<Piece> theirs, theirsStreamed;
    for (size_t i = 0; i < raw.size(); i++) {
        // Both names are reused for every strip and swap between input and output, hence the -f
        // that lets the tool overwrite them.
        const std::string frame = dir.file("strip.zst"), plain = dir.file("strip");
        spill(frame, raw[i]);
        ASSERT_EQ(std::system(("zstd -q -d -f -o " + plain + " " + frame).c_str()), 0);
        const std::string got = slurp(plain);
        EXPECT_EQ(Piece(got.begin(), got.end()), written[i]) << i;
        spill(plain, written[i]);
        ASSERT_EQ(std::system(("zstd -q -f -o " + frame + " " + plain).c_str()), 0);
        const std::string made = slurp(frame);
        theirs.emplace_back(made.begin(), made.end());
        // Fed through standard input, the tool is not told the length in advance and leaves it out
        // of the frame.
        ASSERT_EQ(std::system(("zstd -q -c < " + plain + " > " + frame).c_str()), 0);
        const std::string streamed = slurp(frame);
        theirsStreamed.emplace_back(streamed.begin(), streamed.end());
    }
    // Without this check the second read below could repeat the recorded-size case unnoticed.
    EXPECT_EQ(ZSTD_getFrameContentSize(theirsStreamed[0].data(), theirsStreamed[0].size()),
              ZSTD_CONTENTSIZE_UNKNOWN);
    MemStream a = fileWithRawPieces(l, theirs);
    EXPECT_EQ(readImage(a), written);
    MemStream b = fileWithRawPieces(l, theirsStreamed);
    EXPECT_EQ(readImage(b), written);
}

// Compression 50000 and Predictor 2 or 3 as SHORT entries, as GDAL writes
// them; the level never reaches the file.
TEST_F(Zstd, DirectoryCarriesTheConventionalValues)
{
    for (const uint16_t predictor : {PREDICTOR_HORIZONTAL, PREDICTOR_FLOATING_POINT}) {
        // Samples are 32-bit floats because Predictor 3 is defined for floating-point data only,
        // while Predictor 2 also accepts 32-bit samples.
        ImageLayout l = zstdLayout(1, 32, predictor);
        l.sampleFormat = SAMPLE_FORMAT_IEEEFP;
        MemStream s;
        writeImage(s, l, fillPattern,
                   [](TIFFHandle *h) { ASSERT_EQ(TIFFSetField(h, TAG_ZSTD_LEVEL, 15), 1); });
        const TiffBytes file(s.bytes);
        const Ifd ifd = file.ifd(file.first());
        const IfdEntry *compression = ifd.find(TAG_COMPRESSION);
        const IfdEntry *pred = ifd.find(TAG_PREDICTOR);
        ASSERT_NE(compression, nullptr);
        ASSERT_NE(pred, nullptr);
        EXPECT_EQ(compression->type, SHORT);
        EXPECT_EQ(compression->count, 1u);
        // A single SHORT is stored inside the entry's four-byte value field, so only 16 bits of it
        // are compared.
        EXPECT_EQ(compression->field & 0xffffu, 50000u);
        EXPECT_EQ(pred->type, SHORT);
        EXPECT_EQ(pred->field & 0xffffu, predictor);
        for (const IfdEntry &e : ifd.entries)
            EXPECT_LT(e.tag, 65000) << e.tag;
    }
}

// Each new handle must start at level 9 even after the previous one was changed, and a level that
// was set must read back. Level 19 must then give a smaller file than level 1 from the same
// pixels, which shows that the value reaches the encoder. Finally 0 and 23, just outside zstd's
// levels 1 to 22, must be refused.
TEST_F(Zstd, LevelPseudoTag)
{
    const ImageLayout l = zstdLayout(1, 8, 0);
    size_t sizes[2];
    const int levels[2] = {1, 19};
    for (int i = 0; i < 2; i++) {
        MemStream s;
        const auto written = writeImage(s, l, fillPattern, [&](TIFFHandle *h) {
            int level = 0;
            ASSERT_EQ(TIFFGetField(h, TAG_ZSTD_LEVEL, &level), 1);
            EXPECT_EQ(level, 9);
            ASSERT_EQ(TIFFSetField(h, TAG_ZSTD_LEVEL, levels[i]), 1);
            ASSERT_EQ(TIFFGetField(h, TAG_ZSTD_LEVEL, &level), 1);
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
    for (const int bad : {0, 23}) {
        EXPECT_EQ(TIFFSetField(h, TAG_ZSTD_LEVEL, bad), 0);
        const std::string text =
            "mem.tif: Bad value " + std::to_string(bad) + " for \"ZSTDLevel\" tag";
        EXPECT_TRUE(messages.hasError(text)) << messages.dump();
    }
    // In read-only mode the close does not try to write out this image, which has fields but no
    // pixels.
    TIFFSetMode(h, O_RDONLY);
    TIFFClose(h);
}

TEST_F(Zstd, HostileFramesFailWithAnError)
{
    ImageLayout l = zstdLayout(1, 8, 0);
    // With the whole image in one strip, each case replaces the only stored piece and errors are
    // reported at scanline 0.
    l.rowsPerStrip = l.height;
    MemStream good;
    const auto written = writeImage(good, l, fillRandom);
    const Piece raw = readRawPieces(good).at(0);
    const size_t stripBytes = written.at(0).size();

    Piece corrupted = raw;
    // Changes 16 bytes from the middle and leaves the frame header alone, so the failure comes
    // from decoding and not from an unknown format. The frame must have at least 31 bytes for the
    // range to fit.
    for (size_t i = raw.size() / 2; i < raw.size() / 2 + 16; i++)
        corrupted[i] ^= 0x5a;
    // Only the lengths matter here. For a strip of 1000 bytes, twice would claim 2000 and half
    // would leave the strip short by 500.
    const Piece twice(stripBytes * 2, 7), half(stripBytes / 2, 7);
    const std::string claim = "claims " + std::to_string(twice.size()) + " bytes, more than the " +
        std::to_string(stripBytes) + " of a strip";
    const std::string shortBy = "(short " + std::to_string(stripBytes - half.size()) + " bytes)";
    // An oversized frame appears twice because it is caught in two ways: a recorded size can be
    // refused from the header, while an unrecorded one shows only when the output buffer is full.
    const struct {
        const char *name;
        Piece stored;
        std::string message;
    } cases[] = {
        {"truncated", Piece(raw.begin(), raw.begin() + raw.size() / 2),
         "Decoding error at scanline 0, Src size is incorrect"},
        {"corrupted", corrupted, "Decoding error at scanline 0"},
        {"not a frame", Piece{0x12, 0x34, 0x56, 0x78}, "Unknown frame descriptor"},
        {"claims more than the strip", zstdFrame(twice, true), claim},
        {"holds more than the strip", zstdFrame(twice, false), "Destination buffer is too small"},
        {"holds less than the strip", zstdFrame(half, true), shortBy},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemStream bad = fileWithRawPieces(l, {c.stored});
        expectReadFailure(bad, c.message.c_str());
    }
    // Scanline reads refuse an oversized claim as well.
    MemStream bad = fileWithRawPieces(l, {zstdFrame(twice, true)});
    MessageCapture messages;
    TIFFHandle *h = bad.open("r");
    Piece row(l.width);
    EXPECT_EQ(TIFFReadScanline(h, row.data(), 0, 0), -1);
    EXPECT_TRUE(messages.hasError("mem.tif: Frame at scanline 0 " + claim)) << messages.dump();
    TIFFClose(h);
}

}  // namespace

// Copies stream and use every core: the same file for any --threads, and
// memory that stays far below the size of the page.
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

// Runs the built tool on the same input with one thread and with several, and demands output files
// equal byte for byte. A second test copies a 288 MB page while peakAnonymousKiB samples the
// tool's memory. The inputs of the first test come from page() and from the tool's sample command.
// Each exit status is checked before outputs are compared, because fileBytes returns an empty
// vector for a missing file and two missing files would look equal.
TestPage page(uint32_t w, uint32_t h, int bits, int samples, int photometric, uint32_t rows)
{
    TestPage p;
    p.width = w;
    p.height = h;
    p.bits = bits;
    p.samples = samples;
    p.photometric = photometric;
    p.rows = rows;
    // Bilevel rows are padded to whole bytes, which the size formula below does not do. At width
    // 300 a row takes 38 bytes, so 90 rows take 3420 and not 300 * 90 / 8 = 3375; writePage
    // asserts the padded size.
    if (bits == 1) {
        p.data = bilevelPixels(w, h);
        return p;
    }
    p.data.resize(size_t(w) * h * samples * bits / 8);
    // The last term varies the pattern from row to row. In the 203-pixel RGB page a row is 609
    // bytes, and byte 609 becomes 167 ^ 1 ^ 3 = 165.
    for (size_t i = 0; i < p.data.size(); i++)
        p.data[i] = uint8_t((i * 7) ^ (i >> 9) ^ (i / (w * samples) * 3));
    return p;
}

TEST_F(ToolTest, ThreadsGiveTheSameFileForEveryCodec)
{
    std::string rgb = path("rgb.tif"), bw = path("bw.tif"), hdr = path("hdr.tif");
    writeTiff(rgb, {page(203, 90, 8, 3, PHOTOMETRIC_RGB, 8)});
    writeTiff(bw, {page(300, 90, 1, 1, PHOTOMETRIC_MIN_IS_WHITE, 90)});
    ASSERT_EQ(tool("sample " + path("sample.tif")).status, 0);
    ASSERT_EQ(tool("copy " + path("sample.tif") + " " + hdr + " --pages 4").status, 0);
    // The sizes leave partial pieces at the edges: 90 rows in strips of 7 end with a strip of 6,
    // and 203 columns in tiles of 32 end with a tile of which 11 columns are used.
    struct Case {
        const std::string &in;
        const char *options;
    } cases[] = {
        {rgb, "--compression none --rows-per-strip 3"},
        {rgb, "--compression packbits --tile 32x16"},
        {rgb, "--compression lzw --rows-per-strip 5 --planar separate"},
        {rgb, "--compression lzw:predictor --tile 48x32 --byte-order big"},
        {rgb, "--compression deflate:predictor --rows-per-strip 7"},
        {rgb, "--compression jpeg:80 --rows-per-strip 16"},
        {rgb, "--compression jpeg --tile 32x32 --planar separate"},
        {bw, "--compression g3:2d:fill --rows-per-strip 9"},
        {bw, "--compression g4 --tile 64x32"},
        {bw, "--compression rle --rows-per-strip 4 --fill-order lsb"},
        {bw, "--compression rlew --rows-per-strip 11"},
        {hdr, "--compression orlolog --rows-per-strip 5"},
        {hdr, "--compression orlolog24 --tile 32x32"},
    };
    for (const Case &c : cases) {
        std::string one = path("one.tif"), many = path("many.tif");
        ToolRun a = tool("copy " + c.in + " " + one + " --threads 1 " + c.options);
        ToolRun b = tool("copy " + c.in + " " + many + " --threads 4 " + c.options);
        ASSERT_EQ(a.status, 0) << c.options << ": " << a.output;
        ASSERT_EQ(b.status, 0) << c.options << ": " << b.output;
        // Equal bytes cover the order and offsets of strips and tiles as well as the pixels, so
        // where a strip lands must not depend on which thread finishes first.
        EXPECT_EQ(fileBytes(one), fileBytes(many)) << c.options;
    }
    // split and render take the same paths.
    ASSERT_EQ(tool("split " + path("sample.tif") + " " + path("a-") + " --threads 1").status, 0);
    ASSERT_EQ(tool("split " + path("sample.tif") + " " + path("b-") + " --threads 3").status, 0);
    for (const char *n : {"000", "001", "002", "003", "004"})
        EXPECT_EQ(fileBytes(path("a-") + n + ".tif"), fileBytes(path("b-") + n + ".tif")) << n;
    for (const char *p : {"0", "1", "2", "3", "4"}) {
        std::string common = " --page " + std::string(p) + " " + path("sample.tif") + " ";
        ASSERT_EQ(tool("render --threads 1" + common + path("a.png")).status, 0) << p;
        ASSERT_EQ(tool("render --threads 5" + common + path("b.png")).status, 0) << p;
        EXPECT_EQ(fileBytes(path("a.png")), fileBytes(path("b.png"))) << p;
    }
}

// A 288 MB page: too slow to copy under the sanitizers' instrumentation,
// so this test runs in the normal build only.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(ToolTest, CopyOfAHugePageHoldsOnlyBands)
{
    const uint32_t w = 12000, h = 8000, rows = 16;
    std::string in = path("huge.tif"), out = path("out.tif");
    {
        TIFFHandle *t = TIFFOpen(in.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TAG_IMAGE_WIDTH, w);
        TIFFSetField(t, TAG_IMAGE_LENGTH, h);
        TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8);
        TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 3);
        TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
        TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
        TIFFSetField(t, TAG_ROWS_PER_STRIP, rows);
        // One buffer of 12000 * 3 * 16 = 576000 bytes serves all 500 strips, so the test does not
        // hold the whole page either.
        std::vector<uint8_t> strip(size_t(w) * 3 * rows);
        for (uint32_t s = 0; s < h / rows; s++) {
            std::fill(strip.begin(), strip.end(), uint8_t(s));
            ASSERT_EQ(TIFFWriteEncodedStrip(t, s, strip.data(), int32_t(strip.size())),
                      int32_t(strip.size()));
        }
        TIFFClose(t);
    }
    const long pageKiB = long(w) * h * 3 / 1024;
    for (const char *layout : {"--rows-per-strip=256", "--tile=256x256"}) {
        int status = -1;
        long peak = peakAnonymousKiB(
            {RASTKIT_TOOL, "copy", in, out, layout, "--compression=packbits", "--threads=2"},
            &status);
        EXPECT_EQ(status, 0) << layout;
        // The peak stays 0 if no RssAnon line was read while the child ran, and 0 would pass the
        // upper bound below.
        EXPECT_GT(peak, 0) << "no sample of the tool's memory";
        // Bands of at most 9 MB, a few in flight: far below the page.
        EXPECT_LT(peak, pageKiB / 4)
            << layout << ": " << peak << " KiB for a " << pageKiB << " KiB page";
    }
    // The tiled layout ran last and replaced the strip copy, so the output can be read by tiles
    // here.
    TIFFHandle *t = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> tile(size_t(TIFFTileSize(t)));
    ASSERT_GT(TIFFReadTile(t, tile.data(), 256, 4096, 0, 0), 0);
    // Row 4096 lies in input strip 256, whose fill byte wraps to 0.
    EXPECT_EQ(tile[0], uint8_t(4096 / rows));
    TIFFClose(t);
}
#endif

}  // namespace

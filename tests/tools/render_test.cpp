// rastkit render: the PNG's colour type follows the image, alpha is
// straight, pixels match the TIFF's samples, bands and orientation.
#include <algorithm>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

// One TIFF page and what its rendering must be. The colour types are PNG's own numbers: 0 grey, 2
// RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha.
struct RenderCase {
    const char *what;
    TestPage page;
    int colourType, depth;
    std::vector<uint32_t> expected;  // RGBA words of the PNG, red lowest
};

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    // Nothing is masked, so each argument must be at most 255. rgba(1, 2, 3) gives 0xff030201, the
    // layout readPng returns.
    return r | g << 8 | b << 16 | a << 24;
}

uint32_t grey(uint32_t v) { return rgba(v, v, v); }

// Makes a page one row high; tests that need more rows set the height afterwards and supply data
// for all of them. `extra` holds TIFF's ExtraSamples values, 1 for associated and 2 for
// unassociated alpha.
TestPage onePage(uint32_t w, int bits, int samples, int photometric, std::vector<uint8_t> data,
                 std::vector<uint16_t> extra = {})
{
    TestPage p;
    p.width = w;
    p.height = 1;
    p.bits = bits;
    p.samples = samples;
    p.photometric = photometric;
    p.data = std::move(data);
    p.extra = std::move(extra);
    return p;
}

// The expected alpha pixels are straight. Associated samples are divided by alpha: 100 * 255 / 128
// gives 199, and 32 * 255 / 64 = 127.5 gives 128. A pixel with alpha 0 comes out as all zeros,
// whatever colour the TIFF held.
std::vector<RenderCase> cases()
{
    // The two bytes hold four indices, high half first: 0, 1, 15 and 2.
    TestPage palette = onePage(4, 4, 1, PHOTOMETRIC_PALETTE, {0x01, 0xf2});
    palette.colormap.assign(3 * 16, 0);
    for (int i = 0; i < 16; i++) {
        // A TIFF colour map lists all reds, then all greens, then all blues, 16 of each here.
        // Index 1 has red 4096 and green 61439, which become 16 and 239 in 8 bits.
        palette.colormap[i] = uint16_t(i * 4096);               // red
        palette.colormap[16 + i] = uint16_t(65535 - i * 4096);  // green
        palette.colormap[32 + i] = uint16_t(i == 15 ? 65535 : 0);
    }
    // Low depths are scaled to 0..255: 4-bit 7 becomes 7 * 17 = 119, and 2-bit 0x1b holds 0, 1, 2,
    // 3, giving 0, 85, 170, 255. 16-bit samples have their low byte first, so 00 10 is 0x1000 and
    // shows as 0x10; with min-is-white it is inverted to 0xefff and shows as 0xef.
    return {
        {"8-bit grey",
         onePage(3, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {0, 77, 255}),
         0,
         8,
         {grey(0), grey(77), grey(255)}},
        {"4-bit grey",
         onePage(3, 4, 1, PHOTOMETRIC_MIN_IS_BLACK, {0x0f, 0x70}),
         0,
         4,
         {grey(0), grey(255), grey(7 * 17)}},
        {"2-bit grey",
         onePage(4, 2, 1, PHOTOMETRIC_MIN_IS_BLACK, {0x1b}),
         0,
         2,
         {grey(0), grey(85), grey(170), grey(255)}},
        {"1-bit min-is-white",
         onePage(9, 1, 1, PHOTOMETRIC_MIN_IS_WHITE, {0xa0, 0x80}),
         0,
         1,
         {grey(0), grey(255), grey(0), grey(255), grey(255), grey(255), grey(255), grey(255),
          grey(0)}},
        {"16-bit grey",
         onePage(2, 16, 1, PHOTOMETRIC_MIN_IS_BLACK, {0x00, 0x10, 0xff, 0xff}),
         0,
         16,
         {grey(0x10), grey(255)}},
        {"16-bit min-is-white with alpha",
         onePage(1, 16, 2, PHOTOMETRIC_MIN_IS_WHITE, {0x00, 0x10, 0x00, 0x80}, {2}),
         4,
         16,
         {rgba(0xef, 0xef, 0xef, 0x80)}},
        {"grey with alpha",
         onePage(2, 8, 2, PHOTOMETRIC_MIN_IS_BLACK, {200, 128, 90, 255}, {2}),
         4,
         8,
         {rgba(200, 200, 200, 128), rgba(90, 90, 90, 255)}},
        {"RGB",
         onePage(2, 8, 3, PHOTOMETRIC_RGB, {1, 2, 3, 250, 251, 252}),
         2,
         8,
         {rgba(1, 2, 3), rgba(250, 251, 252)}},
        {"unassociated alpha",
         onePage(3, 8, 4, PHOTOMETRIC_RGB, {200, 100, 0, 128, 10, 20, 30, 255, 9, 9, 9, 0}, {2}),
         6,
         8,
         {rgba(200, 100, 0, 128), rgba(10, 20, 30, 255), rgba(0, 0, 0, 0)}},
        {"associated alpha",
         onePage(2, 8, 4, PHOTOMETRIC_RGB, {100, 50, 0, 128, 64, 0, 32, 64}, {1}),
         6,
         8,
         {rgba(199, 100, 0, 128), rgba(255, 0, 128, 64)}},
        {"4-bit palette",
         palette,
         3,
         4,
         {rgba(0, 255, 0), rgba(16, 239, 0), rgba(240, 15, 255), rgba(32, 223, 0)}},
    };
}

TEST_F(ToolTest, RenderedPngFollowsTheImage)
{
    for (const RenderCase &c : cases()) {
        std::string in = path("in.tif"), png = path("out.png");
        writeTiff(in, {c.page});
        ToolRun r = tool("render " + in + " " + png);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.output;
        int type = -1, depth = -1;
        ASSERT_TRUE(pngHeader(png, &type, &depth)) << c.what;
        // Type and depth are checked apart from the pixels, because readPng returns 8-bit RGBA
        // words for every kind and would hide a needlessly wide PNG.
        EXPECT_EQ(type, c.colourType) << c.what;
        EXPECT_EQ(depth, c.depth) << c.what;
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> got = readPng(png, &w, &h);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++)
            for (int shift = 0; shift < 32; shift += 8)  // unpremultiplying rounds within 1
                EXPECT_NEAR(int(got[i] >> shift & 0xff), int(c.expected[i] >> shift & 0xff), 1)
                    << c.what << ", pixel " << i << ", byte " << shift / 8;
    }
}

TEST_F(ToolTest, RenderBandsFollowTheOrientation)
{
    // Six rows in strips of two, so that the PNG is made of three bands; grey
    // goes the direct way, RGB through the renderer.
    std::vector<uint8_t> values = {0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51}, rgb;
    // Each value is tripled, so the RGB page shows the same greys and one expectation serves both
    // pages.
    for (uint8_t v : values)
        rgb.insert(rgb.end(), {v, v, v});
    // `p` is a copy, so the changes to its height, strips and orientation below stay within one
    // round.
    for (TestPage p : {onePage(2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, values),
                       onePage(2, 8, 3, PHOTOMETRIC_RGB, rgb)}) {
        p.height = 6;
        p.rows = 2;
        std::string in = path("in.tif"), flipped = path("flipped.tif"), png = path("out.png");
        writeTiff(in, {p});
        // Set only after the first file is written: both files hold the same samples and differ in
        // the orientation tag alone.
        p.orientation = ORIENTATION_BOTTOM_LEFT;
        writeTiff(flipped, {p});
        // Rows are reversed when the requested orientation and the file's differ. In the last run
        // both are bottom-left, so the stored order is kept.
        struct Case {
            std::string args;
            bool bottomUp;
        } runs[] = {{in, false},
                    {in + " --orientation bottom-left --threads 3", true},
                    {flipped + " --threads 2", true},
                    {flipped + " --orientation bottom-left", false}};
        for (const Case &c : runs) {
            ASSERT_EQ(tool("render " + c.args + " " + png).status, 0) << c.args;
            uint32_t w = 0, h = 0;
            std::vector<uint32_t> got = readPng(png, &w, &h);
            ASSERT_EQ(got.size(), 12u) << c.args;
            for (uint32_t y = 0; y < 6; y++)
                EXPECT_EQ(got[y * 2 + 1], grey((c.bottomUp ? 5 - y : y) * 10 + 1))
                    << p.samples << " samples, " << c.args << ", row " << y;
        }
    }
}

TEST_F(ToolTest, RenderLevelChangesOnlyTheSize)
{
    TestPage p = onePage(64, 8, 3, PHOTOMETRIC_RGB, rgbPixels(64, 16));
    // onePage set the height to 1, while the data has 16 rows.
    p.height = 16;
    std::string in = path("in.tif");
    writeTiff(in, {p});
    ASSERT_EQ(tool("render " + in + " " + path("fast.png")).status, 0);
    ASSERT_EQ(tool("render " + in + " " + path("small.png") + " --level 9").status, 0);
    uint32_t w, h;
    EXPECT_EQ(readPng(path("fast.png"), &w, &h), readPng(path("small.png"), &w, &h));
    // Differing bytes show that --level took effect; equal pixels alone would also pass if it were
    // ignored.
    EXPECT_NE(fileBytes(path("fast.png")), fileBytes(path("small.png")));
}

// 269 million pixels, over the old limit of 2^28: too slow for the
// sanitizers' instrumentation, so this test runs in the normal build only.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(ToolTest, RenderHasNoSizeLimitAndStreams)
{
    // 16400 * 16400 is 268960000, just above 2^28 = 268435456. The side is a multiple of 8, so a
    // 1-bit row is exactly 2050 bytes with no padding.
    const uint32_t side = 16400, rows = 64;
    std::string in = path("huge.tif"), png = path("huge.png");
    {
        TIFFHandle *t = TIFFOpen(in.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TAG_IMAGE_WIDTH, side);
        TIFFSetField(t, TAG_IMAGE_LENGTH, side);
        TIFFSetField(t, TAG_BITS_PER_SAMPLE, 1);
        TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_BLACK);
        TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
        TIFFSetField(t, TAG_ROWS_PER_STRIP, rows);
        // One strip of 64 rows, 131200 bytes, is written again for every part of the image, so the
        // test needs little memory itself.
        std::vector<uint8_t> strip(side / 8 * rows, 0x0f);
        for (uint32_t s = 0; s * rows < side; s++) {
            // The last strip is shorter: 16400 = 256 * 64 + 16, so strip 256 has 16 rows and 32800
            // bytes.
            int32_t bytes = int32_t(std::min(rows, side - s * rows) * side / 8);
            ASSERT_EQ(TIFFWriteEncodedStrip(t, s, strip.data(), bytes), bytes);
        }
        // The file has to be closed before the tool runs, as closing completes it on disk.
        TIFFClose(t);
    }
    int status = -1;
    long peak = peakAnonymousKiB({RASTKIT_TOOL, "render", in, png, "--threads=2"}, &status);
    EXPECT_EQ(status, 0);
    // Guards the upper limit below, which a peak of 0 from a failed measurement would meet.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "the raster alone would take 1 GiB";
    int type = -1, depth = -1;
    ASSERT_TRUE(pngHeader(png, &type, &depth));
    EXPECT_EQ(depth, 1);
    std::vector<uint8_t> head = fileBytes(png);
    // The width follows the 8-byte signature and the length and type of IHDR, four bytes each, so
    // it starts at byte 16, high byte first: 00 00 40 10 is 16400.
    EXPECT_EQ(head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19], int(side));
}
#endif

}  // namespace

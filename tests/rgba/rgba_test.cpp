// Rendering into RGBA: packers, orientation, strips versus tiles, refusals.
// Expected pixels are computed here from the rendering rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <fstream>
#include <iterator>
#include <functional>
#include <vector>

#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

struct Layout {
    uint32_t width = 4, height = 2;
    uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MIN_IS_BLACK;
    uint16_t planar = PLANAR_CONFIGURATION_CONTIG;
    uint32_t rowsPerStrip = 0;  // 0: whole image
    uint32_t tileWidth = 0, tileLength = 0;
    uint16_t orientation = ORIENTATION_TOP_LEFT;
    std::vector<uint16_t> extra;     // ExtraSamples kinds
    std::vector<uint16_t> colormap;  // 3 * 2^bits entries
    uint16_t ycbcrH = 0, ycbcrV = 0;
    bool setPhotometric = true;
};

// Writes an image whose strips/tiles hold `data` (per plane for separate
// images, each plane the whole image's bytes in strip/tile order).
void writeImage(MemStream &ms, const Layout &l, const std::vector<std::vector<uint8_t>> &chunks)
{
    TIFFHandle *t = ms.open("w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TAG_IMAGE_WIDTH, l.width);
    TIFFSetField(t, TAG_IMAGE_LENGTH, l.height);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, l.bits);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, l.samples);
    if (l.setPhotometric)
        TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, l.photometric);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, l.planar);
    TIFFSetField(t, TAG_ORIENTATION, l.orientation);
    if (!l.extra.empty())
        TIFFSetField(t, TAG_EXTRA_SAMPLES, int(l.extra.size()), l.extra.data());
    if (!l.colormap.empty()) {
        size_t n = l.colormap.size() / 3;
        TIFFSetField(t, TAG_COLOR_MAP, l.colormap.data(), l.colormap.data() + n,
                     l.colormap.data() + 2 * n);
    }
    if (l.ycbcrH)
        TIFFSetField(t, TAG_YCBCR_SUBSAMPLING, l.ycbcrH, l.ycbcrV);
    if (l.tileWidth) {
        TIFFSetField(t, TAG_TILE_WIDTH, l.tileWidth);
        TIFFSetField(t, TAG_TILE_LENGTH, l.tileLength);
    } else {
        TIFFSetField(t, TAG_ROWS_PER_STRIP, l.rowsPerStrip ? l.rowsPerStrip : l.height);
    }
    for (size_t i = 0; i < chunks.size(); i++) {
        std::vector<uint8_t> c = chunks[i];
        int32_t n = l.tileWidth
            ? TIFFWriteEncodedTile(t, uint32_t(i), c.data(), int32_t(c.size()))
            : TIFFWriteEncodedStrip(t, uint32_t(i), c.data(), int32_t(c.size()));
        ASSERT_EQ(n, int32_t(c.size())) << "chunk " << i;
    }
    TIFFClose(t);
}

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return r | g << 8 | b << 16 | a << 24;
}

// Renders with TIFFReadRGBAImageOriented; returns the raster top row first.
std::vector<uint32_t> render(MemStream &ms, uint32_t w, uint32_t h,
                             int orientation = ORIENTATION_TOP_LEFT)
{
    TIFFHandle *t = ms.open("r");
    EXPECT_NE(t, nullptr);
    if (!t)
        return {};
    std::vector<uint32_t> raster(size_t(w) * h, 0xdeadbeef);
    EXPECT_EQ(TIFFReadRGBAImageOriented(t, w, h, raster.data(), orientation, 1), 1);
    TIFFClose(t);
    return raster;
}

TEST(RGBAPack, BilevelMinIsWhiteByteExpandsMostSignificantFirst)
{
    MemStream ms;
    Layout l;
    l.width = 5;
    l.height = 1;
    l.bits = 1;
    l.photometric = PHOTOMETRIC_MIN_IS_WHITE;
    writeImage(ms, l, {{0xF0}});
    uint32_t black = rgba(0, 0, 0), white = rgba(255, 255, 255);
    EXPECT_EQ(render(ms, 5, 1), (std::vector<uint32_t>{black, black, black, black, white}));
}

TEST(RGBAPack, GreyDepthsScaleToEightBits)
{
    struct Case {
        uint16_t bits;
        std::vector<uint8_t> row;  // one byte: first pixel in the high bits
        uint32_t firstGrey;
    } cases[] = {{4, {0x1f}, 17}, {2, {0x80}, 170}, {8, {77}, 77}};
    for (const Case &c : cases) {
        MemStream ms;
        Layout l;
        l.width = 1;
        l.height = 1;
        l.bits = c.bits;
        writeImage(ms, l, {c.row});
        std::vector<uint32_t> px = render(ms, 1, 1);
        ASSERT_EQ(px.size(), 1u);
        EXPECT_EQ(px[0], rgba(c.firstGrey, c.firstGrey, c.firstGrey)) << c.bits << " bits";
    }
}

TEST(RGBAPack, SixteenBitGreyUsesHighByte)
{
    MemStream ms;
    Layout l;
    l.width = 2;
    l.height = 1;
    l.bits = 16;
    uint16_t px[2] = {18 * 256, 18 * 256 + 255};
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t *>(px),
                               reinterpret_cast<uint8_t *>(px) + 4);
    writeImage(ms, l, {bytes});
    EXPECT_EQ(render(ms, 2, 1), (std::vector<uint32_t>{rgba(18, 18, 18), rgba(18, 18, 18)}));
}

TEST(RGBAPack, PaletteEightAndSixteenBitMaps)
{
    for (bool wide : {false, true}) {
        MemStream ms;
        Layout l;
        l.width = 2;
        l.height = 1;
        l.photometric = PHOTOMETRIC_PALETTE;
        l.colormap.assign(3 * 256, 0);
        uint16_t full = wide ? 65535 : 255;
        l.colormap[1] = full;        // red of entry 1
        l.colormap[256 + 2] = full;  // green of entry 2
        l.colormap[512 + 2] = wide ? 0x4000 : 0x40;
        writeImage(ms, l, {{1, 2}});
        MessageCapture mc;
        EXPECT_EQ(render(ms, 2, 1), (std::vector<uint32_t>{rgba(255, 0, 0), rgba(0, 255, 0x40)}));
        EXPECT_EQ(mc.hasWarning("Assuming 8-bit colormap"), !wide) << mc.dump();
    }
}

TEST(RGBAPack, RGBAlphaKinds)
{
    struct Case {
        uint16_t kind;
        uint32_t expect;
    } cases[] = {{EXTRA_SAMPLES_UNASSOC_ALPHA, rgba(100, 50, 0, 128)},
                 {EXTRA_SAMPLES_ASSOC_ALPHA, rgba(200, 100, 0, 128)}};
    for (const Case &c : cases) {
        MemStream ms;
        Layout l;
        l.width = 1;
        l.height = 1;
        l.samples = 4;
        l.photometric = PHOTOMETRIC_RGB;
        l.extra = {c.kind};
        writeImage(ms, l, {{200, 100, 0, 128}});
        EXPECT_EQ(render(ms, 1, 1)[0], c.expect);
    }
    // Four samples without ExtraSamples: the fourth is associated alpha.
    MemStream ms;
    Layout l;
    l.width = 1;
    l.height = 1;
    l.samples = 4;
    l.photometric = PHOTOMETRIC_RGB;
    writeImage(ms, l, {{1, 2, 3, 4}});
    EXPECT_EQ(render(ms, 1, 1)[0], rgba(1, 2, 3, 4));
}

TEST(RGBAPack, SixteenBitRGBAndSeparatePlanes)
{
    MemStream ms;
    Layout l;
    l.width = 2;
    l.height = 1;
    l.bits = 16;
    l.samples = 3;
    l.photometric = PHOTOMETRIC_RGB;
    l.planar = PLANAR_CONFIGURATION_SEPARATE;
    auto plane = [](uint16_t a, uint16_t b) {
        std::vector<uint8_t> v(4);
        memcpy(v.data(), &a, 2);
        memcpy(v.data() + 2, &b, 2);
        return v;
    };
    writeImage(ms, l, {plane(0x12ff, 0x0100), plane(0x3400, 0x0200), plane(0x56aa, 0x0300)});
    EXPECT_EQ(render(ms, 2, 1), (std::vector<uint32_t>{rgba(0x12, 0x34, 0x56), rgba(1, 2, 3)}));
}

TEST(RGBAPack, CMYK)
{
    MemStream ms;
    Layout l;
    l.width = 3;
    l.height = 1;
    l.samples = 4;
    l.photometric = PHOTOMETRIC_SEPARATED;
    writeImage(ms, l, {{0, 0, 0, 0, 10, 20, 30, 255, 255, 0, 0, 0}});
    EXPECT_EQ(render(ms, 3, 1),
              (std::vector<uint32_t>{rgba(255, 255, 255), rgba(0, 0, 0), rgba(0, 255, 255)}));
}

TEST(RGBAPack, YCbCrSubsampledBlocksClipAtTheEdges)
{
    // 2x2 subsampling, 5 x 3 pixels: bands of two rows, blocks of 4 luma + Cb + Cr.
    MemStream ms;
    Layout l;
    l.width = 5;
    l.height = 3;
    l.samples = 3;
    l.photometric = PHOTOMETRIC_YCBCR;
    l.ycbcrH = 2;
    l.ycbcrV = 2;
    std::vector<uint8_t> data;
    uint8_t luma = 10;
    for (int band = 0; band < 2; band++)
        for (int block = 0; block < 3; block++) {
            for (int k = 0; k < 4; k++)
                data.push_back(luma += 10);
            data.push_back(uint8_t(100 + block));
            data.push_back(uint8_t(150 - band));
        }
    writeImage(ms, l, {data});
    std::vector<uint32_t> px = render(ms, 5, 3);
    ASSERT_EQ(px.size(), 15u);

    std::vector<uint8_t> block(YCBCR_TO_RGB_STATE_SIZE);
    auto *s = reinterpret_cast<YCbCrToRGBState *>(block.data());
    const float luma3[3] = {0.299f, 0.587f, 0.114f}, ref[6] = {0, 255, 128, 255, 128, 255};
    TIFFYCbCrToRGBInit(s, luma3, ref);
    for (uint32_t y = 0; y < 3; y++)
        for (uint32_t x = 0; x < 5; x++) {
            uint32_t band = y / 2, blk = x / 2;
            const uint8_t *b = &data[(band * 3 + blk) * 6];
            uint32_t r, g, bl;
            TIFFYCbCrtoRGB(s, b[(y % 2) * 2 + x % 2], b[4], b[5], &r, &g, &bl);
            EXPECT_EQ(px[y * 5 + x], rgba(r, g, bl)) << x << "," << y;
        }
}

// An asymmetric 3 x 2 grey image: value = 10 * row + column.
std::vector<uint32_t> orientedRender(uint16_t fileOrientation, int wanted)
{
    MemStream ms;
    Layout l;
    l.width = 3;
    l.height = 2;
    l.orientation = fileOrientation;
    writeImage(ms, l, {{0, 1, 2, 10, 11, 12}});
    return render(ms, 3, 2, wanted);
}

TEST(RGBAOrientation, EveryFileOrientation)
{
    auto g = [](uint32_t v) { return rgba(v, v, v); };
    // Stored rows as seen when the raster is shown top row first.
    const std::vector<uint32_t> asStored = {g(0), g(1), g(2), g(10), g(11), g(12)};
    const std::vector<uint32_t> flippedRows = {g(10), g(11), g(12), g(0), g(1), g(2)};
    const std::vector<uint32_t> mirrored = {g(2), g(1), g(0), g(12), g(11), g(10)};
    const std::vector<uint32_t> both = {g(12), g(11), g(10), g(2), g(1), g(0)};
    for (uint16_t o = 1; o <= 8; o++) {
        uint16_t base = uint16_t((o - 1) % 4 + 1);
        const std::vector<uint32_t> &top = base == 1 ? asStored
            : base == 2                              ? mirrored
            : base == 3                              ? both
                                                     : flippedRows;
        EXPECT_EQ(orientedRender(o, ORIENTATION_TOP_LEFT), top) << "orientation " << o;
        // Bottom-left: the same picture with its rows in the other order.
        std::vector<uint32_t> bottom(top.begin() + 3, top.end());
        bottom.insert(bottom.end(), top.begin(), top.begin() + 3);
        EXPECT_EQ(orientedRender(o, ORIENTATION_BOTTOM_LEFT), bottom) << "orientation " << o;
    }
}

// A grey test card: distinct values, no symmetry.
std::vector<uint8_t> pixelsOf(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> p(size_t(w) * h);
    for (uint32_t i = 0; i < p.size(); i++)
        p[i] = uint8_t(i * 7 + 3);
    return p;
}

// Cuts an image into tw x th tiles (row-major), padding with zeros.
std::vector<std::vector<uint8_t>> tilesOf(const std::vector<uint8_t> &pix, uint32_t w, uint32_t h,
                                          uint32_t tw, uint32_t th)
{
    std::vector<std::vector<uint8_t>> tiles;
    for (uint32_t ty = 0; ty < h; ty += th)
        for (uint32_t tx = 0; tx < w; tx += tw) {
            std::vector<uint8_t> t(size_t(tw) * th, 0);
            for (uint32_t y = 0; y < th && ty + y < h; y++)
                for (uint32_t x = 0; x < tw && tx + x < w; x++)
                    t[y * tw + x] = pix[(ty + y) * w + tx + x];
            tiles.push_back(t);
        }
    return tiles;
}

TEST(RGBAGather, TilesAndStripsGiveTheSameRaster)
{
    // 40 x 20 in 16 x 16 tiles: the last tile column and row stick out.
    const uint32_t W = 40, H = 20;
    std::vector<uint8_t> pix = pixelsOf(W, H);
    MemStream strips, tiles;
    Layout ls;
    ls.width = W;
    ls.height = H;
    ls.rowsPerStrip = 3;
    std::vector<std::vector<uint8_t>> s;
    for (uint32_t r = 0; r < H; r += 3)
        s.emplace_back(pix.begin() + r * W, pix.begin() + std::min(H, r + 3) * W);
    writeImage(strips, ls, s);
    Layout lt = ls;
    lt.tileWidth = lt.tileLength = 16;
    writeImage(tiles, lt, tilesOf(pix, W, H, 16, 16));
    std::vector<uint32_t> a = render(strips, W, H), b = render(tiles, W, H);
    ASSERT_EQ(a.size(), size_t(W * H));
    EXPECT_EQ(a, b);
    for (uint32_t i = 0; i < W * H; i++)
        EXPECT_EQ(a[i], rgba(pix[i], pix[i], pix[i])) << i;
}

TEST(RGBAGather, PartialTilesAndReadRGBATile)
{
    // A 6 x 5 image in one 16 x 16 tile that sticks out on both sides.
    const uint32_t W = 6, H = 5;
    std::vector<uint8_t> pix = pixelsOf(W, H);
    Layout l;
    l.width = W;
    l.height = H;
    l.tileWidth = l.tileLength = 16;
    MemStream ms;
    writeImage(ms, l, tilesOf(pix, W, H, 16, 16));
    TIFFHandle *h = ms.open("r");
    ASSERT_NE(h, nullptr);
    std::vector<uint32_t> tile(l.tileWidth * l.tileLength, 0xdeadbeef);
    ASSERT_EQ(TIFFReadRGBATile(h, 0, 0, tile.data()), 1);
    // Orientation 4: raster row 0 is the bottom of the tile.
    for (uint32_t ty = 0; ty < l.tileLength; ty++)
        for (uint32_t x = 0; x < l.tileWidth; x++) {
            uint32_t got = tile[(l.tileLength - 1 - ty) * l.tileWidth + x];
            uint32_t want =
                (ty < H && x < W) ? rgba(pix[ty * W + x], pix[ty * W + x], pix[ty * W + x]) : 0;
            EXPECT_EQ(got, want) << x << "," << ty;
        }
    MessageCapture mc;
    EXPECT_EQ(TIFFReadRGBATile(h, 1, 0, tile.data()), 0);
    EXPECT_TRUE(
        mc.hasError("Row/col passed to TIFFReadRGBATile() must be topleft corner of a tile."));
    EXPECT_EQ(TIFFReadRGBAStrip(h, 0, tile.data()), 0);
    EXPECT_TRUE(mc.hasError("Can't use TIFFReadRGBAStrip() with tiled file."));
    TIFFClose(h);
}

TEST(RGBAGather, ReadRGBAStripRendersTheShortLastStrip)
{
    const uint32_t W = 3, H = 5;
    std::vector<uint8_t> pix = pixelsOf(W, H);
    Layout l;
    l.width = W;
    l.height = H;
    l.rowsPerStrip = 2;
    MemStream ms;
    writeImage(ms, l,
               {{pix.begin(), pix.begin() + 6},
                {pix.begin() + 6, pix.begin() + 12},
                {pix.begin() + 12, pix.end()}});
    TIFFHandle *h = ms.open("r");
    ASSERT_NE(h, nullptr);
    std::vector<uint32_t> raster(W * 2, 0xdeadbeef);
    ASSERT_EQ(TIFFReadRGBAStrip(h, 4, raster.data()), 1);
    for (uint32_t x = 0; x < W; x++)
        EXPECT_EQ(raster[x], rgba(pix[12 + x], pix[12 + x], pix[12 + x]));
    EXPECT_EQ(raster[W], 0xdeadbeefu);  // only the remaining row is drawn
    MessageCapture mc;
    EXPECT_EQ(TIFFReadRGBAStrip(h, 1, raster.data()), 0);
    EXPECT_TRUE(mc.hasError("Row passed to TIFFReadRGBAStrip() must be first in a strip."));
    TIFFClose(h);
}

TEST(RGBACheck, RefusalsNameTheReason)
{
    struct Case {
        std::function<void(Layout &)> change;
        const char *message;
    } cases[] = {
        {[](Layout &l) { l.bits = 3; }, "Sorry, can not handle images with 3-bit samples"},
        {[](Layout &l) {
             l.samples = 2;
             l.setPhotometric = false;
         },
         "Missing needed PhotometricInterpretation tag"},
        {[](Layout &l) {
             l.samples = 2;
             l.bits = 4;
         },
         "Sorry, can not handle contiguous data with PhotometricInterpretation=1, and "
         "Samples/pixel=2 and Bits/Sample=4"},
        {[](Layout &l) {
             l.photometric = PHOTOMETRIC_RGB;
             l.samples = 2;
         },
         "Sorry, can not handle RGB image with Color channels=2"},
        {[](Layout &l) {
             l.photometric = PHOTOMETRIC_SEPARATED;
             l.samples = 3;
         },
         "Sorry, can not handle separated image with Samples/pixel=3"},
        {[](Layout &l) { l.photometric = PHOTOMETRIC_LOGL; },
         "Sorry, LogL data must have Compression=34676"},
        {[](Layout &l) { l.photometric = PHOTOMETRIC_MASK; },
         "Sorry, can not handle image with PhotometricInterpretation=4"},
    };
    for (const Case &c : cases) {
        Layout l;
        c.change(l);
        MemStream ms;
        uint32_t rowBytes = (l.width * l.samples * l.bits + 7) / 8;
        writeImage(ms, l, {std::vector<uint8_t>(rowBytes * l.height, 0)});
        TIFFHandle *h = ms.open("r");
        ASSERT_NE(h, nullptr) << c.message;
        char msg[1024] = "";
        EXPECT_EQ(TIFFRGBAImageOK(h, msg), 0);
        EXPECT_STREQ(msg, c.message);
        TIFFClose(h);
    }
}

TEST(RGBACheck, BeginRefusesWhatNoPackerHandles)
{
    // 16-bit palette passes the check but no packer exists for it.
    Layout l;
    l.width = 1;
    l.height = 1;
    l.bits = 16;
    l.photometric = PHOTOMETRIC_PALETTE;
    l.colormap.assign(3 * 65536, 0);
    MemStream ms;
    writeImage(ms, l, {{0, 0}});
    TIFFHandle *h = ms.open("r");
    ASSERT_NE(h, nullptr);
    char msg[1024] = "";
    EXPECT_EQ(TIFFRGBAImageOK(h, msg), 1);
    RGBAImage img{};
    MessageCapture mc;
    EXPECT_EQ(TIFFRGBAImageBegin(&img, h, 0, msg), 0);
    EXPECT_STREQ(msg, "Sorry, can not handle image");
    TIFFRGBAImageEnd(&img);
    TIFFRGBAImageEnd(&img);  // a second End releases nothing twice
    TIFFClose(h);
}

}  // namespace

namespace {

TEST(RGBAHostile, SeparatePlaneGreyWithAlphaStepsOneSample)
{
    // Grey plus an alpha plane: rendered from the grey plane alone.
    MemStream ms;
    Layout l;
    l.width = 3;
    l.height = 1;
    l.samples = 2;
    l.planar = PLANAR_CONFIGURATION_SEPARATE;
    l.extra = {EXTRA_SAMPLES_UNASSOC_ALPHA};
    writeImage(ms, l, {{10, 20, 30}, {255, 255, 255}});
    EXPECT_EQ(render(ms, 3, 1),
              (std::vector<uint32_t>{rgba(10, 10, 10), rgba(20, 20, 20), rgba(30, 30, 30)}));
}

TEST(RGBAHostile, RasterShorterThanTheImageIsRefused)
{
    MemStream ms;
    Layout l;
    writeImage(ms, l, {std::vector<uint8_t>(8, 1)});
    TIFFHandle *t = ms.open("r");
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> raster(4, 0xdeadbeef);
    MessageCapture mc;
    EXPECT_EQ(TIFFReadRGBAImage(t, 4, 1, raster.data(), 0), 0);
    EXPECT_EQ(mc.errors.size(), 1u);
    EXPECT_EQ(raster[0], 0xdeadbeefu);
    EXPECT_EQ(TIFFReadRGBAStrip(t, 2, raster.data()), 0);
    EXPECT_TRUE(mc.hasError("Row passed to TIFFReadRGBAStrip() is past the end of the image."));
    TIFFClose(t);
}

TEST(RGBAHostile, WiderRasterIsDrawnOnlyWhereTheImageIs)
{
    for (bool tiled : {false, true}) {
        MemStream ms;
        Layout l;
        l.width = 20;
        l.height = 2;
        std::vector<uint8_t> pix = pixelsOf(20, 2);
        if (tiled) {
            l.tileWidth = l.tileLength = 16;
            writeImage(ms, l, tilesOf(pix, 20, 2, 16, 16));
        } else {
            writeImage(ms, l, {pix});
        }
        std::vector<uint32_t> raster = render(ms, 40, 2);
        ASSERT_EQ(raster.size(), 80u);
        for (uint32_t y = 0; y < 2; y++)
            for (uint32_t x = 0; x < 40; x++) {
                uint32_t v = pix[y * 20 + (x < 20 ? x : 0)];
                EXPECT_EQ(raster[y * 40 + x], x < 20 ? rgba(v, v, v) : 0xdeadbeefu)
                    << (tiled ? "tiled " : "strips ") << x << "," << y;
            }
    }
}

TEST(RGBAHostile, CIELabNeedsThreeSamplesAndAUsableWhitePoint)
{
    Layout l;
    l.width = 1;
    l.height = 1;
    l.photometric = PHOTOMETRIC_CIELAB;
    MemStream one;
    writeImage(one, l, {{128}});
    TIFFHandle *t = one.open("r");
    ASSERT_NE(t, nullptr);
    RGBAImage img{};
    char msg[1024] = "";
    EXPECT_EQ(TIFFRGBAImageBegin(&img, t, 0, msg), 0);
    EXPECT_STREQ(msg, "Sorry, can not handle image");
    TIFFRGBAImageEnd(&img);
    TIFFClose(t);

    // A WhitePoint with y = 0 falls back to D50 instead of dividing by zero.
    l.samples = 3;
    MemStream three;
    writeImage(three, l, {{255, 0, 0}});
    TIFFHandle *r = three.open("r+");
    ASSERT_NE(r, nullptr);
    float white[2] = {0.3f, 0.0f};
    ASSERT_EQ(TIFFSetField(r, TAG_WHITE_POINT, white), 1);
    uint32_t px = 0;
    EXPECT_EQ(TIFFReadRGBAImage(r, 1, 1, &px, 1), 1);
    EXPECT_EQ(px & 0xff, 255u);  // L* 255 drives red past its peak
    TIFFSetMode(r, O_RDONLY);
    TIFFClose(r);
}

}  // namespace

namespace {

// The bytes of a kept fuzz input, tests/fuzz_regressions/<name>.
std::vector<uint8_t> regressionInput(const std::string &name)
{
    std::string dir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/"));
    std::ifstream f(dir + "/tests/fuzz_regressions/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// tests/fuzz_regressions/read/rgba-strip-buffer-26624-samples: a 250-byte
// OrloLog24 file whose LogLuv image claims 26624 samples per pixel.  The
// renderer must refuse it before sizing a strip buffer (1.8 GB) from it.
TEST(RGBAHostile, LogLuvWithTooManySamplesIsRefusedUpFront)
{
    std::vector<uint8_t> bytes = regressionInput("read/rgba-strip-buffer-26624-samples");
    ASSERT_EQ(bytes.size(), 250u);
    MemStream ms(bytes);
    MessageCapture mc;
    TIFFHandle *t = ms.open("r");
    ASSERT_NE(t, nullptr) << mc.dump();
    char msg[1024] = "";
    RGBAImage img{};
    EXPECT_EQ(TIFFRGBAImageBegin(&img, t, 1, msg), 0);
    EXPECT_STREQ(msg, "Sorry, can not handle LogLuv images with Samples/pixel=26624");
    TIFFRGBAImageEnd(&img);
    TIFFClose(t);
}

}  // namespace

namespace {

// tests/fuzz_regressions/read/ycbcr-single-separate-plane: YCbCr in one
// separate plane is stored row by row, not in blocks; the block packers
// read past its strip.  No packer handles it.
TEST(RGBAHostile, YCbCrInASeparatePlaneIsRefused)
{
    Layout l;
    l.width = 24;
    l.height = 40;
    l.photometric = PHOTOMETRIC_YCBCR;
    l.planar = PLANAR_CONFIGURATION_SEPARATE;
    MemStream ms;
    writeImage(ms, l, {std::vector<uint8_t>(24 * 40, 7)});
    TIFFHandle *t = ms.open("r");
    ASSERT_NE(t, nullptr);
    RGBAImage img{};
    char msg[1024] = "";
    EXPECT_EQ(TIFFRGBAImageBegin(&img, t, 0, msg), 0);
    EXPECT_STREQ(msg, "Sorry, can not handle image");
    TIFFRGBAImageEnd(&img);
    TIFFClose(t);
}

}  // namespace

namespace {

// tests/fuzz_regressions/read/strip-buffer-10825-samples: 1178 bytes of
// RLE/W data claiming 10825 16-bit samples per pixel, a 1.8 GB strip.
// Strips that large are gathered row by row, so the render costs a row.
TEST(RGBAHostile, HugeStripsAreGatheredRowByRow)
{
    std::vector<uint8_t> bytes = regressionInput("read/strip-buffer-10825-samples");
    ASSERT_EQ(bytes.size(), 1178u);
    MemStream ms(bytes);
    MessageCapture mc;
    TIFFHandle *t = ms.open("r");
    ASSERT_NE(t, nullptr) << mc.dump();
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    std::vector<uint32_t> raster(64 * 1292);
    TIFFReadRGBAImage(t, 64, 1292, raster.data(), 0);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024);  // kilobytes
    TIFFClose(t);
}

}  // namespace

namespace {

// A single strip of 67 MB (2900 x 2900 16-bit RGBA) is rendered through the
// row-by-row gather; the pixels must be those of the strip path.
TEST(RGBAGather, HugeStripRendersRowByRowWithTheSamePixels)
{
    const uint32_t n = 2900;
    Layout l;
    l.width = l.height = n;
    l.bits = 16;
    l.samples = 4;
    l.photometric = PHOTOMETRIC_RGB;
    l.extra = {EXTRA_SAMPLES_ASSOC_ALPHA};
    std::vector<uint8_t> strip(size_t(n) * n * 8);
    uint16_t *s = reinterpret_cast<uint16_t *>(strip.data());
    for (uint32_t y = 0; y < n; y++)
        for (uint32_t x = 0; x < n; x++, s += 4) {
            s[0] = uint16_t((x & 255) << 8 | 0x55);
            s[1] = uint16_t((y & 255) << 8);
            s[2] = 0x8000;
            s[3] = 0xff00;
        }
    MemStream ms;
    writeImage(ms, l, {strip});
    strip.clear();
    strip.shrink_to_fit();
    std::vector<uint32_t> raster = render(ms, n, n);
    ASSERT_EQ(raster.size(), size_t(n) * n);
    size_t wrong = 0;
    for (uint32_t y = 0; y < n; y++)
        for (uint32_t x = 0; x < n; x++)
            wrong += raster[size_t(y) * n + x] != rgba(x & 255, y & 255, 128, 255);
    EXPECT_EQ(wrong, 0u);
}

}  // namespace

// Rendering into RGBA: packers, orientation, strips versus tiles, the entry
// points and the refusals, each behaviour a table of cases.  Expected pixels
// are computed here from the rendering rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Chunks = std::vector<Bytes>;
using Pixels = std::vector<uint32_t>;
using Tweak = std::function<void(TIFFHandle *)>;

constexpr uint32_t kUntouched = 0xdeadbeef;

// The directory of a test image; the setters make a table row read as one.
struct Layout {
    uint32_t width = 4, height = 2;
    uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MIN_IS_BLACK;
    uint16_t planar = PLANAR_CONFIGURATION_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 0;  // 0: whole image
    uint32_t tileWidth = 0, tileLength = 0;
    uint16_t orientation = ORIENTATION_TOP_LEFT;
    std::vector<uint16_t> extra;     // ExtraSamples kinds
    std::vector<uint16_t> colormap;  // 3 * 2^bits entries
    uint16_t ycbcrH = 0, ycbcrV = 0;
    bool setPhotometric = true;

    Layout &sized(uint32_t w, uint32_t h) { return width = w, height = h, *this; }
    Layout &depth(uint16_t b) { return bits = b, *this; }
    Layout &model(uint16_t p, uint16_t spp = 1) { return photometric = p, samples = spp, *this; }
    Layout &separate() { return planar = PLANAR_CONFIGURATION_SEPARATE, *this; }
    Layout &compressed(uint16_t c) { return compression = c, *this; }
    Layout &strips(uint32_t rows) { return rowsPerStrip = rows, *this; }
    Layout &tiles(uint32_t tw, uint32_t th) { return tileWidth = tw, tileLength = th, *this; }
    Layout &oriented(uint16_t o) { return orientation = o, *this; }
    Layout &extras(std::vector<uint16_t> kinds) { return extra = std::move(kinds), *this; }
    Layout &palette(std::vector<uint16_t> map) { return colormap = std::move(map), *this; }
    Layout &subsampled(uint16_t h, uint16_t v) { return ycbcrH = h, ycbcrV = v, *this; }
    Layout &noPhotometric() { return setPhotometric = false, *this; }
};

// Writes an image whose strips/tiles hold `chunks` (per plane for separate
// images, each plane the whole image's bytes in strip/tile order).  Data of
// a compressed layout is stored raw, as no encoder may be configured.
void writeImage(MemStream &ms, const Layout &l, const Chunks &chunks)
{
    TIFFHandle *t = ms.open("w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TAG_IMAGE_WIDTH, l.width);
    TIFFSetField(t, TAG_IMAGE_LENGTH, l.height);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, l.bits);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, l.samples);
    TIFFSetField(t, TAG_COMPRESSION, l.compression);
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
    const bool raw = l.compression != COMPRESSION_NONE;
    for (size_t i = 0; i < chunks.size(); i++) {
        Bytes c = chunks[i];
        const uint32_t n32 = uint32_t(i);
        const int32_t size = int32_t(c.size());
        int32_t n = l.tileWidth ? (raw ? TIFFWriteRawTile(t, n32, c.data(), size)
                                       : TIFFWriteEncodedTile(t, n32, c.data(), size))
                                : (raw ? TIFFWriteRawStrip(t, n32, c.data(), size)
                                       : TIFFWriteEncodedStrip(t, n32, c.data(), size));
        ASSERT_EQ(n, size) << "chunk " << i;
    }
    TIFFClose(t);
}

Bytes imageFile(const Layout &l, const Chunks &chunks)
{
    MemStream ms;
    writeImage(ms, l, chunks);
    return ms.bytes;
}

// One strip of zeros: for images that are refused before any pixel is read.
Bytes blankFile(const Layout &l)
{
    const size_t rowBytes = (size_t(l.width) * l.samples * l.bits + 7) / 8;
    return imageFile(l, {Bytes(rowBytes * l.height, 0)});
}

// The bytes of a kept fuzz input, tests/fuzz_regressions/<name>.
Bytes keptInput(const std::string &name, size_t expectedSize)
{
    std::string dir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/"));
    std::ifstream f(dir + "/tests/fuzz_regressions/" + name, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.size(), expectedSize) << name;
    return bytes;
}

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return r | g << 8 | b << 16 | a << 24;
}
uint32_t grey(uint32_t v) { return rgba(v, v, v); }

// Host-order 16-bit samples as the bytes of a strip.
Bytes words(std::initializer_list<uint16_t> values)
{
    Bytes out(values.size() * 2);
    memcpy(out.data(), values.begin(), out.size());
    return out;
}

// Renders with TIFFReadRGBAImageOriented into a raster of w x h (0: the
// image's own size); returns it top row first.  A tweak changes the opened
// directory first (the file itself is never rewritten).
Pixels render(const Bytes &file, uint32_t w = 0, uint32_t h = 0,
              int orientation = ORIENTATION_TOP_LEFT, const Tweak &tweak = {})
{
    MemStream ms(file);
    TIFFHandle *t = ms.open(tweak ? "r+" : "r");
    EXPECT_NE(t, nullptr);
    if (!t)
        return {};
    if (tweak)
        tweak(t);
    if (!w)
        TIFFGetField(t, TAG_IMAGE_WIDTH, &w);
    if (!h)
        TIFFGetField(t, TAG_IMAGE_LENGTH, &h);
    Pixels raster(size_t(w) * h, kUntouched);
    EXPECT_EQ(TIFFReadRGBAImageOriented(t, w, h, raster.data(), orientation, 1), 1);
    TIFFSetMode(t, O_RDONLY);
    TIFFClose(t);
    return raster;
}

// Entry 1 full red, entry 2 full green with a quarter of blue, in maps whose
// full value is `full` (255: 8-bit entries, 65535: 16-bit ones).
std::vector<uint16_t> paletteMap(size_t entries, uint16_t full)
{
    std::vector<uint16_t> map(3 * entries, 0);
    map[1] = full;
    map[entries + 2] = full;
    map[2 * entries + 2] = uint16_t(full == 255 ? 0x40 : 0x4000);
    return map;
}

TEST(RGBAPack, EachLayoutGivesItsPixels)
{
    const uint32_t black = grey(0), white = grey(255);
    // A 2-bit palette (four entries) read as 8-bit: bytes beyond the stored
    // map select entries padded with 0, not read past the map.
    const Tweak widerSamples = [](TIFFHandle *t) {
        ASSERT_EQ(TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8), 1);
        ASSERT_EQ(TIFFSetField(t, TAG_IMAGE_WIDTH, 1u), 1);
    };
    struct Case {
        const char *what;
        Layout layout;
        Chunks chunks;
        Pixels expected;  // top row first
        bool assumes8BitMap = false;
        Tweak tweak = {};
    } cases[] = {
        {"1-bit min-is-white: 5 of the byte's 8 pixels drawn",
         Layout().sized(5, 1).depth(1).model(PHOTOMETRIC_MIN_IS_WHITE),
         {{0xF0}},
         {black, black, black, black, white}},
        {"4-bit grey 1 is 17", Layout().sized(1, 1).depth(4), {{0x1f}}, {grey(17)}},
        {"2-bit grey 2 is 170", Layout().sized(1, 1).depth(2), {{0x80}}, {grey(170)}},
        {"8-bit grey", Layout().sized(1, 1), {{77}}, {grey(77)}},
        {"16-bit grey uses the high byte",
         Layout().sized(2, 1).depth(16),
         {words({18 * 256, 18 * 256 + 255})},
         {grey(18), grey(18)}},
        {"palette of 8-bit entries is drawn directly",
         Layout().sized(2, 1).model(PHOTOMETRIC_PALETTE).palette(paletteMap(256, 255)),
         {{1, 2}},
         {rgba(255, 0, 0), rgba(0, 255, 0x40)},
         true},
        {"palette of 16-bit entries is narrowed",
         Layout().sized(2, 1).model(PHOTOMETRIC_PALETTE).palette(paletteMap(256, 65535)),
         {{1, 2}},
         {rgba(255, 0, 0), rgba(0, 255, 0x40)}},
        {"palette stored for fewer entries than the depth",
         Layout().sized(4, 2).depth(2).model(PHOTOMETRIC_PALETTE).palette(paletteMap(4, 255)),
         {{0x1B, 0x02}},
         {black, rgba(0, 255, 0x40)},
         true,
         widerSamples},
        {"unassociated alpha is premultiplied",
         Layout().sized(3, 1).model(PHOTOMETRIC_RGB, 4).extras({EXTRA_SAMPLES_UNASSOC_ALPHA}),
         {{200, 100, 0, 128, 200, 100, 0, 0, 200, 100, 0, 255}},
         {rgba(100, 50, 0, 128), rgba(0, 0, 0, 0), rgba(200, 100, 0, 255)}},
        {"associated alpha is copied",
         Layout().sized(1, 1).model(PHOTOMETRIC_RGB, 4).extras({EXTRA_SAMPLES_ASSOC_ALPHA}),
         {{200, 100, 0, 128}},
         {rgba(200, 100, 0, 128)}},
        {"four RGB samples without ExtraSamples: the fourth is associated alpha",
         Layout().sized(1, 1).model(PHOTOMETRIC_RGB, 4),
         {{1, 2, 3, 4}},
         {rgba(1, 2, 3, 4)}},
        {"16-bit RGB in separate planes uses the high bytes",
         Layout().sized(2, 1).depth(16).model(PHOTOMETRIC_RGB, 3).separate(),
         {words({0x12ff, 0x0100}), words({0x3400, 0x0200}), words({0x56aa, 0x0300})},
         {rgba(0x12, 0x34, 0x56), rgba(1, 2, 3)}},
        {"CMYK: no ink is white, full black hides the rest",
         Layout().sized(3, 1).model(PHOTOMETRIC_SEPARATED, 4),
         {{0, 0, 0, 0, 10, 20, 30, 255, 255, 0, 0, 0}},
         {white, black, rgba(0, 255, 255)}},
        // Grey is drawn opaque whatever its alpha, as the packer table fixes.
        {"8-bit grey with alpha: the alpha sample is stepped over",
         Layout()
             .sized(2, 1)
             .model(PHOTOMETRIC_MIN_IS_BLACK, 2)
             .extras({EXTRA_SAMPLES_UNASSOC_ALPHA}),
         {{10, 128, 20, 0}},
         {grey(10), grey(20)}},
        {"16-bit grey with alpha: the alpha sample is stepped over",
         Layout()
             .sized(2, 1)
             .depth(16)
             .model(PHOTOMETRIC_MIN_IS_WHITE, 2)
             .extras({EXTRA_SAMPLES_ASSOC_ALPHA}),
         {words({10 * 256, 0x8000, 20 * 256 + 5, 0})},
         {grey(245), grey(235)}},
        {"separate grey plus alpha plane: rendered from the grey plane alone",
         Layout()
             .sized(3, 1)
             .model(PHOTOMETRIC_MIN_IS_BLACK, 2)
             .separate()
             .extras({EXTRA_SAMPLES_UNASSOC_ALPHA}),
         {{10, 20, 30}, {255, 255, 255}},
         {grey(10), grey(20), grey(30)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = imageFile(c.layout, c.chunks);
        MessageCapture mc;
        EXPECT_EQ(render(file, 0, 0, ORIENTATION_TOP_LEFT, c.tweak), c.expected);
        EXPECT_EQ(mc.hasWarning("Assuming 8-bit colormap"), c.assumes8BitMap) << mc.dump();
    }
}

// Unassociated alpha is premultiplied as (c * a + 127) / 255, also where
// pixels are done four at a time: every channel value meets every alpha,
// and the width leaves three pixels for the tail of each row.
TEST(RGBAPack, UnassociatedAlphaForEveryValuePair)
{
    const uint32_t w = 259, h = 256;
    Bytes data;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            for (uint32_t v : {x & 255, 255 - (x & 255), (x * 7) & 255, y})
                data.push_back(uint8_t(v));
    Layout l = Layout().sized(w, h).model(PHOTOMETRIC_RGB, 4).extras({EXTRA_SAMPLES_UNASSOC_ALPHA});
    Pixels px = render(imageFile(l, {data}));
    ASSERT_EQ(px.size(), size_t(w) * h);
    auto times = [](uint32_t c, uint32_t a) { return (c * a + 127) / 255; };
    for (uint32_t i = 0; i < w * h; i++) {
        const uint8_t *p = &data[4 * i];
        ASSERT_EQ(px[i], rgba(times(p[0], p[3]), times(p[1], p[3]), times(p[2], p[3]), p[3]))
            << "pixel " << i % w << "," << i / w;
    }
}

// Subsampled YCbCr comes in blocks of hs x vs luma samples, then Cb and Cr;
// a block cut by the image's edge is drawn in part but consumed whole.
// Whole blocks take a vector path when the conversion terms fit in 16 bits
// (a reference range of two codes makes their sums overflow 16 bits), and
// a range of one code makes them too wide for it: all give the pixels of
// TIFFYCbCrtoRGB.
TEST(RGBAPack, YCbCrBlocksClipAtTheEdges)
{
    struct Case {
        uint16_t hs, vs;
        uint32_t w, h;
    } cases[] = {
        {4, 4, 6, 5}, {4, 4, 8, 8}, {4, 2, 6, 3}, {4, 2, 8, 4}, {4, 1, 6, 2},
        {2, 2, 5, 3}, {2, 2, 6, 4}, {2, 1, 5, 2}, {1, 2, 3, 3}, {1, 1, 3, 2},
    };
    const float luma[3] = {0.299f, 0.587f, 0.114f};
    const float refs[][6] = {
        {0, 255, 128, 255, 128, 255}, {0, 2, 128, 130, 128, 130}, {0, 1, 128, 129, 128, 129}};
    for (const float *ref : refs)
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.hs << "," << c.vs << " in " << c.w << " x " << c.h
                                            << ", white " << ref[1]);
            Bytes state(YCBCR_TO_RGB_STATE_SIZE);
            auto *s = reinterpret_cast<YCbCrToRGBState *>(state.data());
            TIFFYCbCrToRGBInit(s, luma, ref);
            const uint32_t blocks = (c.w + c.hs - 1) / c.hs, bands = (c.h + c.vs - 1) / c.vs;
            const uint32_t blockBytes = c.hs * c.vs + 2u;
            Bytes data;
            uint8_t y = 10;
            for (uint32_t band = 0; band < bands; band++)
                for (uint32_t block = 0; block < blocks; block++) {
                    for (uint32_t k = 0; k < c.hs * c.vs; k++)
                        data.push_back(y += 37);
                    data.push_back(uint8_t(100 + 13 * block));
                    data.push_back(uint8_t(150 - 29 * band));
                }
            Layout l = Layout().sized(c.w, c.h).model(PHOTOMETRIC_YCBCR, 3).subsampled(c.hs, c.vs);
            Pixels px =
                render(imageFile(l, {data}), 0, 0, ORIENTATION_TOP_LEFT,
                       [ref](TIFFHandle *t) { TIFFSetField(t, TAG_REFERENCE_BLACK_WHITE, ref); });
            ASSERT_EQ(px.size(), size_t(c.w) * c.h);
            for (uint32_t row = 0; row < c.h; row++)
                for (uint32_t x = 0; x < c.w; x++) {
                    const uint8_t *b = &data[((row / c.vs) * blocks + x / c.hs) * blockBytes];
                    const uint32_t lumaAt = (row % c.vs) * c.hs + x % c.hs, chroma = c.hs * c.vs;
                    uint32_t r, g, bl;
                    TIFFYCbCrtoRGB(s, b[lumaAt], b[chroma], b[chroma + 1], &r, &g, &bl);
                    EXPECT_EQ(px[row * c.w + x], rgba(r, g, bl)) << x << "," << row;
                }
        }
}

// Pixels of an image in the file's and in the wanted orientation.
TEST(RGBAOrientation, EveryFileOrientation)
{
    // An asymmetric 3 x 2 grey image: value = 10 * row + column.  The
    // pictures as seen when the raster is shown top row first:
    const Pixels asStored = {grey(0), grey(1), grey(2), grey(10), grey(11), grey(12)};
    const Pixels flippedRows = {grey(10), grey(11), grey(12), grey(0), grey(1), grey(2)};
    const Pixels mirrored = {grey(2), grey(1), grey(0), grey(12), grey(11), grey(10)};
    const Pixels both = {grey(12), grey(11), grey(10), grey(2), grey(1), grey(0)};
    // 5-8 behave as 1-4: no transposition is done.
    const struct {
        uint16_t file;
        const Pixels &topLeft;
    } cases[] = {{1, asStored}, {2, mirrored}, {3, both}, {4, flippedRows},
                 {5, asStored}, {6, mirrored}, {7, both}, {8, flippedRows}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.file);
        const Bytes file =
            imageFile(Layout().sized(3, 2).oriented(c.file), {{0, 1, 2, 10, 11, 12}});
        EXPECT_EQ(render(file, 3, 2, ORIENTATION_TOP_LEFT), c.topLeft);
        // Bottom-left: the same picture with its rows in the other order.
        Pixels bottom(c.topLeft.begin() + 3, c.topLeft.end());
        bottom.insert(bottom.end(), c.topLeft.begin(), c.topLeft.begin() + 3);
        EXPECT_EQ(render(file, 3, 2, ORIENTATION_BOTTOM_LEFT), bottom);
    }
}

// A grey test card: distinct values, no symmetry.
Bytes pixelsOf(uint32_t w, uint32_t h)
{
    Bytes p(size_t(w) * h);
    for (uint32_t i = 0; i < p.size(); i++)
        p[i] = uint8_t(i * 7 + 3);
    return p;
}

// Cuts a grey image into the layout's strips or tiles (row-major), tiles
// padded with zeros.
Chunks chunksOf(const Bytes &pix, const Layout &l)
{
    const uint32_t w = l.width, h = l.height;
    Chunks chunks;
    if (!l.tileWidth) {
        const uint32_t rps = l.rowsPerStrip ? l.rowsPerStrip : h;
        for (uint32_t r = 0; r < h; r += rps)
            chunks.emplace_back(pix.begin() + r * w, pix.begin() + std::min(h, r + rps) * w);
        return chunks;
    }
    const uint32_t tw = l.tileWidth, th = l.tileLength;
    for (uint32_t ty = 0; ty < h; ty += th)
        for (uint32_t tx = 0; tx < w; tx += tw) {
            Bytes t(size_t(tw) * th, 0);
            for (uint32_t y = 0; y < th && ty + y < h; y++)
                for (uint32_t x = 0; x < tw && tx + x < w; x++)
                    t[y * tw + x] = pix[(ty + y) * w + tx + x];
            chunks.push_back(t);
        }
    return chunks;
}

// Strips and tiles give the same raster; a raster wider than the image is
// drawn only where the image is.
TEST(RGBAGather, StripsAndTilesDrawTheImageAndNothingElse)
{
    struct Case {
        const char *what;
        Layout layout;
        uint32_t rasterWidth;
    } cases[] = {
        {"strips of 3 rows", Layout().sized(40, 20).strips(3), 40},
        {"16 x 16 tiles sticking out right and below", Layout().sized(40, 20).tiles(16, 16), 40},
        {"one strip into a wider raster", Layout().sized(20, 2), 40},
        {"tiles into a wider raster", Layout().sized(20, 2).tiles(16, 16), 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t W = c.layout.width, H = c.layout.height, RW = c.rasterWidth;
        const Bytes pix = pixelsOf(W, H);
        Pixels raster = render(imageFile(c.layout, chunksOf(pix, c.layout)), RW, H);
        ASSERT_EQ(raster.size(), size_t(RW) * H);
        for (uint32_t y = 0; y < H; y++)
            for (uint32_t x = 0; x < RW; x++)
                EXPECT_EQ(raster[y * RW + x], x < W ? grey(pix[y * W + x]) : kUntouched)
                    << x << "," << y;
    }
}

TEST(RGBAEntryPoints, ReadRGBATileSpreadsAPartialTile)
{
    // A 6 x 5 image in one 16 x 16 tile that sticks out on both sides.
    const uint32_t W = 6, H = 5, T = 16;
    const Bytes pix = pixelsOf(W, H);
    const Layout l = Layout().sized(W, H).tiles(T, T);
    MemStream ms(imageFile(l, chunksOf(pix, l)));
    TIFFHandle *h = ms.open("r");
    ASSERT_NE(h, nullptr);
    Pixels tile(T * T, kUntouched);
    ASSERT_EQ(TIFFReadRGBATile(h, 0, 0, tile.data()), 1);
    // Orientation 4: raster row 0 is the bottom of the tile.
    for (uint32_t ty = 0; ty < T; ty++)
        for (uint32_t x = 0; x < T; x++)
            EXPECT_EQ(tile[(T - 1 - ty) * T + x], (ty < H && x < W) ? grey(pix[ty * W + x]) : 0)
                << x << "," << ty;
    TIFFClose(h);
}

TEST(RGBAEntryPoints, ReadRGBAStripRendersTheShortLastStrip)
{
    const uint32_t W = 3, H = 5;
    const Bytes pix = pixelsOf(W, H);
    const Layout l = Layout().sized(W, H).strips(2);
    MemStream ms(imageFile(l, chunksOf(pix, l)));
    TIFFHandle *h = ms.open("r");
    ASSERT_NE(h, nullptr);
    Pixels raster(W * 2, kUntouched);
    ASSERT_EQ(TIFFReadRGBAStrip(h, 4, raster.data()), 1);
    for (uint32_t x = 0; x < W; x++)
        EXPECT_EQ(raster[x], grey(pix[12 + x]));
    EXPECT_EQ(raster[W], kUntouched);  // only the remaining row is drawn
    TIFFClose(h);
}

// Calls the entry points refuse: one error naming the file, nothing drawn.
TEST(RGBAEntryPoints, RefusalsReportOnceAndDrawNothing)
{
    using Call = std::function<int(TIFFHandle *, uint32_t *)>;
    const Bytes tiled = blankFile(Layout().sized(6, 5).tiles(16, 16));
    const Bytes strips = blankFile(Layout().sized(3, 5).strips(2));
    const Bytes small = imageFile(Layout(), {Bytes(8, 1)});  // 4 x 2
    auto tileAt = [](uint32_t col, uint32_t row) -> Call {
        return [=](TIFFHandle *t, uint32_t *r) { return TIFFReadRGBATile(t, col, row, r); };
    };
    auto stripAt = [](uint32_t row) -> Call {
        return [=](TIFFHandle *t, uint32_t *r) { return TIFFReadRGBAStrip(t, row, r); };
    };
    struct Case {
        const char *what;
        const Bytes &file;
        Call call;
        const char *message;
    } cases[] = {
        {"tile not at a corner", tiled, tileAt(1, 0),
         "Row/col passed to TIFFReadRGBATile() must be topleft corner of a tile."},
        {"tile past the image", tiled, tileAt(16, 0),
         "Row/col passed to TIFFReadRGBATile() is past the end of the image."},
        {"strip of a tiled file", tiled, stripAt(0),
         "Can't use TIFFReadRGBAStrip() with tiled file."},
        {"tile of a stripped file", strips, tileAt(0, 0),
         "Can't use TIFFReadRGBATile() with stripped file."},
        {"row inside a strip", strips, stripAt(1),
         "Row passed to TIFFReadRGBAStrip() must be first in a strip."},
        {"row past the image", small, stripAt(2),
         "Row passed to TIFFReadRGBAStrip() is past the end of the image."},
        {"raster shorter than the image", small,
         [](TIFFHandle *t, uint32_t *r) { return TIFFReadRGBAImage(t, 4, 1, r, 0); },
         "Raster of 1 rows is shorter than the image (2 rows)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemStream ms(c.file);
        TIFFHandle *t = ms.open("r");
        ASSERT_NE(t, nullptr);
        Pixels raster(16 * 16, kUntouched);
        MessageCapture mc;
        EXPECT_EQ(c.call(t, raster.data()), 0);
        EXPECT_EQ(mc.errors.size(), 1u) << mc.dump();
        EXPECT_TRUE(mc.hasError(c.message, "mem.tif")) << mc.dump();
        EXPECT_EQ(raster, Pixels(16 * 16, kUntouched));
        TIFFClose(t);
    }
}

// A render call without the routines Begin chooses reports instead of
// calling through a null pointer.
TEST(RGBAEntryPoints, GetWithoutRoutinesReports)
{
    struct Case {
        GatherRoutine gather;
        const char *message;
    } cases[] = {
        {nullptr, "No \"get\" routine setup"},
        // The misspelt "setupl" is kept on purpose (pinned here).
        {+[](RGBAImage *, uint32_t *, uint32_t, uint32_t) { return 1; },
         "No \"put\" routine setupl; probably can not handle image format"},
    };
    MemStream ms(blankFile(Layout()));
    TIFFHandle *t = ms.open("r");
    ASSERT_NE(t, nullptr);
    for (const Case &c : cases) {
        RGBAImage img{};
        img.handle = t;
        img.gather = c.gather;
        uint32_t px = kUntouched;
        MessageCapture mc;
        EXPECT_EQ(TIFFRGBAImageGet(&img, &px, 1, 1), 0) << c.message;
        EXPECT_TRUE(mc.hasError(c.message, "mem.tif")) << mc.dump();
        EXPECT_EQ(px, kUntouched);
    }
    TIFFClose(t);
}

// Directories that cannot be rendered: the check names the reason, or, for
// those it lets pass, Begin does; End may then run twice.
TEST(RGBARefusal, CheckAndBeginNameTheReason)
{
    struct Case {
        const char *what;
        Bytes file;
        bool checkPasses;
        const char *message;
    } cases[] = {
        {"3-bit samples", blankFile(Layout().depth(3)), false,
         "Sorry, can not handle images with 3-bit samples"},
        {"two channels without PhotometricInterpretation",
         blankFile(Layout().model(PHOTOMETRIC_MIN_IS_BLACK, 2).noPhotometric()), false,
         "Missing needed PhotometricInterpretation tag"},
        {"contiguous 4-bit pairs", blankFile(Layout().depth(4).model(PHOTOMETRIC_MIN_IS_BLACK, 2)),
         false,
         "Sorry, can not handle contiguous data with PhotometricInterpretation=1, and "
         "Samples/pixel=2 and Bits/Sample=4"},
        {"RGB with two channels", blankFile(Layout().model(PHOTOMETRIC_RGB, 2)), false,
         "Sorry, can not handle RGB image with Color channels=2"},
        {"CMYK with three samples", blankFile(Layout().model(PHOTOMETRIC_SEPARATED, 3)), false,
         "Sorry, can not handle separated image with Samples/pixel=3"},
        {"LogL without its codec", blankFile(Layout().model(PHOTOMETRIC_LOGL)), false,
         "Sorry, LogL data must have Compression=34676"},
        {"transparency mask", blankFile(Layout().model(PHOTOMETRIC_MASK)), false,
         "Sorry, can not handle image with PhotometricInterpretation=4"},
        {"decoder not configured", blankFile(Layout().compressed(COMPRESSION_JPEG)), false,
         "Sorry, requested compression method is not configured"},
        {"16-bit palette: no packer",
         blankFile(Layout()
                       .sized(1, 1)
                       .depth(16)
                       .model(PHOTOMETRIC_PALETTE)
                       .palette(std::vector<uint16_t>(3 * 65536, 0))),
         true, "Sorry, can not handle image"},
        {"CIE L*a*b* with one sample: the packer reads three",
         blankFile(Layout().sized(1, 1).model(PHOTOMETRIC_CIELAB)), true,
         "Sorry, can not handle image"},
        // YCbCr in one separate plane is stored row by row, not in blocks:
        // the block packers would read past its strip.
        {"YCbCr in one separate plane",
         blankFile(Layout().sized(24, 40).model(PHOTOMETRIC_YCBCR).separate()), true,
         "Sorry, can not handle image"},
        // A 250-byte OrloLog24 file claiming 26624 samples per pixel must be
        // refused before a strip buffer (1.8 GB) is sized from it.
        {"LogLuv claiming 26624 samples", keptInput("read/rgba-strip-buffer-26624-samples", 250),
         true, "Sorry, can not handle LogLuv images with Samples/pixel=26624"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemStream ms(c.file);
        MessageCapture mc;
        TIFFHandle *t = ms.open("r");
        ASSERT_NE(t, nullptr) << mc.dump();
        char msg[1024] = "";
        EXPECT_EQ(TIFFRGBAImageOK(t, msg), c.checkPasses ? 1 : 0);
        if (c.checkPasses) {
            RGBAImage img{};
            EXPECT_EQ(TIFFRGBAImageBegin(&img, t, 0, msg), 0);
            TIFFRGBAImageEnd(&img);
            TIFFRGBAImageEnd(&img);  // a second End releases nothing twice
        }
        EXPECT_STREQ(msg, c.message);
        TIFFClose(t);
    }
}

TEST(RGBAHostile, CIELabWhitePointWithZeroYFallsBackToD50)
{
    const Bytes file = imageFile(Layout().sized(1, 1).model(PHOTOMETRIC_CIELAB, 3), {{255, 0, 0}});
    const Pixels px = render(file, 1, 1, ORIENTATION_BOTTOM_LEFT, [](TIFFHandle *t) {
        float white[2] = {0.3f, 0.0f};
        ASSERT_EQ(TIFFSetField(t, TAG_WHITE_POINT, white), 1);
    });
    ASSERT_EQ(px.size(), 1u);
    EXPECT_EQ(px[0] & 0xff, 255u);  // L* 255 drives red past its peak
}

// tests/fuzz_regressions/read/strip-buffer-10825-samples: 1178 bytes of
// RLE/W data claiming 10825 16-bit samples per pixel, a 1.8 GB strip.
// Strips that large are gathered row by row, so the render costs a row.
TEST(RGBAHostile, HugeStripsAreGatheredRowByRow)
{
    MemStream ms(keptInput("read/strip-buffer-10825-samples", 1178));
    MessageCapture mc;
    TIFFHandle *t = ms.open("r");
    ASSERT_NE(t, nullptr) << mc.dump();
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    Pixels raster(64 * 1292);
    TIFFReadRGBAImage(t, 64, 1292, raster.data(), 0);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024);  // kilobytes
    TIFFClose(t);
}

// A single strip of 67 MB (2900 x 2900 16-bit RGBA) is rendered through the
// row-by-row gather; the pixels must be those of the strip path.
TEST(RGBAGather, HugeStripRendersRowByRowWithTheSamePixels)
{
    const uint32_t n = 2900;
    const Layout l = Layout()
                         .sized(n, n)
                         .depth(16)
                         .model(PHOTOMETRIC_RGB, 4)
                         .extras({EXTRA_SAMPLES_ASSOC_ALPHA});
    Bytes strip(size_t(n) * n * 8);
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
    Pixels raster = render(ms.bytes, n, n);
    ASSERT_EQ(raster.size(), size_t(n) * n);
    size_t wrong = 0;
    for (uint32_t y = 0; y < n; y++)
        for (uint32_t x = 0; x < n; x++)
            wrong += raster[size_t(y) * n + x] != rgba(x & 255, y & 255, 128, 255);
    EXPECT_EQ(wrong, 0u);
}

}  // namespace

// rastkit copy with PNG and JPEG inputs: every PNG colour type and depth
// through every compression and back through render, JPEG against
// libjpeg's own decode, resolutions, several inputs, and hostile files.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tool_support.h"

#ifdef RK_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace {

/* A PNG to write: its samples come from the pattern below. */
struct PngKind {
    // With 23 pixels a row, depths below 8 end in the middle of a byte: 23 bits at depth 1 fill 3
    // bytes with one bit spare, 92 bits at depth 4 fill 12 bytes with four spare.
    uint32_t width = 23, height = 7;
    int colourType = PNG_COLOR_TYPE_GRAY, depth = 8;
    bool interlaced = false;
    int paletteSize = 0;          // palette entries; 0: no palette
    std::vector<uint8_t> alphas;  // tRNS of a palette
    int key = -1;                 // tRNS colour key of grey or RGB (every channel); -1: none
    uint32_t pixelsPerMetre = 0;  // pHYs; 0: none
};

// A palette pixel falls to the default of 1, since it is a single index and not three colours.
int channelsOf(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

/* Sample c of pixel (x, y), within the depth; alpha runs through 0 and 255. */
uint32_t sampleAt(const PngKind &s, uint32_t x, uint32_t y, int c)
{
    // The pattern depends on position and channel alone, so a PNG's samples can be worked out
    // again later without keeping them. Pixel (1, 0) has v = 37 in channel 0 and 108 in channel 1.
    const uint32_t v = x * 37 + y * 101 + uint32_t(c) * 71;
    // The factor spreads the small values of v over both bytes, so that swapped bytes show: v = 37
    // becomes 22681, or 0x5899.
    if (s.depth == 16)
        return (v * 613) & 0xffff;
    // This has to come before the plain mask, because an index must stay below the palette's size,
    // which may be less than the depth allows: with 15 entries at depth 4, index 15 never occurs.
    if (s.paletteSize)
        return v % uint32_t(s.paletteSize);
    return v & ((1u << s.depth) - 1);
}

/* The rows packed as PNG stores them, or (bigEndian false) in host order as
 * the TIFF holds them. */
std::vector<uint8_t> packedRows(const PngKind &s, bool bigEndian)
{
    const int channels = channelsOf(s.colourType);
    // Rounded up to whole bytes, as each row starts on a byte of its own. The buffer starts as
    // zeros, which the OR below needs and which leaves the spare bits at the end of a row 0.
    const size_t rowBytes = (size_t(s.width) * channels * s.depth + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * s.height, 0);
    for (uint32_t y = 0; y < s.height; y++)
        for (uint32_t x = 0; x < s.width; x++)
            for (int c = 0; c < channels; c++) {
                const uint32_t v = sampleAt(s, x, y, c);
                // Samples are placed by their bit offset in the row, the highest bits of a byte
                // first. For 2-bit grey, x = 3 gives bit 6, so byte 0 and a shift of 8 - 2 - 6 =
                // 0. Depths 1, 2, 4 and 8 divide a byte, so no sample straddles two.
                const size_t bit = (size_t(x) * channels + c) * s.depth;
                uint8_t *p = &rows[y * rowBytes + bit / 8];
                // Only 16-bit samples depend on bigEndian: 0x5899 is stored as 58 99 when it is
                // true and as 99 58 when it is false.
                if (s.depth == 16) {
                    p[0] = uint8_t(bigEndian ? v >> 8 : v);
                    p[1] = uint8_t(bigEndian ? v : v >> 8);
                } else {
                    *p |= uint8_t(v << (8 - s.depth - bit % 8));
                }
            }
    return rows;
}

// Writes the rows of packedRows with libpng. It returns void because ASSERT_NE needs that. A
// failure here is recorded but returns only from this function, so the calling test goes on.
void writePng(const std::string &path, const PngKind &s)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The vectors are all built before setjmp. libpng reports an error by longjmp, which runs no
    // destructors for objects made after that point. `pointers` refers into `rows`, so `rows` must
    // not be resized afterwards.
    std::vector<uint8_t> rows = packedRows(s, true);
    const size_t rowBytes = rows.size() / s.height;
    std::vector<png_bytep> pointers;
    for (uint32_t y = 0; y < s.height; y++)
        pointers.push_back(&rows[y * rowBytes]);
    std::vector<png_color> palette;
    // The casts wrap modulo 256, so large indices still give valid bytes. Entry 3 is (21, 240,
    // 40), and entry 199 has blue 199 * 13 + 1 = 2588, which wraps to 28. The palette test below
    // reads both entries back.
    for (int i = 0; i < s.paletteSize; i++)
        palette.push_back({png_byte(i * 7), png_byte(255 - i * 5), png_byte(i * 13 + 1)});
    png_color_16 key{};
    // One value serves grey and all three RGB channels. When s.key is -1 this holds 65535, but
    // then the tRNS call below is skipped.
    key.gray = key.red = key.green = key.blue = png_uint_16(s.key);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // The header fields go first, because libpng checks the palette's length against the
        // colour type and depth set here.
        png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType,
                     s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (s.paletteSize)
            png_set_PLTE(png, info, palette.data(), s.paletteSize);
        // The tRNS chunk may be shorter than the palette; the PNG standard makes the entries past
        // its end opaque.
        if (!s.alphas.empty())
            png_set_tRNS(png, info, s.alphas.data(), int(s.alphas.size()), nullptr);
        if (s.key >= 0)
            png_set_tRNS(png, info, nullptr, 0, &key);
        if (s.pixelsPerMetre)
            png_set_pHYs(png, info, s.pixelsPerMetre, s.pixelsPerMetre, PNG_RESOLUTION_METER);
        png_set_rows(png, info, pointers.data());
        // Writes everything set above, from signature to IEND. The identity transform means libpng
        // takes the rows as they are, which is why they were packed with the high byte first.
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    } else {
        // ADD_FAILURE does not return, so the libpng structures are freed and the file closed on
        // this path too.
        ADD_FAILURE() << "libpng could not write " << path;
    }
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

PngKind pngKind(int colourType, int depth)
{
    PngKind s;
    s.colourType = colourType;
    s.depth = depth;
    // Gives 1, 3 or 15 entries at depths 1, 2 and 4, and 200 at depth 8.
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        s.paletteSize = depth == 8 ? 200 : (1 << depth) - 1;  // not every index has an entry
    return s;
}

/* Whether the pixels of `got` are those of `want`, as render gives them:
 * colours where alpha is 0 carry nothing, and colours made straight again
 * from the renderer's premultiplied ones are off by up to 1 + 255 / alpha. */
void expectPixels(const std::vector<uint32_t> &want, const std::vector<uint32_t> &got,
                  int tolerance, const std::string &what)
{
    // This must stop the function on a mismatch, since the loop indexes `got` by the size of
    // `want`.
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t i = 0; i < want.size(); i++) {
        const int alpha = int(want[i] >> 24);
        // Alpha itself gets no tolerance, because the allowance for the colours is derived from
        // it.
        ASSERT_EQ(alpha, int(got[i] >> 24)) << what << " pixel " << i;
        // With a tolerance of 0, opaque pixels must match exactly, alpha 128 allows 0 + 1 + 255 /
        // 128 = 2, and alpha 0 allows 255, which accepts any colour.
        const int allowed = alpha == 255 ? tolerance : alpha ? tolerance + 1 + 255 / alpha : 255;
        for (int shift = 0; shift < 24; shift += 8)
            ASSERT_NEAR(int(want[i] >> shift & 255), int(got[i] >> shift & 255), allowed)
                << what << " pixel " << i;
    }
}

// Each kind goes from PNG to TIFF with copy and back to PNG with render. Two things are compared:
// the TIFF's raw samples against the pattern, and the final pixels against the input PNG as
// readPng sees it.
TEST_F(ToolTest, PngInputsKeepTheirPixelsThroughEveryCompression)
{
    struct Case {
        const char *what;
        PngKind png;
        bool exactSamples;  // the TIFF holds the PNG's samples as they are
    };
    PngKind palette4 = pngKind(PNG_COLOR_TYPE_PALETTE, 4),
            paletteAlpha = pngKind(PNG_COLOR_TYPE_PALETTE, 2);
    // One alpha for each of the three entries pngKind gives a 2-bit palette: transparent, half and
    // opaque.
    paletteAlpha.alphas = {0, 128, 255};
    PngKind greyKey = pngKind(PNG_COLOR_TYPE_GRAY, 8), rgbKey = pngKind(PNG_COLOR_TYPE_RGB, 16);
    // Taking the key from pixel (0, 0) makes sure that at least that pixel turns transparent. Its
    // sample is 0, and 0 is a valid key, which is why "none" is -1.
    greyKey.key = int(sampleAt(greyKey, 0, 0, 0));
    rgbKey.key = int(sampleAt(rgbKey, 1, 0, 0));
    PngKind interlaced = pngKind(PNG_COLOR_TYPE_RGB_ALPHA, 8);
    interlaced.interlaced = true;
    const std::vector<Case> cases = {
        {"1-bit grey", pngKind(PNG_COLOR_TYPE_GRAY, 1), true},
        {"2-bit grey", pngKind(PNG_COLOR_TYPE_GRAY, 2), true},
        {"4-bit grey", pngKind(PNG_COLOR_TYPE_GRAY, 4), true},
        {"8-bit grey", pngKind(PNG_COLOR_TYPE_GRAY, 8), true},
        {"16-bit grey", pngKind(PNG_COLOR_TYPE_GRAY, 16), true},
        {"grey with alpha", pngKind(PNG_COLOR_TYPE_GRAY_ALPHA, 8), true},
        {"16-bit grey with alpha", pngKind(PNG_COLOR_TYPE_GRAY_ALPHA, 16), true},
        {"4-bit palette", palette4, true},
        {"8-bit palette", pngKind(PNG_COLOR_TYPE_PALETTE, 8), true},
        {"RGB", pngKind(PNG_COLOR_TYPE_RGB, 8), true},
        {"16-bit RGB", pngKind(PNG_COLOR_TYPE_RGB, 16), true},
        {"RGBA", pngKind(PNG_COLOR_TYPE_RGB_ALPHA, 8), true},
        {"16-bit RGBA", pngKind(PNG_COLOR_TYPE_RGB_ALPHA, 16), true},
        {"interlaced RGBA", interlaced, true},
        {"palette with tRNS", paletteAlpha, false},
        {"grey colour key", greyKey, false},
        {"16-bit RGB colour key", rgbKey, false},
    };
    for (const Case &c : cases) {
        const std::string in = path("in.png"), mid = path("mid.tif"), back = path("back.png"),
                          plain = path("plain.tif");
        writePng(in, c.png);
        uint32_t w = 0, h = 0;
        // The expected pixels come from the input file, so palettes, alphas and colour keys are
        // resolved by the same reader that later reads the rendered PNG.
        const std::vector<uint32_t> want = readPng(in, &w, &h);
        const bool bilevel = c.png.depth == 1 && c.png.colourType == PNG_COLOR_TYPE_GRAY;
        // An 8-bit palette is left out although its depth fits: a lossy change to an index would
        // pick an unrelated colour.
        const bool jpegFits = c.png.depth == 8 &&
            (c.png.colourType == PNG_COLOR_TYPE_GRAY || c.png.colourType == PNG_COLOR_TYPE_RGB);
        std::vector<std::string> compressions = {"none", "packbits", "lzw", "deflate"};
        // The predictor variants are added for 8 and 16 bits only, where each sample fills whole
        // bytes.
        if (c.png.depth >= 8)
            compressions.insert(compressions.end(), {"lzw:predictor", "deflate:6:predictor"});
        // These schemes code runs of black and white, so they are tried on 1-bit grey alone. The
        // fax case of the hostile test below checks that copy refuses them for RGB.
        if (bilevel)
            compressions.insert(compressions.end(), {"g3:2d", "g4", "rle", "rlew"});
        // The 8-bit grey image with a colour key passes jpegFits, so the key has to be ruled out
        // here.
        if (jpegFits && c.png.key < 0)
            compressions.push_back("jpeg:95");
        for (const std::string &compression : compressions) {
            const std::string what = std::string(c.what) + ", " + compression;
            ToolRun copy = tool("copy " + in + " " + mid + " --compression " + compression);
            ASSERT_EQ(copy.status, 0) << what << ": " << copy.output;
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test that accepts "jpeg:95".
            const bool lossy = compression.rfind("jpeg", 0) == 0;
            if (c.exactSamples && !lossy) {
                // This program has no Deflate: the tool decodes those.
                const bool deflate = compression.rfind("deflate", 0) == 0;
                if (deflate) {
                    ASSERT_EQ(tool("copy " + mid + " " + plain + " --compression none").status, 0);
                }
                // Compared with the low byte first for 16 bits, unlike the rows given to libpng.
                // The images with exactSamples false skip this and are judged by their pixels
                // alone.
                EXPECT_EQ(samplesOf(deflate ? plain : mid), packedRows(c.png, false)) << what;
            }
            ToolRun render = tool("render " + mid + " " + back);
            ASSERT_EQ(render.status, 0) << what << ": " << render.output;
            // JPEG may be off by 8 for each channel. 16-bit samples may be off by 1, as they are
            // reduced to 8 bits for the comparison. All the others must match exactly where the
            // pixel is opaque.
            expectPixels(want, readPng(back, &w, &h), lossy ? 8 : c.png.depth == 16 ? 1 : 0, what);
        }
    }
}

TEST_F(ToolTest, PngInputKeepsPaletteAndResolutionAndTakesTheLayoutOptions)
{
    PngKind s = pngKind(PNG_COLOR_TYPE_PALETTE, 8);
    s.width = 45;
    s.height = 37;
    s.pixelsPerMetre = 11811;  // 300 dpi
    const std::string in = path("in.png"), out = path("out.tif");
    writePng(in, s);
    ASSERT_EQ(tool("copy " + in + " " + out).status, 0);
    TIFFHandle *t = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // TIFFGetField fills r, g and b with pointers to the colour map's arrays, so they are read
    // before TIFFClose.
    uint16_t photometric = 0, unit = 0, *r, *g, *b;
    float x = 0, y = 0;
    EXPECT_TRUE(TIFFGetField(t, TAG_PHOTOMETRIC_INTERPRETATION, &photometric));
    EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
    ASSERT_TRUE(TIFFGetField(t, TAG_COLOR_MAP, &r, &g, &b));
    // An 8-bit entry widens to 16 bits by a factor of 257, which takes 255 to 65535. Entry 3 was
    // written with red 3 * 7 = 21 and green 255 - 3 * 5 = 240.
    EXPECT_EQ(r[3], 21 * 257);
    EXPECT_EQ(g[3], 240 * 257);
    EXPECT_EQ(b[199], (199 * 13 + 1) % 256 * 257);
    EXPECT_EQ(b[255], 0);  // past the PNG's palette
    EXPECT_TRUE(TIFFGetField(t, TAG_RESOLUTION_UNIT, &unit));
    // Pixels per metre divide evenly into pixels per centimetre, 11811 / 100 = 118.11, with no
    // inch conversion to round.
    EXPECT_EQ(unit, RESOLUTION_UNIT_CENTIMETER);
    EXPECT_TRUE(TIFFGetField(t, TAG_X_RESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(t, TAG_Y_RESOLUTION, &y));
    EXPECT_NEAR(x, 118.11, 0.01);
    EXPECT_NEAR(y, 118.11, 0.01);
    TIFFClose(t);

    // Tiles, strips, byte order and planes, by one thread or several: the
    // same samples once laid out again as plain strips.
    PngKind rgba = pngKind(PNG_COLOR_TYPE_RGB_ALPHA, 16);
    // Neither side is a multiple of 16, so tiles at the right and bottom edges are partly filled:
    // 45 = 2 * 16 + 13 and 37 = 2 * 16 + 5. Strips of 5 rows likewise leave a last strip of 2.
    rgba.width = 45;
    rgba.height = 37;
    writePng(in, rgba);
    const std::string plain = path("plain.tif");
    for (const char *options :
         {"--tile 16x16 --threads 3", "--rows-per-strip 5 --byte-order big --threads 4",
          "--planar separate --compression lzw:predictor --threads 2",
          "--tile 32x16 --planar separate --compression deflate --threads 1"}) {
        ToolRun copy = tool("copy " + in + " " + out + " " + options);
        ASSERT_EQ(copy.status, 0) << options << ": " << copy.output;
        // The second copy undoes the layout under test. Contiguous planes are needed because
        // packedRows interleaves the channels.
        ASSERT_EQ(tool("copy " + out + " " + plain +
                       " --planar contig --rows-per-strip 8 --compression none")
                      .status,
                  0)
            << options;
        EXPECT_EQ(samplesOf(plain), packedRows(rgba, false)) << options;
    }
}

#ifdef RK_HAVE_JPEG
/* Writes a JPEG of the given colour space (grey, RGB or CMYK with Adobe's
 * marker), with a JFIF density when `dpi` is set. */
void writeJpeg(const std::string &path, J_COLOR_SPACE space, int components, uint16_t dpi,
               uint32_t width = 41, uint32_t height = 29, bool progressive = false)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // libjpeg's standard handler exits the process on a fatal error, so no setjmp is needed here,
    // but such an error ends the whole test program.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = space;
    // Must follow in_color_space, from which it chooses the file's own colour space, and must
    // precede the quality, progression and density settings, which it would otherwise reset.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    if (dpi) {
        // Unit 1 means dots per inch. The vertical density is half the horizontal, 150 for 300, so
        // exchanged axes would be noticed.
        c.density_unit = 1;
        c.X_density = dpi;
        c.Y_density = uint16_t(dpi / 2);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(c.image_width) * components);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. The row index also enters
    // the pattern, so rows differ from each other.
    while (c.next_scanline < c.image_height) {
        for (size_t i = 0; i < row.size(); i++)
            row[i] = uint8_t(i * 5 + c.next_scanline * 9);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

/* libjpeg's own decode, in the components the file has. */
std::vector<uint8_t> decodeJpeg(const std::string &path)
{
    std::vector<uint8_t> all;
    FILE *f = fopen(path.c_str(), "rb");
    // An empty result makes the caller's size comparison fail, so a missing file is not passed
    // over.
    if (!f)
        return all;
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // The output space has to be chosen between reading the header, which sets the defaults, and
    // jpeg_start_decompress, which fixes them. Grey and CMYK keep the default.
    if (d.jpeg_color_space == JCS_YCbCr)
        d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    // output_width and output_components are filled in by jpeg_start_decompress, so the row can be
    // sized only now.
    std::vector<uint8_t> row(size_t(d.output_width) * d.output_components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&d, &p, 1);
        all.insert(all.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(f);
    return all;
}

TEST_F(ToolTest, JpegInputsMatchLibjpegsDecode)
{
    struct Case {
        const char *what;
        J_COLOR_SPACE space;
        int components, photometric;
        bool jfif;  // libjpeg writes no JFIF marker, and so no density, for CMYK
    } cases[] = {
        {"grey", JCS_GRAYSCALE, 1, PHOTOMETRIC_MIN_IS_BLACK, true},
        {"RGB", JCS_RGB, 3, PHOTOMETRIC_RGB, true},
        {"Adobe CMYK", JCS_CMYK, 4, PHOTOMETRIC_SEPARATED, false},
    };
    const std::string in = path("in.jpg"), out = path("out.tif");
    for (const Case &c : cases) {
        writeJpeg(in, c.space, c.components, 300);
        ToolRun copy = tool("copy " + in + " " + out + " --compression lzw --threads 3");
        ASSERT_EQ(copy.status, 0) << c.what << ": " << copy.output;
        std::vector<uint8_t> want = decodeJpeg(in), got = samplesOf(out);
        // The bytes are complemented before comparing, so 0 in libjpeg's output is expected as 255
        // in the TIFF.
        if (c.space == JCS_CMYK)  // Adobe's CMYK is stored inverted
            for (uint8_t &v : want)
                v = uint8_t(~v);
        ASSERT_EQ(got.size(), want.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_NEAR(got[i], want[i], 1) << c.what << " sample " << i;
        TIFFHandle *t = TIFFOpen(out.c_str(), "r");
        ASSERT_NE(t, nullptr);
        uint16_t photometric = 0, unit = 0;
        float x = 0, y = 0;
        TIFFGetField(t, TAG_PHOTOMETRIC_INTERPRETATION, &photometric);
        EXPECT_EQ(photometric, c.photometric) << c.what;
        // For CMYK the field must be absent: without a density in the JPEG, copy must not make up
        // a resolution.
        EXPECT_EQ(TIFFGetField(t, TAG_RESOLUTION_UNIT, &unit) != 0, c.jfif) << c.what;
        if (c.jfif) {
            TIFFGetField(t, TAG_X_RESOLUTION, &x);
            TIFFGetField(t, TAG_Y_RESOLUTION, &y);
            EXPECT_EQ(unit, RESOLUTION_UNIT_INCH) << c.what;
            EXPECT_EQ(x, 300.0f) << c.what;
            EXPECT_EQ(y, 150.0f) << c.what;
        }
        TIFFClose(t);
    }
}

TEST_F(ToolTest, CopyMergesPngJpegAndTiffInputs)
{
    const std::string png = path("a.png"), jpg = path("b.jpg"), tif = path("c.tif");
    const std::string out = path("out.tif");
    writePng(png, pngKind(PNG_COLOR_TYPE_GRAY, 4));
    // A dpi of 0 leaves libjpeg's default density in place; this test does not look at the
    // resolution.
    writeJpeg(jpg, JCS_RGB, 3, 0);
    TestPage page;
    page.width = page.height = 2;
    page.data = {1, 2, 3, 4};
    writeTiff(tif, {page});
    ToolRun copy = tool("copy " + png + " " + jpg + " " + tif + " " + out);
    ASSERT_EQ(copy.status, 0) << copy.output;
    EXPECT_EQ(samplesOf(out, 0), packedRows(pngKind(PNG_COLOR_TYPE_GRAY, 4), false));
    // Only the size is checked, 41 * 29 * 3 = 3567 bytes, since the test above compares the
    // decoded values. Pages 0, 1 and 2 must follow the order of the arguments.
    EXPECT_EQ(samplesOf(out, 1).size(), 41u * 29 * 3);
    EXPECT_EQ(samplesOf(out, 2), page.data);
    EXPECT_EQ(count(tool("info " + out + " --all").output, "Image Width"), 3u);
}
#endif

// Pages of 36 MB: the sanitizers' own memory would swamp the measure.
#if !defined(__SANITIZE_ADDRESS__)
/* A large RGB PNG, written a row at a time, quickly. */
void writeLargePng(const std::string &path, uint32_t w, uint32_t h)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // One row is reused for the whole image, so the test itself never holds the page. It is made
    // before setjmp so that a longjmp cannot skip its destructor.
    std::vector<uint8_t> row(size_t(w) * 3);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Level 1 favours speed over size; the pattern below changes only every 64 bytes and
        // compresses well anyway.
        png_set_compression_level(png, 1);
        png_write_info(png, info);
        for (uint32_t y = 0; y < h; y++) {
            for (size_t i = 0; i < row.size(); i++)
                row[i] = uint8_t(i / 64 + y);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

TEST_F(ToolTest, PngAndJpegInputsAreStreamed)
{
    const uint32_t w = 4000, h = 3000;
    // 4000 * 3000 * 3 / 1024 gives 35156 KiB. The limit below is a quarter of that, 8789 KiB, so a
    // tool that held the whole decoded page would fail.
    const long pageKiB = long(w) * h * 3 / 1024;
    std::vector<std::string> inputs = {path("large.png")};
    writeLargePng(inputs[0], w, h);
#ifdef RK_HAVE_JPEG
    inputs.push_back(path("large.jpg"));
    // The JPEG is left non-progressive, since one with several scans is decoded whole and could
    // not be streamed.
    writeJpeg(inputs[1], JCS_RGB, 3, 0, w, h);
#endif
    for (const std::string &in : inputs) {
        int status = -1;
        long peak = peakAnonymousKiB(
            {RASTKIT_TOOL, "copy", in, path("out.tif"), "--compression=lzw", "--threads=2"},
            &status);
        EXPECT_EQ(status, 0) << in;
        // Without this, a run in which no memory was measured would pass the upper limit with a
        // peak of 0.
        EXPECT_GT(peak, 0) << "no sample of the tool's memory";
        EXPECT_LT(peak, pageKiB / 4)
            << in << ": " << peak << " KiB for a " << pageKiB << " KiB page";
    }
}
#endif

/* A PNG chunk with its length and CRC. */
std::string chunk(const char *type, const std::string &data)
{
    // The length counts the data alone, while the CRC covers type and data but not the length,
    // hence the offset of 4. An empty IDAT so has length 0 and a CRC over its four type bytes.
    std::string c;
    for (int shift = 24; shift >= 0; shift -= 8)
        c += char(data.size() >> shift & 255);
    c += std::string(type, 4) + data;
    uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef *>(c.data() + 4), uInt(c.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8)
        c += char(crc >> shift & 255);
    return c;
}

/* A PNG header alone (and an empty IDAT): a width, height, depth, colour type, interlace. */
std::string pngHead(uint32_t w, uint32_t h, int depth, int colour, int interlace)
{
    std::string ihdr;
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += char(v >> shift & 255);
    // Depth, colour type, compression 0, filter 0 and interlace bring the header to the 13 bytes
    // PNG requires. The values are not checked, so impossible images can be described.
    ihdr += {char(depth), char(colour), 0, 0, char(interlace)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") +
        chunk("IEND", "");
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // the tool is started.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(ToolTest, HostilePngAndJpegInputsLeaveNoOutput)
{
    const std::string good = path("good.png");
    PngKind s = pngKind(PNG_COLOR_TYPE_RGB, 8);
    s.width = 200;
    s.height = 50;
    writePng(good, s);
    std::vector<uint8_t> bytes = fileBytes(good);
    const std::string png(bytes.begin(), bytes.end());
    const size_t idat = png.find("IDAT");
    // A chunk's length is the four bytes before its type. Reading the low two is enough while the
    // chunk holds less than 65536 bytes.
    const size_t idatLength = size_t(uint8_t(png[idat - 2])) << 8 | uint8_t(png[idat - 1]);
    std::string badCrc = png;
    // Four type bytes and the data lead to the first byte of the CRC. XOR with a nonzero value
    // always changes it and leaves the data itself intact.
    badCrc[idat + 4 + idatLength] ^= 0x55;
    // The sizes reach different checks. A width of 20000000 is over libpng's default limit of
    // 1000000 and fails in the header; 900000 passes that and fails for want of data. The
    // interlaced image would need 30000 * 30000 * 8 bytes, 7.2 GB, and is refused for being read
    // whole.
    struct Case {
        const char *what;
        std::string bytes, args, message;
        int status;
    } cases[] = {
        {"truncated PNG", png.substr(0, idat + 200), "", "the file is truncated", 1},
        {"bad CRC", badCrc, "", "CRC error", 1},
        {"huge width", pngHead(20000000, 1, 8, 0, 0), "", "Invalid IHDR data", 1},
        {"huge image, no data", pngHead(900000, 900000, 8, 0, 0), "", "PNG decoding failed", 1},
        {"huge interlaced image", pngHead(30000, 30000, 16, 6, 1), "",
         "an interlaced PNG is read whole", 1},
        {"PNG signature only", png.substr(0, 8), "", "PNG decoding failed", 1},
        {"fax of RGB", png, "--compression g4", "fax compression needs a bilevel image", 1},
        {"JPEG signature then junk", std::string("\xff\xd8\xff\x01junk", 8), "",
         "JPEG decoding failed", 1},
    };
    for (const Case &c : cases) {
        // The JPEG case uses the name bad.png too and still expects a JPEG message, so the format
        // must be found from the content, not the extension.
        const std::string in = path("bad.png"), out = path("out.tif");
        writeBytes(in, c.bytes);
        ToolRun r = tool("copy " + in + " " + out + " " + c.args + " --threads 2");
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find(in), std::string::npos) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
        // A failed copy must leave nothing behind, even when it failed after decoding had begun,
        // as with the truncated file.
        EXPECT_FALSE(exists(out)) << c.what;
    }
#ifdef RK_HAVE_JPEG
    const std::string jpg = path("good.jpg"), cut = path("cut.jpg"), out = path("out.tif");
    writeJpeg(jpg, JCS_RGB, 3, 0);
    std::vector<uint8_t> j = fileBytes(jpg);
    // Three quarters of the file keep the headers whole, so the error comes up in the image data.
    writeBytes(cut, std::string(j.begin(), j.begin() + long(j.size() * 3 / 4)));
    ToolRun r = tool("copy " + cut + " " + out);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(cut + ": JPEG decoding failed: Premature end of JPEG file"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(exists(out));
    // A progressive header claiming 65000 x 65000 pixels: 24 GB of coefficients.
    writeJpeg(jpg, JCS_RGB, 3, 0, 16, 16, true);
    std::vector<uint8_t> p = fileBytes(jpg);
    // FF C2 is the marker of a progressive frame header. The file is made as 16 x 16, and only its
    // claimed size is changed.
    const uint8_t sof2[2] = {0xff, 0xc2};
    auto at = std::search(p.begin(), p.end(), sof2, sof2 + 2);
    // Has to stop the test here, as the writes below would otherwise go past the end of the
    // vector.
    ASSERT_NE(at, p.end());
    // Offsets count from the marker: two bytes of marker, two of length and one of precision put
    // the height at 5 and the width at 7. FD E8 is 253 * 256 + 232 = 65000.
    for (int i : {5, 7}) {  // height, then width, after the length and the precision
        at[i] = 0xfd;
        at[i + 1] = 0xe8;
    }
    writeBytes(cut, std::string(p.begin(), p.end()));
    r = tool("copy " + cut + " " + out);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(cut + ": a JPEG of several scans is decoded whole"), std::string::npos)
        << r.output;
    EXPECT_FALSE(exists(out));
#endif
}

}  // namespace

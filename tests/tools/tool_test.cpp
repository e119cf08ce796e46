// The rastkit tool, run as users run it, on files the tests make.
#include <fstream>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

/* A small image with known samples, uncompressed, one strip. */
void writeImage(const std::string &path, uint32_t w, uint32_t h, int bits, int spp, int photometric,
                const std::vector<uint8_t> &data)
{
    // rows stays 0, which writePage turns into one strip of the full height. The data must already
    // have its rows padded to whole bytes.
    TestPage p;
    p.width = w;
    p.height = h;
    p.bits = bits;
    p.samples = spp;
    p.photometric = photometric;
    p.data = data;
    writeTiff(path, {p});
}

TEST_F(ToolTest, HelpVersionAndUsageErrors)
{
    EXPECT_EQ(tool("--help").status, 0);
    ToolRun v = tool("--version");
    EXPECT_EQ(v.status, 0);
    // rfind from position 0 can only match at the very start, so nothing may be printed before the
    // version line.
    EXPECT_EQ(v.output.rfind("VELLUM, Version 3.9.4", 0), 0u) << v.output;
    for (const char *cmd : {"info", "copy", "render", "split", "sample"})
        EXPECT_EQ(tool(std::string(cmd) + " --help").status, 0) << cmd;
    EXPECT_EQ(tool("").status, 2);
    EXPECT_EQ(tool("frobnicate").status, 2);
    EXPECT_EQ(tool("copy onlyone").status, 2);
    // Neither a nor b exists in these calls, yet the status must be 2 and not 1: a bad option has
    // to be noticed before a missing input is.
    EXPECT_EQ(tool("copy a b --compression zip").status, 2);
    EXPECT_EQ(tool("info a --bogus").status, 2);
    EXPECT_EQ(tool("render a b.png --orientation sideways").status, 2);
}

TEST_F(ToolTest, SampleInfoRenderAndSplit)
{
    std::string sample = path("sample.tif");
    ASSERT_EQ(tool("sample " + sample).status, 0);
    ToolRun info = tool("info " + sample + " --all");
    EXPECT_EQ(info.status, 0) << info.output;
    // Pages are numbered from 0, so this is the heading of the fifth page, the last one the loops
    // below use.
    EXPECT_NE(info.output.find("=== page 4 ==="), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("CCITT Group 4"), std::string::npos);
    for (int page = 0; page < 5; page++) {
        std::string png = path("p" + std::to_string(page) + ".png");
        ToolRun r = tool("render " + sample + " " + png + " --page " + std::to_string(page));
        EXPECT_EQ(r.status, 0) << "page " << page << ": " << r.output;
        uint32_t w = 0, h = 0;
        // Decoding the PNG catches a damaged file that a successful exit status alone would let
        // through; readPng returns no pixels when libpng reports an error.
        EXPECT_FALSE(readPng(png, &w, &h).empty()) << page;
    }
    ASSERT_EQ(tool("split " + sample + " " + path("part-")).status, 0);
    // split appends a three-digit page number and the extension to the prefix, so the names run
    // from part-000.tif to part-004.tif.
    for (int page = 0; page < 5; page++)
        EXPECT_TRUE(exists(path("part-00" + std::to_string(page) + ".tif"))) << page;
    // A split part must be a complete TIFF that the tool can open by itself.
    EXPECT_EQ(tool("info " + path("part-003.tif") + " --strips").status, 0);
}

TEST_F(ToolTest, RenderGivesTheKnownPixels)
{
    std::string in = path("rgb.tif"), png = path("rgb.png");
    std::vector<uint8_t> px = rgbPixels(4, 3);
    writeImage(in, 4, 3, 8, 3, PHOTOMETRIC_RGB, px);
    ToolRun r = tool("render " + in + " " + png);
    ASSERT_EQ(r.status, 0) << r.output;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> got = readPng(png, &w, &h);
    // Both sizes are asserted before got is indexed. After a failed read w is still 0, so the test
    // stops here instead of reading past an empty vector.
    ASSERT_EQ(w, 4u);
    ASSERT_EQ(h, 3u);
    // Red sits in the lowest byte and alpha must be opaque. Pixel 1 of the pattern is 17, 250, 1,
    // so the word expected is 0xff01fa11.
    for (size_t i = 0; i < 12; i++)
        EXPECT_EQ(got[i],
                  uint32_t(px[3 * i]) | uint32_t(px[3 * i + 1]) << 8 |
                      uint32_t(px[3 * i + 2]) << 16 | 0xff000000u)
            << i;
}

TEST_F(ToolTest, CopyThroughEveryCompressionKeepsThePixels)
{
    // Only lossless schemes belong in this table, because the result is compared exactly; JPEG has
    // its own test with a tolerance. The bilevel flag selects the input, as the fax schemes cannot
    // take RGB.
    struct Case {
        const char *compression;
        bool bilevel;
    } cases[] = {{"none", false},    {"packbits", false},
                 {"lzw", false},     {"lzw:predictor", false},
                 {"g3", true},       {"g3:2d:fill", true},
                 {"g4", true},       {"rle", true},
                 {"rlew", true},     {"packbits", true},
                 {"deflate", false}, {"deflate:9:predictor", false},
                 {"zstd", false},    {"zstd:19:predictor", false}};
    std::string rgb = path("rgb.tif"), bw = path("bw.tif");
    // The sizes exercise the uneven ends. With 4 rows per strip, 11 rows split into 4, 4 and 3,
    // and a 100-pixel bilevel row ends in a byte with only 4 used bits.
    writeImage(rgb, 37, 11, 8, 3, PHOTOMETRIC_RGB, rgbPixels(37, 11));
    writeImage(bw, 100, 9, 1, 1, PHOTOMETRIC_MIN_IS_WHITE, bilevelPixels(100, 9));
    for (const Case &c : cases) {
        std::string in = c.bilevel ? bw : rgb, mid = path("mid.tif"), back = path("back.tif");
        ToolRun a = tool("copy " + in + " " + mid + " --compression " + c.compression +
                         " --rows-per-strip 4");
        ASSERT_EQ(a.status, 0) << c.compression << ": " << a.output;
        // The second copy makes the tool decode what it has just encoded, so a case passes only if
        // both directions work.
        ToolRun b = tool("copy " + mid + " " + back + " --compression none");
        ASSERT_EQ(b.status, 0) << c.compression << ": " << b.output;
        // Decoded samples are compared rather than file bytes, since the input is a single strip
        // and the copies were asked for strips of 4 rows.
        EXPECT_EQ(samplesOf(back), samplesOf(in)) << c.compression;
    }
}

TEST_F(ToolTest, JpegCopiesAreCloseAndRender)
{
    std::string rgb = path("rgb.tif"), jpg = path("jpg.tif"), back = path("back.tif");
    // A flat image has no detail for JPEG to lose, which is what allows the narrow tolerance
    // below.
    writeImage(rgb, 32, 16, 8, 3, PHOTOMETRIC_RGB, std::vector<uint8_t>(32 * 16 * 3, 120));
    ToolRun r = tool("copy " + rgb + " " + jpg + " --compression jpeg:95");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(tool("copy " + jpg + " " + back + " --compression none").status, 0);
    // The range of 117 to 123 also shows that the copy is RGB again: a grey pixel left as YCbCr
    // would hold chroma values near 128.
    for (uint8_t v : samplesOf(back))
        EXPECT_NEAR(v, 120, 3);
    EXPECT_EQ(tool("render " + jpg + " " + path("jpg.png")).status, 0);
    // A quality above 100 is a usage error, hence 2, although the input itself is fine.
    EXPECT_EQ(tool("copy " + rgb + " " + jpg + " --compression jpeg:101").status, 2);
}

TEST_F(ToolTest, CopyReorganisesAndMerges)
{
    std::string rgb = path("rgb.tif"), out = path("out.tif"), back = path("back.tif");
    writeImage(rgb, 40, 20, 8, 3, PHOTOMETRIC_RGB, rgbPixels(40, 20));
    // Naming the same input twice appends its page twice, which gives the two directories expected
    // below. Tiles of 16x16 do not divide 40x20 evenly, so the right and bottom tiles are only
    // partly filled.
    ToolRun r = tool("copy " + rgb + " " + rgb + " " + out +
                     " --tile 16x16 --planar separate --byte-order big --compression lzw");
    ASSERT_EQ(r.status, 0) << r.output;
    TIFFHandle *t = TIFFOpen(out.c_str(), "r");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(TIFFIsTiled(t));
    EXPECT_TRUE(TIFFIsBigEndian(t));
    EXPECT_EQ(TIFFNumberOfDirectories(t), 2);
    char *artist = nullptr;
    // writePage puts this tag into every page it writes, so finding it here shows that copy
    // carries tags over. The string belongs to the handle and must be used before TIFFClose.
    EXPECT_TRUE(TIFFGetField(t, TAG_ARTIST, &artist));
    EXPECT_STREQ(artist, "tool test");
    TIFFClose(t);
    // Takes the second page back to contiguous strips. samplesOf reads by scanline and expects an
    // untiled file, so the tiled output cannot be compared directly.
    ASSERT_EQ(tool("copy " + out + " " + back +
                   " --pages 1 --planar contig --rows-per-strip 3 "
                   "--compression none")
                  .status,
              0);
    EXPECT_EQ(samplesOf(back), samplesOf(rgb));
}

/* Classic and BigTIFF inputs, classic and BigTIFF outputs. */
TEST_F(ToolTest, CopyKeepsTheExifDirectory)
{
    for (const char *inMode : {"w", "w8"}) {
        for (const char *outFlag : {"", " --bigtiff"}) {
            SCOPED_TRACE(std::string(inMode) + outFlag);
            std::string in = path("exif.tif"), out = path("copy.tif");
            TIFFHandle *t = TIFFOpenBig(in.c_str(), inMode);
            ASSERT_NE(t, nullptr);
            size_t n = 0;
            const FieldInfo *exif = _TIFFGetExifFieldInfo(&n);
            // The handle must know the EXIF fields before they can be set, so the merge comes
            // before the two TIFFSetField calls.
            TIFFMergeFieldInfo(t, exif, int(n));
            ASSERT_EQ(TIFFSetField(t, TAG_DATE_TIME_ORIGINAL, "2026:12:22 07:00:00"), 1);
            ASSERT_EQ(TIFFSetField(t, TAG_EXPOSURE_TIME, 0.125), 1);
            uint64_t exifOffset = 0;
            // Writes the EXIF fields as a directory of their own and returns its offset, which the
            // image page needs further down.
            ASSERT_EQ(TIFFWriteCustomDirectory64(t, &exifOffset), 1);
            // Starts an empty directory, so that the EXIF fields are no longer the current ones
            // when the file is closed.
            TIFFCreateDirectory(t);
            TIFFClose(t);
            // Append the image page to the file that holds the EXIF directory.
            TIFFHandle *a = TIFFOpenBig(in.c_str(), "a");
            ASSERT_NE(a, nullptr);
            TIFFSetField(a, TAG_IMAGE_WIDTH, 4u);
            TIFFSetField(a, TAG_IMAGE_LENGTH, 2u);
            TIFFSetField(a, TAG_BITS_PER_SAMPLE, 8);
            TIFFSetField(a, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_BLACK);
            TIFFSetField(a, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
            // Appending leaves the earlier bytes where they are, so the offset taken before the
            // file was closed still leads to the EXIF directory.
            TIFFSetIFDOffset64(a, TAG_EXIF_IFD_OFFSET, exifOffset);
            std::vector<uint8_t> px(8, 9);
            ASSERT_EQ(TIFFWriteEncodedStrip(a, 0, px.data(), 8), 8);
            TIFFClose(a);

            ToolRun r = tool("copy " + in + " " + out + " --compression lzw" + outFlag);
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output, "");  // nothing to warn about
            t = TIFFOpenBig(out.c_str(), "r");
            ASSERT_NE(t, nullptr);
            // The output format follows the flag alone: a BigTIFF input copied without --bigtiff
            // must give a classic file.
            EXPECT_EQ(TIFFIsBigTIFF(t), outFlag[0] != '\0');
            uint64_t offset = 0;
            // The offset is read from the copy instead of reusing exifOffset, because the
            // directory may lie elsewhere in the new file. It has to be fetched first, as reading
            // the EXIF directory replaces the handle's current one.
            ASSERT_TRUE(TIFFGetIFDOffset64(t, TAG_EXIF_IFD_OFFSET, &offset));
            ASSERT_EQ(TIFFReadEXIFDirectory64(t, offset), 1);
            char *when = nullptr;
            float exposure = 0;
            ASSERT_TRUE(TIFFGetField(t, TAG_DATE_TIME_ORIGINAL, &when));
            EXPECT_STREQ(when, "2026:12:22 07:00:00");
            ASSERT_TRUE(TIFFGetField(t, TAG_EXPOSURE_TIME, &exposure));
            // 0.125 is exactly 1/8, so storing it as a fraction loses nothing.
            EXPECT_FLOAT_EQ(exposure, 0.125f);
            TIFFClose(t);
            r = tool("dump " + out);  // the stored directories lead there too
            EXPECT_NE(r.output.find("directory 0, EXIF at offset " + std::to_string(offset)),
                      std::string::npos)
                << r.output;
        }
    }
}

TEST_F(ToolTest, BadRequestsLeaveNoOutput)
{
    std::string rgb = path("rgb.tif"), out = path("out.tif");
    writeImage(rgb, 8, 8, 8, 3, PHOTOMETRIC_RGB, rgbPixels(8, 8));
    // The options are valid by themselves and only clash with the 8-bit input, so the status is 1
    // and not the 2 of a usage error.
    ToolRun r = tool("copy " + rgb + " " + out + " --compression g4");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("bilevel"), std::string::npos) << r.output;
    EXPECT_FALSE(exists(out));

    std::string sample = path("sample.tif"), cut = path("cut.tif");
    ASSERT_EQ(tool("sample " + sample).status, 0);
    {
        std::ifstream f(sample, std::ios::binary);
        std::vector<char> bytes(2000);
        f.read(bytes.data(), long(bytes.size()));
        // The unnamed stream is destroyed at the end of this statement, so the 2000 bytes are on
        // file before the tool runs.
        std::ofstream(cut, std::ios::binary).write(bytes.data(), long(bytes.size()));
    }
    ToolRun t = tool("copy " + cut + " " + out);
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.output.find("rastkit: "), std::string::npos);
    // This is the same path as in the g4 request, so neither failed copy may have left a file
    // there.
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(tool("render " + cut + " " + path("cut.png")).status, 1);
    EXPECT_FALSE(exists(path("cut.png")));
    EXPECT_EQ(tool("info " + path("missing.tif")).status, 1);
}

}  // namespace

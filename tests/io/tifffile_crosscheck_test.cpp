// The reader and the writer against an independent implementation: files
// written by tifffile read here with the same layout, tags and samples, and
// files written here read in tifffile with the same samples and tags.
// Python's tifffile comes from Debian's python3-tifffile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "rastkit.h"
#include "support/file_bytes.h"
#include "support/messages.h"
#include "support/temp_dir.h"

namespace {

// The script is looked up next to this source file, so the source tree must still be there at run
// time, and a relative __FILE__ needs the matching working directory.
const std::string kScript =
    std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/tifffile_crosscheck.py";

// Returns the script's exit status, or -1 if the pipe did not open or the child did not exit
// normally. Standard error is merged into the output, which is appended to, not replaced.
int run(const std::string &args, std::string *output)
{
    FILE *p = popen(("/usr/bin/python3 " + kScript + " " + args + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[1024];
    size_t n;
    // Drains the pipe to its end before pclose waits for the child, which could otherwise block on
    // a full pipe or die on a closed one.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        output->append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

/* Every sample of the current page, rows of each plane in turn. */
std::vector<uint8_t> pageSamples(TIFFHandle *t)
{
    uint32_t w = 0, h = 0;
    uint16_t spp = 1, planar = 1;
    TIFFGetField(t, TAG_IMAGE_WIDTH, &w);
    TIFFGetField(t, TAG_IMAGE_LENGTH, &h);
    TIFFGetFieldDefaulted(t, TAG_SAMPLES_PER_PIXEL, &spp);
    TIFFGetFieldDefaulted(t, TAG_PLANAR_CONFIGURATION, &planar);
    uint16_t planes = planar == PLANAR_CONFIGURATION_SEPARATE ? spp : 1;
    size_t rowBytes = size_t(TIFFScanlineSize(t));
    // Row y of plane s starts at (s * h + y) * rowBytes: with 21 rows, row 2 of plane 1 is row 23
    // of the buffer. Contiguous samples count as one plane.
    std::vector<uint8_t> out(rowBytes * h * planes);
    if (!TIFFIsTiled(t)) {
        for (uint16_t s = 0; s < planes; s++)
            for (uint32_t y = 0; y < h; y++)
                EXPECT_EQ(TIFFReadScanline(t, &out[(size_t(s) * h + y) * rowBytes], y, s), 1);
        return out;
    }
    uint32_t tw = 0, th = 0;
    TIFFGetField(t, TAG_TILE_WIDTH, &tw);
    TIFFGetField(t, TAG_TILE_LENGTH, &th);
    // Bytes per pixel within one plane; the division needs pixels of whole bytes.
    size_t tileRow = size_t(TIFFTileRowSize(t)), pixelBytes = tileRow / tw;
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
    for (uint16_t s = 0; s < planes; s++)
        for (uint32_t y = 0; y < h; y += th)
            for (uint32_t x = 0; x < w; x += tw) {
                EXPECT_GT(TIFFReadTile(t, tile.data(), x, y, 0, s), 0);
                // Copies only what lies inside the image. With a width of 37 and one-byte pixels
                // in tiles of 16, the tile at x = 32 gives min(16, 37 - 32) = 5 bytes per row, and
                // the loop stops at the last image row.
                for (uint32_t r = 0; r < th && y + r < h; r++)
                    memcpy(&out[(size_t(s) * h + y + r) * rowBytes + x * pixelBytes],
                           &tile[r * tileRow], std::min(tileRow, rowBytes - x * pixelBytes));
            }
    return out;
}

TEST(Tifffile, FilesWrittenByTifffileReadTheSame)
{
    TempDir dir;
    std::string output;
    // The script leaves a .tif, a .txt with the layout and a .raw with the samples for each name;
    // without them the rest has nothing to compare, hence ASSERT.
    ASSERT_EQ(run("write " + dir.path, &output), 0) << output;
    MessageCapture mc;  // the private tag is reported as unknown, once per page read
    const char *names[] = {"grey8_le",       "rgb16_be",      "grey32_tiles",
                           "float_be_tiles", "rgb8_separate", "pages8"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        std::string base = dir.path + "/" + name;
        std::ifstream txt(base + ".txt");
        uint32_t width, height, spp, bits, pages, planar, tiled;
        std::string kind;
        ASSERT_TRUE(txt >> width >> height >> spp >> bits >> kind >> pages >> planar >> tiled);
        // The .raw file covers all pages in order, so got collects them page by page and is
        // compared once after the loop.
        std::vector<uint8_t> raw = fileBytes(base + ".raw"), got;
        TIFFHandle *t = TIFFOpen((base + ".tif").c_str(), "r");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(TIFFNumberOfDirectories(t), pages);
        for (uint32_t page = 0; page < pages; page++) {
            ASSERT_EQ(TIFFSetDirectory(t, uint16_t(page)), 1);
            uint32_t w = 0, h = 0;
            uint16_t s = 0, b = 0, pc = 0, format = 0;
            TIFFGetField(t, TAG_IMAGE_WIDTH, &w);
            TIFFGetField(t, TAG_IMAGE_LENGTH, &h);
            TIFFGetFieldDefaulted(t, TAG_SAMPLES_PER_PIXEL, &s);
            TIFFGetFieldDefaulted(t, TAG_BITS_PER_SAMPLE, &b);
            TIFFGetFieldDefaulted(t, TAG_PLANAR_CONFIGURATION, &pc);
            TIFFGetFieldDefaulted(t, TAG_SAMPLE_FORMAT, &format);
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            EXPECT_EQ(s, spp);
            EXPECT_EQ(b, bits);
            EXPECT_EQ(pc, planar);
            EXPECT_EQ(format, kind == "float" ? SAMPLE_FORMAT_IEEEFP : SAMPLE_FORMAT_UINT);
            EXPECT_EQ(TIFFIsTiled(t), int(tiled));
            char *desc = nullptr;
            ASSERT_TRUE(TIFFGetField(t, TAG_IMAGE_DESCRIPTION, &desc));
            EXPECT_EQ(std::string(desc), std::string(name) + " page " + std::to_string(page));
            float xres = 0;
            EXPECT_TRUE(TIFFGetField(t, TAG_X_RESOLUTION, &xres));
            EXPECT_FLOAT_EQ(xres, 300.0f);
            // The private tag 65000 arrives as an anonymous record.
            const FieldInfo *fi = TIFFFieldWithTag(t, 65000);
            ASSERT_NE(fi, nullptr);
            // The getter stores the count through a pointer whose width follows readCount, so a
            // counter of the matching type must be passed. The other stays 0, which lets the sum
            // below stand for whichever was filled.
            uint32_t count32 = 0;
            uint16_t count16 = 0;
            void *values = nullptr;
            if (fi->readCount == COUNT_VAR32)
                ASSERT_TRUE(TIFFGetField(t, 65000, &count32, &values));
            else
                ASSERT_TRUE(TIFFGetField(t, 65000, &count16, &values));
            EXPECT_EQ(count32 + count16, 1u);
            // The value differs per page, 123456 on page 0 and 123457 on page 1, so a record kept
            // over from another page fails here.
            EXPECT_EQ(*static_cast<uint32_t *>(values), 123456u + page);
            std::vector<uint8_t> p = pageSamples(t);
            got.insert(got.end(), p.begin(), p.end());
        }
        EXPECT_TRUE(got == raw) << "samples differ";
        EXPECT_FALSE(mc.warnings.empty());
        EXPECT_TRUE(mc.errors.empty()) << mc.dump();
        TIFFClose(t);
    }
}

struct WriteCase {
    const char *name;
    const char *mode;
    uint16_t bits, spp, format, planar;
    bool tiled;
};

/* Deterministic samples of a page; returns them as rastkit takes them. */
std::vector<uint8_t> samplesFor(const WriteCase &c, uint32_t w, uint32_t h)
{
    // Counts bytes without row padding, so a row must fill whole bytes. For rgb16_big this is 37 *
    // 21 * 3 * 16 / 8 = 4662.
    std::vector<uint8_t> v(size_t(w) * h * c.spp * c.bits / 8);
    // The multiplication alone would repeat every 256 bytes; the shifted term adds 2 per 256, so
    // byte 0 is 0 and byte 256 is 2.
    for (size_t i = 0; i < v.size(); i++)
        v[i] = uint8_t(i * 131 + (i >> 7));
    if (c.format == SAMPLE_FORMAT_IEEEFP)
        for (size_t i = 0; i + 4 <= v.size(); i += 4) {
            // Replaces the byte pattern with ordinary finite values, as arbitrary bits could form
            // a NaN: -100 at byte 0, -99 at byte 4, and so on.
            float f = float(i) * 0.25f - 100.0f;
            memcpy(&v[i], &f, 4);
        }
    return v;
}

TEST(Tifffile, FilesWrittenHereReadTheSameInTifffile)
{
    const WriteCase cases[] = {
        {"grey8", "w", 8, 1, SAMPLE_FORMAT_UINT, 1, false},
        {"rgb16_big", "wb", 16, 3, SAMPLE_FORMAT_UINT, 1, false},
        {"float_tiles", "w", 32, 1, SAMPLE_FORMAT_IEEEFP, 1, true},
        {"rgb8_separate_big_tiles", "wb", 8, 3, SAMPLE_FORMAT_UINT, 2, true},
    };
    TempDir dir;
    // Not multiples of 5 or 16: the last strip has a single row, the right-hand tiles hold 5 image
    // columns and the bottom tiles 5 image rows.
    const uint32_t w = 37, h = 21;
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path + "/" + c.name + ".tif";
        TIFFHandle *t = TIFFOpen(path.c_str(), c.mode);
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TAG_IMAGE_WIDTH, w);
        TIFFSetField(t, TAG_IMAGE_LENGTH, h);
        TIFFSetField(t, TAG_BITS_PER_SAMPLE, c.bits);
        TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, c.spp);
        TIFFSetField(t, TAG_SAMPLE_FORMAT, c.format);
        TIFFSetField(t, TAG_PLANAR_CONFIGURATION, c.planar);
        TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION,
                     c.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MIN_IS_BLACK);
        TIFFSetField(t, TAG_IMAGE_DESCRIPTION, c.name);
        std::vector<uint8_t> pix = samplesFor(c, w, h);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the script reads it.
        std::ofstream(dir.path + "/" + c.name + ".raw", std::ios::binary)
            .write(reinterpret_cast<const char *>(pix.data()), long(pix.size()));
        uint16_t planes = c.planar == 2 ? c.spp : 1;
        size_t rowBytes = pix.size() / h / planes;
        if (!c.tiled) {
            TIFFSetField(t, TAG_ROWS_PER_STRIP, 5u);
            for (uint16_t s = 0; s < planes; s++)
                for (uint32_t y = 0; y < h; y++) {
                    std::vector<uint8_t> row(pix.begin() + long((size_t(s) * h + y) * rowBytes),
                                             pix.begin() +
                                                 long((size_t(s) * h + y + 1) * rowBytes));
                    ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, s), 1);
                }
        } else {
            TIFFSetField(t, TAG_TILE_WIDTH, 16u);
            TIFFSetField(t, TAG_TILE_LENGTH, 16u);
            // Asked only after the tile tags are set, since the row size depends on them. px is 4
            // for the float case and 1 for the separate 8-bit planes.
            size_t tileRow = size_t(TIFFTileRowSize(t)), px = tileRow / 16;
            std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(t)));
            for (uint16_t s = 0; s < planes; s++)
                for (uint32_t y = 0; y < h; y += 16)
                    for (uint32_t x = 0; x < w; x += 16) {
                        // Cleared for each tile, or the part past the image edge would keep bytes
                        // of the tile before.
                        std::fill(tile.begin(), tile.end(), 0);
                        for (uint32_t r = 0; r < 16 && y + r < h; r++)
                            memcpy(&tile[r * tileRow],
                                   &pix[(size_t(s) * h + y + r) * rowBytes + x * px],
                                   std::min(tileRow, rowBytes - x * px));
                        ASSERT_GT(TIFFWriteTile(t, tile.data(), x, y, 0, s), 0);
                    }
        }
        // The directory reaches the file on close, so the script must not run earlier.
        TIFFClose(t);
        std::string output;
        EXPECT_EQ(run("read " + path + " " + dir.path + "/" + c.name + ".raw " + c.name, &output),
                  0)
            << output;
    }
}

}  // namespace

// Running the tool and making its inputs.
#include "tool_support.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>

ToolRun shell(const std::string &line)
{
    std::string cmd = "RASTKIT='" + std::string(RASTKIT_TOOL) + "'; (" + line + ") 2>&1";
    ToolRun r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

ToolRun tool(const std::string &args) { return shell("\"$RASTKIT\" " + args); }

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

void ToolTest::SetUp()
{
    char tmpl[] = "/tmp/rastkit-tool-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
}

void ToolTest::TearDown() { std::system(("rm -rf " + dir).c_str()); }

namespace {

void writePage(TIFFHandle *t, const PageSpec &p)
{
    TIFFSetField(t, TAG_IMAGE_WIDTH, p.width);
    TIFFSetField(t, TAG_IMAGE_LENGTH, p.height);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, p.bits);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, p.samples);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, p.photometric);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    const uint32_t rows = p.rows ? p.rows : p.height;
    TIFFSetField(t, TAG_ROWS_PER_STRIP, rows);
    TIFFSetField(t, TAG_ARTIST, "tool test");
    if (!p.extra.empty())
        TIFFSetField(t, TAG_EXTRA_SAMPLES, int(p.extra.size()), p.extra.data());
    if (!p.colormap.empty()) {
        const size_t n = p.colormap.size() / 3;
        TIFFSetField(t, TAG_COLOR_MAP, p.colormap.data(), p.colormap.data() + n,
                     p.colormap.data() + 2 * n);
    }
    const size_t rowBytes = (size_t(p.width) * p.samples * p.bits + 7) / 8;
    ASSERT_EQ(p.data.size(), rowBytes * p.height);
    std::vector<uint8_t> copy = p.data;
    for (uint32_t s = 0; s * rows < p.height; s++) {
        uint32_t n = std::min(rows, p.height - s * rows);
        ASSERT_EQ(
            TIFFWriteEncodedStrip(t, s, copy.data() + s * rows * rowBytes, int32_t(n * rowBytes)),
            int32_t(n * rowBytes));
    }
    ASSERT_TRUE(TIFFWriteDirectory(t));
}

}  // namespace

void writeTiff(const std::string &path, const std::vector<PageSpec> &pages)
{
    TIFFHandle *t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (const PageSpec &p : pages)
        writePage(t, p);
    TIFFClose(t);
}

std::vector<uint8_t> rgbPixels(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < w * h; i++) {
        v.push_back(uint8_t(i * 17));
        v.push_back(uint8_t(255 - i * 5));
        v.push_back(uint8_t((i * i) & 0xff));
    }
    return v;
}

std::vector<uint8_t> bilevelPixels(uint32_t w, uint32_t h)
{
    size_t rowBytes = (w + 7) / 8;
    std::vector<uint8_t> v(rowBytes * h);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = uint8_t((i % 7 == 0) ? 0xff : (i % 3 ? 0x00 : 0x3c));
    if (w % 8)
        for (size_t y = 0; y < h; y++)
            v[y * rowBytes + rowBytes - 1] &= uint8_t(0xff00 >> (w % 8));
    return v;
}

std::vector<uint8_t> samplesOf(const std::string &path, uint16_t page)
{
    std::vector<uint8_t> all;
    TIFFHandle *t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr) << path;
    if (!t)
        return all;
    EXPECT_TRUE(TIFFSetDirectory(t, page));
    uint32_t h = 0;
    TIFFGetField(t, TAG_IMAGE_LENGTH, &h);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
    uint16_t planar = 1, spp = 1;
    TIFFGetFieldDefaulted(t, TAG_PLANAR_CONFIGURATION, &planar);
    TIFFGetFieldDefaulted(t, TAG_SAMPLES_PER_PIXEL, &spp);
    EXPECT_FALSE(TIFFIsTiled(t)) << path;
    for (uint16_t s = 0; s < (planar == 2 ? spp : 1); s++)
        for (uint32_t y = 0; y < h; y++) {
            EXPECT_EQ(TIFFReadScanline(t, row.data(), y, s), 1);
            all.insert(all.end(), row.begin(), row.end());
        }
    TIFFClose(t);
    return all;
}

std::vector<uint32_t> readPng(const std::string &path, uint32_t *w, uint32_t *h)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> px;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return px;
    img.format = PNG_FORMAT_RGBA;
    px.resize(size_t(img.width) * img.height);
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr))
        px.clear();
    *w = img.width;
    *h = img.height;
    return px;
}

bool pngHeader(const std::string &path, int *colourType, int *depth)
{
    std::vector<uint8_t> b = fileBytes(path);
    // Signature (8), IHDR length and name (8), width, height, depth, colour type.
    if (b.size() < 26 || b[12] != 'I' || b[15] != 'R')
        return false;
    *depth = b[24];
    *colourType = b[25];
    return true;
}

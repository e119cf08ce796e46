// Running the tool and making its inputs.
#include "tool_support.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs command lines through popen and returns their exit status and output, gives each test a
// temporary directory, and writes and reads back the image files the tests need. tool() builds on
// shell(); writeTiff() passes each TestPage to writePage(), which checks its size before storing
// it. The readers report a file they cannot open as an empty result, so callers check the tool's
// status first. peakAnonymousKiB() goes around the shell, since it has to watch the tool's own
// process.
ToolRun shell(const std::string &line)
{
    // The parentheses make the redirection cover every command in the line, not just the last one.
    // RASTKIT is set outside them and is visible inside.
    std::string cmd = "RASTKIT='" + std::string(RASTKIT_TOOL) + "'; (" + line + ") 2>&1";
    ToolRun r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // The pipe is drained to its end before pclose, so a command with much output is neither
    // blocked nor cut off.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int st = pclose(p);
    // A run killed by a signal comes back as -1 or as the shell's own status above 128, so in
    // neither case as 0 or 1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The arguments are pasted in unquoted and split by the shell, so paths given here must hold no
// blanks or shell characters.
ToolRun tool(const std::string &args) { return shell("\"$RASTKIT\" " + args); }

bool exists(const std::string &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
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
    // The search resumes one character after each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

void ToolTest::SetUp()
{
    char tmpl[] = "/tmp/rastkit-tool-XXXXXX";
    // mkdtemp fills in the X's in place, so the template must be a writable array. If it fails,
    // gtest skips the test body but still calls TearDown, with dir empty.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
}

void ToolTest::TearDown() { std::system(("rm -rf " + dir).c_str()); }

namespace {

// A failed ASSERT returns from this function only; writeTiff then goes on to the next page and
// still closes the file.
void writePage(TIFFHandle *t, const TestPage &p)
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
    if (p.orientation)
        TIFFSetField(t, TAG_ORIENTATION, p.orientation);
    if (!p.extra.empty())
        TIFFSetField(t, TAG_EXTRA_SAMPLES, int(p.extra.size()), p.extra.data());
    if (!p.colormap.empty()) {
        // The three maps have equal length: with 768 values they start at 0, 256 and 512.
        const size_t n = p.colormap.size() / 3;
        TIFFSetField(t, TAG_COLOR_MAP, p.colormap.data(), p.colormap.data() + n,
                     p.colormap.data() + 2 * n);
    }
    const size_t rowBytes = (size_t(p.width) * p.samples * p.bits + 7) / 8;
    // The strip loop below computes pointers from rowBytes, so data of another size must stop here
    // or the writes would run past its end.
    ASSERT_EQ(p.data.size(), rowBytes * p.height);
    std::vector<uint8_t> copy = p.data;
    for (uint32_t s = 0; s * rows < p.height; s++) {
        // The last strip may be short: 90 rows in strips of 8 make 12 strips, the last of 2 rows.
        uint32_t n = std::min(rows, p.height - s * rows);
        ASSERT_EQ(
            TIFFWriteEncodedStrip(t, s, copy.data() + s * rows * rowBytes, int32_t(n * rowBytes)),
            int32_t(n * rowBytes));
    }
    ASSERT_TRUE(TIFFWriteDirectory(t));
}

}  // namespace

void writeTiff(const std::string &path, const std::vector<TestPage> &pages)
{
    TIFFHandle *t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (const TestPage &p : pages)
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
    // Keeps the used high bits of the last byte in each row: width 20 leaves 4 bits, and 0xff00 >>
    // 4 gives the mask 0xf0. Widths divisible by 8 must skip this, because the mask would be 0 and
    // clear whole bytes.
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
    // Separate planes are read one after the other, all rows of sample 0 first; contiguous data
    // needs a single pass.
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
    // The classic interface: the simplified one takes 16-bit samples as linear light.
    std::vector<uint32_t> px;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return px;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a non-zero value. The pixels are then left
    // out, *w and *h stay as the caller set them, and the cleanup below still runs.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_png(png, info,
                     PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND |
                         PNG_TRANSFORM_GRAY_TO_RGB,
                     nullptr);
        *w = png_get_image_width(png, info);
        *h = png_get_image_height(png, info);
        const int channels = png_get_channels(png, info);
        png_bytepp rows = png_get_rows(png, info);
        for (uint32_t y = 0; y < *h; y++)
            for (uint32_t x = 0; x < *w; x++) {
                const png_byte *p = rows[y] + size_t(x) * channels;
                // Pixels without alpha get 255: the bytes 17, 250, 1 become 0xff01fa11.
                px.push_back(p[0] | p[1] << 8 | p[2] << 16 |
                             uint32_t(channels == 4 ? p[3] : 255) << 24);
            }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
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

long peakAnonymousKiB(const std::vector<std::string> &args, int *status)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        // _exit keeps the forked copy of the test from flushing inherited buffers or running exit
        // handlers when execv fails.
        _exit(127);
    }
    long peak = 0;
    std::string statusFile = "/proc/" + std::to_string(child) + "/status";
    while (waitpid(child, status, WNOHANG) == 0) {
        // RssAnon leaves out file-backed pages, so a mapped input would not count. Sampling every
        // 2 ms can miss a shorter spike, so the result is a lower bound of the true peak.
        std::ifstream f(statusFile);
        for (std::string line; std::getline(f, line);)
            if (line.rfind("RssAnon:", 0) == 0)
                peak = std::max(peak, std::stol(line.substr(8)));
        usleep(2000);
    }
    *status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return peak;
}

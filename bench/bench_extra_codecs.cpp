// Deflate (level 6) decode and encode and JPEG decode of a 4096 x 4096 RGB
// image through the codec module, each beside the same work done by calling
// zlib or libjpeg directly on the same strips: the gap is the library's own
// overhead (goal: decoding within 1.2 x the direct call).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "rastkit_codecs.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kSide = 4096;
constexpr uint32_t kRows = 64;  // rows per strip
constexpr size_t kRowBytes = size_t(kSide) * 3;
constexpr size_t kStripBytes = kRowBytes * kRows;
constexpr uint32_t kStrips = kSide / kRows;

using Bytes = std::vector<uint8_t>;

/* Photograph-like content: smooth gradients with a little noise. */
const Bytes &image()
{
    static const Bytes pixels = [] {
        Bytes p(kRowBytes * kSide);
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < kSide; y++)
            for (uint32_t x = 0; x < kSide; x++)
                for (uint32_t c = 0; c < 3; c++) {
                    noise = noise * 1103515245u + 12345u;
                    p[(size_t(y) * kSide + x) * 3 + c] =
                        uint8_t(((x >> 4) + (y >> 5) * (c + 1) + ((noise >> 16) & 7)) & 0xff);
                }
        return p;
    }();
    return pixels;
}

std::string tempPath(const char *name)
{
    static const TempDir dir("rk_bench");
    return dir.file(name);
}

/* Writes the image; JPEG as YCbCr 2x2 from RGB. */
bool writeImage(const std::string &path, bool jpeg)
{
    TIFFHandle *tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return false;
    TIFFSetField(tif, TAG_IMAGE_WIDTH, kSide);
    TIFFSetField(tif, TAG_IMAGE_LENGTH, kSide);
    TIFFSetField(tif, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(tif, TAG_SAMPLES_PER_PIXEL, 3);
    TIFFSetField(tif, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(tif, TAG_ROWS_PER_STRIP, kRows);
    if (jpeg) {
        TIFFSetField(tif, TAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TAG_YCBCR_SUBSAMPLING, 2, 2);
        TIFFSetField(tif, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB);
        TIFFSetField(tif, TAG_JPEG_QUALITY, 85);
    } else {
        TIFFSetField(tif, TAG_COMPRESSION, COMPRESSION_DEFLATE);
        TIFFSetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TAG_DEFLATE_LEVEL, 6);
    }
    Bytes strip(kStripBytes);
    bool ok = true;
    for (uint32_t s = 0; ok && s < kStrips; s++) {
        memcpy(strip.data(), image().data() + s * kStripBytes, kStripBytes);
        ok = TIFFWriteEncodedStrip(tif, s, strip.data(), int32_t(kStripBytes)) ==
            int32_t(kStripBytes);
    }
    TIFFClose(tif);
    return ok;
}

/* A written file, its stored strips and (for JPEG) its tables. */
struct Sample {
    std::string path;
    std::vector<Bytes> strips;
    Bytes tables;
};

const Sample &sample(bool jpeg)
{
    static Sample samples[2];
    Sample &s = samples[jpeg];
    if (!s.path.empty())
        return s;
    TIFFRegisterExtraCODECs();
    s.path = tempPath(jpeg ? "jpeg.tif" : "deflate.tif");
    if (!writeImage(s.path, jpeg))
        return s;
    TIFFHandle *tif = TIFFOpen(s.path.c_str(), "r");
    uint32_t *counts = nullptr;
    TIFFGetField(tif, TAG_STRIP_BYTE_COUNTS, &counts);
    for (uint32_t i = 0; i < kStrips; i++) {
        Bytes b(counts[i]);
        TIFFReadRawStrip(tif, i, b.data(), int32_t(b.size()));
        s.strips.push_back(std::move(b));
    }
    uint32_t n = 0;
    const uint8_t *t = nullptr;
    if (jpeg && TIFFGetField(tif, TAG_JPEG_TABLES, &n, &t))
        s.tables.assign(t, t + n);
    TIFFClose(tif);
    return s;
}

void decodeThroughRastkit(benchmark::State &state, bool jpeg)
{
    const Sample &s = sample(jpeg);
    TIFFHandle *tif = TIFFOpen(s.path.c_str(), "r");
    if (tif == nullptr || s.strips.size() != kStrips) {
        state.SkipWithError("no sample file");
        return;
    }
    if (jpeg)
        TIFFSetField(tif, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB);
    Bytes out(kStripBytes);
    for (auto _ : state)
        for (uint32_t i = 0; i < kStrips; i++)
            if (TIFFReadEncodedStrip(tif, i, out.data(), -1) != int32_t(kStripBytes))
                state.SkipWithError("read failed");
    TIFFClose(tif);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes) * kStrips);
}

void BM_DeflateDecodeRastkit(benchmark::State &state) { decodeThroughRastkit(state, false); }

void BM_DeflateDecodeZlib(benchmark::State &state)
{
    const Sample &s = sample(false);
    Bytes out(kStripBytes);
    for (auto _ : state)
        for (const Bytes &strip : s.strips) {
            uLongf size = uLongf(out.size());
            if (uncompress(out.data(), &size, strip.data(), uLong(strip.size())) != Z_OK)
                state.SkipWithError("zlib failed");
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes) * kStrips);
}

void BM_DeflateEncodeRastkit(benchmark::State &state)
{
    const std::string path = tempPath("encode.tif");
    for (auto _ : state)
        if (!writeImage(path, false))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes) * kStrips);
}

void BM_DeflateEncodeZlib(benchmark::State &state)
{
    Bytes out(compressBound(uLong(kStripBytes)));
    for (auto _ : state)
        for (uint32_t i = 0; i < kStrips; i++) {
            uLongf size = uLongf(out.size());
            if (compress2(out.data(), &size, image().data() + i * kStripBytes, uLong(kStripBytes),
                          6) != Z_OK)
                state.SkipWithError("zlib failed");
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes) * kStrips);
}

void BM_JpegDecodeRastkit(benchmark::State &state) { decodeThroughRastkit(state, true); }

/* The same abbreviated strips through libjpeg: tables once, then each strip. */
void BM_JpegDecodeLibjpeg(benchmark::State &state)
{
    const Sample &s = sample(true);
    if (s.tables.empty()) {
        state.SkipWithError("no sample file");
        return;
    }
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, s.tables.data(), (unsigned long)s.tables.size());
    jpeg_read_header(&c, FALSE);
    Bytes out(kStripBytes);
    for (auto _ : state)
        for (const Bytes &strip : s.strips) {
            jpeg_mem_src(&c, strip.data(), (unsigned long)strip.size());
            jpeg_read_header(&c, TRUE);
            c.jpeg_color_space = JCS_YCbCr;
            c.out_color_space = JCS_RGB;
            jpeg_start_decompress(&c);
            while (c.output_scanline < c.output_height) {
                JSAMPROW row = out.data() + kRowBytes * c.output_scanline;
                jpeg_read_scanlines(&c, &row, 1);
            }
            jpeg_finish_decompress(&c);
        }
    jpeg_destroy_decompress(&c);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes) * kStrips);
}

BENCHMARK(BM_DeflateDecodeRastkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateDecodeZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateEncodeRastkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateEncodeZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeRastkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

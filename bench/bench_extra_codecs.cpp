// Deflate decode and encode (levels 1, 6, 9), ZSTD decode and encode and
// JPEG decode of a 4096 x 4096 RGB image through the codec module, each
// beside the same work done by calling zlib, libdeflate, libzstd or
// libjpeg directly on the same strips.  The Deflate cases run on two kinds
// of content (the argument `content`): a noisy photograph, where nearly
// every byte is a literal, and a classified map of flat regions, where
// nearly everything is a long match; the decoders' relative speeds differ
// most between those two.  The module codes whole Deflate
// strips with libdeflate from level 4 up; the goals against the direct
// zlib calls are decoding >= 2 x and encoding >= 1.5 x as fast, and the
// encoders' out_bytes counters show the output is no larger than zlib's at
// the same level.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <libdeflate.h>
#include <zlib.h>
#include <zstd.h>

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

enum class Content { photo, map };

/* Photograph-like content: smooth gradients with a little noise. */
Bytes photo()
{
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
}

/* A land-cover map: twelve classes in flat regions with curved borders. */
Bytes map()
{
    static const uint8_t palette[12][3] = {{34, 139, 34},   {0, 100, 0},     {154, 205, 50},
                                           {210, 180, 140}, {70, 130, 180},  {0, 0, 139},
                                           {255, 255, 255}, {128, 128, 128}, {189, 183, 107},
                                           {139, 69, 19},   {255, 215, 0},   {220, 20, 60}};
    Bytes p(kRowBytes * kSide);
    for (uint32_t y = 0; y < kSide; y++)
        for (uint32_t x = 0; x < kSide; x++) {
            const uint64_t r = uint64_t(x) * x + 3 * uint64_t(y) * y;
            const uint8_t *colour = palette[(r / 300000 + x / 700 + y / 900) % 12];
            memcpy(&p[(size_t(y) * kSide + x) * 3], colour, 3);
        }
    return p;
}

const Bytes &image(Content content = Content::photo)
{
    static const Bytes photoPixels = photo(), mapPixels = map();
    return content == Content::map ? mapPixels : photoPixels;
}

std::string tempPath(const std::string &name)
{
    static const TempDir dir("rk_bench");
    return dir.file(name);
}

enum class Kind { deflate, jpeg, zstd };

/* Writes the image; JPEG as YCbCr 2x2 from RGB.  `level` is DeflateLevel
 * or ZSTDLevel. */
bool writeImage(const std::string &path, Kind kind, int level, Content content)
{
    static const int registered = TIFFRegisterExtraCODECs();
    (void)registered;
    TIFFHandle *tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        return false;
    TIFFSetField(tif, TAG_IMAGE_WIDTH, kSide);
    TIFFSetField(tif, TAG_IMAGE_LENGTH, kSide);
    TIFFSetField(tif, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(tif, TAG_SAMPLES_PER_PIXEL, 3);
    TIFFSetField(tif, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(tif, TAG_ROWS_PER_STRIP, kRows);
    TIFFSetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
    if (kind == Kind::jpeg) {
        TIFFSetField(tif, TAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TAG_YCBCR_SUBSAMPLING, 2, 2);
        TIFFSetField(tif, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB);
        TIFFSetField(tif, TAG_JPEG_QUALITY, 85);
    } else if (kind == Kind::zstd) {
        TIFFSetField(tif, TAG_COMPRESSION, COMPRESSION_ZSTD);
        TIFFSetField(tif, TAG_ZSTD_LEVEL, level);
    } else {
        TIFFSetField(tif, TAG_COMPRESSION, COMPRESSION_DEFLATE);
        TIFFSetField(tif, TAG_DEFLATE_LEVEL, level);
    }
    Bytes strip(kStripBytes);
    bool ok = true;
    for (uint32_t s = 0; ok && s < kStrips; s++) {
        memcpy(strip.data(), image(content).data() + s * kStripBytes, kStripBytes);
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

constexpr int kDeflateLevel = 6, kZstdLevel = 9;

const Sample &sample(Kind kind, Content content = Content::photo)
{
    static Sample samples[3][2];
    Sample &s = samples[int(kind)][int(content)];
    if (!s.path.empty())
        return s;
    static const char *const names[] = {"deflate", "jpeg", "zstd"};
    s.path =
        tempPath(std::string(names[int(kind)]) + (content == Content::map ? "-map" : "") + ".tif");
    if (!writeImage(s.path, kind, kind == Kind::zstd ? kZstdLevel : kDeflateLevel, content))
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
    if (kind == Kind::jpeg && TIFFGetField(tif, TAG_JPEG_TABLES, &n, &t))
        s.tables.assign(t, t + n);
    TIFFClose(tif);
    return s;
}

void setImageBytes(benchmark::State &state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes) * kStrips);
}

void decodeThroughRastkit(benchmark::State &state, Kind kind, Content content = Content::photo)
{
    const Sample &s = sample(kind, content);
    TIFFHandle *tif = TIFFOpen(s.path.c_str(), "r");
    if (tif == nullptr || s.strips.size() != kStrips) {
        state.SkipWithError("no sample file");
        return;
    }
    if (kind == Kind::jpeg)
        TIFFSetField(tif, TAG_JPEG_COLOR_MODE, JPEG_COLOR_MODE_RGB);
    Bytes out(kStripBytes);
    for (auto _ : state)
        for (uint32_t i = 0; i < kStrips; i++)
            if (TIFFReadEncodedStrip(tif, i, out.data(), -1) != int32_t(kStripBytes))
                state.SkipWithError("read failed");
    TIFFClose(tif);
    setImageBytes(state);
}

void BM_DeflateDecodeRastkit(benchmark::State &state)
{
    decodeThroughRastkit(state, Kind::deflate, Content(state.range(0)));
}

void BM_DeflateDecodeZlib(benchmark::State &state)
{
    const Sample &s = sample(Kind::deflate, Content(state.range(0)));
    Bytes out(kStripBytes);
    for (auto _ : state)
        for (const Bytes &strip : s.strips) {
            uLongf size = uLongf(out.size());
            if (uncompress(out.data(), &size, strip.data(), uLong(strip.size())) != Z_OK)
                state.SkipWithError("zlib failed");
        }
    setImageBytes(state);
}

/* libdeflate alone on the same strips: the most the module can reach. */
void BM_DeflateDecodeLibdeflate(benchmark::State &state)
{
    const Sample &s = sample(Kind::deflate, Content(state.range(0)));
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    Bytes out(kStripBytes);
    for (auto _ : state)
        for (const Bytes &strip : s.strips)
            if (libdeflate_zlib_decompress(d, strip.data(), strip.size(), out.data(), out.size(),
                                           nullptr) != LIBDEFLATE_SUCCESS)
                state.SkipWithError("libdeflate failed");
    libdeflate_free_decompressor(d);
    setImageBytes(state);
}

/* Encoding through the module, at the level given as the first argument
 * (the content is the second); the out_bytes counter is the size
 * of the file's strips. */
void encodeThroughRastkit(benchmark::State &state, Kind kind)
{
    const std::string path = tempPath("encode.tif");
    const Content content = Content(state.range(1));
    for (auto _ : state)
        if (!writeImage(path, kind, int(state.range(0)), content))
            state.SkipWithError("write failed");
    TIFFHandle *tif = TIFFOpen(path.c_str(), "r");
    uint32_t *counts = nullptr;
    double total = 0;
    if (tif != nullptr && TIFFGetField(tif, TAG_STRIP_BYTE_COUNTS, &counts))
        for (uint32_t i = 0; i < kStrips; i++)
            total += counts[i];
    TIFFClose(tif);
    state.counters["out_bytes"] = total;
    setImageBytes(state);
}

void BM_DeflateEncodeRastkit(benchmark::State &state)
{
    encodeThroughRastkit(state, Kind::deflate);
}

/* A direct encoder over every strip; encode(strip) returns the stream's
 * size, 0 on failure.  The content is the second argument. */
template <typename Encode> void encodeDirectly(benchmark::State &state, Encode encode)
{
    const Content content = Content(state.range(1));
    double total = 0;
    for (auto _ : state) {
        total = 0;
        for (uint32_t i = 0; i < kStrips; i++) {
            const size_t n = encode(image(content).data() + i * kStripBytes);
            if (n == 0)
                state.SkipWithError("encoder failed");
            total += double(n);
        }
    }
    state.counters["out_bytes"] = total;
    setImageBytes(state);
}

void BM_DeflateEncodeZlib(benchmark::State &state)
{
    Bytes out(compressBound(uLong(kStripBytes)));
    const int level = int(state.range(0));
    encodeDirectly(state, [&](const uint8_t *strip) -> size_t {
        uLongf size = uLongf(out.size());
        return compress2(out.data(), &size, strip, uLong(kStripBytes), level) == Z_OK ? size : 0;
    });
}

void BM_ZstdDecodeRastkit(benchmark::State &state) { decodeThroughRastkit(state, Kind::zstd); }

void BM_ZstdDecodeLibzstd(benchmark::State &state)
{
    const Sample &s = sample(Kind::zstd);
    ZSTD_DCtx *d = ZSTD_createDCtx();
    Bytes out(kStripBytes);
    for (auto _ : state)
        for (const Bytes &strip : s.strips)
            if (ZSTD_decompressDCtx(d, out.data(), out.size(), strip.data(), strip.size()) !=
                kStripBytes)
                state.SkipWithError("libzstd failed");
    ZSTD_freeDCtx(d);
    setImageBytes(state);
}

void BM_ZstdEncodeRastkit(benchmark::State &state) { encodeThroughRastkit(state, Kind::zstd); }

void BM_ZstdEncodeLibzstd(benchmark::State &state)
{
    ZSTD_CCtx *c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, int(state.range(0)));
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    Bytes out(ZSTD_compressBound(kStripBytes));
    encodeDirectly(state, [&](const uint8_t *strip) -> size_t {
        const size_t n = ZSTD_compress2(c, out.data(), out.size(), strip, kStripBytes);
        return ZSTD_isError(n) ? 0 : n;
    });
    ZSTD_freeCCtx(c);
}

void BM_JpegDecodeRastkit(benchmark::State &state) { decodeThroughRastkit(state, Kind::jpeg); }

/* The same abbreviated strips through libjpeg: tables once, then each strip. */
void BM_JpegDecodeLibjpeg(benchmark::State &state)
{
    const Sample &s = sample(Kind::jpeg);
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
    setImageBytes(state);
}

/* content: 0 photograph, 1 map. */
void decodeArgs(benchmark::internal::Benchmark *b)
{
    b->ArgName("content")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
}

void encodeArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"level", "content"})->ArgsProduct({{1, 6, 9}, {0, 1}});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DeflateDecodeRastkit)->Apply(decodeArgs);
BENCHMARK(BM_DeflateDecodeZlib)->Apply(decodeArgs);
BENCHMARK(BM_DeflateDecodeLibdeflate)->Apply(decodeArgs);
BENCHMARK(BM_DeflateEncodeRastkit)->Apply(encodeArgs);
BENCHMARK(BM_DeflateEncodeZlib)->Apply(encodeArgs);
BENCHMARK(BM_ZstdDecodeRastkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZstdDecodeLibzstd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZstdEncodeRastkit)->Args({kZstdLevel, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZstdEncodeLibzstd)->Args({kZstdLevel, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeRastkit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodeLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

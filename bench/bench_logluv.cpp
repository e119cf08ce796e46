// OrloLog (34676) speed, in pixels per second: decoding a 4096 x 4096
// LogLuv image (32-bit pixels, run-length coded byte planes) to float XYZ
// and to 8-bit RGB; encoding one from float XYZ and from 16-bit triples,
// and a LogL image (16-bit codes) from float Y.  The images live in memory
// behind the client I/O procedures so that the figures are the codec's and
// the core's, not the disk's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "support/mem_stream.h"

namespace {

constexpr uint32_t kSize = 4096, kRowsPerStrip = 16;

// Not mapped, so that the figures include the core's read path.
TIFFHandle *openMemory(MemStream &m, const char *mode)
{
    m.allowMap = false;
    return m.open(mode, "bench.tif");
}

/* An HDR scene: six decades of luminance across, hue changing down.  The
 * luminance is a column factor times a row factor, each computed once, so
 * that making the rows costs little beside the encoder being measured. */
const std::vector<float> &columnLuminance()
{
    static std::vector<float> y = [] {
        std::vector<float> v(kSize);
        for (uint32_t x = 0; x < kSize; x++)
            v[x] = float(std::pow(10.0, -3.0 + 6.0 * x / kSize));
        return v;
    }();
    return y;
}

void sceneRow(uint32_t y, std::vector<float> &row)
{
    const std::vector<float> &columns = columnLuminance();
    const float rowFactor = 1.0f + 0.2f * std::sin(y * 0.01f), t = float(y) / kSize;
    const float red = 0.7f + 0.6f * t, blue = 1.3f - 0.6f * t;
    row.resize(size_t(kSize) * 3);
    for (uint32_t x = 0; x < kSize; x++) {
        float Y = columns[x] * rowFactor;
        row[3 * x] = Y * red;
        row[3 * x + 1] = Y;
        row[3 * x + 2] = Y * blue;
    }
}

/* The same scene as 16-bit triples (L16 code, u' and v' times 32768). */
void sceneRow48(uint32_t y, std::vector<int16_t> &row)
{
    const int16_t uq = int16_t(6000 + y / 4), vq = int16_t(16000 - y / 4);
    row.resize(size_t(kSize) * 3);
    for (uint32_t x = 0; x < kSize; x++) {
        row[3 * x] = int16_t(13000 + 5 * x / 4 + y % 64);
        row[3 * x + 1] = uq;
        row[3 * x + 2] = vq;
    }
}

/* Its luminance alone. */
void sceneRowY(uint32_t y, std::vector<float> &row)
{
    const std::vector<float> &columns = columnLuminance();
    const float rowFactor = 1.0f + 0.2f * std::sin(y * 0.01f);
    row.resize(kSize);
    for (uint32_t x = 0; x < kSize; x++)
        row[x] = columns[x] * rowFactor;
}

template <class T, void (*scene)(uint32_t, std::vector<T> &)>
bool writeImage(MemStream &m, int photometric, int format)
{
    m.bytes.clear();
    TIFFHandle *t = openMemory(m, "w");
    if (!t)
        return false;
    TIFFSetField(t, TAG_IMAGE_WIDTH, kSize);
    TIFFSetField(t, TAG_IMAGE_LENGTH, kSize);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, photometric == PHOTOMETRIC_LOGL ? 1 : 3);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, photometric);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_ORLO_LOG);
    TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, format);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, kRowsPerStrip);
    bool ok = true;
    std::vector<T> row;
    for (uint32_t y = 0; y < kSize && ok; y++) {
        scene(y, row);
        ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

bool writeImage(MemStream &m)
{
    return writeImage<float, sceneRow>(m, PHOTOMETRIC_LOGLUV, ORLO_LOG_DATA_FMT_FLOAT);
}

bool writeLuv48(MemStream &m)
{
    return writeImage<int16_t, sceneRow48>(m, PHOTOMETRIC_LOGLUV, ORLO_LOG_DATA_FMT_16BIT);
}

bool writeLogL(MemStream &m)
{
    return writeImage<float, sceneRowY>(m, PHOTOMETRIC_LOGL, ORLO_LOG_DATA_FMT_FLOAT);
}

const MemStream &encodedImage()
{
    static MemStream m;
    if (m.bytes.empty())
        writeImage(m);
    return m;
}

void decodeAs(benchmark::State &state, int format, size_t pixelBytes)
{
    MemStream m = encodedImage();
    std::vector<uint8_t> strip(size_t(kSize) * kRowsPerStrip * pixelBytes);
    for (auto _ : state) {
        TIFFHandle *t = openMemory(m, "r");
        TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, format);
        for (uint32_t s = 0; s < TIFFNumberOfStrips(t); s++)
            if (TIFFReadEncodedStrip(t, s, strip.data(), -1) < 0)
                state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(strip.data());
        TIFFClose(t);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_DecodeToXYZ(benchmark::State &state) { decodeAs(state, ORLO_LOG_DATA_FMT_FLOAT, 12); }
void BM_DecodeToRGB(benchmark::State &state) { decodeAs(state, ORLO_LOG_DATA_FMT_8BIT, 3); }

template <bool (*write)(MemStream &)> void encode(benchmark::State &state)
{
    MemStream m;
    for (auto _ : state)
        if (!write(m))
            state.SkipWithError("encode failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void BM_EncodeFromXYZ(benchmark::State &state) { encode<writeImage>(state); }

void BM_EncodeFromLuv48(benchmark::State &state) { encode<writeLuv48>(state); }
void BM_EncodeLogLFromY(benchmark::State &state) { encode<writeLogL>(state); }

}  // namespace

BENCHMARK(BM_DecodeToXYZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeToRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFromXYZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFromLuv48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLogLFromY)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

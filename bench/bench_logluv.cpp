// OrloLog (34676) speed: decoding a 4096 x 4096 LogLuv image to float XYZ
// and to 8-bit RGB, and encoding one from float XYZ, in pixels per second.
// The image lives in memory behind the client I/O procedures so that the
// figures are the codec's and the core's, not the disk's.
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

bool writeImage(MemStream &m)
{
    m.bytes.clear();
    TIFFHandle *t = openMemory(m, "w");
    if (!t)
        return false;
    TIFFSetField(t, TAG_IMAGE_WIDTH, kSize);
    TIFFSetField(t, TAG_IMAGE_LENGTH, kSize);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 3);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_LOGLUV);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_ORLO_LOG);
    TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, kRowsPerStrip);
    bool ok = true;
    std::vector<float> row;
    for (uint32_t y = 0; y < kSize && ok; y++) {
        sceneRow(y, row);
        ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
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

void BM_EncodeFromXYZ(benchmark::State &state)
{
    MemStream m;
    for (auto _ : state)
        if (!writeImage(m))
            state.SkipWithError("encode failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

}  // namespace

BENCHMARK(BM_DecodeToXYZ)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeToRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFromXYZ)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

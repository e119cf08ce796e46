// Rendering speed: a 4096 x 4096 image, uncompressed and memory-mapped, into
// an RGBA raster, for each common pixel layout; megapixels per second, with
// a memcpy of the raster's size in the same run for scale.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "rastkit.h"
#include "support/temp_dir.h"

namespace {

// Measures how quickly differently stored pixels become one RGBA raster. Each entry of the layout
// table is registered as its own benchmark before main starts; running it writes a matching file,
// opens that file for reading and times repeated renders into one reused raster. Writing, opening
// and deleting the file stay outside the timed loop. The render and memcpy benchmarks report the
// same megapixel counter, so their figures compare directly.
constexpr uint32_t kSize = 4096, kRows = 64;

struct Layout {
    const char *name;
    uint16_t bits, samples, photometric, planar;
    // The offset of one leaves 0 free to mean that no extra-samples tag is written; writeImage
    // subtracts it again.
    uint16_t extra;  // 0 or an ExtraSamples kind + 1
    bool ycbcr22;
};

/* Deterministic content: gradients with some texture. */
uint8_t value(uint32_t x, uint32_t y, uint32_t s)
{
    // The cast keeps the low eight bits. For x = 10, y = 2, s = 1 the sum is 20 + 6 + 8 = 34.
    return uint8_t((x * (s + 1) + y * 3 + (x ^ y)) & 0xff);
}

std::string writeImage(const Layout &l)
{
    static const TempDir dir("rastkit-bench");
    std::string path = dir.file(std::string(l.name) + ".tif");
    TIFFHandle *t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TAG_IMAGE_WIDTH, kSize);
    TIFFSetField(t, TAG_IMAGE_LENGTH, kSize);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, l.bits);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, l.samples);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, l.photometric);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, l.planar);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, kRows);
    if (l.extra) {
        uint16_t kind = uint16_t(l.extra - 1);
        TIFFSetField(t, TAG_EXTRA_SAMPLES, 1, &kind);
    }
    if (l.ycbcr22)
        TIFFSetField(t, TAG_YCBCR_SUBSAMPLING, 2, 2);
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map(256);
        // Scales 8-bit to 16-bit range exactly: 255 * 257 = 65535. Using one map for all three
        // channels gives a grey ramp.
        for (int i = 0; i < 256; i++)
            map[i] = uint16_t(i * 257);
        TIFFSetField(t, TAG_COLOR_MAP, map.data(), map.data(), map.data());
    }
    // Must follow the tags above, since the strip size depends on them.
    int32_t stripSize = TIFFStripSize(t);
    std::vector<uint8_t> strip(static_cast<size_t>(stripSize));
    // 4096 rows divide evenly by 64, so every strip is full and one size serves them all.
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); s++) {
        for (int32_t i = 0; i < stripSize; i++)
            strip[size_t(i)] = value(uint32_t(i) % 4093, s, uint32_t(i) % 3);
        TIFFWriteEncodedStrip(t, s, strip.data(), stripSize);
    }
    TIFFClose(t);
    return path;
}

void render(benchmark::State &state, const Layout &l)
{
    std::string path = writeImage(l);
    std::vector<uint32_t> raster(size_t(kSize) * kSize);
    TIFFHandle *t = TIFFOpen(path.c_str(), "r");
    for (auto _ : state) {
        if (!TIFFReadRGBAImage(t, kSize, kSize, raster.data(), 1))
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(raster.data());
    }
    TIFFClose(t);
    unlink(path.c_str());
    // One iteration counts as about 16.78 megapixels; kIsRate divides the total by the measured
    // time.
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(state.iterations()) * kSize * kSize / 1e6, benchmark::Counter::kIsRate);
}

const Layout kLayouts[] = {
    {"rgb8", 8, 3, PHOTOMETRIC_RGB, PLANAR_CONFIGURATION_CONTIG, 0, false},
    {"rgba8-unassoc", 8, 4, PHOTOMETRIC_RGB, PLANAR_CONFIGURATION_CONTIG,
     EXTRA_SAMPLES_UNASSOC_ALPHA + 1, false},
    {"palette8", 8, 1, PHOTOMETRIC_PALETTE, PLANAR_CONFIGURATION_CONTIG, 0, false},
    {"grey8", 8, 1, PHOTOMETRIC_MIN_IS_BLACK, PLANAR_CONFIGURATION_CONTIG, 0, false},
    {"bilevel", 1, 1, PHOTOMETRIC_MIN_IS_WHITE, PLANAR_CONFIGURATION_CONTIG, 0, false},
    {"ycbcr22", 8, 3, PHOTOMETRIC_YCBCR, PLANAR_CONFIGURATION_CONTIG, 0, true},
    {"rgb16", 16, 3, PHOTOMETRIC_RGB, PLANAR_CONFIGURATION_CONTIG, 0, false},
    {"rgb8-separate", 8, 3, PHOTOMETRIC_RGB, PLANAR_CONFIGURATION_SEPARATE, 0, false},
};

void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint32_t> a(size_t(kSize) * kSize, 1), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(
        double(state.iterations()) * kSize * kSize / 1e6, benchmark::Counter::kIsRate);
}

int registerAll()
{
    // Capturing by reference works because l refers to an element of the static table, which
    // outlives the registration loop.
    for (const Layout &l : kLayouts)
        benchmark::RegisterBenchmark((std::string("BM_Render/") + l.name).c_str(),
                                     [&l](benchmark::State &s) { render(s, l); })
            ->Unit(benchmark::kMillisecond);
    return 0;
}
const int registered = registerAll();

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

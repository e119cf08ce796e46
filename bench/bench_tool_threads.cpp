// The rastkit tool's --threads: copy of an 8192 x 8192 RGB page to LZW with
// the predictor, and of a 100-page Group 4 file re-encoded with Group 4 in
// strips of half the height, at 1, 2, 4 and 8 threads.  Each run starts the
// built tool as a user would; the speed-up is the ratio of the wall times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "rastkit.h"

namespace {

// Times whole runs of the command-line tool, launched through the shell, at several thread counts.
// The two input files are built on first use and their paths kept in function-local statics, so
// later runs at other thread counts reuse them. Each run writes the same output path, which is
// removed once its timing loop ends; main deletes the inputs after all benchmarks have finished.
std::string tempPath(const char *what)
{
    // The process id keeps two benchmark processes running at once from sharing files.
    return "/tmp/rastkit-bench-tool-" + std::string(what) + "-" + std::to_string(getpid()) + ".tif";
}

void layout(TIFFHandle *t, uint32_t w, uint32_t h, int bits, int samples, int photometric,
            uint32_t rows)
{
    TIFFSetField(t, TAG_IMAGE_WIDTH, w);
    TIFFSetField(t, TAG_IMAGE_LENGTH, h);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, bits);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, samples);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, photometric);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, rows);
}

/* A photo-like RGB page: smooth ramps with some texture, uncompressed. */
const std::string &rgbPage()
{
    static const std::string path = [] {
        std::string p = tempPath("rgb");
        const uint32_t size = 8192, rows = 64;
        TIFFHandle *t = TIFFOpen(p.c_str(), "w");
        layout(t, size, size, 8, 3, PHOTOMETRIC_RGB, rows);
        std::vector<uint8_t> strip(size_t(size) * 3 * rows);
        for (uint32_t s = 0; s < size / rows; s++) {
            for (uint32_t r = 0; r < rows; r++)
                for (uint32_t x = 0; x < size; x++) {
                    uint32_t y = s * rows + r;
                    uint8_t *px = &strip[(size_t(r) * size + x) * 3];
                    // 8192 >> 5 is 256, so the red and green ramps each cover 0 to 255 once
                    // without wrapping.
                    px[0] = uint8_t(x >> 5);
                    px[1] = uint8_t(y >> 5);
                    px[2] = uint8_t(((x ^ y) >> 3) + ((x * 7 + y * 13) % 5));
                }
            TIFFWriteEncodedStrip(t, s, strip.data(), int32_t(strip.size()));
        }
        TIFFClose(t);
        return p;
    }();
    return path;
}

/* 100 text-like bilevel pages, Group 4, in strips of 256 rows. */
const std::string &faxPages()
{
    static const std::string path = [] {
        std::string p = tempPath("g4");
        const uint32_t w = 1728, h = 2200;
        TIFFHandle *t = TIFFOpen(p.c_str(), "w");
        std::vector<uint8_t> page(size_t(w / 8) * h);
        for (int n = 0; n < 100; n++) {
            // Repeated for each page, because TIFFWriteDirectory ends the current directory and
            // the next one needs its own tags.
            layout(t, w, h, 1, 1, PHOTOMETRIC_MIN_IS_WHITE, 256);
            TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_CCITT_FAX4);
            // Each 40-row band has 24 inked rows and 16 blank ones; within inked rows five of
            // every seven bytes get a pattern. Adding n shifts the gaps from page to page.
            for (uint32_t y = 0; y < h; y++)
                for (uint32_t x = 0; x < w / 8; x++)
                    page[size_t(y) * (w / 8) + x] = (y % 40 < 24 && (x * 3 + y / 40 + n) % 7 > 1)
                        ? uint8_t(0x3c ^ (x * y >> 4))
                        : 0;
            for (uint32_t s = 0; s * 256 < h; s++) {
                // 2200 rows make eight strips of 256 and a last one of 152, so the last write
                // stops at the end of the page buffer.
                uint32_t rows = std::min<uint32_t>(256, h - s * 256);
                TIFFWriteEncodedStrip(t, s, &page[size_t(s) * 256 * (w / 8)],
                                      int32_t(rows * (w / 8)));
            }
            TIFFWriteDirectory(t);
        }
        TIFFClose(t);
        return p;
    }();
    return path;
}

void runTool(benchmark::State &state, const std::string &in, const char *options)
{
    std::string out = tempPath("out");
    std::string cmd = std::string(RASTKIT_TOOL) + " copy " + in + " " + out + " " + options +
        " --threads " + std::to_string(state.range(0));
    // The timed part covers process start and file access as well as coding.
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("the tool failed");
    unlink(out.c_str());
}

void BM_CopyRgbToLzwPredictor(benchmark::State &state)
{
    runTool(state, rgbPage(), "--compression lzw:predictor");
    // The 64-bit operand comes first so that the product cannot overflow int: eleven iterations
    // already pass 2^31 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * 8192 * 8192 * 3);
}

void BM_CopyGroup4Pages(benchmark::State &state)
{
    runTool(state, faxPages(), "--compression g4 --rows-per-strip 128");
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}

// Wall time is needed because the work happens in a child process, whose CPU time this process's
// own clock does not count.
BENCHMARK(BM_CopyRgbToLzwPredictor)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CopyGroup4Pages)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    unlink(rgbPage().c_str());
    unlink(faxPages().c_str());
    return 0;
}

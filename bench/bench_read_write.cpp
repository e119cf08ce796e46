// Uncompressed image data: reading a mapped file by strip, by scanline and
// by tile into a reused buffer, and writing by strip, in bytes per second;
// beside them a plain memcpy and a plain write() loop of the same bytes at
// the same offsets (and one at page-aligned offsets, for the kernel's part).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "rastkit.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t kSize = 4096, kSamples = 3, kRows = 16, kTile = 256;
constexpr size_t kImageBytes = size_t(kSize) * kSize * kSamples;

std::string tempPath(const char *what)
{
    static const TempDir dir("rastkit-bench");
    return dir.file(std::string(what) + ".tif");
}

void setLayout(TIFFHandle *t, bool tiled)
{
    TIFFSetField(t, TAG_IMAGE_WIDTH, kSize);
    TIFFSetField(t, TAG_IMAGE_LENGTH, kSize);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, kSamples);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    if (tiled) {
        TIFFSetField(t, TAG_TILE_WIDTH, kTile);
        TIFFSetField(t, TAG_TILE_LENGTH, kTile);
    } else {
        TIFFSetField(t, TAG_ROWS_PER_STRIP, kRows);
    }
}

/* Writes the image by strip (or tile); false on any failure. */
bool writeImage(const std::string &path, bool tiled, std::vector<uint8_t> &unit)
{
    TIFFHandle *t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    setLayout(t, tiled);
    uint32_t n = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    int32_t size = tiled ? TIFFTileSize(t) : TIFFStripSize(t);
    unit.resize(size_t(size));
    bool ok = true;
    for (uint32_t i = 0; i < n && ok; i++) {
        for (size_t k = 0; k < unit.size(); k += 61)
            unit[k] = uint8_t(i + k);
        ok = (tiled ? TIFFWriteEncodedTile(t, i, unit.data(), size)
                    : TIFFWriteEncodedStrip(t, i, unit.data(), size)) == size;
    }
    TIFFClose(t);
    return ok;
}

struct File {
    std::string path;
    explicit File(bool tiled) : path(tempPath(tiled ? "tiles" : "strips"))
    {
        std::vector<uint8_t> unit;
        writeImage(path, tiled, unit);
    }
    ~File() { unlink(path.c_str()); }
};

void bytesPerSecond(benchmark::State &state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBytes));
}

void BM_ReadStrips(benchmark::State &state)
{
    File f(false);
    TIFFHandle *t = TIFFOpen(f.path.c_str(), "r");
    std::vector<uint8_t> buf(size_t(TIFFStripSize(t)));
    for (auto _ : state)
        for (uint32_t s = 0; s < TIFFNumberOfStrips(t); s++) {
            TIFFReadEncodedStrip(t, s, buf.data(), -1);
            benchmark::DoNotOptimize(buf.data());
        }
    TIFFClose(t);
    bytesPerSecond(state);
}

void BM_ReadScanlines(benchmark::State &state)
{
    File f(false);
    TIFFHandle *t = TIFFOpen(f.path.c_str(), "r");
    std::vector<uint8_t> buf(size_t(TIFFScanlineSize(t)));
    for (auto _ : state)
        for (uint32_t y = 0; y < kSize; y++) {
            TIFFReadScanline(t, buf.data(), y, 0);
            benchmark::DoNotOptimize(buf.data());
        }
    TIFFClose(t);
    bytesPerSecond(state);
}

void BM_ReadTiles(benchmark::State &state)
{
    File f(true);
    TIFFHandle *t = TIFFOpen(f.path.c_str(), "r");
    std::vector<uint8_t> buf(size_t(TIFFTileSize(t)));
    for (auto _ : state)
        for (uint32_t i = 0; i < TIFFNumberOfTiles(t); i++) {
            TIFFReadEncodedTile(t, i, buf.data(), -1);
            benchmark::DoNotOptimize(buf.data());
        }
    TIFFClose(t);
    bytesPerSecond(state);
}

void BM_WriteStrips(benchmark::State &state)
{
    std::string path = tempPath("write");
    std::vector<uint8_t> unit;
    for (auto _ : state)
        if (!writeImage(path, false, unit))
            state.SkipWithError("write failed");
    unlink(path.c_str());
    bytesPerSecond(state);
}

/* The same bytes copied strip by strip into one reused strip buffer, as
 * the strip reader delivers them. */
void BM_MemcpyByStrip(benchmark::State &state)
{
    size_t stripBytes = size_t(kSize) * kSamples * kRows;
    std::vector<uint8_t> from(kImageBytes, 7), to(stripBytes);
    for (auto _ : state)
        for (size_t at = 0; at < kImageBytes; at += stripBytes) {
            memcpy(to.data(), from.data() + at, stripBytes);
            benchmark::DoNotOptimize(to.data());
        }
    bytesPerSecond(state);
}

/* A plain write() loop of the strips, starting at `head`: 8 puts them at
 * the offsets of the file the library writes (behind its 8-byte header),
 * 0 at page-aligned offsets, which the kernel copies faster. */
void plainWriteLoop(benchmark::State &state, size_t head)
{
    std::string path = tempPath("plain");
    size_t stripBytes = size_t(kSize) * kSamples * kRows;
    std::vector<uint8_t> strip(stripBytes, 9);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (head && write(fd, strip.data(), head) != ssize_t(head))
            state.SkipWithError("write");
        for (size_t done = 0; done < kImageBytes; done += stripBytes)
            if (write(fd, strip.data(), stripBytes) != ssize_t(stripBytes))
                state.SkipWithError("write");
        close(fd);
    }
    unlink(path.c_str());
    bytesPerSecond(state);
}

void BM_PlainWriteLoop(benchmark::State &state) { plainWriteLoop(state, 8); }
void BM_PlainWriteLoopAligned(benchmark::State &state) { plainWriteLoop(state, 0); }

}  // namespace

BENCHMARK(BM_ReadStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScanlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyByStrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteLoopAligned)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// PackBits decode and encode speed on realistic image strips, reported as
// decoded bytes per second, beside a plain memcpy of the same bytes.
//
// Two kinds of content: a "document" strip (mostly white paper, dark text
// strokes, a few flat colour panels: long runs) and a "photo" strip (smooth
// gradients with sensor noise: short runs and long literals).  The codec
// slots run on a handle without a file, with a raw buffer large enough that
// no flush happens, so the figures are the codec's own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/blank_handle.h"

namespace {

constexpr uint32_t kWidth = 4096, kRows = 64, kSamples = 3;
constexpr size_t kStripBytes = size_t(kWidth) * kRows * kSamples;

std::vector<uint8_t> makeStrip(bool photo)
{
    std::vector<uint8_t> strip(kStripBytes);
    std::mt19937 rng(1234);
    for (uint32_t y = 0; y < kRows; y++) {
        uint8_t *row = &strip[size_t(y) * kWidth * kSamples];
        for (uint32_t x = 0; x < kWidth; x++) {
            uint8_t rgb[3];
            if (photo) {
                int noise = int(rng() % 7) - 3;
                rgb[0] = uint8_t((x / 16 + y + noise) & 0xFF);
                rgb[1] = uint8_t((x / 24 + 2 * y + noise) & 0xFF);
                rgb[2] = uint8_t((200 - x / 32 + noise) & 0xFF);
            } else {
                bool panel = (x / 512) % 3 == 1;
                bool stroke = !panel && (rng() % 40 == 0 || (x % 97 < 3 && y % 11 < 7));
                uint8_t v = stroke ? 20 : 250;
                rgb[0] = panel ? 40 : v;
                rgb[1] = panel ? 90 : v;
                rgb[2] = panel ? 160 : v;
            }
            memcpy(row + x * kSamples, rgb, kSamples);
        }
    }
    return strip;
}

void setUpStrip(BlankHandle &h)
{
    h.setPixels(kWidth, kRows, 8, kSamples);
    TIFFInitPackBits(h.get(), COMPRESSION_PACKBITS);
}

std::vector<uint8_t> encodeStrip(BlankHandle &h, std::vector<uint8_t> &strip,
                                 std::vector<uint8_t> &raw)
{
    h.setRawOutput(raw.data(), int32_t(raw.size()));
    h->preEncode(h.get(), 0);
    h->encodeStrip(h.get(), strip.data(), int32_t(strip.size()), 0);
    h->postEncode(h.get());
    return std::vector<uint8_t>(raw.begin(), raw.begin() + h->rawCount);
}

void BM_PackBitsEncode(benchmark::State &state)
{
    std::vector<uint8_t> strip = makeStrip(state.range(0) != 0);
    std::vector<uint8_t> raw(kStripBytes * 2);
    BlankHandle h;
    setUpStrip(h);
    size_t encoded = 0;
    for (auto _ : state) {
        encoded = encodeStrip(h, strip, raw).size();
        benchmark::DoNotOptimize(raw.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes));
    state.counters["ratio"] = double(kStripBytes) / double(encoded);
}

void BM_PackBitsDecode(benchmark::State &state)
{
    std::vector<uint8_t> strip = makeStrip(state.range(0) != 0);
    std::vector<uint8_t> raw(kStripBytes * 2), out(kStripBytes);
    BlankHandle h;
    setUpStrip(h);
    std::vector<uint8_t> encoded = encodeStrip(h, strip, raw);
    for (auto _ : state) {
        h.setRawInput(encoded.data(), int32_t(encoded.size()));
        if (h->decodeStrip(h.get(), out.data(), int32_t(out.size()), 0) != 1)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != strip)
        state.SkipWithError("decoded strip differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes));
}

void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint8_t> strip = makeStrip(false), out(kStripBytes);
    for (auto _ : state) {
        memcpy(out.data(), strip.data(), kStripBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStripBytes));
}

}  // namespace

BENCHMARK(BM_PackBitsDecode)->ArgName("photo")->Arg(0)->Arg(1);
BENCHMARK(BM_PackBitsEncode)->ArgName("photo")->Arg(0)->Arg(1);
BENCHMARK(BM_Memcpy);
BENCHMARK_MAIN();

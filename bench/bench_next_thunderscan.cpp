// NeXT and ThunderScan decode speed on strips made of every code kind,
// reported as decoded bytes per second beside a plain memcpy of the same
// size.  The codec slots run on a handle without a file.
//
// NeXT: 4096-pixel rows, a quarter literal rows, a quarter literal spans,
// half run-coded rows (runs of 1 to 63 pixels).  ThunderScan: 4096-pixel
// rows of runs, 2-bit and 3-bit deltas and raw values in equal parts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/blank_handle.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 4096, kRows = 1024;

Bytes nextStrip()
{
    std::mt19937 rng(7);
    const uint32_t rowBytes = kWidth / 4;
    Bytes raw;
    for (uint32_t r = 0; r < kRows; r++) {
        switch (r % 4) {
        case 0:  // literal row
            raw.push_back(0x00);
            for (uint32_t i = 0; i < rowBytes; i++)
                raw.push_back(uint8_t(rng()));
            break;
        case 1: {  // literal span over a white row
            const uint32_t offset = rng() % 256, length = 256 + rng() % 512;
            raw.insert(raw.end(),
                       {0x40, uint8_t(offset >> 8), uint8_t(offset), uint8_t(length >> 8),
                        uint8_t(length)});
            for (uint32_t i = 0; i < length; i++)
                raw.push_back(uint8_t(rng()));
            break;
        }
        default:  // runs
            for (uint32_t done = 0; done < kWidth;) {
                const uint32_t count = 1 + rng() % 63;
                raw.push_back(uint8_t((rng() % 4) << 6 | count));
                done += count;
            }
        }
    }
    return raw;
}

Bytes thunderStrip()
{
    std::mt19937 rng(8);
    Bytes raw;
    for (uint32_t r = 0; r < kRows; r++) {
        uint32_t done = 0;
        raw.push_back(uint8_t(0xC0 | (rng() & 0xF)));  // raw first pixel
        done++;
        while (done < kWidth) {
            const uint32_t left = kWidth - done;
            switch (rng() % 4) {
            case 0: {  // run
                const uint32_t count = 1 + rng() % std::min<uint32_t>(63, left);
                raw.push_back(uint8_t(count));
                done += count;
                break;
            }
            case 1:  // three 2-bit deltas (no skips)
                if (left >= 3) {
                    raw.push_back(uint8_t(0x40 | 0x11));
                    done += 3;
                    break;
                }
                [[fallthrough]];
            case 2:  // one or two 3-bit deltas
                if (left >= 2) {
                    raw.push_back(uint8_t(0x80 | 0x0F));  // +1, -1
                    done += 2;
                    break;
                }
                [[fallthrough]];
            default:
                raw.push_back(uint8_t(0xC0 | (rng() & 0xF)));
                done++;
            }
        }
    }
    return raw;
}

void runDecoder(benchmark::State &state, CodecInitMethod init, uint16_t bits, const Bytes &raw)
{
    BlankHandle h;
    init(h.get(), 0);
    h.dir().imageWidth = kWidth;
    h.dir().bitsPerSample = bits;
    h->scanlineSize = TIFFScanlineSize(h.get());
    const int32_t size = h->scanlineSize * int32_t(kRows);
    Bytes in = raw;
    Bytes out(static_cast<size_t>(size));
    h->setupDecode(h.get());
    for (auto _ : state) {
        h.setRawInput(in.data(), int32_t(in.size()));
        if (h->decodeStrip(h.get(), out.data(), size, 0) != 1)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_NeXTDecode(benchmark::State &state) { runDecoder(state, TIFFInitNeXT, 2, nextStrip()); }

void BM_ThunderScanDecode(benchmark::State &state)
{
    runDecoder(state, TIFFInitThunderScan, 4, thunderStrip());
}

void BM_Memcpy(benchmark::State &state)
{
    const size_t size = size_t(state.range(0));
    Bytes in(size, 1), out(size);
    for (auto _ : state) {
        memcpy(out.data(), in.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(kWidth / 4 * kRows)->Arg(kWidth / 2 * kRows);
BENCHMARK(BM_NeXTDecode);
BENCHMARK(BM_ThunderScanDecode);

BENCHMARK_MAIN();

// Byte swapping and bit reversal over a strip-sized buffer (256 KiB), in
// bytes per second, beside a plain memcpy of the same bytes: these run over
// whole strips of 16-, 32- and 64-bit samples and of fill-order-reversed
// raw data, so they should stay within a small factor of memory speed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/handle.h"

namespace {

constexpr size_t kBytes = 256 * 1024;

std::vector<uint8_t> makeBuffer()
{
    std::vector<uint8_t> b(kBytes + 8);
    for (size_t i = 0; i < b.size(); i++)
        b[i] = uint8_t(i * 131 + 7);
    return b;
}

template <void (*Swab)(TIFFHandle *, uint8_t *, int32_t)>
void BM_PostDecodeSwab(benchmark::State &state)
{
    std::vector<uint8_t> b = makeBuffer();
    for (auto _ : state) {
        Swab(nullptr, b.data(), int32_t(kBytes));
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_ReverseBits(benchmark::State &state)
{
    std::vector<uint8_t> b = makeBuffer();
    for (auto _ : state) {
        TIFFReverseBits(b.data(), uint32_t(kBytes));
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint8_t> src = makeBuffer(), dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_PostDecodeSwab, _TIFFSwab16BitData);
BENCHMARK_TEMPLATE(BM_PostDecodeSwab, _TIFFSwab24BitData);
BENCHMARK_TEMPLATE(BM_PostDecodeSwab, _TIFFSwab32BitData);
BENCHMARK_TEMPLATE(BM_PostDecodeSwab, _TIFFSwab64BitData);
BENCHMARK(BM_ReverseBits);
BENCHMARK(BM_Memcpy);
BENCHMARK_MAIN();

// The predictor's row routines alone: horizontal differencing of 8-, 16-
// and 32-bit samples with 1 to 4 samples per pixel, and the floating-point
// predictor, applied (differencing, as the writer does) and undone
// (accumulating, as the reader does) row by row over 16 rows of 4096
// pixels, a buffer that stays in the cache; bytes per second, beside a
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/lzw/predictor.h"
#include "tests/support/blank_handle.h"

namespace {

constexpr uint32_t kWidth = 4096, kRows = 16;

struct Setting {
    int predictor;
    uint16_t bits, samples;
    std::string name() const
    {
        return std::string(predictor == PREDICTOR_HORIZONTAL ? "horizontal" : "float") + "/" +
            std::to_string(bits) + "bit/" + std::to_string(samples) + "spp";
    }
    size_t rowBytes() const { return size_t(kWidth) * samples * bits / 8; }
};

/* An LZW handle without a file whose predictor is set up both ways. */
class Predictor {
  public:
    explicit Predictor(const Setting &s)
    {
        h_.setPixels(kWidth, kRows, s.bits, s.samples);
        DirValues &d = h_.dir();
        d.sampleFormat =
            s.predictor == PREDICTOR_FLOATING_POINT ? SAMPLE_FORMAT_IEEEFP : SAMPLE_FORMAT_UINT;
        d.rowsPerStrip = kRows;
        h_->scanlineSize = TIFFScanlineSize(h_.get());
        TIFFInitLZW(h_.get(), COMPRESSION_LZW);
        TIFFSetField(h_.get(), TAG_PREDICTOR, s.predictor);
        // The routines take at most a row of the state's size at a time.
        ok_ = h_->setupDecode(h_.get()) && h_->setupEncode(h_.get()) &&
            size_t(predictorState(h_.get())->rowSize) == s.rowBytes();
    }
    bool ok() const { return ok_; }
    void run(PredictorRowMethod routine, std::vector<uint8_t> &buf, size_t rowBytes)
    {
        for (size_t at = 0; at < buf.size(); at += rowBytes)
            routine(h_.get(), buf.data() + at, int32_t(rowBytes));
    }
    PredictorRowMethod accumulate() const { return predictorState(h_.get())->decodeAccum; }
    PredictorRowMethod difference() const { return predictorState(h_.get())->encodeDiff; }

  private:
    BlankHandle h_;
    bool ok_;
};

std::vector<uint8_t> noise(size_t bytes)
{
    std::vector<uint8_t> buf(bytes);
    std::mt19937 rng(7);
    for (uint8_t &b : buf)
        b = uint8_t(rng());
    return buf;
}

void measure(benchmark::State &state, const Setting &s, bool undo)
{
    Predictor p(s);
    if (!p.ok()) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<uint8_t> buf = noise(s.rowBytes() * kRows);
    PredictorRowMethod routine = undo ? p.accumulate() : p.difference();
    for (auto _ : state) {
        p.run(routine, buf, s.rowBytes());
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

void BM_Memcpy(benchmark::State &state)
{
    std::vector<uint8_t> a = noise(size_t(kWidth) * kRows * 4), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}

std::vector<Setting> settings()
{
    std::vector<Setting> all;
    for (uint16_t bits : {8, 16, 32})
        for (uint16_t samples = 1; samples <= 4; samples++)
            all.push_back({PREDICTOR_HORIZONTAL, bits, samples});
    for (uint16_t bits : {16, 32, 64})
        all.push_back({PREDICTOR_FLOATING_POINT, bits, 1});
    all.push_back({PREDICTOR_FLOATING_POINT, 32, 3});
    return all;
}

int registerAll()
{
    for (const Setting &s : settings())
        for (bool undo : {false, true})
            benchmark::RegisterBenchmark(((undo ? "BM_Undo/" : "BM_Apply/") + s.name()).c_str(),
                                         [s, undo](benchmark::State &st) { measure(st, s, undo); });
    return 0;
}
const int registered = registerAll();

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK_MAIN();

// Fax decode and encode speed on an A4 page at 300 dpi (2480 x 3508 pixels,
// about 1 MB packed) laid out like a typed letter: lines of glyphs made of
// strokes, words and margins, compressing about 12 times with Group 4.
// Group 4, Group 3 2-D (K = 4), Group 3 1-D (encoding) and RLE run on a
// handle without a file, the page as one strip and a raw buffer large
// enough that no flush happens, so the figures are the codec's own; a copy
// of the page gives the scale.  Reported: pages per second and packed
// (decoded) bytes per second; the coded size is shown as a counter.  A
// second set decodes 1 to 64 pages, to show that the cost stays linear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "support/blank_handle.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 2480, kHeight = 3508, kRowBytes = (kWidth + 7) / 8;

void setPixel(Bytes &page, uint32_t x, uint32_t y)
{
    if (x < kWidth && y < kHeight)
        page[size_t(y) * kRowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
}

/* A glyph: a few strokes three pixels thick in a 22 x 32 cell. */
struct Glyph {
    std::vector<std::pair<int, int>> pixels;
};

Glyph makeGlyph(std::mt19937 &rng)
{
    Glyph g;
    const int strokes = 3 + int(rng() % 3);
    for (int s = 0; s < strokes; s++) {
        const int x0 = int(rng() % 18), y0 = int(rng() % 28), x1 = int(rng() % 18),
                  y1 = int(rng() % 28);
        const int steps = 40;
        for (int i = 0; i <= steps; i++) {
            const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            for (int dy = 0; dy < 3; dy++)
                for (int dx = 0; dx < 3; dx++)
                    g.pixels.push_back({x + dx, y + dy});
        }
    }
    return g;
}

Bytes makePage()
{
    Bytes page(size_t(kRowBytes) * kHeight, 0);
    std::mt19937 rng(2480);
    std::vector<Glyph> glyphs;
    for (int i = 0; i < 60; i++)
        glyphs.push_back(makeGlyph(rng));
    for (uint32_t line = 300; line + 40 < kHeight - 300; line += 44) {
        if (rng() % 9 == 0)
            continue;  // paragraph gap
        const uint32_t end = kWidth - 250 - (rng() % 4 == 0 ? rng() % 900 : 0);
        for (uint32_t x = 250; x + 22 < end;) {
            for (int letters = 3 + int(rng() % 6); letters > 0 && x + 22 < end; letters--, x += 24)
                for (const auto &p : glyphs[rng() % glyphs.size()].pixels)
                    setPixel(page, x + p.first, line + p.second);
            x += 24;  // space
        }
    }
    return page;
}

const Bytes &page()
{
    static const Bytes p = makePage();
    return p;
}

/* A fax codec on a blank handle with the page's directory. */
class FaxCodec {
  public:
    FaxCodec(uint16_t scheme, uint32_t options)
    {
        TIFFSetField(h_, TAG_IMAGE_WIDTH, kWidth);
        TIFFSetField(h_, TAG_IMAGE_LENGTH, kHeight);
        TIFFSetField(h_, TAG_BITS_PER_SAMPLE, 1);
        TIFFSetField(h_, TAG_ROWS_PER_STRIP, kHeight);
        TIFFSetField(h_, TAG_Y_RESOLUTION, 300.0);
        TIFFSetField(h_, TAG_COMPRESSION, scheme);
        if (options)
            TIFFSetField(h_, TAG_GROUP3_OPTIONS, options);
        ok_ = h_->setupEncode(h_) != 0;
        coded_ = encode();
    }

    bool ok() const { return ok_; }
    size_t codedSize() const { return coded_.size(); }

    Bytes encode()
    {
        Bytes out(page().size() * 2);
        h_->rawData = h_->rawCursor = out.data();
        h_->rawDataSize = int32_t(out.size());
        h_->rawCount = 0;
        Bytes rows = page();
        ok_ &= h_->preEncode(h_, 0) == 1;
        ok_ &= h_->encodeStrip(h_, rows.data(), int32_t(rows.size()), 0) == 1;
        ok_ &= h_->postEncode(h_) == 1;
        out.resize(size_t(h_->rawCount));
        return out;
    }

    /* Encodes from `rows` (a copy of the page) into `out`; the buffers are reused. */
    bool encodeInto(Bytes &rows, Bytes &out)
    {
        h_->rawData = h_->rawCursor = out.data();
        h_->rawDataSize = int32_t(out.size());
        h_->rawCount = 0;
        return h_->preEncode(h_, 0) == 1 &&
            h_->encodeStrip(h_, rows.data(), int32_t(rows.size()), 0) == 1 &&
            h_->postEncode(h_) == 1;
    }

    bool decodeInto(Bytes &out) { return decodeInto(out.data(), out.size()); }
    bool decodeInto(uint8_t *out, size_t size)
    {
        h_->rawData = h_->rawCursor = coded_.data();
        h_->rawDataSize = h_->rawCount = int32_t(coded_.size());
        return h_->preDecode(h_, 0) == 1 && h_->decodeStrip(h_, out, int32_t(size), 0) == 1;
    }

  private:
    BlankHandle blank_;
    TIFFHandle *const h_ = blank_.get();
    Bytes coded_;
    bool ok_ = false;
};

void report(benchmark::State &state, const FaxCodec &codec)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["coded_KB"] = double(codec.codedSize()) / 1024.0;
    state.counters["ratio"] = double(page().size()) / double(codec.codedSize());
}

void BM_FaxDecode(benchmark::State &state, uint16_t scheme, uint32_t options)
{
    FaxCodec codec(scheme, options);
    Bytes out(page().size());
    bool ok = codec.ok();
    for (auto _ : state) {
        ok &= codec.decodeInto(out);
        benchmark::DoNotOptimize(out.data());
    }
    if (!ok || out != page())
        state.SkipWithError("decoded page differs");
    report(state, codec);
}

void BM_FaxEncode(benchmark::State &state, uint16_t scheme, uint32_t options)
{
    FaxCodec codec(scheme, options);
    Bytes rows = page(), out(page().size() * 2);
    bool ok = codec.ok();
    for (auto _ : state) {
        ok &= codec.encodeInto(rows, out);
        benchmark::DoNotOptimize(out.data());
    }
    if (!ok)
        state.SkipWithError("encoding failed");
    report(state, codec);
}

// Copying the page, for scale: the fastest any pass over its bytes can be.
void BM_FaxPageCopy(benchmark::State &state)
{
    Bytes out(page().size());
    for (auto _ : state) {
        memcpy(out.data(), page().data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
}

/* The page's rows as the decoders hand them to the fill routine: run
 * lengths alternating white and black from white (a zero white run where a
 * row starts black), each row followed by a spare entry for the padding
 * run an odd count gets. */
struct PageRuns {
    std::vector<uint32_t> runs;
    std::vector<size_t> starts; /* row y's runs are [starts[y], starts[y + 1] - 1) */
};

PageRuns makePageRuns()
{
    PageRuns p;
    for (uint32_t y = 0; y < kHeight; y++) {
        p.starts.push_back(p.runs.size());
        const uint8_t *row = &page()[size_t(y) * kRowBytes];
        uint32_t x = 0;
        for (int colour = 0; x < kWidth; colour ^= 1) {
            const uint32_t start = x;
            while (x < kWidth && ((row[x / 8] >> (7 - x % 8)) & 1) == colour)
                x++;
            p.runs.push_back(x - start);
        }
        p.runs.push_back(0);
    }
    p.starts.push_back(p.runs.size());
    return p;
}

// The fill routine alone, painting the page from its rows' runs.
void BM_FaxFill(benchmark::State &state)
{
    PageRuns p = makePageRuns();
    Bytes out(page().size());
    for (auto _ : state) {
        for (uint32_t y = 0; y < kHeight; y++)
            _TIFFFax3fillruns(&out[size_t(y) * kRowBytes], &p.runs[p.starts[y]],
                              &p.runs[p.starts[y + 1] - 1], kWidth);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != page())
        state.SkipWithError("filled page differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().size()));
}

// Group 4 decoding of 1 to 64 pages into one buffer, a strip each: the cost
// per page should not grow with the document.
void BM_FaxDecodePages(benchmark::State &state)
{
    FaxCodec codec(COMPRESSION_CCITT_FAX4, 0);
    const size_t pages = size_t(state.range(0)), pageBytes = page().size();
    Bytes out(pages * pageBytes);
    bool ok = codec.ok();
    for (auto _ : state) {
        for (size_t p = 0; p < pages; p++)
            ok &= codec.decodeInto(&out[p * pageBytes], pageBytes);
        benchmark::DoNotOptimize(out.data());
    }
    if (!ok || !std::equal(page().begin(), page().end(), out.end() - long(pageBytes)))
        state.SkipWithError("decoded page differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

BENCHMARK(BM_FaxDecodePages)
    ->ArgName("pages")
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_FaxDecode, group4, COMPRESSION_CCITT_FAX4, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FaxDecode, group3_2d, COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FaxDecode, rle, COMPRESSION_CCITT_RLE, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FaxEncode, group4, COMPRESSION_CCITT_FAX4, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FaxEncode, group3_2d, COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FaxEncode, group3_1d, COMPRESSION_CCITT_FAX3, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FaxEncode, rle, COMPRESSION_CCITT_RLE, 0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxPageCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

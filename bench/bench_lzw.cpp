// LZW decode and encode speed, with and without the horizontal predictor,
// on a 4096 x 4096 8-bit RGB image made like a photograph (smooth shading,
// areas of fine texture, sensor noise) and on a 16-bit grey image of the
// same kind, reported as decoded bytes per second beside a plain memcpy of
// the decoded size.  The codec slots run strip by strip (16 rows) on a
// handle without a file, with a raw buffer large enough that no flush
// happens, so the figures are the codec's own.  The scale set decodes the
// photograph (with the predictor) from 1024^2 to 8192^2 pixels, to show
// that the cost per byte stays the same.  The small-image set encodes the
// photograph cut to 64^2 and 256^2 pixels on a fresh codec each time, so
// that setting up the encoder counts too; the strip set decodes it cut to
// 1024^2 pixels in strips of 1 to 64 rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/blank_handle.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSide = 4096, kRowsPerStrip = 16;

struct Image {
    uint16_t bits, samples;
    Bytes data;
    uint32_t side = kSide;
    uint32_t rowsPerStrip = kRowsPerStrip;
    size_t stripBytes() const { return size_t(side) * rowsPerStrip * samples * bits / 8; }
    size_t strips() const { return data.size() / stripBytes(); }
};

/* Shading from a few broad waves, with texture whose strength varies
 * across the picture and one or two steps of noise everywhere. */
double scene(uint32_t x, uint32_t y, int channel, double &texture)
{
    const double fx = x / 4096.0, fy = y / 4096.0;
    const double shade = 0.5 + 0.25 * std::sin(6.0 * fx + channel) * std::cos(4.0 * fy) +
        0.15 * std::sin(13.0 * (fx + fy));
    texture = 0.5 + 0.5 * std::sin(9.0 * fx) * std::sin(7.0 * fy + 1.0);
    return shade;
}

Image makeRgb8()
{
    Image img{8, 3, Bytes(size_t(kSide) * kSide * 3)};
    std::mt19937 rng(42);
    for (uint32_t y = 0; y < kSide; y++)
        for (uint32_t x = 0; x < kSide; x++)
            for (int c = 0; c < 3; c++) {
                double texture;
                double v = 255.0 * scene(x, y, c, texture);
                int amplitude = 1 + int(texture * texture * texture * texture * 8.0);
                v += int(rng() % (2 * amplitude + 1)) - amplitude;
                img.data[(size_t(y) * kSide + x) * 3 + c] =
                    uint8_t(std::min(255.0, std::max(0.0, v)));
            }
    return img;
}

Image makeGrey16()
{
    Image img{16, 1, Bytes(size_t(kSide) * kSide * 2)};
    std::mt19937 rng(43);
    for (uint32_t y = 0; y < kSide; y++)
        for (uint32_t x = 0; x < kSide; x++) {
            double texture;
            double v = 60000.0 * scene(x, y, 0, texture);
            int amplitude = 1 + int(texture * texture * texture * texture * 40.0);
            v += int(rng() % (2 * amplitude + 1)) - amplitude;
            uint16_t s = uint16_t(std::min(65535.0, std::max(0.0, v)));
            memcpy(&img.data[(size_t(y) * kSide + x) * 2], &s, 2);
        }
    return img;
}

const Image &image(int which)
{
    static const Image rgb = makeRgb8(), grey = makeGrey16();
    return which == 0 ? rgb : grey;
}

/* LZW on a handle without a file, laid out like the image's strips. */
class Codec {
  public:
    Codec(const Image &img, int predictor)
    {
        h_.setPixels(img.side, img.side, img.bits, img.samples);
        DirValues &d = h_.dir();
        d.sampleFormat = SAMPLE_FORMAT_UINT;
        d.rowsPerStrip = img.rowsPerStrip;
        h_->scanlineSize = TIFFScanlineSize(h_.get());
        TIFFInitLZW(h_.get(), COMPRESSION_LZW);
        TIFFSetField(h_.get(), TAG_PREDICTOR, predictor);
    }
    TIFFHandle *operator->() const { return h_.get(); }
    BlankHandle &blank() { return h_; }

  private:
    BlankHandle h_;
};

std::vector<Bytes> encodeImage(Codec &codec, const Image &img)
{
    std::vector<Bytes> strips;
    Bytes raw(img.stripBytes() * 2 + 1024);
    codec->setupEncode(codec.operator->());
    for (size_t s = 0; s < img.strips(); s++) {
        codec.blank().setRawOutput(raw.data(), int32_t(raw.size()));
        codec->preEncode(codec.operator->(), 0);
        codec->encodeStrip(codec.operator->(),
                           const_cast<uint8_t *>(&img.data[s * img.stripBytes()]),
                           int32_t(img.stripBytes()), 0);
        codec->postEncode(codec.operator->());
        strips.emplace_back(raw.begin(), raw.begin() + codec->rawCount);
    }
    return strips;
}

double ratio(const Image &img, const std::vector<Bytes> &strips)
{
    size_t total = 0;
    for (const Bytes &s : strips)
        total += s.size();
    return double(img.data.size()) / double(total);
}

/* Decodes the image's strips on every iteration; gives the strips. */
std::vector<Bytes> decodeImage(benchmark::State &state, const Image &img, int predictor)
{
    Codec codec(img, predictor);
    std::vector<Bytes> strips = encodeImage(codec, img);
    Bytes out(img.data.size());
    codec->setupDecode(codec.operator->());
    for (auto _ : state) {
        for (size_t s = 0; s < strips.size(); s++) {
            codec.blank().setRawInput(strips[s].data(), int32_t(strips[s].size()));
            codec->preDecode(codec.operator->(), 0);
            codec->decodeStrip(codec.operator->(), &out[s * img.stripBytes()],
                               int32_t(img.stripBytes()), 0);
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != img.data)
        state.SkipWithError("decoded image differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.data.size()));
    return strips;
}

// range(0): 0 RGB 8-bit, 1 grey 16-bit; range(1): Predictor value.
void BM_LzwDecode(benchmark::State &state)
{
    const Image &img = image(int(state.range(0)));
    state.counters["ratio"] = ratio(img, decodeImage(state, img, int(state.range(1))));
}

void BM_LzwEncode(benchmark::State &state)
{
    const Image &img = image(int(state.range(0)));
    Codec codec(img, int(state.range(1)));
    std::vector<Bytes> strips;
    for (auto _ : state) {
        strips = encodeImage(codec, img);
        benchmark::DoNotOptimize(strips.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.data.size()));
    state.counters["ratio"] = ratio(img, strips);
}

void BM_Memcpy(benchmark::State &state)
{
    const Image &img = image(int(state.range(0)));
    Bytes out(img.data.size());
    for (auto _ : state) {
        memcpy(out.data(), img.data.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.data.size()));
}

/* The photograph's top left 1024 x 1024 pixels, cut or tiled to side x
 * side: every size holds the same kind of content, so that sizes compare. */
Image scaledRgb8(uint32_t side)
{
    constexpr uint32_t kTile = 1024;
    const Image &src = image(0);
    Image img{8, 3, Bytes(size_t(side) * side * 3), side};
    const size_t srcRow = size_t(kSide) * 3;
    for (uint32_t y = 0; y < side; y++)
        for (uint32_t x = 0; x < side; x += kTile) {
            const size_t n = size_t(std::min(kTile, side - x)) * 3;
            memcpy(&img.data[(size_t(y) * side + x) * 3], &src.data[(y % kTile) * srcRow], n);
        }
    return img;
}

// Throughput of LZW + predictor decoding from 1024^2 to 8192^2 pixels in
// strips of the photograph's size (192 KiB): the cost per byte should not
// grow with the image.  BM_LzwDecodeStripRows shows the strip size's part.
void BM_LzwDecodeScale(benchmark::State &state)
{
    Image img = scaledRgb8(uint32_t(state.range(0)));
    img.rowsPerStrip = kRowsPerStrip * kSide / img.side;
    decodeImage(state, img, 2);
}

// LZW + predictor decoding of the photograph cut to 1024^2 pixels in
// strips of 1 to 64 rows (3 KiB to 192 KiB): the cost per strip should stay
// small beside the cost per byte.
void BM_LzwDecodeStripRows(benchmark::State &state)
{
    Image img = scaledRgb8(1024);
    img.rowsPerStrip = uint32_t(state.range(0));
    decodeImage(state, img, 2);
}

// A small image on a fresh codec each time, so that the cost of making
// the encoder's table is counted with the encoding it serves.
void BM_LzwEncodeSmallImage(benchmark::State &state)
{
    const Image img = scaledRgb8(uint32_t(state.range(0)));
    for (auto _ : state) {
        Codec codec(img, 2);
        std::vector<Bytes> strips = encodeImage(codec, img);
        benchmark::DoNotOptimize(strips.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.data.size()));
}

const std::vector<std::vector<int64_t>> kForms = {{0, 1}, {1, 2}};

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDecode)
    ->ArgsProduct(kForms)
    ->ArgNames({"grey16", "predictor"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwEncode)
    ->ArgsProduct(kForms)
    ->ArgNames({"grey16", "predictor"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDecodeStripRows)
    ->ArgName("rows")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwEncodeSmallImage)
    ->ArgName("side")
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzwDecodeScale)
    ->ArgName("side")
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Threads that each use their own handles share the library's constant
// tables and nothing else: run under ThreadSanitizer by `make tsan`.
#include <gtest/gtest.h>

#include <thread>

#include "faults/fixtures.h"
#include "rastkit_rgba.h"
#include "support/fault_stream.h"

namespace {

/* Writes, reads back and renders every layout and colour model; returns
 * the number of checks that failed. */
int exerciseEverything()
{
    int failures = 0;
    for (size_t i = 0; i < kLayoutCount; i++) {
        FaultStream s(makeFile(kLayouts[i], 2));
        TIFFHandle *h = s.open("r");
        if (h == nullptr) {
            failures++;
            continue;
        }
        std::vector<uint8_t> strip(size_t(TIFFIsTiled(h) ? TIFFTileSize(h) : TIFFStripSize(h)));
        std::vector<uint8_t> expected = pageRow(kLayouts[i], 0, 0);
        const int32_t got = TIFFIsTiled(h)
            ? TIFFReadEncodedTile(h, 0, strip.data(), int32_t(strip.size()))
            : TIFFReadEncodedStrip(h, 0, strip.data(), int32_t(strip.size()));
        const size_t rowPart = TIFFIsTiled(h) ? 16 * kLayouts[i].bits / 8 : expected.size();
        // Only the grey layouts decode to the very bytes written.
        const bool exact = kLayouts[i].pixels == Pixels::Grey;
        if (got != int32_t(strip.size()) ||
            (exact && !std::equal(expected.begin(), expected.begin() + rowPart, strip.begin())))
            failures++;
        TIFFClose(h);
    }
    std::vector<uint32_t> raster(kWidth * kLength);
    for (size_t i = 0; i < kColourModelCount; i++) {
        FaultStream s(makeColourFile(kColourModels[i], i % 2 == 1));
        TIFFHandle *h = s.open("r");
        if (h == nullptr || TIFFReadRGBAImage(h, kWidth, kLength, raster.data(), 1) != 1)
            failures++;
        TIFFClose(h);
    }
    return failures;
}

TEST(Threads, OwnHandlesReadRenderAndWriteWithEveryCodec)
{
    constexpr int kThreads = 4;
    int failures[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&failures, t] { failures[t] = exerciseEverything(); });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

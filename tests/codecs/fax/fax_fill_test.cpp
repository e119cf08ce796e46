// _TIFFFax3fillruns: painting run arrays into packed rows, against a
// pixel-by-pixel model over random runs (covering the masked edges, whole
// bytes and the word path at every alignment), clipping, and the padding run.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rastkit.h"

namespace {

// Pixel-by-pixel model: runs alternate white (0) and black (1), clipped to width.
std::vector<uint8_t> model(const std::vector<uint32_t> &runs, uint32_t width, uint8_t background)
{
    std::vector<uint8_t> row((width + 7) / 8 + 4, background);
    uint64_t x = 0;
    for (size_t i = 0; i < runs.size(); i++)
        for (uint64_t n = 0; n < runs[i] && x < width; n++, x++) {
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (i & 1)
                row[x / 8] |= bit;
            else
                row[x / 8] &= uint8_t(~bit);
        }
    return row;
}

std::vector<uint8_t> fill(std::vector<uint32_t> &runs, uint32_t width, uint8_t background)
{
    std::vector<uint8_t> row((width + 7) / 8 + 4, background);
    const size_t n = runs.size();
    runs.push_back(0xDEADBEEF);  // room for the padding run
    _TIFFFax3fillruns(row.data(), runs.data(), runs.data() + n, width);
    return row;
}

TEST(FaxFill, MatchesThePixelModelOnRandomRuns)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 3000; trial++) {
        const uint32_t width = trial % 50 == 0 ? 1000 + rng() % 8002 : 1 + rng() % 300;
        std::vector<uint32_t> runs;
        uint32_t sum = 0;
        while (sum < width) {
            const uint32_t r = rng() % 4 == 0 ? rng() % 90 : rng() % 9;
            runs.push_back(r);
            sum += r;
        }
        if (trial % 3 == 0)
            runs.resize(runs.size() / 2);  // runs ending short of the width
        const uint8_t background = trial & 1 ? 0xFF : 0x00;
        std::vector<uint32_t> copy = runs;
        ASSERT_EQ(fill(copy, width, background), model(runs, width, background))
            << "trial " << trial << " width " << width;
    }
}

TEST(FaxFill, ClipsRunsAndPadsAnOddCount)
{
    // A white run past the width is clipped to the row; later runs to 0.
    std::vector<uint32_t> runs = {3, 2, 100, 5, 7};
    std::vector<uint8_t> row = fill(runs, 12, 0xAA);
    EXPECT_EQ(row[0], 0x18);  // 000 11 000
    EXPECT_EQ(row[1], 0x0A);  // 0000 then the untouched bits past pixel 12
    EXPECT_EQ(row[2], 0xAA);
    EXPECT_EQ(runs[2], 7u);
    EXPECT_EQ(runs[3], 0u);
    EXPECT_EQ(runs[4], 0u);
    EXPECT_EQ(runs[5], 0u);  // the padding run appended after an odd count

    // A run larger than the width itself, and a huge run from a bad row.
    runs = {0, 0xFFFFFFFDu};
    row = fill(runs, 20, 0x00);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(row[2], 0xF0);
    EXPECT_EQ(runs[1], 20u);
}

// Runs whose sum only matches the width modulo 2^32 are clipped all the same.
TEST(FaxFill, ClipsRunsThatWrapTheSum)
{
    std::vector<uint32_t> runs = {0xFFFFFFFFu, 21};  // adds up to 20 in 32 bits
    std::vector<uint8_t> row = fill(runs, 20, 0xFF);
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[1], 0x00);
    EXPECT_EQ(row[2], 0x0F);
    EXPECT_EQ(runs[0], 20u);
    EXPECT_EQ(runs[1], 0u);

    // Many small runs: 65537 of 65535 add up to 65535 in 32 bits.
    runs.assign(65537, 65535);
    row = fill(runs, 65535, 0xFF);
    EXPECT_EQ(row, model({65535}, 65535, 0xFF));
    EXPECT_EQ(runs[0], 65535u);
    EXPECT_EQ(runs[1], 0u);
    EXPECT_EQ(runs[65536], 0u);
}

TEST(FaxFill, LongRunsAtEveryOffset)
{
    for (uint32_t start = 0; start < 16; start++)
        for (uint32_t length : {63u, 64u, 65u, 200u, 513u}) {
            std::vector<uint32_t> runs = {start, length, 1000};
            const uint32_t width = start + length + 9;
            std::vector<uint32_t> copy = runs;
            ASSERT_EQ(fill(copy, width, 0x5A), model(runs, width, 0x5A)) << start << " " << length;
        }
}

}  // namespace

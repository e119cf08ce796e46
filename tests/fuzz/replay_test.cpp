// Replays every kept fuzz input, tests/fuzz_regressions/<target>/<input>,
// through the walker of its target, as the fuzz target itself would: each
// must run to its end without a crash, a sanitizer report or a fault that
// the walker detects (a lossless round trip giving back other samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "walkers/walkers.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> faults;

void collectFault(const char *what) { faults.push_back(what); }

// The entries of a folder in name order, so that runs are repeatable.
std::vector<fs::path> sortedEntries(const fs::path &dir)
{
    std::vector<fs::path> entries{fs::directory_iterator(dir), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(FuzzRegressions, EveryKeptInputRunsCleanThroughItsWalker)
{
    rkfuzz::setFaultHandler(collectFault);
    size_t replayed = 0;
    for (const fs::path &folder : sortedEntries(RK_FUZZ_REGRESSIONS)) {
        const std::string target = folder.filename().string();
        const rkfuzz::Walker walk = rkfuzz::findWalker(target.c_str());
        ASSERT_NE(walk, nullptr) << folder << " names no fuzz target";
        for (const fs::path &input : sortedEntries(folder)) {
            const std::vector<uint8_t> bytes = fileBytes(input.string());
            faults.clear();
            EXPECT_EQ(walk(bytes.data(), bytes.size()), 0) << input;
            EXPECT_TRUE(faults.empty()) << input << ": " << faults.front();
            replayed++;
        }
    }
    rkfuzz::setFaultHandler(nullptr);
    EXPECT_GT(replayed, 0u) << "no inputs under " << RK_FUZZ_REGRESSIONS;
}

}  // namespace

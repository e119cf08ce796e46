// The renderer reads images as any client would: its sources include the
// public headers, their own shared header and the two private headers that
// expose no handle layout, nothing else of the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

TEST(RGBAWalls, RendererIncludesNoPrivateLayout)
{
    const std::string file = __FILE__;
    const std::filesystem::path rgba = file.substr(0, file.rfind("/tests/")) + "/rgba";
    const std::set<std::string> allowed = {"\"rastkit.h\"", "\"rgba/rgba_internal.h\"",
                                           "\"core/handle_query.h\"", "\"core/size_math.h\""};
    int sources = 0;
    for (const auto &entry : std::filesystem::directory_iterator(rgba)) {
        std::ifstream in(entry.path());
        sources++;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("#include \"", 0) != 0)
                continue;
            const std::string header = line.substr(9);
            EXPECT_TRUE(allowed.count(header)) << entry.path().filename() << ": " << line;
        }
    }
    EXPECT_GT(sources, 0) << rgba;
}

}  // namespace

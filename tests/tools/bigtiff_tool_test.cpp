// rastkit on BigTIFF files: copy and split into BigTIFF and back, the file
// kind in info, and the automatic choice when an output could pass 4 GiB.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tiff_builder.h"
#include "tools/tool_support.h"

namespace {

class BigTiffTool : public ToolTest {
  protected:
    std::string sample()
    {
        std::string s = path("sample.tif");
        EXPECT_EQ(tool("sample " + s).status, 0);
        return s;
    }
    std::string kind(const std::string &file)
    {
        ToolRun r = tool("info " + file);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output.substr(0, r.output.find('\n'));
    }
};

TEST_F(BigTiffTool, CopiesIntoBigTiffAndBackWithTheSamePixels)
{
    std::string s = sample();
    // OrloLog (page 4) recompresses only into its own codecs.
    for (const char *codec : {"", " --compression lzw", " --compression packbits",
                              " --compression none --byte-order big"}) {
        SCOPED_TRACE(codec);
        std::string big = path("big.tif"), back = path("back.tif");
        ToolRun r = tool("copy " + s + " " + big + " --pages 0-3 --bigtiff" + codec);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(kind(big), "File kind: BigTIFF");
        r = tool("copy " + big + " " + back);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(kind(back), "File kind: classic TIFF");
        r = tool("compare " + s + " " + back + " --pages 0-3");
        EXPECT_EQ(r.status, 0) << r.output;
        r = tool("compare " + s + " " + big + " --pages 0-3");
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

TEST_F(BigTiffTool, SplitWritesBigTiffPagesOnRequest)
{
    std::string s = sample(), prefix = path("page-");
    ToolRun r = tool("split " + s + " " + prefix + " --bigtiff");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(kind(prefix + "004.tif"), "File kind: BigTIFF");
    std::string one = path("one.tif");
    ASSERT_EQ(tool("copy " + s + " " + one + " --pages 4").status, 0);
    r = tool("compare " + one + " " + prefix + "004.tif");
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(BigTiffTool, JsonInfoNamesTheKind)
{
    std::string s = sample(), big = path("big.tif");
    ASSERT_EQ(tool("copy " + s + " " + big + " --bigtiff").status, 0);
    ToolRun r = tool("info " + big + " --json");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\"kind\": \"BigTIFF\""), std::string::npos) << r.output;
    // Its stored tags are not parsed as if they were a classic directory.
    EXPECT_NE(
        r.output.find(
            "\"error\": \"the stored directories of a BigTIFF file are not read by this command\""),
        std::string::npos);
    r = tool("info " + s + " --json");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\"kind\": \"classic\""), std::string::npos) << r.output;
}

TEST_F(BigTiffTool, RawReadersRefuseBigTiffCleanly)
{
    std::string s = sample(), big = path("big.tif");
    ASSERT_EQ(tool("copy " + s + " " + big + " --bigtiff").status, 0);
    ToolRun r = tool("dump " + big);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("version 43 is not classic TIFF (42)"), std::string::npos) << r.output;
    r = tool("compare " + s + " " + big + " --tags");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("not compared"), std::string::npos) << r.output;
}

TEST_F(BigTiffTool, ChoosesBigTiffWhenStoredSizesCouldPassFourGiB)
{
    // Two strips whose stored byte counts claim 3 GiB each in a tiny file.
    TiffBuilder b;
    uint32_t data = b.addData({7, 9});
    b.addDirectory();
    b.longs(256, {1}).longs(257, {2}).shorts(258, {8}).shorts(259, {1}).shorts(262, {1});
    b.longs(273, {data, data + 1}).longs(278, {1}).longs(279, {3u << 30, 3u << 30});
    std::vector<uint8_t> bytes = b.build();
    std::string in = path("claims.tif"), out = path("out.tif"), plain = path("plain.tif");
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    ToolRun r = tool("copy " + in + " " + out);
    EXPECT_NE(r.output.find(out + " could pass 4 GiB: writing BigTIFF"), std::string::npos)
        << r.output;
    if (exists(out)) {
        EXPECT_EQ(kind(out), "File kind: BigTIFF");
    }
    // An ordinary file stays classic and gets no note.
    std::string s = sample();
    r = tool("copy " + s + " " + plain);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.find("BigTIFF"), std::string::npos) << r.output;
    EXPECT_EQ(kind(plain), "File kind: classic TIFF");
}

}  // namespace

// rastkit on BigTIFF files: copy and split into BigTIFF and back, the file
// kind in info, the automatic choice when an output could pass 4 GiB, and
// the stored directories in dump and info --json (hand-made hostile ones too).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tiff_builder.h"
#include "tools/tool_support.h"

namespace {

/* Little-endian bytes of a hand-made BigTIFF file. */
struct Bytes {
    std::vector<uint8_t> v;
    // Appends the low n bytes of x, least significant first, and returns the object so that calls
    // can be chained: put(43, 2) adds 2B 00.
    Bytes &put(uint64_t x, int n)
    {
        for (int i = 0; i < n; i++)
            v.push_back(uint8_t(x >> (8 * i)));
        return *this;
    }
};

// One entry takes 2 + 2 + 8 + 8 = 20 bytes in the file. The field is written as a 64-bit
// little-endian number, so a smaller inline value lands in its leading bytes, where a reader
// expects it.
struct BigEntry {
    uint16_t tag, type;
    uint64_t count, field;
};

Bytes bigHeader(uint64_t first, uint16_t offsetSize = 8)
{
    // The header is 16 bytes long, which is why the tests pass 16 as the first offset when a
    // directory follows at once.
    return Bytes().put('I', 1).put('I', 1).put(43, 2).put(offsetSize, 2).put(0, 2).put(first, 8);
}

/* A directory of the entries; `count` overrides the stored entry count. */
Bytes &bigDirectory(Bytes &b, const std::vector<BigEntry> &entries, uint64_t next,
                    uint64_t count = 0)
{
    // A count of 0 means the real number of entries. A directory takes 8 + 20 * entries + 8 bytes,
    // and the hand-computed offsets below depend on that.
    b.put(count ? count : entries.size(), 8);
    for (const BigEntry &e : entries)
        b.put(e.tag, 2).put(e.type, 2).put(e.count, 8).put(e.field, 8);
    return b.put(next, 8);
}

// A well-formed entry that gives the hand-made directories something valid to start with.
const BigEntry kWidth = {TAG_IMAGE_WIDTH, SHORT, 1, 4};

class BigTiffTool : public ToolTest {
  protected:
    std::string sample()
    {
        std::string s = path("sample.tif");
        EXPECT_EQ(tool("sample " + s).status, 0);
        return s;
    }
    std::string write(const Bytes &b)
    {
        // Each call reuses the same name, so a hand-made file lasts only until the next write().
        std::string p = path("hand.tif");
        // The temporary stream is closed at the end of this statement, so the tool that runs next
        // sees the whole file.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(b.v.data()), std::streamsize(b.v.size()));
        return p;
    }
    /* Runs python3 on info --json of `args`: the JSON is d, page 0's tags by
     * name are t; prints "ok" when every check holds. */
    ToolRun jsonChecks(const std::string &args, const std::string &checks)
    {
        std::string json = path("info.json");
        EXPECT_EQ(shell("\"$RASTKIT\" info " + args + " --json >" + json).status, 0);
        // The checks are pasted into a double-quoted shell argument, so they must use single
        // quotes and avoid characters the shell expands there. A failed assert stops python before
        // it prints, so callers compare the output with "ok".
        return shell("python3 -c \"import json; d = json.load(open('" + json +
                     "')); t = {x['name']: x for x in d[0]['tags']}; assert " + checks +
                     "; print('ok')\"");
    }
    std::string kind(const std::string &file)
    {
        ToolRun r = tool("info " + file);
        EXPECT_EQ(r.status, 0) << r.output;
        // The kind is the first line of the info output.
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
        // No --bigtiff here: a small BigTIFF input must come back as a classic file, so the kind
        // is not inherited from the input.
        r = tool("copy " + big + " " + back);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(kind(back), "File kind: classic TIFF");
        // Both the returned file and the intermediate one are compared with the original, so a
        // fault in one direction cannot be hidden by the other.
        r = tool("compare " + s + " " + back + " --pages 0-3");
        EXPECT_EQ(r.status, 0) << r.output;
        r = tool("compare " + s + " " + big + " --pages 0-3");
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

/* set edits a BigTIFF page in place (a new BigTIFF directory, linked with
 * an 8-byte link), and compare --tags reads stored BigTIFF directories. */
TEST_F(BigTiffTool, SetAndCompareTagsWorkOnBigTiff)
{
    std::string s = sample(), big = path("big.tif"), other = path("other.tif"),
                classic = path("classic.tif");
    // This copy is never edited and serves as the reference, while the file under test is made
    // anew for each byte order.
    ASSERT_EQ(tool("copy " + s + " " + other + " --pages 0-1 --bigtiff").status, 0);
    ASSERT_EQ(tool("copy " + s + " " + classic + " --pages 0-1").status, 0);
    for (const char *order : {"", " --byte-order big"}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(tool("copy " + s + " " + big + " --pages 0-1 --bigtiff" + order).status, 0);
        ToolRun r = tool("compare " + big + " " + other + " --tags");
        EXPECT_EQ(r.status, 0) << r.output;
        r = tool("compare " + classic + " " + big + " --tags");  // LONG and LONG8 alike
        EXPECT_EQ(r.status, 0) << r.output;
        for (unsigned page : {0u, 1u}) {
            // Both text values are too long for the 8-byte field, since "somebody" needs 9 bytes
            // with its terminator. They have to be stored out of line.
            r = tool("set " + big + " --page " + std::to_string(page) +
                     " Artist=somebody XResolution=150 \"ImageDescription=more than eight bytes\"");
            ASSERT_EQ(r.status, 0) << r.output;
        }
        EXPECT_EQ(kind(big), "File kind: BigTIFF");
        // Reads the edits back through the library, so the result does not rest on the tool's own
        // output. A count of 2 shows that the edited directories replaced the old ones and did not
        // become extra pages.
        TIFFHandle *t = TIFFOpenBig(big.c_str(), "r");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(TIFFNumberOfDirectories(t), 2);
        for (uint16_t page : {0, 1}) {
            ASSERT_EQ(TIFFSetDirectory(t, page), 1);
            char *artist = nullptr, *description = nullptr;
            float x = 0;
            ASSERT_TRUE(TIFFGetField(t, TAG_ARTIST, &artist));
            EXPECT_STREQ(artist, "somebody");
            ASSERT_TRUE(TIFFGetField(t, TAG_IMAGE_DESCRIPTION, &description));
            EXPECT_STREQ(description, "more than eight bytes");
            ASSERT_TRUE(TIFFGetField(t, TAG_X_RESOLUTION, &x));
            EXPECT_FLOAT_EQ(x, 150);
        }
        TIFFClose(t);
        r = tool("compare " + big + " " + other + " --tags");
        // Status 1 here means that differences were found. They must be in the tags alone, so the
        // output may not report differing samples.
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("page 1: tag Artist (315): \"somebody\" in A, absent in B"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("page 0: tag XResolution (282): 150 in A, 300 in B"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("samples differ"), std::string::npos) << r.output;
    }
}

TEST_F(BigTiffTool, SplitWritesBigTiffPagesOnRequest)
{
    std::string s = sample(), prefix = path("page-");
    ToolRun r = tool("split " + s + " " + prefix + " --bigtiff");
    ASSERT_EQ(r.status, 0) << r.output;
    // Split files carry the page number in three digits, so this is page 4, the OrloLog page that
    // the recompressing copies above leave out.
    EXPECT_EQ(kind(prefix + "004.tif"), "File kind: BigTIFF");
    std::string one = path("one.tif");
    // The split file holds just that page, so it is compared with a one-page classic copy and not
    // with the whole sample.
    ASSERT_EQ(tool("copy " + s + " " + one + " --pages 4").status, 0);
    r = tool("compare " + one + " " + prefix + "004.tif");
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(BigTiffTool, JsonInfoNamesTheKindAndTheStoredTags)
{
    std::string s = sample(), big = path("big.tif");
    ASSERT_EQ(tool("copy " + s + " " + big + " --bigtiff").status, 0);
    // The last check pairs each stored strip offset with its byte count and expects the same list
    // that the geometry reports, so the two views of the strips must agree.
    ToolRun r = jsonChecks(big + " --strips",
                           "d[0]['kind'] == 'BigTIFF' and 'error' not in d[0] and "
                           "t['ImageWidth']['value'] == 512 and "
                           "t['Software']['value'] == 'rastkit sample' and "
                           "t['XResolution']['value'] == 300 and "
                           "t['StripOffsets']['type'] == 'LONG8' and "
                           "t['StripOffsets']['count'] == d[0]['geometry']['count'] and "
                           "[list(u) for u in zip(t['StripOffsets']['value'], "
                           "t['StripByteCounts']['value'])] == d[0]['geometry']['units']");
    EXPECT_EQ(r.output, "ok\n");
    // The same tag in a classic file must show the 32-bit type, so the reported type follows the
    // file that was read.
    r = jsonChecks(s, "d[0]['kind'] == 'classic' and t['StripOffsets']['type'] == 'LONG'");
    EXPECT_EQ(r.output, "ok\n");
}

TEST_F(BigTiffTool, DumpShowsTheStoredBigTiffDirectories)
{
    std::string s = sample(), big = path("big.tif");
    ASSERT_EQ(tool("copy " + s + " " + big + " --bigtiff --pages 0-1 --byte-order big").status, 0);
    ToolRun r = tool("dump " + big);
    ASSERT_EQ(r.status, 0) << r.output;
    // rfind with position 0 can match only at the very start, so this checks that the output
    // begins with the header line.
    EXPECT_EQ(r.output.rfind("header: MM (big-endian), version 43 (BigTIFF, offset size 8), "
                             "first directory at offset ",
                             0),
              0u)
        << r.output;
    EXPECT_NE(r.output.find("ImageWidth                   SHORT              1  512\n"),
              std::string::npos)
        << r.output;
    // 77 offsets of 8 bytes cannot fit in the entry, so the dump must give the place where they
    // are stored.
    EXPECT_NE(r.output.find("StripOffsets                 LONG8             77  at "),
              std::string::npos);
    EXPECT_NE(r.output.find("\"rastkit sample\""), std::string::npos);
    EXPECT_NE(r.output.find("directory 1 at offset"), std::string::npos);
    EXPECT_NE(r.output.find("end of the chain"), std::string::npos);

    // 64-bit values inline and out of line, and a SubIFD linked as IFD8.
    Bytes b = bigHeader(16);
    // The directory starts at 16 and takes 8 + 4 * 20 + 8 = 96 bytes, so the SubIFD begins at 112.
    // That one has a single entry and takes 36 bytes, which puts the two LONG8 values at 148.
    // Adding or removing an entry shifts both offsets.
    bigDirectory(b,
                 {kWidth,
                  {TAG_SUB_IFD, IFD8, 1, 112},
                  {65000, LONG8, 2, 148},
                  {65001, SLONG8, 1, uint64_t(-5)}},
                 0);
    // 2 to the 40th is 1099511627776, which needs more than 32 bits and still fits inline.
    bigDirectory(b, {{TAG_IMAGE_LENGTH, LONG8, 1, uint64_t(1) << 40}}, 0);
    // These are the two out-of-line values at 148; the first, 8589934592, is also beyond 32 bits.
    b.put(uint64_t(1) << 33, 8).put(3, 8);
    r = tool("dump " + write(b));
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char *line :
         {"directory 0 at offset 16, 4 entries:\n",
          "  65000 (unknown)                    LONG8              2  at 148: 8589934592 3\n",
          "  65001 (unknown)                    SLONG8             1  -5\n",
          "directory 0, SubIFD 0 at offset 112, 1 entries:\n",
          "    257 ImageLength                  LONG8              1  1099511627776\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
}

TEST_F(BigTiffTool, DumpNamesTheDamageOfHostileBigTiffDirectories)
{
    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
    };
    // Builds a header and one directory at offset 16. With a single entry the link is at 16 + 8 +
    // 20 = 44 and the file ends at 52.
    auto one = [](std::vector<BigEntry> entries, uint64_t next = 0, uint64_t count = 0) {
        Bytes b = bigHeader(16);
        return bigDirectory(b, entries, next, count);
    };
    // 8 times the count wraps to 0, and the first values shown lie inside the file.
    Bytes wraps = one({kWidth, {65000, LONG8, uint64_t(1) << 61, 16}}).put(0, 8).put(0, 8);
    Bytes cutLink = one({kWidth});
    // The file shrinks from 52 to 49 bytes, leaving 5 of the link's 8.
    cutLink.v.resize(cutLink.v.size() - 3);
    // Each message is a part of the expected output. Offsets in them follow from the layout above:
    // entry 1 would start at 44, where only the 8 bytes of the link remain. The loop cases point
    // back to 16, the directory itself, so the dump has to remember what it has read.
    const Case cases[] = {
        // 20 times the count wraps to 20: the entries stop at the end.
        {"entry count overflows", one({kWidth}, 0, (uint64_t(1) << 62) + 1),
         "entry 1 of 4611686018427387905 at offset 44 runs past the end of the file"},
        {"value count overflows", wraps,
         "tag 65000: the value array at offset 16 runs past the end"},
        {"first offset past the end", bigHeader(1000000),
         "the entry count at offset 1000000 runs past the end of the file (size 16)"},
        {"next link cut", cutLink, "the next-directory link at offset 44 runs past the end"},
        {"SubIFD above 4 GiB", one({kWidth, {TAG_SUB_IFD, IFD8, 1, 5000000000}}),
         "SubIFD 0 at offset 5000000000: the entry count at offset 5000000000 runs past the end"},
        {"chain loop", one({kWidth}, 16), "directory 1 at offset 16: already read"},
        {"SubIFD loop", one({kWidth, {TAG_SUB_IFD, LONG8, 1, 16}}), "already read"},
        {"bad offset size", bigHeader(16, 4),
         "bad BigTIFF header: offset size 4 and reserved word 0 (8 and 0 expected)"},
        {"header cut", Bytes().put('I', 1).put('I', 1).put(43, 2).put(8, 2).put(0, 2),
         "the BigTIFF header runs past the end of the file (size 8)"},
        {"unknown version", Bytes().put('I', 1).put('I', 1).put(44, 2).put(8, 4),
         "version 44 is neither classic TIFF (42) nor BigTIFF (43)"},
    };
    for (const Case &c : cases) {
        ToolRun r = tool("dump " + write(c.bytes));
        // Damage must end in status 1 with a message that says where it is.
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ":\n" << r.output;
    }
}

TEST_F(BigTiffTool, ChoosesBigTiffWhenStoredSizesCouldPassFourGiB)
{
    // Two strips whose stored byte counts claim 3 GiB each in a tiny file.
    TiffBuilder b;
    // The two pixels are separate one-byte blobs in effect: the strips start at offsets 8 and 9.
    uint32_t data = b.addData({7, 9});
    b.addDirectory();
    b.longs(256, {1}).longs(257, {2}).shorts(258, {8}).shorts(259, {1}).shorts(262, {1});
    // Each claim, 3221225472, fits a 32-bit count, but together they make 6442450944, above the
    // 4294967296 bytes that classic offsets can address.
    b.longs(273, {data, data + 1}).longs(278, {1}).longs(279, {3u << 30, 3u << 30});
    std::vector<uint8_t> bytes = b.build();
    std::string in = path("claims.tif"), out = path("out.tif"), plain = path("plain.tif");
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // The exit status is not checked, because the claimed strips reach far past the end of the
    // input. The note must appear either way, and the kind is checked only if an output file
    // exists.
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

// The tool tells the truth: lost pages, bad inputs and usage errors give the
// right exit status and a message naming the user's file; outputs are
// written through links and never left half-written.
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tool_support.h"

namespace {

// Checks how the tool behaves when things go wrong: broken page chains, bad arguments, failing
// writes, signals and damaged bytes. The page builders feed writeTiff, and TruthTest prepares one
// whole file and one truncated file for the tests that need them. A case then checks the exit
// status, the message and which files remain, with 2 for usage errors and 1 for work that failed.
// temporaries() lists unfinished outputs in the test's directory, both to see that a copy has
// begun and to show that nothing was left behind.
TestPage rgbPage(uint32_t w, uint32_t h, uint32_t rows = 0)
{
    TestPage p;
    p.width = w;
    p.height = h;
    p.samples = 3;
    p.photometric = PHOTOMETRIC_RGB;
    p.rows = rows;
    p.data = rgbPixels(w, h);
    return p;
}

// samples and rows keep their defaults, giving one sample per pixel and a single strip. A 20-pixel
// row takes 3 bytes.
TestPage bilevelPage(uint32_t w, uint32_t h)
{
    TestPage p;
    p.width = w;
    p.height = h;
    p.bits = 1;
    p.photometric = PHOTOMETRIC_MIN_IS_WHITE;
    p.data = bilevelPixels(w, h);
    return p;
}

/* Names in the directory that hold ".tmp-": left-over temporary outputs. */
std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened skips the loop and gives an empty list, the same result as
    // one without temporaries.
    for (dirent *e; d && (e = readdir(d));)
        if (std::string(e->d_name).find(".tmp-") != std::string::npos)
            found.push_back(e->d_name);
    if (d)
        closedir(d);
    return found;
}

class TruthTest : public ToolTest {
  protected:
    std::string rgb, cut;
    void SetUp() override
    {
        // The base class creates the directory that path() builds on, so it has to run first.
        ToolTest::SetUp();
        rgb = path("rgb.tif");
        cut = path("cut.tif");
        writeTiff(rgb, {rgbPage(8, 8)});
        // Three pages, the last directory cut short as an interrupted transfer leaves it
        // (each directory follows its page's data, so the last one ends the file).
        std::string whole = path("whole.tif");
        // Page 1 keeps its link to page 2, so a reader can tell the broken chain from one that
        // simply ends after two pages.
        writeTiff(whole, {rgbPage(6, 4), bilevelPage(20, 5), rgbPage(5, 3)});
        std::vector<uint8_t> bytes = fileBytes(whole);
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size() - 30));
    }
};

TEST_F(TruthTest, TruncatedChainFailsEveryCommandAfterDoingWhatItCan)
{
    // Pages count from 0, so the lost page is the third. The message names the user's file and
    // must appear once in the info and copy runs.
    const std::string lost = "cut.tif: page 2 cannot be read";
    ToolRun info = tool("info " + cut + " --all");
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(count(info.output, "=== page "), 2u) << info.output;
    EXPECT_EQ(count(info.output, lost), 1u) << info.output;

    std::string out = path("out.tif");
    ToolRun copy = tool("copy " + cut + " " + out);
    // The status is 1 although an output is kept: a partial result must not pass for a complete
    // one.
    EXPECT_EQ(copy.status, 1);
    EXPECT_EQ(count(copy.output, lost), 1u) << copy.output;
    EXPECT_EQ(samplesOf(out, 1), bilevelPixels(20, 5));  // the pages before the break are kept

    ToolRun split = tool("split " + cut + " " + path("part-"));
    EXPECT_EQ(split.status, 1);
    EXPECT_NE(split.output.find(lost), std::string::npos) << split.output;
    EXPECT_TRUE(exists(path("part-001.tif")));
    EXPECT_FALSE(exists(path("part-002.tif")));

    // Asking for the lost page itself gives a different message and no output file.
    ToolRun render = tool("render " + cut + " " + path("p.png") + " --page 2");
    EXPECT_EQ(render.status, 1);
    EXPECT_NE(render.output.find("cut.tif: no page 2"), std::string::npos) << render.output;
    EXPECT_FALSE(exists(path("p.png")));
    // Without --page the first page is rendered, and the break further down the chain does not
    // matter to it.
    EXPECT_EQ(tool("render " + cut + " " + path("p.png")).status, 0);  // page 0 is whole
}

TEST_F(TruthTest, BadInputsAndUsageErrors)
{
    writeTiff(path("bw.tif"), {bilevelPage(20, 5)});
    // RGB, OUT and DIR in args stand for real paths and are replaced before each run. A status of
    // 2 marks requests refused as wrong usage, 1 those that failed on a file or its contents.
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"copy RGB OUT --tile 0x0", 2, "tile sizes must be non-zero multiples of 16, not 0x0"},
        {"copy RGB OUT --tile 24x16", 2, "multiples of 16"},
        {"copy RGB OUT --tile 16", 2, "--tile needs WxH"},
        {"copy RGB OUT --fill-order lsb", 2, "page 0: --fill-order lsb is only for 1-bit images"},
        {"copy RGB OUT --threads 0", 2, "--threads takes 1 to 64"},
        {"render RGB OUT --level 10", 2, "--level takes 0 to 9"},
        {"copy RGB OUT --compression g4", 1, "fax compression needs a bilevel image"},
        {"copy DIR/missing.tif OUT", 1, "missing.tif: cannot open: No such file or directory"},
        {"copy RGB DIR/no/out.tif", 1, "no/out.tif: cannot create: No such file or directory"},
        {"info RGB --page 9", 1, "rgb.tif: no page 9"},
        {"copy RGB OUT --pages 9", 1, "rgb.tif: no page 9"},
        {"info DIR", 1, ": Cannot read TIFF header"},
        {"copy DIR/bw.tif OUT --fill-order lsb --compression g3", 0, ""},
    };
    for (const Case &c : cases) {
        std::string args = c.args;
        // The search starts over after each replacement, so an inserted path must not contain the
        // word it replaces or the loop would not end.
        for (auto [from, to] : {std::pair<std::string, std::string>{"RGB", rgb},
                                {"OUT", path("out.tif")},
                                {"DIR", dir}})
            for (size_t at; (at = args.find(from)) != std::string::npos;)
                args.replace(at, from.size(), to);
        ToolRun r = tool(args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
        // The output may exist only after success; each failing request must leave the path empty.
        EXPECT_EQ(exists(path("out.tif")), c.status == 0) << c.args;
        // Removes the output so that the next case starts without one, even when an expectation
        // above has failed.
        unlink(path("out.tif").c_str());
    }
}

TEST_F(TruthTest, FailedWriteIsReportedOnceWithItsReason)
{
    writeTiff(path("big.tif"), {rgbPage(256, 256, 4)});
    std::string out = path("out.tif");
    // A file size limit makes write() fail with EFBIG once the output passes 20 KB.
    ToolRun r = shell("trap '' XFSZ; ulimit -f 20; \"$RASTKIT\" copy " + path("big.tif") + " " +
                      out + " --rows-per-strip 8 --threads 1");
    // The ignored XFSZ signal is inherited by the tool, so the write returns an error and the tool
    // can report it and exit with 1 instead of being killed.
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, so a second message would fail the test. The text names the
    // requested output and not the temporary file.
    EXPECT_EQ(r.output,
              "rastkit: " + out + ": page 0 of " + path("big.tif") +
                  ": cannot write: File too large\n");
    EXPECT_FALSE(exists(out));
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST_F(TruthTest, OutputThroughASymbolicLinkKeepsTheLink)
{
    std::string target = path("target.tif"), link = path("link.tif");
    // The target is relative to the link's directory, not to the directory the tool runs in, so
    // the tool has to resolve it from there.
    ASSERT_EQ(symlink("target.tif", link.c_str()), 0);  // relative, and dangling at first
    ASSERT_EQ(tool("copy " + rgb + " " + link + " --compression lzw").status, 0);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    // Renaming a finished file over the link would turn it into a regular file, and this check
    // would fail.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(samplesOf(target), rgbPixels(8, 8));
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a replaced
    // target that lost its mode shows.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(tool("render " + rgb + " " + link).status, 0);  // an existing target keeps its mode
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The comma operator runs lstat first, so st describes the link again and no longer the target
    // that stat filled in above.
    EXPECT_TRUE(S_ISLNK((lstat(link.c_str(), &st), st.st_mode)));
}

TEST_F(TruthTest, GeoTiffTagsAreNamedKeptAndQuiet)
{
    std::string geo = path("geo.tif"), out = path("out.tif");
    {
        // Written the way GIS software writes them: as custom tags of its own.
        static char scale[] = "ModelPixelScaleTag", keys[] = "GeoKeyDirectoryTag",
                    ascii[] = "GeoAsciiParamsTag", odd[] = "Private";
        // The table and its names are static, so they outlive the handle that is given them. The
        // last number is 1 for tags set with a count before the data, as in the calls below, and 0
        // for the ASCII tag, which takes just the string.
        static const FieldInfo tags[] = {
            {33550, -3, -3, DOUBLE, FIELDBIT_CUSTOM, 1, 1, scale},
            {34735, -3, -3, SHORT, FIELDBIT_CUSTOM, 1, 1, keys},
            {34737, -1, -1, ASCII, FIELDBIT_CUSTOM, 1, 0, ascii},
            {65000, -3, -3, SHORT, FIELDBIT_CUSTOM, 1, 1, odd},
        };
        TIFFHandle *t = TIFFOpen(geo.c_str(), "w");
        ASSERT_NE(t, nullptr);
        // The tags must be known to the handle before TIFFSetField can accept them.
        TIFFMergeFieldInfo(t, tags, 4);
        const double pixel[3] = {0.5, 0.25, 0};
        const uint16_t key[8] = {1, 1, 0, 1, 1024, 0, 1, 2};
        ASSERT_TRUE(TIFFSetField(t, 33550, 3, pixel));
        ASSERT_TRUE(TIFFSetField(t, 34735, 8, key));
        ASSERT_TRUE(TIFFSetField(t, 34737, "WGS 84|"));
        ASSERT_TRUE(TIFFSetField(t, 65000, 1, key));
        TIFFSetField(t, TAG_IMAGE_WIDTH, 2u);
        TIFFSetField(t, TAG_IMAGE_LENGTH, 1u);
        TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8);
        TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_BLACK);
        uint8_t px[2] = {1, 2};
        ASSERT_EQ(TIFFWriteEncodedStrip(t, 0, px, 2), 2);
        TIFFClose(t);
    }
    ToolRun info = tool("info " + geo);
    EXPECT_EQ(info.status, 0);
    for (const char *name : {"ModelPixelScaleTag", "GeoKeyDirectoryTag", "GeoAsciiParamsTag"})
        EXPECT_NE(info.output.find(name), std::string::npos) << name << ": " << info.output;
    EXPECT_NE(info.output.find("WGS 84|"), std::string::npos) << info.output;
    // This table exists only in the test, so the tool has to know the three geo tags by itself;
    // the private tag is the one it may warn about.
    EXPECT_EQ(count(info.output, "warning"), 1u) << info.output;  // tag 65000 only
    EXPECT_EQ(tool("--quiet info " + geo).output.find("warning"), std::string::npos);

    // --quiet stands after the command here and before it in the line above, and both places must
    // work.
    ToolRun copy = tool("copy " + geo + " " + out + " --quiet --compression lzw");
    ASSERT_EQ(copy.status, 0) << copy.output;
    EXPECT_EQ(copy.output, "");
    ToolRun again = tool("info " + out + " --quiet");
    for (const char *name : {"ModelPixelScaleTag", "GeoKeyDirectoryTag", "WGS 84|"})
        EXPECT_NE(again.output.find(name), std::string::npos) << name << ": " << again.output;
}

/* Starts the tool, waits until its temporary output exists, and signals it. */
int signalDuringCopy(const std::string &in, const std::string &out, const std::string &dir, int sig)
{
    pid_t child = fork();
    if (child == 0) {
        // The tool is started without a shell, so child is the tool's own process and the signals
        // reach it. Strips of one row and a single thread stretch the copy out.
        execl(RASTKIT_TOOL, RASTKIT_TOOL, "copy", in.c_str(), out.c_str(), "--compression",
              "lzw:predictor", "--rows-per-strip", "1", "--threads", "1", (char *)nullptr);
        _exit(127);
    }
    // Waits in steps of 1 ms, at least 20 seconds in all, and stops as soon as a temporary output
    // appears.
    for (int i = 0; i < 20000 && temporaries(dir).empty(); i++)
        usleep(1000);
    // Stopped first, so that a busy machine cannot let the copy finish before
    // the signal lands; the signal is taken when the copy resumes.
    kill(child, SIGSTOP);
    // Checked while the process is stopped: if the copy had already finished, its temporary would
    // be gone and the signal would prove nothing.
    EXPECT_FALSE(temporaries(dir).empty()) << "the copy never started";
    kill(child, sig);
    kill(child, SIGCONT);
    int status = 0;
    // Waiting for the end also settles the directory, so the caller's checks for left-over files
    // cannot race with the tool's cleanup.
    waitpid(child, &status, 0);
    // Death by the signal itself gives -1. The caller expects 128 plus the number, so the tool
    // must catch the signal, clean up and exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TruthTest, SignalsRemoveTheTemporaryOutput)
{
    std::string big = path("big.tif"), out = path("out.tif");
    writeTiff(big, {rgbPage(2048, 2048, 16)});  // long enough to be caught in the act
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // The statuses are 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
        EXPECT_EQ(signalDuringCopy(big, out, dir, sig), 128 + sig) << sig;
        EXPECT_TRUE(temporaries(dir).empty()) << sig;
        EXPECT_FALSE(exists(out)) << sig;
    }
}

/* Damaged copies of the sample: cut short, or with bytes of the directories
 * and data changed.  Every command ends with 0 or 1, never by a crash. */
TEST_F(ToolTest, DamagedFilesNeverCrashTheTool)
{
    std::string sample = path("sample.tif"), bad = path("bad.tif");
    ASSERT_EQ(tool("sample " + sample).status, 0);
    const std::vector<uint8_t> good = fileBytes(sample);
    for (uint32_t k = 1; k <= 12; k++) {
        std::vector<uint8_t> bytes = good;
        if (k % 3 == 0) {
            // Rounds 3, 6, 9 and 12 keep 3/13, 6/13, 9/13 and 12/13 of the file, so even the
            // longest is cut short.
            bytes.resize(bytes.size() * k / 13);
        } else {
            // Change a few bytes of the last directory (the end of the file) and of the data.
            for (uint32_t i = 0; i < 6; i++)
                bytes[bytes.size() - 1 - (k * 37 + i * 11) % 400] ^= uint8_t(0x5a + k * i);
            // The position depends on k and the file size alone, so a failing round can be
            // repeated exactly. The XOR with 0xff flips every bit, so the byte surely changes.
            bytes[(k * 7919) % bytes.size()] ^= 0xff;
        }
        std::ofstream(bad, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
        // Keep set as the last command: it names no output of its own, so the others should read
        // the damaged file before it runs. The next round writes bad afresh.
        for (const std::string &args :
             {"info --all " + bad,
              "copy " + bad + " " + path("o.tif") + " --tile 32x32 --threads 2",
              "render " + bad + " " + path("o.png") + " --page " + std::to_string(k % 5),
              "dump " + bad, "info --all --json --strips " + bad,
              "compare --tags " + sample + " " + bad, "set " + bad + " Artist=x"}) {
            ToolRun r = tool(args);
            // A crash gives -1 or a status above 128, and a usage error gives 2, so both fail
            // here; reporting the damage with 1 is as good as coping with it.
            EXPECT_TRUE(r.status == 0 || r.status == 1) << args << ": " << r.status << r.output;
        }
    }
}

}  // namespace

// rastkit dump, info --json, set and compare, run as users run them on
// files the tests make (hostile ones with the test TIFF builder).
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "rastkit.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"
#include "tools/tool_support.h"

namespace {

// Each test makes its files in a temporary directory of its own, runs the command-line tool
// through the shell and judges it by exit status, output text and the bytes of the files.
// TiffBuilder makes the small pages, including damaged ones, while the five-page sample comes from
// the tool's own sample command. The fixture's run() gives back a Result, with the two streams
// read from hidden files that the next run overwrites. JSON output goes into a file that pyCheck()
// hands to Python, and an empty string from it means that every check held. A status of 1 stands
// for a failed operation or a difference, 2 for a wrong command line.
struct Result {
    int status;
    std::string out, err;
};

// Goes through a byte vector, so NUL and control bytes in the tool's output or in a TIFF survive
// in the string.
std::string slurp(const std::string &path)
{
    std::vector<uint8_t> bytes = fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The fixture is built anew for each test, so file names such as a.tif may recur between tests but
// are overwritten within one.
class CommandsTest : public ::testing::Test {
  protected:
    TempDir temp{"rastkit-commands"};
    // Refers to the member of temp, so temp must stay declared above it: members are initialised
    // in the order of their declaration.
    const std::string &dir = temp.path;
    // An empty path means that there is no directory to work in. The fatal assertion in SetUp
    // keeps the test body from running with paths that lead elsewhere.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    std::string path(const std::string &name) const { return temp.file(name); }

    /* Runs the tool through the shell; stdout and stderr apart. */
    Result run(const std::string &args) const
    {
        std::string out = path(".stdout"), err = path(".stderr");  // hidden from listing()
        // The arguments go to the shell unquoted. Tests can therefore quote a value with spaces
        // themselves, as in Artist="a new artist", but a file path must not hold spaces or shell
        // characters.
        int st = std::system(
            (std::string(RASTKIT_TOOL) + " " + args + " >" + out + " 2>" + err).c_str());
        // The result is -1 when the shell did not exit normally or could not be started, a value
        // that no test expects as a status.
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out), slurp(err)};
    }

    /* Parses the JSON in `file` with Python's json module (strict UTF-8,
     * no control bytes in strings) and evaluates each check on it as d;
     * the checks that do not hold, one a line. */
    std::string pyCheck(const std::string &file, const std::vector<std::string> &checks) const
    {
        // Both names begin with a dot so that listing() passes over them, as it does over the
        // files of run().
        std::string script = path(".check.py"), out = path(".check.out");
        std::ofstream py(script);
        py << "import json, sys\n"
              "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
              "by = lambda tags: {t['name']: t for t in tags}\n";
        // Each check becomes one Python line that prints its own text when false. A check must
        // therefore be a single expression without a raw newline.
        for (const std::string &c : checks)
            py << "if not (" << c << "): print(" << jsonLiteral(c) << ")\n";
        // Closing writes the buffered script to disk; without it Python could read an empty or
        // partial file.
        py.close();
        // Invalid JSON, or a check that raises an exception such as a missing key, ends Python
        // with a non-zero status. Its traceback is in the same output file through 2>&1 and so
        // reaches the test's failure message.
        if (std::system(("python3 " + script + " " + file + " >" + out + " 2>&1").c_str()) != 0)
            return "python failed: " + slurp(out);
        return slurp(out);
    }

    /* The check's text as a Python string literal. */
    static std::string jsonLiteral(const std::string &s)
    {
        // Only the quote and the backslash need escaping inside single quotes: d['page'] becomes
        // 'd[\'page\']'.
        std::string q = "'";
        for (char c : s)
            q += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        return q + "'";
    }

    // Replaces a file of the same name and returns the full path, so that a call can stand inside
    // the argument string of run().
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const
    {
        std::string p = path(name);
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // on disk before the path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

    // Has the tool write its sample, whose pages are numbered 0 to 4. The check is EXPECT because
    // a fatal ASSERT cannot be used in a function that returns a value.
    std::string sample() const
    {
        std::string p = path("sample.tif");
        EXPECT_EQ(run("sample " + p).status, 0);
        return p;
    }
};

/* A 4 x 2 grey page with the given extra entries added by `more`. */
template <class More> std::vector<uint8_t> greyFile(More more, bool big = false)
{
    TiffBuilder b(big);
    b.addDirectory();
    b.stripImage(4, 2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1, 2, 3, 4, 5, 6, 7, 8});
    // Runs after the page is complete, so the callback can remove or replace the standard entries
    // as well as add new ones.
    more(b);
    return b.build();
}

// The valid page that the tests for refused input start from; two calls give equal bytes, which
// SetRefusesBeforeWriting relies on.
std::vector<uint8_t> plainGrey()
{
    return greyFile([](TiffBuilder &) {});
}

/* The names in a directory, to see that no temporary file is left. */
std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, which fails a comparison with the
    // expected names.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir() promises no order, and callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

/* The decoded bytes of every strip of one page. */
std::vector<uint8_t> stripBytes(const std::string &path, uint16_t page)
{
    // Gathers the strips in order, so two results are equal when the pixel data is the same,
    // wherever the strips lie in the file. A page that cannot be opened adds a failure and gives
    // an empty vector.
    std::vector<uint8_t> all;
    TIFFHandle *t = TIFFOpen(path.c_str(), "r");
    if (!t || !TIFFSetDirectory(t, page)) {
        ADD_FAILURE() << path << " page " << page;
    } else {
        // One buffer of full strip size serves all strips; a shorter last strip fills only its
        // first n bytes.
        std::vector<uint8_t> buf(size_t(TIFFStripSize(t)));
        for (uint32_t s = 0; s < TIFFNumberOfStrips(t); s++) {
            int32_t n = TIFFReadEncodedStrip(t, s, buf.data(), -1);
            EXPECT_GT(n, 0) << path << " strip " << s;
            // Only the n bytes just decoded are added. A negative n from a failed read counts as
            // 0, as it would otherwise make an end before the beginning.
            all.insert(all.end(), buf.begin(), buf.begin() + std::max(n, 0));
        }
    }
    // Also reached when the file opened but the page was not found.
    if (t)
        TIFFClose(t);
    return all;
}

TEST_F(CommandsTest, DumpShowsEveryDirectoryOfTheSample)
{
    Result r = run("dump " + sample());
    ASSERT_EQ(r.status, 0) << r.err;
    // A successful dump must not write anything to stderr, not even a warning.
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("header: II (little-endian), version 42"), std::string::npos);
    for (int page = 0; page < 5; page++)
        EXPECT_NE(r.out.find("directory " + std::to_string(page) + " at offset"),
                  std::string::npos);
    EXPECT_NE(r.out.find("Predictor"), std::string::npos) << "codec tags are named";
    EXPECT_NE(r.out.find("\"rastkit sample\""), std::string::npos);
    // The 768 values are the ColorMap of page 2, 3 colours of 256 entries; the JSON test checks
    // the same count.
    EXPECT_NE(r.out.find("... (768 values)"), std::string::npos) << "long arrays are shortened";
    EXPECT_NE(r.out.find("end of the chain"), std::string::npos);
}

TEST_F(CommandsTest, DumpFollowsSubIfdsAndExifInBothByteOrders)
{
    for (bool big : {false, true}) {
        TiffBuilder b(big);
        b.addDirectory();
        b.stripImage(4, 2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1, 2, 3, 4, 5, 6, 7, 8});
        // These two directories are not pages. dump has to find them through the SubIFD and EXIF
        // offsets that are set on directory 0 below.
        size_t sub = b.addDirectory(false), exif = b.addDirectory(false);
        b.select(sub).stripImage(2, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {9, 9});
        // Tag 33434 is ExposureTime. The rational 1/250 must be printed as a fraction, not as
        // 0.004 as in the JSON output.
        b.select(exif).rationals(33434, {{1, 250}});
        b.select(0).dirOffsets(TAG_SUB_IFD, {sub}).dirOffsets(TAG_EXIF_IFD_OFFSET, {exif});
        Result r = run("dump " + write("nested.tif", b.build()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(big ? "MM (big-endian)" : "II (little-endian)"), std::string::npos);
        EXPECT_NE(
            r.out.find("directory 0, SubIFD 0 at offset " + std::to_string(b.directoryOffset(sub))),
            std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("directory 0, EXIF at offset"), std::string::npos);
        // Matches the column widths exactly, so a change to the layout of dump's table has to be
        // made here too.
        EXPECT_NE(r.out.find("ExposureTime                 RATIONAL           1  at"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("1/250"), std::string::npos);
    }
}

TEST_F(CommandsTest, DumpNamesTheDamageAfterWhatCouldBeRead)
{
    // Each case expects both the part that could still be read, on stdout, and the reason for
    // stopping, on stderr.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *printed;  // in what could be read
        const char *message;  // in the message
    };
    TiffBuilder loop;
    loop.addDirectory();
    loop.stripImage(1, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1});
    loop.addDirectory();
    loop.stripImage(1, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {2});
    // Makes the next-directory link of directory 1 point back to directory 0, so a reader that
    // only follows links would never end.
    loop.linkTo(1, 0);
    TiffBuilder far;
    far.addDirectory();
    far.stripImage(1, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1});
    // Overwrites the header's link to the first directory with an offset far beyond this small
    // file.
    far.firstDirectoryRaw(1000000);
    std::string s = slurp(sample());
    // Cut inside the last directory's entries.
    std::vector<uint8_t> cut(s.begin(), s.begin() + long(s.size() - 300));
    // An empty printed text is found in every output, so the last two cases check only the
    // message. The hostile count 0xffffffff must be printed as 4294967295 and refused for its
    // extent, which at 4 bytes a value is about 16 GiB.
    const Case cases[] = {
        {"loop", loop.build(), "directory 1 at offset", "directories loop"},
        {"far", far.build(), "first directory at offset 1000000",
         "the entry count at offset 1000000 runs past the end of the file"},
        {"values past the end",
         greyFile([](TiffBuilder &b) { b.raw(TAG_ARTIST, ASCII, 40, 99999); }),
         "Artist                       ASCII             40  (past the end)",
         "Artist: the value array at offset 99999 runs past the end"},
        {"hostile count",
         greyFile([](TiffBuilder &b) { b.raw(TAG_STRIP_OFFSETS, LONG, 0xffffffffu, 8); }),
         "4294967295", "StripOffsets: the value array at offset 8 runs past the end"},
        {"cut", cut, "directory 4 at offset", "runs past the end of the file"},
        {"not a TIFF", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "", "not a TIFF file"},
        {"header cut", {'I', 'I', 42}, "", "the header runs past the end"},
    };
    for (const Case &c : cases) {
        Result r = run("dump " + write("damaged.tif", c.bytes));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << c.name << ":\n" << r.out;
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the program name and the path.
        EXPECT_EQ(r.err.rfind("rastkit: " + path("damaged.tif") + ": ", 0), 0u) << c.name << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
    Result missing = run("dump " + path("missing.tif"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No such file"), std::string::npos);
    // Too few or too many arguments are usage errors with status 2, unlike the unreadable files
    // above, which give 1.
    EXPECT_EQ(run("dump").status, 2);
    EXPECT_EQ(run("dump a b").status, 2);
    EXPECT_EQ(run("dump --help").status, 0);
}

TEST_F(CommandsTest, DumpReadsWhatTheLibraryRefuses)
{
    // No ImageWidth: the library will not open the file; dump shows it.
    std::string p =
        write("nowidth.tif", greyFile([](TiffBuilder &b) { b.remove(TAG_IMAGE_WIDTH); }));
    EXPECT_EQ(run("info " + p).status, 1);
    Result r = run("dump " + p);
    EXPECT_EQ(r.status, 0) << r.err;
    // The other entries must still be listed, while the removed one must not be made up.
    EXPECT_NE(r.out.find("ImageLength"), std::string::npos);
    EXPECT_EQ(r.out.find("ImageWidth"), std::string::npos);
}

TEST_F(CommandsTest, JsonInfoOfEverySamplePage)
{
    std::string s = sample(), json = path("info.json");
    Result r = run("info " + s + " --all --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // The stream lives only for this statement, so the JSON is complete on disk when pyCheck()
    // reads it.
    std::ofstream(json) << r.out;
    // The sizes are worked out from the page: a strip is 512 pixels x 3 bytes x its rows, a tile
    // 128 x 128 x 2 bytes. The strip count must also agree with the number of StripOffsets values.
    EXPECT_EQ(
        pyCheck(
            json,
            {
                "isinstance(d, list) and [p['page'] for p in d] == [0, 1, 2, 3, 4]",
                "all(isinstance(t['tag'], int) and t['name'] for p in d for t in p['tags'])",
                "[p['compression']['name'] for p in d] == ['LZW', 'CCITT Group 4', "
                "'PackBits', 'LZW', 'OrloLog']",
                "all(by(p['tags'])['XResolution']['value'] == 300 for p in d)",
                "by(d[0]['tags'])['ImageDescription']['value'].startswith('smooth RGB')",
                "by(d[0]['tags'])['PageNumber']['value'] == [0, 5]",
                "by(d[0]['tags'])['BitsPerSample']['type'] == 'SHORT'",
                "d[0]['geometry']['layout'] == 'strips'",
                "d[0]['geometry']['strip_size'] == 512 * 3 * d[0]['geometry']['rows_per_strip']",
                "d[0]['geometry']['count'] == by(d[0]['tags'])['StripOffsets']['count']",
                "d[3]['geometry']['layout'] == 'tiles' and d[3]['geometry']['count'] == 20",
                "d[3]['geometry']['tile_size'] == 128 * 128 * 2",
                // Colour map values and the strip table only when asked for.
                "'value' not in by(d[2]['tags'])['ColorMap']",
                "'units' not in d[0]['geometry']",
            }),
        "");
    // A single page still comes as a list of one element that keeps its own number, 2. Each unit
    // is an offset and byte count pair, checked against the two strip tags.
    r = run("info " + s + " --page 2 --json --colormap --strips");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ofstream(json) << r.out;
    EXPECT_EQ(
        pyCheck(json,
                {
                    "len(d) == 1 and d[0]['page'] == 2",
                    "len(by(d[0]['tags'])['ColorMap']['value']) == 768",
                    "d[0]['geometry']['units'] == [list(u) for u in zip(by(d[0]['tags'])"
                    "['StripOffsets']['value'], by(d[0]['tags'])['StripByteCounts']['value'])]",
                }),
        "");
}

TEST_F(CommandsTest, JsonInfoEscapesHostileTextsAndNestsDirectories)
{
    TiffBuilder b;
    b.addDirectory();
    b.stripImage(4, 2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1, 2, 3, 4, 5, 6, 7, 8});
    size_t sub = b.addDirectory(false), exif = b.addDirectory(false);
    b.select(sub).stripImage(2, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {9, 9});
    // Tag 37520 is SubSecTime. Its text holds the control byte 0x7f and a valid four-byte UTF-8
    // character, U+1F600, which must come through unharmed.
    b.select(exif).rationals(33434, {{1, 250}}).ascii(37520, "\x7f\xf0\x9f\x98\x80");
    // Quote, backslash, control bytes, a lone continuation byte, an overlong
    // NUL, a surrogate, valid two-byte UTF-8, and a second text after a NUL.
    b.select(0)
        .ascii(TAG_IMAGE_DESCRIPTION,
               std::string("q\"b\\\x01\n\x80\xc0\x80\xed\xa0\x80\xc3\xa9|x", 16))
        .ascii(TAG_ARTIST, std::string("one\0two", 7))
        .dirOffsets(TAG_SUB_IFD, {sub})
        .dirOffsets(TAG_EXIF_IFD_OFFSET, {exif});
    std::string json = path("hostile.json");
    Result r = run("info " + write("hostile.tif", b.build()) + " --json");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ofstream(json) << r.out;
    // Each of the six invalid bytes 80 c0 80 ed a0 80 becomes one U+FFFD, while c3 a9 stays as
    // U+00E9. The NUL splits Artist into a list of two texts, and 1/250 is given as the number
    // 0.004.
    EXPECT_EQ(pyCheck(json,
                      {
                          "by(d[0]['tags'])['ImageDescription']['value'] == "
                          "'q\"b\\\\\\x01\\n' + '\\ufffd' * 6 + '\\u00e9|x'",
                          "by(d[0]['tags'])['Artist']['value'] == ['one', 'two']",
                          "by(d[0]['subifds'][0]['tags'])['ImageWidth']['value'] == 2",
                          "[(t['name'], t['value']) for t in d[0]['exif']['tags']] == "
                          "[('ExposureTime', 0.004), ('SubSecTime', '\\x7f\\U0001f600')]",
                      }),
              "");
}

TEST_F(CommandsTest, JsonInfoBadInputs)
{
    std::string good = write("good.tif", plainGrey());
    // A page that does not exist is known only after reading the file and gives 1; a page number
    // that is no number is a usage error and gives 2.
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {path("missing.tif") + " --json", 1, path("missing.tif")},
        {write("text.tif", {'h', 'e', 'l', 'l', 'o', '\n', 0, 0}) + " --json", 1, path("text.tif")},
        {good + " --json --page 3", 1, "no page 3"},
        {good + " --json --page x", 2, "bad page number"},
    };
    for (const Case &c : cases) {
        Result r = run("info " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.rfind("rastkit: ", 0), 0u) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    // The values of a damaged entry give an error member, still valid JSON.
    std::string json = path("damaged.json");
    // 40 characters at offset 99999 lie far outside this small file, so Make can have an error
    // member but no value.
    Result r = run("info " + write("damaged.tif", greyFile([](TiffBuilder &b) {
                                       b.raw(TAG_MAKE, ASCII, 40, 99999);
                                   })) +
                   " --json");
    std::ofstream(json) << r.out;
    EXPECT_EQ(pyCheck(json,
                      {"'past the end' in by(d[0]['tags'])['Make']['error']",
                       "'value' not in by(d[0]['tags'])['Make']"}),
              "")
        << r.out;
    // A chain cut short: exit 1, and the pages before the cut as valid JSON.
    std::vector<uint8_t> whole = fileBytes(sample());
    // The same cut as in the dump test: it falls within the last directory, so pages 0 to 3 stay
    // whole and page 4 fails.
    whole.resize(whole.size() - 300);
    r = run("info " + write("cut.tif", whole) + " --all --json");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("page 4 cannot be read"), std::string::npos) << r.err;
    std::ofstream(json) << r.out;
    EXPECT_EQ(pyCheck(json, {"[p['page'] for p in d] == [0, 1, 2, 3]"}), "");
}

TEST_F(CommandsTest, SetChangesAndRemovesTagsAndKeepsTheData)
{
    // Both byte orders are needed, as set has to write new entries and links in the order of the
    // file it edits.
    for (bool big : {false, true}) {
        TiffBuilder b(big);
        b.addDirectory();
        b.stripImage(4, 2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1, 2, 3, 4, 5, 6, 7, 8});
        b.ascii(TAG_MAKE, "old make").ascii(TAG_SOFTWARE, "old");
        b.addDirectory();
        // The last argument gives strips of one row, so this page has two strips and a mix-up of
        // their order would show.
        b.stripImage(2, 2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {10, 20, 30, 40}, 1);
        b.ascii(TAG_ARTIST, "second");
        std::string f = write("edit.tif", b.build());
        // Taken before any edit, to compare with the pixel data after all of them.
        std::vector<uint8_t> page0 = stripBytes(f, 0), page1 = stripBytes(f, 1);
        // Page 0 does have a Make, so this also shows that --page limits the deletion to the
        // chosen page.
        Result r = run("set " + f + " --page 1 --delete Make");
        EXPECT_EQ(r.status, 1) << "page 1 has no Make";
        EXPECT_NE(r.err.find("no Make to delete"), std::string::npos) << r.err;
        // Covers the ways to give a value: quoted text, a decimal, a fraction (300/4 reads back as
        // 75), a list, and a tag by number, 270 being ImageDescription.
        r = run("set " + f +
                " --page 1 Artist=\"a new artist\" XResolution=72.5 YResolution=300/4 " +
                "PageNumber=1,3 Orientation=4 270=desc DateTime=\"2024:02:29 12:00:00\"");
        ASSERT_EQ(r.status, 0) << r.err;
        // Without --page the edit applies to page 0, as the checks on d[0] below show.
        ASSERT_EQ(run("set " + f + " --delete Software Make=new").status, 0);
        EXPECT_EQ(listing(dir), std::vector<std::string>{"edit.tif"});
        EXPECT_EQ(stripBytes(f, 0), page0);
        EXPECT_EQ(stripBytes(f, 1), page1);
        // The leading dot matters: this file is still there in the second round, when listing()
        // must again find nothing but edit.tif.
        std::string json = path(".edit.json");
        r = run("info " + f + " --all --json");
        ASSERT_EQ(r.status, 0) << r.err;
        std::ofstream(json) << r.out;
        // The last check guards the ascending tag order that TIFF requires, so added entries must
        // be sorted in, not appended.
        EXPECT_EQ(
            pyCheck(
                json,
                {
                    "by(d[1]['tags'])['Artist']['value'] == 'a new artist'",
                    "by(d[1]['tags'])['XResolution']['value'] == 72.5",
                    "by(d[1]['tags'])['YResolution']['value'] == 75",
                    "by(d[1]['tags'])['PageNumber']['value'] == [1, 3]",
                    "by(d[1]['tags'])['Orientation']['value'] == 4",
                    "by(d[1]['tags'])['ImageDescription']['value'] == 'desc'",
                    "by(d[1]['tags'])['DateTime']['value'] == '2024:02:29 12:00:00'",
                    "by(d[0]['tags'])['Make']['value'] == 'new'",
                    "'Software' not in by(d[0]['tags'])",
                    "[t['tag'] for t in d[1]['tags']] == sorted(t['tag'] for t in d[1]['tags'])",
                }),
            "");
        EXPECT_EQ(run("dump " + f).status, 0);
    }
}

/* The link to the edited page is rewritten even when it straddles the
 * 1 MiB chunks in which set copies the file. */
TEST_F(CommandsTest, SetRelinksAcrossTheCopyChunks)
{
    constexpr uint32_t kChunk = 1u << 20;
    // The padding comes before the first directory, so its size decides where page 0's link to
    // page 1 lies.
    auto build = [](uint32_t padding) {
        TiffBuilder b;
        b.addData(std::vector<uint8_t>(padding, 0));
        b.addDirectory();
        b.stripImage(4, 2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1, 2, 3, 4, 5, 6, 7, 8});
        b.addDirectory();
        b.stripImage(2, 2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {10, 20, 30, 40});
        return b;
    };
    // A first build with small padding shows where the link falls, and the second is padded by
    // what is missing.
    TiffBuilder probe = build(2);
    std::vector<uint8_t> bytes = probe.build();
    // Reads the low byte of the two-byte entry count, which comes first in a little-endian file.
    const uint32_t entries = uint32_t(bytes[probe.directoryOffset(0)]);  // fewer than 256
    // The link follows the 2 count bytes and 12 bytes for each entry. With 10 entries in a
    // directory at offset 100 it would lie at 100 + 2 + 120 = 222.
    const uint32_t link = probe.directoryOffset(0) + 2 + 12 * entries;
    // Moves the four-byte link to offset 1048574, so two bytes lie on each side of the 1 MiB
    // boundary at 1048576.
    TiffBuilder b = build(2 + (kChunk - 2 - link));
    // Confirms the position, since a link that missed the boundary would let the test pass without
    // testing anything.
    ASSERT_EQ(b.directoryOffset(0) + 2 + 12 * entries, kChunk - 2);
    std::string f = write("straddle.tif", b.build());
    Result r = run("set " + f + " --page 1 Artist=moved");
    ASSERT_EQ(r.status, 0) << r.err;
    TIFFHandle *t = TIFFOpen(f.c_str(), "r");
    ASSERT_NE(t, nullptr);
    // Page 1 is reached through the rewritten link, so a link half updated fails here or yields
    // the wrong Artist.
    ASSERT_EQ(TIFFSetDirectory(t, 1), 1);
    char *artist = nullptr;
    ASSERT_TRUE(TIFFGetField(t, TAG_ARTIST, &artist));
    EXPECT_STREQ(artist, "moved");
    TIFFClose(t);
}

TEST_F(CommandsTest, SetRefusesBeforeWriting)
{
    std::string good = write("good.tif", plainGrey());
    std::vector<uint8_t> bytes = plainGrey();
    std::string text = write("text.tif", {'n', 'o', 't', ' ', 'T', 'I', 'F', 'F'});
    std::string cut = write("cut.tif", std::vector<uint8_t>(bytes.begin(), bytes.end() - 20));
    // The cases cover the file, the tag, the value, the layout tags that set will not touch, and
    // the command line. Orientation=9 fits the 16-bit range and is refused only by the library,
    // while 70000 fails the range check. Artist and 315 are the same tag, so the name and the
    // number together count as given twice.
    struct Case {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {path("missing.tif") + " Artist=x", 1, "missing.tif"},
        {text + " Artist=x", 1, "text.tif"},
        {cut + " Artist=x", 1, "cut.tif"},
        {good + " Frobnication=1", 1, "unknown tag \"Frobnication\""},
        {good + " 70000=1", 1, "not below 65536"},
        {good + " 65000=1", 1, "tag 65000 is not known"},
        {good + " Orientation=70000", 1, "\"70000\" is not an integer from 0 to 65535"},
        {good + " Orientation=9", 1, "the library refuses Orientation=9"},
        {good + " ResolutionUnit=x", 1, "\"x\" is not an integer"},
        {good + " XResolution=-1", 1, "is not a rational number"},
        {good + " XResolution=1/0", 1, "is not a rational number"},
        {good + " PageNumber=1", 1, "PageNumber: needs 2 values, not 1"},
        {good + " DateTime=today", 1, "DateTime: needs a text of 19 characters"},
        {good + " ImageWidth=5", 1, "ImageWidth describes the layout of the image data"},
        {good + " --delete StripOffsets", 1, "StripOffsets describes the layout"},
        {good + " Compression=5", 1, "Compression describes the layout"},
        {good + " --delete Artist", 1, "no Artist to delete"},
        {good + " Artist=a 315=b", 1, "is given twice"},
        {good + " --page 1 Artist=x", 1, "no page 1"},
        {good, 2, "nothing to change"},
        {good + " Artist", 2, "TAG=VALUE expected"},
        {good + " --page x Artist=y", 2, "bad page number"},
    };
    // Taken after all input files are written, so any new name later on was left by set.
    std::vector<std::string> before = listing(dir);
    for (const Case &c : cases) {
        Result r = run("set " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.rfind("rastkit: ", 0), 0u) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // Checked after every case: a refused edit must leave the file identical byte for byte.
        EXPECT_EQ(fileBytes(good), bytes) << c.args;
        EXPECT_EQ(listing(dir), before) << c.args;
    }
    EXPECT_EQ(run("set --help").status, 0);
}

// i / 120 is the row, as a row has 40 x 3 samples. It shifts the pattern from row to row, so that
// misplaced rows, pixels or channels change the values.
uint8_t rgbSample(size_t i) { return uint8_t(i * 7 + i / 120); }

// The index is (541) x 3 + 2 = 1625. rgbSample gives 1625 * 7 + 13 = 11388, which is 124 in 8
// bits, so raising it by 9 gives 133 without wrapping.
constexpr size_t kChanged = (13 * 40 + 21) * 3 + 2;  // x 21, y 13, blue

/* An RGB page of 40 x 24 in strips of 5 rows, samples that vary everywhere;
 * one sample may be raised. */
std::vector<uint8_t> rgbFile(uint8_t raise = 0)
{
    std::vector<uint8_t> px(40 * 24 * 3);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = rgbSample(i);
    px[kChanged] = uint8_t(px[kChanged] + raise);
    TiffBuilder b;
    b.addDirectory();
    // 24 rows in strips of 5 leave a last strip of 4 rows, and the changed row 13 lies inside the
    // third strip, not at its start.
    b.stripImage(40, 24, 8, 3, PHOTOMETRIC_RGB, px, 5);
    return b.build();
}

TEST_F(CommandsTest, CompareIgnoresLayoutAndCompression)
{
    std::string a = write("a.tif", rgbFile());
    // The choices make the two files differ in strip height, tiles, planes and compression. Tiles
    // of 16 or 32 do not divide 40 x 24 evenly, so edge tiles with padding are compared as well.
    const char *copies[] = {"--compression lzw",
                            "--compression lzw:predictor",
                            "--compression packbits",
                            "--tile 16x16",
                            "--planar separate --rows-per-strip 7",
                            "--tile 32x16 --planar separate --compression lzw"};
    for (const char *options : copies) {
        std::string b = path("b.tif");
        ASSERT_EQ(run("copy " + a + " " + b + " " + options).status, 0) << options;
        Result r = run("compare " + a + " " + b);
        EXPECT_EQ(r.status, 0) << options << ": " << r.out << r.err;
        EXPECT_EQ(r.out, "the files are equal (1 page)\n") << options;
        // Comparing the other way round must give the same answer.
        EXPECT_EQ(run("compare " + b + " " + a + " --pages 0").status, 0) << options;
    }
    // Every page of the sample but the HDR one, which copy does not recompress.
    std::string s = sample(), lzw = path("sample-lzw.tif");
    ASSERT_EQ(run("copy " + s + " " + lzw + " --pages 0-3 --compression lzw").status, 0);
    Result r = run("compare " + s + " " + lzw + " --pages 0-3");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = run("compare " + s + " " + lzw);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("A has 5 pages, B has 4"), std::string::npos) << r.out;
}

TEST_F(CommandsTest, CompareReportsTheFirstDifference)
{
    std::string a = write("a.tif", rgbFile()), b = write("b.tif", rgbFile(9));
    Result r = run("compare " + a + " " + b);
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, so the position must count from the top of the page, not of
    // the strip. The total of 2880 is 40 x 24 x 3.
    EXPECT_EQ(
        r.out,
        "page 0: first difference at x 21, y 13, sample 2: " + std::to_string(rgbSample(kChanged)) +
            " in A, " + std::to_string(rgbSample(kChanged) + 9) +
            " in B\npage 0: 1 of 2880 samples differ\nthe files differ\n");
    // The tolerance is inclusive: a difference of 9 passes at 9. At 8.5 it fails, so the fraction
    // must not be rounded up.
    EXPECT_EQ(run("compare " + a + " " + b + " --tolerance 9").status, 0);
    EXPECT_EQ(run("compare " + a + " " + b + " --tolerance 8.5").status, 1);
    // Another shape is a difference, reported without comparing samples.
    std::string grey = write("grey.tif", plainGrey());
    r = run("compare " + a + " " + grey);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("A is 40 x 24, 3 x 8-bit samples"), std::string::npos) << r.out;
    // Tags only when asked for; the data placement never counts.
    std::string c = path("c.tif");
    // The copy differs from A in layout and, after set, in Artist, yet its samples are the same;
    // only --tags may turn that into a difference.
    ASSERT_EQ(run("copy " + a + " " + c + " --tile 16x16").status, 0);
    ASSERT_EQ(run("set " + c + " Artist=someone").status, 0);
    EXPECT_EQ(run("compare " + a + " " + c).status, 0);
    r = run("compare " + a + " " + c + " --tags");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("page 0: tag Artist (315): absent in A, \"someone\" in B"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("tag TileWidth (322): absent in A, 16 in B"), std::string::npos);
    // The strip and tile offsets do differ between these files, but must not be reported even with
    // --tags.
    EXPECT_EQ(r.out.find("Offsets"), std::string::npos) << r.out;
    EXPECT_EQ(run("compare " + a + " " + a + " --tags").status, 0);
}

TEST_F(CommandsTest, CompareBadInputs)
{
    std::string good = write("good.tif", plainGrey());
    // A single LONG fits in the entry itself, so 99999 is the strip's own offset here, not the
    // place of an array. The file opens, and the failure comes only when the strip is read.
    std::string lost = write("lost.tif", greyFile([](TiffBuilder &b) {
                                 b.remove(TAG_STRIP_OFFSETS).raw(TAG_STRIP_OFFSETS, LONG, 1, 99999);
                             }));
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {good + " " + path("missing.tif"), 1, path("missing.tif")},
        {write("text.tif", {'n', 'o', 't', ' ', 'T', 'I', 'F', 'F'}) + " " + good, 1,
         path("text.tif")},
        {good + " " + lost, 1, "lost.tif: page 0: strip 0 cannot be read"},
        {good + " " + good + " --pages 0,4", 1, "good.tif: no page 4"},
        {good + " " + good + " --tolerance -1", 2, "bad tolerance"},
        {good + " " + good + " --pages 2-1", 2, "bad page list"},
        {good, 2, "A and B expected"},
    };
    // A failure to compare must be told on stderr under the program name; real differences go to
    // stdout, although both may give status 1.
    for (const Case &c : cases) {
        Result r = run("compare " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.rfind("rastkit: ", 0), 0u) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(run("compare --help").status, 0);
}

// A 36 MB page: too slow under the sanitizers' instrumentation.
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(CommandsTest, CompareHoldsOneStripOfEachFile)
{
    // 3008 rows make exactly 188 strips of 16, each 4000 x 3 x 16 = 192000 bytes, so the writing
    // loop needs no shorter last strip.
    const uint32_t w = 4000, h = 3008, rows = 16;
    std::string a = path("big.tif"), b = path("big-copy.tif");
    TIFFHandle *t = TIFFOpen(a.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TAG_IMAGE_WIDTH, w);
    TIFFSetField(t, TAG_IMAGE_LENGTH, h);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 3);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, rows);
    std::vector<uint8_t> strip(size_t(w) * 3 * rows);
    for (uint32_t s = 0; s < h / rows; s++) {
        // Each strip has one value throughout, which wraps past 255 from strip 86 on, where 258
        // becomes 2.
        std::fill(strip.begin(), strip.end(), uint8_t(s * 3));
        ASSERT_GT(TIFFWriteEncodedStrip(t, s, strip.data(), int32_t(strip.size())), 0);
    }
    // Closing completes the file, so it has to come before the copy.
    TIFFClose(t);
    ASSERT_EQ(std::system(("cp " + a + " " + b).c_str()), 0);
    int status = -1;
    long peak = peakAnonymousKiB({RASTKIT_TOOL, "compare", a, b}, &status);
    EXPECT_EQ(status, 0);
    // Without this, a measurement that never took a sample would pass the upper limit below.
    EXPECT_GT(peak, 0) << "no sample of the tool's memory";
    const long pageKiB = long(w) * h * 3 / 1024;
    // A page is 35250 KiB, so the limit is 4406 KiB. That leaves ample room for two strips of
    // under 200 KiB each, but not for holding either page whole.
    EXPECT_LT(peak, pageKiB / 8) << peak << " KiB for two " << pageKiB << " KiB pages";
}
#endif

}  // namespace

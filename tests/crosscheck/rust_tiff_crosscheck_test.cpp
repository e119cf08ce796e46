// Cross-checks with an independent implementation: the Rust tiff crate
// (image-rs, Debian's librust-tiff-dev) through rk-tiff-check, built from
// rust_tiff/.  The crate reads the classic and BigTIFF files the library
// writes; the library and the rastkit tool read the files the crate
// writes.  Samples and tags are compared exactly on both sides.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crosscheck/rust_tiff_pages.h"
#include "support/messages.h"
#include "support/temp_dir.h"
#include "tools/tool_support.h"
#ifdef RK_HAVE_EXTRA_CODECS
#include "rastkit_codecs.h"
#endif

namespace {

// Describes kBig64Tag so that the library accepts it in TIFFSetField. The count is variable, which
// is why writeLibraryFile passes 2 ahead of the array. Only the writing side merges this entry;
// expectLibraryView reads the tag from a handle that was never given it.
const FieldInfo kBig64Field = {
    kBig64Tag, COUNT_VAR16, COUNT_VAR16, LONG8, FIELDBIT_CUSTOM, 1, 1, const_cast<char *>("Big64")};

/* What rk-tiff-check prints: "key value" lines, page keys as "P.key". */
using RustView = std::map<std::string, std::string>;

// Looks a key up without inserting it. A missing key comes back as "(absent)", so a test can
// demand that a tag is missing with the same string comparison it uses for values.
std::string viewAt(const RustView &view, const std::string &key)
{
    auto it = view.find(key);
    return it == view.end() ? std::string("(absent)") : it->second;
}

RustView rustRead(const std::string &path)
{
    // The single quotes keep a path with spaces in one shell argument.
    const ToolRun run = shell(std::string("'") + RK_RUST_TIFF_CHECK + "' read '" + path + "'");
    RustView view;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // Only the first space splits the line, so a value such as "page 0 from rastkit" stays
        // whole. A line without a space becomes a key with an empty value.
        const size_t space = line.find(' ');
        view[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    // A run that fails without printing an "error" line, for instance because the program could
    // not start, still gets an "error" entry. Callers therefore need to test only that key and
    // never see the exit status.
    if (run.status != 0 && view.count("error") == 0)
        view["error"] = run.output;
    return view;
}

/* "" when the crate's samples are the page's, else where they first differ. */
std::string sampleDifference(const RustView &view, size_t page, const RustPage &p)
{
    const std::string got = viewAt(view, std::to_string(page) + ".samples");
    const std::string want = rustHex(int(page), p);
    if (got == want)
        return "";
    // Each sample is printed as a fixed number of hex digits: 2 for 8 bits, 4 for 16 bits.
    const size_t digits = p.kind->bits / 4;
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at])
        at++;
    // Steps back to the first digit of the sample that differs. With 4 digits a sample, a
    // difference at digit 10 moves to 8, which is sample 2. The index counts samples, not pixels,
    // so in an RGB page sample 7 is the second component of pixel 2.
    at -= at % digits;
    // When one string is a prefix of the other, its substr here is empty or short and the two
    // totals at the end show the missing samples.
    return "page " + std::to_string(page) + ": sample " + std::to_string(at / digits) + " is " +
        got.substr(at, digits) + ", not " + want.substr(at, digits) + " (" +
        std::to_string(got.size() / digits) + " samples, not " +
        std::to_string(want.size() / digits) + ")";
}

// Has the crate write the pages. A failure is recorded here together with the program's output,
// and the status is returned so that the caller can stop before reading a file that is not there.
int rustWrite(const std::string &path, bool big, const char *scheme,
              const std::vector<RustPage> &pages)
{
    std::string args = std::string("'") + RK_RUST_TIFF_CHECK + "' write '" + path + "' " +
        (big ? "big " : "classic ") + scheme;
    // Each page becomes one word, kind:WIDTHxHEIGHT:rows, such as gray8:64x40:16. Tile sizes are
    // not passed on, so only stripped pages make sense here.
    for (const RustPage &p : pages)
        args += std::string(" ") + p.kind->name + ":" + std::to_string(p.width) + "x" +
            std::to_string(p.height) + ":" + std::to_string(p.rows);
    const ToolRun run = shell(args);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.status;
}

// Registers the additional codecs where the build has them. False tells the tests to skip their
// Deflate cases, so those cases are left out rather than failing in a build without the codecs.
bool extraCodecs()
{
#ifdef RK_HAVE_EXTRA_CODECS
    return TIFFRegisterExtraCODECs() == 1;
#else
    return false;
#endif
}

// Deflate has two compression codes, and both depend on the extra codecs.
bool isDeflate(uint16_t compression)
{
    return compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
}

/* Writes the pages with the library; true on success. */
bool writeLibraryFile(const std::string &path, const char *mode, bool big,
                      const std::vector<RustPage> &pages, uint16_t compression, uint16_t predictor)
{
    TIFFHandle *h = TIFFOpenBig(path.c_str(), mode);
    if (h == nullptr)
        return false;
    // The first failure ends the loop, but the handle is still closed below.
    bool ok = true;
    for (size_t page = 0; ok && page < pages.size(); page++) {
        // The tags come before any sample, since they fix the layout and the codec that the data
        // is written with.
        setRustPageTags(h, int(page), pages[page], compression, predictor);
        if (big) {
            // Each new directory starts from the built-in tag table.
            TIFFMergeFieldInfo(h, &kBig64Field, 1);
            ok = TIFFSetField(h, kBig64Tag, 2, kBig64Values) == 1;
        }
        // The short circuit keeps a directory from being written after a failed tag or failed
        // data. TIFFWriteDirectory also ends the page, so the next round sets its tags on a new
        // directory.
        ok = ok && writeRustPageData(h, int(page), pages[page]) && TIFFWriteDirectory(h) == 1;
    }
    TIFFClose(h);
    return ok;
}

/* Three pages of different kinds: several strips, one strip (whose offset
 * a BigTIFF entry holds inline), 16-bit samples; tiled, with edge tiles.
 * No tiled width or height is a multiple of the tile's: tiff 0.7.3 takes
 * a whole tile for the padding of the last column (row) then and leaves
 * it zero, in tifffile's files as in ours. */
const std::vector<RustPage> kStripPages = {
    {&kGray8, 64, 40, 16, 0, 0},
    {&kRgb8, 48, 30, 30, 0, 0},
    {&kGray16, 40, 20, 8, 0, 0},
};
// The rows field is 0 because tiles replace strips. The first page needs 5 x 3 tiles: 72 = 4 * 16
// + 8 and 40 = 2 * 16 + 8, so the last column and the last row are half padding.
const std::vector<RustPage> kTilePages = {
    {&kGray8, 72, 40, 0, 16, 16},
    {&kRgb8, 48, 30, 0, 32, 16},
    {&kGray16, 40, 20, 0, 16, 16},
};

// Compares what the crate printed with the tags from setRustPageTags and the samples of the
// formula. It returns void because ASSERT_EQ needs that, and a failed assertion leaves only this
// function, not the calling test.
void expectCrateView(const RustView &view, const std::vector<RustPage> &pages, bool big,
                     bool bigEndian, uint16_t compression, uint16_t predictor)
{
    ASSERT_EQ(view.count("error"), 0u) << viewAt(view, "error");
    EXPECT_EQ(viewAt(view, "byteorder"), bigEndian ? "BigEndian" : "LittleEndian");
    EXPECT_EQ(viewAt(view, "pages"), std::to_string(pages.size()));
    for (size_t i = 0; i < pages.size(); i++) {
        const RustPage &p = pages[i];
        const std::string k = std::to_string(i) + ".";
        SCOPED_TRACE("page " + std::to_string(i));
        auto at = [&](const char *key) { return viewAt(view, k + key); };
        EXPECT_EQ(at("size"), std::to_string(p.width) + "x" + std::to_string(p.height));
        EXPECT_EQ(at("colortype"), p.kind->colorType);
        EXPECT_EQ(at("compression"), std::to_string(compression));
        // Predictor 0 means that the tag was not written at all, so the crate must not find one.
        EXPECT_EQ(at("predictor"), predictor ? std::to_string(predictor) : "(absent)");
        EXPECT_EQ(at("samplesperpixel"), std::to_string(p.kind->samples));
        const std::string bits = std::to_string(p.kind->bits);
        // The crate lists one depth for each sample, so an RGB page gives "8,8,8" and a grey page
        // just "8".
        EXPECT_EQ(at("bitspersample"),
                  p.kind->samples == 3 ? bits + "," + bits + "," + bits : bits);
        EXPECT_EQ(at("software"), "rastkit-check");
        EXPECT_EQ(at("description"), "page " + std::to_string(i) + " from rastkit");
        EXPECT_EQ(at("xresolution"), "300");
        // These are (1 << 40) | 3 and the largest 64-bit value. Neither fits in 32 bits, so a
        // reader that narrows them is caught.
        EXPECT_EQ(at("big64"), big ? "1099511627779,18446744073709551615" : "(absent)");
        if (p.tileWidth != 0) {
            EXPECT_EQ(at("tilewidth"), std::to_string(p.tileWidth));
            EXPECT_EQ(at("tilelength"), std::to_string(p.tileLength));
            // Rounds up so that partial edge tiles count: for 72 pixels and 16-pixel tiles, (72 +
            // 15) / 16 = 5. The "tileoffsets" key holds the number of offsets, not the offsets
            // themselves.
            const uint32_t across = (p.width + p.tileWidth - 1) / p.tileWidth;
            const uint32_t down = (p.height + p.tileLength - 1) / p.tileLength;
            EXPECT_EQ(at("tileoffsets"), std::to_string(across * down));
        } else {
            EXPECT_EQ(at("rowsperstrip"), std::to_string(p.rows));
            // The same rounding for strips: 40 rows at 16 a strip give 55 / 16 = 3, the last strip
            // holding 8 rows.
            EXPECT_EQ(at("stripoffsets"), std::to_string((p.height + p.rows - 1) / p.rows));
        }
        EXPECT_EQ(sampleDifference(view, i, p), "");
    }
}

// One way of writing a file. A predictor of 0 leaves the tag out, and tiles chooses between
// kTilePages and kStripPages.
struct LibraryWrites {
    bool big, bigEndian;
    uint16_t compression, predictor;
    bool tiles;
};

// The first two rows are classic TIFF and the rest BigTIFF. A predictor appears only together with
// LZW or Deflate.
const LibraryWrites kLibraryWrites[] = {
    {false, false, COMPRESSION_NONE, 0, false},
    {false, true, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, true},
    {true, false, COMPRESSION_NONE, 0, false},
    {true, true, COMPRESSION_NONE, 0, false},
    {true, false, COMPRESSION_NONE, 0, true},
    {true, true, COMPRESSION_NONE, 0, true},
    {true, false, COMPRESSION_LZW, 0, false},
    {true, true, COMPRESSION_LZW, 0, true},
    {true, false, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, true},
    {true, true, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, false},
    {true, false, COMPRESSION_PACKBITS, 0, false},
    {true, true, COMPRESSION_PACKBITS, 0, true},
    {true, false, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL, false},
    {true, true, COMPRESSION_ADOBE_DEFLATE, 0, true},
    {true, true, COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL, false},
};

// Writes each combination with the library, then judges the file solely by what the crate reports
// about it.
TEST(RustTiffCrossCheck, TheCrateReadsWhatTheLibraryWrites)
{
    TempDir dir("rk-rust-tiff");
    const bool deflate = extraCodecs();
    for (const LibraryWrites &w : kLibraryWrites) {
        if (isDeflate(w.compression) && !deflate)
            continue;
        // The "8" asks for BigTIFF and the "b" for big-endian, so a big-endian BigTIFF file is
        // opened with "w8b".
        const std::string mode = std::string("w") + (w.big ? "8" : "") + (w.bigEndian ? "b" : "");
        SCOPED_TRACE(mode + " compression " + std::to_string(w.compression) + " predictor " +
                     std::to_string(w.predictor) + (w.tiles ? " tiles" : " strips"));
        const std::vector<RustPage> &pages = w.tiles ? kTilePages : kStripPages;
        const std::string path = dir.file("from_rastkit.tif");
        MessageCapture messages;
        ASSERT_TRUE(writeLibraryFile(path, mode.c_str(), w.big, pages, w.compression, w.predictor))
            << messages.dump();
        expectCrateView(rustRead(path), pages, w.big, w.bigEndian, w.compression, w.predictor);
    }
}

/* The crate writes little-endian strips only (its encoder has neither a
 * byte-order choice nor tiles), rows of 16 bits in RGB too. */
const std::vector<RustPage> kCratePages = {
    {&kGray8, 64, 40, 16, 0, 0},
    {&kRgb8, 48, 30, 30, 0, 0},
    {&kGray16, 40, 20, 8, 0, 0},
    {&kRgb16, 20, 10, 4, 0, 0},
};

// The scheme is the word given to the crate's writer; compression is the tag value the library
// must then find in the file.
struct CrateWrites {
    bool big;
    const char *scheme;
    uint16_t compression;
};

// "deflate" has to come back as COMPRESSION_ADOBE_DEFLATE, not as the other Deflate code.
const CrateWrites kCrateWrites[] = {
    {true, "none", COMPRESSION_NONE},          {true, "lzw", COMPRESSION_LZW},
    {true, "packbits", COMPRESSION_PACKBITS},  {true, "deflate", COMPRESSION_ADOBE_DEFLATE},
    {false, "none", COMPRESSION_NONE},         {false, "lzw", COMPRESSION_LZW},
    {false, "packbits", COMPRESSION_PACKBITS}, {false, "deflate", COMPRESSION_ADOBE_DEFLATE},
};

// Fetches a tag that has a single value. TIFFGetField stores through an untyped variable argument,
// so T must be exactly the type the library uses for the tag, such as uint16_t for Compression or
// float for XResolution. A failed lookup is recorded and yields zero or null.
template <typename T> T field(TIFFHandle *h, uint32_t tag)
{
    T value{};
    EXPECT_EQ(TIFFGetField(h, tag, &value), 1) << "tag " << tag;
    return value;
}

// Checks a file from the crate through the library's public calls, one directory after another,
// with every page expected to match kCratePages.
void expectLibraryView(const std::string &path, const CrateWrites &w)
{
    MessageCapture messages;
    TIFFHandle *h = TIFFOpenBig(path.c_str(), "r");
    ASSERT_NE(h, nullptr) << messages.dump();
    EXPECT_EQ(TIFFIsBigTIFF(h), w.big ? 1 : 0);
    EXPECT_EQ(TIFFNumberOfDirectories(h), kCratePages.size());
    for (size_t i = 0; i < kCratePages.size(); i++) {
        const RustPage &p = kCratePages[i];
        SCOPED_TRACE("page " + std::to_string(i));
        // The tag and sample checks below work on the current directory, so a page that cannot be
        // selected ends the function.
        ASSERT_EQ(TIFFSetDirectory(h, uint16_t(i)), 1) << messages.dump();
        EXPECT_EQ(field<uint32_t>(h, TAG_IMAGE_WIDTH), p.width);
        EXPECT_EQ(field<uint32_t>(h, TAG_IMAGE_LENGTH), p.height);
        EXPECT_EQ(field<uint16_t>(h, TAG_BITS_PER_SAMPLE), p.kind->bits);
        EXPECT_EQ(field<uint16_t>(h, TAG_SAMPLES_PER_PIXEL), p.kind->samples);
        EXPECT_EQ(field<uint16_t>(h, TAG_COMPRESSION), w.compression);
        EXPECT_EQ(field<uint16_t>(h, TAG_PHOTOMETRIC_INTERPRETATION),
                  p.kind->samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MIN_IS_BLACK);
        // The crate puts every PackBits row into a strip of its own.
        EXPECT_EQ(field<uint32_t>(h, TAG_ROWS_PER_STRIP),
                  w.compression == COMPRESSION_PACKBITS ? 1 : p.rows);
        EXPECT_EQ(field<float>(h, TAG_X_RESOLUTION), 1.0f);
        EXPECT_EQ(field<uint16_t>(h, TAG_RESOLUTION_UNIT), RESOLUTION_UNIT_NONE);
        EXPECT_STREQ(field<const char *>(h, TAG_SOFTWARE), "tiff-rs-check");
        EXPECT_EQ(std::string(field<const char *>(h, TAG_IMAGE_DESCRIPTION)),
                  "page " + std::to_string(i) + " from the tiff crate");
        uint32_t count = 0;
        const uint64_t *values = nullptr;
        if (w.big) {
            // A tag with a variable count returns two results, the count and a pointer to the
            // values. The classic files are not asked for it.
            ASSERT_EQ(TIFFGetField(h, kBig64Tag, &count, &values), 1);
            ASSERT_EQ(count, 2u);
            EXPECT_EQ(values[0], kBig64Values[0]);
            EXPECT_EQ(values[1], kBig64Values[1]);
        }
        expectRustPageData(h, int(i), p);
    }
    EXPECT_TRUE(messages.errors.empty()) << messages.dump();
    TIFFClose(h);
}

// Takes each file the crate writes through three steps: the library reads it, the tool compares it
// with a reference, and the tool's copy goes back to the crate.
TEST(RustTiffCrossCheck, TheLibraryAndTheToolReadWhatTheCrateWrites)
{
    TempDir dir("rk-rust-tiff");
    const bool deflate = extraCodecs();
    const std::string reference = dir.file("reference.tif");
    // An uncompressed classic file with the same samples, written once and compared with the
    // crate's file in every case.
    ASSERT_TRUE(writeLibraryFile(reference, "w", false, kCratePages, COMPRESSION_NONE, 0));
    for (const CrateWrites &w : kCrateWrites) {
        if (isDeflate(w.compression) && !deflate)
            continue;
        SCOPED_TRACE(std::string(w.big ? "BigTIFF " : "classic ") + w.scheme);
        const std::string path = dir.file("from_crate.tif");
        ASSERT_EQ(rustWrite(path, w.big, w.scheme, kCratePages), 0);
        expectLibraryView(path, w);

        // The two files differ in tags such as Software, ImageDescription and the resolution, and
        // often in compression. Status 0 is expected all the same, so it must depend on the image
        // and not on those tags.
        ToolRun run = tool("compare '" + path + "' '" + reference + "'");
        EXPECT_EQ(run.status, 0) << run.output;
        // The tool's copy into BigTIFF goes back to the crate.
        const std::string copy = dir.file("copy.tif");
        // The crate wrote little-endian, so asking for big-endian makes the tool change the byte
        // order of the 16-bit pages as well as the file format.
        run = tool("copy '" + path + "' '" + copy + "' --bigtiff --byte-order big");
        ASSERT_EQ(run.status, 0) << run.output;
        const RustView view = rustRead(copy);
        ASSERT_EQ(view.count("error"), 0u) << viewAt(view, "error");
        EXPECT_EQ(viewAt(view, "pages"), std::to_string(kCratePages.size()));
        for (size_t i = 0; i < kCratePages.size(); i++)
            EXPECT_EQ(sampleDifference(view, i, kCratePages[i]), "");
    }
}

}  // namespace

// Directory reading: value packing in both byte orders, the checks and
// repairs of TIFFReadDirectory, hostile directories, and private (EXIF)
// directories.  Inputs are assembled by TiffBuilder, never by the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/handle.h"
#include "support/messages.h"
#include "support/open_handle.h"
#include "support/tiff_builder.h"

namespace {

// Without a record in the built-in tables, this tag gets an anonymous one when it is met in a
// file.
constexpr uint16_t kPrivateTag = 40000;

// A 4 x 2 8-bit gray image with one strip, ready for extra entries.
TiffBuilder grayImage(bool big = false, uint32_t width = 4, uint32_t length = 2)
{
    // One byte per pixel keeps the sizes easy to follow: the default image has 8 data bytes. Tests
    // that change the width, the length or the sample count must also deal with the strip byte
    // count, which still describes this image.
    TiffBuilder b(big);
    b.stripImage(width, length, 8, 1, PHOTOMETRIC_MIN_IS_BLACK,
                 std::vector<uint8_t>(width * length, 7));
    return b;
}

// Prints the directory to a scratch stream, every table included.
void capture(TIFFHandle *h)
{
    // The text is thrown away on purpose. The call matters because printing with these flags walks
    // the strip arrays, the curves and the colour map, which touches their elements up to the
    // counts held in the directory.
    char *buffer = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&buffer, &length);
    TIFFPrintDirectory(h, stream, DUMP_STRIP_TABLE | DUMP_CURVES | DUMP_COLOR_MAP);
    fclose(stream);
    free(buffer);
}

// Adding 'm' turns file mapping off, so the data comes through the read procedure. Both paths do
// their own bounds checks and are worth testing separately.
std::string mode(bool mapped) { return mapped ? "r" : "rm"; }

struct Layout {
    bool big;
    bool mapped;
};

// Parameterised by Layout, so the same file content is read four times: in either byte order,
// mapped and unmapped.
class ByteOrderTest : public ::testing::TestWithParam<Layout> {};

// Every field type arrives at the setter with the right value in both byte
// orders, from the mapping and through the read procedure.
TEST_P(ByteOrderTest, ValuesOfEveryTypeReadBack)
{
    const Layout p = GetParam();
    TiffBuilder b = grayImage(p.big);
    // The entries mix values that fit the four bytes of an entry, such as one LONG, with longer
    // ones stored elsewhere, such as three SHORTs of 6 bytes. The two kinds are fetched
    // differently, and 0x1234 and 0x01020304 would show a missing or doubled byte swap.
    b.ascii(TAG_MAKE, "Acme")
        .rationals(TAG_X_RESOLUTION, {{300, 4}})
        .shorts(TAG_ORIENTATION, {ORIENTATION_BOTTOM_LEFT})
        .shorts(TAG_PAGE_NUMBER, {2, 9})
        .bytes(40001, {1, 2, 3, 4, 5})
        .shorts(40002, {0x1234, 0xfedc, 7})
        .longs(40003, {0x01020304})
        .rationals(40004, {{1, 4}, {3, 2}})
        .rationals(40005, {{uint32_t(-3), 4}}, SRATIONAL)
        .floats(40006, {1.5f, -2.25f})
        .doubles(40007, {3.125})
        .shorts(40008, {uint16_t(-5)}, SSHORT)
        .longs(40009, {uint32_t(-70000)}, SLONG)
        .longs(TAG_REFERENCE_BLACK_WHITE, {0, 255, 128, 255, 128, 255});
    MessageCapture messages;
    OpenHandle f(b.build(), mode(p.mapped).c_str());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    // Confirms that the mode string really chose the intended path; otherwise the mapped and
    // unmapped runs could test the same code.
    EXPECT_EQ(f.stream.mapCalls, p.mapped ? 1 : 0);
    TIFFHandle *h = f.h;

    char *make = nullptr;
    ASSERT_TRUE(TIFFGetField(h, TAG_MAKE, &make));
    EXPECT_STREQ(make, "Acme");
    // 300/4 is stored as two LONGs and handed out as one float, 75.
    float xres = 0;
    ASSERT_TRUE(TIFFGetField(h, TAG_X_RESOLUTION, &xres));
    EXPECT_FLOAT_EQ(xres, 75.0f);
    uint16_t orientation = 0, page = 0, pages = 0;
    ASSERT_TRUE(TIFFGetField(h, TAG_ORIENTATION, &orientation));
    EXPECT_EQ(orientation, ORIENTATION_BOTTOM_LEFT);
    // A page number is a pair and is returned through two separate pointers, unlike the array
    // fields below.
    ASSERT_TRUE(TIFFGetField(h, TAG_PAGE_NUMBER, &page, &pages));
    EXPECT_EQ(page, 2);
    EXPECT_EQ(pages, 9);

    // The file stores these six values as LONG, but the getter hands out a float array, so reading
    // must have converted them.
    float *reference = nullptr;
    ASSERT_TRUE(TIFFGetField(h, TAG_REFERENCE_BLACK_WHITE, &reference));
    EXPECT_EQ(reference[2], 128.0f);
    EXPECT_EQ(reference[5], 255.0f);

    // The private tags are fetched with a uint32_t count followed by a pointer to the values. The
    // pointer is untyped, so every cast below has to match the type the tag was written with.
    uint32_t count = 0;
    void *v = nullptr;
    ASSERT_TRUE(TIFFGetField(h, 40001, &count, &v));
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(static_cast<uint8_t *>(v)[4], 5);
    ASSERT_TRUE(TIFFGetField(h, 40002, &count, &v));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(static_cast<uint16_t *>(v)[0], 0x1234);
    EXPECT_EQ(static_cast<uint16_t *>(v)[1], 0xfedc);
    ASSERT_TRUE(TIFFGetField(h, 40003, &count, &v));
    EXPECT_EQ(static_cast<uint32_t *>(v)[0], 0x01020304u);
    ASSERT_TRUE(TIFFGetField(h, 40004, &count, &v));
    ASSERT_EQ(count, 2u);
    EXPECT_FLOAT_EQ(static_cast<float *>(v)[0], 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float *>(v)[1], 1.5f);
    // Read as unsigned, the numerator -3 would be 4294967293, so the result -0.75 proves that
    // SRATIONAL keeps its sign.
    ASSERT_TRUE(TIFFGetField(h, 40005, &count, &v));
    EXPECT_FLOAT_EQ(static_cast<float *>(v)[0], -0.75f);
    ASSERT_TRUE(TIFFGetField(h, 40006, &count, &v));
    EXPECT_FLOAT_EQ(static_cast<float *>(v)[1], -2.25f);
    ASSERT_TRUE(TIFFGetField(h, 40007, &count, &v));
    EXPECT_DOUBLE_EQ(static_cast<double *>(v)[0], 3.125);
    ASSERT_TRUE(TIFFGetField(h, 40008, &count, &v));
    EXPECT_EQ(static_cast<int16_t *>(v)[0], -5);
    ASSERT_TRUE(TIFFGetField(h, 40009, &count, &v));
    EXPECT_EQ(static_cast<int32_t *>(v)[0], -70000);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ByteOrderTest,
                         ::testing::Values(Layout{false, true}, Layout{false, false},
                                           Layout{true, true}, Layout{true, false}));

// A SHORT held in the field is taken from the first two bytes in the file's
// byte order, whatever the record of the tag says.
TEST(DirReadTest, ShortInFieldFollowsByteOrder)
{
    for (bool big : {true, false}) {
        TiffBuilder b = grayImage(big);
        // The original entry is removed first, because adding the tag again would leave two
        // entries and the first one counts.
        b.remove(TAG_IMAGE_WIDTH).encoded(TAG_IMAGE_WIDTH, SHORT, 1, {0x01, 0x02, 0x00, 0x00});
        // The strip was sized for a width of 4, so its byte count would disagree with the new
        // width. Without the entry the reader works out its own count.
        b.remove(TAG_STRIP_BYTE_COUNTS);
        MessageCapture messages;
        OpenHandle f(b.build(), "rc");
        ASSERT_NE(f.h, nullptr) << messages.dump();
        uint32_t width = 0;
        TIFFGetField(f.h, TAG_IMAGE_WIDTH, &width);
        // The bytes 01 02 give 0x0102 = 258 in big-endian order and 0x0201 = 513 in little-endian
        // order. A reader that took the field as a LONG would get 0x01020000 from the big-endian
        // file.
        EXPECT_EQ(width, big ? 258u : 0x0201u);
    }
}

// Counts above the record's are trimmed, with the values still read from
// where the file put them; counts below it lose the tag.
TEST(DirReadTest, CountsAreTrimmedOrIgnored)
{
    TiffBuilder b = grayImage();
    // Two LONGs take 8 bytes, so the entry holds an offset. After trimming to one value, which
    // would fit in the entry, the reader must still follow that offset and not take it for the
    // width.
    b.remove(TAG_IMAGE_WIDTH).longs(TAG_IMAGE_WIDTH, {4, 99});
    b.remove(TAG_IMAGE_LENGTH).shorts(TAG_IMAGE_LENGTH, {2, 50, 60}); /* 6 bytes: out of line */
    b.rationals(TAG_WHITE_POINT, {{1, 2}});                           /* needs 2 */
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    uint32_t width = 0, length = 0;
    TIFFGetField(f.h, TAG_IMAGE_WIDTH, &width);
    TIFFGetField(f.h, TAG_IMAGE_LENGTH, &length);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(length, 2u);
    // The second argument is the module name passed along with the message. It is the file name
    // here and a function name in other tests.
    EXPECT_TRUE(messages.hasWarning(
        "incorrect count for field \"ImageWidth\" (2, expecting 1); tag trimmed", "mem.tif"));
    EXPECT_TRUE(messages.hasWarning(
        "incorrect count for field \"WhitePoint\" (1, expecting 2); tag ignored"));
    // An ignored tag has to stay unset, so the getter reports failure and does not hand out a
    // half-filled pair.
    float *white = nullptr;
    EXPECT_FALSE(TIFFGetField(f.h, TAG_WHITE_POINT, &white));
}

// SamplesPerPixel is type- and count-checked before it is used.
TEST(DirReadTest, SamplesPerPixelIsCheckedFirst)
{
    TiffBuilder b;
    b.stripImage(2, 2, 8, 3, PHOTOMETRIC_RGB, std::vector<uint8_t>(12, 1));
    // The surplus value is trimmed like that of other single-value fields. The count of 3 must be
    // known early, because BitsPerSample is checked against the number of samples.
    b.remove(TAG_SAMPLES_PER_PIXEL).shorts(TAG_SAMPLES_PER_PIXEL, {3, 3});
    MessageCapture messages;
    OpenHandle good(b.build());
    ASSERT_NE(good.h, nullptr) << messages.dump();
    EXPECT_EQ(good.h->dir.samplesPerPixel, 3);

    TiffBuilder bad;
    bad.stripImage(2, 2, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, std::vector<uint8_t>(4, 1));
    // Type 5 is RATIONAL, which is not accepted for this field. The entry is dropped and the
    // default of one sample applies, which suits the gray data, so the file still opens.
    bad.remove(TAG_SAMPLES_PER_PIXEL).rationals(TAG_SAMPLES_PER_PIXEL, {{3, 1}});
    OpenHandle wrong(bad.build());
    ASSERT_NE(wrong.h, nullptr) << messages.dump();
    EXPECT_EQ(wrong.h->dir.samplesPerPixel, 1);
    EXPECT_TRUE(messages.hasWarning(
        "mem.tif: wrong data type 5 for \"SamplesPerPixel\"; tag ignored", "TIFFReadDirectory"));
}

TEST(DirReadTest, DifferentPerSampleValuesFailTheRead)
{
    TiffBuilder b;
    b.stripImage(2, 2, 8, 3, PHOTOMETRIC_RGB, std::vector<uint8_t>(12, 1));
    // The directory keeps one BitsPerSample for all samples, so 8, 8, 16 cannot be represented.
    // Unlike a wrong count, this makes the whole read fail.
    b.remove(TAG_BITS_PER_SAMPLE).shorts(TAG_BITS_PER_SAMPLE, {8, 8, 16});
    MessageCapture messages;
    OpenHandle f(b.build());
    EXPECT_EQ(f.h, nullptr);
    EXPECT_TRUE(messages.hasError(
        "Cannot handle different per-sample values for field \"BitsPerSample\"", "mem.tif"));
}

// One way to break the gray image: edit changes the builder, and field is the name expected in the
// error. That name can differ from the tag's usual spelling, as "Colormap" does.
struct MissingCase {
    const char *name;
    void (*edit)(TiffBuilder &);
    const char *field;
};

// Some entries need a second change to make the field truly required. Byte counts can be estimated
// for a single strip, so that case sets one row per strip, which splits the two rows into two
// strips. When both dimensions are gone, the error names ImageLength.
const MissingCase kMissing[] = {
    {"size", [](TiffBuilder &b) { b.remove(TAG_IMAGE_LENGTH).remove(TAG_IMAGE_WIDTH); },
     "ImageLength"},
    {"offsets", [](TiffBuilder &b) { b.remove(TAG_STRIP_OFFSETS); }, "StripOffsets"},
    {"colormap",
     [](TiffBuilder &b) {
         // Photometric value 3 is palette colour, which cannot be interpreted without a colour
         // map.
         b.remove(TAG_PHOTOMETRIC_INTERPRETATION).shorts(TAG_PHOTOMETRIC_INTERPRETATION, {3});
     },
     "Colormap"},
    {"counts",
     [](TiffBuilder &b) { b.remove(TAG_STRIP_BYTE_COUNTS).longs(TAG_ROWS_PER_STRIP, {1}); },
     "StripByteCounts"},
    {"tiles",
     [](TiffBuilder &b) {
         // The tile size turns the image into a tiled one, so the error asks for TileOffsets
         // instead of StripOffsets.
         b.remove(TAG_STRIP_OFFSETS).longs(TAG_TILE_WIDTH, {16}).longs(TAG_TILE_LENGTH, {16});
     },
     "TileOffsets"},
};

TEST(DirReadTest, MissingRequiredFieldsFailTheRead)
{
    for (const MissingCase &c : kMissing) {
        SCOPED_TRACE(c.name);
        TiffBuilder b = grayImage();
        c.edit(b);
        MessageCapture messages;
        OpenHandle f(b.build());
        EXPECT_EQ(f.h, nullptr);
        // The module is the helper that reports the problem, not TIFFReadDirectory.
        EXPECT_TRUE(messages.hasError(
            std::string("mem.tif: TIFF directory is missing required \"") + c.field + "\" field",
            "MissingRequired"))
            << messages.dump();
    }
}

// Missing, zero and inconsistent byte counts are estimated with a warning.
TEST(DirReadTest, ByteCountsAreEstimated)
{
    MessageCapture messages;
    {
        // Five pixels by three rows of one byte give the expected estimate of 15. RowsPerStrip is
        // not given either and becomes the image length, 3.
        TiffBuilder b = grayImage(false, 5, 3);
        b.remove(TAG_STRIP_BYTE_COUNTS);
        OpenHandle f(b.build(), "rc");
        ASSERT_NE(f.h, nullptr) << messages.dump();
        EXPECT_EQ(f.h->dir.stripByteCounts[0], 15u);
        EXPECT_EQ(f.h->dir.rowsPerStrip, 3u);
        EXPECT_TRUE(
            messages.hasWarning("mem.tif: TIFF directory is missing required \"StripByteCounts\" "
                                "field, calculating from imagelength",
                                "TIFFReadDirectory"));
    }
    {
        TiffBuilder b = grayImage(false, 5, 3);
        // A count of zero for a strip that has an offset cannot be right, so it is replaced by the
        // same estimate of 15, under a different warning.
        b.remove(TAG_STRIP_BYTE_COUNTS).longs(TAG_STRIP_BYTE_COUNTS, {0});
        OpenHandle f(b.build(), "rc");
        ASSERT_NE(f.h, nullptr) << messages.dump();
        EXPECT_EQ(f.h->dir.stripByteCounts[0], 15u);
        EXPECT_TRUE(messages.hasWarning(
            "mem.tif: Bogus \"StripByteCounts\" field, ignoring and calculating from imagelength"));
    }
    {
        TiffBuilder b;
        // Two rows of 4 bytes make 8 bytes per strip, and six rows make three strips. Only the
        // middle count is off, 9 where 8 is expected, yet that is enough to have the counts
        // calculated again.
        b.stripImage(4, 6, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, std::vector<uint8_t>(24, 1), 2);
        b.remove(TAG_STRIP_BYTE_COUNTS).longs(TAG_STRIP_BYTE_COUNTS, {8, 9, 8});
        OpenHandle f(b.build());
        ASSERT_NE(f.h, nullptr) << messages.dump();
        EXPECT_EQ(f.h->dir.stripByteCounts[1], 8u);
        EXPECT_TRUE(messages.hasWarning(
            "mem.tif: Wrong \"StripByteCounts\" field, ignoring and calculating from imagelength"));
    }
}

// Compressed data without byte counts: the file size less the directory,
// never a size that wrapped around because an offset lies past the end.
TEST(DirReadTest, CompressedEstimateUsesTheFileSize)
{
    // At offset 8 the estimate of 8 bytes ends within the file. With 0xFFFFFF00, subtracting the
    // offset from the file size of 106 would wrap to 362 in 32 bits, so the estimate has to become
    // 0 instead.
    for (uint32_t offset : {8u, 0xFFFFFF00u}) {
        TiffBuilder b = grayImage();
        b.remove(TAG_COMPRESSION).shorts(TAG_COMPRESSION, {COMPRESSION_PACKBITS});
        b.remove(TAG_STRIP_BYTE_COUNTS)
            .remove(TAG_STRIP_OFFSETS)
            .longs(TAG_STRIP_OFFSETS, {offset});
        const std::vector<uint8_t> bytes = b.build();
        MessageCapture messages;
        OpenHandle f(bytes);
        ASSERT_NE(f.h, nullptr) << messages.dump();
        /* header, entry count, 7 entries and the link: all that is not data */
        const uint32_t space = 8 + 2 + 12 * 7 + 4;
        EXPECT_EQ(f.h->dir.stripByteCounts[0], offset == 8 ? uint32_t(bytes.size()) - space : 0u);
        EXPECT_EQ(bytes.size() - space, 8u);
    }
}

// One large uncompressed strip becomes strips of about 8 KB unless 'c'.
TEST(DirReadTest, LargeStripIsChopped)
{
    // A row has 1000 bytes, so 8 whole rows fit in 8 KB, giving 8000 bytes per strip. 100 rows
    // make 12 such strips plus one of 4 rows, so 13 strips with 4000 bytes in the last.
    const std::vector<uint8_t> bytes = grayImage(false, 1000, 100).build();
    MessageCapture messages;
    OpenHandle chopped(bytes, "r");
    ASSERT_NE(chopped.h, nullptr) << messages.dump();
    const DirValues &d = chopped.h->dir;
    ASSERT_EQ(d.stripCount, 13u);
    EXPECT_EQ(d.stripsPerImage, 13u);
    EXPECT_EQ(d.rowsPerStrip, 8u);
    EXPECT_EQ(d.stripByteCounts[0], 8000u);
    EXPECT_EQ(d.stripByteCounts[12], 4000u);
    // The new strips lie one after another in the old one; no data moves, only the offsets and
    // counts are made up.
    EXPECT_EQ(d.stripOffsets[1], d.stripOffsets[0] + 8000);
    EXPECT_EQ(TIFFNumberOfStrips(chopped.h), 13u);

    // With 'c' the directory shows the strip exactly as stored, which is why tests that check raw
    // strip tables or counts open their files in this mode.
    OpenHandle whole(bytes, "rc");
    ASSERT_NE(whole.h, nullptr);
    EXPECT_EQ(whole.h->dir.stripCount, 1u);
    EXPECT_EQ(whole.h->dir.stripByteCounts[0], 100000u);
}

TEST(DirReadTest, LoopingChainEndsQuietly)
{
    TiffBuilder b = grayImage();
    b.addDirectory();
    b.stripImage(3, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1, 2, 3});
    // The second directory's link points back to the first, so following the chain without a guard
    // would never end.
    b.linkTo(1, 0);
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr);
    // Opening has already read the first directory, so this call moves to the second. The next one
    // meets an offset that was seen before and returns 0, the same result as at a normal end of
    // the chain.
    EXPECT_EQ(TIFFReadDirectory(f.h), 1);
    EXPECT_EQ(f.h->dir.imageWidth, 3u);
    EXPECT_EQ(TIFFReadDirectory(f.h), 0);
    EXPECT_EQ(f.h->dir.imageWidth, 3u); /* the current directory stays */
    EXPECT_TRUE(messages.errors.empty()) << messages.dump();
}

// The loop guard holds at most 65535 offsets; beyond, reading is refused.
TEST(DirReadTest, LoopGuardRefusesDirectoriesBeyondItsCapacity)
{
    TiffBuilder b = grayImage();
    b.addDirectory();
    b.stripImage(3, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1, 2, 3});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr);
    TIFFHandle *h = f.h;
    // The list is grown with the library's allocator, since the handle owns it and releases it
    // later. Each offset takes 8 bytes.
    h->seenDirOffsets = static_cast<uint64_t *>(_TIFFrealloc(h->seenDirOffsets, 65535 * 8));
    ASSERT_NE(h->seenDirOffsets, nullptr);
    // Entry 0 was recorded when the file was opened and is kept. The made-up offsets start at
    // 1000001, far beyond this small file, so the second directory is refused for lack of room and
    // not because it looks already visited.
    for (uint32_t i = 1; i < 65535; i++)
        h->seenDirOffsets[i] = 1000000 + i;
    h->seenDirCapacity = 65535;
    h->seenDirCount = 65535;
    // The next directory itself is valid; only the full list stops it. The count must stay at
    // 65535, with nothing written past the array.
    EXPECT_EQ(TIFFReadDirectory(h), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Cannot handle more than 65535 directories",
                                  "TIFFReadDirectory"));
    EXPECT_EQ(h->seenDirCount, 65535);
}

TEST(DirReadTest, UnknownTagBecomesAnonymousField)
{
    TiffBuilder b = grayImage();
    b.longs(kPrivateTag, {5, 6, 7});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr);
    EXPECT_TRUE(messages.hasWarning("mem.tif: unknown field with tag 40000 (0x9c40) encountered",
                                    "TIFFReadDirectory"));
    // The record made for the tag takes its type from the entry and its name from the number, and
    // it can then be looked up like a built-in one.
    const FieldInfo *fip = TIFFFindFieldInfo(f.h, kPrivateTag, LONG);
    ASSERT_NE(fip, nullptr);
    EXPECT_STREQ(fip->name, "Tag 40000");
    uint32_t count = 0;
    uint32_t *values = nullptr;
    ASSERT_TRUE(TIFFGetField(f.h, kPrivateTag, &count, &values));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(values[2], 7u);
}

TEST(DirReadTest, ZeroDenominatorGivesOne)
{
    TiffBuilder b = grayImage();
    // The division cannot be done, so the reader reports an error and stores 1. The file still
    // opens, which means an error message alone does not imply a failed read.
    b.rationals(TAG_X_RESOLUTION, {{72, 0}});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr);
    EXPECT_TRUE(
        messages.hasError("XResolution: Rational with zero denominator (num = 72)", "mem.tif"));
    float xres = 0;
    ASSERT_TRUE(TIFFGetField(f.h, TAG_X_RESOLUTION, &xres));
    EXPECT_EQ(xres, 1.0f);
}

// Out-of-order entries are read all the same; a repeated tag keeps its
// first value.
TEST(DirReadTest, UnsortedAndDuplicateEntries)
{
    TiffBuilder b = grayImage();
    // Two orientations are stored under the same tag, so the result shows which entry wins.
    b.shorts(TAG_ORIENTATION, {ORIENTATION_TOP_RIGHT})
        .shorts(TAG_ORIENTATION, {ORIENTATION_LEFT_TOP});
    b.shorts(TAG_BITS_PER_SAMPLE, {4}); /* duplicate, after the real one */
    // Keeps the entries in the order they were added. The width is then removed and added again,
    // which puts the lowest tags out of sequence and triggers the sorting warning.
    b.keepOrder();
    b.remove(TAG_IMAGE_WIDTH).longs(TAG_IMAGE_WIDTH, {4});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    EXPECT_TRUE(messages.hasWarning(
        "mem.tif: invalid TIFF directory; tags are not sorted in ascending order"));
    EXPECT_TRUE(messages.hasWarning("mem.tif: duplicate field with tag 274 (0x112); tag ignored"));
    EXPECT_EQ(f.h->dir.orientation, ORIENTATION_TOP_RIGHT);
    EXPECT_EQ(f.h->dir.bitsPerSample, 8);
    EXPECT_EQ(f.h->dir.imageWidth, 4u);
}

// ColorMap and TransferFunction are sized by the file's BitsPerSample even
// when they come first; too many bits for a table drop it.
TEST(DirReadTest, TablesAreSizedByTheFilesBitsPerSample)
{
    TiffBuilder b;
    // Three colours of 2^4 = 16 entries make 48 values. Writing i * 100 gives every entry its own
    // number, so a wrong split between the colours shows up.
    std::vector<uint16_t> map(48);
    for (size_t i = 0; i < map.size(); i++)
        map[i] = uint16_t(i * 100);
    // The tables are added before the image fields and the order is kept, so both entries precede
    // BitsPerSample in the file. Sizing them by a default depth would give the wrong length.
    b.shorts(TAG_COLOR_MAP, map).shorts(TAG_TRANSFER_FUNCTION, std::vector<uint16_t>(16, 9));
    b.stripImage(4, 2, 4, 1, PHOTOMETRIC_PALETTE, std::vector<uint8_t>(4, 0x12));
    b.keepOrder();
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    const DirValues &d = f.h->dir;
    EXPECT_EQ(d.colormapCount, 16u);
    // Green starts at element 16, hence 1600; the last blue is element 47, hence 4700.
    EXPECT_EQ(d.colormap[1][0], 1600);
    EXPECT_EQ(d.colormap[2][15], 4700);
    EXPECT_EQ(d.transferFunction[0][15], 9);

    TiffBuilder wide;
    // A map for 24 bits would need three tables of 2^24 entries, so the tag is refused with a
    // warning. The image is still palette colour, so the read then fails for want of a colour map.
    wide.stripImage(1, 1, 24, 1, PHOTOMETRIC_PALETTE, {1, 2, 3});
    wide.shorts(TAG_COLOR_MAP, std::vector<uint16_t>(6, 1));
    OpenHandle refused(wide.build());
    EXPECT_EQ(refused.h, nullptr);
    EXPECT_TRUE(
        messages.hasWarning("cannot handle \"ColorMap\" with 24 bits per sample; tag ignored"));
    EXPECT_TRUE(
        messages.hasError("mem.tif: TIFF directory is missing required \"Colormap\" field"));
}

// Values stored in another type than the setter's record are converted, so
// every custom value holds count elements of its own record's type.
TEST(DirReadTest, ValuesAreConvertedToTheStoredRecord)
{
    TiffBuilder b = grayImage();
    // These tags are written as SHORT or BYTE whether or not their records use that type. The
    // values read back must be the same numbers after conversion.
    b.shorts(TAG_ACTIVE_AREA, {1, 2, 3, 4})
        .shorts(TAG_BLACK_LEVEL, {100, 200})
        .bytes(TAG_EXTRA_SAMPLES, {2})
        .bytes(TAG_ORIGINAL_RAW_FILE_NAME, {'a', 'b', 'c'});
    // A second sample is needed because one of the samples is declared as extra. BitsPerSample
    // then needs two values, and the old byte count no longer fits the doubled data, so it is
    // removed.
    b.remove(TAG_SAMPLES_PER_PIXEL).shorts(TAG_SAMPLES_PER_PIXEL, {2});
    b.remove(TAG_BITS_PER_SAMPLE).shorts(TAG_BITS_PER_SAMPLE, {8, 8});
    b.remove(TAG_STRIP_BYTE_COUNTS);
    MessageCapture messages;
    OpenHandle f(b.build(), "rc");
    ASSERT_NE(f.h, nullptr) << messages.dump();
    const DirValues &d = f.h->dir;
    ASSERT_EQ(d.extraSamples, 1);
    EXPECT_EQ(d.sampleInfo[0], EXTRA_SAMPLES_UNASSOC_ALPHA);
    // Counts the tags that were found, because the loop would otherwise pass without checking
    // anything if they had been dropped.
    int seen = 0;
    for (int i = 0; i < d.customValueCount; i++) {
        const CustomValue &cv = d.customValues[i];
        const FieldType type = cv.info->type;
        // The elements are read by the record's type, not by the type in the file, which is the
        // rule under test. If a value had been stored unconverted, the wrong element size would
        // give other numbers.
        std::vector<double> values;
        for (int j = 0; j < cv.count; j++) {
            switch (_TIFFDataSize(type)) {
            case 1:
                values.push_back(static_cast<uint8_t *>(cv.value)[j]);
                break;
            case 2:
                values.push_back(static_cast<uint16_t *>(cv.value)[j]);
                break;
            default:
                values.push_back(type == LONG ? static_cast<uint32_t *>(cv.value)[j]
                                              : static_cast<float *>(cv.value)[j]);
            }
        }
        if (cv.info->tag == TAG_ACTIVE_AREA) {
            EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4}));
            seen++;
        } else if (cv.info->tag == TAG_BLACK_LEVEL) {
            EXPECT_EQ(values, (std::vector<double>{100, 200}));
            seen++;
        } else if (cv.info->tag == TAG_ORIGINAL_RAW_FILE_NAME) {
            // The name may be held under an ASCII or a byte record. As text it has to be
            // terminated, although the file stores only the three letters.
            if (type == ASCII)
                EXPECT_STREQ(static_cast<char *>(cv.value), "abc");
            else
                EXPECT_EQ(values, (std::vector<double>{'a', 'b', 'c'}));
            seen++;
        }
    }
    EXPECT_EQ(seen, 3);
}

// The EXIF directory is read with its own table: single UNDEFINED values
// reach the setter as bytes, an infinite SubjectDistance becomes negative,
// and the main directory comes back through TIFFSetDirectory.
TEST(DirReadTest, ExifDirectoryIsReadWithItsOwnTable)
{
    TiffBuilder b = grayImage();
    b.longs(kPrivateTag, {1}); /* its value points at an anonymous record */
    // The false argument keeps this directory out of the main chain, so it is reached only through
    // the EXIF offset. The returned index is turned into a real file offset by the builder.
    const size_t exif = b.addDirectory(false);
    b.bytes(TAG_FILE_SOURCE, {3}, UNDEFINED)
        .bytes(TAG_SCENE_TYPE, {1}, UNDEFINED)
        .shorts(TAG_ISO_SPEED_RATINGS, {100, 200})
        .rationals(TAG_EXPOSURE_TIME, {{1, 250}})
        .rationals(TAG_SUBJECT_DISTANCE, {{0xFFFFFFFF, 1}})
        .longs(kPrivateTag + 1, {42});
    b.select(0).dirOffsets(TAG_EXIF_IFD_OFFSET, {exif});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    TIFFHandle *h = f.h;
    uint32_t exifOffset = 0;
    ASSERT_TRUE(TIFFGetField(h, TAG_EXIF_IFD_OFFSET, &exifOffset));
    EXPECT_EQ(exifOffset, b.directoryOffset(exif));

    // Reading the EXIF directory replaces the handle's current directory, which is why the main
    // image's width cannot be fetched further down.
    ASSERT_EQ(TIFFReadEXIFDirectory(h, exifOffset), 1) << messages.dump();
    EXPECT_EQ(TIFFCurrentDirOffset(h), exifOffset);
    // A single UNDEFINED value arrives directly in a uint8_t, without a count or a pointer.
    uint8_t source = 0, scene = 0;
    ASSERT_TRUE(TIFFGetField(h, TAG_FILE_SOURCE, &source));
    ASSERT_TRUE(TIFFGetField(h, TAG_SCENE_TYPE, &scene));
    EXPECT_EQ(source, 3);
    EXPECT_EQ(scene, 1);
    float distance = 0, exposure = 0;
    ASSERT_TRUE(TIFFGetField(h, TAG_SUBJECT_DISTANCE, &distance));
    // The numerator 0xFFFFFFFF stands for infinity, and the reader marks it by returning the value
    // with a negative sign. Callers must test for a negative distance before using it as a length.
    EXPECT_FLOAT_EQ(distance, -4294967295.0f);
    ASSERT_TRUE(TIFFGetField(h, TAG_EXPOSURE_TIME, &exposure));
    EXPECT_FLOAT_EQ(exposure, 1.0f / 250);
    // The count for this field is a uint16_t, unlike the uint32_t used for private tags. The
    // getter writes through an untyped argument list, so the variable must have the right width.
    uint16_t isoCount = 0;
    uint16_t *iso = nullptr;
    ASSERT_TRUE(TIFFGetField(h, TAG_ISO_SPEED_RATINGS, &isoCount, &iso));
    ASSERT_EQ(isoCount, 2);
    EXPECT_EQ(iso[1], 200);
    EXPECT_TRUE(messages.hasWarning("mem.tif: unknown field with tag 40001 (0x9c41) encountered",
                                    "TIFFReadCustomDirectory"));
    uint32_t width = 0;
    EXPECT_FALSE(TIFFGetField(h, TAG_IMAGE_WIDTH, &width));

    ASSERT_EQ(TIFFSetDirectory(h, 0), 1);
    EXPECT_EQ(h->dir.imageWidth, 4u);
    // The offset is far beyond the end of the file, so fetching the entries fails before the
    // current directory is cleared.
    EXPECT_EQ(TIFFReadEXIFDirectory(h, 0x7FFFFFF0), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Failed to read custom directory at offset 2147483632",
                                  "TIFFReadCustomDirectory"));
    EXPECT_EQ(h->dir.imageWidth, 4u); /* a failed fetch changes nothing */
}

// A read that fails half-way leaves a default directory, not a half-filled one.
TEST(DirReadTest, FailedReadLeavesDefaults)
{
    TiffBuilder b = grayImage();
    b.addDirectory();
    b.stripImage(3, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, {1, 2, 3});
    // The second directory opens normally and then lacks a required field, so the failure comes
    // after other values have already been stored.
    b.remove(TAG_IMAGE_LENGTH);
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr);
    EXPECT_EQ(TIFFReadDirectory(f.h), 0);
    const DirValues &d = f.h->dir;
    EXPECT_EQ(d.stripCount, 0u);
    EXPECT_EQ(d.stripOffsets, nullptr);
    // UINT32_MAX is the default for rows per strip, meaning that the whole image is one strip.
    // Compression is marked as set because the defaults include it, while the size fields are not.
    EXPECT_EQ(d.rowsPerStrip, UINT32_MAX);
    EXPECT_FALSE(fieldIsSet(f.h, FIELDBIT_IMAGE_SIZE));
    EXPECT_TRUE(fieldIsSet(f.h, FIELDBIT_COMPRESSION));
}

// Old-style JPEG with one strip and no strip tables: both arrays exist.
TEST(DirReadTest, OldJpegSingleStripHasStripArrays)
{
    TiffBuilder b;
    // Only the size and the compression are given, so the remaining values come from repairs. The
    // missing photometric value is taken as YCbCr first, and that choice then leads to three
    // samples.
    b.longs(TAG_IMAGE_WIDTH, {8})
        .longs(TAG_IMAGE_LENGTH, {8})
        .shorts(TAG_COMPRESSION, {COMPRESSION_OLD_JPEG});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    const DirValues &d = f.h->dir;
    ASSERT_EQ(d.stripCount, 1u);
    ASSERT_NE(d.stripOffsets, nullptr);
    ASSERT_NE(d.stripByteCounts, nullptr);
    // Nothing in the file gives the size of the data, so the count is 0. The arrays must exist all
    // the same, because code that sees one strip will index them.
    EXPECT_EQ(d.stripByteCounts[0], 0u);
    EXPECT_EQ(d.photometric, PHOTOMETRIC_YCBCR);
    EXPECT_EQ(d.samplesPerPixel, 3);
    EXPECT_TRUE(messages.hasWarning("Photometric tag is missing, assuming data is YCbCr",
                                    "TIFFReadDirectory"));
    EXPECT_TRUE(messages.hasWarning("BitsPerSample tag is missing, assuming 8 bits per sample"));
    EXPECT_TRUE(messages.hasWarning(
        "SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 3"));
}

// Old-style JPEG that claims separate planes for one strip, or RGB data.
TEST(DirReadTest, OldJpegColourFieldsAreRepaired)
{
    TiffBuilder b;
    // With one strip there is no room for separate planes, so the planar value is changed to
    // contiguous. RGB is changed to YCbCr, and the sample count of 3 follows from that.
    b.stripImage(8, 8, 8, 1, PHOTOMETRIC_RGB, std::vector<uint8_t>(64, 1));
    b.remove(TAG_COMPRESSION).shorts(TAG_COMPRESSION, {COMPRESSION_OLD_JPEG});
    b.remove(TAG_SAMPLES_PER_PIXEL).remove(TAG_BITS_PER_SAMPLE);
    b.shorts(TAG_PLANAR_CONFIGURATION, {PLANAR_CONFIGURATION_SEPARATE});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    const DirValues &d = f.h->dir;
    EXPECT_EQ(d.planarConfig, PLANAR_CONFIGURATION_CONTIG);
    EXPECT_EQ(d.photometric, PHOTOMETRIC_YCBCR);
    EXPECT_EQ(d.bitsPerSample, 8);
    EXPECT_EQ(d.samplesPerPixel, 3);
    EXPECT_TRUE(messages.hasWarning(
        "Planarconfig tag value assumed incorrect, assuming data is contig instead of chunky",
        "TIFFReadDirectory"));
    EXPECT_TRUE(messages.hasWarning(
        "Photometric tag value assumed incorrect, assuming data is YCbCr instead of RGB"));

    // The gray variant shows that the assumed sample count depends on the photometric value: it
    // gives 1 here and 3 for colour.
    TiffBuilder gray;
    gray.stripImage(8, 8, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, std::vector<uint8_t>(64, 1));
    gray.remove(TAG_COMPRESSION)
        .shorts(TAG_COMPRESSION, {COMPRESSION_OLD_JPEG})
        .remove(TAG_SAMPLES_PER_PIXEL);
    OpenHandle g(gray.build());
    ASSERT_NE(g.h, nullptr) << messages.dump();
    EXPECT_TRUE(messages.hasWarning(
        "SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 1"));
}

// One damaged file with its expected outcome. The builder is a plain function pointer, so the
// lambdas in the table cannot capture anything and create their bytes anew for every run.
struct HostileCase {
    const char *name;
    std::vector<uint8_t> (*make)();
    bool opens;
    const char *message; /* an error, or a warning when the file opens */
};

// Produces only the 8-byte header, so a test can point the first directory wherever it likes or
// append its own bytes.
std::vector<uint8_t> header(uint32_t firstDir)
{
    std::vector<uint8_t> v = hexBytes("49 49 2a 00");
    putU32(v, firstDir);
    return v;
}

// The table separates damage that makes the directory useless from damage limited to one entry. In
// the first case the open fails; in the second the tag is dropped with a message and the file
// still opens.
const HostileCase kHostile[] = {
    {"empty directory", [] { return hexBytes("49 49 2a 00 08 00 00 00 00 00 00 00 00 00"); }, false,
     "Failed to allocate memory for to read TIFF directory (0 elements of 12 bytes each)"},
    {"empty directory, reported by the reader",
     [] { return hexBytes("49 49 2a 00 08 00 00 00 00 00 00 00"); }, false,
     "mem.tif: Failed to read directory at offset 8"},
    {"directory past the end", [] { return header(0x7FFFFFF0); }, false,
     "mem.tif: Can not read TIFF directory count"},
    {"directory at the last offset", [] { return header(0xFFFFFFFF); }, false,
     "mem.tif: Can not read TIFF directory count"},
    {"entries past the end",
     [] {
         std::vector<uint8_t> v = header(8);
         // 0x1000 entries of 12 bytes would need 49152 bytes, but the file is cut to 40. The count
         // itself can be read; the entries cannot.
         putU16(v, 0x1000);
         v.resize(40, 0);
         return v;
     },
     false, "mem.tif: Can not read TIFF directory"},
    {"strip offsets past the end",
     [] {
         TiffBuilder b = grayImage();
         // Eight LONGs are 32 bytes, and 0xFFFFFFF0 + 32 wraps to 16 in 32 bits. A bounds check
         // done on the wrapped sum would accept the range.
         b.remove(TAG_STRIP_OFFSETS).raw(TAG_STRIP_OFFSETS, LONG, 8, 0xFFFFFFF0);
         return b.build();
     },
     false, "Error fetching data for field \"StripOffsets\""},
    {"value size overflows",
     [] {
         TiffBuilder b = grayImage();
         // Here the size causes the wrap: 8 + 0xFFFFFFFF becomes 7, which looks like a position
         // inside the file.
         b.raw(TAG_MAKE, ASCII, 0xFFFFFFFF, 8);
         return b.build();
     },
     true, "Error fetching data for field \"Make\""},
    {"huge count inside the file",
     [] {
         TiffBuilder b = grayImage();
         // No sum wraps in this case. The count of 268435456 bytes simply exceeds what the file
         // holds after offset 8, so it has to be compared with the file size.
         b.raw(TAG_SOFTWARE, ASCII, 0x10000000, 8);
         return b.build();
     },
     true, "Error fetching data for field \"Software\""},
    {"wrong type",
     [] {
         TiffBuilder b = grayImage();
         // Orientation accepts SHORT only. The value 3 would be valid, but the type check comes
         // first and the entry is ignored with a warning.
         b.longs(TAG_ORIENTATION, {3});
         return b.build();
     },
     true, "mem.tif: wrong data type 4 for \"Orientation\"; tag ignored"},
    {"per-sample value as text",
     [] {
         TiffBuilder b = grayImage();
         // Text has no numeric reading for a per-sample value, and for this field that ends the
         // whole read.
         b.ascii(TAG_SMIN_SAMPLE_VALUE, "x");
         return b.build();
     },
     false, "cannot read TIFF_ANY type 2 for field \"SMinSampleValue\""},
    {"tile length missing",
     [] {
         TiffBuilder b = grayImage();
         // A width without a length gives no tiles at all, so the read stops at the tile count,
         // although offsets are present.
         b.remove(TAG_STRIP_OFFSETS).longs(TAG_TILE_WIDTH, {16}).longs(TAG_TILE_OFFSETS, {8});
         return b.build();
     },
     false, "mem.tif: cannot handle zero number of tiles"},
    {"zero bits per sample",
     [] {
         TiffBuilder b = grayImage();
         // Zero bits make every row zero bytes long, and later size calculations cannot work with
         // that.
         b.remove(TAG_BITS_PER_SAMPLE).shorts(TAG_BITS_PER_SAMPLE, {0});
         return b.build();
     },
     false, "mem.tif: cannot handle zero scanline size"},
    {"unknown type in a compressed estimate",
     [] {
         TiffBuilder b = grayImage();
         b.remove(TAG_COMPRESSION).shorts(TAG_COMPRESSION, {COMPRESSION_PACKBITS});
         // The estimate for compressed data subtracts the size of every entry's values. Type 99
         // has no known size, so no estimate is possible and the read fails.
         b.remove(TAG_STRIP_BYTE_COUNTS).raw(kPrivateTag, 99, 4, 8);
         return b.build();
     },
     false, "mem.tif: Cannot determine size of unknown tag type 99"},
    {"unknown type",
     [] {
         TiffBuilder b = grayImage();
         // The same entry does no harm when the byte counts are present, since its size is never
         // needed. It only causes the unknown tag warning.
         b.raw(kPrivateTag, 99, 4, 8);
         return b.build();
     },
     true, "mem.tif: unknown field with tag 40000 (0x9c40) encountered"},
};

TEST(DirReadTest, HostileDirectoriesAreRefusedCleanly)
{
    for (const HostileCase &c : kHostile) {
        for (bool mapped : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (mapped ? " mapped" : " read"));
            MessageCapture messages;
            OpenHandle f(c.make(), mode(mapped).c_str());
            EXPECT_EQ(f.h != nullptr, c.opens) << messages.dump();
            if (c.message != nullptr) {
                // A file that opens may report the dropped tag as a warning or as an error, so
                // either is accepted. A refused file has to produce an error.
                EXPECT_TRUE(c.opens ? messages.hasWarning(c.message) || messages.hasError(c.message)
                                    : messages.hasError(c.message))
                    << messages.dump();
            }
        }
    }
}

TEST(DirReadTest, StripCountBeyondTheFileIsReported)
{
    TiffBuilder b = grayImage();
    // One row per strip makes 100000000 strips, far more than a file of this size could describe.
    // The check protects against sizing the strip arrays from a made-up length.
    b.remove(TAG_IMAGE_LENGTH).longs(TAG_IMAGE_LENGTH, {100000000}).longs(TAG_ROWS_PER_STRIP, {1});
    const std::vector<uint8_t> bytes = b.build();
    MessageCapture messages;
    OpenHandle f(bytes);
    EXPECT_EQ(f.h, nullptr);
    EXPECT_TRUE(messages.hasError("mem.tif: cannot handle 100000000 strips in a file of " +
                                      std::to_string(bytes.size()) + " bytes",
                                  "TIFFReadDirectory"))
        << messages.dump();
}

TEST(DirReadTest, ShortTextsAreTerminated)
{
    TiffBuilder b = grayImage();
    // None of the three texts has a terminator in the file. Two fit inside the entry, one of them
    // filling all four bytes, and the third of 6 characters is stored elsewhere, so both fetch
    // paths have to add the NUL.
    b.encoded(TAG_MAKE, ASCII, 4, {'A', 'B', 'C', 'D'})
        .encoded(TAG_MODEL, ASCII, 1, {'Z', 0, 0, 0});
    b.encoded(TAG_SOFTWARE, ASCII, 6, {'s', 'o', 'f', 't', 'w', 'a'});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr);
    char *make = nullptr, *model = nullptr, *software = nullptr;
    ASSERT_TRUE(TIFFGetField(f.h, TAG_MAKE, &make));
    ASSERT_TRUE(TIFFGetField(f.h, TAG_MODEL, &model));
    ASSERT_TRUE(TIFFGetField(f.h, TAG_SOFTWARE, &software));
    EXPECT_STREQ(make, "ABCD");
    EXPECT_STREQ(model, "Z");
    EXPECT_STREQ(software, "softwa");
}

// A truncated file fails at any cut without reading past its end.
TEST(DirReadTest, TruncatedFilesFail)
{
    TiffBuilder b = grayImage(true);
    b.ascii(TAG_IMAGE_DESCRIPTION, "a description long enough to sit out of line");
    const std::vector<uint8_t> whole = b.build();
    const uint32_t dir = b.directoryOffset(0);
    // The cuts start at the directory itself and move on in steps of 7, so they fall inside the
    // count, the entries, the link and the values stored after them.
    for (size_t cut = dir; cut < whole.size(); cut += 7) {
        for (bool mapped : {true, false}) {
            MessageCapture messages;
            OpenHandle f(std::vector<uint8_t>(whole.begin(), whole.begin() + cut),
                         mode(mapped).c_str());
            // Some cuts leave the directory readable. The description then reaches beyond the end,
            // so it must be absent rather than shortened.
            if (f.h != nullptr) {
                char *text = nullptr;
                EXPECT_FALSE(TIFFGetField(f.h, TAG_IMAGE_DESCRIPTION, &text)) << cut;
            }
        }
    }
}

// UINT32_MAX is the 32-bit form of the -1 that signals a failed seek.
uint32_t failingSeek(void *, uint32_t, int) { return UINT32_MAX; }

TEST(DirReadTest, SeekFailureIsReported)
{
    MessageCapture messages;
    // Mapping is off because a mapped file is read from memory and would not call the seek
    // procedure. The procedure is replaced only after the open, which needs a working one.
    OpenHandle f(grayImage().build(), "rm");
    ASSERT_NE(f.h, nullptr);
    f.h->seekProc = failingSeek;
    EXPECT_EQ(TIFFSetSubDirectory(f.h, 8), 0);
    EXPECT_TRUE(
        messages.hasError("mem.tif: Seek error accessing TIFF directory", "TIFFFetchDirectory"));
    // The failure is reported twice, first by the function that fetches the entries and then by
    // its caller, which adds the offset.
    EXPECT_TRUE(
        messages.hasError("mem.tif: Failed to read directory at offset 8", "TIFFReadDirectory"));
}

// Any single corrupt byte of the directories either fails the read or
// leaves a directory whose strip arrays match its strip count; reading on,
// counting and printing never go out of bounds.
TEST(DirReadTest, CorruptBytesAnywhereInTheDirectories)
{
    TiffBuilder b;
    // Two strips of 36 bytes, values stored outside their entries, a private tag and a palette
    // directory behind the first one bring many reading paths within reach of a single changed
    // byte.
    b.stripImage(6, 4, 8, 3, PHOTOMETRIC_RGB, std::vector<uint8_t>(72, 5), 2);
    b.ascii(TAG_IMAGE_DESCRIPTION, "an out-of-line description")
        .rationals(TAG_X_RESOLUTION, {{72, 1}})
        .shorts(TAG_COLOR_MAP, std::vector<uint16_t>(9, 1))
        .longs(kPrivateTag, {1, 2, 3});
    b.addDirectory();
    b.stripImage(2, 2, 4, 1, PHOTOMETRIC_PALETTE, {0x12, 0x34});
    b.shorts(TAG_COLOR_MAP, std::vector<uint16_t>(48, 3));
    const std::vector<uint8_t> whole = b.build();
    // The header and the pixel data before the first directory are left alone; everything from
    // there to the end of the file is tried, including the links between directories.
    for (size_t at = b.directoryOffset(0); at < whole.size(); at++) {
        // The three values clear the byte, set all its bits, and set just the highest and lowest
        // bit, so counts, types and offsets become zero, huge or slightly odd.
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xff), uint8_t(0x81)}) {
            std::vector<uint8_t> bytes = whole;
            bytes[at] = value;
            MessageCapture messages;
            // Even positions run without mapping and odd ones with it, which covers both paths
            // without doubling the number of runs.
            OpenHandle f(bytes, at % 2 ? "r" : "rm");
            if (f.h == nullptr)
                continue;
            // The body comes first because the open has already read a directory. A damaged link
            // that points backwards still ends the loop, since the loop guard makes the next read
            // return 0.
            do {
                const DirValues &d = f.h->dir;
                ASSERT_TRUE(d.stripCount == 0 ||
                            (d.stripOffsets != nullptr && d.stripByteCounts != nullptr))
                    << "byte " << at << " = " << int(value);
                capture(f.h);
            } while (TIFFReadDirectory(f.h));
            // The result is ignored. The call walks the chain of links on its own, and it has to
            // finish whatever the changed byte did to them.
            TIFFNumberOfDirectories(f.h);
        }
    }
}

}  // namespace

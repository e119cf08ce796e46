// Custom values of the 64-bit types: set and got as 64-bit integers,
// written into BigTIFF directories, read back whole as unknown tags, and
// printed in the directory dump.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "big/big_image.h"
#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

// The last column, 1, makes the count part of each call: the setter takes a count and an array,
// the getter fills in a count and a pointer. The first column is the tag, and the quoted name is
// what messages about the tag print, as in the "Big64" warning of the classic test.
const FieldInfo kFields[] = {
    {65000, COUNT_VAR16, COUNT_VAR16, LONG8, FIELDBIT_CUSTOM, 1, 1, const_cast<char *>("Big64")},
    {65001, COUNT_VAR16, COUNT_VAR16, SLONG8, FIELDBIT_CUSTOM, 1, 1,
     const_cast<char *>("Signed64")},
    {65002, COUNT_VAR16, COUNT_VAR16, IFD8, FIELDBIT_CUSTOM, 1, 1, const_cast<char *>("Ifd64")},
};
// The values span the range: 1 has an empty upper half, 2^40 + 3 has bits in both halves, so
// losing either half changes it, and ~0 sets all 64 bits.
const uint64_t kUnsigned[] = {1, (uint64_t(1) << 40) + 3, ~uint64_t(0)};
// -(2^50) - 1 is -1125899906842625. It needs sign and magnitude beyond 32 bits, so neither a cut
// nor an unsigned print would match the text expected from the dump.
const int64_t kSigned[] = {-(int64_t(1) << 50) - 1};
// 2^33 | 0xAB is 0x2000000ab, the hexadecimal form in which the dump test expects an IFD8 value.
const uint64_t kIfd[] = {(uint64_t(1) << 33) | 0xAB};

/* Count is the record's count type: 16 bits for the merged records, 32
 * for the anonymous ones made on reading. */
template <typename Count, typename T>
void expectValues(TIFFHandle *h, uint32_t tag, const T *want, Count n)
{
    // The getter is variadic and writes through this pointer without knowing its type, so Count
    // must have the width of the record's count. Count is deduced from `n`, which is why callers
    // pass uint16_t(3) or 3u and not a plain 3.
    Count count = 0;
    const T *got = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it. It also keeps `got`
    // from being read when the getter failed or the count differs.
    ASSERT_EQ(TIFFGetField(h, tag, &count, &got), 1) << tag;
    ASSERT_EQ(count, n);
    for (uint16_t i = 0; i < n; i++)
        EXPECT_EQ(got[i], want[i]) << tag << "[" << i << "]";
}

// Runs the directory printer into a memory stream and returns the text, so that tests can search
// it for printed values.
std::string dump(TIFFHandle *h)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    TIFFPrintDirectory(h, f, 0);
    // The stream sets `text` and `size` reliably only once it is flushed or closed, so the close
    // must come before the copy. The buffer is then the caller's to free.
    fclose(f);
    std::string out(text, size);
    free(text);
    return out;
}

TEST(BigTiffCustomValues, SixtyFourBitValuesRoundTripWhole)
{
    const CodecCase plain = {"None", COMPRESSION_NONE, 8, 0, true};
    const PageShape shape = {8, 4, 0, 0};
    // Both byte orders are written, because an 8-byte value has to be swapped as one unit:
    // swapping it as two 4-byte halves would exchange them.
    for (const bool bigEndian : {false, true}) {
        MemStream stream;
        TIFFHandle *h = stream.openBig(bigEndian ? "w8b" : "w8", "big.tif");
        ASSERT_NE(h, nullptr);
        // The tags are private, so their records must be merged into this handle before the first
        // TIFFSetField on them.
        TIFFMergeFieldInfo(h, kFields, 3);
        setPageTags(h, plain, shape);
        ASSERT_EQ(TIFFSetField(h, 65000, 3, kUnsigned), 1);
        ASSERT_EQ(TIFFSetField(h, 65001, 1, kSigned), 1);
        ASSERT_EQ(TIFFSetField(h, 65002, 1, kIfd), 1);
        // Checked before any data is written, so a failure here lies in setting or getting and not
        // in the file. The merged record counts in 16 bits.
        expectValues(h, 65000, kUnsigned, uint16_t(3));
        ASSERT_TRUE(writePageData(h, 0, plain, shape));
        TIFFClose(h);

        MessageCapture messages;
        // Read back as unknown tags: anonymous records of the file's types.
        h = stream.openBig("r", "big.tif");
        ASSERT_NE(h, nullptr) << messages.dump();
        // This handle has had no kFields merged, so the count is 32 bits wide and the 3u selects
        // that instance of the helper.
        expectValues(h, 65000, kUnsigned, 3u);
        expectValues(h, 65001, kSigned, 1u);
        expectValues(h, 65002, kIfd, 1u);
        const std::string text = dump(h);
        EXPECT_NE(text.find("1,1099511627779,18446744073709551615"), std::string::npos) << text;
        EXPECT_NE(text.find("-1125899906842625"), std::string::npos) << text;
        EXPECT_NE(text.find("0x2000000ab"), std::string::npos) << text;
        TIFFClose(h);
    }
}

/* A classic file cannot hold them: the writer says so and leaves them out. */
TEST(BigTiffCustomValues, ClassicFileLeavesThemOutWithAWarning)
{
    const CodecCase plain = {"None", COMPRESSION_NONE, 8, 0, true};
    const PageShape shape = {8, 4, 0, 0};
    MemStream stream;
    TIFFHandle *h = stream.openBig("w", "classic.tif");
    ASSERT_NE(h, nullptr);
    TIFFMergeFieldInfo(h, kFields, 3);
    setPageTags(h, plain, shape);
    ASSERT_EQ(TIFFSetField(h, 65000, 3, kUnsigned), 1);
    ASSERT_TRUE(writePageData(h, 0, plain, shape));
    // The capture starts just before the close because the directory, and with it the warning, is
    // written then. Only 65000 was set, so exactly one warning is due.
    MessageCapture messages;
    TIFFClose(h);
    ASSERT_EQ(messages.warnings.size(), 1u) << messages.dump();
    EXPECT_NE(messages.warnings[0].text.find("\"Big64\" holds 64-bit values"), std::string::npos);
    h = stream.openBig("r", "classic.tif");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFIsBigTIFF(h), 0);
    uint32_t count = 0;
    const uint64_t *values = nullptr;
    // The tag never reached the file and no record was merged into this handle, so the getter
    // finds nothing and returns 0.
    EXPECT_EQ(TIFFGetField(h, 65000, &count, &values), 0);
    TIFFClose(h);
}

/* A little-endian BigTIFF page whose EXIF directory is linked by an IFD8
 * entry holding `exifLink`; the EXIF directory holds ExposureTime 1/8. */
std::vector<uint8_t> exifFile(uint64_t exifLink)
{
    std::vector<uint8_t> b;
    // Appends the low `width` bytes of `v`, least significant first. Every later offset depends on
    // the exact number of bytes appended so far.
    auto put = [&b](uint64_t v, int width) {
        for (int i = 0; i < width; i++)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    // One 20-byte BigTIFF entry: tag 2, type 2, count 8, value 8. A value shorter than 8 bytes
    // sits at the start of its field, which little-endian order gives without shifting.
    auto entry = [&put](uint16_t tag, uint16_t type, uint64_t count, uint64_t value) {
        put(tag, 2);
        put(type, 2);
        put(count, 8);
        put(value, 8);
    };
    // Header 16, entry count 8, eight entries of 20 and next link 8 put the strip at 192. The
    // strip is 8 bytes, so the EXIF directory starts at 200. Adding an entry means changing the 8
    // here and the count written below.
    const uint64_t data = 16 + 8 + 20 * 8 + 8, exif = data + 8;
    // The 16-byte header: byte order mark, version 43, offset size 8, a zero word, and the first
    // directory at 16.
    put(0x4949, 2), put(43, 2), put(8, 2), put(0, 2), put(16, 8);
    put(8, 8);
    entry(TAG_IMAGE_WIDTH, SHORT, 1, 4);
    entry(TAG_IMAGE_LENGTH, SHORT, 1, 2);
    entry(TAG_BITS_PER_SAMPLE, SHORT, 1, 8);
    entry(TAG_PHOTOMETRIC_INTERPRETATION, SHORT, 1, PHOTOMETRIC_MIN_IS_BLACK);
    entry(TAG_STRIP_OFFSETS, LONG8, 1, data);
    entry(TAG_ROWS_PER_STRIP, SHORT, 1, 2);
    entry(TAG_STRIP_BYTE_COUNTS, LONG8, 1, 8);
    // Zero stands for the real position, 200. Any other link is stored as given, while the EXIF
    // directory itself stays at 200.
    entry(TAG_EXIF_IFD_OFFSET, IFD8, 1, exifLink == 0 ? exif : exifLink);
    put(0, 8);
    put(0, 8);  // the strip
    put(1, 8);
    // The numerator is the low half and the denominator the high half, so the bytes are 1 then 8,
    // read as 1/8 = 0.125. A RATIONAL takes 8 bytes and so fits in the value field.
    entry(TAG_EXPOSURE_TIME, RATIONAL, 1, uint64_t(8) << 32 | 1);
    put(0, 8);
    return b;
}

TEST(BigTiffCustomValues, ExifDirectoryLinkedByIfd8)
{
    MemStream stream(exifFile(0));
    MessageCapture messages;
    TIFFHandle *h = stream.openBig("r", "big.tif");
    ASSERT_NE(h, nullptr) << messages.dump();
    uint32_t exif = 0;
    ASSERT_EQ(TIFFGetField(h, TAG_EXIF_IFD_OFFSET, &exif), 1) << messages.dump();
    EXPECT_EQ(exif, 16u + 8 + 20 * 8 + 8 + 8);
    // This makes the EXIF directory current, which is why ExposureTime can then be fetched from
    // the same handle.
    ASSERT_EQ(TIFFReadEXIFDirectory(h, exif), 1) << messages.dump();
    float exposure = 0;
    ASSERT_EQ(TIFFGetField(h, TAG_EXPOSURE_TIME, &exposure), 1);
    EXPECT_FLOAT_EQ(exposure, 0.125f);
    TIFFClose(h);

    // A link beyond 32 bits is kept whole for the 64-bit getter; the
    // classic getter says it cannot express it instead of cutting it.
    MemStream far(exifFile(uint64_t(1) << 36));
    h = far.openBig("r", "big.tif");
    ASSERT_NE(h, nullptr) << messages.dump();
    uint64_t wide = 0;
    EXPECT_EQ(TIFFGetIFDOffset64(h, TAG_EXIF_IFD_OFFSET, &wide), 1);
    EXPECT_EQ(wide, uint64_t(1) << 36);
    EXPECT_EQ(TIFFGetField(h, TAG_EXIF_IFD_OFFSET, &exif), 0);
    EXPECT_TRUE(messages.hasError(
        "big.tif: Value 68719476736 of \"EXIFIFDOffset\" does not fit in 32 bits; use the 64-bit "
        "interface",
        "TIFFGetField"))
        << messages.dump();
    EXPECT_EQ(TIFFReadEXIFDirectory64(h, wide), 0);  // nothing is there
    EXPECT_TRUE(messages.hasError("big.tif: Failed to read custom directory at offset 68719476736",
                                  "TIFFReadCustomDirectory"))
        << messages.dump();
    TIFFClose(h);
}

/* The directory-offset tags through the 64-bit setter and getter: the
 * type each one is written with, and the refusals. */
TEST(BigTiffCustomValues, DirectoryOffsetTagsTakeSixtyFourBits)
{
    const CodecCase plain = {"None", COMPRESSION_NONE, 8, 0, true};
    const PageShape shape = {8, 4, 0, 0};
    // 2^33 + 16 is 8589934608, or 0x200000010; both forms are matched in texts below.
    const uint64_t far = (uint64_t(1) << 33) | 0x10;
    struct Case {
        const char *mode;
        uint32_t tag;
        uint64_t offset;
        bool keptInFile;
    } cases[] = {
        {"w8", TAG_EXIF_IFD_OFFSET, far, true},
        {"w8b", TAG_GPS_IFD_OFFSET, far, true},
        {"w8", TAG_INTEROPERABILITY_IFD_OFFSET, 4096, true},
        {"w", TAG_EXIF_IFD_OFFSET, 4096, true},
        {"w", TAG_GPS_IFD_OFFSET, far, false},  // a classic file cannot hold it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.tag));
        MemStream stream;
        // A fresh capture for each case keeps the warning counts from adding up.
        MessageCapture messages;
        TIFFHandle *h = stream.openBig(c.mode, "big.tif");
        ASSERT_NE(h, nullptr);
        setPageTags(h, plain, shape);
        ASSERT_EQ(TIFFSetIFDOffset64(h, c.tag, c.offset), 1) << messages.dump();
        uint64_t got = 0;
        // The handle holds the full offset even in classic mode; the value is lost only when the
        // directory is written.
        ASSERT_EQ(TIFFGetIFDOffset64(h, c.tag, &got), 1);
        EXPECT_EQ(got, c.offset);
        ASSERT_TRUE(writePageData(h, 0, plain, shape));
        TIFFClose(h);
        EXPECT_EQ(messages.warnings.size(), c.keptInFile ? 0u : 1u) << messages.dump();

        h = stream.openBig("r", "big.tif");
        ASSERT_NE(h, nullptr) << messages.dump();
        // Cleared because it still holds the offset from the writing half, which would hide a
        // getter that reports success without storing anything.
        got = 0;
        EXPECT_EQ(TIFFGetIFDOffset64(h, c.tag, &got), c.keptInFile ? 1 : 0);
        EXPECT_EQ(got, c.keptInFile ? c.offset : 0);
        uint32_t narrow = 0;
        // The 32-bit getter succeeds only for an offset that was kept and fits: 4096 passes, 2^33
        // + 16 does not.
        EXPECT_EQ(TIFFGetField(h, c.tag, &narrow), c.keptInFile && c.offset <= UINT32_MAX);
        // a 64-bit offset is written as IFD8, and the dump shows it so
        if (c.offset > UINT32_MAX && c.keptInFile) {
            EXPECT_NE(dump(h).find(": 0x200000010\n"), std::string::npos) << dump(h);
        }
        TIFFClose(h);
    }

    MemStream stream;
    MessageCapture messages;
    TIFFHandle *h = stream.openBig("w8", "big.tif");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TIFFSetIFDOffset64(h, TAG_IMAGE_WIDTH, 8), 0);
    EXPECT_TRUE(messages.hasError("big.tif: \"ImageWidth\" does not hold a directory offset"))
        << messages.dump();
    // A LONG tag with a fixed count of 1 and no count argument, so TIFFGetField takes just a
    // pointer to the value.
    const FieldInfo offsetTag[] = {
        {65010, 1, 1, LONG, FIELDBIT_CUSTOM, 1, 0, const_cast<char *>("PrivateOffset")}};
    TIFFMergeFieldInfo(h, offsetTag, 1);
    EXPECT_EQ(TIFFSetIFDOffset64(h, 65010, 12), 1);  // fits: as TIFFSetField
    uint32_t narrow = 0;
    EXPECT_EQ(TIFFGetField(h, 65010, &narrow), 1);
    EXPECT_EQ(narrow, 12u);
    EXPECT_EQ(TIFFSetIFDOffset64(h, 65010, far), 0);
    EXPECT_TRUE(messages.hasError("big.tif: Offset 8589934608 does not fit in \"PrivateOffset\""))
        << messages.dump();
    TIFFClose(h);
}

}  // namespace

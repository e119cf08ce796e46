// Files past 4 GiB without 4 GiB of disk: a sparse file whose strips lie
// above 4 GiB, written as BigTIFF and read back exactly; the classic
// writer refusing to pass the limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "big/big_image.h"
#include "support/messages.h"
#include "support/temp_dir.h"

namespace {

constexpr uint64_t kFourGiB = uint64_t(1) << 32;
const CodecCase kPlain = {"None", COMPRESSION_NONE, 8, 0, true};
const PageShape kStrips = {64, 40, 0, 0};
const PageShape kTiles = {64, 48, 16, 16};

/* A hole of 5 GiB in front of the data: every strip lands above 4 GiB. */
TEST(BigTiffLargeFile, StripsAboveFourGiBReadBackExactly)
{
    TempDir dir("rk-big-large");
    const std::string path = dir.file("large.tif");
    TIFFHandle *h = TIFFOpenBig(path.c_str(), "w8");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ftruncate(TIFFFileno(h), off_t(5) << 30), 0);
    setPageTags(h, kPlain, kStrips);
    ASSERT_TRUE(writePageData(h, 0, kPlain, kStrips));
    ASSERT_EQ(TIFFWriteDirectory(h), 1);
    setPageTags(h, kPlain, kTiles);
    ASSERT_TRUE(writePageData(h, 1, kPlain, kTiles));
    TIFFClose(h);

    MessageCapture messages;
    for (const char *mode : {"r", "rm"}) {
        h = TIFFOpenBig(path.c_str(), mode);
        ASSERT_NE(h, nullptr) << messages.dump();
        EXPECT_GT(TIFFFileSize64(h), (uint64_t(5) << 30));
        EXPECT_GT(TIFFCurrentDirOffset64(h), kFourGiB);
        const uint64_t *offsets = nullptr;
        ASSERT_EQ(TIFFGetStripOffsets64(h, &offsets), 3u);
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_GT(offsets[i], kFourGiB);
        // The classic getter cannot express them and says so.
        uint32_t *narrow = nullptr;
        EXPECT_EQ(TIFFGetField(h, TAG_STRIP_OFFSETS, &narrow), 0);
        EXPECT_EQ(TIFFCurrentDirOffset(h), 0u);
        EXPECT_EQ(messages.errors.size(), 2u) << messages.dump();
        messages.errors.clear();
        expectPageData(h, 0, kPlain, kStrips);
        ASSERT_EQ(TIFFSetDirectory(h, 1), 1);
        expectPageData(h, 1, kPlain, kTiles);
        TIFFClose(h);
    }
}

/* EXIF and GPS directories written above 4 GiB, in both byte orders: the
 * page links them with 64-bit offsets and they read back from there. */
TEST(BigTiffLargeFile, PrivateDirectoriesAboveFourGiB)
{
    TempDir dir("rk-big-large");
    const std::string path = dir.file("exif.tif");
    size_t count = 0;
    const FieldInfo *exif = _TIFFGetExifFieldInfo(&count);
    for (const char *mode : {"w8", "w8b"}) {
        SCOPED_TRACE(mode);
        TIFFHandle *h = TIFFOpenBig(path.c_str(), mode);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(ftruncate(TIFFFileno(h), off_t(5) << 30), 0);
        uint64_t at[2] = {};
        for (int i = 0; i < 2; i++) {
            _TIFFSetupFieldInfo(h, exif, count);
            ASSERT_EQ(TIFFSetField(h, TAG_EXPOSURE_TIME, i == 0 ? 0.125 : 0.5), 1);
            ASSERT_EQ(TIFFWriteCustomDirectory64(h, &at[i]), 1);
            EXPECT_EQ(at[i], TIFFCurrentDirOffset64(h));
            EXPECT_GT(at[i], kFourGiB);
            TIFFCreateDirectory(h);
        }
        setPageTags(h, kPlain, kStrips);
        ASSERT_EQ(TIFFSetIFDOffset64(h, TAG_EXIF_IFD_OFFSET, at[0]), 1);
        ASSERT_EQ(TIFFSetIFDOffset64(h, TAG_GPS_IFD_OFFSET, at[1]), 1);
        ASSERT_TRUE(writePageData(h, 0, kPlain, kStrips));
        TIFFClose(h);

        MessageCapture messages;
        h = TIFFOpenBig(path.c_str(), "r");
        ASSERT_NE(h, nullptr) << messages.dump();
        uint64_t exifAt = 0, gpsAt = 0;
        ASSERT_EQ(TIFFGetIFDOffset64(h, TAG_EXIF_IFD_OFFSET, &exifAt), 1);
        ASSERT_EQ(TIFFGetIFDOffset64(h, TAG_GPS_IFD_OFFSET, &gpsAt), 1);
        EXPECT_EQ(exifAt, at[0]);
        EXPECT_EQ(gpsAt, at[1]);
        uint32_t narrow = 0;
        EXPECT_EQ(TIFFGetField(h, TAG_EXIF_IFD_OFFSET, &narrow), 0);
        EXPECT_EQ(messages.errors.size(), 1u) << messages.dump();
        messages.errors.clear();
        float exposure = 0;
        ASSERT_EQ(TIFFReadEXIFDirectory64(h, gpsAt), 1) << messages.dump();
        ASSERT_EQ(TIFFGetField(h, TAG_EXPOSURE_TIME, &exposure), 1);
        EXPECT_FLOAT_EQ(exposure, 0.5f);
        ASSERT_EQ(TIFFReadEXIFDirectory64(h, exifAt), 1) << messages.dump();
        ASSERT_EQ(TIFFGetField(h, TAG_EXPOSURE_TIME, &exposure), 1);
        EXPECT_FLOAT_EQ(exposure, 0.125f);
        EXPECT_EQ(TIFFCurrentDirOffset64(h), exifAt);
        ASSERT_EQ(TIFFSetDirectory(h, 0), 1);
        expectPageData(h, 0, kPlain, kStrips);
        EXPECT_TRUE(messages.errors.empty()) << messages.dump();
        TIFFClose(h);
    }
}

/* The classic writer stops at 4 GiB with its message, and the file keeps
 * what was written before. */
TEST(BigTiffLargeFile, ClassicWriteStopsAtFourGiB)
{
    TempDir dir("rk-big-large");
    const std::string path = dir.file("classic.tif");
    TIFFHandle *h = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ftruncate(TIFFFileno(h), off_t(kFourGiB - 1000)), 0);
    setPageTags(h, kPlain, kStrips);
    MessageCapture messages;
    EXPECT_FALSE(writePageData(h, 0, kPlain, kStrips));
    bool found = false;
    for (const Message &m : messages.errors)
        found = found || m.text.find("Maximum file size exceeded") != std::string::npos;
    EXPECT_TRUE(found) << messages.dump();
    TIFFClose(h);
}

}  // namespace

// Directory chain navigation: counting, moving to directory n or to an
// offset (sub-directories), and unlinking, on hand-built chains including
// loops and links past the end of the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/handle.h"
#include "support/messages.h"
#include "support/open_handle.h"
#include "support/tiff_builder.h"

namespace {

// A chain of `count` one-row gray images whose widths are 1, 2, 3...
TiffBuilder chain(size_t count, bool big = false)
{
    TiffBuilder b(big);
    for (size_t i = 0; i < count; i++) {
        b.addDirectory();
        // The width identifies the directory: index i has width i + 1, so the tests can tell from
        // dir.imageWidth which directory was really loaded.
        const uint32_t width = uint32_t(i + 1);
        b.stripImage(width, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK,
                     std::vector<uint8_t>(width, uint8_t(i)));
    }
    return b;
}

// Runs the same steps with the file mapped and, through the "m" in the mode, with plain reads,
// since the two take different ways to the directory data.
TEST(DirNavigateTest, MovesAlongTheMainChain)
{
    for (bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "read");
        MessageCapture messages;
        TiffBuilder b = chain(3, true);
        OpenHandle f(b.build(), mapped ? "r" : "rm");
        ASSERT_NE(f.h, nullptr) << messages.dump();
        TIFFHandle *h = f.h;
        EXPECT_EQ(TIFFNumberOfDirectories(h), 3);
        // Counting walks the whole chain but must leave the current directory where it was, here
        // on the one that opening the file loaded.
        EXPECT_EQ(TIFFCurrentDirectory(h), 0);
        EXPECT_EQ(TIFFCurrentDirOffset(h), b.directoryOffset(0));
        EXPECT_EQ(TIFFLastDirectory(h), 0);

        ASSERT_EQ(TIFFSetDirectory(h, 2), 1);
        EXPECT_EQ(TIFFCurrentDirectory(h), 2);
        EXPECT_EQ(h->dir.imageWidth, 3u);
        EXPECT_EQ(TIFFLastDirectory(h), 1);
        EXPECT_EQ(TIFFCurrentDirOffset(h), b.directoryOffset(2));

        // The valid indexes are 0 to 2. A move past the end fails, yet the walk has no directory
        // after the last one to load, so the handle keeps directory 2.
        EXPECT_EQ(TIFFSetDirectory(h, 3), 0);
        EXPECT_EQ(TIFFCurrentDirectory(h), 2); /* still on the last one read */
        EXPECT_EQ(h->dir.imageWidth, 3u);

        ASSERT_EQ(TIFFSetDirectory(h, 0), 1); /* the loop guard starts afresh */
        EXPECT_EQ(h->dir.imageWidth, 1u);
        // Reading goes on from the directory just set, so after 0 comes 1.
        ASSERT_EQ(TIFFReadDirectory(h), 1);
        EXPECT_EQ(TIFFCurrentDirectory(h), 1);
        EXPECT_TRUE(messages.errors.empty()) << messages.dump();
    }
}

// Counting stops at a directory already counted, so looping chains end.
TEST(DirNavigateTest, CountingEndsOnLoops)
{
    // The shortest loop: the only directory names itself as the next one.
    TiffBuilder selfLoop = chain(1);
    selfLoop.linkTo(0, 0);
    OpenHandle one(selfLoop.build());
    ASSERT_NE(one.h, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(one.h), 1);

    TiffBuilder backLoop = chain(3);
    // The last of three directories links back to the middle one, so the chain never reaches an
    // end.
    backLoop.linkTo(2, 1);
    OpenHandle three(backLoop.build());
    ASSERT_NE(three.h, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(three.h), 3);
    EXPECT_EQ(TIFFSetDirectory(three.h, 5), 1); /* 0, 1, 2, 1, 2, 1 */
    // Unlike the count, TIFFSetDirectory follows the links as often as asked. Step 5 lands on
    // directory 1, whose width is 2.
    EXPECT_EQ(three.h->dir.imageWidth, 2u);
}

// A link that cannot be read ends the count, with the link message.
TEST(DirNavigateTest, UnreadableLinksAreReported)
{
    for (bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "read");
        TiffBuilder b = chain(2);
        std::vector<uint8_t> bytes = b.build();
        bytes.resize(bytes.size() - 2); /* the last link is cut */
        MessageCapture messages;
        OpenHandle f(bytes, mapped ? "r" : "rm");
        ASSERT_NE(f.h, nullptr) << messages.dump();
        // The file has two directories, but the second is counted only once its own link has been
        // read, so the result is 1.
        EXPECT_EQ(TIFFNumberOfDirectories(f.h), 1);
        EXPECT_TRUE(
            messages.hasError("mem.tif: Error fetching directory link", "TIFFAdvanceDirectory"))
            << messages.dump();

        // Changes only the header held in memory, so that the walk starts past the end of the file
        // and fails at the entry count, before any link.
        f.h->header.firstDirOffset = 0xFFFFFFFF;
        messages.clear();
        EXPECT_EQ(TIFFNumberOfDirectories(f.h), 0);
        EXPECT_TRUE(
            messages.hasError("mem.tif: Error fetching directory count", "TIFFAdvanceDirectory"));
        // Moving to an index also starts from the header's offset, so it fails in the same way as
        // counting.
        EXPECT_EQ(TIFFSetDirectory(f.h, 1), 0);
    }
}

// SubIFD offsets lead to a chain of their own.
TEST(DirNavigateTest, SubDirectoriesFormTheirOwnChain)
{
    TiffBuilder b = chain(1);
    // Passing false keeps the directory out of the main chain; it can be reached only through the
    // SubIFD tag or an explicit link.
    const size_t first = b.addDirectory(false);
    b.stripImage(10, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, std::vector<uint8_t>(10, 1));
    const size_t second = b.addDirectory(false);
    b.stripImage(20, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, std::vector<uint8_t>(20, 2));
    b.linkTo(first, second);
    // The SubIFD tag belongs to the main directory, so that one is selected again first. The
    // builder takes directory indexes and puts their file offsets into the tag, as the check of
    // offsets[1] confirms.
    b.select(0).dirOffsets(TAG_SUB_IFD, {first, second});
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    TIFFHandle *h = f.h;
    uint16_t count = 0;
    uint32_t *offsets = nullptr;
    ASSERT_TRUE(TIFFGetField(h, TAG_SUB_IFD, &count, &offsets));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(offsets[1], b.directoryOffset(second));

    ASSERT_EQ(TIFFSetSubDirectory(h, b.directoryOffset(first)), 1);
    EXPECT_EQ(h->dir.imageWidth, 10u);
    // After a jump to an offset, reading follows the link of that directory: first leads to
    // second, and second ends the chain.
    ASSERT_EQ(TIFFReadDirectory(h), 1);
    EXPECT_EQ(h->dir.imageWidth, 20u);
    EXPECT_EQ(TIFFReadDirectory(h), 0);
    // An index always counts along the main chain from the header, so this leads back out of the
    // sub-directories.
    ASSERT_EQ(TIFFSetDirectory(h, 0), 1);
    EXPECT_EQ(h->dir.imageWidth, 1u);
}

// SubIFD as type IFD yields no value.
TEST(DirNavigateTest, SubIfdOfTypeIfdYieldsNothing)
{
    TiffBuilder b = chain(1);
    const size_t sub = b.addDirectory(false);
    b.stripImage(10, 1, 8, 1, PHOTOMETRIC_MIN_IS_BLACK, std::vector<uint8_t>(10, 1));
    // The same layout as a working SubIFD except for the field type. The file still opens; only
    // the tag is missing.
    b.select(0).dirOffsets(TAG_SUB_IFD, {sub}, IFD);
    MessageCapture messages;
    OpenHandle f(b.build());
    ASSERT_NE(f.h, nullptr) << messages.dump();
    uint16_t count = 0;
    uint32_t *offsets = nullptr;
    EXPECT_FALSE(TIFFGetField(f.h, TAG_SUB_IFD, &count, &offsets));
}

// The index counts from 1, unlike that of TIFFSetDirectory: removing 2 from a chain of three
// leaves the widths 1 and 3.
struct UnlinkCase {
    size_t directories;
    uint16_t index;
    std::vector<uint32_t> widthsAfter; /* empty: the unlink fails */
};

TEST(DirNavigateTest, UnlinkPatchesTheChain)
{
    // Index 1 makes the header's own link change, while 2 and 3 change the link in the directory
    // before. Index 0 and those beyond the chain must fail.
    const UnlinkCase cases[] = {
        {3, 2, {1, 3}}, {3, 1, {2, 3}}, {3, 3, {1, 2}}, {2, 5, {}}, {2, 3, {}}, {2, 0, {}},
    };
    for (const UnlinkCase &c : cases) {
        for (bool big : {false, true}) {
            SCOPED_TRACE("unlink " + std::to_string(c.index) + " of " +
                         std::to_string(c.directories));
            MessageCapture messages;
            OpenHandle f(chain(c.directories, big).build(), "r+");
            ASSERT_NE(f.h, nullptr) << messages.dump();
            const int result = TIFFUnlinkDirectory(f.h, c.index);
            if (c.widthsAfter.empty()) {
                EXPECT_EQ(result, 0);
                EXPECT_TRUE(
                    messages.hasError("Directory " + std::to_string(c.index) + " does not exist",
                                      "TIFFUnlinkDirectory"))
                    << messages.dump();
                continue;
            }
            ASSERT_EQ(result, 1) << messages.dump();
            // After an unlink the handle stands on no directory: the offset is 0 and the strip
            // data is gone. A caller has to select a directory before using the image again.
            EXPECT_EQ(TIFFCurrentDirOffset(f.h), 0u);
            EXPECT_EQ(f.h->dir.stripCount, 0u);
            EXPECT_EQ(TIFFNumberOfDirectories(f.h), c.widthsAfter.size());

            // Opening the resulting bytes anew proves that the changed link reached the file and
            // not just the handle.
            OpenHandle reopened(f.stream.bytes, "r");
            ASSERT_NE(reopened.h, nullptr);
            ASSERT_EQ(TIFFNumberOfDirectories(reopened.h), c.widthsAfter.size());
            for (size_t i = 0; i < c.widthsAfter.size(); i++) {
                ASSERT_EQ(TIFFSetDirectory(reopened.h, uint16_t(i)), 1);
                EXPECT_EQ(reopened.h->dir.imageWidth, c.widthsAfter[i]);
            }
        }
    }
}

TEST(DirNavigateTest, UnlinkRefusesReadOnlyAndFailedWrites)
{
    MessageCapture messages;
    OpenHandle readOnly(chain(2).build(), "r");
    ASSERT_NE(readOnly.h, nullptr);
    EXPECT_EQ(TIFFUnlinkDirectory(readOnly.h, 1), 0);
    EXPECT_TRUE(
        messages.hasError("Can not unlink directory in read-only file", "TIFFUnlinkDirectory"));

    OpenHandle full(chain(2).build(), "r+");
    ASSERT_NE(full.h, nullptr);
    // The limit is set only after the open has succeeded, so it is the write of the new link that
    // fails.
    full.stream.writeLimit = 0;
    EXPECT_EQ(TIFFUnlinkDirectory(full.h, 2), 0);
    EXPECT_TRUE(messages.hasError("Error writing directory link", "TIFFUnlinkDirectory"));
    // Lifts the limit again before full is destroyed, so its cleanup does not run under it.
    full.stream.writeLimit = -1;
}

// The path and descriptor opens read the same chain as the client procedures.
TEST(DirNavigateTest, PathAndDescriptorOpensReadTheChain)
{
    // mkstemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/rk_navigate_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> bytes = chain(3, true).build();
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    for (const char *mode : {"r", "rm"}) {
        TIFFHandle *h = TIFFOpen(path, mode);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(TIFFNumberOfDirectories(h), 3);
        ASSERT_EQ(TIFFSetDirectory(h, 2), 1);
        EXPECT_EQ(h->dir.imageWidth, 3u);
        TIFFClose(h);
    }
    const int rfd = open(path, O_RDONLY);
    ASSERT_GE(rfd, 0);
    // With a descriptor the path serves only as the name of the file. TIFFClose closes the
    // descriptor too, so there is no separate close(rfd).
    TIFFHandle *h = TIFFFdOpen(rfd, path, "r");
    ASSERT_NE(h, nullptr);
    // Opening has already read directory 0, so the first explicit read gives directory 1, of width
    // 2.
    ASSERT_EQ(TIFFReadDirectory(h), 1);
    EXPECT_EQ(h->dir.imageWidth, 2u);
    TIFFClose(h);
    unlink(path);
}

}  // namespace

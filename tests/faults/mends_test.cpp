// Regression cases for faults that one failing allocation or I/O call
// used to turn into lost pages, wrong pixels or silent failures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/fault_injection.h"
#include "faults/fixtures.h"
#include "rastkit_rgba.h"
#include "support/fault_stream.h"
#include "support/ifd_parse.h"
#include "support/messages.h"

namespace {

// Looks a layout up by name, so the tests do not depend on its position in kLayouts. The result
// refers to the table entry itself, not a copy. A name that matches nothing throws, so a misspelt
// one fails its test instead of running it on another layout.
const Layout &layout(const char *name)
{
    for (size_t i = 0; i < kLayoutCount; i++)
        if (strcmp(kLayouts[i].name, name) == 0)
            return kLayouts[i];
    throw std::runtime_error(name);
}

/* Allocations an action makes when nothing fails. */
uint64_t allocationsOf(const std::function<void()> &action)
{
    MessageCapture quiet;
    // Armed with 0, no allocation fails. Callers use the returned count as the last point of their
    // loops, so the action has to make the same library calls as the loop body that follows it.
    rk::armAllocationFaults(0, false);
    action();
    return rk::allocationCalls();
}

TEST(FaultMends, EveryWritableOpenHasAWorkingTagTable)
{
    for (const char *mode : {"w", "a"}) {
        const uint64_t n = allocationsOf([mode] {
            FaultStream s;
            TIFFClose(s.open(mode));
        });
        // Points count from 1. n also includes what the close allocates, while the fault is armed
        // for the open alone, so the last points may fail nothing; the checks below hold for a
        // clean open as well.
        for (uint64_t at = 1; at <= n; at++) {
            FaultStream s;
            MessageCapture messages;
            rk::armAllocationFaults(at, false);
            TIFFHandle *h = s.open(mode);
            rk::armAllocationFaults(0, false);
            // Two outcomes are accepted: no handle, with an error saying why, or a handle that
            // still takes a tag. A handle whose tags cannot be set would fail the check below.
            if (h == nullptr) {
                EXPECT_FALSE(messages.errors.empty()) << mode << " allocation " << at;
                continue;
            }
            EXPECT_EQ(TIFFSetField(h, TAG_IMAGE_WIDTH, 8u), 1)
                << mode << " allocation " << at << "\n"
                << messages.dump();
            TIFFClose(h);
        }
    }
}

TEST(FaultMends, AppendNeverWritesAFreshHeaderOverAFile)
{
    const std::vector<uint8_t> file = makeFile(layout("none"), 1);
    for (const char *mode : {"a", "r+"}) {
        for (IoFault how : {IoFault::Fail, IoFault::Short}) {
            FaultStream s(file);
            // The first read is the header's. Failed or cut short, it must not be taken for an
            // empty file, which an append would start with a new header.
            s.arm(IoCall::Read, 1, how);
            MessageCapture messages;
            TIFFHandle *h = s.open(mode);
            EXPECT_EQ(h, nullptr) << mode;
            TIFFClose(h);
            EXPECT_TRUE(messages.hasError("Cannot read TIFF header", "fault.tif")) << mode;
            // Comparing the whole content shows that neither the open nor the close changed a
            // byte.
            EXPECT_EQ(s.bytes, file) << mode;
        }
    }
    // The opposite case: a stream that really is empty does get a header. Its 8 bytes are the
    // classic one: byte order (2), version (2) and first directory offset (4). No tag is set, so
    // no directory follows.
    FaultStream empty;
    TIFFHandle *h = empty.open("a");
    ASSERT_NE(h, nullptr);
    TIFFClose(h);
    EXPECT_EQ(empty.bytes.size(), 8u);
}

TEST(FaultMends, ALostDirectoryLinkIsReported)
{
    FaultStream s(makeFile(layout("none"), 2));
    s.arm(IoCall::Read, 4);  // header, entry count, entries, link
    MessageCapture messages;
    // With "rm" the file is read through the client procedures instead of the mapping, so the read
    // armed above takes place.
    TIFFHandle *h = s.open("rm");
    ASSERT_NE(h, nullptr) << messages.dump();
    EXPECT_TRUE(
        messages.hasError("fault.tif: Can not read TIFF directory link; later directories are lost",
                          "TIFFFetchDirectory"))
        << messages.dump();
    // The file has two pages. The first was delivered with the open, and the second can no longer
    // be reached without the link.
    EXPECT_EQ(TIFFReadDirectory(h), 0);
    TIFFClose(h);
}

/* Written back, a directory whose link was lost would cut off the pages
 * after it: a writable handle does not take it. */
TEST(FaultMends, AWritableHandleRefusesADirectoryWithoutItsLink)
{
    FaultStream s(makeFile(layout("none"), 2));
    s.arm(IoCall::Read, 4);
    MessageCapture messages;
    TIFFHandle *h = s.open("r+");
    EXPECT_EQ(h, nullptr);
    TIFFClose(h);
    EXPECT_TRUE(
        messages.hasError("fault.tif: Can not read TIFF directory link", "TIFFFetchDirectory"))
        << messages.dump();
}

/* Short chains are counted without allocating; a long one that cannot
 * be counted says so instead of giving a short count silently. */
TEST(FaultMends, CountingDirectoriesReportsMissingMemory)
{
    FaultStream s(makeFile(layout("none"), 40));
    TIFFHandle *h = s.open("r");
    ASSERT_NE(h, nullptr);
    MessageCapture messages;
    // Armed after the open, so the open's own allocations do not use up the fault. The chain of 40
    // is longer than the 32 directories counted without memory, so the count stops at 32;
    // disarmed, the same handle gives 40.
    rk::armAllocationFaults(1, true);
    EXPECT_EQ(TIFFNumberOfDirectories(h), 32);
    rk::armAllocationFaults(0, false);
    EXPECT_TRUE(messages.hasError("fault.tif: No space to count directories; 32 counted",
                                  "TIFFNumberOfDirectories"))
        << messages.dump();
    EXPECT_EQ(TIFFNumberOfDirectories(h), 40);
    TIFFClose(h);
    FaultStream shortChain(makeFile(layout("none"), 3));
    h = shortChain.open("r");
    // Three directories stay below that limit: the count is right even while allocations fail.
    rk::armAllocationFaults(1, true);
    EXPECT_EQ(TIFFNumberOfDirectories(h), 3);
    rk::armAllocationFaults(0, false);
    TIFFClose(h);
}

/* A decoding tag whose value cannot be fetched fails the directory instead
 * of being dropped: the strips would decode without their predictor. */
TEST(FaultMends, AnUnfetchableDecodingTagFailsTheDirectory)
{
    std::vector<uint8_t> file = makeFile(layout("lzw-predictor"), 1);
    const Ifd first = TiffBytes(file).ifd(TiffBytes(file).first());
    const IfdEntry *predictor = first.find(TAG_PREDICTOR);
    ASSERT_NE(predictor, nullptr);
    // Three values, so they lie outside the entry: past the end of the file.
    file[predictor->fieldAt - 4] = 3;
    // The byte changed above is the low byte of the little-endian count, now 3. Three 2-byte
    // values take 6 bytes and do not fit the 4-byte field, so the field is read as an offset. This
    // sets its top byte, which puts the offset at 0x7f000000 or more.
    file[predictor->fieldAt + 3] = 0x7f;
    FaultStream s(file);
    MessageCapture messages;
    TIFFHandle *h = s.open("r");
    EXPECT_EQ(h, nullptr);
    TIFFClose(h);
    EXPECT_TRUE(messages.hasError("Error fetching data for field \"Predictor\"", "fault.tif"))
        << messages.dump();
}

/* Reading an LZW file with a predictor never reports a strip as good
 * unless the predictor was applied, whichever allocation fails. */
TEST(FaultMends, SingleValuesNeedNoAllocation)
{
    const std::vector<uint8_t> file = makeFile(layout("lzw-predictor"), 1);
    const uint64_t n = allocationsOf([&file] {
        FaultStream s(file);
        TIFFClose(s.open("r"));
    });
    for (uint64_t at = 1; at <= n; at++) {
        FaultStream s(file);
        MessageCapture messages;
        rk::armAllocationFaults(at, true);
        TIFFHandle *h = s.open("r");
        rk::armAllocationFaults(0, false);
        // An open that fails is acceptable here; one that succeeds without the predictor is not.
        if (h == nullptr)
            continue;
        // Starts at 0, so a value left unwritten cannot pass for PREDICTOR_HORIZONTAL.
        uint16_t value = 0;
        EXPECT_EQ(TIFFGetField(h, TAG_PREDICTOR, &value), 1) << "allocation " << at;
        EXPECT_EQ(value, PREDICTOR_HORIZONTAL) << "allocation " << at;
        TIFFClose(h);
    }
}

TEST(FaultMends, PackBitsSetUpFailureIsReported)
{
    const Layout &l = layout("packbits");
    // Returns the result of the scanline write, 1 on success, or -1 when the open or the tags
    // failed before it. The clean count and the failing runs share this lambda, so their
    // allocation numbers match.
    auto firstRow = [&l](FaultStream &s) {
        TIFFHandle *h = s.open("w");
        if (h == nullptr || !setFields(h, l)) {
            TIFFCleanup(h);
            return -1;
        }
        std::vector<uint8_t> row = pageRow(l, 0, 0);
        const int result = TIFFWriteScanline(h, row.data(), 0, 0);
        TIFFCleanup(h);
        return result;
    };
    const uint64_t n = allocationsOf([&firstRow] {
        FaultStream s;
        firstRow(s);
    });
    bool seen = false;
    for (uint64_t at = 1; at <= n; at++) {
        FaultStream s;
        MessageCapture messages;
        rk::armAllocationFaults(at, false);
        const int result = firstRow(s);
        rk::armAllocationFaults(0, false);
        EXPECT_TRUE(result == 1 || !messages.errors.empty()) << "allocation " << at;
        // Which allocation belongs to the PackBits state is not fixed here, so every point is
        // tried and one of them has to give this message.
        seen = seen || messages.hasError("fault.tif: No space for PackBits row state");
    }
    EXPECT_TRUE(seen);
}

TEST(FaultMends, AWidthOfZeroIsNotSet)
{
    enum { Scanline, Strip, Tile };
    for (int kind : {Scanline, Strip, Tile}) {
        FaultStream s;
        TIFFHandle *h = s.open("w");
        // The length is set and the width left out, so the message has to name the width. The tile
        // case also needs its tile size, which is what makes the image tiled.
        TIFFSetField(h, TAG_IMAGE_LENGTH, 4u);
        if (kind == Tile) {
            TIFFSetField(h, TAG_TILE_WIDTH, 16u);
            TIFFSetField(h, TAG_TILE_LENGTH, 16u);
        }
        uint8_t row[256] = {};
        MessageCapture messages;
        const int32_t result = kind == Scanline ? TIFFWriteScanline(h, row, 0, 0)
            : kind == Strip                     ? TIFFWriteEncodedStrip(h, 0, row, 8)
                                                : TIFFWriteEncodedTile(h, 0, row, 256);
        EXPECT_EQ(result, -1) << kind;
        EXPECT_TRUE(messages.hasError("fault.tif: Must set \"ImageWidth\" before writing data"))
            << kind << "\n"
            << messages.dump();
        TIFFCleanup(h);
    }
}

TEST(FaultMends, CloseReportsAFailedFinalFlush)
{
    const Layout &l = layout("none");
    FaultStream s;
    TIFFHandle *h = s.open("w");
    setFields(h, l);
    std::vector<uint8_t> row = pageRow(l, 0, 0);
    ASSERT_EQ(TIFFWriteScanline(h, row.data(), 0, 0), 1);
    // Armed only after the row was accepted, so the failure falls on the flush and not on the
    // scanline call.
    s.arm(IoCall::Write, 1, IoFault::DiskFull);
    MessageCapture messages;
    EXPECT_EQ(TIFFFlush(h), 0);
    // Drops the flush's messages, so the count below covers the close alone.
    messages.clear();
    TIFFClose(h);
    // The retried write says why; the close does not say it again.
    EXPECT_EQ(messages.errors.size(), 1u) << messages.dump();
    EXPECT_TRUE(messages.hasError("Write error at scanline 1", "TIFFAppendToStrip"))
        << messages.dump();
}

/* The one strip or tile asked for is not rendered from zeros when its
 * read fails. */
TEST(FaultMends, AFailedReadFailsTheRGBAStripOrTile)
{
    for (bool tiled : {false, true}) {
        FaultStream s(makeColourFile(kColourModels[0], tiled));
        TIFFHandle *h = s.open("rm");
        ASSERT_NE(h, nullptr);
        // Armed after the open, so the first read to fail is one made for the strip or tile and
        // not for the header or directory.
        s.arm(IoCall::Read, 1);
        std::vector<uint32_t> raster(kWidth * kLength);
        MessageCapture messages;
        EXPECT_EQ(tiled ? TIFFReadRGBATile(h, 0, 0, raster.data())
                        : TIFFReadRGBAStrip(h, 0, raster.data()),
                  0)
            << tiled;
        EXPECT_FALSE(messages.errors.empty()) << tiled;
        TIFFClose(h);
    }
}

TEST(FaultMends, DefaultChromaticitiesAreSharedConstants)
{
    // Two streams with equal bytes give two independent handles.
    FaultStream a(makeFile(layout("none"), 1)), b(a.bytes);
    TIFFHandle *ha = a.open("r");
    TIFFHandle *hb = b.open("r");
    float *first = nullptr, *second = nullptr;
    ASSERT_EQ(TIFFGetFieldDefaulted(ha, TAG_WHITE_POINT, &first), 1);
    ASSERT_EQ(TIFFGetFieldDefaulted(hb, TAG_WHITE_POINT, &second), 1);
    // The addresses are compared, not the values: both handles must return the same array, not one
    // each.
    EXPECT_EQ(first, second);
    uint32_t bits[2];
    // Copying the bits allows an exact comparison with no rounding tolerance. As floats, the two
    // words are about 0.3457 and 0.3586, the x and y of the white point.
    memcpy(bits, first, sizeof bits);
    EXPECT_EQ(bits[0], 0x3EB10516u);
    EXPECT_EQ(bits[1], 0x3EB7953Cu);
    TIFFClose(ha);
    TIFFClose(hb);
}

}  // namespace

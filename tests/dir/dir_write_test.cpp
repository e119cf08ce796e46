// Writing directories: the entry layout in both byte orders, value packing
// and rationals, linking (header, chain, SubIFD slots), checkpoint and
// rewrite, custom directories, and the guards against values that cannot
// be written and chains that loop.  Files are checked with an independent
// parser of the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/handle.h"
#include "support/ifd_parse.h"
#include "support/mem_stream.h"
#include "support/messages.h"
#include "support/open_handle.h"

namespace {

// Every image gets the same 7 bytes of 0x5A whatever its dimensions, because raw strip data is
// stored as given. With RowsPerStrip equal to the length and contiguous samples there is one
// strip, number 0. ASSERT_EQ returns only from image(), so after a failure here the calling test
// still runs on.
struct Writer : OpenHandle {
    explicit Writer(const char *mode = "w") : OpenHandle(mode, Flush) {}
    // A small 8-bit image of one strip with its data written raw.
    void image(uint32_t width, uint32_t length, uint16_t samples = 1)
    {
        TIFFSetField(h, TAG_IMAGE_WIDTH, width);
        TIFFSetField(h, TAG_IMAGE_LENGTH, length);
        TIFFSetField(h, TAG_BITS_PER_SAMPLE, 8);
        TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, samples);
        TIFFSetField(h, TAG_PLANAR_CONFIGURATION, 1);
        TIFFSetField(h, TAG_ROWS_PER_STRIP, length);
        std::vector<uint8_t> data(7, 0x5A);
        ASSERT_EQ(TIFFWriteRawStrip(h, 0, data.data(), 7), 7);
    }
};

uint32_t entryCount(const TiffBytes &file, uint32_t at) { return file.u16(at); }

class DirLayout : public ::testing::TestWithParam<const char *> {};

// The values are picked to reach both sides of each size limit: 70000 needs a LONG while 100 fits
// a SHORT, and some values fit the 4-byte field of an entry while others need the data area.
TEST_P(DirLayout, EntriesSortedPackedAndSizedInTheFilesByteOrder)
{
    Writer w(GetParam());
    w.image(70000, 100, 3);
    TIFFSetField(w.h, TAG_X_RESOLUTION, 72.0);
    TIFFSetField(w.h, TAG_Y_RESOLUTION, 0.3);
    TIFFSetField(w.h, TAG_PAGE_NUMBER, 2, 5);
    TIFFSetField(w.h, TAG_SOFTWARE, "ab\xe9");
    TIFFSetField(w.h, TAG_IMAGE_DESCRIPTION, "longer text");
    ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    w.close();

    TiffBytes file(w.stream.bytes);
    EXPECT_EQ(file.big(), std::string(GetParam()) == "wb");
    const uint32_t at = file.first();
    EXPECT_EQ(at % 2, 0u);
    EXPECT_EQ(at, 16u);  // 8 header bytes + 7 strip bytes, rounded up
    const Ifd dir = file.ifd(at);
    // Strictly less, so a duplicate tag fails as well as a wrong order.
    for (size_t i = 1; i < dir.entries.size(); i++)
        EXPECT_LT(dir.entries[i - 1].tag, dir.entries[i].tag);
    const IfdEntry *width = dir.find(TAG_IMAGE_WIDTH);
    const IfdEntry *length = dir.find(TAG_IMAGE_LENGTH);
    ASSERT_TRUE(width && length);
    EXPECT_EQ(width->type, LONG);
    EXPECT_EQ(file.numbers(*width)[0], 70000u);
    EXPECT_EQ(length->type, SHORT);
    EXPECT_EQ(file.numbers(*length)[0], 100u);
    const IfdEntry *bps = dir.find(TAG_BITS_PER_SAMPLE);
    EXPECT_EQ(bps->count, 3u);
    EXPECT_EQ(file.numbers(*bps), (std::vector<uint32_t>{8, 8, 8}));
    // Three SHORTs take 6 bytes, more than the field holds. BitsPerSample has the lowest tag of
    // the out-of-line values here, so it comes first in the data area: after the 2-byte count, 12
    // bytes per entry and the 4-byte link.
    EXPECT_EQ(bps->field, at + 2 + 12 * dir.entries.size() + 4);  // data area follows the directory
    const IfdEntry *offsets = dir.find(TAG_STRIP_OFFSETS);
    EXPECT_EQ(offsets->type, LONG);
    EXPECT_EQ(offsets->count, 1u);
    // The strip was written before the directory and so sits right behind the 8-byte header.
    EXPECT_EQ(offsets->field, 8u);
    EXPECT_EQ(dir.find(TAG_STRIP_BYTE_COUNTS)->field, 7u);
    EXPECT_EQ(file.numbers(*dir.find(TAG_PAGE_NUMBER)), (std::vector<uint32_t>{2, 5}));
    const IfdEntry *software = dir.find(TAG_SOFTWARE);
    // Three characters and the NUL make exactly 4 bytes, the most that fits inside the entry. Text
    // is bytes, so the order is the same in both kinds of file.
    EXPECT_EQ(software->count, 4u);
    EXPECT_EQ(file.raw(*software, 1), (std::vector<uint8_t>{'a', 'b', 0xE9, 0}));
    EXPECT_EQ(file.raw(*dir.find(TAG_IMAGE_DESCRIPTION), 1).back(), 0);
    const IfdEntry *x = dir.find(TAG_X_RESOLUTION);
    const IfdEntry *y = dir.find(TAG_Y_RESOLUTION);
    // Numerator and denominator are scaled together: 72 * 16777216 = 1207959552.
    EXPECT_EQ(file.u32(x->field), 1207959552u);
    EXPECT_EQ(file.u32(x->field + 4), 16777216u);
    // The value has float precision here: 0.3f * 1073741824 is 322122560, where 0.3 as a double
    // would give about 322122547.
    EXPECT_EQ(file.u32(y->field), 322122560u);
    EXPECT_EQ(file.u32(y->field + 4), 1073741824u);
    EXPECT_EQ(dir.next, 0u);
    // Every out-of-line value starts at an even offset.
    for (const IfdEntry &e : dir.entries) {
        // At 4 bytes or less the field holds the value itself, which may well be odd, like the
        // strip byte count of 7. Only larger values have an offset to check.
        if (e.count * uint32_t(TIFFDataWidth(FieldType(e.type))) > 4) {
            EXPECT_EQ(e.field % 2, 0u) << e.tag;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, DirLayout, ::testing::Values("w", "wb"));

TEST(DirValuesOut, RationalsFollowTheScalingRuleAndSaturate)
{
    // Both halves are compared as raw 32-bit words, so a signed numerator is given by its two's
    // complement: -1610612736 becomes 2684354560. Over 1073741824 that is -1.5. 3e9 already needs
    // almost all 32 bits and keeps the denominator 1.
    struct Case {
        uint32_t tag;
        double value;
        uint32_t num, den;
    } cases[] = {
        {TAG_X_RESOLUTION, 0.0, 0, 1},
        {TAG_Y_RESOLUTION, -1.5, 0, 1},          // warns
        {TAG_X_POSITION, 1e12, 4294967295u, 1},  // saturates
        {TAG_Y_POSITION, std::nan(""), 0, 1},    // NaN
        {50730 /* BaselineExposure, SRATIONAL */, -1.5, uint32_t(-1610612736), 1073741824},
        {50731 /* BaselineNoise */, 3e9, 3000000000u, 1},
    };
    Writer w;
    MessageCapture messages;
    for (const Case &c : cases)
        ASSERT_EQ(TIFFSetField(w.h, c.tag, c.value), 1) << c.tag;
    w.image(4, 4);
    ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    EXPECT_TRUE(messages.hasWarning(
        "\"YResolution\": Information lost writing value (-1.5) as (unsigned) RATIONAL", "mem.tif"))
        << messages.dump();
    w.close();
    TiffBytes file(w.stream.bytes);
    const Ifd dir = file.ifd(file.first());
    for (const Case &c : cases) {
        const IfdEntry *e = dir.find(uint16_t(c.tag));
        ASSERT_NE(e, nullptr) << c.tag;
        EXPECT_EQ(file.u32(e->field), c.num) << c.tag;
        EXPECT_EQ(file.u32(e->field + 4), c.den) << c.tag;
    }
}

TEST(DirValuesOut, ExtraSamplesWithoutSamplesAndEmptyCustomValuesGiveNoEntry)
{
    Writer w;
    w.image(4, 4);
    // Sets only the bit that marks the field as present, with no samples behind it.
    setFieldBit(w.h, FIELDBIT_EXTRA_SAMPLES);
    TIFFSetField(w.h, TAG_ARTIST, "me");
    TIFFSetField(w.h, TAG_MAKE, "gone");
    for (int i = 0; i < w.h->dir.customValueCount; i++) {
        // A reference, so that the changes reach the directory and not a copy.
        CustomValue &cv = w.h->dir.customValues[i];
        if (cv.info->tag == TAG_MAKE) {
            _TIFFfree(cv.value);
            // The pointer is cleared with the count, so that the freed block is not used or freed
            // again. The entry stays in the list as a custom value with nothing in it.
            cv.value = nullptr;
            cv.count = 0;
        }
    }
    ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    w.close();
    TiffBytes file(w.stream.bytes);
    const Ifd dir = file.ifd(file.first());
    EXPECT_EQ(dir.find(TAG_EXTRA_SAMPLES), nullptr);
    EXPECT_EQ(dir.find(TAG_MAKE), nullptr);
    EXPECT_NE(dir.find(TAG_ARTIST), nullptr);
    EXPECT_EQ(entryCount(file, dir.offset), dir.entries.size());
    // A value that is left out must not leave a zeroed slot among the entries either.
    for (const IfdEntry &e : dir.entries)
        EXPECT_NE(e.tag, 0) << "unset entry written";
}

TEST(DirValuesOut, TablesUseTheirStoredLengths)
{
    Writer w;
    w.image(4, 4);
    TIFFSetField(w.h, TAG_PHOTOMETRIC_INTERPRETATION, 3);
    // Each colour table has its own constant, so an entry read back tells which table it came
    // from. The curve runs up to 255 * 257 = 65535, the full 16-bit range.
    std::vector<uint16_t> red(256, 1), green(256, 2), blue(256, 3), curve(256);
    for (int i = 0; i < 256; i++)
        curve[i] = uint16_t(i * 257);
    ASSERT_EQ(TIFFSetField(w.h, TAG_COLOR_MAP, red.data(), green.data(), blue.data()), 1);
    ASSERT_EQ(TIFFSetField(w.h, TAG_TRANSFER_FUNCTION, curve.data()), 1);
    // A later BitsPerSample must not make the writer read past the tables.
    TIFFSetField(w.h, TAG_BITS_PER_SAMPLE, 16);
    ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    w.close();
    TiffBytes file(w.stream.bytes);
    const Ifd dir = file.ifd(file.first());
    const IfdEntry *map = dir.find(TAG_COLOR_MAP);
    const IfdEntry *tf = dir.find(TAG_TRANSFER_FUNCTION);
    ASSERT_TRUE(map && tf);
    // Three tables of 256 entries, as set at 8 bits. A length taken from the later 16 bits would
    // be 65536 for each table.
    EXPECT_EQ(map->count, 768u);
    // Entry 256 is the first green one and entry 767 the last blue one.
    EXPECT_EQ(file.u16(map->field + 2 * 256), 2u);
    EXPECT_EQ(file.u16(map->field + 2 * 767), 3u);
    EXPECT_EQ(tf->count, 256u);
    EXPECT_EQ(file.u16(tf->field + 2 * 255), 65535u);
}

TEST(DirValuesOut, OutOfLineIfdValuesAreSwappedLikeLong)
{
    // Static, so the field description stays valid for as long as the handle may refer to it.
    static const FieldInfo extra[] = {{65000, COUNT_VAR16, COUNT_VAR16, IFD, FIELDBIT_CUSTOM, 1, 1,
                                       const_cast<char *>("PrivateIFDs")}};
    Writer w("wb");
    TIFFMergeFieldInfo(w.h, extra, 1);
    w.image(4, 4);
    // Two 4-byte values are too long for the entry and go to the data area. All four bytes of each
    // differ, so a missing or doubled swap shows: 0x01020304 would read back as 0x04030201.
    uint32_t values[2] = {0x01020304, 0x0A0B0C0D};
    ASSERT_EQ(TIFFSetField(w.h, 65000, 2, values), 1);
    ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    w.close();
    TiffBytes file(w.stream.bytes);
    const Ifd dir = file.ifd(file.first());
    const IfdEntry *e = dir.find(65000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(file.numbers(*e), (std::vector<uint32_t>{0x01020304, 0x0A0B0C0D}));
}

TEST(DirLinking, PagesChainAndAppendWalksToTheEnd)
{
    Writer w;
    for (int page = 0; page < 3; page++) {
        w.image(4, 4);
        TIFFSetField(w.h, TAG_PAGE_NUMBER, page, 3);
        ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    }
    // Directories count from 0, so after three writes the current one is 2.
    EXPECT_EQ(TIFFCurrentDirectory(w.h), 2);
    w.close();
    // Copied after the close, when all the bytes are in the stream.
    MemStream stream = w.stream;
    TIFFHandle *a = stream.open("a");
    ASSERT_NE(a, nullptr);
    TIFFSetField(a, TAG_IMAGE_WIDTH, 2);
    TIFFSetField(a, TAG_IMAGE_LENGTH, 1);
    uint8_t row[2] = {1, 2};
    ASSERT_EQ(TIFFWriteScanline(a, row, 0, 0), 1);
    TIFFClose(a);  // the dirty directory is written on close
    TiffBytes file(stream.bytes);
    const std::vector<Ifd> chain = file.chain();
    // The new directory has to be linked from the last of the three; any other link would drop
    // pages or lose the new one.
    ASSERT_EQ(chain.size(), 4u);
    for (int page = 0; page < 3; page++)
        EXPECT_EQ(file.numbers(*chain[page].find(TAG_PAGE_NUMBER))[0], uint32_t(page));
    EXPECT_EQ(file.numbers(*chain[3].find(TAG_IMAGE_WIDTH))[0], 2u);
}

TEST(DirLinking, LoopingChainIsRefusedInsteadOfWalkedForever)
{
    // Header, then a directory of no entries whose link points at itself.
    std::vector<uint8_t> bytes = hexBytes("49 49 2a 00 08 00 00 00 00 00 08 00 00 00");
    MemStream stream(bytes);
    TIFFHandle *a = stream.open("a");
    ASSERT_NE(a, nullptr);
    MessageCapture messages;
    TIFFSetField(a, TAG_IMAGE_WIDTH, 2);
    TIFFSetField(a, TAG_IMAGE_LENGTH, 1);
    EXPECT_EQ(TIFFWriteDirectory(a), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Directory chain loops or exceeds 65535 directories",
                                  "TIFFLinkDirectory"))
        << messages.dump();
    // The refused directory is still unsaved, and closing would try to write it again. In
    // read-only mode the close leaves it alone.
    TIFFSetMode(a, O_RDONLY);
    TIFFClose(a);
}

TEST(DirLinking, SubIfdSlotsAreFilledBeforeTheMainChainContinues)
{
    Writer w;
    w.image(8, 8);
    // The zeros only reserve room for two offsets, which are filled in as the children are
    // written.
    uint32_t slots[2] = {0, 0};
    ASSERT_EQ(TIFFSetField(w.h, TAG_SUB_IFD, 2, slots), 1);
    ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    EXPECT_NE(w.h->flags & HF_IN_SUBIFD, 0u);
    // The widths 4, 5 and 6 identify the directories: the first two take the slots, and the third,
    // with no slot left, follows the parent in the main chain.
    for (int i = 0; i < 3; i++) {
        w.image(4 + i, 4);
        ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    }
    w.close();
    TiffBytes file(w.stream.bytes);
    const std::vector<Ifd> chain = file.chain();
    // The children are reached only through the slots, so the chain holds just the parent and the
    // image of width 6.
    ASSERT_EQ(chain.size(), 2u);
    const IfdEntry *sub = chain[0].find(TAG_SUB_IFD);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->type, LONG);
    const std::vector<uint32_t> children = file.numbers(*sub);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(file.numbers(*file.ifd(children[0]).find(TAG_IMAGE_WIDTH))[0], 4u);
    EXPECT_EQ(file.numbers(*file.ifd(children[1]).find(TAG_IMAGE_WIDTH))[0], 5u);
    EXPECT_EQ(file.numbers(*chain[1].find(TAG_IMAGE_WIDTH))[0], 6u);
}

TEST(DirCheckpoint, RewritesInPlaceWhileItFitsAndMovesWhenItGrows)
{
    Writer w("wb");
    w.image(4, 4);
    // A checkpoint writes the directory but keeps it current, so the calls below go on changing
    // the same directory instead of starting another.
    ASSERT_EQ(TIFFCheckpointDirectory(w.h), 1);
    const uint32_t first = w.h->dirOffset;
    EXPECT_EQ(w.h->dir.stripOffsets[0], 8u);  // memory keeps host order
    EXPECT_EQ(TiffBytes(w.stream.bytes).first(), first);
    ASSERT_EQ(TIFFCheckpointDirectory(w.h), 1);  // same content: same place
    EXPECT_EQ(w.h->dirOffset, first);
    std::vector<uint8_t> more(5, 1);
    // The strip lies at bytes 8 to 14 and the directory follows at 16. Twelve bytes in one run no
    // longer fit in front of it, so the strip has to end up elsewhere with its first 7 bytes
    // brought along.
    ASSERT_EQ(TIFFWriteRawStrip(w.h, 0, more.data(), 5), 5);  // data after the directory
    TIFFSetField(w.h, TAG_IMAGE_DESCRIPTION, "a description that does not fit");
    ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    w.close();
    TiffBytes file(w.stream.bytes);
    const std::vector<Ifd> chain = file.chain();
    // The header link must move to the new place; the old copy is no longer part of the chain.
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_GT(chain[0].offset, first);
    EXPECT_NE(chain[0].find(TAG_IMAGE_DESCRIPTION), nullptr);
    const uint32_t strip = file.numbers(*chain[0].find(TAG_STRIP_OFFSETS))[0];
    // 7 bytes from image() and 5 added. The first byte, 0x5A, and the last, 1, show that both
    // parts are there in order.
    EXPECT_EQ(file.numbers(*chain[0].find(TAG_STRIP_BYTE_COUNTS))[0], 12u);
    EXPECT_EQ(w.stream.bytes[strip + 11], 1);
    EXPECT_EQ(w.stream.bytes[strip], 0x5A);
}

TEST(DirRewrite, MiddleDirectoryMovesToTheEndKeepingItsSuccessor)
{
    Writer w;
    for (int page = 0; page < 3; page++) {
        w.image(4 + page, 4);
        ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    }
    w.close();
    MemStream stream = w.stream;
    // The offsets before the rewrite, against which the moved and the unmoved directories are told
    // apart.
    const std::vector<Ifd> before = TiffBytes(stream.bytes).chain();
    TIFFHandle *h = stream.open("r+");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(TIFFSetDirectory(h, 1), 1);
    ASSERT_EQ(TIFFSetField(h, TAG_ARTIST, "moved"), 1);
    ASSERT_EQ(TIFFRewriteDirectory(h), 1);
    TIFFClose(h);
    TiffBytes file(stream.bytes);
    const std::vector<Ifd> chain = file.chain();
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].offset, before[0].offset);
    // Beyond the old last directory, so it was written anew at the end, and the link of the first
    // directory now leads there.
    EXPECT_GT(chain[1].offset, before[2].offset);
    EXPECT_NE(chain[1].find(TAG_ARTIST), nullptr);
    // The third directory has not moved, so the rewritten one must carry on the link of the one it
    // replaces.
    EXPECT_EQ(chain[2].offset, before[2].offset);
}

TEST(DirCustom, WrittenUnlinkedAndStaysCurrent)
{
    Writer w("wb");
    w.image(4, 4);
    TIFFSetField(w.h, TAG_ARTIST, "x");
    uint32_t link = 1;
    // A made-up link with four different bytes, so that its byte order can be seen both in the
    // result and in the file.
    w.h->nextDirOffset = 0x01020304;
    ASSERT_EQ(TIFFWriteCustomDirectory(w.h, &link), 1);
    EXPECT_EQ(link, 0x04030201u);  // in the file's byte order
    const uint32_t at = TIFFCurrentDirOffset(w.h);
    EXPECT_EQ(at % 2, 0u);
    // The header still names no first directory, so the custom one can be found only by the offset
    // the handle reports.
    EXPECT_EQ(TiffBytes(w.stream.bytes).first(), 0u);
    const Ifd custom = TiffBytes(w.stream.bytes).ifd(at);
    EXPECT_EQ(custom.next, 0x01020304u);
    // Only the custom values: no ImageWidth, no default Compression.
    ASSERT_EQ(custom.entries.size(), 1u);
    EXPECT_NE(custom.find(TAG_ARTIST), nullptr);
    EXPECT_EQ(w.h->dir.imageWidth, 4u);
    EXPECT_TRUE(TIFFGetField(w.h, TAG_IMAGE_WIDTH, &link));  // the fixed fields are still set
    // The directory is still current and its link is made up. Clearing the link and making the
    // handle read-only keeps a later close from writing it out.
    w.h->nextDirOffset = 0;
    TIFFSetMode(w.h, O_RDONLY);
}

TEST(DirWriteFailures, MessagesAndAnUnfinishedDirectory)
{
    Writer w;
    w.image(4, 4);
    TIFFSetField(w.h, TAG_IMAGE_DESCRIPTION, "a text long enough to go out of line");
    // Set only after image(), whose strip has to be written successfully first.
    w.stream.writeLimit = 0;
    MessageCapture messages;
    EXPECT_EQ(TIFFWriteDirectory(w.h), 0);
    // The data and the directory go first; the header link only at the end.
    EXPECT_TRUE(messages.hasError("Error writing data for field \"ImageDescription\"", "mem.tif"))
        << messages.dump();
    EXPECT_NE(w.h->flags & HF_DIR_DIRTY, 0u);  // values kept for another try
    // With the header link written last, a failure on the way leaves a file with an empty chain
    // and not one that points at half a directory.
    EXPECT_EQ(TiffBytes(w.stream.bytes).chain().size(), 0u);
    w.stream.writeLimit = -1;
    // No field is set again: the values kept in the handle are enough for the second try.
    EXPECT_EQ(TIFFWriteDirectory(w.h), 1);
    w.close();
    EXPECT_EQ(TiffBytes(w.stream.bytes).chain().size(), 1u);
}

TEST(DirWriteFailures, ReadOnlyHandleWritesNothing)
{
    Writer w;
    w.image(4, 4);
    ASSERT_EQ(TIFFWriteDirectory(w.h), 1);
    w.close();
    MemStream stream = w.stream;
    const std::vector<uint8_t> before = stream.bytes;
    TIFFHandle *r = stream.open("r");
    ASSERT_NE(r, nullptr);
    TIFFSetField(r, TAG_ARTIST, "not written");
    // On a read-only handle both calls report success although they write nothing, so the return
    // value does not tell whether a directory was stored.
    EXPECT_EQ(TIFFWriteDirectory(r), 1);
    EXPECT_EQ(TIFFRewriteDirectory(r), 1);
    TIFFClose(r);
    // Compared after the close, so that a write by the close itself would show up too.
    EXPECT_EQ(stream.bytes, before);
}

}  // namespace

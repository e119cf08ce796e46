// Custom values: tags without a fixed field, every way values travel.
#include <gtest/gtest.h>

#include "dir/dir_values.h"
#include "support/messages.h"
#include "support/open_handle.h"

namespace {

// Passes its variadic arguments as a va_list straight to _TIFFVGetField instead of going through
// TIFFGetField, so a test can see the base getter's own status and message. Nothing checks the
// types of the trailing arguments: the caller must hand over pointers of exactly the width that
// the tag writes.
int baseGet(TIFFHandle *h, uint32_t tag, ...)
{
    va_list ap;
    va_start(ap, tag);
    const int status = _TIFFVGetField(h, tag, ap);
    va_end(ap);
    return status;
}

TEST(CustomValues, TextCountIncludesTheTerminatorAndResetsReplaceTheEntry)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    ASSERT_EQ(TIFFSetField(f.h, TAG_ARTIST, "abc"), 1);
    // Three letters plus the terminating NUL make 4; "hello" below gives 5 + 1 = 6.
    EXPECT_EQ(rk::findCustomValue(f.h, TAG_ARTIST)->count, 4);
    ASSERT_EQ(TIFFSetField(f.h, TAG_ARTIST, "hello"), 1);
    // Setting the tag again reuses its entry, so the list stays at 1 instead of growing to 2.
    EXPECT_EQ(TIFFGetTagListCount(f.h), 1);
    EXPECT_EQ(rk::findCustomValue(f.h, TAG_ARTIST)->count, 6);
    const char *text = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_ARTIST, &text), 1);
    EXPECT_STREQ(text, "hello");
    // Custom tags share this one presence bit, so it cannot tell which of them are there. Artist
    // has raised it, yet Make still has to come back as absent on the next line.
    EXPECT_TRUE(fieldIsSet(f.h, FIELDBIT_CUSTOM));
    EXPECT_EQ(TIFFGetField(f.h, TAG_MAKE, &text), 0);
}

// Single values go in by value, where C promotion turns a float into a double, and come out
// through a pointer of the field's own width. The numbers are exact in binary, so plain equality
// is enough after the trip through float.
TEST(CustomValues, SingleValuesTravelAsSeparateArguments)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    ASSERT_EQ(TIFFSetField(f.h, TAG_INK_SET, INK_SET_MULTI_INK), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_STO_NITS, 1.5), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_BASELINE_EXPOSURE, -0.5), 1);
    // The top bit is set, so a detour through a signed 32-bit value or a wrong widening would show
    // up in the comparison below.
    ASSERT_EQ(TIFFSetField(f.h, TAG_EXIF_IFD_OFFSET, 0x80000000u), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_FIELD_OF_VIEW_COTANGENT, 2.25), 1);

    // Each variable has the width its tag is read back in. The getter sees untyped pointers, so a
    // variable that is too narrow would be written past its end.
    uint16_t inkSet = 0;
    double nits = 0;
    float exposure = 0, cotangent = 0;
    uint32_t exif = 0;
    EXPECT_EQ(TIFFGetField(f.h, TAG_INK_SET, &inkSet), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_STO_NITS, &nits), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_BASELINE_EXPOSURE, &exposure), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_EXIF_IFD_OFFSET, &exif), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_FIELD_OF_VIEW_COTANGENT, &cotangent), 1);
    EXPECT_EQ(inkSet, INK_SET_MULTI_INK);
    EXPECT_EQ(nits, 1.5);
    EXPECT_EQ(exposure, -0.5f);
    EXPECT_EQ(exif, 0x80000000u);
    EXPECT_EQ(cotangent, 2.25f);
}

TEST(CustomValues, ArraysAreCopiedAndHandedOutFromTheDirectory)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    float white[2] = {0.25f, 0.5f};
    const uint8_t version[4] = {1, 2, 0, 0};
    ASSERT_EQ(TIFFSetField(f.h, TAG_WHITE_POINT, white), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_DNG_VERSION, version), 1);
    // Changed after the set: reading back 0.25 below proves that the directory holds a copy and
    // not the caller's pointer.
    white[0] = 9;

    float *storedWhite = nullptr;
    uint8_t *storedVersion = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_WHITE_POINT, &storedWhite), 1);
    ASSERT_EQ(TIFFGetField(f.h, TAG_DNG_VERSION, &storedVersion), 1);
    EXPECT_EQ(storedWhite[0], 0.25f);
    EXPECT_EQ(storedWhite[1], 0.5f);
    EXPECT_EQ(memcmp(storedVersion, version, 4), 0);
    // The getter hands out the entry's own buffer, not a fresh copy. The caller must not free it
    // and should fetch it again after the tag has been reset.
    EXPECT_EQ(rk::findCustomValue(f.h, TAG_WHITE_POINT)->value, storedWhite);
}

TEST(CustomValues, PassedCountsComeBackInTheWidthOfTheReadCount)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    const uint8_t xml[3] = {'<', 'a', '>'};
    const float deltas[2] = {0.5f, -0.25f};
    // For these tags the count comes before the pointer, since the number of values is not fixed
    // by the field record.
    ASSERT_EQ(TIFFSetField(f.h, TAG_XML_PACKET, 3, xml), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_BLACK_LEVEL_DELTA_H, 2, deltas), 1);

    // XMLPacket reports its count in 32 bits while BlackLevelDeltaH further down uses 16. Giving
    // the address of the wrong width would leave half of the variable unset or write beyond it.
    uint32_t xmlCount = 0;
    uint8_t *xmlValues = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_XML_PACKET, &xmlCount, &xmlValues), 1);
    EXPECT_EQ(xmlCount, 3u);
    EXPECT_NE(xmlValues, xml);
    EXPECT_EQ(memcmp(xmlValues, xml, 3), 0);

    uint16_t deltaCount = 0;
    float *deltaValues = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_BLACK_LEVEL_DELTA_H, &deltaCount, &deltaValues), 1);
    EXPECT_EQ(deltaCount, 2);
    EXPECT_EQ(deltaValues[1], -0.25f);

    // Tags met in a file but described nowhere carry a 32-bit count.
    const uint16_t raw[2] = {7, 8};
    // Tag 40000 needs a record before it can be set, and registering it as SHORT fixes how the two
    // raw values are stored and read.
    ASSERT_NE(_TIFFFindOrRegisterFieldInfo(f.h, 40000, SHORT), nullptr);
    ASSERT_EQ(TIFFSetField(f.h, 40000u, 2, raw), 1);
    uint32_t rawCount = 0;
    uint16_t *rawValues = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, 40000u, &rawCount, &rawValues), 1);
    EXPECT_EQ(rawCount, 2u);
    EXPECT_EQ(rawValues[1], 8);
}

TEST(CustomValues, AFailedResetLeavesAnEmptyEntry)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    const uint8_t xml[2] = {'x', 'y'};
    ASSERT_EQ(TIFFSetField(f.h, TAG_XML_PACKET, 2, xml), 1);
    MessageCapture messages;
    // The count is refused, but the two bytes set before are gone as well: custom entries do not
    // keep their old value on failure, unlike the fixed fields.
    EXPECT_EQ(TIFFSetField(f.h, TAG_XML_PACKET, -1, xml), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Bad value -1 for \"XMLPacket\" tag", "_TIFFVSetField"));
    const CustomValue *entry = rk::findCustomValue(f.h, TAG_XML_PACKET);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->count, 0);
    EXPECT_EQ(entry->value, nullptr);
    // The 99 is a marker: a get on the emptied entry must return 0 without touching the caller's
    // variables.
    uint32_t count = 99;
    uint8_t *values = nullptr;
    EXPECT_EQ(TIFFGetField(f.h, TAG_XML_PACKET, &count, &values), 0);
    EXPECT_EQ(count, 99u);

    // Null values are refused the same way.
    ASSERT_EQ(TIFFSetField(f.h, TAG_ARTIST, "a"), 1);
    // The cast matters in a variadic call: a bare 0 would be passed as an int and not as a
    // pointer.
    EXPECT_EQ(TIFFSetField(f.h, TAG_ARTIST, static_cast<const char *>(nullptr)), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Null pointer for \"Artist\" tag"));
    EXPECT_EQ(rk::findCustomValue(f.h, TAG_ARTIST)->count, 0);
    EXPECT_EQ(TIFFSetField(f.h, TAG_PRIMARY_CHROMATICITIES, static_cast<float *>(nullptr)), 0);
}

// The source of the second set is the buffer the entry already owns. That works as long as the new
// copy is made before the old buffer is released; the other order would read freed memory.
TEST(CustomValues, ValuesMayBeSetFromTheirOwnHandedOutCopy)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    const float white[2] = {0.25f, 0.5f};
    ASSERT_EQ(TIFFSetField(f.h, TAG_WHITE_POINT, white), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_ARTIST, "self"), 1);
    float *stored = nullptr;
    const char *text = nullptr;
    TIFFGetField(f.h, TAG_WHITE_POINT, &stored);
    TIFFGetField(f.h, TAG_ARTIST, &text);
    ASSERT_EQ(TIFFSetField(f.h, TAG_WHITE_POINT, stored), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_ARTIST, text), 1);
    // Fetched again because the pointers from before the second set may refer to released buffers.
    TIFFGetField(f.h, TAG_WHITE_POINT, &stored);
    TIFFGetField(f.h, TAG_ARTIST, &text);
    EXPECT_EQ(stored[1], 0.5f);
    EXPECT_STREQ(text, "self");
}

TEST(CustomValues, AnEntryFollowsTheRecordItWasLastSetWith)
{
    // DotRange has a SHORT and a BYTE record; the any-type lookup returns
    // whichever was found last, and the stored layout must match it.
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // This lookup is called for its side effect as much as for its result: it makes SHORT the
    // record that the following set finds. Removing it would change which layout is stored.
    ASSERT_NE(TIFFFindFieldInfo(f.h, TAG_DOT_RANGE, SHORT), nullptr);
    ASSERT_EQ(TIFFSetField(f.h, TAG_DOT_RANGE, 1, 300), 1);
    ASSERT_NE(TIFFFindFieldInfo(f.h, TAG_DOT_RANGE, BYTE), nullptr);
    ASSERT_EQ(TIFFSetField(f.h, TAG_DOT_RANGE, 3, 4), 1);
    const CustomValue *entry = rk::findCustomValue(f.h, TAG_DOT_RANGE);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->info->type, BYTE);
    // Turns the any-type lookup back to SHORT while the entry still holds BYTE values. The get
    // must follow the record kept in the entry; going by the lookup, it would write two bytes into
    // each of the one-byte variables.
    ASSERT_NE(TIFFFindFieldInfo(f.h, TAG_DOT_RANGE, SHORT), nullptr);
    uint8_t low = 0, high = 0;
    EXPECT_EQ(TIFFGetField(f.h, TAG_DOT_RANGE, &low, &high), 1);
    EXPECT_EQ(low, 3);
    EXPECT_EQ(high, 4);
}

TEST(CustomValues, TagsWithoutCustomStorageAreNotSupported)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    MessageCapture messages;
    // CellWidth has a record, so its name can be reported, but it has neither a fixed member nor
    // custom storage to put the value in.
    EXPECT_EQ(TIFFSetField(f.h, TAG_CELL_WIDTH, 4), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Invalid tag \"CellWidth\" (not supported by codec)",
                                  "_TIFFVSetField"));
    // Strip arrays are filled by directory reading and writing, never set.
    const uint32_t offsets[1] = {8};
    EXPECT_EQ(TIFFSetField(f.h, TAG_STRIP_OFFSETS, offsets), 0);
    uint16_t width = 0;
    // Goes to the base getter directly so that its message, issued under its own name, can be
    // checked.
    EXPECT_EQ(baseGet(f.h, TAG_CELL_WIDTH, &width), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Invalid tag \"CellWidth\" (not supported by codec)",
                                  "_TIFFVGetField"));
    // The refused sets added nothing to the list, in contrast to a failed reset of a custom tag,
    // which leaves an empty entry behind.
    EXPECT_EQ(TIFFGetTagListCount(f.h), 0);
}

TEST(CustomValues, RecordsWithoutAnInMemorySizeAreRefused)
{
    // Static storage lets the record outlive the handle it is merged into, so it does not matter
    // whether the merge keeps the record or a pointer to it.
    static const FieldInfo odd[] = {
        {45000, 1, 1, NOTYPE, FIELDBIT_CUSTOM, 1, 0, const_cast<char *>("Odd")}};
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    ASSERT_EQ(_TIFFMergeFieldInfo(f.h, odd, 1), 1);
    MessageCapture messages;
    // NOTYPE gives no element size, so there is no way to work out how many bytes to store; the
    // set has to stop before allocating.
    EXPECT_EQ(TIFFSetField(f.h, 45000u, 1), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Bad field type 0 for \"Odd\"", "_TIFFVSetField"));
}

}  // namespace

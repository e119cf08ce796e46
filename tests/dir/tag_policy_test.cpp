// The small registry services: type widths, the sample data type, the
// value-packing tables, the tag extender, the ignore list, client info, the
// custom tag list and the tag hooks.
#include <gtest/gtest.h>

#include "core/handle.h"
#include "dir/tag_registry.h"
#include "support/blank_handle.h"
#include "support/mem_stream.h"

namespace {

// Exercises small services that sit around the tag table, mostly on a BlankHandle whose fields are
// set by hand. The width and packing tables need no handle at all. The tag extender and the ignore
// list are set without a handle and outlast a test, so the tests that use them start from a known
// state and put back a null extender or an empty list. One test opens a real handle on a
// MemStream, because the extender runs when a directory is set up.
TEST(FieldTypes, FileAndMemoryWidths)
{
    const struct {
        // The type is a plain int so that numbers outside the enumeration (14, 1000, -1) can be
        // passed; they must give width 0 rather than index past a table.
        int type, file, memory;
    } cases[] = {
        {NOTYPE, 1, 0},    {BYTE, 1, 1},  {ASCII, 1, 1},     {SHORT, 2, 2},  {LONG, 4, 4},
        {RATIONAL, 8, 4},  {SBYTE, 1, 1}, {UNDEFINED, 1, 1}, {SSHORT, 2, 2}, {SLONG, 4, 4},
        {SRATIONAL, 8, 4}, {FLOAT, 4, 4}, {DOUBLE, 8, 8},    {IFD, 4, 4},    {14, 0, 0},
        {1000, 0, 0},      {-1, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TIFFDataWidth(FieldType(c.type)), c.file) << "type " << c.type;
        EXPECT_EQ(_TIFFDataSize(FieldType(c.type)), c.memory) << "type " << c.type;
    }
}

// Integer formats round the bit count up to the next element: 12 unsigned bits give SHORT, 17
// signed bits give SLONG. In format 3 just the 32-bit case gives FLOAT, while 16 and 64 bits both
// give DOUBLE. Formats 0 and 4 give UNDEFINED at 8 bits.
TEST(FieldTypes, SampleToTagType)
{
    const struct {
        uint16_t bits, format;
        FieldType expected;
    } cases[] = {
        {8, 1, BYTE},   {1, 1, BYTE},    {12, 1, SHORT},  {16, 1, SHORT},    {24, 1, LONG},
        {32, 1, LONG},  {0, 2, SBYTE},   {8, 2, SBYTE},   {16, 2, SSHORT},   {17, 2, SLONG},
        {32, 3, FLOAT}, {64, 3, DOUBLE}, {16, 3, DOUBLE}, {8, 4, UNDEFINED}, {8, 0, UNDEFINED},
    };
    BlankHandle z;
    for (const auto &c : cases) {
        // Both fields are rewritten on each pass, so the shared handle carries nothing over from
        // the case before.
        z.get()->dir.bitsPerSample = c.bits;
        z.get()->dir.sampleFormat = c.format;
        EXPECT_EQ(_TIFFSampleToTagType(z.get()), c.expected)
            << c.bits << " bits, format " << c.format;
    }
}

// A value narrower than 4 bytes sits left-justified in an entry's value
// field; once the field is a host-order number V the tables must recover it
// for both byte orders.
TEST(FieldTypes, PackingTablesExtractLeftJustifiedValues)
{
    const struct {
        FieldType type;
        uint32_t value;
    } cases[] = {
        {BYTE, 0xA5},        {SBYTE, 0x80},       {UNDEFINED, 0x7F},
        {SHORT, 0xBEEF},     {SSHORT, 0x8001},    {LONG, 0xDEADBEEF},
        {SLONG, 0x80000001}, {FLOAT, 0x3F800000}, {IFD, 0x12345678},
    };
    for (const auto &c : cases) {
        const int width = TIFFDataWidth(c.type);
        uint8_t big[4] = {0, 0, 0, 0}, little[4] = {0, 0, 0, 0};
        // Lays the value out from byte 0 in each order and leaves the rest zero. SHORT 0xBEEF
        // becomes BE EF 00 00 in big and EF BE 00 00 in little.
        for (int i = 0; i < width; i++) {
            big[i] = uint8_t(c.value >> (8 * (width - 1 - i)));
            little[i] = uint8_t(c.value >> (8 * i));
        }
        // For SHORT 0xBEEF this gives 0xBEEF0000, which needs a shift of 16, and vLittle gives
        // 0x0000BEEF, which needs none. The top byte is widened to uint32_t first because 0xDE <<
        // 24 does not fit in an int.
        const uint32_t vBig = uint32_t(big[0]) << 24 | big[1] << 16 | big[2] << 8 | big[3];
        const uint32_t vLittle =
            little[0] | little[1] << 8 | little[2] << 16 | uint32_t(little[3]) << 24;
        EXPECT_EQ((vBig >> bigTypeshift[c.type]) & typemask[c.type], c.value) << "type " << c.type;
        EXPECT_EQ((vLittle >> litTypeshift[c.type]) & typemask[c.type], c.value)
            << "type " << c.type;
    }
    // A zero mask makes an untyped entry read as 0, while ASCII with a full mask and no shift
    // keeps the whole field.
    EXPECT_EQ(typemask[NOTYPE], 0u);
    EXPECT_EQ(typemask[ASCII], 0xFFFFFFFFu);
    EXPECT_EQ(bigTypeshift[ASCII], 0);
}

int extenderCalls = 0;
void countingExtender(TIFFHandle *) { extenderCalls++; }
void otherExtender(TIFFHandle *) {}

// Relies on no extender being installed at the start. Each call hands back the one set before it,
// and the last call leaves none, so handles opened later run no extender. The functions are just
// compared here, not run.
TEST(TagExtender, SetReturnsPrevious)
{
    EXPECT_EQ(TIFFSetTagExtender(countingExtender), nullptr);
    EXPECT_EQ(rk::tagExtender(), countingExtender);
    EXPECT_EQ(TIFFSetTagExtender(otherExtender), countingExtender);
    EXPECT_EQ(TIFFSetTagExtender(nullptr), otherExtender);
    EXPECT_EQ(rk::tagExtender(), nullptr);
}

// The tag table keeps the address of this record, as the lookups below check, so it must outlive
// the handle and cannot be a local of the extender.
const FieldInfo extenderFields[] = {
    FieldInfo{65100, 1, 1, SHORT, FIELDBIT_CUSTOM, 1, 0, const_cast<char *>("ExtenderTag")},
};
int mergingCalls = 0;
void mergingExtender(TIFFHandle *handle)
{
    mergingCalls++;
    _TIFFMergeFieldInfo(handle, extenderFields, 1);
}

// Every directory set-up rebuilds the table: the core records, then the
// extender's, while anonymous records of the previous directory go.
TEST(TagExtender, RunsForEveryDirectorySetup)
{
    // Must come before the open, since opening for writing already does one directory set-up and
    // so makes the first call.
    TIFFSetTagExtender(mergingExtender);
    mergingCalls = 0;
    MemStream stream;
    TIFFHandle *h = stream.open("w");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mergingCalls, 1);
    EXPECT_EQ(TIFFFindFieldInfo(h, 65100, SHORT), &extenderFields[0]);
    EXPECT_NE(TIFFFindFieldInfo(h, TAG_IMAGE_WIDTH, LONG), nullptr);
    // Counted after the extender's record is in and before the anonymous one is added, so a
    // rebuild must return to exactly this number.
    const size_t baseCount = h->fieldCount;
    ASSERT_NE(_TIFFFindOrRegisterFieldInfo(h, 65200, LONG), nullptr);

    TIFFCreateDirectory(h);
    EXPECT_EQ(mergingCalls, 2);
    EXPECT_EQ(h->fieldCount, baseCount);
    EXPECT_EQ(TIFFFindFieldInfo(h, 65200, NOTYPE), nullptr);
    EXPECT_EQ(TIFFFindFieldInfo(h, 65100, SHORT), &extenderFields[0]);
    // The extender is not tied to this handle; left in place, it would also run for handles that
    // later tests open.
    TIFFSetTagExtender(nullptr);
    // Leaves a client entry on the handle, so that closing runs with a list that is not empty.
    TIFFSetClientInfo(h, &mergingCalls, "released by close");
    TIFFClose(h);
}

TEST(IgnoreList, HoldsAtMost126Tags)
{
    ASSERT_EQ(TIFFReassignTagToIgnore(TIS_EMPTY, 0), 1);
    // Tags 1000 to 1125 are exactly 126 entries, so the list is full when 2000 is tried.
    for (int tag = 1000; tag < 1126; tag++)
        ASSERT_EQ(TIFFReassignTagToIgnore(TIS_STORE, tag), 1) << tag;
    EXPECT_EQ(TIFFReassignTagToIgnore(TIS_STORE, 2000), 0);
    EXPECT_EQ(TIFFReassignTagToIgnore(TIS_EXTRACT, 2000), 0);
    EXPECT_EQ(TIFFReassignTagToIgnore(TIS_EXTRACT, 1125), 1);
    EXPECT_EQ(rk::tagIsIgnored(1000), 1);
    EXPECT_EQ(rk::tagIsIgnored(2000), 0);

    ASSERT_EQ(TIFFReassignTagToIgnore(TIS_EMPTY, 0), 1);
    EXPECT_EQ(TIFFReassignTagToIgnore(TIS_EXTRACT, 1000), 0);
    EXPECT_EQ(TIFFReassignTagToIgnore(TIS_STORE, 2000), 1);
    // A repeated tag is accepted without taking a second place.
    EXPECT_EQ(TIFFReassignTagToIgnore(TIS_STORE, 2000), 1);
    // Tag 2000 holds one place and 1 to 125 fill the other 125. Had the repeated 2000 taken a
    // second place, storing 125 would already fail.
    for (int tag = 1; tag < 126; tag++)
        ASSERT_EQ(TIFFReassignTagToIgnore(TIS_STORE, tag), 1) << tag;
    EXPECT_EQ(TIFFReassignTagToIgnore(TIS_STORE, 126), 0);
    // Operation codes 3 and -1 are refused with 0, the same result as a full list or a tag that is
    // not found.
    EXPECT_EQ(TIFFReassignTagToIgnore(3, 5), 0);
    EXPECT_EQ(TIFFReassignTagToIgnore(-1, 5), 0);
    TIFFReassignTagToIgnore(TIS_EMPTY, 0);
}

TEST(ClientInfo, NamedDataReplacedInPlace)
{
    BlankHandle z;
    int first = 1, second = 2, other = 3;
    EXPECT_EQ(TIFFGetClientInfo(z.get(), "viewer"), nullptr);
    TIFFSetClientInfo(z.get(), &first, "viewer");
    TIFFSetClientInfo(z.get(), &other, "other");
    TIFFSetClientInfo(z.get(), &second, "viewer");
    EXPECT_EQ(TIFFGetClientInfo(z.get(), "viewer"), &second);
    EXPECT_EQ(TIFFGetClientInfo(z.get(), "other"), &other);
    // Names must match in full; a prefix of a stored name finds nothing.
    EXPECT_EQ(TIFFGetClientInfo(z.get(), "view"), nullptr);
    int links = 0;
    for (ClientInfoLink *link = z.get()->clientInfoList; link != nullptr; link = link->next)
        links++;
    EXPECT_EQ(links, 2);
    // The newest name heads the list; names are copies.
    EXPECT_STREQ(z.get()->clientInfoList->name, "other");
}

TEST(TagList, EntriesOfCustomValues)
{
    BlankHandle z;
    size_t count = 0;
    const FieldInfo *core = _TIFFGetFieldInfo(&count);
    // Rows 18 and 103 of the core table carry tags 270 and 34675, the numbers expected below.
    CustomValue values[2] = {{&core[18], 0, nullptr}, {&core[103], 0, nullptr}};
    z.get()->dir.customValues = values;
    z.get()->dir.customValueCount = 2;
    EXPECT_EQ(TIFFGetTagListCount(z.get()), 2);
    EXPECT_EQ(TIFFGetTagListEntry(z.get(), 0), 270u);
    EXPECT_EQ(TIFFGetTagListEntry(z.get(), 1), 34675u);
    // An index below zero or at the count gives the largest uint32_t, not an error message.
    EXPECT_EQ(TIFFGetTagListEntry(z.get(), -1), uint32_t(-1));
    EXPECT_EQ(TIFFGetTagListEntry(z.get(), 2), uint32_t(-1));
    // The array is destroyed before the handle, which is declared first, so it is detached here.
    // Pointer and count are reset together, which also sets up the empty-list case.
    z.get()->dir.customValues = nullptr;
    z.get()->dir.customValueCount = 0;
    EXPECT_EQ(TIFFGetTagListCount(z.get()), 0);
    EXPECT_EQ(TIFFGetTagListEntry(z.get(), 0), uint32_t(-1));
}

int replacedSetField(TIFFHandle *, uint32_t, va_list) { return 7; }

// The pointer returned leads into the handle itself, not to a copy, so a hook written through it
// takes effect on the handle. The replacement is compared by address and never called.
TEST(TagMethodsAccess, GivesTheHandlesOwnRecord)
{
    BlankHandle z;
    TagMethods *methods = TIFFAccessTagMethods(z.get());
    ASSERT_EQ(methods, &z.get()->tagMethods);
    methods->vsetfield = replacedSetField;
    EXPECT_EQ(z.get()->tagMethods.vsetfield, replacedSetField);
}

}  // namespace

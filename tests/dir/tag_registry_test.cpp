// Tag registry: the built-in tables, set-up, merging, lookups, anonymous
// records and their ownership, and the table dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/handle.h"
#include "support/blank_handle.h"
#include "support/messages.h"

namespace {

// Checks how a handle's tag table is built, searched, extended and printed. A BlankHandle starts
// without the core records; setupCore installs the 166 of them, and merges or anonymous
// registrations then add pointers to further records. Lookups share one piece of state,
// lastFoundField, which can answer before the table is searched, so tests clear it when they need
// a real search. Merged records stay with the caller, while anonymous ones belong to the handle.
// Failures are read back through MessageCapture.
bool tableIsSortedAndUnique(const TIFFHandle *h)
{
    // Starts at the second entry, so an empty table or one with a single record passes.
    for (size_t i = 1; i < h->fieldCount; i++) {
        const FieldInfo *a = h->fieldTable[i - 1];
        const FieldInfo *b = h->fieldTable[i];
        // Tags rise, and within one tag the types fall: tag 254 must have LONG (4) before SHORT
        // (3). The <= also rejects two records with the same tag and type.
        if (a->tag > b->tag || (a->tag == b->tag && a->type <= b->type))
            return false;
    }
    return true;
}

FieldInfo makeRecord(uint32_t tag, FieldType type, const char *name, uint16_t bit = FIELDBIT_CUSTOM)
{
    // Read and write counts are 1, the value may be changed, and no count is passed. The name is
    // stored as a pointer, not copied, so it must outlive the record.
    return FieldInfo{tag, 1, 1, type, bit, 1, 0, const_cast<char *>(name)};
}

// One expected row of a built-in table. The index is the row in the table as declared, not the
// place a record takes once a handle has sorted it.
struct RecordCase {
    size_t index;
    uint32_t tag;
    const char *name;
    int readCount, writeCount;
    FieldType type;
    int bit, okToChange, passCount;
};

void expectRecord(const FieldInfo *table, const RecordCase &c)
{
    const FieldInfo &r = table[c.index];
    // Adds the row and name to a failure of any check below, which would otherwise show just two
    // differing values.
    SCOPED_TRACE(std::string("row ") + std::to_string(c.index) + " " + c.name);
    EXPECT_EQ(r.tag, c.tag);
    EXPECT_STREQ(r.name, c.name);
    EXPECT_EQ(r.readCount, c.readCount);
    EXPECT_EQ(r.writeCount, c.writeCount);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.fieldBit, c.bit);
    EXPECT_EQ(r.okToChange, c.okToChange);
    EXPECT_EQ(r.passCount, c.passCount);
}

TEST(TagTables, CoreTableRowsInOrder)
{
    size_t count = 0;
    const FieldInfo *core = _TIFFGetFieldInfo(&count);
    // Stops the test on a wrong count, since the cases below index up to row 165.
    ASSERT_EQ(count, 166u);
    // The declared order is not strictly by tag: row 124 is 50780 and row 125 is 50719. Set-up has
    // to sort, and these cases pin the unsorted source.
    const RecordCase cases[] = {
        {0, 254, "SubfileType", 1, 1, LONG, 5, 1, 0},
        {1, 254, "SubfileType", 1, 1, SHORT, 5, 1, 0},
        {9, 259, "Compression", -1, 1, SHORT, 7, 0, 0},
        {14, 264, "CellWidth", 1, 1, SHORT, FIELDBIT_IGNORE, 1, 0},
        {46, 306, "DateTime", 20, 20, ASCII, 65, 1, 0},
        {60, 330, "SubIFD", -1, -1, IFD, 49, 1, 1},
        {71, 340, "SMinSampleValue", -2, -1, NOTYPE, 33, 1, 0},
        {73, 343, "ClipPath", -1, -3, BYTE, 65, 0, 1},
        {103, 34675, "ICC Profile", -3, -3, UNDEFINED, 65, 0, 1},
        {123, 50718, "DefaultScale", 2, 2, RATIONAL, 65, 0, 0},
        {124, 50780, "BestQualityScale", 1, 1, RATIONAL, 65, 0, 0},
        {125, 50719, "DefaultCropOrigin", 2, 2, LONG, 65, 0, 0},
        {165, 50834, "CurrentPreProfileMatrix", -1, -1, SRATIONAL, 65, 0, 1},
    };
    for (const RecordCase &c : cases)
        expectRecord(core, c);
}

TEST(TagTables, ExifTableRowsInOrder)
{
    size_t count = 0;
    const FieldInfo *exif = _TIFFGetExifFieldInfo(&count);
    // Guards the reads up to row 57 and the loop over the whole table.
    ASSERT_EQ(count, 58u);
    const RecordCase cases[] = {
        {0, 33434, "ExposureTime", 1, 1, RATIONAL, 65, 1, 0},
        {4, 34855, "ISOSpeedRatings", -1, -1, SHORT, 65, 1, 1},
        {33, 40964, "RelatedSoundFile", 13, 13, ASCII, 65, 1, 0},
        {57, 42016, "ImageUniqueID", 33, 33, ASCII, 65, 1, 0},
    };
    for (const RecordCase &c : cases)
        expectRecord(exif, c);
    // The custom bit and the right to change hold for the whole EXIF table, so they are checked on
    // each row and not just the sampled ones.
    for (size_t i = 0; i < count; i++) {
        EXPECT_EQ(exif[i].fieldBit, FIELDBIT_CUSTOM) << exif[i].name;
        EXPECT_EQ(exif[i].okToChange, 1) << exif[i].name;
    }
}

TEST(TagRegistry, SetupInstallsSortedCoreTable)
{
    BlankHandle b;
    b.setupCore();
    EXPECT_EQ(b.get()->fieldCount, 166u);
    EXPECT_TRUE(tableIsSortedAndUnique(b.get()));
    // Set-up must leave no cached record, as one from an earlier table could be stale.
    EXPECT_EQ(b.get()->lastFoundField, nullptr);
}

TEST(TagRegistry, LookupByTagAndType)
{
    BlankHandle b;
    b.setupCore();
    const FieldInfo *asShort = TIFFFindFieldInfo(b.get(), TAG_IMAGE_WIDTH, SHORT);
    const FieldInfo *asLong = TIFFFindFieldInfo(b.get(), TAG_IMAGE_WIDTH, LONG);
    ASSERT_NE(asShort, nullptr);
    ASSERT_NE(asLong, nullptr);
    EXPECT_NE(asShort, asLong);
    EXPECT_EQ(asShort->type, SHORT);
    EXPECT_EQ(asLong->type, LONG);
    EXPECT_EQ(b.get()->lastFoundField, asLong);
    // The cache answers an any-type lookup of the same tag.
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), TAG_IMAGE_WIDTH, NOTYPE), asLong);
    // Without the cache the search decides, and a lookup that ignores the type may land on either
    // of the two ImageWidth records, so both are accepted.
    b.get()->lastFoundField = nullptr;
    const FieldInfo *any = TIFFFindFieldInfo(b.get(), TAG_IMAGE_WIDTH, NOTYPE);
    EXPECT_TRUE(any == asShort || any == asLong);

    // A type the tag has no record for, and a record of NOTYPE, which only an
    // any-type lookup reaches.
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), TAG_IMAGE_WIDTH, ASCII), nullptr);
    // Tag 340 is registered with NOTYPE alone. A lookup for SHORT does not fall back to it.
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 340, SHORT), nullptr);
    const FieldInfo *smin = TIFFFindFieldInfo(b.get(), 340, NOTYPE);
    ASSERT_NE(smin, nullptr);
    EXPECT_STREQ(smin->name, "SMinSampleValue");
    // Every record of both ends of the table is reachable by its own key.
    for (size_t i = 0; i < b.get()->fieldCount; i++) {
        const FieldInfo *r = b.get()->fieldTable[i];
        // Cleared each time so that the search itself must find the record and not the entry left
        // by the previous pass.
        b.get()->lastFoundField = nullptr;
        EXPECT_EQ(TIFFFindFieldInfo(b.get(), r->tag, r->type), r) << r->name;
    }
}

TEST(TagRegistry, FailedLookupClearsCacheAndNextLookupSearches)
{
    BlankHandle b;
    b.setupCore();
    ASSERT_NE(TIFFFindFieldInfo(b.get(), TAG_COMPRESSION, NOTYPE), nullptr);
    // A search that finds nothing drops the Compression record from the cache.
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 999, NOTYPE), nullptr);
    EXPECT_EQ(b.get()->lastFoundField, nullptr);
    FieldInfo extra = makeRecord(999, LONG, "Extra999");
    ASSERT_EQ(_TIFFMergeFieldInfo(b.get(), &extra, 1), 1);
    // The earlier miss must not be remembered: once 999 is merged, the same lookup returns the
    // caller's own record.
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 999, NOTYPE), &extra);
}

// With no table there is nothing to search, so a miss returns null and leaves the cache alone,
// unlike a failed search in an installed table. The cached record still answers for its own tag
// and type.
TEST(TagRegistry, LookupWithoutTableKeepsCache)
{
    BlankHandle b(BlankHandle::NoTagTable);
    FieldInfo cached = makeRecord(5, SHORT, "Cached");
    b.get()->lastFoundField = &cached;
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 6, NOTYPE), nullptr);
    EXPECT_EQ(b.get()->lastFoundField, &cached);
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 5, SHORT), &cached);
}

TEST(TagRegistry, LookupByName)
{
    BlankHandle b;
    b.setupCore();
    const FieldInfo *icc = TIFFFindFieldInfoByName(b.get(), "ICC Profile", NOTYPE);
    ASSERT_NE(icc, nullptr);
    EXPECT_EQ(icc->tag, 34675u);
    const FieldInfo *byName = TIFFFindFieldInfoByName(b.get(), "ImageWidth", SHORT);
    EXPECT_EQ(byName, TIFFFindFieldInfo(b.get(), TAG_IMAGE_WIDTH, SHORT));
    EXPECT_EQ(TIFFFindFieldInfoByName(b.get(), "ImageWidth", ASCII), nullptr);
    // Names are compared with case, so the lower-case spelling finds nothing.
    EXPECT_EQ(TIFFFindFieldInfoByName(b.get(), "imagewidth", NOTYPE), nullptr);
    // The tag lookup above had found ImageWidth; the failed name lookups after it leave the cache
    // empty, as a failed tag lookup does.
    EXPECT_EQ(b.get()->lastFoundField, nullptr);
}

TEST(TagRegistry, CheckedLookupsReportMissingTags)
{
    BlankHandle b;
    b.setupCore();
    MessageCapture messages;
    EXPECT_NE(TIFFFieldWithTag(b.get(), TAG_MAKE), nullptr);
    EXPECT_NE(TIFFFieldWithName(b.get(), "Make"), nullptr);
    // Checked before the failing calls, to show that a successful checked lookup reports nothing.
    EXPECT_TRUE(messages.errors.empty()) << messages.dump();
    EXPECT_EQ(TIFFFieldWithTag(b.get(), 0xbeef), nullptr);
    EXPECT_EQ(TIFFFieldWithName(b.get(), "NoSuchTag"), nullptr);
    // The lookup by tag reports the number in hexadecimal, and the lookup by name reports the name
    // as given.
    EXPECT_TRUE(messages.hasError("Internal error, unknown tag 0xbeef", "TIFFFieldWithTag"))
        << messages.dump();
    EXPECT_TRUE(messages.hasError("Internal error, unknown tag NoSuchTag", "TIFFFieldWithName"))
        << messages.dump();
}

TEST(TagRegistry, MergeSkipsRegisteredPairsAndKeepsFirst)
{
    BlankHandle b;
    b.setupCore();
    FieldInfo records[] = {
        makeRecord(TAG_IMAGE_WIDTH, SHORT, "DuplicateWidth"),  // already registered
        makeRecord(40000, SHORT, "FirstShort"),
        makeRecord(40000, LONG, "Long"),
        makeRecord(40000, SHORT, "SecondShort"),  // repeats a pair of this call
        makeRecord(100, ASCII, "LowTag"),
    };
    // The result is the size of the block, not the number added: of five records, the ImageWidth
    // duplicate and the second 40000 SHORT are skipped, which leaves 166 + 3.
    EXPECT_EQ(_TIFFMergeFieldInfo(b.get(), records, 5), 5);
    EXPECT_EQ(b.get()->fieldCount, 166u + 3u);
    EXPECT_TRUE(tableIsSortedAndUnique(b.get()));
    EXPECT_STREQ(TIFFFindFieldInfo(b.get(), TAG_IMAGE_WIDTH, SHORT)->name, "ImageWidth");
    // The table points into the caller's array, so comparing addresses shows that the first of the
    // repeated pair won, not records[3].
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 40000, SHORT), &records[1]);
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 40000, LONG), &records[2]);
    // Tag 100 is below the lowest core tag, 254, so sorting must bring it to the front although it
    // was merged last.
    EXPECT_EQ(b.get()->fieldTable[0], &records[4]);
    // Merging the same block again adds nothing and still reports the count.
    EXPECT_EQ(_TIFFMergeFieldInfo(b.get(), records, 5), 5);
    EXPECT_EQ(b.get()->fieldCount, 166u + 3u);
}

TEST(TagRegistry, MergeRefusesOversizedTableAndKeepsOldOne)
{
    BlankHandle b;
    b.setupCore();
    MessageCapture messages;
    FieldInfo one = makeRecord(40001, SHORT, "Never");
    // 2^28 pointers of 8 bytes exceed the 32-bit allocation limit; the
    // records are not read before the table has grown.
    TIFFMergeFieldInfo(b.get(), &one, 1 << 28);
    // The count is the grown table, 166 + 268435456 = 268435622 pointers. At 8 bytes each that is
    // 2147484976 bytes, above the signed 32-bit maximum of 2147483647.
    EXPECT_TRUE(messages.hasError(
        "Failed to allocate memory for for field info array (268435622 elements of 8 bytes each)",
        "blank.tif"))
        << messages.dump();
    // Each level adds its own message: the allocation, the merge, then the public call, which
    // returns no status and so can tell the caller in no other way.
    EXPECT_TRUE(messages.hasError("Failed to allocate field info array", "_TIFFMergeFieldInfo"));
    EXPECT_TRUE(
        messages.hasError("Merging block of 268435456 fields failed", "TIFFMergeFieldInfo"));
    // A failed growth must leave the old table installed and searchable, without the new record.
    EXPECT_EQ(b.get()->fieldCount, 166u);
    EXPECT_NE(TIFFFindFieldInfo(b.get(), TAG_IMAGE_WIDTH, LONG), nullptr);
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 40001, NOTYPE), nullptr);
}

TEST(TagRegistry, EmptyMergesFail)
{
    BlankHandle b(BlankHandle::NoTagTable);
    MessageCapture messages;
    size_t count = 0;
    const FieldInfo *core = _TIFFGetFieldInfo(&count);
    // A count of zero is treated as a failure, so the handle stays without a table even though the
    // record pointer is valid.
    _TIFFSetupFieldInfo(b.get(), core, 0);
    EXPECT_TRUE(messages.hasError("Setting up field info failed", "_TIFFSetupFieldInfo"));
    EXPECT_EQ(b.get()->fieldCount, 0u);
    // The negative count reaches the message with its sign and is not turned into a huge size.
    TIFFMergeFieldInfo(b.get(), core, -1);
    EXPECT_TRUE(messages.hasError("Merging block of -1 fields failed", "TIFFMergeFieldInfo"));
    EXPECT_EQ(b.get()->fieldCount, 0u);
}

TEST(AnonymousFields, CreatedRecordDescribesAnyCountCustomValue)
{
    BlankHandle b;
    const struct {
        uint32_t tag;
        const char *name;
    } cases[] = {{65000, "Tag 65000"}, {0, "Tag 0"}, {UINT32_MAX, "Tag 4294967295"}};
    // The extremes of the tag range: 4294967295 gives the longest name and shows that the tag is
    // printed unsigned.
    for (const auto &c : cases) {
        FieldInfo *r = _TIFFCreateAnonFieldInfo(b.get(), c.tag, SHORT);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->tag, c.tag);
        EXPECT_STREQ(r->name, c.name);
        // Both counts are variable and passCount is set, so a value of this tag is handed over
        // together with its 32-bit count.
        EXPECT_EQ(r->readCount, COUNT_VAR32);
        EXPECT_EQ(r->writeCount, COUNT_VAR32);
        EXPECT_EQ(r->type, SHORT);
        EXPECT_EQ(r->fieldBit, FIELDBIT_CUSTOM);
        EXPECT_EQ(r->okToChange, 1);
        EXPECT_EQ(r->passCount, 1);
    }
    // Never merged, still owned: the handle's release frees all three.
    EXPECT_EQ(b.get()->anonFieldCount, 3u);
}

TEST(AnonymousFields, FindOrRegister)
{
    BlankHandle b;
    b.setupCore();
    EXPECT_EQ(_TIFFFindOrRegisterFieldInfo(b.get(), TAG_MAKE, ASCII),
              TIFFFindFieldInfo(b.get(), TAG_MAKE, ASCII));
    // Finding a registered record creates nothing; just an unknown pair of tag and type costs the
    // handle a new record.
    EXPECT_EQ(b.get()->anonFieldCount, 0u);
    const FieldInfo *r = _TIFFFindOrRegisterFieldInfo(b.get(), 60001, LONG);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "Tag 60001");
    EXPECT_EQ(b.get()->fieldCount, 167u);
    // Asking again returns the same record, so repeated use of an unknown tag does not grow the
    // table.
    EXPECT_EQ(_TIFFFindOrRegisterFieldInfo(b.get(), 60001, LONG), r);
    // Another type of the same tag is a record of its own.
    const FieldInfo *asShort = _TIFFFindOrRegisterFieldInfo(b.get(), 60001, SHORT);
    ASSERT_NE(asShort, nullptr);
    EXPECT_NE(asShort, r);
    EXPECT_EQ(b.get()->fieldCount, 168u);
}

TEST(AnonymousFields, ManyUnknownTagsStayFindable)
{
    BlankHandle b;
    b.setupCore();
    // Runs downwards from 70000 to 69001, 1000 tags, so each new record must be sorted in before
    // the anonymous ones already there.
    for (uint32_t tag = 70000; tag > 69000; tag--)
        ASSERT_NE(_TIFFFindOrRegisterFieldInfo(b.get(), tag, UNDEFINED), nullptr);
    EXPECT_EQ(b.get()->anonFieldCount, 1000u);
    EXPECT_EQ(b.get()->fieldCount, 1166u);
    EXPECT_TRUE(tableIsSortedAndUnique(b.get()));
    b.get()->lastFoundField = nullptr;
    // The cache is cleared first, so this tag from the middle of the run has to be found by
    // searching the grown table.
    EXPECT_STREQ(TIFFFindFieldInfo(b.get(), 69500, NOTYPE)->name, "Tag 69500");
}

// A record a caller merged under an anonymous-looking name stays the
// caller's: re-installing the table frees only what the handle created.
TEST(AnonymousFields, SetupFreesOnlyOwnedRecords)
{
    static FieldInfo callers = makeRecord(777, SHORT, "Tag 777");
    BlankHandle b;
    b.setupCore();
    ASSERT_EQ(_TIFFMergeFieldInfo(b.get(), &callers, 1), 1);
    ASSERT_NE(_TIFFFindOrRegisterFieldInfo(b.get(), 778, SHORT), nullptr);
    // The merged record 777 is not counted; just 778 was created by the handle.
    ASSERT_EQ(b.get()->anonFieldCount, 1u);

    b.setupCore();
    EXPECT_EQ(b.get()->anonFieldCount, 0u);
    EXPECT_EQ(b.get()->anonFields, nullptr);
    // Both 777 and 778 have left the table, but the caller's record must still be intact, as the
    // checks on its name and tag below show.
    EXPECT_EQ(b.get()->fieldCount, 166u);
    EXPECT_EQ(TIFFFindFieldInfo(b.get(), 778, NOTYPE), nullptr);
    EXPECT_STREQ(callers.name, "Tag 777");
    EXPECT_EQ(callers.tag, 777u);
}

std::string printTable(TIFFHandle *h)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    _TIFFPrintFieldInfo(h, stream);
    // The buffer and its size are dependable only after a flush or close, so the stream is closed
    // before they are read. The buffer then belongs to this function, which copies it and frees
    // it.
    fclose(stream);
    std::string out(text, size);
    free(text);
    return out;
}

TEST(TagRegistry, PrintFieldInfo)
{
    BlankHandle b(BlankHandle::NoTagTable);
    // Given in falling tag order, so the dump also shows that printing follows the sorted table
    // and not the order of merging.
    FieldInfo records[] = {
        FieldInfo{70000, -3, -1, DOUBLE, 66, 0, 1, const_cast<char *>("Pseudo")},
        FieldInfo{254, 1, 1, LONG, 5, 1, 0, const_cast<char *>("SubfileType")},
    };
    ASSERT_EQ(_TIFFMergeFieldInfo(b.get(), records, 2), 2);
    // After the index come tag, read count, write count, type number, field bit, okToChange,
    // passCount and name. DOUBLE prints as 12 and LONG as 4.
    EXPECT_EQ(printTable(b.get()),
              "blank.tif: \n"
              "field[ 0]   254,  1,  1, 4,  5,  TRUE, FALSE, SubfileType\n"
              "field[ 1] 70000, -3, -1, 12, 66, FALSE,  TRUE, Pseudo\n");
}

TEST(TagRegistry, PrintFieldInfoOfFullTable)
{
    BlankHandle b;
    b.setupCore();
    const std::string out = printTable(b.get());
    EXPECT_NE(out.find("field[ 0]   254,  1,  1, 4,  5,  TRUE, FALSE, SubfileType\n"),
              std::string::npos);
    // The index is padded to two places but not cut, so row 165 widens its brackets. Checking the
    // first and last rows shows that the dump covers both ends of the table.
    EXPECT_NE(out.find("field[165] 50834, -1, -1, 10, 65, FALSE,  TRUE, CurrentPreProfileMatrix\n"),
              std::string::npos);
}

}  // namespace

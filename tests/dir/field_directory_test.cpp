// Directory life: defaults over a populated directory, creation, release,
// the tag extender, and the array setters.
#include <gtest/gtest.h>

#include "support/messages.h"
#include "support/open_handle.h"

namespace {

int releasedStates = 0;

// Cleanup hook for the test codec. It frees the block that stateInit allocated, clears the pointer
// so that the block cannot be freed twice, and then restores the default compression state. The
// counter lets the test prove that it ran exactly once.
void releaseState(TIFFHandle *h)
{
    releasedStates++;
    _TIFFfree(h->codecState);
    h->codecState = nullptr;
    _TIFFSetDefaultCompressionState(h);
}

// The state and its cleanup hook are installed together; without the hook nothing would release
// the block when the codec is dropped. Returning 1 accepts the selection.
int stateInit(TIFFHandle *h, int)
{
    h->codecState = _TIFFmalloc(32);
    h->cleanupCodec = releaseState;
    return 1;
}

// Fills the directory with each kind of owned storage the tests look at: tables, offsets, names
// and custom entries. A failing ASSERT in here leaves this function but not the calling test,
// which then goes on with a partly filled directory.
void populate(TIFFHandle *h)
{
    static uint16_t map[4] = {1, 2, 3, 4};
    static const uint32_t subIfds[2] = {10, 20};
    static const uint8_t xml[3] = {1, 2, 3};
    // Depth and sample count have to come first because later sets are sized by them: 2 bits mean
    // tables of 2^2 = 4 entries, as in map, and 3 samples mean three curves and three ink names.
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, 2);
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, 3);
    ASSERT_EQ(TIFFSetField(h, TAG_COLOR_MAP, map, map, map), 1);
    ASSERT_EQ(TIFFSetField(h, TAG_TRANSFER_FUNCTION, map, map, map), 1);
    ASSERT_EQ(TIFFSetField(h, TAG_SUB_IFD, 2, subIfds), 1);
    // Six bytes hold three one-letter names, each with its own NUL, matching the three samples.
    ASSERT_EQ(TIFFSetField(h, TAG_INK_NAMES, 6, "a\0b\0c\0"), 1);
    ASSERT_EQ(TIFFSetField(h, TAG_ARTIST, "someone"), 1);
    ASSERT_EQ(TIFFSetField(h, TAG_XML_PACKET, 3, xml), 1);
    // A tile width marks the handle as tiled, which gives the defaults test a flag to see cleared.
    ASSERT_EQ(TIFFSetField(h, TAG_TILE_WIDTH, 16u), 1);
}

TEST(Directory, DefaultsOverAPopulatedDirectoryReleaseEverything)
{
    CodecEntry *codec = TIFFRegisterCODEC(60002, "Stateful", stateInit);
    ASSERT_NE(codec, nullptr);
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    populate(f.h);
    ASSERT_EQ(TIFFSetField(f.h, TAG_COMPRESSION, 60002), 1);
    // Raised by hand, since no codec setup runs in this test; the reset must take it down again.
    f.h->flags |= HF_CODEC_READY;
    // Zeroed after the setup so that only releases caused by the call below are counted.
    releasedStates = 0;

    EXPECT_EQ(TIFFDefaultDirectory(f.h), 1);  // the leak check sees the rest
    EXPECT_EQ(releasedStates, 1);
    EXPECT_EQ(f.h->codecState, nullptr);
    EXPECT_FALSE(f.h->flags & (HF_CODEC_READY | HF_DIR_DIRTY | HF_TILED));
    const DirValues &d = f.dir();
    EXPECT_EQ(d.compression, COMPRESSION_NONE);
    EXPECT_EQ(d.customValueCount, 0);
    EXPECT_EQ(d.colormap[0], nullptr);
    EXPECT_EQ(d.bitsPerSample, 1);
    EXPECT_EQ(d.rowsPerStrip, 0xffffffffu);
    // Presence bits are cleared as a whole and Compression alone is set again, so equality with a
    // single bit proves that nothing of the populated fields stays marked.
    EXPECT_EQ(d.fieldsSet[0], 1u << FIELDBIT_COMPRESSION);
    EXPECT_EQ(d.fieldsSet[1] | d.fieldsSet[2] | d.fieldsSet[3], 0u);
    EXPECT_EQ(f.h->postDecode, _TIFFNoPostDecode);
    // Sizes that belong to the old geometry must not be reused, so both go back to -1.
    EXPECT_EQ(f.h->tileSize, -1);
    EXPECT_EQ(f.h->scanlineSize, -1);
    // Unregistering is possible while the handle is still open because the reset has already
    // switched it to COMPRESSION_NONE.
    TIFFUnRegisterCODEC(codec);
}

TEST(Directory, FreeReleasesArraysAndTheirCounts)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    populate(f.h);
    TIFFFreeDirectory(f.h);
    const DirValues &d = f.dir();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(d.colormap[i], nullptr);
        EXPECT_EQ(d.transferFunction[i], nullptr);
    }
    EXPECT_EQ(d.subIfdOffsets, nullptr);
    EXPECT_EQ(d.inkNames, nullptr);
    EXPECT_EQ(d.customValues, nullptr);
    // Counts have to fall to zero together with their pointers; a count left behind would lead a
    // later reader into a null array.
    EXPECT_EQ(d.colormapCount, 0u);
    EXPECT_EQ(d.transferFunctionCount, 0u);
    EXPECT_EQ(d.subIfdCount, 0);
    EXPECT_EQ(d.inkNamesLength, 0);
    // Freeing also clears the Compression bit, which TIFFDefaultDirectory would have set again.
    EXPECT_EQ(d.fieldsSet[0] | d.fieldsSet[1] | d.fieldsSet[2] | d.fieldsSet[3], 0u);
    // Scalars stay until the next defaults.
    EXPECT_EQ(d.bitsPerSample, 2);
    // Nothing present, nothing computed from freed arrays.
    uint16_t matte = 7;
    EXPECT_EQ(TIFFGetFieldDefaulted(f.h, TAG_MATTEING, &matte), 1);
    EXPECT_EQ(matte, 0);
}

TEST(Directory, CreateStartsAnUnplacedDirectory)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    populate(f.h);
    // Arbitrary nonzero positions, so that each reset below can be told from a value that was
    // already there.
    f.h->dirOffset = 100;
    f.h->nextDirOffset = 200;
    f.h->curOffset = 300;
    f.h->row = 4;
    f.h->curStrip = 5;
    // Success is 0 here, while TIFFDefaultDirectory reports success with 1.
    EXPECT_EQ(TIFFCreateDirectory(f.h), 0);
    EXPECT_EQ(f.h->dirOffset, 0u);
    EXPECT_EQ(f.h->nextDirOffset, 0u);
    EXPECT_EQ(f.h->curOffset, 0u);
    // Row and strip go to 0xffffffff and not to 0, since 0 is a real row and a real strip.
    EXPECT_EQ(f.h->row, 0xffffffffu);
    EXPECT_EQ(f.h->curStrip, 0xffffffffu);
    EXPECT_EQ(f.dir().customValueCount, 0);
}

// The extender sees the core table and the root hooks, before Compression.
int extenderCalls = 0;
bool extenderSawCoreTable = false;
bool extenderSawRootHooks = false;
// Starts as true, the opposite of what the test expects, so an extender that is not run cannot
// pass by accident. The two flags above start as false for the same reason.
bool extenderSawCompression = true;

// Notes what the handle looks like at the moment of the call; the test compares the notes
// afterwards, when the directory has already moved on.
void recordingExtender(TIFFHandle *h)
{
    extenderCalls++;
    extenderSawCoreTable = TIFFFindFieldInfo(h, TAG_IMAGE_WIDTH, NOTYPE) != nullptr;
    extenderSawRootHooks =
        h->tagMethods.vsetfield == _TIFFVSetField && h->tagMethods.vgetfield == _TIFFVGetField;
    extenderSawCompression = fieldIsSet(h, FIELDBIT_COMPRESSION);
}

TEST(Directory, TheTagExtenderRunsBeforeTheCompressionDefault)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // Installed after the handle is open, so the count covers just the one TIFFCreateDirectory
    // call. The extender is not tied to a handle, so the previous one must be put back for the
    // tests that follow.
    TagExtender previous = TIFFSetTagExtender(recordingExtender);
    extenderCalls = 0;
    TIFFCreateDirectory(f.h);
    TIFFSetTagExtender(previous);
    EXPECT_EQ(extenderCalls, 1);
    EXPECT_TRUE(extenderSawCoreTable);
    EXPECT_TRUE(extenderSawRootHooks);
    EXPECT_FALSE(extenderSawCompression);
    EXPECT_TRUE(fieldIsSet(f.h, FIELDBIT_COMPRESSION));
}

TEST(ArraySetters, CopyReplaceAndClear)
{
    uint16_t *shorts = nullptr;
    const uint16_t source[3] = {1, 2, 3};
    _TIFFsetShortArray(&shorts, source, 3);
    ASSERT_NE(shorts, nullptr);
    EXPECT_NE(shorts, source);
    EXPECT_EQ(shorts[2], 3);
    // A null source releases the old copy and clears the pointer; the count of 3 plays no part.
    _TIFFsetShortArray(&shorts, nullptr, 3);
    EXPECT_EQ(shorts, nullptr);

    char *text = nullptr;
    _TIFFsetString(&text, "ink");
    EXPECT_STREQ(text, "ink");
    // The length decides, not the first NUL, so the bytes after it are kept. For the same reason
    // the check uses memcmp and a length.
    _TIFFsetNString(&text, "a\0b", 3);
    EXPECT_EQ(memcmp(text, "a\0b", 3), 0);
    _TIFFfree(text);

    void *bytes = nullptr;
    _TIFFsetByteArray(&bytes, "xyz", 2);
    EXPECT_EQ(memcmp(bytes, "xy", 2), 0);
    _TIFFfree(bytes);
}

TEST(ArraySetters, AnOversizedCopyKeepsTheOldArray)
{
    double *values = nullptr;
    const double source[2] = {1.5, 2.5};
    _TIFFsetDoubleArray(&values, source, 2);
    ASSERT_NE(values, nullptr);
    double *old = values;
    // 2^29 doubles need 2^32 bytes: more than a 32-bit size can hold.
    _TIFFsetDoubleArray(&values, source, 0x20000000u);
    // The source has two elements, so the size check has to come before any copying. In 32 bits
    // 2^29 * 8 wraps to 0, which would look like a tiny allocation. The old array must stay both
    // allocated and owned.
    EXPECT_EQ(values, old);
    EXPECT_EQ(values[1], 2.5);
    _TIFFfree(values);

    uint32_t *longs = nullptr;
    const uint32_t one = 1;
    _TIFFsetLongArray(&longs, &one, 1);
    // For four-byte elements the same limit is reached at 2^30, as 2^30 * 4 = 2^32.
    _TIFFsetLongArray(&longs, &one, 0x40000000u);
    ASSERT_NE(longs, nullptr);
    EXPECT_EQ(longs[0], 1u);
    _TIFFfree(longs);

    float *floats = nullptr;
    const float halves[2] = {0.5f, 1.5f};
    _TIFFsetFloatArray(&floats, halves, 2);
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(floats[1], 1.5f);
    _TIFFfree(floats);
}

}  // namespace

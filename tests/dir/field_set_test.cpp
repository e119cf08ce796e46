// Setting fixed directory fields: checks, messages, side effects.
#include <gtest/gtest.h>

#include <string>

#include "support/messages.h"
#include "support/open_handle.h"

namespace {

// One refused set: the tag, the argument that must be turned down and the exact text expected.
struct Refusal {
    uint32_t tag;
    uint32_t value;
    const char *message;
};

TEST(FieldSet, RefusedValuesReportAndKeepTheOldValue)
{
    // The rows sit mostly just outside a range, such as Orientation 0 and 9 around 1 to 8. A tile
    // length of 100 fails because 100 / 16 leaves 4. A tile width of 0 is a multiple of 16 and
    // needs a check of its own.
    const Refusal cases[] = {
        {TAG_FILL_ORDER, 3, "mem.tif: Bad value 3 for \"FillOrder\" tag"},
        {TAG_ORIENTATION, 9, "mem.tif: Bad value 9 for \"Orientation\" tag"},
        {TAG_ORIENTATION, 0, "mem.tif: Bad value 0 for \"Orientation\" tag"},
        {TAG_SAMPLES_PER_PIXEL, 0, "mem.tif: Bad value 0 for \"SamplesPerPixel\" tag"},
        {TAG_PLANAR_CONFIGURATION, 3, "mem.tif: Bad value 3 for \"PlanarConfiguration\" tag"},
        {TAG_RESOLUTION_UNIT, 4, "mem.tif: Bad value 4 for \"ResolutionUnit\" tag"},
        {TAG_SAMPLE_FORMAT, 7, "mem.tif: Bad value 7 for \"SampleFormat\" tag"},
        {TAG_DATA_TYPE, 4, "mem.tif: Bad value 4 for \"DataType\" tag"},
        {TAG_ROWS_PER_STRIP, 0, "mem.tif: Bad value 0 for \"RowsPerStrip\" tag"},
        {TAG_TILE_DEPTH, 0, "mem.tif: Bad value 0 for \"TileDepth\" tag"},
        {TAG_TILE_WIDTH, 0, "mem.tif: Bad value 0 for \"TileWidth\" tag"},
        {TAG_TILE_LENGTH, 100, "mem.tif: Bad value 100 for \"TileLength\" tag"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.message);
        OpenHandle f;
        ASSERT_NE(f.h, nullptr);
        // A byte snapshot of the whole struct, taken with memcpy so that padding is copied too.
        // The memcmp below then detects a change in any member, not just in the one belonging to
        // the tag.
        DirValues before;
        memcpy(&before, &f.dir(), sizeof before);
        MessageCapture messages;
        EXPECT_EQ(TIFFSetField(f.h, c.tag, c.value), 0);
        EXPECT_TRUE(messages.hasError(c.message, "_TIFFVSetField")) << messages.dump();
        EXPECT_EQ(memcmp(&before, &f.dir(), sizeof before), 0);
        // A refused tile size must not turn the handle into a tiled one, and a refused value must
        // not mark the directory for writing.
        EXPECT_FALSE(f.h->flags & (HF_DIR_DIRTY | HF_TILED));
    }
}

TEST(FieldSet, StoredScalarsReadBackAndMarkTheDirectory)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // 70000 does not fit in 16 bits, so a width squeezed through a short would come back as 4464.
    EXPECT_EQ(TIFFSetField(f.h, TAG_IMAGE_WIDTH, 70000u), 1);
    EXPECT_EQ(TIFFSetField(f.h, TAG_ORIENTATION, ORIENTATION_LEFT_BOTTOM), 1);
    EXPECT_EQ(TIFFSetField(f.h, TAG_X_RESOLUTION, 72.5), 1);
    // PageNumber takes and returns two values in one call: the page and the total.
    EXPECT_EQ(TIFFSetField(f.h, TAG_PAGE_NUMBER, 3, 9), 1);
    // DataType 0 is stored as a sample format, which is why the read below asks for SampleFormat
    // and expects VOID.
    EXPECT_EQ(TIFFSetField(f.h, TAG_DATA_TYPE, 0), 1);
    EXPECT_TRUE(f.h->flags & HF_DIR_DIRTY);

    uint32_t width = 0;
    uint16_t orientation = 0, page = 0, pages = 0, format = 0;
    float xres = 0;
    EXPECT_EQ(TIFFGetField(f.h, TAG_IMAGE_WIDTH, &width), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_ORIENTATION, &orientation), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_X_RESOLUTION, &xres), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_PAGE_NUMBER, &page, &pages), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_SAMPLE_FORMAT, &format), 1);
    EXPECT_EQ(width, 70000u);
    EXPECT_EQ(orientation, ORIENTATION_LEFT_BOTTOM);
    EXPECT_FLOAT_EQ(xres, 72.5f);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(pages, 9);
    EXPECT_EQ(format, SAMPLE_FORMAT_VOID);
}

TEST(FieldSet, RowsPerStripShapesStripsUntilTilesAreSet)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // The width has to be set before RowsPerStrip, because a strip is described as a tile as wide
    // as the image and the width is taken over at that moment.
    TIFFSetField(f.h, TAG_IMAGE_WIDTH, 100u);
    ASSERT_EQ(TIFFSetField(f.h, TAG_ROWS_PER_STRIP, 16u), 1);
    EXPECT_EQ(f.dir().tileWidth, 100u);
    EXPECT_EQ(f.dir().tileLength, 16u);
    EXPECT_EQ(TIFFIsTiled(f.h), 0);

    ASSERT_EQ(TIFFSetField(f.h, TAG_TILE_WIDTH, 32u), 1);
    ASSERT_EQ(TIFFSetField(f.h, TAG_TILE_LENGTH, 48u), 1);
    EXPECT_EQ(TIFFIsTiled(f.h), 1);
    // Once a tile size is set, RowsPerStrip no longer reshapes the tile: 32 by 48 must survive the
    // 8.
    TIFFSetField(f.h, TAG_ROWS_PER_STRIP, 8u);
    EXPECT_EQ(f.dir().tileWidth, 32u);
    EXPECT_EQ(f.dir().tileLength, 48u);
}

TEST(FieldSet, NonstandardTileSizeIsOnlyWarnedAboutOnReadOnlyHandles)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // Switches the handle to read-only after opening, which turns the multiple-of-16 rule from a
    // refusal into a warning. Files that already exist can then still be read.
    TIFFSetMode(f.h, O_RDONLY);
    MessageCapture messages;
    // 100 leaves 4 and 40 leaves 8 when divided by 16, yet both are stored.
    EXPECT_EQ(TIFFSetField(f.h, TAG_TILE_WIDTH, 100u), 1);
    EXPECT_EQ(TIFFSetField(f.h, TAG_TILE_LENGTH, 40u), 1);
    EXPECT_TRUE(messages.hasWarning("Nonstandard tile width 100, convert file", "mem.tif"));
    EXPECT_TRUE(messages.hasWarning("Nonstandard tile length 40, convert file", "mem.tif"));
    EXPECT_EQ(TIFFIsTiled(f.h), 1);
    // Zero stays a divisor hazard even for files that are only read.
    EXPECT_EQ(TIFFSetField(f.h, TAG_TILE_LENGTH, 0u), 0);
    // The refused zero leaves the nonstandard but usable 40 in place.
    EXPECT_EQ(f.dir().tileLength, 40u);
}

TEST(FieldSet, ExtraSamplesAreCheckedAndNormalised)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    TIFFSetField(f.h, TAG_SAMPLES_PER_PIXEL, 2);
    // 999 is an old code for unassociated alpha. The setter translates it in the caller's own
    // array before copying, so the array must be writable and is changed afterwards.
    uint16_t legacy[] = {999};
    ASSERT_EQ(TIFFSetField(f.h, TAG_EXTRA_SAMPLES, 1, legacy), 1);
    EXPECT_EQ(legacy[0], EXTRA_SAMPLES_UNASSOC_ALPHA);
    uint16_t count = 0;
    uint16_t *info = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_EXTRA_SAMPLES, &count, &info), 1);
    EXPECT_EQ(count, 1);
    EXPECT_NE(info, legacy);
    EXPECT_EQ(info[0], EXTRA_SAMPLES_UNASSOC_ALPHA);

    // Three entries exceed the two samples of a pixel. In bad the first entry is valid and the
    // second is above the highest known code of 2, so the check has to look past the first.
    uint16_t three[] = {0, 1, 2};
    uint16_t bad[] = {1, 3};
    MessageCapture messages;
    EXPECT_EQ(TIFFSetField(f.h, TAG_EXTRA_SAMPLES, 3, three), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Bad value 3 for \"ExtraSamples\" tag"));
    EXPECT_EQ(TIFFSetField(f.h, TAG_EXTRA_SAMPLES, 2, bad), 0);
    EXPECT_EQ(TIFFSetField(f.h, TAG_EXTRA_SAMPLES, -1, three), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Bad value -1 for \"ExtraSamples\" tag"));
    EXPECT_EQ(TIFFSetField(f.h, TAG_EXTRA_SAMPLES, 1, nullptr), 0);
    // After four refusals the count and the single stored entry are still those of the first set.
    EXPECT_EQ(f.dir().extraSamples, 1);
    EXPECT_EQ(f.dir().sampleInfo[0], EXTRA_SAMPLES_UNASSOC_ALPHA);

    // Dropping below the extra samples would make the colour count negative.
    ASSERT_EQ(TIFFSetField(f.h, TAG_EXTRA_SAMPLES, 2, three), 1);
    // Two extra samples out of two is still allowed, but one sample with two extras would leave 1
    // - 2 = -1 colour channels. The sample count therefore stays at 2.
    EXPECT_EQ(TIFFSetField(f.h, TAG_SAMPLES_PER_PIXEL, 1), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Bad value 1 for \"SamplesPerPixel\" tag"));
    EXPECT_EQ(f.dir().samplesPerPixel, 2);
}

TEST(FieldSet, MatteingMapsToOneAssociatedAlpha)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // Matteing is kept as ExtraSamples: 1 stores a single associated alpha, which then reads back
    // under either tag.
    ASSERT_EQ(TIFFSetField(f.h, TAG_MATTEING, 1), 1);
    uint16_t matte = 0, count = 0;
    uint16_t *info = nullptr;
    EXPECT_EQ(TIFFGetField(f.h, TAG_MATTEING, &matte), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_EXTRA_SAMPLES, &count, &info), 1);
    EXPECT_EQ(matte, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(info[0], EXTRA_SAMPLES_ASSOC_ALPHA);
    // Setting 0 has to undo the alpha entry, as the matte value is derived from it.
    ASSERT_EQ(TIFFSetField(f.h, TAG_MATTEING, 0), 1);
    EXPECT_EQ(TIFFGetField(f.h, TAG_MATTEING, &matte), 1);
    EXPECT_EQ(matte, 0);
}

TEST(FieldSet, InkNamesKeepExactlyTheExpectedNames)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // The sample count decides how many names are expected, so it comes before the names.
    TIFFSetField(f.h, TAG_SAMPLES_PER_PIXEL, 2);
    // Three names are offered for two samples. The surplus is dropped without an error, and the
    // stored length is 2 names * 2 bytes = 4.
    ASSERT_EQ(TIFFSetField(f.h, TAG_INK_NAMES, 6, "A\0B\0C\0"), 1);
    EXPECT_EQ(f.dir().inkNamesLength, 4);
    EXPECT_EQ(memcmp(f.dir().inkNames, "A\0B\0", 4), 0);

    MessageCapture messages;
    // Too few names are an error, unlike too many.
    EXPECT_EQ(TIFFSetField(f.h, TAG_INK_NAMES, 2, "A\0"), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Invalid InkNames value; expecting 2 names, found 1",
                                  "TIFFSetField"));
    EXPECT_EQ(TIFFSetField(f.h, TAG_INK_NAMES, 0, "A\0B\0"), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Invalid InkNames value; expecting 2 names, found 0"));
    // A name cut off by the length does not count.
    EXPECT_EQ(TIFFSetField(f.h, TAG_INK_NAMES, 3, "A\0B\0"), 0);
    // With a length of 3 the bytes are A, NUL and B; the NUL that would end B is the fourth. One
    // complete name is found where two are needed, and the earlier list is kept.
    EXPECT_EQ(f.dir().inkNamesLength, 4);
}

TEST(FieldSet, SubIfdCountsAreBoundedAndNotNested)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    const uint32_t offsets[] = {100, 200};
    ASSERT_EQ(TIFFSetField(f.h, TAG_SUB_IFD, 2, offsets), 1);
    uint16_t count = 0;
    uint32_t *stored = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_SUB_IFD, &count, &stored), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(stored[1], 200u);

    MessageCapture messages;
    // The count is handed back as a uint16_t, so it must lie within 0 to 65535; 65536 would wrap
    // to 0.
    EXPECT_EQ(TIFFSetField(f.h, TAG_SUB_IFD, -1, offsets), 0);
    EXPECT_EQ(TIFFSetField(f.h, TAG_SUB_IFD, 65536, offsets), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Bad value 65536 for \"SubIFD\" tag"));
    // Simulates reading inside a SubIFD; a list of further SubIFDs is refused there. The flag is
    // taken away again so that the handle closes in its normal state.
    f.h->flags |= HF_IN_SUBIFD;
    EXPECT_EQ(TIFFSetField(f.h, TAG_SUB_IFD, 1, offsets), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Sorry, cannot nest SubIFDs", "_TIFFVSetField"));
    f.h->flags &= ~HF_IN_SUBIFD;
    EXPECT_EQ(f.dir().subIfdCount, 2);
    EXPECT_EQ(f.dir().subIfdOffsets[0], 100u);
}

TEST(FieldSet, TablesAreSizedByDepthAndKeepTheirCount)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    uint16_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; i++) {
        red[i] = uint16_t(i);
        green[i] = uint16_t(i * 2);
        blue[i] = uint16_t(i * 3);
    }
    // The depth must be known first: the setter reads 2^8 = 256 entries from each pointer, with no
    // count passed to check the arrays against.
    TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 8);
    ASSERT_EQ(TIFFSetField(f.h, TAG_COLOR_MAP, red, green, blue), 1);
    EXPECT_EQ(f.dir().colormapCount, 256u);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_COLOR_MAP, &r, &g, &b), 1);
    EXPECT_NE(r, red);
    EXPECT_EQ(g[255], 510);
    EXPECT_EQ(b[255], 765);

    // Beyond 16 bits a table would need 2^bits entries: refused, old kept.
    MessageCapture messages;
    // Changing the depth does not drop the existing tables. That is why their entry count is
    // stored beside them: recomputed from 32 bits, it would no longer describe the 256 entries
    // held.
    TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 32);
    EXPECT_EQ(TIFFSetField(f.h, TAG_COLOR_MAP, red, green, blue), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: \"ColorMap\" tag not supported with 32-bit samples",
                                  "_TIFFVSetField"));
    EXPECT_EQ(TIFFSetField(f.h, TAG_TRANSFER_FUNCTION, red), 0);
    EXPECT_TRUE(
        messages.hasError("mem.tif: \"TransferFunction\" tag not supported with 32-bit samples"));
    EXPECT_EQ(f.dir().colormap[0], r);
    EXPECT_EQ(f.dir().colormapCount, 256u);

    TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 8);
    // One missing table refuses the whole set, so red and blue are not replaced while green keeps
    // the old data.
    EXPECT_EQ(TIFFSetField(f.h, TAG_COLOR_MAP, red, nullptr, blue), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Null pointer for \"ColorMap\" tag"));
    EXPECT_EQ(f.dir().colormap[1], g);

    // The handed-out tables are valid sources: copied before released.
    ASSERT_EQ(TIFFSetField(f.h, TAG_COLOR_MAP, b, g, r), 1);
    // Fetched again because the set replaced the tables. Red and blue were swapped, so red now
    // ends in 255 * 3 = 765 and blue in 255.
    TIFFGetField(f.h, TAG_COLOR_MAP, &r, &g, &b);
    EXPECT_EQ(r[255], 765);
    EXPECT_EQ(b[255], 255);
}

TEST(FieldSet, TransferFunctionGivenOnceServesEveryChannel)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 2);
    const uint16_t curve[4] = {0, 100, 200, 300};
    // With one sample per pixel the setter reads a single pointer, and 2 bits make it 2^2 = 4
    // entries long.
    ASSERT_EQ(TIFFSetField(f.h, TAG_TRANSFER_FUNCTION, curve), 1);
    EXPECT_EQ(f.dir().transferFunctionTables, 1);
    EXPECT_EQ(f.dir().transferFunctionCount, 4u);

    // Raising the sample count afterwards makes the getter write three pointers although one table
    // is stored. It repeats that table, so a caller does not meet a null channel.
    TIFFSetField(f.h, TAG_SAMPLES_PER_PIXEL, 3);
    uint16_t *t0 = nullptr, *t1 = nullptr, *t2 = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_TRANSFER_FUNCTION, &t0, &t1, &t2), 1);
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(t1, t0);
    EXPECT_EQ(t2, t0);
    EXPECT_EQ(t0[3], 300);

    const uint16_t g[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    // With three samples the setter reads three pointers; passing one here would make it read
    // arguments that do not exist.
    ASSERT_EQ(TIFFSetField(f.h, TAG_TRANSFER_FUNCTION, curve, g, b), 1);
    ASSERT_EQ(TIFFGetField(f.h, TAG_TRANSFER_FUNCTION, &t0, &t1, &t2), 1);
    EXPECT_EQ(t1[3], 4);
    EXPECT_EQ(t2[0], 5);
    EXPECT_EQ(f.dir().transferFunctionTables, 3);
}

TEST(FieldSet, ReferenceBlackWhiteIsCopied)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    float values[6] = {0, 255, 128, 255, 128, 255};
    ASSERT_EQ(TIFFSetField(f.h, TAG_REFERENCE_BLACK_WHITE, values), 1);
    // Alters the caller's array after the set; the stored white value must stay at 255.
    values[1] = 1;
    float *stored = nullptr;
    ASSERT_EQ(TIFFGetField(f.h, TAG_REFERENCE_BLACK_WHITE, &stored), 1);
    EXPECT_FLOAT_EQ(stored[1], 255.0f);
    MessageCapture messages;
    EXPECT_EQ(TIFFSetField(f.h, TAG_REFERENCE_BLACK_WHITE, nullptr), 0);
    // The pointer comparison shows that a null source neither clears nor reallocates the old
    // values.
    EXPECT_EQ(f.dir().refBlackWhite, stored);
}

TEST(FieldSet, UnknownTagsAndLockedTagsAreRefused)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    MessageCapture messages;
    // Tags up to 65535 can appear in a file, larger ones exist in memory alone; the wording of the
    // error follows that limit, as 70000 shows below.
    EXPECT_EQ(TIFFSetField(f.h, 12345u, 1), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Unknown tag 12345", "TIFFSetField"));
    EXPECT_EQ(TIFFSetField(f.h, 70000u, 1), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Unknown pseudo-tag 70000", "TIFFSetField"));

    // Set by hand to stand for a started write. The width is then locked because data already
    // written depends on it, while the length and a custom text can still change.
    f.h->flags |= HF_WRITING_STARTED;
    EXPECT_EQ(TIFFSetField(f.h, TAG_IMAGE_WIDTH, 10u), 0);
    EXPECT_TRUE(messages.hasError("mem.tif: Cannot modify tag \"ImageWidth\" while writing",
                                  "TIFFSetField"));
    EXPECT_EQ(TIFFSetField(f.h, TAG_IMAGE_LENGTH, 10u), 1);
    EXPECT_EQ(TIFFSetField(f.h, TAG_ARTIST, "me"), 1);
    f.h->flags &= ~HF_WRITING_STARTED;
    EXPECT_EQ(f.dir().imageLength, 10u);
    EXPECT_EQ(f.dir().imageWidth, 0u);
}

// One depth and sample format with the post-decode method they must select.
struct SwapCase {
    int bits;
    int format;  // 0: not set
    CodecPostDecodeMethod expected;
};

TEST(FieldSet, ByteSwappedHandlesPickTheSampleSwapper)
{
    // The swap unit is the number, not the whole sample. A 32-bit complex integer is two 16-bit
    // halves and a 64-bit complex float is two 32-bit ones. 128 bits uses the 64-bit swapper, and
    // 8 bits needs no swapping.
    const SwapCase cases[] = {
        {8, 0, _TIFFNoPostDecode},
        {16, 0, _TIFFSwab16BitData},
        {24, 0, _TIFFSwab24BitData},
        {32, 0, _TIFFSwab32BitData},
        {64, 0, _TIFFSwab64BitData},
        {128, 0, _TIFFSwab64BitData},
        {32, SAMPLE_FORMAT_COMPLEX_INT, _TIFFSwab16BitData},
        {32, SAMPLE_FORMAT_COMPLEX_IEEEFP, _TIFFSwab32BitData},
        {64, SAMPLE_FORMAT_COMPLEX_IEEEFP, _TIFFSwab32BitData},
        {64, SAMPLE_FORMAT_IEEEFP, _TIFFSwab64BitData},
    };
    for (const SwapCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, format " << c.format);
        // The mode "wb" asks for a big-endian file, so the assertion below holds on a
        // little-endian host.
        OpenHandle f("wb");
        ASSERT_NE(f.h, nullptr);
        ASSERT_EQ(TIFFIsByteSwapped(f.h), 1);
        // The depth picks a swapper first and the format then corrects it. For 32-bit complex
        // integers the choice moves from the 32-bit to the 16-bit swapper.
        TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, c.bits);
        if (c.format != 0)
            TIFFSetField(f.h, TAG_SAMPLE_FORMAT, c.format);
        EXPECT_EQ(f.h->postDecode, c.expected);
    }
    // The counterpart: in native byte order even 16-bit samples must keep the method that does
    // nothing.
    OpenHandle native("w");
    ASSERT_NE(native.h, nullptr);
    TIFFSetField(native.h, TAG_BITS_PER_SAMPLE, 16);
    EXPECT_EQ(native.h->postDecode, _TIFFNoPostDecode);
}

// A client codec that counts its installations and releases.
int codecInits = 0;
int codecCleanups = 0;
bool codecInitFails = false;

// Counts the release, frees the state and clears the pointer before the default compression state
// is restored, so that no freed block stays reachable from the handle.
void countingCleanup(TIFFHandle *h)
{
    codecCleanups++;
    _TIFFfree(h->codecState);
    h->codecState = nullptr;
    _TIFFSetDefaultCompressionState(h);
}

// Can be told to fail. It does so before touching the handle or the counter, so a failed selection
// leaves nothing to clean up.
int countingInit(TIFFHandle *h, int)
{
    if (codecInitFails)
        return 0;
    codecInits++;
    h->codecState = _TIFFmalloc(16);
    h->cleanupCodec = countingCleanup;
    return 1;
}

// Registers the codec around each test. The counters are globals that outlast a test, so SetUp has
// to zero them. TearDown runs after the test body has closed its handle, so no open handle still
// uses the entry when it is unregistered.
struct CountingCodec : testing::Test {
    static constexpr uint16_t kScheme = 60001;
    CodecEntry *entry = nullptr;
    void SetUp() override
    {
        codecInits = codecCleanups = 0;
        codecInitFails = false;
        entry = TIFFRegisterCODEC(kScheme, "Counting", countingInit);
        ASSERT_NE(entry, nullptr);
    }
    void TearDown() override { TIFFUnRegisterCODEC(entry); }
};

TEST_F(CountingCodec, CompressionSelectsTheCodecOnlyWhenItChanges)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    ASSERT_EQ(TIFFSetField(f.h, TAG_COMPRESSION, int(kScheme)), 1);
    // Raised by hand as a trace: selecting the same scheme again must neither run cleanup and init
    // nor clear this flag, or a codec already set up would lose its state.
    f.h->flags |= HF_CODEC_READY;
    ASSERT_EQ(TIFFSetField(f.h, TAG_COMPRESSION, int(kScheme)), 1);
    EXPECT_EQ(codecInits, 1);
    EXPECT_EQ(codecCleanups, 0);
    EXPECT_TRUE(f.h->flags & HF_CODEC_READY);

    ASSERT_EQ(TIFFSetField(f.h, TAG_COMPRESSION, COMPRESSION_NONE), 1);
    // Moving to another scheme releases the old codec once and drops the ready flag, which
    // described the old codec.
    EXPECT_EQ(codecCleanups, 1);
    EXPECT_FALSE(f.h->flags & HF_CODEC_READY);
    uint16_t scheme = 0;
    TIFFGetField(f.h, TAG_COMPRESSION, &scheme);
    EXPECT_EQ(scheme, COMPRESSION_NONE);

    // Only the low 16 bits of the argument name the scheme.
    ASSERT_EQ(TIFFSetField(f.h, TAG_COMPRESSION, 0x10000 | kScheme), 1);
    // 0x10000 | 60001 is 125537, and its low 16 bits are 60001 again.
    EXPECT_EQ(f.dir().compression, kScheme);
}

TEST_F(CountingCodec, FailedSelectionKeepsTheOldScheme)
{
    OpenHandle f;
    ASSERT_NE(f.h, nullptr);
    // Init now returns 0. The set must report that failure and leave the compression value alone,
    // so the directory does not name a scheme whose codec was not installed.
    codecInitFails = true;
    EXPECT_EQ(TIFFSetField(f.h, TAG_COMPRESSION, int(kScheme)), 0);
    EXPECT_EQ(f.dir().compression, COMPRESSION_NONE);
}

}  // namespace

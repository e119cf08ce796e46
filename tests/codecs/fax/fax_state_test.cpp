// Fax codec set-up: the init routines of the four schemes, the private tags
// and pseudo-tags with their print hook, the sizing of the run arrays, the K
// factor, and a new set-up after Group3Options changes.
#include "fax_fixture.h"

#include "support/messages.h"
#include "support/print_hook.h"

namespace {

std::string printed(FaxHandle &h) { return printedByHook(h.get()); }

// Runs the four schemes under two open modes. FaxHandle assigns openMode before it sets the
// compression tag, so the init routine already sees the mode when it decides on HF_NO_BITREVERSE;
// setting it afterwards would make the flag check meaningless.
TEST(FaxState, InitRoutinesSetTheModeAndBitOrder)
{
    struct Case {
        uint16_t scheme;
        int mode;
    } cases[] = {{COMPRESSION_CCITT_FAX3, 1},
                 {COMPRESSION_CCITT_FAX4, 1},
                 {COMPRESSION_CCITT_RLE, 7},
                 {COMPRESSION_CCITT_RLEW, 11}};
    for (const Case &c : cases)
        for (int openMode : {O_RDONLY, O_RDWR}) {
            FaxHandle h(c.scheme, 100, 10, 0, openMode);
            // Starts at -1, which matches no expected mode, so a get that leaves it untouched
            // fails the comparison below.
            int mode = -1;
            FaxFillProc fill = nullptr;
            EXPECT_TRUE(TIFFGetField(h.get(), TAG_FAX_MODE, &mode));
            EXPECT_TRUE(TIFFGetField(h.get(), TAG_FAX_FILL_FUNC, &fill));
            EXPECT_EQ(mode, c.mode) << c.scheme;
            EXPECT_EQ(fill, &_TIFFFax3fillruns);
            EXPECT_EQ((h->flags & HF_NO_BITREVERSE) != 0, openMode == O_RDONLY) << c.scheme;
            // leaving the scheme restores the tag hooks and frees the state
            EXPECT_TRUE(TIFFSetField(h.get(), TAG_COMPRESSION, COMPRESSION_NONE));
            EXPECT_EQ(h->codecState, nullptr);
            EXPECT_EQ(h->tagMethods.vsetfield, &_TIFFVSetField);
            // The read-only pass is the one that proves the flag is cleared here, because in
            // read-write mode it was never set.
            EXPECT_EQ(h->flags & HF_NO_BITREVERSE, 0u);
        }
}

// Takes the tags through a full round trip: set, read back into zeroed variables, then printed.
// Each value differs from its variable's initial one, so a get that stores nothing shows up.
TEST(FaxState, TagsAreStoredReturnedAndPrinted)
{
    FaxHandle h(COMPRESSION_CCITT_FAX3, 100, 10);
    TIFFHandle *t = h.get();
    EXPECT_TRUE(TIFFSetField(t, TAG_GROUP3_OPTIONS, 7u));
    EXPECT_TRUE(TIFFSetField(t, TAG_CLEAN_FAX_DATA, CLEAN_FAX_DATA_REGENERATED));
    EXPECT_TRUE(TIFFSetField(t, TAG_BAD_FAX_LINES, 12u));
    EXPECT_TRUE(TIFFSetField(t, TAG_CONSECUTIVE_BAD_FAX_LINES, 3u));
    EXPECT_TRUE(TIFFSetField(t, TAG_FAX_RECV_PARAMS, 0x1234u));
    EXPECT_TRUE(TIFFSetField(t, TAG_FAX_SUB_ADDRESS, "5551234"));
    EXPECT_TRUE(TIFFSetField(t, TAG_FAX_RECV_TIME, 42u));
    EXPECT_TRUE(TIFFSetField(t, TAG_FAX_DCS, "dcs"));
    EXPECT_TRUE(t->flags & HF_DIR_DIRTY);

    uint32_t options = 0, bad = 0, run = 0, params = 0, seconds = 0;
    uint16_t clean = 0;
    char *address = nullptr, *dcs = nullptr;
    EXPECT_TRUE(TIFFGetField(t, TAG_GROUP3_OPTIONS, &options));
    EXPECT_TRUE(TIFFGetField(t, TAG_CLEAN_FAX_DATA, &clean));
    EXPECT_TRUE(TIFFGetField(t, TAG_BAD_FAX_LINES, &bad));
    EXPECT_TRUE(TIFFGetField(t, TAG_CONSECUTIVE_BAD_FAX_LINES, &run));
    EXPECT_TRUE(TIFFGetField(t, TAG_FAX_RECV_PARAMS, &params));
    EXPECT_TRUE(TIFFGetField(t, TAG_FAX_SUB_ADDRESS, &address));
    EXPECT_TRUE(TIFFGetField(t, TAG_FAX_RECV_TIME, &seconds));
    EXPECT_TRUE(TIFFGetField(t, TAG_FAX_DCS, &dcs));
    EXPECT_EQ(options, 7u);
    EXPECT_EQ(clean, 1);
    EXPECT_EQ(bad, 12u);
    EXPECT_EQ(run, 3u);
    EXPECT_EQ(params, 0x1234u);
    EXPECT_STREQ(address, "5551234");
    EXPECT_EQ(seconds, 42u);
    EXPECT_STREQ(dcs, "dcs");

    // The print hook names the option bits in its own order, not by bit value: 7 is 1 + 2 + 4, yet
    // padding (4) comes before uncompressed data (2). The receive parameters print as eight hex
    // digits, so 0x1234 becomes 00001234.
    EXPECT_EQ(printed(h),
              "  Group 3 Options: 2-d encoding+EOL padding+uncompressed data (7 = 0x7)\n"
              "  Fax Data: receiver regenerated (1 = 0x1)\n"
              "  Bad Fax Lines: 12\n"
              "  Consecutive Bad Fax Lines: 3\n"
              "  Fax Receive Parameters: 00001234\n"
              "  Fax SubAddress: 5551234\n"
              "  Fax Receive Time: 42 secs\n"
              "  Fax DCS: dcs\n");

    TIFFSetField(t, TAG_GROUP3_OPTIONS, GROUP3_OPTIONS_FILL_BITS);
    // 3 has no name in the print hook, so the line shows just the number.
    TIFFSetField(t, TAG_CLEAN_FAX_DATA, 3);
    const std::string text = printed(h);
    // Cuts the text before the Bad Fax Lines entry, since the tags from there on are unchanged. If
    // that entry were missing, find would return npos, substr would keep the whole text and the
    // comparison would fail.
    EXPECT_EQ(text.substr(0, text.find("  Bad")),
              "  Group 3 Options: EOL padding (4 = 0x4)\n  Fax Data: (3 = 0x3)\n");
}

// Group3Options reaching a Group 4 handle is not stored, yet its field
// counts as set and prints as the Group 4 options.
TEST(FaxState, Group3OptionsOnAGroup4Handle)
{
    // Static storage outlives the handle, so any pointer it keeps to this entry stays valid. The
    // merge gives the Group 4 handle a Group3Options field that TIFFSetField can accept.
    static const FieldInfo group3[] = {{TAG_GROUP3_OPTIONS, 1, 1, LONG, FIELDBIT_CODEC + 7, 0, 0,
                                        const_cast<char *>("Group3Options")}};
    FaxHandle h(COMPRESSION_CCITT_FAX4, 100, 10);
    ASSERT_TRUE(_TIFFMergeFieldInfo(h.get(), group3, 1));
    EXPECT_TRUE(TIFFSetField(h.get(), TAG_GROUP3_OPTIONS, 5u));
    EXPECT_EQ(h.state()->groupOptions, 0u);
    // The line appears although Group4Options was never set: the field bit set above is enough to
    // trigger it, and the value shown is the untouched groupOptions.
    EXPECT_EQ(printed(h), "  Group 4 Options: (0 = 0x0)\n");
    EXPECT_TRUE(TIFFSetField(h.get(), TAG_GROUP4_OPTIONS, 2u));
    EXPECT_EQ(printed(h), "  Group 4 Options: uncompressed data (2 = 0x2)\n");
}

TEST(FaxState, SetupSizesTheRunArrays)
{
    struct Case {
        uint16_t scheme;
        uint32_t options;
        bool reference;
    } cases[] = {{COMPRESSION_CCITT_FAX3, 0, false},
                 {COMPRESSION_CCITT_RLE, 0, false},
                 {COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING, true},
                 {COMPRESSION_CCITT_FAX4, 0, true}};
    for (const Case &c : cases)
        for (uint32_t width : {1u, 32u, 33u, 1728u}) {
            FaxHandle h(c.scheme, width, 4, c.options);
            ASSERT_TRUE(h.setup(false));
            const FaxState *sp = h.state();
            // The width is rounded up to a multiple of 32 and doubled: 1 and 32 give 64, 33 gives
            // 128, 1728 gives 3456.
            const uint32_t each = 2 * ((width + 31) / 32 * 32);
            EXPECT_EQ(sp->runCapacity, each) << width;
            EXPECT_EQ(sp->refRuns != nullptr, c.reference);
            EXPECT_EQ(sp->refLine != nullptr, c.reference);
            if (c.reference) {
                // Both run arrays share one block, with the reference runs starting right after
                // the current ones. The pointer difference counts elements, not bytes.
                EXPECT_EQ(sp->refRuns - sp->curRuns, ptrdiff_t(each));
            }
        }
}

TEST(FaxState, SetupRefusesBadGeometry)
{
    MessageCapture messages;
    // 0xFFFFFFE0 is already a multiple of 32, so rounding leaves it at 4294967264, the number in
    // the message. Doubling it for the run array is what no longer fits in 32 bits.
    FaxHandle wide(COMPRESSION_CCITT_FAX4, 0xFFFFFFE0u, 4);
    EXPECT_FALSE(wide.setup(false));
    EXPECT_TRUE(messages.hasError("Row pixels integer overflow (rowpixels 4294967264)", "fax.tif"))
        << messages.dump();

    FaxHandle grey(COMPRESSION_CCITT_FAX3, 100, 4);
    // Overrides the 1 bit per sample set by the FaxHandle constructor. This case goes through the
    // encoder's set-up, the one above through the decoder's.
    TIFFSetField(grey.get(), TAG_BITS_PER_SAMPLE, 2);
    EXPECT_FALSE(grey.setup(true));
    EXPECT_TRUE(
        messages.hasError("Bits/sample must be 1 for Group 3/4 encoding/decoding", "fax.tif"));
}

// K is the length of a group of rows: one coded 1-D, then up to K - 1 coded against the row above.
// Centimetre values are converted to inches first: 78 becomes about 198 and gives 4, while 59
// becomes about 150 and gives 2. With no unit, 100 is taken as it stands; read as per centimetre
// it would be 254 and give 4.
TEST(FaxState, KFactorFollowsTheVerticalResolution)
{
    struct Case {
        double yres;
        uint16_t unit;
        int k;
    } cases[] = {{200, RESOLUTION_UNIT_INCH, 4}, {78, RESOLUTION_UNIT_CENTIMETER, 4},
                 {150, RESOLUTION_UNIT_INCH, 2}, {0, RESOLUTION_UNIT_INCH, 2},
                 {100, RESOLUTION_UNIT_NONE, 2}, {59, RESOLUTION_UNIT_CENTIMETER, 2}};
    for (const Case &c : cases) {
        FaxHandle h(COMPRESSION_CCITT_FAX3, 100, 4, GROUP3_OPTIONS_2D_ENCODING);
        TIFFSetField(h.get(), TAG_Y_RESOLUTION, c.yres);
        TIFFSetField(h.get(), TAG_RESOLUTION_UNIT, c.unit);
        ASSERT_TRUE(h.setup(true));
        ASSERT_EQ(h->preEncode(h.get(), 0), 1);
        EXPECT_EQ(h.state()->maxK, c.k) << c.yres;
        // Right after preEncode the count is still full, for example 3 when K is 4.
        EXPECT_EQ(h.state()->rows2DLeft, c.k - 1);
    }
    // Without the 2-D option there are no groups, so K stays 0 whatever the resolution.
    FaxHandle oneD(COMPRESSION_CCITT_FAX3, 100, 4);
    ASSERT_TRUE(oneD.setup(true));
    oneD->preEncode(oneD.get(), 0);
    EXPECT_EQ(oneD.state()->maxK, 0);
}

// A handle set up for 1-D data that then learns the data are 2-D must set
// up again (reference row, 2-D decoder) instead of coding against nothing.
TEST(FaxState, ChangedGroup3OptionsSetTheCodecUpAgain)
{
    // 300 pixels leave four pad bits in each row's last byte. textImage never sets them, so the
    // decoded image can be compared without clearPadding.
    const Bitmap img = textImage(300, 12, 4);
    FaxHandle enc(COMPRESSION_CCITT_FAX3, 300, 12, GROUP3_OPTIONS_2D_ENCODING);
    const std::vector<uint8_t> coded = enc.encode(img);

    FaxHandle h(COMPRESSION_CCITT_FAX3, 300, 12, 0, O_RDWR);
    ASSERT_TRUE(h.setup(false));
    EXPECT_EQ(h.state()->refRuns, nullptr);
    EXPECT_TRUE(TIFFSetField(h.get(), TAG_GROUP3_OPTIONS, GROUP3_OPTIONS_2D_ENCODING));
    // The cleared flag is what makes the next step work: decode calls setup, which returns early
    // while HF_CODEC_READY is set and would then leave the reference arrays unallocated.
    EXPECT_EQ(h->flags & HF_CODEC_READY, 0u);
    Bitmap out(300, 12);
    EXPECT_EQ(h.decode(coded, out, 12), 1);
    EXPECT_TRUE(out == img);
    EXPECT_NE(h.state()->refLine, nullptr);
    // setting the same value again keeps the set-up
    EXPECT_TRUE(TIFFSetField(h.get(), TAG_GROUP3_OPTIONS, GROUP3_OPTIONS_2D_ENCODING));
    EXPECT_NE(h->flags & HF_CODEC_READY, 0u);
}

}  // namespace

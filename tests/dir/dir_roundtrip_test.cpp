// A directory with every fixed tag set, written and read back: the values
// are the same, and the dump of the file's directory is the dump of the
// directory as it was set.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

// The memory stream sets the text pointer and size only when it is flushed or closed, so fclose
// has to come before the string is built. The buffer is malloc memory owned by the caller, hence
// the copy and then the free. If the text held no newline, find would give npos, npos + 1 wraps to
// 0, and the whole text would be returned.
std::string dump(TIFFHandle *t)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    TIFFPrintDirectory(t, f, DUMP_STRIP_TABLE | DUMP_CURVES | DUMP_COLOR_MAP);
    fclose(f);
    std::string s(text, size);
    free(text);
    // The first line names the directory's offset, which only the file has.
    return s.substr(s.find('\n') + 1);
}

// The values travel as variable arguments, so the compiler converts nothing to the type a tag
// expects. The form of each literal therefore matters: 2u goes in as unsigned, 300.0 as a double,
// 8 as an int.
void setEveryFixedTag(TIFFHandle *t)
{
    const uint32_t w = 7, h = 3;
    TIFFSetField(t, TAG_SUBFILE_TYPE, uint32_t(SUBFILE_TYPE_PAGE));
    TIFFSetField(t, TAG_IMAGE_WIDTH, w);
    TIFFSetField(t, TAG_IMAGE_LENGTH, h);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 4);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_RGB);
    TIFFSetField(t, TAG_THRESHHOLDING, THRESHHOLDING_HALFTONE);
    TIFFSetField(t, TAG_FILL_ORDER, FILL_ORDER_LSB2MSB);
    TIFFSetField(t, TAG_ORIENTATION, ORIENTATION_LEFT_BOTTOM);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, 2u);
    TIFFSetField(t, TAG_MIN_SAMPLE_VALUE, 3);
    TIFFSetField(t, TAG_MAX_SAMPLE_VALUE, 250);
    TIFFSetField(t, TAG_X_RESOLUTION, 300.0);
    TIFFSetField(t, TAG_Y_RESOLUTION, 150.5);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(t, TAG_X_POSITION, 1.25);
    TIFFSetField(t, TAG_Y_POSITION, 2.5);
    TIFFSetField(t, TAG_RESOLUTION_UNIT, RESOLUTION_UNIT_CENTIMETER);
    TIFFSetField(t, TAG_PAGE_NUMBER, 2, 9);
    // Three tables of 256 entries, one entry for each 8-bit sample value, lie end to end. The
    // largest entry is 767 * 85 = 65195, so no value wraps in 16 bits and all entries differ.
    static std::vector<uint16_t> map(256 * 3);
    for (size_t i = 0; i < map.size(); i++)
        map[i] = uint16_t(i * 85);
    TIFFSetField(t, TAG_COLOR_MAP, map.data(), map.data() + 256, map.data() + 512);
    TIFFSetField(t, TAG_HALFTONE_HINTS, 10, 240);
    // Four samples per pixel less the three of RGB leave one extra sample, which is described
    // here.
    uint16_t extra[1] = {EXTRA_SAMPLES_ASSOC_ALPHA};
    TIFFSetField(t, TAG_EXTRA_SAMPLES, 1, extra);
    TIFFSetField(t, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_UINT);
    TIFFSetField(t, TAG_SMIN_SAMPLE_VALUE, 1.0);
    TIFFSetField(t, TAG_SMAX_SAMPLE_VALUE, 254.0);
    TIFFSetField(t, TAG_IMAGE_DEPTH, 1u);
    TIFFSetField(t, TAG_YCBCR_SUBSAMPLING, 1, 1);
    TIFFSetField(t, TAG_YCBCR_POSITIONING, YCBCR_POSITIONING_COSITED);
    float refbw[6] = {0, 255, 128, 255, 128, 255};
    TIFFSetField(t, TAG_REFERENCE_BLACK_WHITE, refbw);
    TIFFSetField(t, TAG_TRANSFER_FUNCTION, map.data(), map.data() + 256, map.data() + 512);
    const char inks[] = "cyan\0magenta\0yellow\0black";
    // The size is passed because the list has NULs inside it: sizeof gives 26, counting the final
    // NUL, where strlen would stop at 4 after "cyan".
    TIFFSetField(t, TAG_INK_NAMES, int(sizeof inks), inks);
    TIFFSetField(t, TAG_ARTIST, "every fixed tag");
}

TEST(DirRoundTrip, EveryFixedTagReadsBackAndDumpsTheSame)
{
    for (const char *mode : {"w", "wb"}) {
        MemStream ms;
        TIFFHandle *t = ms.open(mode);
        ASSERT_NE(t, nullptr);
        setEveryFixedTag(t);
        for (uint32_t s = 0; s < 2; s++) {
            // Three rows at two rows per strip make two strips: 7 * 4 * 2 = 56 bytes, then 28 for
            // the single last row. The fill is 40 or 41, so the strips can be told apart.
            std::vector<uint8_t> strip(7 * 4 * (s == 0 ? 2 : 1), uint8_t(40 + s));
            ASSERT_GT(TIFFWriteEncodedStrip(t, s, strip.data(), int32_t(strip.size())), 0);
        }
        // Taken after both strips are written, so that the strip table in the dump is complete,
        // and before the close ends the use of the handle.
        const std::string asSet = dump(t);
        // Two dumps could agree and both lack a value, so a few lines are also checked literally.
        for (const char *line :
             {"  Image Width: 7 Image Length: 3 Image Depth: 1\n", "  Page Number: 2-9\n",
              "  Ink Names: cyan, magenta, yellow, black\n", "  Artist: every fixed tag\n"})
            EXPECT_NE(asSet.find(line), std::string::npos) << line << asSet;
        TIFFClose(t);

        // Created after the writer is closed, so it holds only messages from reading back.
        MessageCapture mc;
        t = ms.open("r");
        ASSERT_NE(t, nullptr) << mc.dump();
        EXPECT_EQ(dump(t), asSet) << mode;
        uint16_t a = 0, b = 0;
        float x = 0;
        EXPECT_TRUE(TIFFGetField(t, TAG_PAGE_NUMBER, &a, &b));
        EXPECT_EQ(a, 2);
        EXPECT_EQ(b, 9);
        EXPECT_TRUE(TIFFGetField(t, TAG_Y_RESOLUTION, &x));
        EXPECT_FLOAT_EQ(x, 150.5f);
        uint16_t *r, *g, *bl;
        ASSERT_TRUE(TIFFGetField(t, TAG_COLOR_MAP, &r, &g, &bl));
        // The last blue entry, 767 * 85 = 65195, shows that the third table starts at 512 and is
        // complete.
        EXPECT_EQ(bl[255], uint16_t((512 + 255) * 85));
        uint16_t orientation = 0;
        EXPECT_TRUE(TIFFGetField(t, TAG_ORIENTATION, &orientation));
        EXPECT_EQ(orientation, ORIENTATION_LEFT_BOTTOM);
        std::vector<uint8_t> back(7 * 4 * 2);
        EXPECT_EQ(TIFFReadEncodedStrip(t, 0, back.data(), -1), int32_t(back.size()));
        EXPECT_EQ(back, std::vector<uint8_t>(back.size(), 40));
        EXPECT_TRUE(mc.errors.empty()) << mc.dump();
        TIFFClose(t);
    }
}

}  // namespace

// The directory dump: exact text for every fixed tag and custom tags of
// every type, the detail flags, the codec hook, and the escaping routines.
// The expected texts are written out by hand from the dump's rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/handle.h"
#include "support/messages.h"
#include "support/open_handle.h"
#include "support/tiff_builder.h"

namespace {

// Runs print on a stream held in memory and returns what it wrote, so dump text can be compared
// without a temporary file. The text is taken by its length, so a NUL byte inside it would not cut
// it short.
template <typename Print> std::string capture(Print print)
{
    char *buffer = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&buffer, &length);
    print(stream);
    // The close has to come before buffer is read, because open_memstream brings buffer and length
    // up to date only on a flush or a close. The memory then belongs to the caller, so it is
    // copied into the string and freed.
    fclose(stream);
    std::string text(buffer, length);
    free(buffer);
    return text;
}

std::string dump(TIFFHandle *h, long flags)
{
    return capture([&](FILE *stream) { TIFFPrintDirectory(h, stream, flags); });
}

// Four samples, RGB plus one extra, set the counts used here. Per-sample fields carry four equal
// values that the dump prints as one, and the transfer function has 3 x 256 = 768 entries, an
// 8-bit curve for each colour sample and none for the extra one.
TEST(DirPrintTest, EveryFixedTagAndCustomTags)
{
    TiffBuilder b;
    b.stripImage(4, 2, 8, 4, PHOTOMETRIC_RGB, std::vector<uint8_t>(32, 9));
    // The explicit length keeps the NULs that separate the names; without it the string would end
    // after "C". The 12 bytes are the 11 spelled out plus the literal's own terminator, and they
    // hold four names, one per sample.
    const std::string inks("C\0M\nX\0Y\0\351K\0", 12);
    // Several values are stored in a form that differs from the printed one: 300/2 comes out as
    // 150, 3127/10000 as 0.3127, and a RowsPerStrip of 0xFFFFFFFF as "(infinite)", with the whole
    // image in one strip.
    b.longs(TAG_SUBFILE_TYPE, {3})
        .longs(TAG_IMAGE_DEPTH, {1})
        .rationals(TAG_X_RESOLUTION, {{72, 1}})
        .rationals(TAG_Y_RESOLUTION, {{300, 2}})
        .shorts(TAG_RESOLUTION_UNIT, {RESOLUTION_UNIT_CENTIMETER})
        .rationals(TAG_X_POSITION, {{1, 2}})
        .rationals(TAG_Y_POSITION, {{3, 4}})
        .shorts(TAG_SAMPLE_FORMAT, {1, 1, 1, 1})
        .shorts(TAG_EXTRA_SAMPLES, {EXTRA_SAMPLES_ASSOC_ALPHA})
        .bytes(TAG_INK_NAMES, std::vector<uint8_t>(inks.begin(), inks.end()), ASCII)
        .shorts(TAG_THRESHHOLDING, {THRESHHOLDING_BILEVEL})
        .shorts(TAG_FILL_ORDER, {FILL_ORDER_MSB2LSB})
        .shorts(TAG_YCBCR_SUBSAMPLING, {2, 1})
        .shorts(TAG_YCBCR_POSITIONING, {YCBCR_POSITIONING_COSITED})
        .shorts(TAG_HALFTONE_HINTS, {10, 200})
        .shorts(TAG_ORIENTATION, {ORIENTATION_TOP_LEFT})
        .longs(TAG_ROWS_PER_STRIP, {0xFFFFFFFF})
        .shorts(TAG_MIN_SAMPLE_VALUE, {0, 0, 0, 0})
        .shorts(TAG_MAX_SAMPLE_VALUE, {255, 255, 255, 255})
        .doubles(TAG_SMIN_SAMPLE_VALUE, {0.5, 0.5, 0.5, 0.5})
        .doubles(TAG_SMAX_SAMPLE_VALUE, {2.5, 2.5, 2.5, 2.5})
        .shorts(TAG_PLANAR_CONFIGURATION, {PLANAR_CONFIGURATION_CONTIG})
        .shorts(TAG_PAGE_NUMBER, {1, 5})
        .shorts(TAG_TRANSFER_FUNCTION, std::vector<uint16_t>(768, 7))
        .ascii(TAG_DOCUMENT_NAME, "doc")
        .ascii(TAG_MAKE, "Acme")
        .rationals(TAG_WHITE_POINT, {{3127, 10000}, {329, 1000}})
        .shorts(TAG_INK_SET, {INK_SET_CMYK})
        .bytes(TAG_DOT_RANGE, {0, 255})
        .ascii(TAG_COPYRIGHT, "(c) me")
        .longs(40000, {1, 2, 3});
    // The directory follows the 8-byte header and the 32 data bytes (4 x 2 pixels of 4 samples),
    // at 40 = 0x28. Checking it here separates a change in the builder's layout from a fault in
    // the dump.
    ASSERT_EQ(b.directoryOffset(0), 40u);
    // The capture is set up before the handle because opening already reads the first directory,
    // and its messages explain a failed open.
    MessageCapture messages;
    OpenHandle f(b.build(), "rc");
    ASSERT_NE(f.h, nullptr) << messages.dump();
    // Only the strip table is asked for, so the transfer function is reported as "(present)"
    // instead of being listed. The one strip starts right after the header, at 8.
    EXPECT_EQ(dump(f.h, DUMP_STRIP_TABLE),
              "TIFF Directory at offset 0x28 (40)\n"
              "  Subfile Type: reduced-resolution image/multi-page document (3 = 0x3)\n"
              "  Image Width: 4 Image Length: 2 Image Depth: 1\n"
              "  Resolution: 72, 150 pixels/cm\n"
              "  Position: 0.5, 0.75\n"
              "  Bits/Sample: 8\n"
              "  Sample Format: unsigned integer\n"
              "  Compression Scheme: None\n"
              "  Photometric Interpretation: RGB color\n"
              "  Extra Samples: 1<assoc-alpha>\n"
              "  Ink Names: C, M\\nX, Y, \\351K\n"
              "  Thresholding: bilevel art scan\n"
              "  FillOrder: msb-to-lsb\n"
              "  YCbCr Subsampling: 2, 1\n"
              "  YCbCr Positioning: cosited\n"
              "  Halftone Hints: light 10 dark 200\n"
              "  Orientation: row 0 top, col 0 lhs\n"
              "  Samples/Pixel: 4\n"
              "  Rows/Strip: (infinite)\n"
              "  Min Sample Value: 0\n"
              "  Max Sample Value: 255\n"
              "  SMin Sample Value: 0.5\n"
              "  SMax Sample Value: 2.5\n"
              "  Planar Configuration: single image plane\n"
              "  Page Number: 1-5\n"
              "  Transfer Function: (present)\n"
              "  DocumentName: doc\n"
              "  Make: Acme\n"
              "  White Point: 0.3127-0.329\n"
              "  Ink Set: CMYK\n"
              "  Dot Range: 0-255\n"
              "  Copyright: (c) me\n"
              "  Tag 40000: 1,2,3\n"
              "  1 Strips:\n"
              "      0: [       8,       32]\n");
}

// Covers the branches the first test leaves out: codes that print as a number with its hex form,
// tiles in place of strips, and one custom tag for each value type. Compression 99, for example,
// prints as "99 (0x63)".
TEST(DirPrintTest, NumericFormsTilesAndCustomTypes)
{
    TiffBuilder b;
    // Two blocks of 16 x 16 = 256 bytes, one for each tile of the 32 x 16 image. The first lands
    // at 8 and the second at 264, the offsets expected in the tile table.
    const uint32_t first = b.addData(std::vector<uint8_t>(256, 1));
    const uint32_t second = b.addData(std::vector<uint8_t>(256, 2));
    // Negative numbers are passed as unsigned bit patterns and regain their sign through the field
    // type: uint16_t(-300) is 65236 but prints as -300 when tagged SSHORT. The value 4000000000
    // does not fit a signed 32-bit integer, so it shows that LONG is printed unsigned.
    b.longs(TAG_SUBFILE_TYPE, {0})
        .longs(TAG_IMAGE_WIDTH, {32})
        .longs(TAG_IMAGE_LENGTH, {16})
        .shorts(TAG_BITS_PER_SAMPLE, {8})
        .shorts(TAG_COMPRESSION, {99})
        .shorts(TAG_PHOTOMETRIC_INTERPRETATION, {PHOTOMETRIC_ICCLAB})
        .shorts(TAG_THRESHHOLDING, {7})
        .shorts(TAG_FILL_ORDER, {FILL_ORDER_LSB2MSB})
        .shorts(TAG_SAMPLES_PER_PIXEL, {1})
        .shorts(TAG_PLANAR_CONFIGURATION, {PLANAR_CONFIGURATION_SEPARATE})
        .shorts(TAG_YCBCR_POSITIONING, {5})
        .longs(TAG_TILE_WIDTH, {16})
        .longs(TAG_TILE_LENGTH, {16})
        .longs(TAG_TILE_OFFSETS, {first, second})
        .longs(TAG_TILE_BYTE_COUNTS, {256, 256})
        .longs(TAG_TILE_DEPTH, {1})
        .shorts(TAG_ORIENTATION, {ORIENTATION_BOTTOM_LEFT})
        .shorts(TAG_SAMPLE_FORMAT, {SAMPLE_FORMAT_INT})
        .bytes(TAG_XML_PACKET, {'<', 'x', '/', '>'})
        .bytes(TAG_PHOTOSHOP, std::vector<uint8_t>(10, 0))
        .bytes(TAG_ICC_PROFILE, std::vector<uint8_t>(20, 0), UNDEFINED)
        .longs(TAG_RICH_TIFF_IPTC, {1, 2, 3})
        .doubles(TAG_STO_NITS, {1.5})
        .bytes(40001, {0xff, 2}, SBYTE)
        .shorts(40002, {uint16_t(-300)}, SSHORT)
        .longs(40003, {uint32_t(-70000)}, SLONG)
        .bytes(40004, {0xab, 1}, UNDEFINED)
        .floats(40005, {1.5f})
        .doubles(40006, {2.25})
        .rationals(40007, {{1, 4}})
        .rationals(40008, {{uint32_t(-1), 2}}, SRATIONAL)
        .ascii(40009, "hi")
        .bytes(40010, {7, 8})
        .shorts(40011, {65535})
        .longs(40012, {4000000000u});
    // 8 header bytes and two tiles of 256 put the directory at 520 = 0x208.
    ASSERT_EQ(b.directoryOffset(0), 520u);
    MessageCapture messages;
    OpenHandle f(b.build(), "rc");
    ASSERT_NE(f.h, nullptr) << messages.dump();
    // Large blocks are summarised by size in bytes, not by element count: the three LONGs of
    // RichTIFFIPTC give 12 bytes. The XML packet is printed as raw text on a line of its own, and
    // UNDEFINED values appear in hex without padding, as in 0x1.
    EXPECT_EQ(dump(f.h, DUMP_STRIP_TABLE),
              "TIFF Directory at offset 0x208 (520)\n"
              "  Subfile Type: (0 = 0x0)\n"
              "  Image Width: 32 Image Length: 16\n"
              "  Tile Width: 16 Tile Length: 16 Tile Depth: 1\n"
              "  Bits/Sample: 8\n"
              "  Sample Format: signed integer\n"
              "  Compression Scheme: 99 (0x63)\n"
              "  Photometric Interpretation: 9 (0x9)\n"
              "  Thresholding: 7 (0x7)\n"
              "  FillOrder: lsb-to-msb\n"
              "  YCbCr Positioning: 5 (0x5)\n"
              "  Orientation: row 0 bottom, col 0 lhs\n"
              "  Samples/Pixel: 1\n"
              "  Planar Configuration: separate image planes\n"
              "  XMLPacket (XMP Metadata):\n"
              "<x/>\n"
              "  RichTIFFIPTC Data: <present>, 12 bytes\n"
              "  Photoshop Data: <present>, 10 bytes\n"
              "  ICC Profile: <present>, 20 bytes\n"
              "  Sample to Nits conversion factor: 1.5000e+00\n"
              "  Tag 40001: -1,2\n"
              "  Tag 40002: -300\n"
              "  Tag 40003: -70000\n"
              "  Tag 40004: 0xab,0x1\n"
              "  Tag 40005: 1.500000\n"
              "  Tag 40006: 2.250000\n"
              "  Tag 40007: 0.250000\n"
              "  Tag 40008: -0.500000\n"
              "  Tag 40009: hi\n"
              "  Tag 40010: 7,8\n"
              "  Tag 40011: 65535\n"
              "  Tag 40012: 4000000000\n"
              "  2 Tiles:\n"
              "      0: [       8,      256]\n"
              "      1: [     264,      256]\n");
}

// A 2-bit palette image with one transfer curve.
std::vector<uint8_t> paletteFile()
{
    TiffBuilder b;
    // Four 2-bit pixels fit one byte: 0x1b is 00 01 10 11, which uses the palette indexes 0 to 3
    // once each.
    b.stripImage(4, 1, 2, 1, PHOTOMETRIC_PALETTE, {0x1b});
    // The map holds 4 reds, then 4 greens, then 4 blues, since 2 bits give 4 entries per colour.
    // The curve has 4 entries for the same reason.
    b.shorts(TAG_COLOR_MAP, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23})
        .shorts(TAG_TRANSFER_FUNCTION, {0, 100, 1000, 65535});
    return b.build();
}

// The offset is 10 and not 9 because the single data byte after the 8-byte header is followed by
// padding to an even position.
const char kPaletteHead[] = "TIFF Directory at offset 0xa (10)\n"
                            "  Image Width: 4 Image Length: 1\n"
                            "  Bits/Sample: 2\n"
                            "  Compression Scheme: None\n"
                            "  Photometric Interpretation: palette color (RGB from colormap)\n"
                            "  Samples/Pixel: 1\n"
                            "  Planar Configuration: single image plane\n";
// Each row gathers one entry from the three colour runs: row 1 takes elements 1, 5 and 9 of the
// stored map, which are 1, 11 and 21.
const char kPaletteTables[] = "  Color Map: \n"
                              "       0:     0    10    20\n"
                              "       1:     1    11    21\n"
                              "       2:     2    12    22\n"
                              "       3:     3    13    23\n"
                              "  Transfer Function: \n"
                              "     0:     0\n"
                              "     1:   100\n"
                              "     2:  1000\n"
                              "     3: 65535\n";

// Tables are listed by the lengths they were stored with, even after
// BitsPerSample changed.
TEST(DirPrintTest, ColorMapAndCurvesOnRequest)
{
    MessageCapture messages;
    OpenHandle f(paletteFile(), "rc");
    ASSERT_NE(f.h, nullptr) << messages.dump();
    // Without flags both tables shrink to "(present)".
    EXPECT_EQ(dump(f.h, 0),
              std::string(kPaletteHead) +
                  "  Color Map: (present)\n"
                  "  Transfer Function: (present)\n");
    EXPECT_EQ(dump(f.h, DUMP_COLOR_MAP | DUMP_CURVES), std::string(kPaletteHead) + kPaletteTables);

    // With 8 bits a table would have 256 entries, while the stored arrays still hold 4. The dump
    // therefore has to use the stored lengths, or it would read past them. The text is searched
    // and not compared whole, because the Bits/Sample line changes too.
    ASSERT_TRUE(TIFFSetField(f.h, TAG_BITS_PER_SAMPLE, 8));
    const std::string after = dump(f.h, DUMP_COLOR_MAP | DUMP_CURVES);
    EXPECT_NE(after.find(kPaletteTables), std::string::npos) << after;
}

// One curve per colour sample, and the SubIFD offsets on one line.
TEST(DirPrintTest, CurvesPerSampleAndSubIfdOffsets)
{
    TiffBuilder b;
    // Four pixels of 3 x 2 bits need 24 bits, hence three data bytes. With no extra samples, the
    // 12 transfer values split into three curves of 4, printed as three columns.
    b.stripImage(4, 1, 2, 3, PHOTOMETRIC_RGB, {0, 0, 0});
    b.shorts(TAG_TRANSFER_FUNCTION, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23})
        .longs(TAG_SUB_IFD, {100, 200});
    MessageCapture messages;
    OpenHandle f(b.build(), "rc");
    ASSERT_NE(f.h, nullptr) << messages.dump();
    const std::string text = dump(f.h, DUMP_CURVES);
    EXPECT_NE(text.find("  Transfer Function: \n"
                        "     0:     0    10    20\n"
                        "     1:     1    11    21\n"
                        "     2:     2    12    22\n"
                        "     3:     3    13    23\n"
                        "  SubIFD Offsets:   100   200\n"),
              std::string::npos)
        << text;
}

// Echoes the flags it receives, so the expected text also proves that the caller's flags reach the
// hook unchanged.
void printHook(TIFFHandle *, FILE *stream, long flags)
{
    fprintf(stream, "  Hook flags=%ld\n", flags);
}

// The codec hook prints after the custom tags and before the strip table,
// which tolerates missing arrays.
TEST(DirPrintTest, CodecHookAndStripTable)
{
    OpenHandle f(paletteFile(), "rc");
    ASSERT_NE(f.h, nullptr);
    // The hook is set on the open handle's own method table, so it has to be installed after the
    // open and before the dump.
    TIFFAccessTagMethods(f.h)->printdir = printHook;
    EXPECT_EQ(dump(f.h, DUMP_STRIP_TABLE),
              std::string(kPaletteHead) +
                  "  Color Map: (present)\n"
                  "  Transfer Function: (present)\n"
                  "  Hook flags=1\n"
                  "  1 Strips:\n"
                  "      0: [       8,        1]\n");
    // Released with the library's own function and then set to null, so that the pointer no longer
    // refers to freed memory when the dump or the close looks at it.
    _TIFFfree(f.h->dir.stripByteCounts);
    f.h->dir.stripByteCounts = nullptr;
    const std::string text = dump(f.h, DUMP_STRIP_TABLE);
    // 27 is the length of the expected ending, 15 for the hook line and 12 for the strip heading.
    // Because the text must stop there, no strip rows may follow the heading when an array is
    // null.
    EXPECT_EQ(text.substr(text.size() - 27), "  Hook flags=1\n  1 Strips:\n");
}

// Tab, backspace, carriage return, newline and vertical tab have letter escapes; other unprintable
// bytes become three octal digits, so 0xe9 prints as \351. A backslash is passed through as it is,
// not doubled.
TEST(DirPrintTest, AsciiEscapes)
{
    const struct {
        const char *text;
        const char *printed;
    } cases[] = {
        {"plain ~text~", "plain ~text~"},
        {"a\tb\bc\rd\ne\vf", "a\\tb\\bc\\rd\\ne\\vf"},
        {"\x01\x7f\xe9\\", "\\001\\177\\351\\"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(capture([&](FILE *s) { _TIFFprintAscii(s, c.text); }), c.printed);
    // The tag form adds the indent, the name and the quotes around the same escaping. Its final
    // newline lies outside the quotes and is not escaped.
    EXPECT_EQ(capture([](FILE *s) { _TIFFprintAsciiTag(s, "Name", "x\ny"); }),
              "  Name: \"x\\ny\"\n");
}

}  // namespace

// Fax decoding: round trips of realistic images through every scheme and
// option (whole strips, row by row, both fill orders, a partial last row),
// the recovery and end-of-data outcomes of hand-made streams, and hostile
// streams that must never reach outside the run arrays or the buffer.
#include "fax_fixture.h"

#include "support/messages.h"

namespace {

struct Scheme {
    const char *name;
    uint16_t compression;
    uint32_t options;
    int faxMode;  // -1: the scheme's default
    float yres;
    bool close;  // write what closeCodec adds (RTC)
};

const Scheme kSchemes[] = {
    {"RLE", COMPRESSION_CCITT_RLE, 0, -1, 0, false},
    {"RLE/W", COMPRESSION_CCITT_RLEW, 0, -1, 0, false},
    {"G3 1-D", COMPRESSION_CCITT_FAX3, 0, -1, 0, false},
    {"G3 1-D fill", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_FILL_BITS, -1, 0, false},
    {"G3 2-D K4", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING, -1, 200, false},
    {"G3 2-D K2 fill", COMPRESSION_CCITT_FAX3,
     GROUP3_OPTIONS_2D_ENCODING | GROUP3_OPTIONS_FILL_BITS, -1, 100, false},
    {"G3 1-D RTC", COMPRESSION_CCITT_FAX3, 0, FAX_MODE_CLASSIC, 0, true},
    {"G3 2-D RTC", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING, FAX_MODE_CLASSIC, 200, true},
    {"G4", COMPRESSION_CCITT_FAX4, 0, -1, 0, false},
};

std::vector<Bitmap> testImages()
{
    std::vector<Bitmap> images = {
        textImage(1728, 40, 1), ditherImage(300, 20, 2), Bitmap(97, 5),
        Bitmap(97, 5, 0xFF),    alternatingImage(64, 6), alternatingImage(33, 7),
        ditherImage(1, 9, 3),   textImage(37, 30, 4),    longRunImage(6000, 4),
        ditherImage(61, 25, 5),
    };
    for (Bitmap &img : images)
        img.clearPadding();
    return images;
}

void configure(FaxHandle &h, const Scheme &s)
{
    if (s.faxMode >= 0) {
        EXPECT_TRUE(TIFFSetField(h.get(), TAG_FAX_MODE, s.faxMode));
    }
    TIFFSetField(h.get(), TAG_Y_RESOLUTION, double(s.yres));
}

std::vector<uint8_t> encodeWith(const Scheme &s, const Bitmap &img)
{
    FaxHandle h(s.compression, img.width, img.rows, s.options);
    configure(h, s);
    return h.encode(img, s.close);
}

TEST(FaxDecode, RoundTripsEverySchemeAndImage)
{
    MessageCapture messages;
    for (const Scheme &s : kSchemes)
        for (const Bitmap &img : testImages()) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(img.width) + "x" +
                         std::to_string(img.rows));
            const std::vector<uint8_t> coded = encodeWith(s, img);

            // whole strip, on a read-only handle
            FaxHandle dec(s.compression, img.width, img.rows, s.options, O_RDONLY);
            configure(dec, s);
            Bitmap out(img.width, img.rows);
            EXPECT_EQ(dec.decode(coded, out, img.rows), 1);
            EXPECT_TRUE(out == img);

            // row by row, continuing in the same strip
            Bitmap rows(img.width, img.rows);
            dec.startDecode(coded);
            for (uint32_t y = 0; y < img.rows; y++)
                EXPECT_EQ(dec->decodeRow(dec.get(), rows.bits.data() + y * rows.rowBytes,
                                         int32_t(rows.rowBytes), 0),
                          1);
            EXPECT_TRUE(rows == img);

            // FillOrder 2 bytes, taken as stored by a read-only handle
            FaxHandle lsb(s.compression, img.width, img.rows, s.options, O_RDONLY);
            configure(lsb, s);
            TIFFSetField(lsb.get(), TAG_FILL_ORDER, FILL_ORDER_LSB2MSB);
            Bitmap lsbOut(img.width, img.rows);
            EXPECT_EQ(lsb.decode(reversedBytes(coded), lsbOut, img.rows), 1);
            EXPECT_TRUE(lsbOut == img);
            EXPECT_TRUE(messages.errors.empty() && messages.warnings.empty()) << messages.dump();
        }
}

// An 'r+' handle lets the core reverse a FillOrder 2 strip on loading; the
// decoder must then not reverse it a second time.
TEST(FaxDecode, FillOrder2OnAReadWriteHandleIsReversedOnce)
{
    const Bitmap img = textImage(200, 10, 9);
    const std::vector<uint8_t> coded = encodeWith(kSchemes[8], img);
    FaxHandle dec(COMPRESSION_CCITT_FAX4, 200, 10, 0, O_RDWR);
    TIFFSetField(dec.get(), TAG_FILL_ORDER, FILL_ORDER_LSB2MSB);
    ASSERT_TRUE(needsBitReversal(dec.get()));
    Bitmap out(200, 10);
    EXPECT_EQ(dec.decode(coded, out, 10), 1);  // the bytes as the core hands them over
    EXPECT_TRUE(out == img);
}

TEST(FaxDecode, PartialLastRowFillsOnlyWhatFits)
{
    const Bitmap img = textImage(100, 3, 11);
    for (const Scheme &s : kSchemes) {
        SCOPED_TRACE(s.name);
        FaxHandle dec(s.compression, 100, 3, s.options, O_RDONLY);
        configure(dec, s);
        dec.startDecode(encodeWith(s, img));
        const int32_t size = int32_t(2 * img.rowBytes + 5);
        std::vector<uint8_t> out(3 * img.rowBytes, 0x00);
        std::fill(out.begin() + size, out.end(), 0xEE);
        EXPECT_EQ(dec->decodeStrip(dec.get(), out.data(), size, 0), 1);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + size, img.bits.begin()));
        for (size_t i = size_t(size); i < out.size(); i++)
            ASSERT_EQ(out[i], 0xEE) << i;
    }
}

const std::string kEol = "000000000001";

TEST(FaxDecode, BadCodeWordIsReportedOnceAndTheNextRowRecovers)
{
    // rows of width 30: 10 white, 5 black, 15 white; row 1 breaks after 3 white, 2 black
    Bits stream;
    const std::string good = kEol + "00111" + "0011" + "110101";
    stream += good;
    stream += kEol + "1000" + "11" + "000000001";
    stream += good;
    MessageCapture messages;
    FaxHandle dec(COMPRESSION_CCITT_FAX3, 30, 3, 0, O_RDONLY);
    Bitmap out(30, 3, 0xFF);
    EXPECT_EQ(dec.decode(stream.bytes(), out, 3), 1);
    ASSERT_EQ(messages.errors.size(), 1u) << messages.dump();
    EXPECT_TRUE(
        messages.hasError("fax.tif: Bad code word at line 1 of strip 0 (x 5)", "Fax3Decode1D"));
    EXPECT_TRUE(
        messages.hasWarning("fax.tif: Premature EOL at line 1 of strip 0 (got 5, expected 30)"));
    for (uint32_t y = 0; y < 3; y++)
        for (uint32_t x = 0; x < 30; x++) {
            const bool black = y == 1 ? (x == 3 || x == 4) : (x >= 10 && x < 15);
            ASSERT_EQ(out.get(x, y), black) << x << "," << y;
        }
}

TEST(FaxDecode, Group3RowPastTheData)
{
    const Bitmap img = textImage(64, 2, 5);
    for (bool rtc : {false, true}) {
        SCOPED_TRACE(rtc ? "with RTC" : "without RTC");
        MessageCapture messages;
        const Scheme &s = kSchemes[rtc ? 6 : 2];
        FaxHandle dec(s.compression, 64, 3, 0, O_RDONLY);
        Bitmap out(64, 3, 0xFF);
        EXPECT_EQ(dec.decode(encodeWith(s, img), out, 3), rtc ? 1 : -1);
        EXPECT_TRUE(messages.errors.empty()) << messages.dump();
        ASSERT_EQ(messages.warnings.size(), 1u) << messages.dump();
        EXPECT_TRUE(messages.hasWarning(
            "fax.tif: Premature EOL at line 2 of strip 0 (got 0, expected 64)"));
        EXPECT_TRUE(std::equal(img.bits.begin(), img.bits.end(), out.bits.begin()));
        EXPECT_TRUE(out.rowIsWhite(2));
    }
}

TEST(FaxDecode, Group4EndOfData)
{
    const Bitmap img = textImage(64, 3, 8);
    const std::vector<uint8_t> coded = encodeWith(kSchemes[8], img);
    {
        MessageCapture messages;
        FaxHandle dec(COMPRESSION_CCITT_FAX4, 64, 3, 0, O_RDONLY);
        Bitmap out(64, 3);
        EXPECT_EQ(dec.decode(coded, out, 3), 1);
        EXPECT_TRUE(out == img);
        EXPECT_TRUE(messages.errors.empty() && messages.warnings.empty()) << messages.dump();
    }
    {  // one row more meets the end-of-facsimile block
        MessageCapture messages;
        FaxHandle dec(COMPRESSION_CCITT_FAX4, 64, 4, 0, O_RDONLY);
        Bitmap out(64, 4, 0xFF);
        EXPECT_EQ(dec.decode(coded, out, 4), 1);
        ASSERT_EQ(messages.warnings.size(), 1u) << messages.dump();
        EXPECT_TRUE(messages.hasWarning(
            "fax.tif: Premature EOL at line 3 of strip 0 (got 0, expected 64)"));
        EXPECT_TRUE(out.rowIsWhite(3));
    }
    {  // no end-of-facsimile block: eight V0 rows in one byte, then nothing
        MessageCapture messages;
        FaxHandle dec(COMPRESSION_CCITT_FAX4, 100, 9, 0, O_RDONLY);
        Bitmap out(100, 9, 0xFF);
        EXPECT_EQ(dec.decode({0xFF}, out, 9), 1);
        EXPECT_TRUE(
            messages.hasWarning("fax.tif: Premature EOF at line 8 of strip 0 (x 0)", "Fax4Decode"));
        EXPECT_TRUE(messages.hasWarning(
            "fax.tif: Premature EOL at line 8 of strip 0 (got 0, expected 100)"));
        for (uint32_t y = 0; y < 9; y++)
            EXPECT_TRUE(out.rowIsWhite(y)) << y;
    }
    {  // the very first row is cut short: horizontal 10 + 5, vertical codes
        // that leave a0 at 61, then the data end on a code boundary
        MessageCapture messages;
        Bits cut;
        cut += "001"
               "00111"
               "0011"
               "0000010"
               "0000010"
               "0000010"
               "0000010";
        FaxHandle dec(COMPRESSION_CCITT_FAX4, 64, 3, 0, O_RDONLY);
        Bitmap out(64, 3);
        EXPECT_EQ(dec.decode(cut.bytes(), out, 3), -1);
        EXPECT_TRUE(messages.hasWarning("fax.tif: Premature EOF at line 0 of strip 0 (x 61)"))
            << messages.dump();
    }
}

TEST(FaxDecode, RowLongerThanTheWidthLosesItsTrailingRuns)
{
    MessageCapture messages;
    Bits stream;
    stream += kEol + "00111" + "0000100";  // white 10, black 10 in a row of 15
    FaxHandle dec(COMPRESSION_CCITT_FAX3, 15, 1, 0, O_RDONLY);
    Bitmap out(15, 1, 0xFF);
    EXPECT_EQ(dec.decode(stream.bytes(), out, 1), 1);
    EXPECT_TRUE(messages.hasWarning(
        "fax.tif: Line length mismatch at line 0 of strip 0 (got 20, expected 15)"));
    EXPECT_TRUE(out.rowIsWhite(0));
}

// RLE/W: a row ending at an odd byte whose padding byte is missing must not
// drive the input count below zero.
TEST(FaxDecode, RleWordAlignmentStopsAtTheDataEnd)
{
    FaxHandle dec(COMPRESSION_CCITT_RLEW, 1728, 1, 0, O_RDONLY);
    Bitmap out(1728, 1, 0xFF);
    EXPECT_EQ(dec.decode({0x4D, 0x9A, 0x80}, out, 1), 1);
    EXPECT_EQ(dec->rawCount, 0);
    EXPECT_TRUE(out.rowIsWhite(0));
}

// Decodes `rows` rows from `bytes` into a buffer with a guard zone behind
// it; the guard must survive whatever the data say.
int decodeGuarded(FaxHandle &dec, const std::vector<uint8_t> &bytes, uint32_t rows,
                  uint32_t rowBytes)
{
    dec.startDecode(bytes);
    std::vector<uint8_t> out(rows * rowBytes + 32, 0xEE);
    const int result = dec->decodeStrip(dec.get(), out.data(), int32_t(rows * rowBytes), 0);
    for (size_t i = rows * rowBytes; i < out.size(); i++)
        EXPECT_EQ(out[i], 0xEE) << "guard byte " << i;
    EXPECT_GE(dec->rawCount, 0);
    return result;
}

std::string repeat(const std::string &bits, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += bits;
    return s;
}

// Code streams that append runs without moving forward, walk the reference
// cursor back past its start, or pass beyond the reference row.
TEST(FaxDecode, HostileGroup4Streams)
{
    const std::string blackRow = "001"
                                 "00110101"
                                 "0000001111"
                                 "0000110111";  // H, white 0, black 64
    struct Case {
        const char *name;
        std::string bits;
        bool badCode;
    } cases[] = {
        {"empty horizontal runs",
         repeat("001"
                "00110101"
                "0000110111",
                400),
         true},
        {"vertical left backwards", blackRow + repeat("0000010", 400), true},
        {"pass codes", repeat("0001", 400), false},
        {"pass and vertical right",
         blackRow +
             repeat("0001"
                    "0000011",
                    400),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture messages;
        FaxHandle dec(COMPRESSION_CCITT_FAX4, 64, 8, 0, O_RDONLY);
        Bits stream;
        stream += c.bits;
        const int result = decodeGuarded(dec, stream.bytes(), 8, 8);
        EXPECT_TRUE(result == 1 || result == -1);
        bool bad = false;
        for (const Message &m : messages.errors)
            bad |= m.text.find("Bad code word") != std::string::npos;
        if (c.badCode) {
            EXPECT_TRUE(bad) << messages.dump();
        }
    }
}

// Every scheme against truncated, bit-flipped and random data.
TEST(FaxDecode, DamagedDataStaysInBounds)
{
    MessageCapture messages;
    std::mt19937 rng(12345);
    const Bitmap img = textImage(173, 24, 6);
    for (const Scheme &s : kSchemes) {
        SCOPED_TRACE(s.name);
        const std::vector<uint8_t> coded = encodeWith(s, img);
        for (int trial = 0; trial < 400; trial++) {
            std::vector<uint8_t> bytes = coded;
            if (trial < 100) {
                bytes.resize(rng() % (bytes.size() + 1));
            } else if (trial < 300) {
                for (int k = 1 + rng() % 8; k > 0; k--)
                    bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
            } else {
                for (uint8_t &b : bytes)
                    b = uint8_t(rng() % 4 ? rng() : 0);
            }
            FaxHandle dec(s.compression, img.width, img.rows + 2, s.options, O_RDONLY);
            configure(dec, s);
            const int result = decodeGuarded(dec, bytes, img.rows + 2, img.rowBytes);
            ASSERT_TRUE(result == 1 || result == -1) << trial;
        }
    }
}

}  // namespace

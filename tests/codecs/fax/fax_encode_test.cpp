// Fax encoding, byte-exact: the code words of known rows, make-up codes
// past 2560, V0 coding against an identical reference, EOLs with fill bits
// and tag bits in the K-factor pattern, RLE alignment, the Group 4 end of
// block, RTC, and a failing flush that must stop the encoder; the joined
// run codes and the changing elements the coders work from.
#include "fax_fixture.h"

#include "codecs/fax/fax_changes.h"
#include "codecs/fax/fax_run_codes.h"
#include "support/messages.h"

namespace {

const std::string kEol = "000000000001";
const std::string kWhite1728 = "010011011"
                               "00110101";  // make-up 1728, terminating 0

TEST(FaxEncode, AllWhiteRowOf1728)
{
    FaxHandle rle(COMPRESSION_CCITT_RLE, 1728, 1);
    EXPECT_EQ(rle.encode(Bitmap(1728, 1)), (std::vector<uint8_t>{0x4D, 0x9A, 0x80}));

    FaxHandle g3(COMPRESSION_CCITT_FAX3, 1728, 1);
    Bits want;
    want += kEol;
    want += kWhite1728;
    EXPECT_EQ(g3.encode(Bitmap(1728, 1)), want.bytes());
}

TEST(FaxEncode, RunsPast2560UseTheLargestMakeupCode)
{
    const std::string makeup2560 = "000000011111";
    struct Case {
        uint32_t width;
        bool black;
        std::string bits;
    } cases[] = {
        {2560, false, makeup2560 + "00110101"},
        {2624, false, makeup2560 + "11011" + "00110101"},
        {2623, false, makeup2560 + "00110100"},                         // 2560 + 63
        {5248, false, makeup2560 + makeup2560 + "10010" + "00110101"},  // 2560 + 2560 + 128
        {2624, true, "00110101" + makeup2560 + "0000001111" + "0000110111"},
    };
    for (const Case &c : cases) {
        FaxHandle h(COMPRESSION_CCITT_RLE, c.width, 1);
        Bits want;
        want += c.bits;
        EXPECT_EQ(bitString(h.encode(Bitmap(c.width, 1, c.black ? 0xFF : 0x00))),
                  bitString(want.bytes()))
            << c.width << (c.black ? " black" : " white");
    }
}

TEST(FaxEncode, RowEqualToItsReferenceIsAllV0)
{
    Bitmap row(64, 1);
    for (uint32_t x : {3u, 4u, 5u, 20u, 40u, 41u})
        row.set(x, 0, true);  // three black runs
    Bitmap twice(64, 2);
    std::copy(row.bits.begin(), row.bits.end(), twice.bits.begin());
    std::copy(row.bits.begin(), row.bits.end(), twice.bits.begin() + row.rowBytes);

    const std::string eofb = kEol + kEol;
    FaxHandle one(COMPRESSION_CCITT_FAX4, 64, 1), two(COMPRESSION_CCITT_FAX4, 64, 2);
    std::string first = bitString(one.encode(row));
    first = first.substr(0, first.rfind(eofb));
    std::string both = bitString(two.encode(twice));
    // six changing elements and the row end: seven V0 codes
    EXPECT_EQ(both.substr(0, first.size() + 7 + eofb.size()), first + "1111111" + eofb);
}

TEST(FaxEncode, Group4EndOfBlockAfterAByteAlignedRow)
{
    FaxHandle h(COMPRESSION_CCITT_FAX4, 100, 8);
    // each all-white row against an all-white reference is one V0 code
    EXPECT_EQ(h.encode(Bitmap(100, 8)), (std::vector<uint8_t>{0xFF, 0x00, 0x10, 0x01}));
}

// Group 3 with EOLs: fill bits put every EOL's end on a byte boundary, the
// 2-D tag bit follows, and the K factor from YResolution orders the rows.
TEST(FaxEncode, EolFillBitsTagBitsAndKFactor)
{
    struct Case {
        uint32_t options;
        float yres;
        uint16_t unit;
        std::string tags;  // coding of rows 0..5, '1' = 1-D
    } cases[] = {
        {GROUP3_OPTIONS_FILL_BITS, 0, RESOLUTION_UNIT_INCH, ""},
        {GROUP3_OPTIONS_2D_ENCODING, 200, RESOLUTION_UNIT_INCH, "100010"},
        {GROUP3_OPTIONS_2D_ENCODING | GROUP3_OPTIONS_FILL_BITS, 100, RESOLUTION_UNIT_INCH,
         "101010"},
        {GROUP3_OPTIONS_2D_ENCODING | GROUP3_OPTIONS_FILL_BITS, 78, RESOLUTION_UNIT_CENTIMETER,
         "100010"},
    };
    for (const Case &c : cases) {
        FaxHandle h(COMPRESSION_CCITT_FAX3, 1728, 6, c.options);
        TIFFSetField(h.get(), TAG_Y_RESOLUTION, double(c.yres));
        TIFFSetField(h.get(), TAG_RESOLUTION_UNIT, c.unit);
        Bits want;
        for (int row = 0; row < 6; row++) {
            if (c.options & GROUP3_OPTIONS_FILL_BITS)
                want.padTo(4);
            want += kEol;
            const bool oneD = c.tags.empty() || c.tags[row] == '1';
            if (!c.tags.empty())
                want += oneD ? "1" : "0";
            want += oneD ? kWhite1728 : "1";  // a white row against a white reference: V0
        }
        EXPECT_EQ(bitString(h.encode(Bitmap(1728, 6))), bitString(want.bytes())) << c.options;
    }
}

TEST(FaxEncode, RleWordAlignmentPadsOddRows)
{
    FaxHandle h(COMPRESSION_CCITT_RLEW, 1728, 2);
    // 17 bits round up to 3 bytes, then one zero byte to the 16-bit boundary
    EXPECT_EQ(h.encode(Bitmap(1728, 2)),
              (std::vector<uint8_t>{0x4D, 0x9A, 0x80, 0x00, 0x4D, 0x9A, 0x80, 0x00}));
}

TEST(FaxEncode, RtcOnlyWithoutTheNoRtcMode)
{
    Bits want;
    want += kEol;
    want += kWhite1728;
    want.padTo(0);
    for (int i = 0; i < 6; i++)
        want += kEol;
    want += "00000000";  // the partial byte is written even when empty

    FaxHandle classic(COMPRESSION_CCITT_FAX3, 1728, 1);
    TIFFSetField(classic.get(), TAG_FAX_MODE, FAX_MODE_CLASSIC);
    EXPECT_EQ(classic.encode(Bitmap(1728, 1), true), want.bytes());

    FaxHandle noRtc(COMPRESSION_CCITT_FAX3, 1728, 1);
    EXPECT_EQ(noRtc.encode(Bitmap(1728, 1), true).size(), 4u);

    // 2-D: 13-bit EOLs whose tag bit tells the coding of the next row
    FaxHandle twoD(COMPRESSION_CCITT_FAX3, 1728, 1, GROUP3_OPTIONS_2D_ENCODING);
    TIFFSetField(twoD.get(), TAG_FAX_MODE, FAX_MODE_CLASSIC);
    Bits want2;
    want2 += kEol + "1" + kWhite1728;
    want2.padTo(0);
    for (int i = 0; i < 6; i++)
        want2 += kEol + "0";
    EXPECT_EQ(twoD.encode(Bitmap(1728, 1), true), want2.bytes());
}

TEST(FaxEncode, OnlyWholeRowsAreEncoded)
{
    const Bitmap img = textImage(100, 2, 3);
    Bitmap first(100, 1);
    std::copy(img.bits.begin(), img.bits.begin() + img.rowBytes, first.bits.begin());
    for (uint16_t scheme : {COMPRESSION_CCITT_FAX4, COMPRESSION_CCITT_RLEW}) {
        FaxHandle one(scheme, 100, 1), partial(scheme, 100, 2);
        EXPECT_EQ(partial.encode(img, false, int32_t(img.rowBytes * 3 / 2)), one.encode(first))
            << scheme;
    }
}

// With no file behind the handle every flush fails: the encoder must stop
// at the end of its buffer and say so.
TEST(FaxEncode, FailedFlushStopsTheEncoder)
{
    MessageCapture messages;
    FaxHandle h(COMPRESSION_CCITT_FAX4, 512, 40);
    ASSERT_TRUE(h.setup(true));
    std::vector<uint8_t> out(64, 0xEE);
    h->rawData = h->rawCursor = out.data();
    h->rawDataSize = 16;
    h->rawCount = 0;
    ASSERT_EQ(h->preEncode(h.get(), 0), 1);
    Bitmap img = ditherImage(512, 40, 3);
    EXPECT_EQ(h->encodeStrip(h.get(), img.bits.data(), int32_t(img.bits.size()), 0), 0);
    EXPECT_LE(h->rawCount, 16);
    for (size_t i = 16; i < out.size(); i++)
        ASSERT_EQ(out[i], 0xEE) << i;
    EXPECT_EQ(h->postEncode(h.get()), 0);
    for (size_t i = 16; i < out.size(); i++)
        ASSERT_EQ(out[i], 0xEE) << i;
    h->rawData = h->rawCursor = nullptr;
}

}  // namespace

// The coder reads runs as joined codes: a run of 64 or more is its make-up
// code followed by its terminating code, exactly the rows the code tables
// give.
TEST(FaxEncode, JoinedRunCodesAreMakeupThenTerminating)
{
    auto bits = [](uint32_t code, int length) {
        std::string s;
        for (int i = length - 1; i >= 0; i--)
            s += ((code >> i) & 1) ? '1' : '0';
        return s;
    };
    const FaxCodeEntry *tables[2] = {TIFFFaxWhiteCodes, TIFFFaxBlackCodes};
    for (int colour = 0; colour < 2; colour++) {
        const FaxCodeEntry *rows = tables[colour];
        for (uint32_t run = 0; run < rk::kFaxJoinedRuns; run++) {
            std::string want;
            if (run >= 64) {
                const FaxCodeEntry &makeup = rows[63 + run / 64];
                ASSERT_EQ(uint32_t(makeup.runLength), run / 64 * 64);
                want += bits(makeup.code, makeup.length);
            }
            want += bits(rows[run % 64].code, rows[run % 64].length);
            const uint32_t packed = rk::kFaxRunCodes.packed[colour][run];
            ASSERT_EQ(bits(rk::faxCodeBits(packed), rk::faxCodeLength(packed)), want)
                << (colour ? "black " : "white ") << run;
        }
    }
}

// Changing elements found a word at a time against a pixel-by-pixel scan:
// every width modulo 64, sparse to dense rows, all-black rows and pad bits
// that are not pixels; the list must end in copies of the width and stay
// within width + kFaxChangeRoom entries (checked by the sanitizer build).
TEST(FaxEncode, ChangesMatchAPixelScan)
{
    std::mt19937 rng(77);
    std::vector<Bitmap> rows;
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 200; w++)
        widths.push_back(w);
    for (uint32_t w : {1727u, 2623u, 5001u})
        widths.push_back(w);
    for (uint32_t w : widths) {
        for (unsigned density : {0u, 3u, 128u, 250u, 256u}) {
            Bitmap row(w, 1);
            for (uint32_t x = 0; x < w; x++)
                row.set(x, 0, rng() % 256 < density);
            if (w % 8)
                row.bits.back() |= uint8_t(rng()) & (0xFF >> (w % 8));
            rows.push_back(row);
        }
    }
    // words whose eighth or ninth change is their last pixel
    const std::vector<std::vector<uint32_t>> lists = {
        {0, 1, 2, 3, 4, 5, 6, 63}, {0, 1, 2, 3, 4, 5, 6, 7, 63}, {1, 2, 3, 4, 5, 6, 7, 8, 63, 64}};
    for (const std::vector<uint32_t> &list : lists) {
        Bitmap row(130, 1);
        bool black = false;
        for (uint32_t x = 0, i = 0; x < row.width; x++) {
            if (i < list.size() && list[i] == x) {
                black = !black;
                i++;
            }
            row.set(x, 0, black);
        }
        rows.push_back(row);
    }
    for (const Bitmap &row : rows) {
        const uint32_t w = row.width;
        std::vector<uint32_t> want;
        for (uint32_t x = 0; x < w; x++)
            if (row.get(x, 0) != (x > 0 && row.get(x - 1, 0)))
                want.push_back(x);
        const size_t count = want.size();
        want.insert(want.end(), rk::kFaxChangeEnds, w);

        std::vector<uint32_t> out(w + rk::kFaxChangeRoom, 0xDEAD);
        ASSERT_EQ(rk::faxFindChanges(row.bits.data(), w, out.data()), count) << w;
        out.resize(want.size());
        ASSERT_EQ(out, want) << w << " with " << count << " changes";
    }
}

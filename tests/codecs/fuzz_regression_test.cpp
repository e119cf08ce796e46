// Inputs found by the fuzz targets (tests/fuzz_regressions/) that went wrong in
// the codecs, replayed through in-memory files: each must now give back
// the right samples or fail cleanly.
#include <gtest/gtest.h>

#include <vector>

#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

// Writes one strip of a bilevel image with `scheme` and reads it back.
std::vector<uint8_t> bilevelRoundTrip(uint16_t scheme, uint32_t width, std::vector<uint8_t> rows)
{
    MemStream file;
    TIFFHandle *h = file.open("w");
    EXPECT_NE(h, nullptr);
    if (h == nullptr)
        return {};
    uint32_t length = uint32_t(rows.size() / ((width + 7) / 8));
    TIFFSetField(h, TAG_IMAGE_WIDTH, width);
    TIFFSetField(h, TAG_IMAGE_LENGTH, length);
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, 1);
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_MIN_IS_WHITE);
    TIFFSetField(h, TAG_COMPRESSION, int(scheme));
    std::vector<uint8_t> copy = rows;
    EXPECT_EQ(TIFFWriteEncodedStrip(h, 0, copy.data(), int32_t(copy.size())), int32_t(copy.size()));
    TIFFClose(h);

    h = file.open("r");
    EXPECT_NE(h, nullptr);
    if (h == nullptr)
        return {};
    std::vector<uint8_t> back(rows.size());
    EXPECT_EQ(TIFFReadEncodedStrip(h, 0, back.data(), -1), int32_t(back.size()));
    TIFFClose(h);
    return back;
}

// tests/fuzz_regressions/write/rle-short-last-rows: the two 3-pixel rows 011 and
// 001 code as the bytes 1f 74.  Decoding the first row looks 13 bits ahead
// at the end of the data; the zero bits supplied there must not count as
// data when the row is byte-aligned, or the second row loses its first bits.
TEST(FuzzRegression, RleRowsEndingNearTheEndOfTheData)
{
    MessageCapture messages;
    for (uint16_t scheme : {COMPRESSION_CCITT_RLE, COMPRESSION_CCITT_RLEW}) {
        EXPECT_EQ(bilevelRoundTrip(scheme, 3, {0x60, 0x20}), (std::vector<uint8_t>{0x60, 0x20}))
            << "scheme " << scheme << "\n"
            << messages.dump();
    }
    EXPECT_TRUE(messages.warnings.empty()) << messages.dump();
}

}  // namespace

// The LZW encoder's table allocation failing: the report keeps the text of
// the older hash table on purpose, and the rows written after it fail
// without a crash.
#include <gtest/gtest.h>

#include <vector>

#include "core/fault_injection.h"
#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

/* Writes four rows with the at-th allocation of the writes failing; true
 * when that allocation was the encoder's table. */
bool writeFailingAt(uint64_t at)
{
    MemStream s;
    TIFFHandle *t = s.open("w");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TAG_IMAGE_WIDTH, 64u);
    TIFFSetField(t, TAG_IMAGE_LENGTH, 4u);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 1);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, 4u);
    EXPECT_EQ(1, TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_LZW));
    std::vector<uint8_t> row(64, 7);
    MessageCapture messages;
    rk::armAllocationFaults(at, false);
    int written = 0;
    for (uint32_t y = 0; y < 4; y++)
        written += TIFFWriteScanline(t, row.data(), y, 0) == 1;
    rk::armAllocationFaults(0, false);
    const bool table = messages.hasError("No space for LZW hash table", "LZWSetupEncode");
    if (table) {
        EXPECT_EQ(0, written) << messages.dump();
    }
    TIFFClose(t);
    return table;
}

TEST(LzwEncodeFault, NoTableIsReportedAndTheRowsFail)
{
    int reports = 0;
    for (uint64_t at = 1; at <= 8; at++)
        reports += writeFailingAt(at);
    EXPECT_EQ(1, reports);
}

}  // namespace

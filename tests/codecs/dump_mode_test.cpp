// Dump mode: decoding copies and advances the raw cursor, skipping rows is
// pointer arithmetic that never leaves the raw buffer, encoding appends to
// the raw buffer; nothing is copied when the caller's buffer is the cursor.
#include <gtest/gtest.h>

#include <vector>

#include "support/blank_handle.h"
#include "support/messages.h"

namespace {

using Bytes = std::vector<uint8_t>;
const char *const kFile = BlankHandle::kName;

struct DumpFixture {
    BlankHandle h;
    Bytes raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    DumpFixture()
    {
        TIFFInitDumpMode(h.get(), COMPRESSION_NONE);
        h.setRawInput(raw.data(), int32_t(raw.size()));
        h->scanlineSize = 4;
        h->row = 3;
    }
};

TEST(DumpMode, InitInstallsOnlyItsSlots)
{
    BlankHandle h;
    TIFFInitDumpMode(h.get(), COMPRESSION_NONE);
    EXPECT_EQ(h->decodeRow, h->decodeStrip);
    EXPECT_EQ(h->decodeRow, h->decodeTile);
    EXPECT_NE(h->decodeRow, _TIFFNoRowDecode);
    EXPECT_EQ(h->encodeRow, h->encodeStrip);
    EXPECT_EQ(h->encodeRow, h->encodeTile);
    EXPECT_NE(h->encodeRow, _TIFFNoRowEncode);
    EXPECT_NE(h->seekRow, _TIFFNoSeek);
    EXPECT_EQ(h->preEncode, _TIFFNoPreCode);
    EXPECT_EQ(h->cleanupCodec, _TIFFvoid);
}

TEST(DumpMode, DecodeCopiesAndAdvances)
{
    DumpFixture f;
    Bytes row(4);
    ASSERT_EQ(f.h->decodeRow(f.h.get(), row.data(), 4, 0), 1);
    EXPECT_EQ(row, (Bytes{1, 2, 3, 4}));
    // Decoding into the cursor itself copies nothing and still advances.
    uint8_t *cursor = f.h->rawCursor;
    ASSERT_EQ(f.h->decodeRow(f.h.get(), cursor, 4, 0), 1);
    EXPECT_EQ(f.h->rawCursor, f.raw.data() + 8);
    EXPECT_EQ(f.h->rawCount, 2);

    MessageCapture messages;
    EXPECT_EQ(f.h->decodeRow(f.h.get(), row.data(), 4, 0), 0);
    EXPECT_TRUE(messages.hasError("DumpModeDecode: Not enough data for scanline 3", kFile))
        << messages.dump();
    EXPECT_EQ(f.h->rawCount, 2);  // a failed decode consumes nothing
}

TEST(DumpMode, SeekSkipsRowsWithinTheBuffer)
{
    DumpFixture f;
    ASSERT_EQ(f.h->seekRow(f.h.get(), 2), 1);
    EXPECT_EQ(f.h->rawCursor, f.raw.data() + 8);
    EXPECT_EQ(f.h->rawCount, 2);

    // Past the end: the cursor stops at the end, the next decode fails.
    ASSERT_EQ(f.h->seekRow(f.h.get(), 0x40000000u), 1);
    EXPECT_EQ(f.h->rawCursor, f.raw.data() + f.raw.size());
    EXPECT_LT(f.h->rawCount, 0);
    Bytes row(4);
    MessageCapture messages;
    EXPECT_EQ(f.h->decodeRow(f.h.get(), row.data(), 4, 0), 0);
    EXPECT_TRUE(messages.hasError("DumpModeDecode: Not enough data for scanline 3", kFile));
}

TEST(DumpMode, SeekWhileWritingIsRefused)
{
    DumpFixture f;
    f.h.setRawOutput(f.raw.data(), int32_t(f.raw.size()));
    f.h->flags |= HF_WRITING_STARTED;
    MessageCapture messages;
    EXPECT_EQ(f.h->seekRow(f.h.get(), 1), 0);
    EXPECT_TRUE(messages.hasError("DumpModeSeek: Cannot skip rows while writing", kFile))
        << messages.dump();
    EXPECT_EQ(f.h->rawCursor, f.raw.data());
    EXPECT_EQ(f.h->rawCount, 0);
}

TEST(DumpMode, EncodeAppendsToTheRawBuffer)
{
    BlankHandle h;
    TIFFInitDumpMode(h.get(), COMPRESSION_NONE);
    Bytes raw(16, 0);
    h.setRawOutput(raw.data(), 16);
    Bytes a = {1, 2, 3}, b = {4, 5};
    ASSERT_EQ(h->encodeRow(h.get(), a.data(), 3, 0), 1);
    ASSERT_EQ(h->encodeStrip(h.get(), b.data(), 2, 0), 1);
    EXPECT_EQ(h->rawCount, 5);
    EXPECT_EQ(h->rawCursor, raw.data() + 5);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 6), (Bytes{1, 2, 3, 4, 5, 0}));
    // A client that encoded in place: the bytes are already there.
    raw[5] = 9;
    ASSERT_EQ(h->encodeRow(h.get(), h->rawCursor, 1, 0), 1);
    EXPECT_EQ(h->rawCount, 6);
    EXPECT_EQ(raw[5], 9);

    // No buffer at all fails instead of looping.
    h.setRawOutput(nullptr, 0);
    MessageCapture messages;
    EXPECT_EQ(h->encodeRow(h.get(), a.data(), 3, 0), -1);
    EXPECT_FALSE(messages.errors.empty());
}

}  // namespace

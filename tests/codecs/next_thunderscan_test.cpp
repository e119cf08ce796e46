// The NeXT and ThunderScan row decoders on hand-made strips: each code
// kind, the end of the row, the end of the input, partial last rows,
// tiles and refused layouts.
#include "support/blank_handle.h"
#include "support/mem_stream.h"
#include "support/messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/* One of the two codecs on a blank handle of 1-sample rows. */
class RowCodec {
  public:
    // The codec is initialised first and the layout filled in after. The row size comes last
    // because it is computed from the bit depth and width, so a test that later changes these
    // keeps the old scanlineSize.
    RowCodec(CodecInitMethod init, uint16_t bits, uint32_t width)
    {
        init(h_.get(), 0);
        h_->dir.bitsPerSample = bits;
        h_->dir.imageWidth = width;
        h_->scanlineSize = TIFFScanlineSize(h_.get());
    }
    TIFFHandle *operator->() const { return h_.get(); }

    /* setupDecode, then decodeStrip (or decodeTile) of count bytes; the
     * result and the bytes, with `guard` bytes of 0xA5 after them checked. */
    int decode(const Bytes &raw, int32_t count, Bytes *out, bool tile = false)
    {
        // The bytes are copied into a member because callers pass temporaries, while the handle
        // holds a pointer to them.
        raw_ = raw;
        h_.setRawInput(raw_.data(), int32_t(raw_.size()));
        // -2 keeps a refused set-up apart from the decoder's own results 0 and 1. `out` is left
        // untouched then.
        if (!h_->setupDecode(h_.get()))
            return -2;
        // Filling the whole buffer, not just the guard, also makes bytes the decoder skipped show
        // up as A5 in the caller's comparison.
        Bytes buffer(size_t(count) + 4, 0xA5);
        int result = (tile ? h_->decodeTile : h_->decodeStrip)(h_.get(), buffer.data(), count, 0);
        EXPECT_EQ(Bytes(4, 0xA5), Bytes(buffer.end() - 4, buffer.end()))
            << "written past the request";
        out->assign(buffer.begin(), buffer.end() - 4);
        return result;
    }

  private:
    BlankHandle h_;
    Bytes raw_;
};

// `raw` is the coded input and `row` the expected output, whose size is also the number of bytes
// requested. The width is in pixels, so it decides where the row ends and how much padding
// follows.
struct RowCase {
    const char *what;
    uint32_t width;
    Bytes raw;
    Bytes row;
};

void expectRows(CodecInitMethod init, uint16_t bits, const RowCase &c)
{
    MessageCapture messages;
    RowCodec codec(init, bits, c.width);
    Bytes out;
    EXPECT_EQ(1, codec.decode(c.raw, int32_t(c.row.size()), &out)) << c.what << messages.dump();
    EXPECT_EQ(c.row, out) << c.what;
}

// Here the request is one full row of the given width, and `error` is the complete message
// expected.
struct FailCase {
    const char *what;
    uint32_t width;
    Bytes raw;
    const char *error;
};

void expectFailure(CodecInitMethod init, uint16_t bits, const FailCase &c)
{
    MessageCapture messages;
    RowCodec codec(init, bits, c.width);
    Bytes out;
    // The result must be 0, not -2: the layout is accepted and it is the data that fail.
    EXPECT_EQ(0, codec.decode(c.raw, codec->scanlineSize, &out)) << c.what;
    EXPECT_TRUE(messages.hasError(c.error, BlankHandle::kName)) << c.what << "\n"
                                                                << messages.dump();
}

// ---- NeXT ----

TEST(NeXT, DecodesEachRowKind)
{
    // Code 00 is a whole literal row. Code 40 is followed by a 16-bit offset and length, here 2
    // and 3, with FF around the span. Other bytes hold a grey in the top two bits and a count
    // below: C5 03 is five pixels of 3 and three of 0, giving FF C0; 41 82 01 gives 01 10 10 00,
    // or 68. C8 asks for eight pixels in a row of five, and the surplus is dropped.
    const RowCase cases[] = {
        {"literal row", 8, hexBytes("00 AB CD"), hexBytes("AB CD")},
        {"literal span", 32, hexBytes("40 00 02 00 03 11 22 33"),
         hexBytes("FF FF 11 22 33 FF FF FF")},
        {"runs", 8, hexBytes("C5 03"), hexBytes("FF C0")},
        {"runs of each grey", 4, hexBytes("41 82 01"), hexBytes("68")},
        {"run longer than the row", 5, hexBytes("C8"), hexBytes("FF C0")},
        {"long run over whole bytes", 30, hexBytes("C1 DD"), hexBytes("FF FF FF FF FF FF FF F0")},
    };
    for (const RowCase &c : cases)
        expectRows(TIFFInitNeXT, 2, c);
}

TEST(NeXT, InputEndingInsideAnyRowKindFails)
{
    // One message serves all the cases, including the span at offset 1 with length 2, whose bytes
    // are all present but which would end at byte 3 of a 2-byte row.
    const char *error = "NeXTDecode: Not enough data for scanline 0";
    const FailCase cases[] = {
        {"no input", 8, {}, error},
        {"literal row cut short", 8, hexBytes("00 AB"), error},
        {"literal row code last", 8, hexBytes("00"), error},
        {"span header cut short", 8, hexBytes("40 00 00"), error},
        {"span code last", 8, hexBytes("40"), error},
        {"span bytes missing", 8, hexBytes("40 00 00 00 02 11"), error},
        {"span past the row", 8, hexBytes("40 00 01 00 02 11 22"), error},
        {"run row cut short", 8, hexBytes("C1"), error},
    };
    for (const FailCase &c : cases)
        expectFailure(TIFFInitNeXT, 2, c);
}

// A request ending inside a row gets that row's first bytes, no more.
TEST(NeXT, PartialLastRow)
{
    RowCodec codec(TIFFInitNeXT, 2, 20);  // 5 bytes per row
    // One row of each kind: a literal, a span of two bytes at offset 1, and runs of 5 and 15
    // pixels that fill the 20-pixel row exactly.
    const Bytes raw = hexBytes("00 01 02 03 04 05  40 00 01 00 02 AA BB  C5 0F");
    Bytes out;
    ASSERT_EQ(1, codec.decode(raw, 15, &out));
    EXPECT_EQ(hexBytes("01 02 03 04 05  FF AA BB FF FF  FF C0 00 00 00"), out);
    // Eight bytes are one row of 5 and the first 3 of the next. The span row still has to be read
    // as a full row, while the output is cut and the guard bytes stay intact.
    ASSERT_EQ(1, codec.decode(raw, 8, &out));
    EXPECT_EQ(hexBytes("01 02 03 04 05  FF AA BB"), out);
}

TEST(NeXT, TilesUseTheTileRow)
{
    // An image row would be 25 bytes, more than the literal code has input for, so the test can
    // pass only with the 2-byte tile row.
    RowCodec codec(TIFFInitNeXT, 2, 100);
    codec->flags |= HF_TILED;
    codec->dir.tileWidth = 8;
    codec->dir.tileLength = 2;
    Bytes out;
    ASSERT_EQ(1, codec.decode(hexBytes("00 12 34  C2 86"), 4, &out, true));
    // C2 86 is two pixels of grey 3 and six of grey 2: 11 11 10 10 is FA and the remaining four
    // make AA.
    EXPECT_EQ(hexBytes("12 34 FA AA"), out);
}

// ---- ThunderScan ----

TEST(ThunderScan, DecodesEachCodeKind)
{
    // The top two bits choose the code. C7 sets a pixel to 7 and 03 repeats the last pixel three
    // times. 66 is 01 10 01 10, three 2-bit deltas: skip, +1, skip, so 5 is followed by 6. BC is
    // 10 111 100, 3-bit deltas of -1 and skip, so 0 wraps to F. 8A adds 1 and then 2, giving 2, 3,
    // 5. Two pixels share a byte, high half first, and an odd row ends in a zero half.
    const RowCase cases[] = {
        {"raw then run", 4, hexBytes("C7 03"), hexBytes("77 77")},
        {"2-bit deltas with skips", 2, hexBytes("C5 66"), hexBytes("56")},
        {"3-bit delta wraps below 0", 2, hexBytes("C0 BC"), hexBytes("0F")},
        {"two 3-bit deltas", 3, hexBytes("C2 8A"), hexBytes("23 50")},
        {"run from an odd position", 4, hexBytes("C1 03"), hexBytes("11 11")},
        {"run of odd length", 3, hexBytes("C2 02"), hexBytes("22 20")},
        {"run ending the row exactly", 4, hexBytes("CA 03"), hexBytes("AA AA")},
        {"empty run at an odd position", 2, hexBytes("C9 00 C3"), hexBytes("93")},
        {"deltas beyond the row are dropped", 2, hexBytes("C1 45"), hexBytes("11")},
    };
    for (const RowCase &c : cases)
        expectRows(TIFFInitThunderScan, 4, c);
}

TEST(ThunderScan, RowsThatDoNotEndAtTheirWidthFail)
{
    // The numbers in brackets are pixels produced and pixels wanted. C1 62 gives one raw pixel and
    // a single delta of 0 between two skips, so 2; C1 05 gives 1 + 5 = 6. Surplus deltas are
    // dropped, but a run past the end is an error.
    const FailCase cases[] = {
        {"no input", 4, {}, "ThunderDecode: Not enough data at scanline 0 (0 != 4)"},
        {"input ends early", 4, hexBytes("C1 62"),
         "ThunderDecode: Not enough data at scanline 0 (2 != 4)"},
        {"run past the row", 4, hexBytes("C1 05"),
         "ThunderDecode: Too much data at scanline 0 (6 != 4)"},
    };
    for (const FailCase &c : cases)
        expectFailure(TIFFInitThunderScan, 4, c);
}

TEST(ThunderScan, PartialLastRow)
{
    RowCodec codec(TIFFInitThunderScan, 4, 6);  // 3 bytes per row
    // Each pair is a raw pixel and a run of five, exactly the six pixels of a row.
    const Bytes raw = hexBytes("C1 05  C2 05");
    Bytes out;
    ASSERT_EQ(1, codec.decode(raw, 6, &out));
    EXPECT_EQ(hexBytes("11 11 11  22 22 22"), out);
    // Four bytes take the first row and one byte of the second, whose run is still decoded to its
    // full width.
    ASSERT_EQ(1, codec.decode(raw, 4, &out));
    EXPECT_EQ(hexBytes("11 11 11  22"), out);
}

// ---- both ----

TEST(RowCodecs, RefuseOtherLayoutsAtSetUp)
{
    struct Case {
        CodecInitMethod init;
        uint16_t bits, samples;
        const char *error;
    } cases[] = {
        {TIFFInitNeXT, 1, 1,
         "NeXTDecode: Cannot decode 1-bit samples with 1 samples per pixel (needs 2-bit, 1)"},
        {TIFFInitNeXT, 2, 3,
         "NeXTDecode: Cannot decode 2-bit samples with 3 samples per pixel (needs 2-bit, 1)"},
        {TIFFInitThunderScan, 8, 1,
         "ThunderDecode: Cannot decode 8-bit samples with 1 samples per pixel (needs 4-bit, 1)"},
    };
    for (const Case &c : cases) {
        MessageCapture messages;
        RowCodec codec(c.init, c.bits, 8);
        // The constructor leaves one sample per pixel, so the count is overridden before set-up
        // looks at it.
        codec->dir.samplesPerPixel = c.samples;
        EXPECT_EQ(0, codec->setupDecode(codec.operator->()));
        EXPECT_TRUE(messages.hasError(c.error, BlankHandle::kName)) << messages.dump();
    }
}

TEST(RowCodecs, RowSizeZeroStops)
{
    struct Case {
        CodecInitMethod init;
        uint16_t bits;
        const char *error;
    } cases[] = {
        {TIFFInitNeXT, 2, "NeXTDecode: Invalid row size 0"},
        {TIFFInitThunderScan, 4, "ThunderDecode: Invalid row size 0"},
    };
    for (const Case &c : cases) {
        MessageCapture messages;
        RowCodec codec(c.init, c.bits, 8);
        // The layout itself is valid and set-up accepts it; the zero is met at decoding, hence the
        // result 0 and not -2. Rows of no bytes would make no headway through the 4 requested.
        codec->scanlineSize = 0;
        Bytes out;
        EXPECT_EQ(0, codec.decode(hexBytes("00 00"), 4, &out));
        EXPECT_TRUE(messages.hasError(c.error)) << messages.dump();
    }
}

}  // namespace

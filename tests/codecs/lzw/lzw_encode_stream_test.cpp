// LZW encoder over long strips: its bytes must be those of the plain
// algorithm, ratio clears included, however the input is split into calls
// and however often a small output buffer flushes.  The model below is a
// map dictionary, independent of the encoder's hash and output loops.
#include "codecs/lzw/lzw_harness.h"
#include "support/mem_stream.h"

namespace {

/* The whole encoding rule: clear at 4094 codes and, every 10000 input
 * bytes, when the compression ratio no longer improves. */
Bytes modelLzw(const Bytes &in)
{
    CodePacker out(false);
    std::map<std::pair<int, int>, int> dict;
    int width = 9, next = 258;
    int32_t inCount = 0, outCount = 0, checkpoint = 10000, ratio = 0;
    auto put = [&](int code) {
        out.put(uint32_t(code), width);
        outCount += width;
    };
    auto restart = [&] {
        dict.clear();
        ratio = inCount = outCount = 0;
        next = 258;
        put(256);
        width = 9;
    };
    if (!in.empty()) {
        put(256);
        int pending = in[0];
        inCount = 1;
        for (size_t i = 1; i < in.size(); i++) {
            inCount++;
            auto it = dict.find({pending, in[i]});
            if (it != dict.end()) {
                pending = it->second;
                continue;
            }
            put(pending);
            dict[{pending, in[i]}] = next++;
            pending = in[i];
            if (next == 4094) {
                restart();
            } else if (next > (1 << width) - 1) {
                width++;
            } else if (inCount >= checkpoint) {
                checkpoint = inCount + 10000;
                const int32_t r = (inCount << 8) / outCount;  // inputs stay below 8 MB
                if (r <= ratio)
                    restart();
                else
                    ratio = r;
            }
        }
        put(pending);
    }
    put(257);
    return out.finish();
}

TEST(LzwEncodeStream, MatchesTheModelForAnySplitOfTheInput)
{
    const Bytes inputs[] = {mixedBytes(400000, 1), smoothBytes(150000, 2),
                            randomBytes(120000, 3, 40)};
    for (const Bytes &in : inputs) {
        const Bytes expected = modelLzw(in);
        for (int32_t rowSize : {0, 1, 7, 4099}) {
            LzwHandle lzw;
            EXPECT_EQ(expected, lzw.encode(in, rowSize))
                << in.size() << " bytes in calls of " << rowSize;
        }
    }
}

// A 1024-byte output buffer flushes hundreds of times within the strip;
// the file receives the model's bytes all the same.
TEST(LzwEncodeStream, SmallOutputBufferFlushesTheSameBytes)
{
    const Bytes in = mixedBytes(300000, 4);
    MemStream stream;
    TIFFHandle *t = stream.open("w");
    ASSERT_NE(nullptr, t);
    TIFFSetField(t, TAG_IMAGE_WIDTH, 1000u);
    TIFFSetField(t, TAG_IMAGE_LENGTH, 300u);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, 8);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 1);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, 1);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, 300u);
    ASSERT_EQ(1, TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_LZW));
    ASSERT_EQ(1, TIFFWriteBufferSetup(t, nullptr, 1024));
    ASSERT_EQ(int32_t(in.size()),
              TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t *>(in.data()), int32_t(in.size())));
    TIFFClose(t);

    t = stream.open("r");
    ASSERT_NE(nullptr, t);
    const Bytes expected = modelLzw(in);
    Bytes raw(expected.size() + 16);
    EXPECT_EQ(int32_t(expected.size()), TIFFReadRawStrip(t, 0, raw.data(), int32_t(raw.size())));
    raw.resize(expected.size());
    EXPECT_EQ(expected, raw);
    TIFFClose(t);
}

// A handle's first strips use only a few bytes' rows of the table; the
// rows of bytes met later, in calls large and small, start empty all the
// same.
TEST(LzwEncodeStream, BytesMetLaterFindAnEmptyTable)
{
    const Bytes few = randomBytes(3000, 15, 16), all = mixedBytes(200000, 16);
    LzwHandle lzw;
    EXPECT_EQ(modelLzw(few), lzw.encode(few));
    EXPECT_EQ(modelLzw(all), lzw.encode(all, 7));
    LzwHandle fresh;
    EXPECT_EQ(modelLzw(few), fresh.encode(few, 5));
    EXPECT_EQ(modelLzw(all), fresh.encode(all));
}

}  // namespace

// Every strip starts a new table, and thousands of strips on one handle
// (which keeps its table) bring the table's stamp round again: a strip
// that meets strings of a strip as many stamps back encodes as on a fresh
// handle all the same.
TEST(LzwEncodeStream, StringsOfAnOldStripStayOutOfTheTable)
{
    const Bytes strings = randomBytes(3000, 12, 16);
    const Bytes expected = modelLzw(strings);
    const int stamps = int(0xFFFFFFFFu / lzw::kGenerationStep);
    Bytes one = {0x41};
    for (int between = stamps - 2; between <= stamps + 1; between++) {
        LzwHandle lzw;
        EXPECT_EQ(expected, lzw.encode(strings));
        for (int strip = 0; strip < between; strip++) {
            ASSERT_TRUE(lzw.beginEncode(64));
            ASSERT_EQ(1, lzw->encodeStrip(lzw.get(), one.data(), 1, 0));
            ASSERT_EQ(Bytes({0x80, 0x10, 0x60, 0x20}), lzw.endEncode());
        }
        EXPECT_EQ(expected, lzw.encode(strings)) << between << " strips between";
    }
}

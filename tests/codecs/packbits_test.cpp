// PackBits: the encoder's exact run / literal choices, row-by-row encoding
// of strips and tiles, the row-size state and its release, and a decoder
// that stays inside its input and output whatever the data say.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/blank_handle.h"
#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

using Bytes = std::vector<uint8_t>;
const char *const kFile = BlankHandle::kName;

Bytes repeat(uint8_t b, size_t n) { return Bytes(n, b); }
// Neighbouring bytes differ, also where the value wraps from 255 to 0, so the encoder finds no run
// in this data at any length.
Bytes distinct(size_t n)
{
    Bytes out(n);
    for (size_t i = 0; i < n; i++)
        out[i] = uint8_t(i);
    return out;
}
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Encodes `input` with one encodeRow call into a raw buffer large enough
// that no flush happens.
Bytes encodeRow(Bytes input)
{
    BlankHandle h;
    TIFFInitPackBits(h.get(), COMPRESSION_PACKBITS);
    Bytes raw(input.size() * 2 + 16);
    h.setRawOutput(raw.data(), int32_t(raw.size()));
    // No preEncode is needed here: a single row is coded with the count it is given, and the
    // stored row size matters for strips and tiles.
    EXPECT_EQ(h->encodeRow(h.get(), input.data(), int32_t(input.size()), 0), 1);
    // The write position and the byte count have to advance together.
    EXPECT_EQ(h->rawCursor, raw.data() + h->rawCount);
    raw.resize(size_t(h->rawCount));
    return raw;
}

// `left` and `consumed` are taken separately from the handle's count and its cursor, so the tests
// can check that the two agree.
struct Decoded {
    int result;
    Bytes out;
    int32_t left;  // rawCount afterwards
    ptrdiff_t consumed;
};

// Decodes from exactly `stream` (no slack, so an overread is caught) into a
// buffer of `room` bytes.
Decoded decode(Bytes stream, size_t room, uint32_t row = 0)
{
    BlankHandle h;
    TIFFInitPackBits(h.get(), COMPRESSION_PACKBITS);
    // The row number serves the error message, which names the scanline.
    h->row = row;
    h.setRawInput(stream.data(), int32_t(stream.size()));
    Decoded d;
    // The fill value marks bytes the decoder has not written, so a failing decode can be checked
    // for stray output.
    d.out.assign(room, 0xEE);
    d.result = h->decodeRow(h.get(), d.out.data(), int32_t(room), 0);
    d.left = h->rawCount;
    d.consumed = h->rawCursor - stream.data();
    return d;
}

TEST(PackBitsEncode, RunAndLiteralChoices)
{
    const uint8_t A = 'A', B = 'B', C = 'C', D = 'D';
    // A header n below 0x80 announces n + 1 literal bytes; above 0x80 it repeats the next byte 257
    // - n times, so 0xFE is three and 0x81 is 128, the longest run. A pair between literals costs
    // less when merged: six bytes for A B C C D against seven with a separate run. At the end of
    // the row the pair has no literal after it and stays a run, as does the pair left over from
    // 130 bytes, which follows a run.
    struct {
        const char *what;
        Bytes input, expected;
    } cases[] = {
        {"run of three", {A, A, A}, {0xFE, A}},
        {"literal of three", {A, B, C}, {0x02, A, B, C}},
        {"single byte", {A}, {0x00, A}},
        {"run of 128", repeat(B, 128), {0x81, B}},
        {"run of 129", repeat(B, 129), {0x81, B, 0x00, B}},
        {"run of 130", repeat(B, 130), {0x81, B, 0xFF, B}},
        {"two between literals merge", {A, B, C, C, D}, {0x04, A, B, C, C, D}},
        {"three between literals stay a run", {A, B, C, C, C, D}, {0x01, A, B, 0xFE, C, 0x00, D}},
        {"run then literal", {A, A, B, C}, {0xFF, A, 0x01, B, C}},
        {"run after literal at the end", {A, B, C, C}, {0x01, A, B, 0xFF, C}},
        {"long run after literal",
         cat({{A}, repeat(B, 130), {C}}),
         {0x00, A, 0x81, B, 0xFF, B, 0x00, C}},
        {"empty", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodeRow(c.input), c.expected) << c.what;
}

TEST(PackBitsEncode, LiteralLengthLimits)
{
    // 200 distinct bytes: literals of 128 and 72.
    Bytes in = distinct(200);
    Bytes out = encodeRow(in);
    // Header 0x7F stands for 128 literal bytes, the most one block can hold, and 0x47 for the
    // remaining 72.
    Bytes expected = cat(
        {{0x7F}, Bytes(in.begin(), in.begin() + 128), {0x47}, Bytes(in.begin() + 128, in.end())});
    EXPECT_EQ(out, expected);

    // A pair merges while the literal holds at most 126 bytes ...
    Bytes lit126 = distinct(126);
    out = encodeRow(cat({lit126, {0xF0, 0xF0, 0xF1}}));
    // 126 + 2 fills the block to exactly 128, so the F1 that follows needs a literal header of its
    // own.
    expected = cat({{0x7F}, lit126, {0xF0, 0xF0, 0x00, 0xF1}});
    EXPECT_EQ(out, expected);
    // ... and stays a run once it holds 127.
    Bytes lit127 = distinct(127);
    out = encodeRow(cat({lit127, {0xF0, 0xF0, 0xF1}}));
    // 127 + 2 would be 129, one more than a block holds. The literal closes at 127 (0x7E) and the
    // pair is coded as a run (0xFF).
    expected = cat({{0x7E}, lit127, {0xFF, 0xF0, 0x00, 0xF1}});
    EXPECT_EQ(out, expected);
}

TEST(PackBitsEncode, RoundTripsAndStaysCompact)
{
    // A fixed seed keeps the random inputs the same from run to run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<Bytes> inputs = {repeat(9, 1000), distinct(256), {}};
    Bytes noise(3000), mixed, alternating;
    for (uint8_t &b : noise)
        b = uint8_t(rng());
    // About one run in four may be up to 300 bytes long, which crosses the 128 limit; the others
    // have one to four bytes. With just three values, neighbouring runs often join.
    while (mixed.size() < 5000) {
        size_t len = 1 + rng() % (rng() % 4 == 0 ? 300 : 4);
        mixed.insert(mixed.end(), len, uint8_t(rng() % 3));
    }
    for (int i = 0; i < 999; i++)
        alternating.push_back(i % 2 ? 0x55 : 0xAA);
    inputs.insert(inputs.end(), {noise, mixed, alternating});
    for (const Bytes &in : inputs) {
        // For the 3000 noise bytes the bound allows 24 blocks, so 48 bytes more than the input;
        // for the empty input it allows nothing.
        Bytes enc = encodeRow(in);
        // one header per literal block, and at most one unmerged pair before it
        EXPECT_LE(enc.size(), in.size() + 2 * ((in.size() + 127) / 128));
        // The room is exactly the original size, and the checks on `left` and `consumed` show that
        // the encoder wrote nothing past the last item needed.
        Decoded d = decode(enc, in.size());
        EXPECT_EQ(d.out, in);
        EXPECT_EQ(d.left, 0);
        EXPECT_EQ(size_t(d.consumed), enc.size());
    }
}

// Sets up a two-row, 8-bit image with a raw buffer for the strip and tile encoders. preEncode is
// left to the tests, because the row size it records depends on the tile fields they may still
// change.
struct ChunkFixture {
    BlankHandle h;
    Bytes raw = Bytes(256);
    ChunkFixture(uint32_t width)
    {
        h.dir().imageWidth = width;
        h.dir().imageLength = 2;
        h.dir().bitsPerSample = 8;
        TIFFInitPackBits(h.get(), COMPRESSION_PACKBITS);
        h.setRawOutput(raw.data(), int32_t(raw.size()));
    }
    // Holds while the output fits the 256-byte buffer, so that rawCount covers everything encoded
    // since the start.
    Bytes written() const { return Bytes(raw.begin(), raw.begin() + h->rawCount); }
};

TEST(PackBitsEncode, StripsAndTilesAreEncodedRowByRow)
{
    {
        // Two rows of four: coded as one piece, the eight equal bytes would be F9 'A', but runs
        // must not cross a row, so there are two runs of four.
        ChunkFixture f(4);
        ASSERT_EQ(f.h->preEncode(f.h.get(), 0), 1);
        Bytes strip = repeat('A', 8);
        EXPECT_EQ(f.h->encodeStrip(f.h.get(), strip.data(), 8, 0), 1);
        EXPECT_EQ(f.written(), (Bytes{0xFD, 'A', 0xFD, 'A'}));
        EXPECT_EQ(f.h->postEncode(f.h.get()), 1);
        // postEncode frees the row-size state and clears the pointer.
        EXPECT_EQ(f.h->codecState, nullptr);
    }
    {
        ChunkFixture f(100);  // tiles of 2 x 2: rows of 2 bytes, not 100
        // The flag and the tile size must be in place before preEncode, which takes the row size
        // from them.
        f.h->flags |= HF_TILED;
        f.h.dir().tileWidth = f.h.dir().tileLength = 2;
        ASSERT_EQ(f.h->preEncode(f.h.get(), 0), 1);
        Bytes tile = {'A', 'A', 'A', 'B'};
        EXPECT_EQ(f.h->encodeTile(f.h.get(), tile.data(), 4, 0), 1);
        // The rows are A A and A B. Taken as one piece, the three A's would have become a single
        // run, FE 'A' 00 'B'.
        EXPECT_EQ(f.written(), (Bytes{0xFF, 'A', 0x01, 'A', 'B'}));
        // The state of a strip that never reached postEncode is freed by the
        // codec's cleanup (the leak checker watches), which restores the defaults.
        f.h->cleanupCodec(f.h.get());
        EXPECT_EQ(f.h->codecState, nullptr);
        EXPECT_EQ(f.h->decodeStrip, _TIFFNoStripDecode);
    }
}

TEST(PackBitsEncode, ZeroRowSizeFailsInsteadOfStalling)
{
    ChunkFixture f(0);  // ImageWidth 0: scanline size 0
    // preEncode accepts the zero; the error comes from the first attempt to split a strip into
    // rows of that size.
    ASSERT_EQ(f.h->preEncode(f.h.get(), 0), 1);
    Bytes strip = repeat('A', 8);
    MessageCapture messages;
    EXPECT_EQ(f.h->encodeStrip(f.h.get(), strip.data(), 8, 0), 0);
    EXPECT_TRUE(messages.hasError("PackBitsEncodeChunk: Invalid row size 0", kFile))
        << messages.dump();
    // The failure must come before any output is written.
    EXPECT_EQ(f.h->rawCount, 0);
    f.h->postEncode(f.h.get());
    // Without preEncode there is no row size either.
    messages.clear();
    // postEncode has released the state, so this call finds none. The test asks for failure with
    // some error, not for a particular wording.
    EXPECT_EQ(f.h->encodeStrip(f.h.get(), strip.data(), 8, 0), 0);
    EXPECT_FALSE(messages.errors.empty());
}

TEST(PackBitsDecode, ItemsAndOverruns)
{
    // Kept as a named string because the table stores its c_str() pointer, which must stay valid
    // while the cases run.
    const std::string discard = "PackBitsDecode: discarding 1 bytes to avoid buffer overrun";
    // `consumed` counts headers as well. The literal of three with room for two takes its header
    // and two bytes, so 3, and leaves 'c' and the next run unread. A run that is too long is
    // consumed whole, header and value. 0x80 produces nothing and is passed over.
    struct {
        const char *what;
        Bytes stream;
        size_t room;
        Bytes out;
        ptrdiff_t consumed;
        const char *warning;
    } cases[] = {
        {"no-op then run", {0x80, 0xFE, 'x'}, 3, {'x', 'x', 'x'}, 3, nullptr},
        {"run larger than room", {0xFE, 'x'}, 2, {'x', 'x'}, 2, discard.c_str()},
        {"literal larger than room leaves the rest",
         {0x02, 'a', 'b', 'c', 0xFF, 'z'},
         2,
         {'a', 'b'},
         3,
         discard.c_str()},
        {"literal then run", {0x01, 'a', 'b', 0xFF, 'z'}, 4, {'a', 'b', 'z', 'z'}, 5, nullptr},
        {"stops when the buffer is full", {0xFF, 'a', 0xFF, 'b'}, 2, {'a', 'a'}, 2, nullptr},
    };
    for (const auto &c : cases) {
        MessageCapture messages;
        Decoded d = decode(c.stream, c.room);
        // Data that overflow the buffer are still a success: the row is full and the surplus is
        // reported as a warning, not an error.
        EXPECT_EQ(d.result, 1) << c.what;
        EXPECT_EQ(d.out, c.out) << c.what;
        EXPECT_EQ(d.consumed, c.consumed) << c.what;
        EXPECT_EQ(d.left, int32_t(c.stream.size()) - c.consumed) << c.what;
        // A null warning means that no warning at all may appear, not just that none is expected
        // by name.
        if (c.warning)
            EXPECT_TRUE(messages.hasWarning(c.warning, kFile)) << c.what << messages.dump();
        else
            EXPECT_TRUE(messages.warnings.empty()) << c.what << messages.dump();
        EXPECT_TRUE(messages.errors.empty()) << c.what << messages.dump();
    }
}

TEST(PackBitsDecode, DataEndingEarlyFails)
{
    // `written` is how many bytes can be produced before the input ends. The literal announces six
    // bytes and has two, and those two are still copied.
    struct {
        const char *what;
        Bytes stream;
        size_t room;
        size_t written;
    } cases[] = {
        {"literal longer than the input", {0x05, 'a', 'b'}, 6, 2},
        {"run without its byte", {0xFF, 'a', 0xFE}, 6, 2},
        {"only a no-op", {0x80}, 4, 0},
        {"nothing at all", {}, 4, 0},
    };
    for (const auto &c : cases) {
        MessageCapture messages;
        Decoded d = decode(c.stream, c.room, 7);
        EXPECT_EQ(d.result, 0) << c.what;
        // A failed decode uses up the input, so nothing remains to be mistaken for the start of
        // another row.
        EXPECT_EQ(d.left, 0) << c.what;
        EXPECT_EQ(size_t(d.consumed), c.stream.size()) << c.what;
        // From the point where the data ran out the buffer must still hold its fill value, with no
        // zeroing or padding.
        for (size_t i = c.written; i < c.room; i++)
            EXPECT_EQ(d.out[i], 0xEE) << c.what << " byte " << i;
        EXPECT_TRUE(messages.hasError("PackBitsDecode: Not enough data for scanline 7", kFile))
            << c.what << messages.dump();
    }
}

TEST(PackBitsDecode, SuccessiveRowsContinueAndNegativeCountIsEmpty)
{
    Bytes stream = {0xFD, 'A', 0x03, 'a', 'b', 'c', 'd'};
    BlankHandle h;
    TIFFInitPackBits(h.get(), COMPRESSION_PACKBITS);
    // The input is set once for both rows; the second call has to carry on from the cursor the
    // first one left.
    h.setRawInput(stream.data(), int32_t(stream.size()));
    Bytes row(4);
    ASSERT_EQ(h->decodeRow(h.get(), row.data(), 4, 0), 1);
    EXPECT_EQ(row, repeat('A', 4));
    ASSERT_EQ(h->decodeRow(h.get(), row.data(), 4, 0), 1);
    EXPECT_EQ(row, (Bytes{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(h->rawCount, 0);

    // A negative count must be taken as no data. Treated as unsigned it would look like a huge
    // input, and the decoder would read past the stream.
    h->rawCount = -1;  // as left by open before any strip was read
    MessageCapture messages;
    EXPECT_EQ(h->decodeRow(h.get(), row.data(), 4, 0), 0);
    EXPECT_FALSE(messages.errors.empty());
}

}  // namespace

// LZW codec: exact encoder output, both decoder styles, recovery rules and
// hostile streams, driven through the codec's slots on a blank handle.
#include "codecs/lzw/lzw_harness.h"
#include "support/mem_stream.h"
#include "support/messages.h"

#include <cstring>
#include <string>

namespace {

using Code = std::pair<uint32_t, int>;

Bytes pack(std::initializer_list<Code> list, bool lsb = false)
{
    CodePacker p(lsb);
    for (auto [code, width] : list)
        p.put(code, width);
    return p.finish();
}

Bytes flatBytes(size_t n) { return Bytes(n, 0x5A); }

/* Runs of random length and value, as in line art. */
Bytes runBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n)
        b.insert(b.end(), std::min<size_t>(n - b.size(), 1 + rng() % 300), uint8_t(rng()));
    return b;
}

// ---- encoder ----

TEST(LzwEncode, ExactBytesOfSmallStrips)
{
    struct Case {
        Bytes input;
        Bytes expected;
    } cases[] = {
        {{}, hexBytes("80 80")},                           // EOI only, 9 bits
        {{0x41}, hexBytes("80 10 60 20")},                 // clear, 0x41, EOI
        {{0x41, 0x41, 0x41}, hexBytes("80 10 60 50 10")},  // clear, 65, 258, EOI
    };
    for (const Case &c : cases) {
        LzwHandle lzw;
        EXPECT_EQ(c.expected, lzw.encode(c.input)) << c.input.size() << " input bytes";
    }
}

// Before the first ratio check the output is plain LZW with a clear at 4094
// codes, so an independent dictionary encoder agrees bit for bit across
// every width change and a table-full clear.
TEST(LzwEncode, MatchesDictionaryEncoderBeforeTheFirstRatioCheck)
{
    const Bytes inputs[] = {randomBytes(9000, 1), randomBytes(9999, 2, 4), smoothBytes(9999, 3)};
    for (const Bytes &in : inputs) {
        LzwHandle lzw;
        EXPECT_EQ(referenceLzw(in).bytes, lzw.encode(in));
    }
}

TEST(LzwEncode, RowsAndStripsGiveTheSameStream)
{
    const Bytes in = smoothBytes(64 * 100, 4);
    LzwHandle a, b;
    EXPECT_EQ(a.encode(in), b.encode(in, 64));
}

// A clear forced by a falling ratio at input count N leaves the checkpoint
// at N + 10000, which the restarted input count must reach before the next
// check stores a ratio again.
TEST(LzwEncode, RatioClearKeepsTheCheckpoint)
{
    Bytes in(12000, 0);                     // first check: a very high ratio
    Bytes tail = randomBytes(60000, 5, 2);  // worse, without filling the table
    in.insert(in.end(), tail.begin(), tail.end());
    LzwHandle lzw;
    ASSERT_TRUE(lzw.beginEncode());
    LzwState *sp = lzw.state();
    int ratioClears = 0;
    int32_t checkpointAfterClear = 0;
    for (size_t i = 0; i < in.size(); i++) {
        const int32_t before = sp->inCount;
        const int32_t storedRatio = sp->ratio;
        const bool tableNearlyFull = sp->nextFreeCode == 4093;
        ASSERT_EQ(1, lzw->encodeStrip(lzw.get(), &in[i], 1, 0));
        const bool cleared = sp->inCount < before && sp->nextFreeCode == 258;
        if (cleared && !tableNearlyFull) {
            ratioClears++;
            EXPECT_EQ(before + 1 + 10000, sp->checkpoint);
            checkpointAfterClear = sp->checkpoint;
        } else if (ratioClears == 1 && sp->ratio > 0 && storedRatio == 0) {
            // the first ratio stored after the clear
            EXPECT_GE(sp->inCount, checkpointAfterClear);
            break;
        }
    }
    EXPECT_EQ(1, ratioClears);
    lzw.endEncode();
}

// Output buffers that cannot hold the codes written between two checks.
TEST(LzwEncode, RefusesTinyOutputBuffers)
{
    MessageCapture messages;
    LzwHandle lzw;
    EXPECT_FALSE(lzw.beginEncode(4));
    EXPECT_TRUE(messages.hasError("LZWPreEncode: Output buffer too small (4 bytes)"));
    EXPECT_TRUE(lzw.beginEncode(5));
}

// ---- decoder ----

TEST(LzwDecode, RoundTripsRealisticContent)
{
    const size_t n = 50000;
    const Bytes inputs[] = {smoothBytes(n, 6), randomBytes(n, 7),    flatBytes(n),
                            runBytes(n, 8),    randomBytes(n, 9, 3), Bytes(300000, 0)};
    for (const Bytes &in : inputs) {
        LzwHandle lzw;
        const Bytes encoded = lzw.encode(in);
        EXPECT_EQ(in, lzw.decode(encoded, in.size()));
    }
}

// Requests of any size, including ones ending inside long strings, give
// the bytes of one whole-strip request.
TEST(LzwDecode, PiecewiseRequestsMatchOneStripRequest)
{
    Bytes in = runBytes(20000, 10);
    const Bytes zeros(5000, 0);  // strings of about 100 bytes
    in.insert(in.end(), zeros.begin(), zeros.end());
    LzwHandle lzw;
    const Bytes encoded = lzw.encode(in);
    for (int32_t piece : {1, 7, 64, 1000}) {
        ASSERT_TRUE(lzw.start(encoded));
        Bytes out(in.size());
        for (size_t at = 0; at < out.size(); at += size_t(piece)) {
            int32_t n = int32_t(std::min<size_t>(size_t(piece), out.size() - at));
            ASSERT_EQ(1, lzw.decodeRow(out.data() + at, n)) << "piece " << piece << " at " << at;
        }
        EXPECT_EQ(in, out) << "piece " << piece;
    }
}

// 0x41 0x41 0x41 uses code 258 while it is being defined.
TEST(LzwDecode, CodeOfTheEntryBeingDefined)
{
    LzwHandle lzw;
    EXPECT_EQ(Bytes({0x41, 0x41, 0x41}), lzw.decode(hexBytes("80 10 60 50 10"), 3));
}

TEST(LzwDecode, RequestSmallerThanTheStreamStopsAtItsEnd)
{
    const Bytes in = smoothBytes(1000, 11);
    LzwHandle lzw;
    const Bytes encoded = lzw.encode(in);
    ASSERT_TRUE(lzw.start(encoded));
    Bytes out(14, 0xEE);
    ASSERT_EQ(1, lzw.decodeStrip(out.data(), 10));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, in.begin()));
    EXPECT_EQ(Bytes(4, 0xEE), Bytes(out.begin() + 10, out.end()));
}

TEST(LzwDecode, OldStyleStripsAreRecognisedAndDecoded)
{
    RefOptions old;
    old.lsbFirst = true;
    old.lateWidening = true;
    const Bytes in = randomBytes(9000, 12);  // past every width change and a clear
    const Bytes encoded = referenceLzw(in, old).bytes;
    ASSERT_EQ(0x00, encoded[0]);
    ASSERT_EQ(0x01, encoded[1] & 1);
    MessageCapture messages;
    LzwHandle lzw;
    EXPECT_EQ(in, lzw.decode(encoded, in.size()));
    EXPECT_TRUE(messages.hasWarning("Old-style LZW codes, convert file", BlankHandle::kName));
    EXPECT_EQ(lzw->decodeStrip, &LZWDecodeCompat);
    EXPECT_EQ(in, lzw.decode(encoded, in.size()));  // next strip: no second warning
    EXPECT_EQ(1u, messages.warnings.size()) << messages.dump();
}

TEST(LzwDecode, NewStyleStripsKeepTheNewDecoder)
{
    MessageCapture messages;
    LzwHandle lzw;
    EXPECT_EQ(Bytes({0x41}), lzw.decode(hexBytes("80 10 60 20"), 1));
    EXPECT_EQ(lzw->decodeStrip, &LZWDecode);
    EXPECT_EQ(LzwDecoderKind::NewStyle, lzw.state()->decoderKind);
    EXPECT_TRUE(messages.warnings.empty()) << messages.dump();
}

// The old-style test reads two bytes: a one-byte strip holding 0x00 is
// taken as new-style instead of reading past its end.
TEST(LzwDecode, OldStyleTestNeedsTwoBytes)
{
    MessageCapture messages;
    LzwHandle lzw;
    uint8_t out[1];
    ASSERT_TRUE(lzw.start(Bytes{0x00}));
    EXPECT_EQ(0, lzw.decodeStrip(out, 1));
    EXPECT_FALSE(messages.hasWarning("Old-style LZW codes, convert file"));
    EXPECT_TRUE(messages.hasWarning("LZWDecode: Strip 0 not terminated with EOI code"));
}

// New-style decoders read 10-bit codes from the 255th code after a clear;
// a writer that widens one code later produces a different stream.
TEST(LzwDecode, WidthChangesAtTheNewStylePoint)
{
    const Bytes in = randomBytes(2000, 13);
    RefOptions late;
    late.lateWidening = true;
    LzwHandle good, bad;
    MessageCapture messages;
    EXPECT_EQ(in, good.decode(referenceLzw(in).bytes, in.size()));
    EXPECT_NE(in, bad.decode(referenceLzw(in, late).bytes, in.size()));
}

// Without a clear at 4094 codes the decoder goes on at 12 bits until its
// 5119 entries are used up, then reports a corrupted table.
TEST(LzwDecode, StreamThatNeverClearsRunsOutOfTable)
{
    RefOptions noClear;
    noClear.clearWhenFull = false;
    const Bytes in = randomBytes(20000, 14);
    const RefResult ref = referenceLzw(in, noClear);
    const size_t decodable = ref.codeEnds[4861];  // first code plus 4861 definitions
    {
        LzwHandle lzw;
        EXPECT_EQ(Bytes(in.begin(), in.begin() + decodable), lzw.decode(ref.bytes, decodable));
    }
    MessageCapture messages;
    LzwHandle lzw;
    EXPECT_TRUE(lzw.decode(ref.bytes, in.size()).empty());
    EXPECT_TRUE(messages.hasError("LZWDecode: Corrupted LZW table at scanline 0"))
        << messages.dump();
}

// Without EOI: silent while the codes fill the request; the warning only
// when another code is needed, then the shortfall.
TEST(LzwDecode, MissingEoi)
{
    RefOptions noEoi;
    noEoi.eoi = false;
    const Bytes in = smoothBytes(3000, 15);
    const Bytes encoded = referenceLzw(in, noEoi).bytes;
    {
        MessageCapture messages;
        LzwHandle lzw;
        EXPECT_EQ(in, lzw.decode(encoded, in.size()));
        EXPECT_TRUE(messages.errors.empty() && messages.warnings.empty()) << messages.dump();
    }
    MessageCapture messages;
    LzwHandle lzw;
    EXPECT_TRUE(lzw.decode(encoded, in.size() + 5).empty());
    EXPECT_TRUE(messages.hasWarning("LZWDecode: Strip 0 not terminated with EOI code"));
    EXPECT_TRUE(messages.hasError("LZWDecode: Not enough data at scanline 0 (short 5 bytes)"))
        << messages.dump();
}

TEST(LzwDecode, EarlyEoiReportsTheShortfall)
{
    MessageCapture messages;
    LzwHandle lzw;
    EXPECT_TRUE(lzw.decode(hexBytes("80 10 60 20"), 4).empty());
    EXPECT_TRUE(messages.hasError("LZWDecode: Not enough data at scanline 0 (short 3 bytes)"));
}

TEST(LzwDecode, CorruptStreamsAreReported)
{
    struct Case {
        const char *what;
        Bytes raw;
        const char *error;
    } cases[] = {
        {"undefined code", pack({{256, 9}, {65, 9}, {300, 9}}),
         "LZWDecode: Wrong length of decoded string: data probably corrupted at scanline 0"},
        {"first code not a clear", pack({{65, 9}, {66, 9}}),
         "LZWDecode: Corrupted LZW table at scanline 0"},
        {"two clears", pack({{256, 9}, {256, 9}}), "LZWDecode: Corrupted LZW table at scanline 0"},
        {"old style, undefined code", pack({{256, 9}, {65, 9}, {300, 9}}, true),
         "LZWDecodeCompat: Wrong length of decoded string: data probably corrupted at scanline 0"},
        {"old style, two clears", pack({{256, 9}, {256, 9}}, true),
         "LZWDecode: Corrupted LZW table at scanline 0"},
        {"ends mid-code", hexBytes("80 10 60"),
         "LZWDecode: Not enough data at scanline 0 (short 7 bytes)"},
        {"no data", Bytes{}, "LZWDecode: Not enough data at scanline 0 (short 8 bytes)"},
    };
    for (const Case &c : cases) {
        MessageCapture messages;
        LzwHandle lzw;
        EXPECT_TRUE(lzw.decode(c.raw, 8).empty()) << c.what;
        EXPECT_TRUE(messages.hasError(c.error)) << c.what << "\n" << messages.dump();
    }
}

// The table is not wiped at a clear or a strip start: a code defined only
// before them must still be refused as undefined, in both styles.
TEST(LzwDecode, CodesFromAnEarlierTableAreUndefined)
{
    for (bool lsb : {false, true}) {
        const std::string error = std::string(lsb ? "LZWDecodeCompat" : "LZWDecode") +
            ": Wrong length of decoded string: data probably corrupted at scanline 0";
        // 258 to 260 are defined, then cleared; 260 is then used while only
        // 258 exists again.
        const Bytes afterClear = pack(
            {{256, 9}, {65, 9}, {66, 9}, {67, 9}, {68, 9}, {256, 9}, {69, 9}, {70, 9}, {260, 9}},
            lsb);
        MessageCapture messages;
        LzwHandle lzw;
        EXPECT_TRUE(lzw.decode(afterClear, 12).empty()) << lsb;
        EXPECT_TRUE(messages.hasError(error.c_str())) << messages.dump();

        // The same handle, next strip: 258 to 260 were defined by the first.
        MessageCapture again;
        const Bytes first = pack({{256, 9}, {65, 9}, {66, 9}, {67, 9}, {68, 9}, {257, 9}}, lsb);
        EXPECT_EQ(Bytes({65, 66, 67, 68}), lzw.decode(first, 4)) << lsb;
        EXPECT_TRUE(lzw.decode(pack({{256, 9}, {69, 9}, {259, 9}}, lsb), 3).empty()) << lsb;
        EXPECT_TRUE(again.hasError(error.c_str())) << again.dump();
    }
}

// A string whose chain outruns its length (an entry defined on top of an
// undefined one, reachable after a failed request) is a loop for the
// new-style decoder; the old-style decoder just copies the string.
TEST(LzwDecode, LoopInTheCodeTable)
{
    for (bool lsb : {false, true}) {
        MessageCapture messages;
        LzwHandle lzw;
        ASSERT_TRUE(lzw.start(pack({{256, 9}, {65, 9}, {300, 9}, {66, 9}, {259, 9}}, lsb)));
        uint8_t b = 0;
        EXPECT_EQ(1, lzw.decodeRow(&b, 1));
        EXPECT_EQ(0x41, b);
        EXPECT_EQ(0, lzw.decodeRow(&b, 1));  // 300 is undefined
        EXPECT_EQ(1, lzw.decodeRow(&b, 1));
        EXPECT_EQ(0x42, b);
        const int result = lzw.decodeRow(&b, 1);
        const bool loop =
            messages.hasError("LZWDecode: Bogus encoding, loop in the code table; scanline 0");
        EXPECT_EQ(lsb ? 1 : 0, result) << "old style: " << lsb;
        EXPECT_EQ(!lsb, loop) << messages.dump();
    }
}

// Hostile bytes of every kind: each decode either succeeds or fails, and
// nothing beyond the request is touched (the sanitizer build checks reads).
TEST(LzwDecode, RandomStreamsStayInBounds)
{
    std::mt19937 rng(16);
    MessageCapture messages;
    for (int round = 0; round < 400; round++) {
        Bytes raw = randomBytes(1 + rng() % 600, unsigned(round));
        if (round % 3 == 0) {
            raw[0] = 0x80;
        } else if (round % 3 == 1 && raw.size() > 1) {
            raw[0] = 0x00;
            raw[1] |= 1;
        }
        LzwHandle lzw;
        ASSERT_TRUE(lzw.start(raw));
        const int32_t piece = int32_t(1 + rng() % 300);
        Bytes out(size_t(piece) + 8, 0xC3);
        for (int call = 0; call < 6; call++) {
            const int result = lzw.decodeRow(out.data(), piece);
            EXPECT_TRUE(result == 0 || result == 1);
            ASSERT_EQ(Bytes(8, 0xC3), Bytes(out.end() - 8, out.end())) << "round " << round;
        }
    }
}

}  // namespace

// A request for a whole strip from its start goes to the span decoder, a
// scanline request of a strip of several rows to the table-driven one.
// Both must leave the same bytes (also past a failure), messages, results
// and table, since later strips on the handle may reach into stale records.
#include "codecs/lzw/lzw_harness.h"
#include "support/messages.h"

#include <cstring>
#include <string>

namespace {

struct Outcome {
    int result;
    Bytes out;
    std::string messages;
};

/* A handle whose requests of up to 256 KiB are scanline reads of a strip
 * of 256 rows, so the table-driven decoder serves them. */
void useTable(LzwHandle &lzw)
{
    lzw.layout(1024, 8, 1);
    lzw->dir.rowsPerStrip = 256;
    lzw->dir.imageLength = 256;
}

Outcome decodeWhole(LzwHandle &lzw, const Bytes &raw, size_t size)
{
    MessageCapture messages;
    Outcome o{0, Bytes(size + 32, 0xC3), {}};
    o.result = lzw.start(raw) ? lzw.decodeStrip(o.out.data(), int32_t(size)) : -1;
    o.messages = messages.dump();
    return o;
}

void expectSame(const Outcome &spans, const Outcome &table, const std::string &what)
{
    EXPECT_EQ(table.result, spans.result) << what;
    EXPECT_EQ(table.messages, spans.messages) << what;
    EXPECT_TRUE(table.out == spans.out) << what;
}

/* Damage deep inside the stream, past the first saved window of output. */
Bytes damaged(Bytes raw, int kind)
{
    const size_t at = raw.size() * 3 / 5;
    if (kind == 1)
        raw.resize(at);  // truncated: no EOI, not enough data
    else if (kind == 2)
        std::fill(raw.begin() + at, raw.begin() + at + 6, 0xFF);  // undefined codes
    else if (kind == 3)
        raw[at] ^= 0x10;  // a flipped bit
    return raw;
}

TEST(LzwWholeStrip, MatchesTheTableOnGoodAndDamagedStrips)
{
    const struct {
        const char *what;
        Bytes data;
    } inputs[] = {
        {"noise", randomBytes(100000, 1)},
        {"smooth", smoothBytes(100000, 2)},
        {"few values", randomBytes(100000, 3, 3)},
        {"long runs", mixedBytes(120000, 4)},
    };
    for (const auto &in : inputs) {
        const Bytes raw = referenceLzw(in.data).bytes;
        for (int kind = 0; kind < 4; kind++)
            for (size_t extra : {size_t(0), size_t(5)}) {
                LzwHandle spans, table;
                useTable(table);
                const Bytes bad = damaged(raw, kind);
                const size_t size = in.data.size() + extra;
                const Outcome whole = decodeWhole(spans, bad, size);
                expectSame(whole, decodeWhole(table, bad, size),
                           std::string(in.what) + " kind " + std::to_string(kind) + " +" +
                               std::to_string(extra));
                if (kind == 0 && extra == 0) {
                    const Bytes decoded(whole.out.begin(), whole.out.begin() + long(size));
                    EXPECT_TRUE(decoded == in.data) << in.what;
                }
            }
    }
}

// Records are only reset by defining them again, so a corrupt strip whose
// first code after a clear names a record beyond the table decodes from
// what earlier strips left there: the span decoder must leave the same.
TEST(LzwWholeStrip, LeavesTheRecordsTheTableLeaves)
{
    const Bytes data = mixedBytes(100000, 9);
    const Bytes raw = referenceLzw(data).bytes;
    LzwHandle spans, table;
    useTable(table);
    expectSame(decodeWhole(spans, raw, data.size()), decodeWhole(table, raw, data.size()), "good");
    const LzwCodeEntry *a = spans.state()->codeTable, *b = table.state()->codeTable;
    EXPECT_EQ(0, memcmp(a, b, sizeof(LzwCodeEntry) * (lzw::kTableSize + 1)));

    CodePacker stale(false);
    for (uint32_t code : {256u, 3000u, 65u, 258u, 1000u})
        stale.put(code, 9);
    const Bytes corrupt = stale.finish();
    expectSame(decodeWhole(spans, corrupt, 400), decodeWhole(table, corrupt, 400), "stale");
}

// A second request on the strip goes on from where the first left it.
TEST(LzwWholeStrip, FurtherRequestsContinueTheStrip)
{
    const Bytes data = smoothBytes(160000, 5);
    const Bytes raw = referenceLzw(data).bytes;
    const RefResult ref = referenceLzw(data);
    // End the first request where a code's string ends, as a strip
    // request of part of a longer stream does.
    const size_t first = ref.codeEnds[ref.codeEnds.size() / 2];
    LzwHandle lzw;
    Bytes out(data.size());
    ASSERT_TRUE(lzw.start(raw));
    ASSERT_EQ(1, lzw.decodeStrip(out.data(), int32_t(first)));
    for (size_t at = first; at < data.size(); at += 777)
        ASSERT_EQ(1,
                  lzw.decodeRow(out.data() + at, int32_t(std::min<size_t>(777, data.size() - at))));
    EXPECT_TRUE(out == data);
}

}  // namespace

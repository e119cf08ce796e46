// The decoder's whole observable behaviour pinned by digest: a corpus of
// valid, damaged and old-style streams, decoded whole and in pieces, hashes
// every result, message and output byte (also the bytes a failed request
// leaves past the decoded ones, which a reader rendering partial strips
// shows).  A faster decoder must give the same digests; on a mismatch,
// compare against the previous build case by case.
#include "codecs/lzw/lzw_harness.h"
#include "support/messages.h"

#include <string>

namespace {

class Digest {
  public:
    void add(const void *p, size_t n)
    {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n; i++)
            h_ = (h_ ^ b[i]) * 1099511628211ull;
    }
    void add(int v) { add(&v, sizeof v); }
    void add(const std::string &s) { add(s.data(), s.size()); }
    uint64_t value() const { return h_; }

  private:
    uint64_t h_ = 1469598103934665603ull;
};

Bytes corpusData(unsigned seed)
{
    std::mt19937 rng(seed);
    const size_t n = 1 + rng() % 12000;
    switch (seed % 5) {
    case 0:
        return smoothBytes(n, seed);
    case 1:
        return randomBytes(n, seed);
    case 2:
        return Bytes(n, uint8_t(rng()));  // long strings, codes of the entry being defined
    case 3:
        return randomBytes(n, seed, 2 + int(rng() % 5));
    default: {
        Bytes b = smoothBytes(n, seed);  // differenced, as the predictor leaves it
        for (size_t i = b.size(); i-- > 1;)
            b[i] = uint8_t(b[i] - b[i - 1]);
        return b;
    }
    }
}

/* Truncated, bit-flipped or partly overwritten; kind 0 leaves it whole. */
Bytes damage(Bytes b, unsigned kind, std::mt19937 &rng)
{
    if (b.empty() || kind == 0)
        return b;
    if (kind == 1) {
        b.resize(rng() % b.size());
    } else if (kind == 2) {
        for (int i = 0; i < 3; i++)
            b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
    } else {
        const size_t at = rng() % b.size();
        for (size_t i = at; i < std::min(b.size(), at + 1 + rng() % 40); i++)
            b[i] = uint8_t(rng());
    }
    return b;
}

/* Decodes a stream by requests of `piece` bytes (continuing after failures,
 * as a caller reading row by row may) into a buffer of 0xC3 bytes. */
void decodeInto(Digest &d, const Bytes &raw, size_t size, int32_t piece)
{
    MessageCapture messages;
    LzwHandle lzw;
    d.add(lzw.start(raw) ? 1 : 0);
    Bytes out(size + 8, 0xC3);
    for (size_t at = 0; at < size; at += size_t(piece))
        d.add(lzw.decodeRow(out.data() + at, int32_t(std::min(size - at, size_t(piece)))));
    d.add(out.data(), out.size());
    for (const auto *list : {&messages.errors, &messages.warnings})
        for (const Message &m : *list)
            d.add(m.module + ":" + m.text);
}

uint64_t corpusDigest(const RefOptions &style)
{
    Digest d;
    for (unsigned seed = 0; seed < 40; seed++) {
        std::mt19937 rng(seed + 1000);
        const Bytes data = corpusData(seed);
        const Bytes raw = damage(referenceLzw(data, style).bytes, seed % 4, rng);
        const int32_t pieces[] = {int32_t(data.size()), 1, 3, 4, 7, 64, 1000};
        const size_t size = data.size() + (seed % 3 == 0 ? 9 : 0);
        decodeInto(d, raw, size, pieces[seed % 7]);
        decodeInto(d, raw, size, int32_t(size));
    }
    return d.value();
}

TEST(LzwDecodeDigest, CorpusDecodesAsItAlwaysHas)
{
    RefOptions newStyle, oldStyle, noClear, noEoi, lateWidening;
    oldStyle.lsbFirst = oldStyle.lateWidening = true;
    noClear.clearWhenFull = false;
    noEoi.eoi = false;
    lateWidening.lateWidening = true;
    const struct {
        const char *what;
        RefOptions style;
        uint64_t digest;
    } cases[] = {
        {"new style", newStyle, 0x8a083d890f109a64},
        {"old style", oldStyle, 0x1b8b314184699cad},
        {"never cleared", noClear, 0x38c2294c659d1627},
        {"without EOI", noEoi, 0xea24c528b4d9de78},
        {"widening late", lateWidening, 0xd784d6251c2dee75},
    };
    for (const auto &c : cases) {
        const uint64_t digest = corpusDigest(c.style);
        EXPECT_EQ(c.digest, digest) << c.what << ": 0x" << std::hex << digest;
    }
}

}  // namespace

// The LZW encoder's bytes, pinned: each case writes a file and compares a
// digest of its strips with the one an earlier, independently structured
// encoder produced (a hash-table dictionary), so that any change to how
// strings are found keeps every code, clear, width switch and flush.
// Cases: shading with noise with and without the predictor, 16-bit samples
// in both byte orders, random bytes that fill the table fast, long strings
// from a few symbols or one, stretches that make ratio clears come and go,
// strips of 1-3 bytes, strips cut at the point where the table fills, and
// a 1024-byte output buffer that flushes mid-strip.
#include "codecs/lzw/lzw_harness.h"
#include "support/mem_stream.h"

#include <cstring>

namespace {

enum Content { Shaded, Random, FewSymbols, Constant, Mixed };

struct DigestCase {
    const char *name;
    Content content;
    uint32_t width, length;
    uint16_t bits, samples, predictor;
    uint32_t rowsPerStrip;
    const char *mode;    // "w" little-endian, "wb" big-endian
    bool scanlines;      // one write per row, else one per strip
    int32_t bufferSize;  // 0: the default output buffer
    uint32_t seed;
    uint64_t digest;  // of every strip's bytes and size, in strip order
};

/* Smooth ramps with a little noise, like the rows of a photograph. */
Bytes shaded(size_t n, uint32_t width, uint16_t bits, std::mt19937 &rng)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) {
        const size_t x = i % width, y = i / width;
        const uint32_t v = uint32_t(x * 3 + y * 2 + rng() % 7);
        b[i] = uint8_t(bits == 16 && i % 2 == 0 ? v * 37 : v / 2);
    }
    return b;
}

Bytes content(const DigestCase &c)
{
    const size_t n = size_t(c.width) * c.length * c.samples * c.bits / 8;
    std::mt19937 rng(c.seed);
    switch (c.content) {
    case Shaded:
        return shaded(n, c.width * c.samples * c.bits / 8, c.bits, rng);
    case Random:
        return randomBytes(n, c.seed);
    case FewSymbols:
        return randomBytes(n, c.seed, 3);
    case Constant:
        return Bytes(n, 0x41);
    case Mixed:
        break;
    }
    return mixedBytes(n, c.seed);
}

uint64_t fnv1a(const uint8_t *p, size_t n, uint64_t h)
{
    for (size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

/* Writes the case's file and returns the digest of its strips. */
uint64_t encodedDigest(const DigestCase &c)
{
    Bytes data = content(c);
    MemStream stream;
    TIFFHandle *t = stream.open(c.mode);
    EXPECT_NE(nullptr, t);
    if (t == nullptr)
        return 0;
    TIFFSetField(t, TAG_IMAGE_WIDTH, c.width);
    TIFFSetField(t, TAG_IMAGE_LENGTH, c.length);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, c.bits);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, c.samples);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, c.samples == 3 ? 2 : 1);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, 1);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, c.rowsPerStrip);
    EXPECT_EQ(1, TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_LZW));
    EXPECT_EQ(1, TIFFSetField(t, TAG_PREDICTOR, c.predictor));
    if (c.bufferSize > 0) {
        EXPECT_EQ(1, TIFFWriteBufferSetup(t, nullptr, c.bufferSize));
    }
    const size_t row = data.size() / c.length, strip = row * c.rowsPerStrip;
    for (uint32_t y = 0; c.scanlines && y < c.length; y++)
        EXPECT_EQ(1, TIFFWriteScanline(t, &data[y * row], y, 0));
    for (size_t at = 0, s = 0; !c.scanlines && at < data.size(); at += strip, s++) {
        const int32_t n = int32_t(std::min(strip, data.size() - at));
        EXPECT_EQ(n, TIFFWriteEncodedStrip(t, uint32_t(s), &data[at], n));
    }
    TIFFClose(t);

    t = stream.open("r");
    EXPECT_NE(nullptr, t);
    if (t == nullptr)
        return 0;
    uint64_t h = 1469598103934665603ull;
    Bytes raw(2 * strip + 64);
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); s++) {
        const int32_t n = TIFFReadRawStrip(t, s, raw.data(), int32_t(raw.size()));
        EXPECT_GT(n, 0) << "strip " << s;
        h = fnv1a(raw.data(), size_t(std::max(n, 0)), h);
        h = fnv1a(reinterpret_cast<const uint8_t *>(&n), sizeof n, h);
    }
    TIFFClose(t);
    return h;
}

// The strip lengths of the two "full" cases are those after which their
// random bytes (seeds 7 and 8, 256 and 3 symbols) have filled the table.
const DigestCase kCases[] = {
    {"shaded rgb", Shaded, 512, 64, 8, 3, 1, 16, "w", false, 0, 1, 0xae336bdc2048ac86ull},
    {"shaded rgb, predictor", Shaded, 512, 64, 8, 3, 2, 16, "w", false, 0, 1, 0xacee370553d4a3cull},
    {"shaded 16-bit, predictor", Shaded, 700, 40, 16, 1, 2, 40, "w", false, 0, 2,
     0xfd0d32c5d16ba8a1ull},
    {"shaded 16-bit big-endian, predictor, rows", Shaded, 700, 40, 16, 1, 2, 13, "wb", true, 0, 2,
     0xe4dc4f9c4416456ull},
    {"shaded 16-bit big-endian", Shaded, 700, 40, 16, 1, 1, 40, "wb", false, 0, 2,
     0x8b7fd37cf55b8521ull},
    {"random", Random, 1000, 300, 8, 1, 1, 300, "w", false, 0, 3, 0xcc4365bb0261947ull},
    {"random, rows", Random, 999, 100, 8, 1, 1, 100, "w", true, 0, 4, 0x241543d68d735850ull},
    {"three symbols", FewSymbols, 1000, 200, 8, 1, 1, 200, "w", false, 0, 5, 0xaff695328dc97b78ull},
    {"constant", Constant, 4000, 500, 8, 1, 1, 500, "w", false, 0, 0, 0x90ecf42ec60d1dc1ull},
    {"mixed", Mixed, 1000, 400, 8, 1, 1, 400, "w", false, 0, 6, 0xfc80c701e7cbe1d4ull},
    {"mixed, 1024-byte buffer, rows", Mixed, 1000, 400, 8, 1, 2, 400, "w", true, 1024, 6,
     0x9dd38e7442207920ull},
    {"one byte per strip", Random, 1, 3, 8, 1, 1, 1, "w", false, 0, 9, 0xbd5ad34e6a08d126ull},
    {"two bytes per strip", Random, 2, 3, 8, 1, 2, 1, "w", false, 0, 10, 0xa990ab781f87f02eull},
    {"three bytes per strip", Random, 1, 3, 8, 3, 1, 1, "w", false, 0, 11, 0x5d9faf36a52a3f10ull},
    {"random, table one code short of full", Random, 3930, 1, 8, 1, 1, 1, "w", false, 0, 7,
     0x4f397a5e4be5536dull},
    {"random, table full at the strip end", Random, 3931, 1, 8, 1, 1, 1, "w", false, 0, 7,
     0x8cfa8b0066187dabull},
    {"random, table full a byte before the end", Random, 3932, 1, 8, 1, 1, 1, "w", false, 0, 7,
     0x9669602b94ba5791ull},
    {"three symbols, table full at the strip end", FewSymbols, 22864, 1, 8, 1, 1, 1, "w", false, 0,
     8, 0xce3b5ae770154742ull},
};

TEST(LzwEncodeDigest, StripsKeepTheirBytes)
{
    for (const DigestCase &c : kCases)
        EXPECT_EQ(c.digest, encodedDigest(c)) << c.name << std::hex << " 0x" << encodedDigest(c);
}

}  // namespace

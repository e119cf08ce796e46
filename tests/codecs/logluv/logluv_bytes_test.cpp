// The OrloLog codecs' output pinned by digest: the file written for every
// scheme, photometric, data format and encode mode, from hostile (any bit
// pattern) and smooth input, and what reading it back gives in every data
// format.  The digests are those of the codecs' first, untuned
// implementation, so any change to an encoded byte or decoded value shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

// Inputs and expected digests for one pinned file. writeCase builds the file from the first five
// members, `file` is the digest of its bytes after closing, and `decoded` covers what readBack
// gets out of it. The table fills this struct by position, so members and columns must keep the
// same order.
struct Case {
    int scheme, photometric, format, encode, kind;
    uint64_t file, decoded;
};

// Nine rows in strips of four make strips of 4, 4 and 1 rows, so a short last strip is covered
// too. A row of 67 pixels holds thirteen runs of five and a tail of two.
constexpr uint32_t kWidth = 67, kHeight = 9, kRowsPerStrip = 4;

// Xors in each byte, then multiplies. Passing an earlier result as h chains several buffers into
// one digest; with n of 0, h comes back unchanged and p is not read. A change to either constant
// would invalidate every digest in the table.
uint64_t fnv(const void *p, size_t n, uint64_t h = 1469598103934665603ull)
{
    for (size_t i = 0; i < n; i++)
        h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
    return h;
}

// Xorshift generator with a fixed start, so each case that begins with a fresh Random sees the
// same input. The state must never be zero, because shifts and xors would then keep it at zero.
struct Random {
    uint64_t state = 88172645463325252ull;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
};

/* Sample c of pixel (x, y): kind 0 any bit pattern (NaN, infinities,
 * denormals, negatives), kind 1 a smooth HDR scene with runs. */
void fillRow(const Case &k, uint32_t y, Random &r, std::vector<uint8_t> &row)
{
    // Raw input is one packed 32-bit word per pixel whatever the photometric; otherwise LogL has
    // one sample and LogLuv three.
    const int samples = k.format == ORLO_LOG_DATA_FMT_RAW ? 1
        : k.photometric == PHOTOMETRIC_LOGL               ? 1
                                                          : 3;
    const size_t width = k.format == ORLO_LOG_DATA_FMT_16BIT ? 2 : 4;
    row.assign(size_t(kWidth) * samples * width, 0);
    for (uint32_t x = 0; x < kWidth; x++) {
        const uint32_t step = x / 5;  // runs of five
        // Luminance rises from 1e-4 at step 0 to about 10^3.76 at step 13 (520/67 decades higher),
        // and each row is a little brighter than the one above.
        const double Y = std::pow(10.0, -4.0 + 8.0 * step * 5 / kWidth) * (1 + 0.1 * y);
        const double tint[3] = {0.6 + 0.1 * y, 1, 1.4 - 0.1 * y};
        for (int c = 0; c < samples; c++) {
            uint8_t *at = &row[(size_t(x) * samples + c) * width];
            // Drawn for every sample, but only kind 0 keeps it; the kind 1 branches below
            // overwrite it.
            uint32_t bits = r.next();
            if (k.format == ORLO_LOG_DATA_FMT_FLOAT && k.kind == 1) {
                // A single-sample row takes the middle tint, which is 1, so it stores Y itself.
                float f = float(Y * tint[samples == 1 ? 1 : c]);
                memcpy(&bits, &f, 4);
            } else if (k.format == ORLO_LOG_DATA_FMT_16BIT && k.kind == 1) {
                const uint32_t luv48[3] = {12000 + 60 * step, 6900 + 40 * y, 15500 - 40 * y};
                bits = luv48[samples == 1 ? 0 : c];
            } else if (k.format == ORLO_LOG_DATA_FMT_RAW && k.kind == 1) {
                // Luminance code in the upper half, then one byte for each chroma index. Row 0,
                // step 0 packs 12000, 86 and 194 as 0x2EE056C2; 86 + y reaches only 94, so it
                // stays within its byte.
                bits = (12000 + 60 * step) << 16 | (86 + y) << 8 | 194;
            }
            memcpy(at, &bits, width);
        }
    }
}

// Writes all rows of one case and closes the file, which must happen before its bytes are
// digested. The asserts leave only this helper, so after a failure the caller goes on and compares
// the digest of an incomplete file.
void writeCase(const Case &k, MemStream &ms)
{
    TIFFHandle *t = ms.open("w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TAG_IMAGE_WIDTH, kWidth);
    TIFFSetField(t, TAG_IMAGE_LENGTH, kHeight);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, k.photometric == PHOTOMETRIC_LOGL ? 1 : 3);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, k.photometric);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(t, TAG_COMPRESSION, k.scheme);
    TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, k.format);
    TIFFSetField(t, TAG_ORLO_LOG_ENCODE, k.encode);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, kRowsPerStrip);
    Random r;
    // Seeded again for every case, so a dithered result does not depend on which cases ran before
    // it.
    std::srand(7);  // dithering draws from rand
    std::vector<uint8_t> row;
    for (uint32_t y = 0; y < kHeight; y++) {
        fillRow(k, y, r, row);
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1) << y;
    }
    TIFFClose(t);
}

/* Every strip read back in every data format, with the read results and
 * the messages. */
uint64_t readBack(MemStream &ms)
{
    // Captures from before the first open, so messages from all four passes enter the digest at
    // the end.
    MessageCapture mc;
    uint64_t h = fnv(nullptr, 0);
    for (int format : {ORLO_LOG_DATA_FMT_FLOAT, ORLO_LOG_DATA_FMT_16BIT, ORLO_LOG_DATA_FMT_RAW,
                       ORLO_LOG_DATA_FMT_8BIT}) {
        TIFFHandle *t = ms.open("r");
        if (!t)
            return 0;
        TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, format);
        // Twelve bytes a pixel hold three floats, the widest form requested here, so one buffer
        // serves every format.
        std::vector<uint8_t> strip(size_t(kWidth) * kRowsPerStrip * 12);
        for (uint32_t s = 0; s < TIFFNumberOfStrips(t); s++) {
            // The whole buffer is digested, including what the decoder leaves alone. The known
            // filler keeps those bytes stable and makes a write past the strip's own data show up.
            std::fill(strip.begin(), strip.end(), 0xa5);
            int32_t n = TIFFReadEncodedStrip(t, s, strip.data(), -1);
            // The return value is digested as well, so a read that starts to fail, or returns
            // another length, changes the result.
            h = fnv(&n, sizeof n, h);
            h = fnv(strip.data(), strip.size(), h);
        }
        TIFFClose(t);
    }
    std::string messages = mc.dump();
    return fnv(messages.data(), messages.size(), h);
}

// Forty cases: each scheme has twelve LogLuv rows and eight LogL rows, the latter without raw
// input. Some digests repeat by nature: raw input gives the same file in both encode modes, and
// LogL decodes alike under both schemes although the files differ.
TEST(LogLuvBytes, EncodedFilesAndDecodedSamplesAreUnchanged)
{
    // scheme, photometric, data format, encode mode, input kind, digests
    const Case cases[] = {
        {34676, 32845, 0, 0, 0, 0xf0b34875a0773367ull, 0x35e32d2499da62f6ull},
        {34676, 32845, 0, 0, 1, 0x5fb46cf831d9e6c8ull, 0xdd60901a631643c4ull},
        {34676, 32845, 0, 1, 0, 0x8d98c11fc9486d55ull, 0x9a57494ecde11f3ull},
        {34676, 32845, 0, 1, 1, 0xf726b673bbe47f86ull, 0xb4e5280aceb83906ull},
        {34676, 32845, 1, 0, 0, 0x95aacd3257492678ull, 0x3ec349368767a756ull},
        {34676, 32845, 1, 0, 1, 0x92be3e48c96b8a7full, 0x826201ec9de90651ull},
        {34676, 32845, 1, 1, 0, 0x7ad965c89b10f17full, 0x2585ab11bdcd09f7ull},
        {34676, 32845, 1, 1, 1, 0xae089aa3b7cd2a68ull, 0x7213946ba3758913ull},
        {34676, 32845, 2, 0, 0, 0xc3c914c81f5e9dfeull, 0xf3014ada8d3a738cull},
        {34676, 32845, 2, 0, 1, 0x81b7b8c406f34942ull, 0xcee1043bb66bd6b2ull},
        {34676, 32845, 2, 1, 0, 0xc3c914c81f5e9dfeull, 0xf3014ada8d3a738cull},
        {34676, 32845, 2, 1, 1, 0x81b7b8c406f34942ull, 0xcee1043bb66bd6b2ull},
        {34676, 32844, 0, 0, 0, 0x27cb9fcdc8b5d808ull, 0xa6e73bdc66b3f2f5ull},
        {34676, 32844, 0, 0, 1, 0xed64e6cdf4fc8440ull, 0x9d1abd37b6fde07ull},
        {34676, 32844, 0, 1, 0, 0xff97d6aef39b2760ull, 0xba7899cd550db7bfull},
        {34676, 32844, 0, 1, 1, 0xe33462c87f3c19d0ull, 0xffd7fb6c001aa899ull},
        {34676, 32844, 1, 0, 0, 0xdc677bf07472f0dull, 0x7d340ca18bbc8209ull},
        {34676, 32844, 1, 0, 1, 0x708b67ebe206491aull, 0x2d9f80ff7ab0b5f9ull},
        {34676, 32844, 1, 1, 0, 0xdc677bf07472f0dull, 0x7d340ca18bbc8209ull},
        {34676, 32844, 1, 1, 1, 0x708b67ebe206491aull, 0x2d9f80ff7ab0b5f9ull},
        {34677, 32845, 0, 0, 0, 0xccd02339d95b22aeull, 0x76e8f13693f597afull},
        {34677, 32845, 0, 0, 1, 0xe96e78a31d3b3752ull, 0x4633a35d20de9a50ull},
        {34677, 32845, 0, 1, 0, 0xcc0534bebec31298ull, 0xd7bbf2b96e2c30ccull},
        {34677, 32845, 0, 1, 1, 0xf3fcac22156d9bf1ull, 0x25f1c63db6b3142bull},
        {34677, 32845, 1, 0, 0, 0x8b087cf1c0c915c5ull, 0xdde904f8f1cbbbc1ull},
        {34677, 32845, 1, 0, 1, 0xa353189db11f0641ull, 0x84c89fd51cacb3f9ull},
        {34677, 32845, 1, 1, 0, 0x9ec3ceabfbe2d0a3ull, 0xef1193225d275680ull},
        {34677, 32845, 1, 1, 1, 0xea30d5cf5dd7fe3cull, 0x744b702c8000e2f8ull},
        {34677, 32845, 2, 0, 0, 0x742fe14a698bd917ull, 0xb7fca40c8f76513aull},
        {34677, 32845, 2, 0, 1, 0x5e25e3bf6a8c7aa9ull, 0xf6e748fbf092d708ull},
        {34677, 32845, 2, 1, 0, 0x742fe14a698bd917ull, 0xb7fca40c8f76513aull},
        {34677, 32845, 2, 1, 1, 0x5e25e3bf6a8c7aa9ull, 0xf6e748fbf092d708ull},
        {34677, 32844, 0, 0, 0, 0xff28b8bfe6ebbd89ull, 0xa6e73bdc66b3f2f5ull},
        {34677, 32844, 0, 0, 1, 0xfe921b871fd93bd1ull, 0x9d1abd37b6fde07ull},
        {34677, 32844, 0, 1, 0, 0x2d9b87cbb2e36c21ull, 0xba7899cd550db7bfull},
        {34677, 32844, 0, 1, 1, 0x20d50f942b5a3e5dull, 0xffd7fb6c001aa899ull},
        {34677, 32844, 1, 0, 0, 0x3b3f911716062e6cull, 0x7d340ca18bbc8209ull},
        {34677, 32844, 1, 0, 1, 0xb42bd465bb2de28bull, 0x2d9f80ff7ab0b5f9ull},
        {34677, 32844, 1, 1, 0, 0x3b3f911716062e6cull, 0x7d340ca18bbc8209ull},
        {34677, 32844, 1, 1, 1, 0xb42bd465bb2de28bull, 0x2d9f80ff7ab0b5f9ull},
    };
    for (const Case &k : cases) {
        MemStream ms;
        writeCase(k, ms);
        uint64_t file = fnv(ms.bytes.data(), ms.bytes.size()), decoded = readBack(ms);
        // Both digests are tested in one expectation, and a failure prints the case as a complete
        // table row with the values just computed.
        EXPECT_TRUE(file == k.file && decoded == k.decoded)
            << std::hex << "{" << std::dec << k.scheme << ", " << k.photometric << ", " << k.format
            << ", " << k.encode << ", " << k.kind << std::hex << ", 0x" << file << "ull, 0x"
            << decoded << "ull},";
    }
}

}  // namespace

// Fax decoding pinned bit for bit: for each scheme, varied images (long and
// short runs, widths off the word sizes) and damaged copies of their streams
// (cut short, bits flipped, bytes garbled, both fill orders) are decoded,
// and the decoded bytes, the results and every message are folded into one
// digest per scheme.  The digests were taken from the decoder before its
// fast paths existed: any change of samples, row recovery or messages on
// valid or damaged data shows here.
#include "fax_fixture.h"

#include "support/messages.h"

namespace {

struct Digest {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    void add(const void *data, size_t n)
    {
        const uint8_t *p = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < n; i++)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    void add(const std::string &s) { add(s.data(), s.size()); }
    void add(int v) { add(&v, sizeof v); }
};

struct PinnedScheme {
    const char *name;
    uint16_t compression;
    uint32_t options;
    int faxMode;  // -1: the scheme's default
    bool close;   // with what closeCodec adds (RTC)
    uint64_t digest;
};

const PinnedScheme kPinned[] = {
    {"RLE", COMPRESSION_CCITT_RLE, 0, -1, false, 0x570bbeba675a5d7eull},
    {"RLE/W", COMPRESSION_CCITT_RLEW, 0, -1, false, 0x7ef118269c15f0b4ull},
    {"G3 1-D", COMPRESSION_CCITT_FAX3, 0, -1, false, 0xfd4c00a46259bdb0ull},
    {"G3 1-D fill RTC", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_FILL_BITS, FAX_MODE_CLASSIC, true,
     0x98e0b37fd0e0cb93ull},
    {"G3 2-D", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING, -1, false,
     0x1b1781a66f80284bull},
    {"G3 2-D fill RTC", COMPRESSION_CCITT_FAX3,
     GROUP3_OPTIONS_2D_ENCODING | GROUP3_OPTIONS_FILL_BITS, FAX_MODE_CLASSIC, true,
     0xf7f641d21b95796aull},
    {"G4", COMPRESSION_CCITT_FAX4, 0, -1, false, 0xefcfb0548adad9c3ull},
};

std::vector<Bitmap> pinnedImages()
{
    std::vector<Bitmap> images = {textImage(1728, 30, 21), textImage(203, 40, 22),
                                  ditherImage(65, 12, 23), ditherImage(1, 6, 24),
                                  alternatingImage(63, 5), longRunImage(5999, 3),
                                  Bitmap(129, 3, 0xFF)};
    for (Bitmap &img : images)
        img.clearPadding();
    return images;
}

// The stream as it is, then cut, flipped, garbled and half-random copies.
std::vector<uint8_t> damaged(const std::vector<uint8_t> &coded, int variant, std::mt19937 &rng)
{
    std::vector<uint8_t> b = coded;
    if (b.empty() || variant == 0)
        return b;
    switch (variant % 4) {
    case 1:
        b.resize(rng() % b.size());
        break;
    case 2:
        for (int k = 1 + int(rng() % 6); k > 0; k--)
            b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
        break;
    case 3:
        for (size_t at = rng() % b.size(), n = 1 + rng() % 12; n > 0 && at < b.size(); n--)
            b[at++] = uint8_t(rng());
        break;
    default:
        for (uint8_t &c : b)
            c = uint8_t(rng() % 3 ? rng() : 0);
    }
    return b;
}

TEST(FaxDecodeDigest, SamplesAndMessagesMatchThePinnedDecoder)
{
    for (const PinnedScheme &s : kPinned) {
        Digest d;
        std::mt19937 rng(2024);
        MessageCapture messages;
        for (const Bitmap &img : pinnedImages()) {
            FaxHandle enc(s.compression, img.width, img.rows, s.options);
            if (s.faxMode >= 0) {
                TIFFSetField(enc.get(), TAG_FAX_MODE, s.faxMode);
            }
            TIFFSetField(enc.get(), TAG_Y_RESOLUTION, 200.0);
            const std::vector<uint8_t> coded = enc.encode(img, s.close);
            for (int variant = 0; variant < 13; variant++) {
                const bool lsb = variant % 3 == 2;
                std::vector<uint8_t> bytes = damaged(coded, variant, rng);
                FaxHandle dec(s.compression, img.width, img.rows + 2, s.options, O_RDONLY);
                if (s.faxMode >= 0) {
                    TIFFSetField(dec.get(), TAG_FAX_MODE, s.faxMode);
                }
                if (lsb) {
                    TIFFSetField(dec.get(), TAG_FILL_ORDER, FILL_ORDER_LSB2MSB);
                    bytes = reversedBytes(bytes);
                }
                Bitmap out(img.width, img.rows + 2, 0xA5);
                d.add(dec.decode(bytes, out, out.rows));
                d.add(out.bits.data(), out.bits.size());
                if (variant % 4 == 0) {  // row by row, continuing in the strip
                    dec.startDecode(bytes);
                    for (uint32_t y = 0; y < out.rows; y++)
                        d.add(dec->decodeRow(dec.get(), out.bits.data() + y * out.rowBytes,
                                             int32_t(out.rowBytes), 0));
                    d.add(out.bits.data(), out.bits.size());
                }
            }
        }
        for (const Message &m : messages.errors)
            d.add("E " + m.module + ": " + m.text);
        for (const Message &m : messages.warnings)
            d.add("W " + m.module + ": " + m.text);
        EXPECT_EQ(d.h, s.digest) << s.name << ": 0x" << std::hex << d.h;
    }
}

}  // namespace

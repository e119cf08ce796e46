// The fax encoder's streams are pinned: every scheme, on varied images
// (text, dither noise, checkerboard, long runs, every width modulo 64,
// one-row and one-pixel-wide images), must write exactly the bytes it
// wrote when the checksums below were recorded.  So must whole files
// written through the public write path, with every Group3Options bit, the
// FaxMode variants, both fill orders, strips of a few rows, scanline and
// strip writes, and raw buffers so small that they fill and flush in the
// middle of a row.  Faster row coders may change how the runs are found,
// never which codes come out.
#include "fax_fixture.h"

#include "support/mem_stream.h"

namespace {

uint64_t fnv1a(uint64_t h, const std::vector<uint8_t> &bytes)
{
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

struct Scheme {
    const char *name;
    uint16_t compression;
    uint32_t options;
    double yResolution; /* 300 dpi gives K = 4 for Group 3 2-D */
};

const Scheme kSchemes[] = {
    {"rle", COMPRESSION_CCITT_RLE, 0, 0},
    {"rlew", COMPRESSION_CCITT_RLEW, 0, 0},
    {"g3-1d", COMPRESSION_CCITT_FAX3, 0, 0},
    {"g3-2d-k2", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING, 0},
    {"g3-2d-k4-fill", COMPRESSION_CCITT_FAX3, GROUP3_OPTIONS_2D_ENCODING | GROUP3_OPTIONS_FILL_BITS,
     300},
    {"g4", COMPRESSION_CCITT_FAX4, 0, 0},
};

std::vector<uint8_t> encodeWith(const Scheme &s, const Bitmap &img)
{
    FaxHandle h(s.compression, img.width, img.rows, s.options);
    if (s.yResolution > 0) {
        EXPECT_TRUE(TIFFSetField(h.get(), TAG_Y_RESOLUTION, s.yResolution));
    }
    return h.encode(img, true);
}

/* Random noise with a density that changes by row, from sparse to dense. */
Bitmap noiseImage(uint32_t w, uint32_t r, unsigned seed)
{
    Bitmap img(w, r);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < r; y++) {
        const unsigned density = 1 + (y * 37) % 255;
        for (uint32_t x = 0; x < w; x++)
            img.set(x, y, rng() % 256 < density);
    }
    return img;
}

/* The images of one checksum, by name. */
std::vector<Bitmap> imageSet(const std::string &name)
{
    if (name == "text")
        return {textImage(1728, 300, 7), textImage(2480, 64, 8)};
    if (name == "noise")
        return {noiseImage(997, 60, 3), ditherImage(512, 40, 4)};
    if (name == "checker")
        return {alternatingImage(333, 9)};
    if (name == "long-runs")
        return {longRunImage(6000, 6), Bitmap(2623, 3, 0xFF)};
    if (name == "one-row")
        return {noiseImage(1728, 1, 5), textImage(300, 1, 6)};
    if (name == "tall")
        return {noiseImage(1, 400, 9), noiseImage(3, 300, 10)};
    std::vector<Bitmap> widths; /* every width modulo 64, in one and two words and more */
    for (uint32_t w = 1; w <= 200; w++)
        widths.push_back(w % 3 ? noiseImage(w, 4, w) : textImage(w, 4, w));
    return widths;
}

// Recorded from the encoder as it was before its row coders were rewritten.
struct Pinned {
    const char *scheme;
    const char *images;
    uint64_t checksum;
};

const Pinned kPinned[] = {
    {"rle", "text", 0xD3439763B6A15F78ull},
    {"rle", "noise", 0xF98ADEAABB05B22Cull},
    {"rle", "checker", 0xA332B491015857F5ull},
    {"rle", "long-runs", 0xCEF244EF0C13968Cull},
    {"rle", "one-row", 0x1ED3452E9EAA04B8ull},
    {"rle", "tall", 0x3CA48DB70378AD41ull},
    {"rle", "widths", 0xE301270C3ACA6C40ull},
    {"rlew", "text", 0x7ABBDA4455322EA4ull},
    {"rlew", "noise", 0x8E17F1857BC238AEull},
    {"rlew", "checker", 0x6B014555A3969C0Dull},
    {"rlew", "long-runs", 0xBAECB572BDDB3FD4ull},
    {"rlew", "one-row", 0x0B65D0B4501721B0ull},
    {"rlew", "tall", 0x2BC037A036BC4143ull},
    {"rlew", "widths", 0x1730C4F7335CB2B6ull},
    {"g3-1d", "text", 0x74A1E9BFB4B0D248ull},
    {"g3-1d", "noise", 0xF9130CC8193DF36Aull},
    {"g3-1d", "checker", 0x78B55991C26B8271ull},
    {"g3-1d", "long-runs", 0xC8925D4756DA2402ull},
    {"g3-1d", "one-row", 0xAC46A5EE1E53E626ull},
    {"g3-1d", "tall", 0xA5E88E0B33B7239Cull},
    {"g3-1d", "widths", 0x8965DF05F69BE9B3ull},
    {"g3-2d-k2", "text", 0x50D2B211635D4958ull},
    {"g3-2d-k2", "noise", 0x0F2EDBB61CFAD707ull},
    {"g3-2d-k2", "checker", 0xEB28615CDF4DEF88ull},
    {"g3-2d-k2", "long-runs", 0xD30769F006BE3EB2ull},
    {"g3-2d-k2", "one-row", 0x2280F47985B8910Cull},
    {"g3-2d-k2", "tall", 0x4946DEA4A4E0D4B7ull},
    {"g3-2d-k2", "widths", 0x2A11528AFCABF896ull},
    {"g3-2d-k4-fill", "text", 0x14539D1A36014FD7ull},
    {"g3-2d-k4-fill", "noise", 0x6F47A30D3EF8E6C4ull},
    {"g3-2d-k4-fill", "checker", 0xF070FE9554687979ull},
    {"g3-2d-k4-fill", "long-runs", 0xBA2415B444E15EA1ull},
    {"g3-2d-k4-fill", "one-row", 0xE701CBA2240282F6ull},
    {"g3-2d-k4-fill", "tall", 0x16129390858B6FBDull},
    {"g3-2d-k4-fill", "widths", 0xA655260BD58CFF37ull},
    {"g4", "text", 0x923FE27AB156633Aull},
    {"g4", "noise", 0xF3DCB6189C5327A1ull},
    {"g4", "checker", 0xF8587E68B91DB00Dull},
    {"g4", "long-runs", 0x025948303E1563D5ull},
    {"g4", "one-row", 0xB699B69BF534FF33ull},
    {"g4", "tall", 0x345C704A7A86FA30ull},
    {"g4", "widths", 0x887E760FFD7A8EC8ull},
};

TEST(FaxStream, EncoderOutputIsPinned)
{
    for (const Pinned &p : kPinned) {
        const Scheme *scheme = nullptr;
        for (const Scheme &s : kSchemes)
            if (std::string(s.name) == p.scheme)
                scheme = &s;
        ASSERT_NE(nullptr, scheme) << p.scheme;
        uint64_t h = kFnvStart;
        for (const Bitmap &img : imageSet(p.images))
            h = fnv1a(h, encodeWith(*scheme, img));
        EXPECT_EQ(p.checksum, h) << p.scheme << " on " << p.images;
    }
}

// Rows of random runs, short or long, some rows all white or all black,
// with the pad bits after the width set at random (they are not pixels).
Bitmap mixedImage(uint32_t w, uint32_t r, unsigned seed, uint32_t longestRun)
{
    Bitmap img(w, r);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < r; y++) {
        const unsigned kind = rng() % 8;
        bool black = kind == 1;
        for (uint32_t x = 0; x < w;) {
            const uint32_t run = kind <= 1 ? w : 1 + rng() % longestRun;
            for (uint32_t k = 0; k < run && x < w; k++, x++)
                img.set(x, y, black);
            black = !black;
        }
        if (w % 8)
            img.bits[y * img.rowBytes + img.rowBytes - 1] |= uint8_t(rng()) & (0xFF >> (w % 8));
    }
    return img;
}

struct WriteCase {
    const char *name;
    uint16_t compression;
    uint32_t options;
    int faxMode;  // -1: the scheme's default
    uint16_t fillOrder;
    uint32_t rowsPerStrip;
    bool scanlines;      // else one encoded strip at a time
    int32_t bufferSize;  // 0: the default raw buffer
    int image;           // index into images()
    uint64_t checksum;
};

const std::vector<Bitmap> &images()
{
    static const std::vector<Bitmap> all = {
        textImage(1728, 40, 11),        // 0: text, K-factor sized
        mixedImage(1001, 30, 12, 40),   // 1: short runs, odd width
        mixedImage(9001, 8, 13, 7000),  // 2: runs past 2560
        ditherImage(3000, 24, 14),      // 3: dense: rows of many codes
        mixedImage(61, 50, 15, 9),      // 4: narrower than a word
    };
    return all;
}

// Recorded from the encoder as it was before its coders were rewritten.
const WriteCase kCases[] = {
    {"g3 1-D", COMPRESSION_CCITT_FAX3, 0, -1, 1, 40, true, 0, 0, 0x98154FA6B0B47382ull},
    {"g3 2-D", COMPRESSION_CCITT_FAX3, 1, -1, 1, 40, true, 0, 0, 0xCFA010C4B366F957ull},
    {"g3 uncompressed bit", COMPRESSION_CCITT_FAX3, 2, -1, 1, 40, true, 0, 0,
     0x535FA46397D8A837ull},
    {"g3 2-D + uncompressed", COMPRESSION_CCITT_FAX3, 3, -1, 1, 40, true, 0, 0,
     0xBC24CB44AF56DB89ull},
    {"g3 fill bits", COMPRESSION_CCITT_FAX3, 4, -1, 1, 40, true, 0, 0, 0x244BD848F0E55836ull},
    {"g3 2-D + fill", COMPRESSION_CCITT_FAX3, 5, -1, 1, 40, true, 0, 0, 0x918EE855017E3BB5ull},
    {"g3 all options", COMPRESSION_CCITT_FAX3, 7, -1, 2, 40, true, 0, 0, 0x27785E5FAF201C2Eull},
    {"g3 2-D classic (RTC)", COMPRESSION_CCITT_FAX3, 5, FAX_MODE_CLASSIC, 1, 7, false, 0, 1,
     0xA1FC859DE8140AC1ull},
    {"g3 no EOL", COMPRESSION_CCITT_FAX3, 1, FAX_MODE_NO_RTC | FAX_MODE_NO_EOL, 1, 30, true, 0, 1,
     0x7834343529E74B19ull},
    {"g3 byte-aligned", COMPRESSION_CCITT_FAX3, 0, FAX_MODE_BYTE_ALIGN, 2, 30, false, 0, 1,
     0xFDAB4665E84C22C5ull},
    {"g3 word-aligned 2-D", COMPRESSION_CCITT_FAX3, 1, FAX_MODE_WORD_ALIGN, 1, 30, true, 0, 1,
     0xC969327E966683ADull},
    {"g3 2-D long runs", COMPRESSION_CCITT_FAX3, 5, -1, 1, 3, false, 0, 2, 0x719C50A5B40757B2ull},
    {"g3 2-D small buffer", COMPRESSION_CCITT_FAX3, 1, -1, 1, 24, true, 1024, 3,
     0x4129529CD62CB9AAull},
    {"g4", COMPRESSION_CCITT_FAX4, 0, -1, 1, 40, false, 0, 0, 0x6002E9C6613ACE40ull},
    {"g4 fill order 2", COMPRESSION_CCITT_FAX4, 0, -1, 2, 30, true, 0, 1, 0x97EE178130F4C68Aull},
    {"g4 long runs", COMPRESSION_CCITT_FAX4, 0, -1, 1, 8, true, 0, 2, 0xC30DF89C518771F9ull},
    {"g4 small buffer", COMPRESSION_CCITT_FAX4, 0, -1, 1, 24, true, 1024, 3, 0x277FB15469A1C76Full},
    {"g4 small buffer strips", COMPRESSION_CCITT_FAX4, 0, -1, 2, 5, false, 1031, 3,
     0xB4DA0142054718C6ull},
    {"g4 narrow", COMPRESSION_CCITT_FAX4, 0, -1, 1, 9, false, 0, 4, 0xA5C17B2A60F6C4AEull},
    {"rle", COMPRESSION_CCITT_RLE, 0, -1, 1, 30, false, 0, 1, 0xF6CCE3A8A6B9144Full},
    {"rle small buffer", COMPRESSION_CCITT_RLE, 0, -1, 2, 24, true, 1024, 3, 0x816CEE82393DC8DCull},
    {"rlew long runs", COMPRESSION_CCITT_RLEW, 0, -1, 1, 8, false, 0, 2, 0xF430420AEAA871BDull},
    {"rlew small buffer", COMPRESSION_CCITT_RLEW, 0, -1, 1, 24, true, 1100, 3,
     0x7342AC47D654E3F1ull},
    {"rlew narrow", COMPRESSION_CCITT_RLEW, 0, -1, 2, 50, true, 0, 4, 0xC70F491BC66DF955ull},
};

std::vector<uint8_t> writeFile(const WriteCase &c)
{
    const Bitmap &img = images()[size_t(c.image)];
    MemStream file;
    TIFFHandle *t = file.open("w");
    EXPECT_NE(nullptr, t);
    if (t == nullptr)
        return {};
    TIFFSetField(t, TAG_IMAGE_WIDTH, img.width);
    TIFFSetField(t, TAG_IMAGE_LENGTH, img.rows);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, 1);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 1);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, 0);
    TIFFSetField(t, TAG_FILL_ORDER, c.fillOrder);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, c.rowsPerStrip);
    TIFFSetField(t, TAG_Y_RESOLUTION, 200.0);
    TIFFSetField(t, TAG_COMPRESSION, c.compression);
    if (c.options != 0)
        TIFFSetField(t, TAG_GROUP3_OPTIONS, c.options);
    if (c.faxMode >= 0)
        TIFFSetField(t, TAG_FAX_MODE, c.faxMode);
    if (c.bufferSize > 0) {
        EXPECT_EQ(1, TIFFWriteBufferSetup(t, nullptr, c.bufferSize));
    }
    std::vector<uint8_t> rows = img.bits;
    for (uint32_t y = 0; y < img.rows; y += c.scanlines ? 1 : c.rowsPerStrip) {
        uint8_t *at = &rows[size_t(y) * img.rowBytes];
        if (c.scanlines) {
            EXPECT_EQ(1, TIFFWriteScanline(t, at, y, 0)) << c.name << " row " << y;
        } else {
            const uint32_t n = std::min(c.rowsPerStrip, img.rows - y);
            const int32_t bytes = int32_t(n * img.rowBytes);
            EXPECT_EQ(bytes, TIFFWriteEncodedStrip(t, y / c.rowsPerStrip, at, bytes)) << c.name;
        }
    }
    TIFFClose(t);
    return file.bytes;
}

TEST(FaxStream, WrittenFilesArePinned)
{
    for (const WriteCase &c : kCases)
        EXPECT_EQ(c.checksum, fnv1a(kFnvStart, writeFile(c))) << c.name;
}

}  // namespace

// Whole fax files are pinned: written through the public write path, with
// every Group3Options bit, the FaxMode variants, both fill orders, strips
// of a few rows, scanline and strip writes, and raw buffers so small that
// they fill and flush in the middle of a row, each file must hold exactly
// the bytes it held when the checksums below were recorded.  Faster coders
// may change how the codes are found, never which bytes come out.
#include "fax_fixture.h"

#include "support/mem_stream.h"

namespace {

uint64_t fnv1a(const std::vector<uint8_t> &bytes)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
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

TEST(FaxWritePins, FilesKeepTheirBytes)
{
    for (const WriteCase &c : kCases)
        EXPECT_EQ(c.checksum, fnv1a(writeFile(c))) << c.name;
}

}  // namespace

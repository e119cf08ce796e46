// The OrloLog codecs: exact run/literal coding of byte planes, hostile
// coded rows, pseudo-tags, and whole images in every data format.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codecs/logluv/logluv_codec.h"
#include "support/blank_handle.h"
#include "support/mem_stream.h"
#include "support/messages.h"

namespace {

// A LogL codec on a blank handle, with the user form 16-bit (raw L16 codes).
struct LogLCodec {
    BlankHandle h;
    // Ample for the rows coded here: the widest, 300 pixels, takes 6 bytes for its high plane and
    // 303 for its low one.
    std::vector<uint8_t> raw = std::vector<uint8_t>(4096);

    explicit LogLCodec(uint32_t width)
    {
        // The directory is filled in before the codec is initialised and set up. Sixteen-bit
        // signed samples select the L16 user form, and one row per strip makes the strip a single
        // row of `width` pixels.
        DirValues &d = h.dir();
        d.photometric = PHOTOMETRIC_LOGL;
        d.compression = COMPRESSION_ORLO_LOG;
        d.imageWidth = width;
        d.imageLength = 1;
        d.rowsPerStrip = 1;
        d.bitsPerSample = 16;
        d.sampleFormat = SAMPLE_FORMAT_INT;
        EXPECT_EQ(TIFFInitOrloLog(h.get(), COMPRESSION_ORLO_LOG), 1);
    }

    // Codes one row whose low bytes are `low` (high bytes 0); returns the low plane.
    std::vector<uint8_t> encodeLowPlane(const std::vector<uint8_t> &low)
    {
        EXPECT_EQ(h->setupEncode(h.get()), 1);
        // Each byte widens to a code from 0 to 255, so the high plane is all zeros and is coded
        // purely as runs. The skipping loop below depends on that.
        std::vector<int16_t> row(low.begin(), low.end());
        h.setRawOutput(raw.data(), int32_t(raw.size()));
        EXPECT_EQ(h->encodeRow(h.get(), reinterpret_cast<uint8_t *>(row.data()),
                               int32_t(row.size() * 2), 0),
                  1);
        std::vector<uint8_t> out(raw.begin(), raw.begin() + h->rawCount);
        // Skip the high plane: runs of zeros covering the row.
        size_t p = 0;
        // A run is two bytes, a header of 126 plus its length and then the value. For 200 pixels
        // the headers 255 and 197 cover 129 and 71, so the low plane starts at byte 4.
        for (size_t covered = 0; covered < low.size(); p += 2)
            covered += out[p] - 126u;
        return {out.begin() + long(p), out.end()};
    }
};

// Four equal bytes make a run worth its own packet. A shorter run gets one only when it is all
// there is before a long run or the row's end, as with {7, 7} and {7, 7, 7}; the 5s and 6s of the
// third case stay in one literal. A literal's header is its plain length.
TEST(LogLuvCoding, RunsAndLiterals)
{
    struct Case {
        std::vector<uint8_t> plane;
        std::vector<uint8_t> coded;
    } cases[] = {
        {{7, 7, 9, 9, 9, 9}, {128, 7, 130, 9}},
        {{5, 6, 9, 9, 9, 9}, {2, 5, 6, 130, 9}},
        {{5, 5, 6, 6, 6, 8}, {6, 5, 5, 6, 6, 6, 8}},
        {{7, 7, 7}, {129, 7}},
    };
    for (const Case &c : cases) {
        LogLCodec codec(uint32_t(c.plane.size()));
        EXPECT_EQ(codec.encodeLowPlane(c.plane), c.coded);
    }
}

// A run packet covers at most 129 pixels (header 255) and a literal at most 127. So 200 equal
// bytes split into 129 + 71, and 300 distinct ones into 127 + 127 + 46 with headers at offsets 0,
// 128 and 256.
TEST(LogLuvCoding, LongRunsAndLiteralsAreSplit)
{
    LogLCodec same(200);
    EXPECT_EQ(same.encodeLowPlane(std::vector<uint8_t>(200, 4)),
              (std::vector<uint8_t>{255, 4, 197, 4}));
    std::vector<uint8_t> distinct(300);
    // Neighbours differ by 3 modulo 251, so no two adjacent bytes are equal and no run can form.
    for (size_t i = 0; i < distinct.size(); i++)
        distinct[i] = uint8_t(i * 3 % 251);
    LogLCodec lit(300);
    std::vector<uint8_t> coded = lit.encodeLowPlane(distinct);
    ASSERT_EQ(coded.size(), 300u + 3);
    EXPECT_EQ(coded[0], 127);
    EXPECT_EQ(coded[128], 127);
    EXPECT_EQ(coded[256], 46);
}

// Decodes bad input into a row of four pixels. Overlong runs are cut at the row's end and still
// succeed, while input that ends too early must return 0 with exactly one error.
TEST(LogLuvCoding, HostileRowsFailInsideTheirBuffers)
{
    struct Case {
        std::vector<uint8_t> coded;
        const char *why;
    } cases[] = {
        {{255, 1, 255, 2}, "runs longer than the row"},  // decoded, extra ignored
        {{130, 0, 2, 1}, "truncated second plane"},
        {{200}, "run without its value byte"},
        {{}, "no data"},
    };
    for (size_t k = 0; k < 4; k++) {
        LogLCodec codec(4);
        ASSERT_EQ(codec.h->setupDecode(codec.h.get()), 1);
        std::vector<uint8_t> in = cases[k].coded;
        codec.h.setRawInput(in.data(), int32_t(in.size()));
        int16_t row[4];
        MessageCapture mc;
        int ok = codec.h->decodeRow(codec.h.get(), reinterpret_cast<uint8_t *>(row), 8, 0);
        if (k == 0) {
            EXPECT_EQ(ok, 1) << cases[k].why;
            // Each run of 129 fills one plane of four pixels, 1 in the high bytes and 2 in the low
            // ones.
            EXPECT_EQ(row[0], int16_t(0x0102));
        } else {
            EXPECT_EQ(ok, 0) << cases[k].why;
            EXPECT_EQ(mc.errors.size(), 1u) << mc.dump();
        }
        // The count of bytes left must not drop below zero, which would mean the decoder had read
        // past the input.
        EXPECT_GE(codec.h->rawCount, 0);
    }
}

// A row of 37 pixels (two vector steps and a tail when the planes are
// joined).  Its high plane is a literal declared 40 bytes long: the row
// takes 37 and the other three are read as the low plane's first packets.
TEST(LogLuvCoding, LiteralCutByTheRowEndFeedsTheNextPlane)
{
    // The low plane gets a run of 4 and a literal of 33, together the 37 pixels it needs. Pixel 4,
    // for example, joins high byte 13 and low byte 100 into 0x0D64.
    const int n = 37;
    std::vector<uint8_t> in = {40};
    for (int i = 0; i < n; i++)
        in.push_back(uint8_t(3 * i + 1));
    in.insert(in.end(), {130, 9, 33});  // the literal's last three: a run of 4, a literal of 33
    for (int i = 0; i < 33; i++)
        in.push_back(uint8_t(100 + i));
    LogLCodec codec(n);
    ASSERT_EQ(codec.h->setupDecode(codec.h.get()), 1);
    codec.h.setRawInput(in.data(), int32_t(in.size()));
    std::vector<int16_t> row(n);
    ASSERT_EQ(codec.h->decodeRow(codec.h.get(), reinterpret_cast<uint8_t *>(row.data()), 2 * n, 0),
              1);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(uint16_t(row[i]), (3 * i + 1) << 8 | (i < 4 ? 9 : 96 + i)) << i;
    // All 74 input bytes are used up, so the three left over from the cut literal were neither
    // skipped nor read twice.
    EXPECT_EQ(codec.h->rawCount, 0);
}

// The codec is set up for four pixels but asked for 32 bytes, which is sixteen. The input is valid
// and long enough, each pair 0x80 0x80 being a run of two, so the refusal can only come from the
// row size.
TEST(LogLuvCoding, RowLargerThanTheTranslationBufferIsRefused)
{
    LogLCodec codec(4);
    ASSERT_EQ(codec.h->setupDecode(codec.h.get()), 1);
    std::vector<uint8_t> in(64, 0x80);
    codec.h.setRawInput(in.data(), int32_t(in.size()));
    std::vector<int16_t> row(16);
    MessageCapture mc;
    EXPECT_EQ(codec.h->decodeRow(codec.h.get(), reinterpret_cast<uint8_t *>(row.data()), 32, 0), 0);
    EXPECT_EQ(mc.errors.size(), 1u);
}

// ---- whole images through the file API ----

// Luminance over `decades` decades from 10^low, saturated and neutral colours.
// The 24-bit form covers about 4.8 decades (2^-12 to 15.7), the 32-bit form 38.
struct Scene {
    uint32_t width = 16, height = 6;
    std::vector<float> xyz;  // width * height * 3
    explicit Scene(double low = -3.0, double decades = 6.0)
    {
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++) {
                // The exponent grows with the pixel's index, so brightness rises along each row
                // and on into the next. With the defaults it goes from 0.001 to about 866.
                float Y = float(std::pow(10.0, low + decades * (y * width + x) / (width * height)));
                // Columns 0, 4, 8 and 12 get a Z of 0.3 Y; in the others X, Y and Z are equal.
                float sat = (x % 4 == 0) ? 0.3f : 1.0f;  // some saturated, some neutral
                xyz.push_back(Y * (x % 2 ? sat : 1.0f));
                xyz.push_back(Y);
                xyz.push_back(Y * (x % 2 ? 1.0f : sat));
            }
    }
};

// Writes the scene in strips of two rows, either as floats for the codec to convert or as pixels
// packed here beforehand. Dithering is off so that the rounding error stays within the readers'
// tolerances.
void writeScene(MemStream &ms, const Scene &s, int scheme, int format)
{
    TIFFHandle *t = ms.open("w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TAG_IMAGE_WIDTH, s.width);
    TIFFSetField(t, TAG_IMAGE_LENGTH, s.height);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 3);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_LOGLUV);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    ASSERT_EQ(TIFFSetField(t, TAG_COMPRESSION, scheme), 1);
    ASSERT_EQ(TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, format), 1);
    TIFFSetField(t, TAG_ORLO_LOG_ENCODE, ORLO_LOG_ENCODE_NO_DITHER);
    TIFFSetField(t, TAG_ROWS_PER_STRIP, 2);
    for (uint32_t y = 0; y < s.height; y++) {
        const float *row = &s.xyz[size_t(y) * s.width * 3];
        std::vector<uint8_t> user;
        if (format == ORLO_LOG_DATA_FMT_FLOAT) {
            user.assign(reinterpret_cast<const uint8_t *>(row),
                        reinterpret_cast<const uint8_t *>(row + s.width * 3));
        } else {  // raw packed pixels
            for (uint32_t x = 0; x < s.width; x++) {
                uint32_t p = scheme == COMPRESSION_ORLO_LOG24 ? LogLuv24fromXYZ(row + 3 * x, 0)
                                                              : LogLuv32fromXYZ(row + 3 * x, 0);
                user.insert(user.end(), reinterpret_cast<uint8_t *>(&p),
                            reinterpret_cast<uint8_t *>(&p) + 4);
            }
        }
        ASSERT_EQ(TIFFWriteScanline(t, user.data(), y, 0), 1) << "row " << y;
    }
    TIFFClose(t);
}

// Writes each scheme from floats and from packed pixels, then reads all four files as floats, so
// both input paths must give the same luminance within tolerance.
TEST(LogLuvImage, EverySchemeAndFormatReadsBack)
{
    for (int scheme : {COMPRESSION_ORLO_LOG, COMPRESSION_ORLO_LOG24})
        for (int format : {ORLO_LOG_DATA_FMT_FLOAT, ORLO_LOG_DATA_FMT_RAW}) {
            // The 24-bit scene ends near 9, below that form's limit of 15.7; six decades would run
            // past it and the brightest pixels could not match.
            Scene s = scheme == COMPRESSION_ORLO_LOG24 ? Scene(-3.0, 4.0) : Scene(-3.0, 6.0);
            MemStream ms;
            writeScene(ms, s, scheme, format);
            TIFFHandle *t = ms.open("r");
            ASSERT_NE(t, nullptr);
            uint16_t bits = 0, spp = 0, sf = 0;
            TIFFGetField(t, TAG_BITS_PER_SAMPLE, &bits);
            TIFFGetField(t, TAG_SAMPLES_PER_PIXEL, &spp);
            TIFFGetField(t, TAG_SAMPLE_FORMAT, &sf);
            EXPECT_EQ(bits, 16);  // the file describes the stored form
            EXPECT_EQ(spp, 3);
            EXPECT_EQ(sf, SAMPLE_FORMAT_INT);
            ASSERT_EQ(TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_FLOAT), 1);
            std::vector<float> row(s.width * 3);
            // Bounds on the natural log of the ratio, so nearly a relative error. Luminance has 64
            // steps per octave in the 24-bit form and 256 in the 32-bit one, about 0.011 and
            // 0.0027 each, which allows a little under two steps and a little over two.
            double tolerance = scheme == COMPRESSION_ORLO_LOG24 ? 0.02 : 0.006;
            for (uint32_t y = 0; y < s.height; y++) {
                ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
                for (uint32_t x = 0; x < s.width; x++) {
                    float want = s.xyz[(size_t(y) * s.width + x) * 3 + 1];
                    // Only Y is compared. A decoded zero or negative value fails as well, since
                    // its logarithm is infinite or not a number.
                    EXPECT_NEAR(std::log(row[x * 3 + 1] / want), 0.0, tolerance)
                        << scheme << "/" << format << " at " << x << "," << y;
                }
            }
            TIFFClose(t);
        }
}

// Packed 32-bit pixels written and read raw come back unchanged: runs,
// literals and rows whose width is no multiple of the vector steps.
TEST(LogLuvImage, RawPixelsRoundTripExactly)
{
    const uint32_t width = 37, height = 3;
    std::vector<uint32_t> px(width * height);
    uint32_t seed = 12345;
    for (size_t i = 0; i < px.size(); i++) {
        seed = seed * 1103515245 + 12345;
        // Four equal words, then three pseudo-random ones. Since 37 is no multiple of 7, some
        // groups straddle two rows: pixels 35 to 38 are split after the second.
        px[i] = i % 7 < 4 ? 0x3f805a61u + uint32_t(i / 7) : seed;
    }
    MemStream ms;
    TIFFHandle *t = ms.open("w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TAG_IMAGE_WIDTH, width);
    TIFFSetField(t, TAG_IMAGE_LENGTH, height);
    // Three samples are declared although the raw form passes a single 32-bit word per pixel.
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, 3);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, PHOTOMETRIC_LOGLUV);
    TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_ORLO_LOG);
    ASSERT_EQ(TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_RAW), 1);
    for (uint32_t y = 0; y < height; y++)
        ASSERT_EQ(TIFFWriteScanline(t, &px[y * width], y, 0), 1);
    TIFFClose(t);
    t = ms.open("r");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_RAW), 1);
    std::vector<uint32_t> back(width);
    for (uint32_t y = 0; y < height; y++) {
        ASSERT_EQ(TIFFReadScanline(t, back.data(), y, 0), 1);
        EXPECT_EQ(back, std::vector<uint32_t>(&px[y * width], &px[(y + 1) * width])) << y;
    }
    TIFFClose(t);
}

TEST(LogLuvImage, RendersThroughRGBA)
{
    Scene s;
    MemStream ms;
    writeScene(ms, s, COMPRESSION_ORLO_LOG, ORLO_LOG_DATA_FMT_FLOAT);
    TIFFHandle *t = ms.open("r");
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> raster(s.width * s.height);
    // The last argument asks the reader to stop at the first decoding error, so a damaged strip is
    // not passed over.
    ASSERT_EQ(TIFFReadRGBAImage(t, s.width, s.height, raster.data(), 1), 1);
    // The brightest pixels are white; the darkest nearly black.
    EXPECT_EQ(raster[s.width - 1] >> 24, 255u);
    // Raster rows run bottom up, so this is the last pixel of the scene's last row, the brightest.
    // Red is the lowest byte of a raster word and alpha the highest.
    EXPECT_EQ(raster[s.width - 1] & 0xff, 255u);  // top row (raster row 0 is the bottom)
    EXPECT_LT(raster[(s.height - 1) * s.width] & 0xff, 16u);
    TIFFClose(t);
}

// An unknown data format or encode mode must make the call return 0 and report the offending
// number.
TEST(LogLuvTags, BadSettingsAreRefused)
{
    MemStream ms;
    TIFFHandle *t = ms.open("w");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_ORLO_LOG24), 1);
    MessageCapture mc;
    EXPECT_EQ(TIFFSetField(t, TAG_ORLO_LOG_DATA_FMT, 9), 0);
    EXPECT_TRUE(mc.hasError("Unknown data format 9 for LogLuv compression")) << mc.dump();
    EXPECT_EQ(TIFFSetField(t, TAG_ORLO_LOG_ENCODE, 5), 0);
    EXPECT_TRUE(mc.hasError("Unknown encoding 5 for LogLuv compression"));
    int fmt = 0;
    EXPECT_EQ(TIFFGetField(t, TAG_ORLO_LOG_DATA_FMT, &fmt), 1);
    // The refused format is stored all the same, so a caller must not take a return of 0 to mean
    // that the earlier setting is still in force.
    EXPECT_EQ(fmt, 9);
    // No image was described or written, so the handle is made read-only to keep the close from
    // writing a directory.
    TIFFSetMode(t, O_RDONLY);
    TIFFClose(t);
}

}  // namespace

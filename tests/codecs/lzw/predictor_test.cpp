// The Predictor: its tag, its set-up checks, and the differencing and
// accumulation it wraps around LZW, in every sample width and layout.
#include "codecs/lzw/lzw_harness.h"
#include "support/mem_stream.h"
#include "support/messages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copies the object representation of the values, so the bytes come out in host order. T has to be
// trivially copyable.
template <typename T> Bytes bytesOf(const std::vector<T> &values)
{
    Bytes b(values.size() * sizeof(T));
    memcpy(b.data(), values.data(), b.size());
    return b;
}

/* Smooth, slowly varying samples of the given layout, host order. */
Bytes smoothSamples(uint16_t bits, uint16_t format, size_t count)
{
    // The values are built as doubles first, so that every width and format starts from the same
    // curve. The i % 7 ripple keeps neighbouring differences from being nearly constant.
    std::vector<double> v(count);
    for (size_t i = 0; i < count; i++)
        v[i] = 1000.0 * std::sin(double(i) / 40.0) + double(i % 7);
    if (format == SAMPLE_FORMAT_IEEEFP && bits == 32)
        return bytesOf(std::vector<float>(v.begin(), v.end()));
    if (format == SAMPLE_FORMAT_IEEEFP)
        return bytesOf(v);
    // Assumes bits is a multiple of 8; sample i then starts at byte i * bits / 8.
    Bytes b(count * bits / 8);
    for (size_t i = 0; i < count; i++) {
        // The curve goes negative, and converting a negative double straight to an unsigned type
        // is undefined, hence the step through int64_t. The scaled values reach about 50000 either
        // way, so 8-bit and 16-bit samples keep just the low bits and wrap.
        uint64_t x = uint64_t(int64_t(v[i] * 50.0));
        memcpy(&b[i * bits / 8], &x, bits / 8);  // little-endian host: the low bytes
    }
    return b;
}

int setPredictor(LzwHandle &lzw, int value)
{
    return TIFFSetField(lzw.get(), TAG_PREDICTOR, value);
}

std::string printed(LzwHandle &lzw)
{
    // open_memstream allocates the text and reports its address and length through these two
    // variables.
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    lzw->tagMethods.printdir(lzw.get(), f, 0);
    // Closing flushes the stream; text and size may be relied on after that, so the string is
    // built below this line.
    fclose(f);
    std::string s(text, size);
    // The stream's buffer belongs to the caller once the stream is closed.
    free(text);
    return s;
}

TEST(Predictor, RgbRowIsDifferencedInTheCallersRowAndRestored)
{
    const Bytes row = {10, 20, 30, 11, 22, 33, 12, 24, 36};
    // Each byte less the one three places back, the same colour of the pixel before: 11 - 10 = 1,
    // 22 - 20 = 2, 33 - 30 = 3. The first pixel has no left neighbour and stays as it is.
    const Bytes differenced = {10, 20, 30, 1, 2, 3, 1, 2, 3};
    LzwHandle lzw;
    lzw.layout(3, 8, 3);
    ASSERT_EQ(1, setPredictor(lzw, PREDICTOR_HORIZONTAL));
    const Bytes encoded = lzw.encode(row, 9);
    EXPECT_EQ(differenced, lzw.encodedInput());
    // Equality with the reference coding of the differences shows that differencing comes before
    // LZW and that nothing else is added to the stream.
    EXPECT_EQ(referenceLzw(differenced).bytes, encoded);
    EXPECT_EQ(row, lzw.decode(encoded, row.size()));
}

TEST(Predictor, StripWritesLeaveTheCallersDataAlone)
{
    // Four rows of 20 RGB pixels, 60 bytes to the row.
    const Bytes data = smoothSamples(8, SAMPLE_FORMAT_UINT, 3 * 20 * 4);
    LzwHandle byStrip, byRow;
    for (LzwHandle *lzw : {&byStrip, &byRow}) {
        lzw->layout(20, 8, 3);
        setPredictor(*lzw, PREDICTOR_HORIZONTAL);
    }
    const Bytes strip = byStrip.encode(data);
    EXPECT_EQ(data, byStrip.encodedInput());
    // Sixty bytes at a time is one row per call. Equal output means the strip path restarts the
    // differences at every row, just as separate row calls do.
    EXPECT_EQ(byRow.encode(data, 60), strip);
}

// 1.0f and 2.0f (host bytes 00 00 80 3F, 00 00 00 40) are regrouped into
// the planes 3F 40, 80 00, 00 00, 00 00, then differenced bytewise.
TEST(Predictor, FloatingPointRowLayout)
{
    LzwHandle lzw;
    lzw.layout(2, 32, 1, 1, SAMPLE_FORMAT_IEEEFP);
    setPredictor(lzw, PREDICTOR_FLOATING_POINT);
    const Bytes row = bytesOf(std::vector<float>{1.0f, 2.0f});
    const Bytes encoded = lzw.encode(row, 8);
    // The subtraction runs on across the plane borders: 40 - 3F = 01 within the first plane, then
    // 80 - 40 = 40 and 00 - 80 = 80 (mod 256), and zeros from there on.
    EXPECT_EQ(hexBytes("3F 01 40 80 00 00 00 00"), lzw.encodedInput());
    EXPECT_EQ(row, lzw.decode(encoded, row.size()));
}

TEST(Predictor, SeparatePlanesUseStrideOne)
{
    LzwHandle lzw;
    lzw.layout(3, 8, 3, PLANAR_CONFIGURATION_SEPARATE);
    setPredictor(lzw, PREDICTOR_HORIZONTAL);
    lzw.encode({10, 20, 30}, 3);
    // With a stride of three, this three-byte row would be a single pixel and stay 10, 20, 30.
    // Stride one gives 20 - 10 and 30 - 20.
    EXPECT_EQ(Bytes({10, 10, 10}), lzw.encodedInput());
}

// The numbers are the raw tag values: planar 1 is interleaved and 2 separate, format 1 is unsigned
// integer and 3 IEEE floating point, predictor 1 is none, 2 horizontal and 3 floating point.
struct RoundTrip {
    const char *name;
    uint16_t bits, samples, planar, format, predictor;
};

// Whole strips, row by row, and a read of 10 bytes all give back what was
// written, in every sample width and predictor form.
TEST(Predictor, RoundTripsEveryForm)
{
    const RoundTrip cases[] = {
        {"8-bit RGB", 8, 3, 1, 1, 2},       {"8-bit RGBA", 8, 4, 1, 1, 2},
        {"8-bit 5 samples", 8, 5, 1, 1, 2}, {"8-bit grey", 8, 1, 1, 1, 2},
        {"16-bit grey", 16, 1, 1, 1, 2},    {"16-bit RGB", 16, 3, 1, 1, 2},
        {"32-bit pairs", 32, 2, 1, 1, 2},   {"16-bit planes", 16, 3, 2, 1, 2},
        {"float", 32, 1, 1, 3, 3},          {"double pairs", 64, 2, 1, 3, 3},
        {"float RGB", 32, 3, 1, 3, 3},      {"8-bit none", 8, 3, 1, 1, 1},
    };
    // An odd width gives rows such as 111 bytes for 8-bit RGB, which do not divide into 16-byte
    // blocks and leave a tail.
    const uint32_t width = 37, rows = 6;
    for (const RoundTrip &c : cases) {
        LzwHandle lzw;
        lzw.layout(width, c.bits, c.samples, c.planar, c.format);
        ASSERT_EQ(1, setPredictor(lzw, c.predictor)) << c.name;
        const int32_t rowSize = lzw->scanlineSize;
        // The last argument turns bytes into a sample count: six rows of 111 bytes are 666 8-bit
        // samples, six rows of 592 bytes are 444 doubles.
        const Bytes data = smoothSamples(c.bits, c.format, size_t(rowSize) * rows * 8 / c.bits);
        const Bytes encoded = lzw.encode(data);
        EXPECT_EQ(data, lzw.decode(encoded, data.size())) << c.name;

        // The decode above has used up the input, so decoding starts over from the first code
        // before the rows are read singly.
        ASSERT_TRUE(lzw.start(encoded));
        Bytes rowByRow(data.size());
        for (uint32_t r = 0; r < rows; r++)
            ASSERT_EQ(1, lzw.decodeRow(&rowByRow[r * size_t(rowSize)], rowSize)) << c.name;
        EXPECT_EQ(data, rowByRow) << c.name;

        ASSERT_TRUE(lzw.start(encoded));
        // Ten bytes are less than any row here and can end inside a pixel or a sample. A
        // floating-point row spreads each sample over its planes, so the whole row has to be
        // decoded and regrouped before its first ten bytes are known.
        Bytes first(10);
        ASSERT_EQ(1, lzw.decodeStrip(first.data(), 10)) << c.name;
        EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin())) << c.name;
    }
}

/* The row routines as plain loops over samples of `width` bytes. */
uint64_t sampleAt(const Bytes &b, size_t i, size_t width)
{
    // Starting from zero matters: memcpy fills the low `width` bytes on a little-endian host and
    // the rest must read as zero. The index counts samples, not bytes, and width may be at most 8.
    uint64_t v = 0;
    memcpy(&v, &b[i * width], width);
    return v;
}

// Stores the low `width` bytes and drops the rest, which makes the sums and differences below wrap
// modulo 2^(8 * width).
void putSample(Bytes &b, size_t i, size_t width, uint64_t v) { memcpy(&b[i * width], &v, width); }

Bytes plainDifference(const Bytes &in, size_t width, size_t s)
{
    // Reads come from `in` and writes go to the copy, so each subtraction sees the original left
    // neighbour. The first s samples are left as copied.
    Bytes out = in;
    for (size_t i = s; i < in.size() / width; i++)
        putSample(out, i, width, sampleAt(in, i, width) - sampleAt(in, i - s, width));
    return out;
}

Bytes plainAccumulate(const Bytes &in, size_t width, size_t s)
{
    // Unlike the difference, this reads back from `out`, because each sum needs the neighbour
    // already restored: with s = 1, 10, 1, 1 becomes 10, 11, 12. The loop must therefore run
    // forwards.
    Bytes out = in;
    for (size_t i = s; i < in.size() / width; i++)
        putSample(out, i, width, sampleAt(out, i, width) + sampleAt(out, i - s, width));
    return out;
}

/* The floating-point rows: planes most significant first, bytewise sums. */
Bytes plainFloatDifference(const Bytes &in, size_t b, size_t s)
{
    // The number of samples in the row, which is also the length of one plane.
    const size_t w = in.size() / b;
    Bytes planes(in.size());
    // Plane j takes byte b - 1 - j of every sample, which on a little-endian host is the most
    // significant byte for j = 0. For 1.0f that is in[3], 3F.
    for (size_t j = 0; j < b; j++)
        for (size_t k = 0; k < w; k++)
            planes[j * w + k] = in[k * b + b - 1 - j];
    // Width 1 over the whole buffer: the planes are treated as one long byte row, so the first
    // bytes of a plane are differenced against the end of the one before.
    return plainDifference(planes, 1, s);
}

Bytes plainFloatAccumulate(const Bytes &in, size_t b, size_t s)
{
    const size_t w = in.size() / b;
    // The sums are undone first and the bytes regrouped after, the reverse of the order in
    // plainFloatDifference.
    const Bytes planes = plainAccumulate(in, 1, s);
    Bytes out(in.size());
    for (size_t j = 0; j < b; j++)
        for (size_t k = 0; k < w; k++)
            out[k * b + b - 1 - j] = planes[j * w + k];
    return out;
}

// The routines work 16 bytes at a time where they can: every width, stride
// and row length up to a few registers, with the tails the registers leave,
// gives the sums of the plain loops.
TEST(Predictor, RowRoutinesMatchPlainLoops)
{
    // A fixed start value gives the same rows on every run, so a failing combination can be
    // repeated.
    uint32_t seed = 99;
    auto noise = [&seed](size_t n) {
        Bytes b(n);
        // The top byte of the generator is used because the low bits of such a modulo 2^32
        // generator repeat after short periods.
        for (uint8_t &x : b)
            x = uint8_t((seed = seed * 1664525 + 1013904223) >> 24);
        return b;
    };
    // Rows range from a single byte to 101 * 5 * 8 = 4040 bytes. Three sample sizes for each
    // predictor, five strides and eleven widths make 330 combinations.
    for (int predictor : {PREDICTOR_HORIZONTAL, PREDICTOR_FLOATING_POINT})
        for (uint16_t bits : {8, 16, 32, 64})
            for (uint16_t samples = 1; samples <= 5; samples++)
                for (uint32_t width : {1u, 2u, 5u, 6u, 11u, 16u, 17u, 33u, 47u, 64u, 101u}) {
                    const bool fp = predictor == PREDICTOR_FLOATING_POINT;
                    // Horizontal differencing is refused for 64-bit samples at set-up, and the
                    // floating-point form is exercised from 16 bits up.
                    if ((!fp && bits == 64) || (fp && bits == 8))
                        continue;
                    SCOPED_TRACE(testing::Message() << predictor << ": " << bits << " bits, "
                                                    << samples << " samples, " << width);
                    LzwHandle lzw;
                    lzw.layout(width, bits, samples, 1,
                               fp ? SAMPLE_FORMAT_IEEEFP : SAMPLE_FORMAT_UINT);
                    ASSERT_EQ(1, setPredictor(lzw, predictor));
                    // Both set-ups have to run before the routines are called straight from the
                    // state below, without LZW in between.
                    ASSERT_EQ(1, lzw->setupDecode(lzw.get()));
                    ASSERT_EQ(1, lzw->setupEncode(lzw.get()));
                    const PredictorState *sp = predictorState(lzw.get());
                    const size_t b = bits / 8;
                    const Bytes row = noise(size_t(width) * samples * b);
                    // Both routines start from the same noise instead of one undoing the other, so
                    // matching mistakes in the pair cannot cancel out.
                    Bytes applied = row, undone = row;
                    sp->encodeDiff(lzw.get(), applied.data(), int32_t(row.size()));
                    sp->decodeAccum(lzw.get(), undone.data(), int32_t(row.size()));
                    EXPECT_EQ(applied,
                              fp ? plainFloatDifference(row, b, samples)
                                 : plainDifference(row, b, samples));
                    EXPECT_EQ(undone,
                              fp ? plainFloatAccumulate(row, b, samples)
                                 : plainAccumulate(row, b, samples));
                }
}

// Tiles are differenced by tile row, not by image row.
TEST(Predictor, TilesUseTheTileRowSize)
{
    // `plain` has the same tiles but no predictor set, so its decode stops at the LZW output and
    // shows the differences as they were stored.
    LzwHandle lzw, plain;
    for (LzwHandle *h : {&lzw, &plain}) {
        h->layout(100, 8, 1);
        h->tiles(16, 4);
    }
    setPredictor(lzw, PREDICTOR_HORIZONTAL);
    const Bytes tile = smoothSamples(8, SAMPLE_FORMAT_UINT, 16 * 4);
    const Bytes encoded = lzw.encode(tile);
    EXPECT_EQ(tile, lzw.decode(encoded, tile.size()));
    const Bytes differenced = plain.decode(encoded, tile.size());
    ASSERT_EQ(tile.size(), differenced.size());
    // A new tile row has to begin with an unchanged sample. Had the 100-pixel image row been used,
    // byte 16 would hold its difference from byte 15.
    for (size_t row = 0; row < 4; row++) {
        EXPECT_EQ(tile[row * 16], differenced[row * 16]) << "row " << row;
        // The subtraction is done in int and can be negative; the cast wraps it the way the stored
        // byte does.
        EXPECT_EQ(uint8_t(tile[row * 16 + 1] - tile[row * 16]), differenced[row * 16 + 1]);
    }
}

// On a file of the other byte order the rows go out in file order and come
// back in host order, also a row of a single pixel.
TEST(Predictor, SixteenBitSamplesInTheOtherByteOrder)
{
    // The differences are taken on host values and then written high byte first: 1003 - 1000 = 3
    // is 00 03, and 999 - 1003 = -4 is FF FC. In the second case the one pixel has no left
    // neighbour, so its three samples are swapped but not differenced.
    struct Case {
        uint32_t width;
        uint16_t samples;
        std::vector<uint16_t> values;
        Bytes fileOrder;
    } cases[] = {
        {3, 1, {1000, 1003, 999}, hexBytes("03 E8 00 03 FF FC")},
        {1, 3, {0x0102, 0x0304, 0x0506}, hexBytes("01 02 03 04 05 06")},
    };
    for (const Case &c : cases) {
        LzwHandle lzw;
        lzw.layout(c.width, 16, c.samples);
        // The flag and the swap hook go in before anything is coded, since set-up decides from
        // them how the rows are handled.
        lzw->flags |= HF_BYTESWAP;
        lzw->postDecode = _TIFFSwab16BitData;
        setPredictor(lzw, PREDICTOR_HORIZONTAL);
        const Bytes row = bytesOf(c.values);
        const Bytes encoded = lzw.encode(row, int32_t(row.size()));
        EXPECT_EQ(c.fileOrder, lzw.encodedInput());
        // Sums carry from the low byte to the high one, so the swap must come before accumulation
        // and is done with it. If the general hook stayed in place, the decoded samples would be
        // swapped a second time.
        EXPECT_EQ(lzw->postDecode, &_TIFFNoPostDecode);
        EXPECT_EQ(row, lzw.decode(encoded, row.size()));
    }
}

TEST(Predictor, OldStyleStripsAreAccumulatedToo)
{
    const Bytes data = smoothSamples(8, SAMPLE_FORMAT_UINT, 50 * 3);
    Bytes differenced = data;
    // Working in place from the end keeps differenced[i - 3] at its original value until it has
    // been used. The test runs before the decrement, so the last index handled is 3 and the first
    // pixel stays whole.
    for (size_t i = differenced.size(); i-- > 3;)
        differenced[i] = uint8_t(differenced[i] - differenced[i - 3]);
    // These options make the reference encoder produce the old bit order and code-width timing for
    // the same differenced bytes.
    RefOptions old;
    old.lsbFirst = true;
    old.lateWidening = true;
    MessageCapture messages;
    LzwHandle lzw;
    lzw.layout(50, 8, 3);
    setPredictor(lzw, PREDICTOR_HORIZONTAL);
    // The handle is given just the bytes and the size, so the old style has to be recognised from
    // the stream itself. The warning checked below shows that this path was taken.
    EXPECT_EQ(data, lzw.decode(referenceLzw(differenced, old).bytes, data.size()));
    EXPECT_TRUE(messages.hasWarning("Old-style LZW codes, convert file"));
}

TEST(Predictor, SetUpRefusesUnsupportedForms)
{
    // Each row breaks one condition: a sample size the predictor cannot handle, an integer format
    // with the floating-point predictor, or a predictor value with no routine.
    struct Case {
        int predictor;
        uint16_t bits, format;
        const char *error;
    } cases[] = {
        {2, 4, 1, "Horizontal differencing \"Predictor\" not supported with 4-bit samples"},
        {2, 64, 1, "Horizontal differencing \"Predictor\" not supported with 64-bit samples"},
        {3, 32, 1, "Floating point \"Predictor\" not supported with 1 data format"},
        {3, 4, 3, "Floating point \"Predictor\" not supported with 4-bit samples"},
        {3, 12, 3, "Floating point \"Predictor\" not supported with 12-bit samples"},
        {4, 8, 1, "\"Predictor\" value 4 not supported"},
    };
    for (const Case &c : cases) {
        // Set-up is tried in both directions on a new handle, with messages captured afresh, so an
        // error from one direction cannot satisfy the check for the other.
        for (bool decoding : {true, false}) {
            MessageCapture messages;
            LzwHandle lzw;
            lzw.layout(8, c.bits, 1, 1, c.format);
            // Storing the tag is not where the refusal happens: unknown values are accepted here
            // and turned down at set-up.
            setPredictor(lzw, c.predictor);
            EXPECT_EQ(0, decoding ? lzw->setupDecode(lzw.get()) : lzw->setupEncode(lzw.get()));
            EXPECT_TRUE(messages.hasError(c.error, "PredictorSetup")) << messages.dump();
        }
    }
}

TEST(Predictor, TagIsStoredReadAndPrinted)
{
    LzwHandle lzw;
    EXPECT_EQ("", printed(lzw));  // not set: nothing printed
    struct Case {
        int value;
        const char *text;
    } cases[] = {
        {1, "  Predictor: none 1 (0x1)\n"},
        {2, "  Predictor: horizontal differencing 2 (0x2)\n"},
        {3, "  Predictor: floating point predictor 3 (0x3)\n"},
        {7, "  Predictor: 7 (0x7)\n"},
    };
    // Every value replaces the one before on the same handle. The unknown value 7 is stored as
    // well, and prints as a bare number because it has no name.
    for (const Case &c : cases) {
        ASSERT_EQ(1, setPredictor(lzw, c.value));
        // TIFFGetField is variadic, so the compiler cannot check the pointer; the variable must
        // have exactly the 16-bit type the getter writes.
        uint16_t got = 0;
        ASSERT_EQ(1, TIFFGetField(lzw.get(), TAG_PREDICTOR, &got));
        EXPECT_EQ(c.value, got);
        EXPECT_EQ(c.text, printed(lzw));
    }
    // Setting the field has to mark the directory as changed.
    EXPECT_TRUE(lzw->flags & HF_DIR_DIRTY);
}

// Cleanup hands back the hooks that were there before the codec.
TEST(Predictor, CleanupRestoresTheHooks)
{
    // A blank handle is used so that the hooks can be copied before TIFFInitLZW replaces them.
    BlankHandle h;
    const TagMethods before = h->tagMethods;
    ASSERT_EQ(1, TIFFInitLZW(h.get(), COMPRESSION_LZW));
    // Makes sure the codec did install its own hook; without this the equalities below would hold
    // even if nothing had been replaced.
    EXPECT_NE(before.vsetfield, h->tagMethods.vsetfield);
    h->cleanupCodec(h.get());
    EXPECT_EQ(before.vsetfield, h->tagMethods.vsetfield);
    EXPECT_EQ(before.vgetfield, h->tagMethods.vgetfield);
    EXPECT_EQ(before.printdir, h->tagMethods.printdir);
    EXPECT_EQ(h->setupDecode, &_TIFFtrue);
    EXPECT_EQ(nullptr, h->codecState);
}

}  // namespace

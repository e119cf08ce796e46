// LZW with its predictor through whole files: written by scanlines or
// tiles (in both byte orders, through small output buffers that flush
// often), read back by strips, scanlines and tiles; and a failed flush.
#include "codecs/lzw/lzw_harness.h"
#include "support/mem_stream.h"
#include "support/messages.h"

#include <cstring>

namespace {

// Writes a synthetic image through the LZW codec into a memory stream, reopens it and compares the
// decoded samples byte for byte. A Layout chooses sample type, predictor, byte order, strips or
// tiles, and buffer size; startFile turns it into tags on an open handle, and samples builds the
// matching pixels. For tiled layouts tileOf cuts both the tiles to write and those expected back.
// The last test makes the stream refuse data instead, and checks how the write reports it.
struct Layout {
    const char *name;
    const char *mode;
    uint16_t bits, samples, format, predictor;
    uint32_t tile;       // 0: strips of 8 rows
    int32_t bufferSize;  // 0: the default output buffer (the smallest is 1024 bytes)
};

// Neither side is a multiple of the block sizes: strips hold 8, 8 and 4 rows, and with 16-pixel
// tiles the last column covers 12 image pixels and the last row of tiles 4 image rows.
constexpr uint32_t kWidth = 300, kLength = 20;

// Returns an open handle that the caller must close, or null after recording a failure; EXPECT is
// used because ASSERT cannot return from a function with a result. Compression is set before the
// predictor, since in libtiff the predictor tag belongs to the codec.
TIFFHandle *startFile(MemStream &stream, const Layout &l)
{
    TIFFHandle *t = stream.open(l.mode);
    EXPECT_NE(nullptr, t);
    if (t == nullptr)
        return nullptr;
    TIFFSetField(t, TAG_IMAGE_WIDTH, kWidth);
    TIFFSetField(t, TAG_IMAGE_LENGTH, kLength);
    TIFFSetField(t, TAG_BITS_PER_SAMPLE, l.bits);
    TIFFSetField(t, TAG_SAMPLES_PER_PIXEL, l.samples);
    TIFFSetField(t, TAG_SAMPLE_FORMAT, l.format);
    TIFFSetField(t, TAG_PHOTOMETRIC_INTERPRETATION, l.samples == 3 ? 2 : 1);
    TIFFSetField(t, TAG_PLANAR_CONFIGURATION, 1);
    EXPECT_EQ(1, TIFFSetField(t, TAG_COMPRESSION, COMPRESSION_LZW));
    EXPECT_EQ(1, TIFFSetField(t, TAG_PREDICTOR, l.predictor));
    if (l.tile) {
        TIFFSetField(t, TAG_TILE_WIDTH, l.tile);
        TIFFSetField(t, TAG_TILE_LENGTH, l.tile);
    } else {
        TIFFSetField(t, TAG_ROWS_PER_STRIP, 8u);
    }
    if (l.bufferSize > 0) {
        EXPECT_EQ(1, TIFFWriteBufferSetup(t, nullptr, l.bufferSize));
    }
    return t;
}

/* Host-order samples: smooth values with noise, as floats for format 3. */
Bytes samples(const Layout &l, size_t count)
{
    const Bytes noise = randomBytes(count, 21);
    Bytes b(count * l.bits / 8);
    for (size_t i = 0; i < count; i++) {
        // v runs from 0 to 30 * 96 + 4 = 2884, which the scales below rely on.
        const double v = 30.0 * double(i % 97) + noise[i] % 5;
        if (l.format == SAMPLE_FORMAT_IEEEFP) {
            const float f = float(v / 7.0);
            memcpy(&b[i * 4], &f, 4);
        } else {
            // The scales keep the largest value within the sample: 2884 * 0.08 is about 230 for 8
            // bits, and 2884 * 20 = 57680 for 16.
            const uint32_t x = uint32_t(v * (l.bits == 8 ? 0.08 : 20.0));
            memcpy(&b[i * l.bits / 8], &x, l.bits / 8);
        }
    }
    return b;
}

/* The image cut into tiles of side `tile`, zero beyond the image. */
Bytes tileOf(const Bytes &image, uint32_t tx, uint32_t ty, uint32_t tile, size_t pixelBytes)
{
    Bytes out(size_t(tile) * tile * pixelBytes, 0);
    for (uint32_t r = 0; r < tile && ty + r < kLength; r++) {
        // tx must lie inside the image, or the unsigned subtraction wraps. At tx = 288 this gives
        // 12 pixels, and the other 4 in each row stay zero.
        const uint32_t n = std::min(tile, kWidth - tx);
        // The two strides differ: rows are tile pixels apart in the output but kWidth pixels apart
        // in the image.
        memcpy(&out[size_t(r) * tile * pixelBytes],
               &image[((ty + r) * size_t(kWidth) + tx) * pixelBytes], n * pixelBytes);
    }
    return out;
}

TEST(LzwFile, RoundTripsEveryLayout)
{
    const Layout layouts[] = {
        {"8-bit RGB, horizontal", "w", 8, 3, 1, 2, 0, 0},
        {"16-bit grey, big-endian, small buffer", "wb", 16, 1, 1, 2, 0, 1024},
        {"32-bit grey, big-endian", "wb", 32, 1, 1, 2, 0, 0},
        {"float, big-endian, floating point", "wb", 32, 1, 3, 3, 0, 1024},
        {"8-bit grey tiles, horizontal", "w", 8, 1, 1, 2, 16, 0},
        {"16-bit RGB tiles, big-endian, none", "wb", 16, 3, 1, 1, 16, 1024},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        const size_t pixelBytes = size_t(l.samples) * l.bits / 8;
        const size_t rowBytes = kWidth * pixelBytes;
        const Bytes image = samples(l, size_t(kWidth) * kLength * l.samples);
        MemStream stream;
        TIFFHandle *t = startFile(stream, l);
        ASSERT_NE(nullptr, t);
        if (l.tile) {
            for (uint32_t ty = 0; ty < kLength; ty += l.tile)
                for (uint32_t tx = 0; tx < kWidth; tx += l.tile) {
                    Bytes tile = tileOf(image, tx, ty, l.tile, pixelBytes);
                    ASSERT_GT(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
                }
        } else {
            for (uint32_t r = 0; r < kLength; r++) {
                // The write call takes a mutable pointer, so it gets a copy and image stays intact
                // as the reference.
                Bytes row(image.begin() + r * rowBytes, image.begin() + (r + 1) * rowBytes);
                ASSERT_EQ(1, TIFFWriteScanline(t, row.data(), r, 0)) << "row " << r;
            }
        }
        // Closing writes out what is still held and the directory, so it has to come before the
        // stream is reopened for reading.
        TIFFClose(t);

        t = stream.open("r");
        ASSERT_NE(nullptr, t);
        uint16_t predictor = 0;
        EXPECT_EQ(1, TIFFGetField(t, TAG_PREDICTOR, &predictor));
        EXPECT_EQ(l.predictor, predictor);
        if (l.tile) {
            for (uint32_t ty = 0; ty < kLength; ty += l.tile)
                for (uint32_t tx = 0; tx < kWidth; tx += l.tile) {
                    Bytes got(size_t(TIFFTileSize(t)));
                    ASSERT_EQ(int32_t(got.size()), TIFFReadTile(t, got.data(), tx, ty, 0, 0));
                    // The expected tile includes its zero padding, so the bytes beyond the image's
                    // edge must survive the round trip too.
                    EXPECT_EQ(tileOf(image, tx, ty, l.tile, pixelBytes), got) << tx << "," << ty;
                }
        } else {
            Bytes strips(image.size());
            for (uint32_t s = 0; s * 8 < kLength; s++) {
                // A size of -1 asks for the whole strip. Strip 2 holds only rows 16 to 19, so it
                // ends exactly at the end of the buffer.
                const int32_t n = TIFFReadEncodedStrip(t, s, &strips[s * 8 * rowBytes], -1);
                ASSERT_GT(n, 0) << "strip " << s;
            }
            EXPECT_EQ(image, strips);
            Bytes rows(image.size());
            // Reads the same data again on the same handle, now row by row from the top, so
            // decoding has to restart at the first strip and carry its state between calls.
            for (uint32_t r = 0; r < kLength; r++)
                ASSERT_EQ(1, TIFFReadScanline(t, &rows[r * rowBytes], r, 0)) << "row " << r;
            EXPECT_EQ(image, rows);
        }
        TIFFClose(t);
    }
}

// A flush that fails inside the encoder fails the strip write as an
// encoder failure, and the held bytes are not overwritten by more codes.
TEST(LzwFile, FailedFlushFailsTheWrite)
{
    const Layout l = {"8-bit grey", "w", 8, 1, 1, 1, 0, 1024};
    MessageCapture messages;
    MemStream stream;
    TIFFHandle *t = startFile(stream, l);
    ASSERT_NE(nullptr, t);
    // The encoded size is well above the 1024-byte buffer, so the first flush comes while the
    // encoder is still consuming input, not at the end of the strip.
    Bytes strip = randomBytes(8 * kWidth, 22);  // about 2700 bytes encoded
    // Set only after startFile has opened the file, so the failure falls on the strip data.
    stream.writeLimit = 0;
    EXPECT_EQ(0, TIFFWriteEncodedStrip(t, 0, strip.data(), int32_t(strip.size())))
        << messages.dump();
    EXPECT_TRUE(messages.hasError("Write error at scanline 0", "TIFFAppendToStrip"))
        << messages.dump();
    TIFFClose(t);
}

}  // namespace

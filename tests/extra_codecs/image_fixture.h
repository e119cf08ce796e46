/*
 * image_fixture.h - files written and read back through the public calls
 * for the codec module's tests: an image layout (strips or tiles), pieces
 * (one buffer per strip or tile) written with the encoded-write calls and
 * read back with the encoded-read calls, and sample generators.
 *
 * The module's codecs are registered once, by the first fixture use.
 */
#ifndef RK_TEST_EXTRA_CODECS_IMAGE_FIXTURE_H
#define RK_TEST_EXTRA_CODECS_IMAGE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <vector>

#include "rastkit_codecs.h"
#include "support/mem_stream.h"
#include "support/messages.h"

using Piece = std::vector<uint8_t>;
using HandleHook = std::function<void(TIFFHandle *)>;

struct ImageLayout {
    uint32_t width = 64, height = 40;
    uint16_t samples = 1, bits = 8;
    uint16_t photometric = PHOTOMETRIC_MIN_IS_BLACK;
    uint16_t compression = COMPRESSION_DEFLATE;
    uint16_t planar = PLANAR_CONFIGURATION_CONTIG;
    uint16_t sampleFormat = SAMPLE_FORMAT_UINT;
    uint16_t predictor = 0; /* 0: not set */
    uint32_t rowsPerStrip = 16;
    uint32_t tileWidth = 0, tileLength = 0; /* both set: tiled */
    uint16_t subH = 0, subV = 0;            /* set: YCbCrSubsampling */
};

inline void registerExtraCodecsOnce()
{
    static const int ok = TIFFRegisterExtraCODECs();
    ASSERT_EQ(ok, 1);
}

inline bool isTiledLayout(const ImageLayout &l) { return l.tileWidth != 0 && l.tileLength != 0; }

inline void applyLayout(TIFFHandle *h, const ImageLayout &l)
{
    TIFFSetField(h, TAG_IMAGE_WIDTH, l.width);
    TIFFSetField(h, TAG_IMAGE_LENGTH, l.height);
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, int(l.samples));
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, int(l.bits));
    TIFFSetField(h, TAG_SAMPLE_FORMAT, int(l.sampleFormat));
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, int(l.planar));
    if (l.subH != 0)
        TIFFSetField(h, TAG_YCBCR_SUBSAMPLING, int(l.subH), int(l.subV));
    ASSERT_EQ(TIFFSetField(h, TAG_COMPRESSION, int(l.compression)), 1);
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION, int(l.photometric));
    if (l.predictor != 0) {
        ASSERT_EQ(TIFFSetField(h, TAG_PREDICTOR, int(l.predictor)), 1);
    }
    if (isTiledLayout(l)) {
        TIFFSetField(h, TAG_TILE_WIDTH, l.tileWidth);
        TIFFSetField(h, TAG_TILE_LENGTH, l.tileLength);
    } else {
        TIFFSetField(h, TAG_ROWS_PER_STRIP, l.rowsPerStrip);
    }
}

inline uint32_t pieceCount(TIFFHandle *h)
{
    return TIFFIsTiled(h) ? TIFFNumberOfTiles(h) : TIFFNumberOfStrips(h);
}

/* Decoded size of piece i of the current directory. */
inline int32_t pieceSize(TIFFHandle *h, uint32_t i)
{
    if (TIFFIsTiled(h))
        return TIFFTileSize(h);
    uint32_t rows = 0, length = 0;
    TIFFGetFieldDefaulted(h, TAG_ROWS_PER_STRIP, &rows);
    TIFFGetField(h, TAG_IMAGE_LENGTH, &length);
    if (rows > length)
        rows = length;
    const uint32_t s = i % ((length + rows - 1) / rows); /* strip within its plane */
    return TIFFVStripSize(h, rows < length - s * rows ? rows : length - s * rows);
}

/* Writes one image whose pieces come from fill(i, piece); `before` runs
 * after the layout is set, before the first write.  Returns the pieces as
 * handed over (empty after a failure, which is also a test failure). */
inline std::vector<Piece> writeImage(MemStream &s, const ImageLayout &l,
                                     const std::function<void(uint32_t, Piece &)> &fill,
                                     const HandleHook &before = nullptr, const char *mode = "w")
{
    std::vector<Piece> pieces;
    TIFFHandle *h = s.open(mode);
    EXPECT_NE(h, nullptr);
    if (h == nullptr)
        return pieces;
    applyLayout(h, l);
    if (before)
        before(h);
    const uint32_t n = pieceCount(h);
    for (uint32_t i = 0; i < n; i++) {
        Piece p(size_t(pieceSize(h, i)));
        fill(i, p);
        Piece copy = p;
        const int32_t written = TIFFIsTiled(h)
            ? TIFFWriteEncodedTile(h, i, copy.data(), int32_t(copy.size()))
            : TIFFWriteEncodedStrip(h, i, copy.data(), int32_t(copy.size()));
        EXPECT_EQ(written, int32_t(p.size())) << "piece " << i;
        if (written != int32_t(p.size())) {
            TIFFClose(h);
            return {};
        }
        pieces.push_back(std::move(p));
    }
    TIFFClose(h);
    return pieces;
}

/* Reads every piece of the first directory (each of its full size). */
inline std::vector<Piece> readImage(MemStream &s, const HandleHook &before = nullptr)
{
    std::vector<Piece> pieces;
    TIFFHandle *h = s.open("r");
    EXPECT_NE(h, nullptr);
    if (h == nullptr)
        return pieces;
    if (before)
        before(h);
    const uint32_t n = pieceCount(h);
    for (uint32_t i = 0; i < n; i++) {
        Piece p(size_t(pieceSize(h, i)));
        const int32_t got = TIFFIsTiled(h) ? TIFFReadEncodedTile(h, i, p.data(), -1)
                                           : TIFFReadEncodedStrip(h, i, p.data(), -1);
        EXPECT_EQ(got, int32_t(p.size())) << "piece " << i;
        if (got != int32_t(p.size()))
            break;
        pieces.push_back(std::move(p));
    }
    TIFFClose(h);
    return pieces;
}

/* One image layout of the round-trip tables, with its open mode. */
struct RoundTripCase {
    const char *name;
    ImageLayout layout;
    const char *mode;
};

inline ImageLayout layoutOf(uint16_t samples, uint16_t bits, uint16_t predictor)
{
    ImageLayout l;
    l.samples = samples;
    l.bits = bits;
    l.predictor = predictor;
    l.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MIN_IS_BLACK;
    return l;
}

inline std::vector<RoundTripCase> predictorLayoutCases(uint16_t compression)
{
    std::vector<RoundTripCase> cases;
    cases.push_back({"grey 8-bit", layoutOf(1, 8, 0), "w"});
    if (compression == COMPRESSION_DEFLATE) {
        RoundTripCase adobe{"AdobeDeflate RGB", layoutOf(3, 8, 0), "w"};
        adobe.layout.compression = COMPRESSION_ADOBE_DEFLATE;
        cases.push_back(adobe);
    }
    cases.push_back({"RGB horizontal predictor", layoutOf(3, 8, PREDICTOR_HORIZONTAL), "w"});
    cases.push_back(
        {"16-bit predictor, big-endian file", layoutOf(1, 16, PREDICTOR_HORIZONTAL), "wb"});
    RoundTripCase fp{"float predictor", layoutOf(1, 32, PREDICTOR_FLOATING_POINT), "w"};
    fp.layout.sampleFormat = SAMPLE_FORMAT_IEEEFP;
    cases.push_back(fp);
    RoundTripCase fpBig = fp;
    fpBig.name = "float predictor, big-endian file";
    fpBig.mode = "wb";
    cases.push_back(fpBig);
    RoundTripCase tiles{"RGB tiles with predictor", layoutOf(3, 8, PREDICTOR_HORIZONTAL), "w"};
    tiles.layout.tileWidth = tiles.layout.tileLength = 32;
    cases.push_back(tiles);
    RoundTripCase planes{"separate planes", layoutOf(3, 8, PREDICTOR_HORIZONTAL), "w"};
    planes.layout.planar = PLANAR_CONFIGURATION_SEPARATE;
    cases.push_back(planes);
    for (RoundTripCase &c : cases)
        if (c.layout.compression == COMPRESSION_DEFLATE)
            c.layout.compression = compression;
    return cases;
}

inline void fillRandom(uint32_t seed, Piece &p)
{
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t &b : p) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 3);
    }
}

/* Repetitive but not constant, so compression has something to find. */
inline void fillPattern(uint32_t seed, Piece &p)
{
    for (size_t i = 0; i < p.size(); i++)
        p[i] = uint8_t((i / 7 + seed * 3 + (i % 13)) & 0xff);
}

/* Writes and reads back every layout of predictorLayoutCases. */
inline void expectRoundTrips(uint16_t compression)
{
    for (const RoundTripCase &c : predictorLayoutCases(compression)) {
        SCOPED_TRACE(c.name);
        MemStream s;
        const std::vector<Piece> written = writeImage(s, c.layout, fillPattern, nullptr, c.mode);
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(readImage(s), written);
    }
}

/* Smooth content (gradients without edges) that JPEG keeps within a few
 * levels, also when chroma is subsampled. */
inline void fillSmooth(uint32_t seed, Piece &p, uint32_t rowBytes)
{
    for (size_t i = 0; i < p.size(); i++) {
        const size_t row = i / rowBytes, col = i % rowBytes;
        p[i] = uint8_t(40 + col / 3 + (col % 3) * 10 + row + (seed % 8) * 4);
    }
}

inline int maxAbsDiff(const Piece &a, const Piece &b)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

/* The stored bytes of every piece of the first directory. */
inline std::vector<Piece> readRawPieces(MemStream &s)
{
    std::vector<Piece> pieces;
    TIFFHandle *h = s.open("r");
    if (h == nullptr)
        return pieces;
    uint32_t *counts = nullptr;
    TIFFGetField(h, TIFFIsTiled(h) ? TAG_TILE_BYTE_COUNTS : TAG_STRIP_BYTE_COUNTS, &counts);
    for (uint32_t i = 0; counts != nullptr && i < pieceCount(h); i++) {
        Piece p(counts[i]);
        const int32_t got = TIFFIsTiled(h) ? TIFFReadRawTile(h, i, p.data(), int32_t(p.size()))
                                           : TIFFReadRawStrip(h, i, p.data(), int32_t(p.size()));
        EXPECT_EQ(got, int32_t(p.size()));
        pieces.push_back(std::move(p));
    }
    TIFFClose(h);
    return pieces;
}

/* A file of layout `l` whose pieces hold the given stored bytes. */
inline MemStream fileWithRawPieces(const ImageLayout &l, const std::vector<Piece> &raw,
                                   const HandleHook &before = nullptr)
{
    MemStream s;
    TIFFHandle *h = s.open("w");
    EXPECT_NE(h, nullptr);
    if (h == nullptr)
        return s;
    applyLayout(h, l);
    if (before)
        before(h);
    for (uint32_t i = 0; i < raw.size(); i++) {
        Piece copy = raw[i];
        const int32_t n = TIFFIsTiled(h)
            ? TIFFWriteRawTile(h, i, copy.data(), int32_t(copy.size()))
            : TIFFWriteRawStrip(h, i, copy.data(), int32_t(copy.size()));
        EXPECT_EQ(n, int32_t(copy.size()));
    }
    TIFFClose(h);
    return s;
}

/* Reads piece 0 and expects a failure with an error containing `text`. */
inline void expectReadFailure(MemStream &s, const char *text, const HandleHook &before = nullptr)
{
    MessageCapture messages;
    TIFFHandle *h = s.open("r");
    ASSERT_NE(h, nullptr) << messages.dump();
    if (before)
        before(h);
    Piece p(size_t(pieceSize(h, 0)));
    const int32_t got = TIFFIsTiled(h) ? TIFFReadEncodedTile(h, 0, p.data(), -1)
                                       : TIFFReadEncodedStrip(h, 0, p.data(), -1);
    EXPECT_EQ(got, -1);
    bool found = false;
    for (const Message &m : messages.errors)
        found = found || m.text.find(text) != std::string::npos;
    EXPECT_TRUE(found) << "wanted \"" << text << "\" in:\n" << messages.dump();
    TIFFClose(h);
}

#endif

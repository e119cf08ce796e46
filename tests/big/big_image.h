/*
 * big_image.h - the images of the BigTIFF tests: a codec case (scheme and
 * sample kind), deterministic samples for any page, and the write and
 * check of one page by scanlines (strips) or tiles through the public
 * calls.  The same samples serve the cross-checks with other readers.
 */
#ifndef RK_TEST_BIG_IMAGE_H
#define RK_TEST_BIG_IMAGE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rastkit.h"

struct CodecCase {
    const char *name;
    uint16_t compression;
    uint16_t bits; /* 1 (bilevel, fax) or 8 */
    uint16_t predictor;
    bool tiles; /* whether the codec is tried on tiles too */
};

struct PageShape {
    uint32_t width, height;
    uint32_t tileWidth, tileLength; /* 0: stripped */
};

/* Sample byte (a packed byte of 8 pixels for 1-bit images) at (x byte, y). */
inline uint8_t sampleAt(int page, uint16_t bits, uint32_t x, uint32_t y)
{
    if (bits == 1)
        return uint8_t(((y / 3 + x + uint32_t(page)) % 3) == 0 ? 0xF0 : 0x0F);
    return uint8_t(x * 3 + y * 7 + uint32_t(page) * 11);
}

inline uint32_t rowBytes(const PageShape &s, uint16_t bits)
{
    return bits == 1 ? (s.width + 7) / 8 : s.width;
}

/* The tags of one page of the case. */
inline void setPageTags(TIFFHandle *h, const CodecCase &c, const PageShape &s)
{
    TIFFSetField(h, TAG_IMAGE_WIDTH, s.width);
    TIFFSetField(h, TAG_IMAGE_LENGTH, s.height);
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, c.bits);
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, 1);
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION,
                 c.bits == 1 ? PHOTOMETRIC_MIN_IS_WHITE : PHOTOMETRIC_MIN_IS_BLACK);
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(h, TAG_COMPRESSION, c.compression);
    if (c.predictor != 0)
        TIFFSetField(h, TAG_PREDICTOR, c.predictor);
    if (s.tileWidth != 0) {
        TIFFSetField(h, TAG_TILE_WIDTH, s.tileWidth);
        TIFFSetField(h, TAG_TILE_LENGTH, s.tileLength);
    } else {
        TIFFSetField(h, TAG_ROWS_PER_STRIP, 16);
    }
}

/* Writes the samples of `page` (tags already set); true on success. */
inline bool writePageData(TIFFHandle *h, int page, const CodecCase &c, const PageShape &s)
{
    const uint32_t rb = rowBytes(s, c.bits);
    if (s.tileWidth == 0) {
        std::vector<uint8_t> row(rb);
        for (uint32_t y = 0; y < s.height; y++) {
            for (uint32_t x = 0; x < rb; x++)
                row[x] = sampleAt(page, c.bits, x, y);
            if (TIFFWriteScanline(h, row.data(), y, 0) != 1)
                return false;
        }
        return true;
    }
    std::vector<uint8_t> tile(size_t(s.tileWidth) * s.tileLength);
    for (uint32_t ty = 0; ty < s.height; ty += s.tileLength) {
        for (uint32_t tx = 0; tx < s.width; tx += s.tileWidth) {
            for (uint32_t y = 0; y < s.tileLength; y++)
                for (uint32_t x = 0; x < s.tileWidth; x++)
                    tile[y * s.tileWidth + x] = sampleAt(page, c.bits, tx + x, ty + y);
            if (TIFFWriteTile(h, tile.data(), tx, ty, 0, 0) < 0)
                return false;
        }
    }
    return true;
}

/* Checks the current directory's samples against `page`. */
inline void expectPageData(TIFFHandle *h, int page, const CodecCase &c, const PageShape &s)
{
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(TIFFGetField(h, TAG_IMAGE_WIDTH, &width));
    ASSERT_TRUE(TIFFGetField(h, TAG_IMAGE_LENGTH, &height));
    ASSERT_EQ(width, s.width);
    ASSERT_EQ(height, s.height);
    const uint32_t rb = rowBytes(s, c.bits);
    int wrong = 0;
    if (s.tileWidth == 0) {
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(h)));
        ASSERT_EQ(row.size(), rb);
        for (uint32_t y = 0; y < s.height; y++) {
            ASSERT_EQ(TIFFReadScanline(h, row.data(), y, 0), 1) << "row " << y;
            for (uint32_t x = 0; x < rb; x++)
                wrong += row[x] != sampleAt(page, c.bits, x, y);
        }
    } else {
        ASSERT_TRUE(TIFFIsTiled(h));
        std::vector<uint8_t> tile(size_t(TIFFTileSize(h)));
        for (uint32_t ty = 0; ty < s.height; ty += s.tileLength) {
            for (uint32_t tx = 0; tx < s.width; tx += s.tileWidth) {
                ASSERT_GT(TIFFReadTile(h, tile.data(), tx, ty, 0, 0), 0);
                for (uint32_t y = 0; y < s.tileLength && ty + y < s.height; y++)
                    for (uint32_t x = 0; x < s.tileWidth && tx + x < s.width; x++)
                        wrong +=
                            tile[y * s.tileWidth + x] != sampleAt(page, c.bits, tx + x, ty + y);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "page " << page;
}

#endif

/*
 * rust_tiff_pages.h - the pages of the Rust tiff crate cross-check: their
 * kinds (grey or RGB, 8 or 16 bits), the samples both sides compute from
 * one formula (rust_tiff/src/main.rs holds its twin), and writing and
 * checking a page through the library's public calls.
 */
#ifndef RK_TEST_RUST_TIFF_PAGES_H
#define RK_TEST_RUST_TIFF_PAGES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rastkit.h"

struct SampleKind {
    const char *name; /* the writer's KIND word */
    uint16_t samples, bits;
    const char *colorType; /* as the crate names it */
};

const SampleKind kGray8 = {"gray8", 1, 8, "Gray(8)"};
const SampleKind kRgb8 = {"rgb8", 3, 8, "RGB(8)"};
const SampleKind kGray16 = {"gray16", 1, 16, "Gray(16)"};
const SampleKind kRgb16 = {"rgb16", 3, 16, "RGB(16)"};

struct RustPage {
    const SampleKind *kind;
    uint32_t width, height;
    uint32_t rows;                  /* rows per strip */
    uint32_t tileWidth, tileLength; /* 0: stripped */
};

/* A private LONG8 tag that the BigTIFF pages of both sides carry. */
constexpr uint32_t kBig64Tag = 65000;
const uint64_t kBig64Values[] = {(uint64_t(1) << 40) | 3, ~uint64_t(0)};

/* Sample `s` of pixel (x, y) of page `page`. */
inline uint32_t rustSample(int page, uint16_t bits, uint32_t x, uint32_t y, uint32_t s)
{
    const uint32_t p = uint32_t(page);
    if (bits == 8)
        return (x * 3 + y * 7 + s * 5 + p * 11) & 0xFF;
    return (x * 771 + y * 1285 + s * 4099 + p * 9001) & 0xFFFF;
}

/* The host-order samples of `n` pixels of row y from x0 on. */
inline std::vector<uint8_t> rustPixels(int page, const RustPage &p, uint32_t x0, uint32_t y,
                                       uint32_t n)
{
    const SampleKind &k = *p.kind;
    std::vector<uint8_t> out(size_t(n) * k.samples * (k.bits / 8));
    uint8_t *at = out.data();
    for (uint32_t x = x0; x < x0 + n; x++) {
        for (uint32_t s = 0; s < k.samples; s++) {
            const uint32_t v = rustSample(page, k.bits, x, y, s);
            if (k.bits == 8) {
                *at++ = uint8_t(v);
            } else {
                const uint16_t v16 = uint16_t(v);
                memcpy(at, &v16, 2);
                at += 2;
            }
        }
    }
    return out;
}

/* The samples of a page as the crate's reader prints them: each value in
 * hex, 2 or 4 digits, row by row. */
inline std::string rustHex(int page, const RustPage &p)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint32_t y = 0; y < p.height; y++)
        for (uint32_t x = 0; x < p.width; x++)
            for (uint32_t s = 0; s < p.kind->samples; s++) {
                const uint32_t v = rustSample(page, p.kind->bits, x, y, s);
                for (int shift = p.kind->bits - 4; shift >= 0; shift -= 4)
                    out += digits[(v >> shift) & 0xF];
            }
    return out;
}

/* The tags of the page (Software "rastkit-check", a description, 300 dpi). */
inline void setRustPageTags(TIFFHandle *h, int page, const RustPage &p, uint16_t compression,
                            uint16_t predictor)
{
    const SampleKind &k = *p.kind;
    TIFFSetField(h, TAG_IMAGE_WIDTH, p.width);
    TIFFSetField(h, TAG_IMAGE_LENGTH, p.height);
    TIFFSetField(h, TAG_BITS_PER_SAMPLE, k.bits);
    TIFFSetField(h, TAG_SAMPLES_PER_PIXEL, k.samples);
    TIFFSetField(h, TAG_PHOTOMETRIC_INTERPRETATION,
                 k.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MIN_IS_BLACK);
    TIFFSetField(h, TAG_PLANAR_CONFIGURATION, PLANAR_CONFIGURATION_CONTIG);
    TIFFSetField(h, TAG_COMPRESSION, compression);
    if (predictor != 0)
        TIFFSetField(h, TAG_PREDICTOR, predictor);
    if (p.tileWidth != 0) {
        TIFFSetField(h, TAG_TILE_WIDTH, p.tileWidth);
        TIFFSetField(h, TAG_TILE_LENGTH, p.tileLength);
    } else {
        TIFFSetField(h, TAG_ROWS_PER_STRIP, p.rows);
    }
    TIFFSetField(h, TAG_SOFTWARE, "rastkit-check");
    TIFFSetField(h, TAG_IMAGE_DESCRIPTION,
                 ("page " + std::to_string(page) + " from rastkit").c_str());
    TIFFSetField(h, TAG_X_RESOLUTION, 300.0);
    TIFFSetField(h, TAG_Y_RESOLUTION, 300.0);
    TIFFSetField(h, TAG_RESOLUTION_UNIT, RESOLUTION_UNIT_INCH);
}

/* Writes the samples of the page (tags set); true on success. */
inline bool writeRustPageData(TIFFHandle *h, int page, const RustPage &p)
{
    if (p.tileWidth == 0) {
        for (uint32_t y = 0; y < p.height; y++) {
            std::vector<uint8_t> row = rustPixels(page, p, 0, y, p.width);
            if (TIFFWriteScanline(h, row.data(), y, 0) != 1)
                return false;
        }
        return true;
    }
    std::vector<uint8_t> tile;
    for (uint32_t ty = 0; ty < p.height; ty += p.tileLength)
        for (uint32_t tx = 0; tx < p.width; tx += p.tileWidth) {
            tile.clear();
            /* The formula goes on past the image's edges into the padding. */
            for (uint32_t y = ty; y < ty + p.tileLength; y++) {
                const std::vector<uint8_t> row = rustPixels(page, p, tx, y, p.tileWidth);
                tile.insert(tile.end(), row.begin(), row.end());
            }
            if (TIFFWriteTile(h, tile.data(), tx, ty, 0, 0) < 0)
                return false;
        }
    return true;
}

/* Checks the current directory's samples (stripped) against the page. */
inline void expectRustPageData(TIFFHandle *h, int page, const RustPage &p)
{
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(h)));
    ASSERT_EQ(row.size(), size_t(p.width) * p.kind->samples * (p.kind->bits / 8));
    int wrongRows = 0;
    for (uint32_t y = 0; y < p.height; y++) {
        ASSERT_EQ(TIFFReadScanline(h, row.data(), y, 0), 1) << "row " << y;
        wrongRows += row != rustPixels(page, p, 0, y, p.width);
    }
    EXPECT_EQ(wrongRows, 0) << "page " << page;
}

#endif

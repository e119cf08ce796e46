/*
 * rgba_pack_table.cpp - packers for bilevel, grey and palette images.  Each
 * source byte (or sample) selects a precomputed run of finished pixel words
 * from greyTable or paletteTable: no arithmetic per pixel.
 */
#include "rgba/rgba_internal.h"

namespace {

/* 1, 2 and 4-bit samples: one byte holds 8 / Bits pixels. */
template <int Bits>
void putPackedBits(uint32_t *const *table, uint32_t *cp, uint32_t w, uint32_t h, int32_t fromSkew,
                   int32_t toSkew, const uint8_t *pp)
{
    constexpr uint32_t perByte = 8 / Bits;
    // Counted in source bytes, since it is added to pp once the row's last byte, partial or not,
    // has been consumed.
    const uint32_t skip = skipBlocks(w, uint32_t(fromSkew), perByte);
    for (; h > 0; h--) {
        uint32_t x = w;
        // Each table entry must hold at least perByte finished words; for 1-bit samples that is 8
        // words, or 32 bytes, per source byte.
        for (; x >= perByte; x -= perByte, cp += perByte)
            memcpy(cp, table[*pp++], perByte * 4);
        // A row that ends inside a byte uses only the first x words of that byte's run. With 1-bit
        // samples and w = 13, one byte gives 8 pixels and the next gives 5; its other 3 are
        // dropped, and the next row starts on a fresh byte.
        if (x) {
            memcpy(cp, table[*pp++], x * 4);
            cp += x;
        }
        cp += toSkew;
        pp += skip;
    }
}

/* 8 and 16-bit samples: the first sample of each pixel selects one word
 * (16-bit samples by their high byte). */
template <int Bytes>
void putWholeSamples(uint32_t *const *table, uint32_t *cp, uint32_t w, uint32_t h, int32_t fromSkew,
                     int32_t toSkew, const uint8_t *pp, uint16_t samples)
{
    // Only the first sample of a pixel is looked at; the step carries pp over the others, such as
    // an alpha sample.
    const size_t step = size_t(samples) * Bytes;
    for (; h > 0; h--) {
        for (uint32_t x = 0; x < w; x++, pp += step) {
            uint8_t index = pp[0];
            if (Bytes == 2) {
                uint16_t v;
                memcpy(&v, pp, 2);
                // Keeping the high byte limits the index to 0..255, so 16-bit samples share the
                // table layout of 8-bit ones: 0x80FF selects entry 0x80.
                index = uint8_t(v >> 8);
            }
            *cp++ = table[index][0];
        }
        cp += toSkew;
        pp += size_t(fromSkew) * step;
    }
}

}  // namespace

// The last argument is the name of an RGBAImage member, pasted after img->. That table has to be
// built before the packer runs; pickContigPacker calls buildMap first and returns no packer if it
// fails.
#define PACKED_BITS(name, bits, table)                                                             \
    void name(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,            \
              int32_t fromSkew, int32_t toSkew, unsigned char *pp)                                 \
    {                                                                                              \
        putPackedBits<bits>(img->table, cp, w, h, fromSkew, toSkew, pp);                           \
    }

PACKED_BITS(put1bitbwtile, 1, greyTable)
PACKED_BITS(put2bitbwtile, 2, greyTable)
PACKED_BITS(put4bitbwtile, 4, greyTable)
PACKED_BITS(put1bitcmaptile, 1, paletteTable)
PACKED_BITS(put2bitcmaptile, 2, paletteTable)
PACKED_BITS(put4bitcmaptile, 4, paletteTable)
#undef PACKED_BITS

void putgreytile(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                 int32_t fromSkew, int32_t toSkew, unsigned char *pp)
{
    putWholeSamples<1>(img->greyTable, cp, w, h, fromSkew, toSkew, pp, img->sampleCount);
}

void put16bitbwtile(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                    int32_t fromSkew, int32_t toSkew, unsigned char *pp)
{
    // Uses the same greyTable as putgreytile; only the way the index is read from the sample
    // differs.
    putWholeSamples<2>(img->greyTable, cp, w, h, fromSkew, toSkew, pp, img->sampleCount);
}

void put8bitcmaptile(RGBAImage *img, uint32_t *cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                     int32_t fromSkew, int32_t toSkew, unsigned char *pp)
{
    // The sample is a palette index, not an intensity, and the table entry is written out as the
    // finished pixel.
    putWholeSamples<1>(img->paletteTable, cp, w, h, fromSkew, toSkew, pp, img->sampleCount);
}

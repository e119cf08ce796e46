/*
 * decoder_harness.h - the frame of the per-codec fuzz targets.  An input
 * starts with a few parameter bytes that choose the layout of one
 * directory (byte order, size, bits and samples, strips or tiles, planar
 * configuration, fill order) and two option bytes for the codec; the rest
 * is the stored data of every strip or tile.  The directory is built
 * around those bytes, opened, and all of its data decoded, so that the
 * decoder is reached on every input.
 *
 * Parameter bytes: flags (bit 0 big-endian, 1 tiled, 2 separate planes,
 * 3 FillOrder 2, 4 also by scanline, 5 not mapped), width (2 bytes),
 * height, rows per strip or tile size, bits index and samples, and the two
 * codec option bytes.  Private to the walkers and the seed generator.
 */
#ifndef RK_FUZZ_DECODER_HARNESS_H
#define RK_FUZZ_DECODER_HARNESS_H

#include <vector>

#include "support/tiff_builder.h"
#include "walk_support.h"

namespace rkfuzz {

constexpr size_t kDecoderHeaderSize = 8;

struct DecoderSetup {
    uint16_t compression;
    std::vector<uint16_t> bits;  // BitsPerSample choices
    uint16_t maxSamples;
    uint16_t photometric;
    uint32_t maxWidth;
    // Adds the codec's tags to the directory (may change the photometric).
    void (*addTags)(TiffBuilder &builder, uint8_t option1, uint8_t option2);
    // Sets pseudo-tags on the opened handle; 0 skips the input.
    int (*afterOpen)(TIFFHandle *handle, uint8_t option1, uint8_t option2);
};

// Runs one input through the decoder described by setup.
int runDecoder(const DecoderSetup &setup, const uint8_t *data, size_t size);

// Builds the parameter bytes of an input (for the seed-corpus generator).
std::vector<uint8_t> decoderHeader(uint8_t flags, uint16_t width, uint8_t height, uint8_t layout,
                                   uint8_t bitsAndSamples, uint8_t option1, uint8_t option2);

}  // namespace rkfuzz

#endif

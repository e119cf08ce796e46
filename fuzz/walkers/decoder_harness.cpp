// The frame of the per-codec walkers (see decoder_harness.h).
#include "decoder_harness.h"

namespace rkfuzz {
namespace {

// The divisor must be nonzero, which readLayout ensures by making every piece side at least 1. For
// example, 100 pixels over 48-pixel tiles give 147 / 48 = 3.
uint32_t ceilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

struct Layout {
    bool big, tiled, separate, fill2, scanlines, unmapped;
    uint32_t width, height, pieceWidth, pieceLength;
    uint16_t bits, samples;
};

Layout readLayout(const DecoderSetup &setup, const uint8_t *data)
{
    // The reader stops at the header; its last two bytes, the codec options, are left for
    // buildFile and runDecoder to take by index.
    ByteReader r{data, kDecoderHeaderSize};
    Layout l{};
    uint8_t flags = r.u8();
    l.big = flags & 1;
    l.tiled = flags & 2;
    l.fill2 = flags & 8;
    l.scanlines = flags & 16;
    l.unmapped = flags & 32;
    // The modulo keeps the width in 1..maxWidth, so maxWidth must not be 0.
    l.width = 1 + r.u16() % setup.maxWidth;
    l.height = 1 + r.u8();
    uint8_t layout = r.u8();
    uint8_t bitsAndSamples = r.u8();
    // Repeating a depth in setup.bits makes it more likely. With five choices and four samples at
    // most, 0x25 picks entry 5 % 5 = 0 and 1 + 2 % 4 = 3 samples.
    l.bits = setup.bits[(bitsAndSamples & 0x0F) % setup.bits.size()];
    l.samples = uint16_t(1 + (bitsAndSamples >> 4) % setup.maxSamples);
    // Needs the sample count decoded above, since one sample has no planes to separate.
    l.separate = (flags & 4) && l.samples > 1;
    if (l.tiled) {
        // TIFF wants tile sides in multiples of 16; these run from 16 to 128. Layout 0x0A gives 48
        // by 32.
        l.pieceWidth = 16u * (1 + (layout & 7));
        l.pieceLength = 16u * (1 + ((layout >> 3) & 7));
    } else {
        l.pieceWidth = l.width;
        l.pieceLength = 1 + layout % l.height;
    }
    return l;
}

// The one-directory file around the stored data: every strip or tile
// points at the same bytes.
std::vector<uint8_t> buildFile(const DecoderSetup &setup, const Layout &l, const uint8_t *data,
                               size_t size)
{
    const uint8_t option1 = data[6], option2 = data[7];
    TiffBuilder b(l.big);
    const uint32_t stored = b.addData(std::vector<uint8_t>(data + kDecoderHeaderSize, data + size));
    b.longs(TAG_IMAGE_WIDTH, {l.width});
    b.longs(TAG_IMAGE_LENGTH, {l.height});
    b.shorts(TAG_BITS_PER_SAMPLE, std::vector<uint16_t>(l.samples, l.bits));
    b.shorts(TAG_COMPRESSION, {setup.compression});
    // 0xFFFF leaves the tag to addTags, as the LogLuv setups do.
    if (setup.photometric != 0xFFFF)
        b.shorts(TAG_PHOTOMETRIC_INTERPRETATION, {setup.photometric});
    b.shorts(TAG_SAMPLES_PER_PIXEL, {l.samples});
    b.shorts(TAG_PLANAR_CONFIGURATION, {uint16_t(l.separate ? 2 : 1)});
    if (l.fill2)
        b.shorts(TAG_FILL_ORDER, {FILL_ORDER_LSB2MSB});
    uint32_t planes = l.separate ? l.samples : 1;
    uint32_t pieces;
    if (l.tiled) {
        b.longs(TAG_TILE_WIDTH, {l.pieceWidth});
        b.longs(TAG_TILE_LENGTH, {l.pieceLength});
        // A 100 by 50 image in 48 by 32 tiles needs 3 * 2 = 6 per plane, or 18 for three separate
        // planes.
        pieces = ceilDiv(l.width, l.pieceWidth) * ceilDiv(l.height, l.pieceLength) * planes;
    } else {
        b.longs(TAG_ROWS_PER_STRIP, {l.pieceLength});
        pieces = ceilDiv(l.height, l.pieceLength) * planes;
    }
    if (setup.addTags != nullptr)
        setup.addTags(b, option1, option2);
    const uint32_t storedSize = uint32_t(size - kDecoderHeaderSize);
    b.longs(l.tiled ? TAG_TILE_OFFSETS : TAG_STRIP_OFFSETS, std::vector<uint32_t>(pieces, stored));
    b.longs(l.tiled ? TAG_TILE_BYTE_COUNTS : TAG_STRIP_BYTE_COUNTS,
            std::vector<uint32_t>(pieces, storedSize));
    return b.build();
}

}  // namespace

std::vector<uint8_t> decoderHeader(uint8_t flags, uint16_t width, uint8_t height, uint8_t layout,
                                   uint8_t bitsAndSamples, uint8_t option1, uint8_t option2)
{
    // Width goes low byte first, as ByteReader::u16 reads it.
    return {flags,   uint8_t(width), uint8_t(width >> 8), height, layout, bitsAndSamples,
            option1, option2};
}

int runDecoder(const DecoderSetup &setup, const uint8_t *data, size_t size)
{
    quietMessages();
    // The lower bound also protects the reads of data[6] and data[7] and the size subtraction in
    // buildFile.
    if (size < kDecoderHeaderSize || size > (1u << 20))
        return 0;
    const Layout l = readLayout(setup, data);
    const std::vector<uint8_t> file = buildFile(setup, l, data, size);
    MemStream f(file.data(), file.size());
    TIFFHandle *h = f.open(l.unmapped ? "rm" : "r", "fuzz.tif");
    if (h == nullptr)
        return 0;
    // A zero from afterOpen skips only the decoding; the handle is still closed below.
    if (setup.afterOpen == nullptr || setup.afterOpen(h, data[6], data[7])) {
        Budget budget;
        readAllData(h, budget, l.scanlines);
    }
    TIFFClose(h);
    return 0;
}

}  // namespace rkfuzz

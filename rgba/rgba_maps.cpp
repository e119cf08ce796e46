/*
 * rgba_maps.cpp - the preparations run before a packer is chosen: the
 * expansion tables of grey, bilevel and palette images (runs of finished
 * pixel words per source byte), and the YCbCr and CIE L*a*b* conversion
 * states.
 */
#include "rgba/rgba_internal.h"

#include <cmath>

namespace {

/* One allocation: 256 pointers, then 256 runs of `perByte` words. */
uint32_t **allocateRuns(uint32_t perByte)
{
    // The pointers come first, so one _TIFFfree of the table releases the runs too. With 8-byte
    // pointers and 8 pixels per byte this is 2048 + 8192 = 10240 bytes. The runs start
    // uninitialised, and fillRuns must write them all.
    size_t bytes = 256 * sizeof(uint32_t *) + 256 * perByte * sizeof(uint32_t);
    uint32_t **table = static_cast<uint32_t **>(_TIFFmalloc(int32_t(bytes)));
    if (!table)
        return nullptr;
    uint32_t *run = reinterpret_cast<uint32_t *>(table + 256);
    for (int i = 0; i < 256; i++, run += perByte)
        table[i] = run;
    return table;
}

/* Fills each byte's run with the pixels its bit fields select, most
 * significant bits first; `pixel` maps a field value to a word. */
template <class PixelOf> void fillRuns(uint32_t **table, uint16_t bits, PixelOf pixel)
{
    // Depths under 8 must divide 8 evenly. With 2 bits, perByte is 4 and mask is 3, so byte 0x1B
    // is shifted by 6, 4, 2 and 0 and selects fields 0, 1, 2, 3. Depths of 8 and up use the whole
    // byte as one field. The perByte here has to equal the one given to allocateRuns, or the
    // writes leave the run.
    int perByte = bits >= 8 ? 1 : 8 / bits;
    int width = bits >= 8 ? 8 : bits;
    uint32_t mask = (1u << width) - 1;
    for (uint32_t i = 0; i < 256; i++)
        for (int k = 0; k < perByte; k++)
            table[i][k] = pixel((i >> (8 - width * (k + 1))) & mask);
}

// Works in two stages: sampleMap scales each sample value to 0..255, then greyTable stores
// finished opaque grey words for each source byte. Returns 0 after reporting an error if either
// allocation fails.
int buildGreyMap(RGBAImage *img)
{
    TIFFHandle *handle = img->handle;
    // 16-bit samples share the 256-entry table of 8-bit ones. sampleBits must be at least 1, since
    // range is the divisor of the scaling below. At 4 bits range is 15, so value 5 becomes 5 * 255
    // / 15 = 85, or 170 when white is zero.
    uint32_t entries = img->sampleBits >= 16 ? 256 : 1u << img->sampleBits;
    uint32_t range = entries - 1;
    img->sampleMap = static_cast<uint8_t *>(_TIFFmalloc(int32_t(entries)));
    if (!img->sampleMap) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "No space for photometric conversion table");
        return 0;
    }
    bool whiteIsZero = img->colourModel == PHOTOMETRIC_MIN_IS_WHITE;
    for (uint32_t v = 0; v < entries; v++)
        img->sampleMap[v] = uint8_t(((whiteIsZero ? range - v : v) * 255) / range);
    uint32_t perByte = img->sampleBits >= 8 ? 1 : 8u / img->sampleBits;
    img->greyTable = allocateRuns(perByte);
    if (!img->greyTable) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "No space for B&W mapping table");
        return 0;
    }
    const uint8_t *map = img->sampleMap;
    fillRuns(img->greyTable, img->sampleBits,
             [map](uint32_t v) { return packRGBA(map[v], map[v], map[v], 255); });
    // fillRuns has already copied the scaled values into greyTable, so the map is no longer
    // needed. Clearing the pointer keeps img from holding freed memory.
    _TIFFfree(img->sampleMap);
    img->sampleMap = nullptr;
    return 1;
}

// Narrows the three colour maps to 8 bits in place, then expands them into paletteTable. Each map
// must hold 1 << sampleBits entries.
int buildPaletteMap(RGBAImage *img)
{
    TIFFHandle *handle = img->handle;
    uint32_t entries = 1u << img->sampleBits;
    uint16_t *maps[3] = {img->redMap16, img->greenMap16, img->blueMap16};
    bool wide = false;
    for (uint32_t i = 0; i < entries && !wide; i++)
        wide = maps[0][i] > 255 || maps[1][i] > 255 || maps[2][i] > 255;
    // A single entry above 255 marks all three maps as 16-bit, and every entry is then shifted:
    // 0x8000 becomes 0x80, but a 200 in the same maps becomes 0. If none exceeds 255, the values
    // are kept as they are.
    if (wide) {
        for (uint16_t *m : maps)
            for (uint32_t i = 0; i < entries; i++)
                m[i] = uint16_t(m[i] >> 8);
    } else {
        TIFFWarningExt(TIFFClientdata(handle), TIFFFileName(handle), "Assuming 8-bit colormap");
    }
    // A byte cannot index more than 256 colours, so deeper palettes get narrowed maps but no
    // table.
    if (img->sampleBits > 8)
        return 1;
    img->paletteTable = allocateRuns(8u / img->sampleBits);
    if (!img->paletteTable) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "No space for Palette mapping table");
        return 0;
    }
    fillRuns(img->paletteTable, img->sampleBits, [&maps](uint32_t k) {
        return packRGBA(maps[0][k] & 0xff, maps[1][k] & 0xff, maps[2][k] & 0xff, 255);
    });
    return 1;
}

}  // namespace

// Returns 1 on success, including for colour models that need no table, and 0 when a table could
// not be allocated.
int buildMap(RGBAImage *img)
{
    switch (img->colourModel) {
    case PHOTOMETRIC_MIN_IS_WHITE:
    case PHOTOMETRIC_MIN_IS_BLACK:
        return buildGreyMap(img);
    case PHOTOMETRIC_PALETTE:
        return buildPaletteMap(img);
    default:
        return 1;
    }
}

int initYCbCrConversion(RGBAImage *img)
{
    TIFFHandle *handle = img->handle;
    // A state left from an earlier call is reused and only initialised again below.
    if (!img->ycbcrState) {
        img->ycbcrState =
            static_cast<YCbCrToRGBState *>(_TIFFmalloc(int32_t(YCBCR_TO_RGB_STATE_SIZE)));
        if (!img->ycbcrState) {
            TIFFErrorExt(TIFFClientdata(handle), "initYCbCrConversion",
                         "No space for YCbCr->RGB conversion state");
            return 0;
        }
    }
    float *luma = nullptr, *reference = nullptr;
    TIFFGetFieldDefaulted(handle, TAG_YCBCR_COEFFICIENTS, &luma);
    TIFFGetFieldDefaulted(handle, TAG_REFERENCE_BLACK_WHITE, &reference);
    // Without both arrays there is nothing to initialise from; this path returns 0 without
    // reporting an error.
    if (!luma || !reference)
        return 0;
    // The initialiser signals failure with a negative value, turned here into the 0 or 1 the other
    // preparations return.
    return TIFFYCbCrToRGBInit(img->ycbcrState, luma, reference) < 0 ? 0 : 1;
}

int initCIELabConversion(RGBAImage *img)
{
    TIFFHandle *handle = img->handle;
    if (!img->labState) {
        img->labState =
            static_cast<CIELabToRGBState *>(_TIFFmalloc(int32_t(sizeof(CIELabToRGBState))));
        if (!img->labState) {
            TIFFErrorExt(TIFFClientdata(handle), "initCIELabConversion",
                         "No space for CIE L*a*b*->RGB conversion state.");
            return 0;
        }
    }
    float *whitePoint = nullptr;
    TIFFGetFieldDefaulted(handle, TAG_WHITE_POINT, &whitePoint);
    // D50, also in place of a white point that cannot be used (y of 0).
    float x = 0.3457419f, y = 0.3585604f;
    // y is a divisor below, and a NaN or infinity would spread into the white values, so either
    // one keeps the default pair.
    if (whitePoint && whitePoint[1] != 0 && std::isfinite(whitePoint[0]) &&
        std::isfinite(whitePoint[1])) {
        x = whitePoint[0];
        y = whitePoint[1];
    }
    // Converts chromaticity x, y to X, Y, Z with Y fixed at 100. The default pair gives about
    // 96.4, 100, 82.5.
    float white[3] = {x / y * 100.0f, 100.0f, (1.0f - x - y) / y * 100.0f};
    if (TIFFCIELabToRGBInit(img->labState, &display_sRGB, white) < 0) {
        TIFFErrorExt(TIFFClientdata(handle), "initCIELabConversion",
                     "Failed to initialize CIE L*a*b*->RGB conversion state.");
        // The state is dropped on failure, so a later call allocates a new one instead of reusing
        // one that was not set up.
        _TIFFfree(img->labState);
        img->labState = nullptr;
        return 0;
    }
    return 1;
}

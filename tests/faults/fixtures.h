/*
 * fixtures.h - the small images the fault tests write and read: a few
 * pages of a 32 x 16 pattern per codec and layout, written by the library.
 */
#ifndef RK_TEST_FAULTS_FIXTURES_H
#define RK_TEST_FAULTS_FIXTURES_H

#include <cstdint>
#include <vector>

#include "rastkit.h"

constexpr int kPages = 3;
constexpr uint32_t kWidth = 32;
constexpr uint32_t kLength = 16;
constexpr uint32_t kRowsPerStrip = 4;

/* Grey: 1 sample of `bits`; LogLuv: XYZ floats; Raw: a decode-only codec,
 * its strips written raw from one fixed coded row. */
enum class Pixels { Grey, LogLuv, Raw };

struct Layout {
    const char *name;
    uint16_t compression;
    uint16_t predictor;  // 0: not set
    uint32_t group3;     // Group3Options, for Compression 3
    uint16_t bits;       // of Grey and Raw
    bool tiled;
    Pixels pixels;
};
extern const Layout kLayouts[];
extern const size_t kLayoutCount;

std::vector<uint8_t> pageRow(const Layout &l, int page, uint32_t row);
// The page's fields; false when a set fails.
bool setFields(TIFFHandle *h, const Layout &l);
// The page's pixels as scanlines or tiles; false when a write fails.
bool writeImage(TIFFHandle *h, const Layout &l, int page);
// A file of `pages` pages written without faults.
std::vector<uint8_t> makeFile(const Layout &l, int pages);

/* Images of each colour model and sample layout the renderer handles. */
struct ColourModel {
    const char *name;
    uint16_t photometric;
    uint16_t samples;  // with the alpha sample, if any
    uint16_t bits;
    uint16_t planar;  // PlanarConfiguration
    bool alpha;       // the last sample is associated alpha
};
extern const ColourModel kColourModels[];
extern const size_t kColourModelCount;

// One page of the model, in strips of 4 rows or in 16 x 16 tiles.
std::vector<uint8_t> makeColourFile(const ColourModel &m, bool tiled);

#endif

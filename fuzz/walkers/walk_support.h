/*
 * walk_support.h - pieces shared by the walkers (the code each fuzz target
 * runs on one input) and the seed-corpus generator: silent message
 * handlers that still format every message, a small reader of the
 * parameter bytes that head most inputs, the walker that reads every piece
 * of image data of a directory, and the report of a fault the library did
 * not catch itself (a round trip that gave back other samples).
 *
 * Work is bounded per input (decoded bytes, strips, directories) so that a
 * run stays fast; sizes the library itself allocates are never capped here.
 * This header is private to the walkers.
 */
#ifndef RK_FUZZ_WALK_SUPPORT_H
#define RK_FUZZ_WALK_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "rastkit.h"

namespace rkfuzz {

// Installs the quiet message handlers once per process.
void quietMessages();

// Hands a fault to the handler set with setFaultHandler (walkers.h).
void reportFault(const std::string &what);

// Consumes the leading parameter bytes of an input; yields 0 once empty.
struct ByteReader {
    const uint8_t *p;
    size_t n;
    uint8_t u8() { return n ? (--n, *p++) : 0; }
    uint16_t u16()
    {
        uint16_t lo = u8();
        return uint16_t(lo | (u8() << 8));
    }
};

// Limits of one walk over a directory's data.
struct Budget {
    int64_t bytes = 32 << 20;  // decoded bytes still allowed
    uint32_t pieces = 4096;    // strips or tiles still allowed
};

// Reads every strip or tile of the current directory raw and decoded,
// and by scanline when the image is in strips and `scanlines` is set.
void readAllData(TIFFHandle *handle, Budget &budget, bool scanlines);

// Prints the current directory with every detail flag to a null stream.
void printDirectory(TIFFHandle *handle);

// Renders the current directory when its raster has at most maxPixels.
void renderRGBA(TIFFHandle *handle, uint64_t maxPixels);

}  // namespace rkfuzz

#endif

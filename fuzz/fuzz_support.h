/*
 * fuzz_support.h - pieces shared by the fuzz targets and the seed-corpus
 * generator: in-memory files behind the client I/O procedures, silent
 * message handlers that still format every message, a small reader of the
 * parameter bytes that head most inputs, a builder of minimal TIFF files,
 * and the walker that reads every piece of image data of a directory.
 *
 * Work is bounded per input (decoded bytes, strips, directories) so that a
 * run stays fast; sizes the library itself allocates are never capped here.
 */
#ifndef RK_FUZZ_SUPPORT_H
#define RK_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rastkit.h"

namespace rkfuzz {

// Installs the quiet message handlers once per process.
void quietMessages();

// The fuzzer's bytes as a read-only file.  Mapping points straight into
// them, so a decoder that writes to its input is caught by libFuzzer.
struct ConstFile {
    const uint8_t *data;
    uint32_t size;
    uint32_t pos = 0;
    ConstFile(const uint8_t *d, size_t n) : data(d), size(uint32_t(n)) {}
    TIFFHandle *open(const char *mode);
};

// A growable file for writing and reading back.
struct MemFile {
    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
    TIFFHandle *open(const char *mode);
};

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
    uint32_t u32()
    {
        uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
};

// Builds a one-directory TIFF file: entries are added in any order and
// written sorted, values that do not fit in an entry go after the data.
class TiffBuilder {
  public:
    explicit TiffBuilder(bool bigEndian) : big_(bigEndian) {}
    void shortTag(uint16_t tag, std::vector<uint16_t> values);
    void longTag(uint16_t tag, std::vector<uint32_t> values);
    // Every strip or tile of the directory points at the same data.
    std::vector<uint8_t> build(const uint8_t *data, size_t size, uint32_t pieces, bool tiled);

  private:
    struct Entry {
        uint16_t tag, type;
        std::vector<uint32_t> values;
    };
    bool big_;
    std::vector<Entry> entries_;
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

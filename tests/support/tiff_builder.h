/*
 * tiff_builder.h - assembles classic TIFF files in memory for tests and the
 * fuzz walkers, in either byte order, independently of the library's directory
 * writer.
 *
 * Layout: the 8-byte header, then the data blobs in the order added (their
 * offsets are known at once, so strip entries can name them), then every
 * directory in creation order, each followed by its out-of-line values.
 * Directories made with chained = true form the main chain in creation
 * order; the others are reached through dirOffsets() entries.  Entries are
 * written sorted by tag unless keepOrder() is asked for, so tests can build
 * unsorted directories, duplicates, bad counts, offsets past the end and
 * looping chains on purpose.
 */
#ifndef RK_TEST_TIFF_BUILDER_H
#define RK_TEST_TIFF_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rastkit.h"
#include "support/mem_stream.h"  // putU16, putU32

class TiffBuilder {
  public:
    explicit TiffBuilder(bool bigEndian = false);

    bool bigEndian() const { return big_; }

    /* Bytes placed after the header (and earlier blobs); returns their offset. */
    uint32_t addData(const std::vector<uint8_t> &bytes);

    /* Starts a directory that later entry calls fill; returns its index. */
    size_t addDirectory(bool chained = true);
    /* Makes an earlier directory the one that entry calls fill. */
    TiffBuilder &select(size_t dir);

    /* Entries of the current directory; values are given in host form. */
    TiffBuilder &bytes(uint16_t tag, const std::vector<uint8_t> &values, uint16_t type = BYTE);
    TiffBuilder &shorts(uint16_t tag, const std::vector<uint16_t> &values, uint16_t type = SHORT);
    TiffBuilder &longs(uint16_t tag, const std::vector<uint32_t> &values, uint16_t type = LONG);
    TiffBuilder &ascii(uint16_t tag, const std::string &text); /* adds the terminator */
    TiffBuilder &rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>> &values,
                           uint16_t type = RATIONAL);
    TiffBuilder &floats(uint16_t tag, const std::vector<float> &values);
    TiffBuilder &doubles(uint16_t tag, const std::vector<double> &values);
    /* Offsets of other directories (SubIFD, EXIFIFDOffset). */
    TiffBuilder &dirOffsets(uint16_t tag, const std::vector<size_t> &dirs, uint16_t type = LONG);
    /* Values already in file byte order, with any count: inline when they
     * fit 4 bytes, else placed after the directory. */
    TiffBuilder &encoded(uint16_t tag, uint16_t type, uint32_t count,
                         const std::vector<uint8_t> &payload);
    /* An entry whose value/offset field is written as given (in file order). */
    TiffBuilder &raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field);
    /* Drops every entry of the tag from the current directory. */
    TiffBuilder &remove(uint16_t tag);
    /* Writes the current directory's entries in the order they were added. */
    TiffBuilder &keepOrder();

    /* A strip image in the current directory: ImageWidth, ImageLength,
     * BitsPerSample (one per sample), Compression 1, Photometric, StripOffsets,
     * SamplesPerPixel, RowsPerStrip (when rowsPerStrip is not 0) and
     * StripByteCounts; the pixels are split into strips and added as data. */
    TiffBuilder &stripImage(uint32_t width, uint32_t length, uint16_t bits, uint16_t samples,
                            uint16_t photometric, const std::vector<uint8_t> &pixels,
                            uint32_t rowsPerStrip = 0);

    /* Chain changes: the link of directory `from`. */
    TiffBuilder &linkTo(size_t from, size_t to);
    TiffBuilder &linkRaw(size_t from, uint32_t offset);
    TiffBuilder &firstDirectoryRaw(uint32_t offset);

    uint32_t directoryOffset(size_t dir) const;
    std::vector<uint8_t> build() const;

  private:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> payload; /* file order; empty with rawField */
        bool rawField = false;
        uint32_t field = 0;
        std::vector<size_t> dirRefs;
    };
    struct Directory {
        bool chained;
        bool keepOrder = false;
        bool linkSet = false;
        bool linkIsDir = false;
        size_t linkDir = 0;
        uint32_t link = 0;
        std::vector<Entry> entries;
    };
    struct Layout {
        std::vector<uint32_t> dirOffsets;
        std::vector<std::vector<uint32_t>> valueOffsets;
        std::vector<std::vector<const Entry *>> order;
        uint32_t end = 0;
    };

    Directory &current();
    void add(Entry entry);
    void put16(std::vector<uint8_t> &out, uint16_t v) const { putU16(out, v, big_); }
    void put32(std::vector<uint8_t> &out, uint32_t v) const { putU32(out, v, big_); }
    std::vector<uint8_t> payloadOf(const Entry &e, const Layout &layout) const;
    Layout layout() const;

    bool big_;
    std::vector<uint8_t> data_;
    std::vector<Directory> dirs_;
    size_t current_ = 0;
    bool firstSet_ = false;
    uint32_t first_ = 0;
};

#endif

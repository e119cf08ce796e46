/*
 * raw_tiff.h - the bytes of a TIFF file (classic or BigTIFF) read as stored,
 * without the library, so that the tool can show and edit files the library
 * refuses.  One parser reads both layouts through a RawLayout record.
 * Every offset and count comes from the file: each read is checked against
 * the file's size, and a read of values is capped, so a hostile entry can
 * neither crash the reader nor make it allocate a large buffer.
 */
#ifndef RASTKIT_TOOL_RAW_TIFF_H
#define RASTKIT_TOOL_RAW_TIFF_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/* What differs between a classic (42) and a BigTIFF (43) file. */
struct RawLayout {
    unsigned header;       // bytes of the file header
    unsigned countWidth;   // bytes of a directory's entry count
    unsigned entrySize;    // bytes of one entry
    unsigned offsetWidth;  // bytes of an entry's count, its field and a link
};

struct RawEntry {
    uint16_t tag = 0, type = 0;
    uint64_t count = 0;
    uint8_t field[8] = {};  // the value/offset field as stored (4 bytes in classic files)
};

struct RawDirectory {
    uint64_t offset = 0;
    std::vector<RawEntry> entries;
    uint64_t next = 0;
};

class RawTiff {
  public:
    RawTiff() = default;
    ~RawTiff();
    RawTiff(const RawTiff &) = delete;
    RawTiff &operator=(const RawTiff &) = delete;

    /* Opens the file and reads the header (a BigTIFF header must give
     * offset size 8 and a zero word); false with the reason. */
    bool open(const std::string &path, std::string *reason);

    bool bigEndian() const { return big_; }
    uint16_t version() const { return version_; }
    bool bigTiff() const { return version_ == 43; }
    uint64_t firstOffset() const { return first_; }
    uint64_t size() const { return size_; }
    const RawLayout &layout() const { return layout_; }

    /* Reads the directory at offset in the file's layout; false with the
     * reason (the entries that could be read are kept). */
    bool readAnyDirectory(uint64_t offset, RawDirectory *dir, std::string *reason) const;
    /* Where the header keeps the first directory's offset. */
    uint64_t headerLink() const { return layout_.header - layout_.offsetWidth; }
    /* Where a directory of n entries at offset keeps its next-directory link. */
    uint64_t linkOf(uint64_t offset, uint64_t n) const
    {
        return offset + layout_.countWidth + uint64_t(layout_.entrySize) * n;
    }

    /* The type's name (SHORT, RATIONAL, ...); null for an unknown type. */
    static const char *typeName(uint16_t type);
    /* Bytes per value of a type in a file; 0 for an unknown type. */
    static unsigned typeWidth(uint16_t type);
    /* Whether the entry's values fit its field (count compared, never
     * multiplied, so a 64-bit count cannot wrap); false for an unknown type. */
    bool inField(const RawEntry &e) const;
    /* Where the entry's values live when they do not fit the field. */
    uint64_t valueOffset(const RawEntry &e) const { return word(e.field, layout_.offsetWidth); }
    /* A type whose values may be directory offsets: LONG, IFD, LONG8, IFD8. */
    static bool linkType(uint16_t type);
    /* The first `limit` directory offsets an entry of a link type holds;
     * false with the reason. */
    bool links(const RawEntry &e, uint32_t limit, std::vector<uint64_t> *out,
               std::string *reason) const;

    /* The bytes of the first `limit` values (fewer when the entry has
     * fewer), in file order; false with the reason when they run past the
     * end of the file or the type is unknown. */
    bool values(const RawEntry &e, uint32_t limit, std::vector<uint8_t> *out,
                std::string *reason) const;

    /* The first `limit` values decoded: texts for ASCII (split at NULs, a
     * final terminator dropped), numbers for every other type (rationals
     * as their quotient, NaN for a zero denominator); false with the reason. */
    bool decode(const RawEntry &e, uint32_t limit, std::vector<double> *numbers,
                std::vector<std::string> *texts, std::string *reason) const;

    /* Numbers in the file's byte order. */
    uint16_t u16(const uint8_t *p) const;
    uint32_t u32(const uint8_t *p) const;
    uint64_t u64(const uint8_t *p) const;
    /* An unsigned number of width 2, 4 or 8. */
    uint64_t word(const uint8_t *p, unsigned width) const;
    float floatAt(const uint8_t *p) const;
    double doubleAt(const uint8_t *p) const;
    void put16(uint8_t *p, uint16_t v) const;
    void put32(uint8_t *p, uint32_t v) const;
    /* An unsigned number of width 2, 4 or 8. */
    void putWord(uint8_t *p, uint64_t v, unsigned width) const;

    /* Exactly n bytes at offset, inside the file. */
    bool read(uint64_t offset, void *out, size_t n) const;

  private:
    bool openBig(uint8_t *header, std::string *reason);

    FILE *file_ = nullptr;
    uint64_t size_ = 0;
    bool big_ = false;
    uint16_t version_ = 0;
    uint64_t first_ = 0;
    RawLayout layout_ = {8, 2, 12, 4};  // classic until the header says otherwise
};

/* "offset 1234 (size 1200)": where a structure ran out of the file. */
std::string pastTheEnd(const char *what, uint64_t offset, uint64_t size);

#endif

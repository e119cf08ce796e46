/*
 * raw_tiff.h - the bytes of a classic TIFF file read as stored, without the
 * library, so that the tool can show and edit files the library refuses.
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

struct RawEntry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    uint8_t field[4] = {0, 0, 0, 0};  // the value/offset field as stored
};

struct RawDirectory {
    uint32_t offset = 0;
    std::vector<RawEntry> entries;
    uint32_t next = 0;
};

class RawTiff {
  public:
    RawTiff() = default;
    ~RawTiff();
    RawTiff(const RawTiff &) = delete;
    RawTiff &operator=(const RawTiff &) = delete;

    /* Opens the file and reads the header; false with the reason. */
    bool open(const std::string &path, std::string *reason);

    bool bigEndian() const { return big_; }
    uint16_t version() const { return version_; }
    uint32_t firstOffset() const { return first_; }
    uint64_t size() const { return size_; }

    /* Reads the directory at offset; false with the reason (the entries
     * that could be read are kept).  Classic files only. */
    bool readDirectory(uint64_t offset, RawDirectory *dir, std::string *reason) const;

    /* The type's name (SHORT, RATIONAL, ...); null for an unknown type. */
    static const char *typeName(uint16_t type);
    /* Bytes per value of a type in a file; 0 for an unknown type. */
    static unsigned typeWidth(uint16_t type);
    /* The entry's values take count x width bytes (64-bit: cannot wrap). */
    static uint64_t valueBytes(const RawEntry &e) { return uint64_t(e.count) * typeWidth(e.type); }
    /* Where the entry's values live: in the field, or at this offset. */
    uint32_t valueOffset(const RawEntry &e) const { return u32(e.field); }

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
    float floatAt(const uint8_t *p) const;
    double doubleAt(const uint8_t *p) const;
    void put16(uint8_t *p, uint16_t v) const;
    void put32(uint8_t *p, uint32_t v) const;

    /* Exactly n bytes at offset, inside the file. */
    bool read(uint64_t offset, void *out, size_t n) const;

  private:
    FILE *file_ = nullptr;
    uint64_t size_ = 0;
    bool big_ = false;
    uint16_t version_ = 0;
    uint32_t first_ = 0;
};

/* "offset 1234 (size 1200)": where a structure ran out of the file. */
std::string pastTheEnd(const char *what, uint64_t offset, uint64_t size);

#endif

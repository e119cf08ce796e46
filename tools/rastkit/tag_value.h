/*
 * tag_value.h - a tag value typed on the command line ("300", "1,2,3",
 * "72/1", "a text"), parsed by the type the library's tag table gives the
 * tag, checked against the tag's count and the type's range, and encoded
 * as a file stores it.
 */
#ifndef RASTKIT_TOOL_TAG_VALUE_H
#define RASTKIT_TOOL_TAG_VALUE_H

#include <rastkit.h>

#include <cstdint>
#include <string>
#include <vector>

struct TagValue {
    const FieldInfo *info = nullptr;                     // the record whose type the value has
    std::string text;                                    // ASCII: the text, without its terminator
    std::vector<double> numbers;                         // other types; rationals as their quotient
    std::vector<std::pair<int64_t, int64_t>> fractions;  // RATIONAL, SRATIONAL
    uint32_t count() const;
};

/* Parses `text` for the record's type and checks the count the record
 * wants (spp for a per-sample tag); false with the reason. */
bool parseTagValue(const FieldInfo *info, const std::string &text, uint16_t spp, TagValue *out,
                   std::string *reason);

/* Stores the value in the handle's directory, which makes the library
 * check what it checks (Orientation 1 to 8, ...); false when it refuses,
 * after its own message. */
bool librarySet(TIFFHandle *tif, const TagValue &v);

/* The value's bytes in file order (big-endian when `big`). */
std::vector<uint8_t> encodeTagValue(const TagValue &v, bool big);

#endif

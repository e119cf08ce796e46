/*
 * tag_table.h - the record builder of the constant tag tables, shared by the
 * built-in tables of dir/ so that each row reads like the table it copies.
 */
#ifndef RASTKIT_DIR_TAG_TABLE_H
#define RASTKIT_DIR_TAG_TABLE_H

#include "core/handle.h"

namespace tagtable {

/* Builds one record of a constant tag table; names stay in read-only memory
 * (FieldInfo.name is not const only because anonymous records own theirs). */
enum : unsigned char { FIXED = 0, CHG = 1 };   /* okToChange */
enum : unsigned char { NOPASS = 0, PASS = 1 }; /* passCount */
constexpr FieldInfo field(uint32_t tag, int16_t readCount, int16_t writeCount, FieldType type,
                          uint16_t fieldBit, unsigned char okToChange, unsigned char passCount,
                          const char *name)
{
    return FieldInfo{tag,      readCount,  writeCount, type,
                     fieldBit, okToChange, passCount,  const_cast<char *>(name)};
}

}  // namespace tagtable

#endif /* RASTKIT_DIR_TAG_TABLE_H */

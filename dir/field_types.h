/*
 * field_types.h - the facts of the TIFF data types in one constant table:
 * the width of a value in a file and in memory, the unit that a file of
 * the other byte order reverses, and the element that holds a value in
 * memory.  Directory fetching, writing, custom values and the dump all
 * take widths and swap units from here; private to the library.
 *
 * The table has one row per FieldType 0..18 (IFD 13 is held like LONG,
 * IFD8 18 like LONG8);
 * typeFacts() answers any 16-bit type number from a file, so callers need
 * no range check of their own.
 */
#ifndef RASTKIT_DIR_FIELD_TYPES_H
#define RASTKIT_DIR_FIELD_TYPES_H

#include "core/handle.h"

namespace rk {

/* The element holding one value in memory: what the setters store and the
 * getters hand out (rationals as floats, texts as bytes). */
enum class ValueForm : uint8_t { None, Byte, Short, Long, Float, Double, Long8 };

struct TypeFacts {
    uint8_t fileWidth;   /* bytes per value in a file */
    uint8_t memoryWidth; /* bytes per value in memory */
    uint8_t swapUnit;    /* bytes reversed together between byte orders; 1: never */
    ValueForm form;
    bool isSigned;
};

/* The classic types 0..13; the table goes on to the BigTIFF types
 * LONG8 16, SLONG8 17 and IFD8 18, which only BigTIFF directories hold. */
constexpr unsigned kFieldTypeCount = 14;
constexpr unsigned kBigFieldTypeCount = 19;

constexpr TypeFacts kFieldTypes[kBigFieldTypeCount] = {
    {1, 0, 1, ValueForm::None, false},  /* NOTYPE */
    {1, 1, 1, ValueForm::Byte, false},  /* BYTE */
    {1, 1, 1, ValueForm::Byte, false},  /* ASCII */
    {2, 2, 2, ValueForm::Short, false}, /* SHORT */
    {4, 4, 4, ValueForm::Long, false},  /* LONG */
    {8, 4, 4, ValueForm::Float, false}, /* RATIONAL: two LONGs in a file */
    {1, 1, 1, ValueForm::Byte, true},   /* SBYTE */
    {1, 1, 1, ValueForm::Byte, false},  /* UNDEFINED */
    {2, 2, 2, ValueForm::Short, true},  /* SSHORT */
    {4, 4, 4, ValueForm::Long, true},   /* SLONG */
    {8, 4, 4, ValueForm::Float, true},  /* SRATIONAL: two SLONGs in a file */
    {4, 4, 4, ValueForm::Float, true},  /* FLOAT */
    {8, 8, 8, ValueForm::Double, true}, /* DOUBLE */
    {4, 4, 4, ValueForm::Long, false},  /* IFD */
    {0, 0, 1, ValueForm::None, false},  /* 14: not a type */
    {0, 0, 1, ValueForm::None, false},  /* 15: not a type */
    {8, 8, 8, ValueForm::Long8, false}, /* LONG8 */
    {8, 8, 8, ValueForm::Long8, true},  /* SLONG8 */
    {8, 8, 8, ValueForm::Long8, false}, /* IFD8 */
};

/* Type numbers beyond the table: no width, nothing to swap, no value. */
constexpr TypeFacts kUnknownType = {0, 0, 1, ValueForm::None, false};

constexpr const TypeFacts &typeFacts(unsigned type)
{
    return type < kBigFieldTypeCount ? kFieldTypes[type] : kUnknownType;
}

/* Reverses each whole swap unit of the type in the first `bytes` bytes of
 * values, which need no alignment. */
void swabTypedValues(unsigned type, void *values, uint32_t bytes);

/* Value i of an array held in the in-memory form of type (64-bit
 * integers beyond 2^53 lose their low bits). */
double memoryValueAt(unsigned type, const void *values, uint32_t i);

/* Whether the type is one of LONG8, SLONG8, IFD8. */
constexpr bool isBigType(unsigned type) { return type >= LONG8 && type <= IFD8; }

}  // namespace rk

#endif /* RASTKIT_DIR_FIELD_TYPES_H */

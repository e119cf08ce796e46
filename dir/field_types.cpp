/*
 * field_types.cpp - the small utilities of the TIFF data types over the
 * table in field_types.h: the width of a value in a file and in memory,
 * swapping values by their type's unit, reading an in-memory value, the
 * data type matching a directory's samples, and the tables that unpack a
 * value held in a directory entry's value/offset field.
 */
#include "dir/field_types.h"

/* Indexed by FieldType; a value narrower than 4 bytes sits in the high bytes
 * of a big-endian entry's value field and in the low bytes of a little-endian one. */
const int litTypeshift[rk::kFieldTypeCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int bigTypeshift[rk::kFieldTypeCount] = {0, 24, 0, 16, 0, 0, 24, 24, 16, 0, 0, 0, 0, 0};
const uint32_t typemask[rk::kFieldTypeCount] = {
    0,    0xFF,   0xFFFFFFFF, 0xFFFF,     0xFFFFFFFF, 0xFFFFFFFF, 0xFF,
    0xFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
};

namespace {

template <typename T> double elementAt(const void *values, uint32_t i)
{
    return static_cast<const T *>(values)[i];
}

}  // namespace

namespace rk {

void swabTypedValues(unsigned type, void *values, uint32_t bytes)
{
    switch (typeFacts(type).swapUnit) {
    case 2:
        TIFFSwabArrayOfShort(static_cast<uint16_t *>(values), bytes / 2);
        break;
    case 4:
        TIFFSwabArrayOfLong(static_cast<uint32_t *>(values), bytes / 4);
        break;
    case 8:
        TIFFSwabArrayOfDouble(static_cast<double *>(values), bytes / 8);
        break;
    default:
        break; /* single bytes read the same in both orders */
    }
}

double memoryValueAt(unsigned type, const void *values, uint32_t i)
{
    const TypeFacts &t = typeFacts(type);
    switch (t.form) {
    case ValueForm::Short:
        return t.isSigned ? elementAt<int16_t>(values, i) : elementAt<uint16_t>(values, i);
    case ValueForm::Long:
        return t.isSigned ? elementAt<int32_t>(values, i) : elementAt<uint32_t>(values, i);
    case ValueForm::Float:
        return elementAt<float>(values, i);
    case ValueForm::Double:
        return elementAt<double>(values, i);
    case ValueForm::Long8:
        return t.isSigned ? double(elementAt<int64_t>(values, i))
                          : double(elementAt<uint64_t>(values, i));
    default: /* bytes, and types that hold no value */
        return t.isSigned ? elementAt<int8_t>(values, i) : elementAt<uint8_t>(values, i);
    }
}

}  // namespace rk

extern "C" {

/* The classic answers: 0 for the BigTIFF types as for any unknown one. */
int TIFFDataWidth(FieldType type)
{
    return unsigned(type) < rk::kFieldTypeCount ? rk::typeFacts(type).fileWidth : 0;
}

int _TIFFDataSize(FieldType type)
{
    return unsigned(type) < rk::kFieldTypeCount ? rk::typeFacts(type).memoryWidth : 0;
}

FieldType _TIFFSampleToTagType(TIFFHandle *handle)
{
    const uint32_t bytes = howmany8(handle->dir.bitsPerSample);
    switch (handle->dir.sampleFormat) {
    case 3: /* IEEE floating point */
        return bytes == 4 ? FLOAT : DOUBLE;
    case 2: /* signed integer */
        return bytes <= 1 ? SBYTE : bytes == 2 ? SSHORT : SLONG;
    case 1: /* unsigned integer */
        return bytes <= 1 ? BYTE : bytes == 2 ? SHORT : LONG;
    default:
        return UNDEFINED;
    }
}

}  // extern "C"

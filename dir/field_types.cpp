/*
 * field_types.cpp - the small utilities of the TIFF data types: the width of
 * a value in a file and in memory, the data type matching a directory's
 * samples, and the tables that unpack a value held in a directory entry's
 * value/offset field.
 *
 * Every table has one entry per FieldType 0..13 (IFD 13 behaves like LONG);
 * callers check a type against the table size before indexing.
 */
#include "core/handle.h"

namespace {

constexpr int kTypeCount = 14;

struct TypeWidths {
    int file;   /* bytes per value in a file */
    int memory; /* bytes per value as held by the directory values */
};

/* Rationals are held in memory as 4-byte floats. */
constexpr TypeWidths kWidths[kTypeCount] = {
    {1, 0}, /* NOTYPE */
    {1, 1}, /* BYTE */
    {1, 1}, /* ASCII */
    {2, 2}, /* SHORT */
    {4, 4}, /* LONG */
    {8, 4}, /* RATIONAL */
    {1, 1}, /* SBYTE */
    {1, 1}, /* UNDEFINED */
    {2, 2}, /* SSHORT */
    {4, 4}, /* SLONG */
    {8, 4}, /* SRATIONAL */
    {4, 4}, /* FLOAT */
    {8, 8}, /* DOUBLE */
    {4, 4}, /* IFD */
};

inline bool knownType(FieldType type) { return static_cast<unsigned>(type) < kTypeCount; }

}  // namespace

/* Indexed by FieldType; a value narrower than 4 bytes sits in the high bytes
 * of a big-endian entry's value field and in the low bytes of a little-endian one. */
const int litTypeshift[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const int bigTypeshift[14] = {0, 24, 0, 16, 0, 0, 24, 24, 16, 0, 0, 0, 0, 0};
const uint32_t typemask[14] = {
    0,    0xFF,   0xFFFFFFFF, 0xFFFF,     0xFFFFFFFF, 0xFFFFFFFF, 0xFF,
    0xFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
};

extern "C" {

int TIFFDataWidth(FieldType type) { return knownType(type) ? kWidths[type].file : 0; }

int _TIFFDataSize(FieldType type) { return knownType(type) ? kWidths[type].memory : 0; }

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

/*
 * array_setters.cpp - replacing an owned array or text field of the
 * directory by a copy of the caller's values.
 *
 * A field never ends up pointing at a partial copy: the copy is made first
 * and only then replaces the old array, so a size overflow or an exhausted
 * allocator leaves the old value in place.  A null source clears the field.
 */
#include "dir/dir_values.h"

bool rk::dupArray(void **copy, const void *source, uint32_t count, uint32_t size)
{
    if (source == nullptr || count == 0 || size == 0) {
        *copy = nullptr;
        return true;
    }
    if (count > uint32_t(INT32_MAX) / size)
        return false;
    const int32_t bytes = int32_t(count * size);
    void *block = _TIFFmalloc(bytes);
    if (block == nullptr)
        return false;
    _TIFFmemcpy(block, source, bytes);
    *copy = block;
    return true;
}

namespace {

template <typename T> void setArray(T **field, const T *source, uint32_t count)
{
    if (source == nullptr) {
        _TIFFfree(*field);
        *field = nullptr;
        return;
    }
    replaceArray(field, source, count);
}

}  // namespace

extern "C" {

void _TIFFsetByteArray(void **field, const void *source, uint32_t count)
{
    unsigned char *bytes = static_cast<unsigned char *>(*field);
    setArray(&bytes, static_cast<const unsigned char *>(source), count);
    *field = bytes;
}

void _TIFFsetString(char **field, const char *source)
{
    setArray(field, source, source ? uint32_t(strlen(source) + 1) : 0);
}

void _TIFFsetNString(char **field, const char *source, uint32_t length)
{
    setArray(field, source, length);
}

void _TIFFsetShortArray(uint16_t **field, const uint16_t *source, uint32_t count)
{
    setArray(field, source, count);
}

void _TIFFsetLongArray(uint32_t **field, const uint32_t *source, uint32_t count)
{
    setArray(field, source, count);
}

void _TIFFsetFloatArray(float **field, const float *source, uint32_t count)
{
    setArray(field, source, count);
}

void _TIFFsetDoubleArray(double **field, const double *source, uint32_t count)
{
    setArray(field, source, count);
}

}  // extern "C"

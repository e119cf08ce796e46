/*
 * dir_values.h - internals shared by the directory-value sources: the
 * custom value list, the checked array copy, and the small derived
 * quantities (colour channels, largest sample value) that setting, getting
 * and defaulting all need.
 *
 * Private to dir/field_*.cpp, dir/custom_values.cpp, dir/dir_defaults.cpp
 * and dir/array_setters.cpp.  Arguments travel as `va_list *` so that a
 * helper consumes them from the caller's list.
 */
#ifndef RASTKIT_DIR_DIR_VALUES_H
#define RASTKIT_DIR_DIR_VALUES_H

#include "core/handle.h"

#include <stdarg.h>

/* Largest number of SubIFD offsets a directory entry may carry. */
constexpr int kMaxSubIfdCount = 65535;
/* ColorMap and TransferFunction hold 2^BitsPerSample entries: 16 bits at most. */
constexpr unsigned kMaxTableBits = 16;

namespace rk {
/* Copy of count elements of size bytes into *copy; null for a null source
 * or count 0.  False (and *copy untouched) when the size overflows 32 bits
 * or memory runs out. */
bool dupArray(void **copy, const void *source, uint32_t count, uint32_t size);
}  // namespace rk

/* Replaces *field by a copy of the source; on failure the old array stays. */
template <typename T> bool replaceArray(T **field, const T *source, uint32_t count)
{
    void *copy = nullptr;
    if (!rk::dupArray(&copy, source, count, sizeof(T)))
        return false;
    _TIFFfree(*field);
    *field = static_cast<T *>(copy);
    return true;
}

/* Presence bit test that tolerates bit numbers beyond the set. */
inline bool dirBitSet(const TIFFHandle *handle, unsigned bit)
{
    return bit < FIELDBIT_LIMIT && fieldIsSet(handle, bit);
}

/* "pseudo-" for codec settings above 65535, else "". */
inline const char *tagPrefix(uint32_t tag) { return tag > 0xffff ? "pseudo-" : ""; }

namespace rk {
/* Name of the tag's record, or "Unknown". */
const char *tagName(TIFFHandle *handle, uint32_t tag);

/* "%s: Bad value %d for \"%s\" tag", module "_TIFFVSetField". */
void reportBadValue(TIFFHandle *handle, uint32_t tag, int value);
/* "%s: Null pointer for \"%s\" tag", module "_TIFFVSetField". */
void reportNullPointer(TIFFHandle *handle, uint32_t tag);
/* "%s: Invalid %stag \"%s\" (not supported by codec)". */
void reportUnsupportedTag(TIFFHandle *handle, const char *module, uint32_t tag);
}  // namespace rk

/* Tags whose two values always travel as separate arguments. */
inline bool isShortPairTag(uint32_t tag)
{
    return tag == TAG_PAGE_NUMBER || tag == TAG_HALFTONE_HINTS || tag == TAG_DOT_RANGE ||
        tag == TAG_YCBCR_SUBSAMPLING;
}

/* SamplesPerPixel minus ExtraSamples (never negative: setters keep
 * extraSamples <= samplesPerPixel). */
inline int colourChannels(const TIFFHandle *handle)
{
    return int(handle->dir.samplesPerPixel) - int(handle->dir.extraSamples);
}

/* 2^bits - 1 without shifting past 64 bits. */
inline uint64_t largestSampleValue(uint32_t bits)
{
    return bits >= 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
}

namespace rk {
/* Address of the directory's 32-bit resp. 16-bit scalar field for the tag
 * (the tags the base get hook answers with one u32 resp. one u16), or null. */
const uint32_t *longField(const DirValues *d, uint32_t tag);
const uint16_t *shortField(const DirValues *d, uint32_t tag);
}  // namespace rk

/* Matteing as derived from ExtraSamples: 1 for a single associated alpha. */
inline uint16_t matteingOf(const DirValues &d)
{
    return d.extraSamples == 1 && d.sampleInfo != nullptr && d.sampleInfo[0] == 1 ? 1 : 0;
}

namespace rk {
/* Stores the TransferFunction table pointers through the next one or three
 * result pointers; a curve given once serves all three channels. */
void handOutTransferFunction(TIFFHandle *handle, va_list *ap);

/* The directory's entry for the tag, or null. */
CustomValue *findCustomValue(TIFFHandle *handle, uint32_t tag);
/* Stores a custom value from the arguments; 1 stored, 0 refused. */
int setCustomValue(TIFFHandle *handle, uint32_t tag, va_list *ap);
/* Hands a custom value out through the argument pointers; 1 or 0. */
int getCustomValue(TIFFHandle *handle, uint32_t tag, va_list *ap);
/* Frees every custom entry and the list. */
void freeCustomValues(TIFFHandle *handle);
/* Stores a custom value laid out for `fi`, a record of the tag that need
 * not be in the handle's table; 1 stored, 0 refused. */
int storeCustomValue(TIFFHandle *handle, const FieldInfo *fi, va_list *ap);

/* What every successful set ends with: the tag's presence bit and the
 * directory's changed mark. */
void markFieldSet(TIFFHandle *handle, uint32_t tag);
/* The tag's first record when the tag may be set now; null after
 * reporting an unknown tag or one that cannot change while writing. */
const FieldInfo *settableRecord(TIFFHandle *handle, uint32_t tag);
}  // namespace rk

#endif /* RASTKIT_DIR_DIR_VALUES_H */

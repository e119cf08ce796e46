/*
 * custom_values.cpp - the values of tags without a fixed directory field
 * (field bit FIELDBIT_CUSTOM): one CustomValue per tag number, in the order
 * the tags were first set, values held in host order (rationals as floats,
 * ASCII as a NUL-terminated text whose count includes the NUL).
 *
 * Invariant: an entry either holds count values of its info's type in a
 * block of count * _TIFFDataSize(type) bytes, or it is empty (count 0,
 * value null), which is what a failed set leaves.  Empty entries are never
 * handed out.
 */
#include "dir/dir_values.h"
#include "core/invariant.h"
#include "core/report.h"
#include "dir/field_types.h"

namespace {

const char *const kSetModule = "_TIFFVSetField";
const char *const kGetModule = "_TIFFVGetField";

void emptyEntry(CustomValue *entry)
{
    _TIFFfree(entry->value);
    entry->value = nullptr;
    entry->count = 0;
}

/* The entry for the record's tag, or a new empty one at the end. */
CustomValue *claimEntry(TIFFHandle *handle, const FieldInfo *fi)
{
    if (CustomValue *entry = rk::findCustomValue(handle, fi->tag))
        return entry;
    DirValues &d = handle->dir;
    const uint32_t grown = uint32_t(d.customValueCount) + 1;
    void *list = (grown <= uint32_t(INT32_MAX) / sizeof(CustomValue))
        ? _TIFFrealloc(d.customValues, int32_t(grown * sizeof(CustomValue)))
        : nullptr;
    if (list == nullptr) {
        RK_FAIL(handle, kSetModule, "Failed to allocate space for list of custom values");
        return nullptr;
    }
    d.customValues = static_cast<CustomValue *>(list);
    CustomValue *entry = &d.customValues[d.customValueCount++];
    entry->info = fi;
    entry->count = 0;
    entry->value = nullptr;
    return entry;
}

/* Values per set when no count is passed. */
int implicitCount(const TIFFHandle *handle, const FieldInfo *fi)
{
    switch (fi->writeCount) {
    case COUNT_VAR16:
    case COUNT_VAR32:
        return 1;
    case COUNT_PER_SAMPLE:
        return handle->dir.samplesPerPixel;
    default:
        return fi->writeCount;
    }
}

/* Whether the values arrive (and leave) as separate arguments rather than
 * as one pointer to an array. */
bool separateSetArguments(const FieldInfo *fi, int count)
{
    return (!fi->passCount && fi->writeCount >= 0 && count <= 1) || isShortPairTag(fi->tag);
}

using rk::ValueForm;

/* How one value of the type travels through the argument list, in its
 * in-memory element; a text never travels value by value. */
ValueForm argumentForm(FieldType type)
{
    return type == ASCII ? ValueForm::None : rk::typeFacts(type).form;
}

/* Reads one value of the type from the arguments into *slot; narrow
 * integers arrive as int, reals as double. */
bool readOneValue(FieldType type, void *slot, va_list *ap)
{
    switch (argumentForm(type)) {
    case ValueForm::Byte:
        *static_cast<uint8_t *>(slot) = uint8_t(va_arg(*ap, int));
        return true;
    case ValueForm::Short:
        *static_cast<uint16_t *>(slot) = uint16_t(va_arg(*ap, int));
        return true;
    case ValueForm::Long:
        *static_cast<uint32_t *>(slot) = va_arg(*ap, uint32_t);
        return true;
    case ValueForm::Float:
        *static_cast<float *>(slot) = float(va_arg(*ap, double));
        return true;
    case ValueForm::Double:
        *static_cast<double *>(slot) = va_arg(*ap, double);
        return true;
    case ValueForm::Long8:
        *static_cast<uint64_t *>(slot) = va_arg(*ap, uint64_t);
        return true;
    default:
        return false;
    }
}

/* A value built from the arguments, not yet in the directory. */
struct NewValue {
    void *block;
    int count;
};

bool copyText(TIFFHandle *handle, const FieldInfo *fi, const char *text, NewValue *out)
{
    if (text == nullptr) {
        rk::reportNullPointer(handle, fi->tag);
        return false;
    }
    const size_t length = strlen(text) + 1;
    void *copy = length <= size_t(INT32_MAX)
        ? _TIFFCheckMalloc(handle, uint32_t(length), 1, "Tag Value")
        : nullptr;
    if (copy == nullptr)
        return false;
    _TIFFmemcpy(copy, text, int32_t(length));
    *out = {copy, int(length)};
    return true;
}

bool collectValues(TIFFHandle *handle, const FieldInfo *fi, int count, uint32_t size, va_list *ap,
                   NewValue *out)
{
    const bool separate = separateSetArguments(fi, count);
    const void *source = separate ? nullptr : va_arg(*ap, const void *);
    if (!separate && source == nullptr) {
        rk::reportNullPointer(handle, fi->tag);
        return false;
    }
    void *block = _TIFFCheckMalloc(handle, uint32_t(count), size, "Tag Value");
    if (block == nullptr)
        return false;
    if (!separate) {
        _TIFFmemcpy(block, source, int32_t(uint32_t(count) * size));
    } else {
        for (int i = 0; i < count; i++) {
            if (!readOneValue(fi->type, static_cast<uint8_t *>(block) + size_t(i) * size, ap)) {
                _TIFFfree(block);
                return false;
            }
        }
    }
    *out = {block, count};
    return true;
}

bool buildValue(TIFFHandle *handle, const FieldInfo *fi, va_list *ap, NewValue *out)
{
    const int size = rk::typeFacts(fi->type).memoryWidth;
    if (size == 0)
        return RK_FAIL(handle, kSetModule, "Bad field type %d for \"%s\"", int(fi->type), fi->name);
    const int count = fi->passCount ? va_arg(*ap, int) : implicitCount(handle, fi);
    if (count < 0) {
        rk::reportBadValue(handle, fi->tag, count);
        return false;
    }
    if (fi->type == ASCII)
        return copyText(handle, fi, va_arg(*ap, const char *), out);
    return collectValues(handle, fi, count, uint32_t(size), ap, out);
}

/* Writes the entry's value i through the next result pointer, in its
 * in-memory width. */
bool writeOneValue(const CustomValue *entry, int i, va_list *ap)
{
    const void *v = entry->value;
    switch (argumentForm(entry->info->type)) {
    case ValueForm::Byte:
        *va_arg(*ap, uint8_t *) = static_cast<const uint8_t *>(v)[i];
        return true;
    case ValueForm::Short:
        *va_arg(*ap, uint16_t *) = static_cast<const uint16_t *>(v)[i];
        return true;
    case ValueForm::Long:
        *va_arg(*ap, uint32_t *) = static_cast<const uint32_t *>(v)[i];
        return true;
    case ValueForm::Float:
        *va_arg(*ap, float *) = static_cast<const float *>(v)[i];
        return true;
    case ValueForm::Double:
        *va_arg(*ap, double *) = static_cast<const double *>(v)[i];
        return true;
    case ValueForm::Long8:
        *va_arg(*ap, uint64_t *) = static_cast<const uint64_t *>(v)[i];
        return true;
    default:
        return false;
    }
}

}  // namespace

CustomValue *rk::findCustomValue(TIFFHandle *handle, uint32_t tag)
{
    for (int i = 0; i < handle->dir.customValueCount; i++) {
        if (handle->dir.customValues[i].info->tag == tag)
            return &handle->dir.customValues[i];
    }
    return nullptr;
}

int rk::setCustomValue(TIFFHandle *handle, uint32_t tag, va_list *ap)
{
    const FieldInfo *fi = TIFFFindFieldInfo(handle, tag, NOTYPE);
    if (fi == nullptr || fi->fieldBit != FIELDBIT_CUSTOM) {
        rk::reportUnsupportedTag(handle, kSetModule, tag);
        return 0;
    }
    return rk::storeCustomValue(handle, fi, ap);
}

int rk::storeCustomValue(TIFFHandle *handle, const FieldInfo *fi, va_list *ap)
{
    CustomValue *entry = claimEntry(handle, fi);
    if (entry == nullptr)
        return 0;
    // Built before the old values go: the source may be those very values.
    NewValue fresh = {nullptr, 0};
    if (!buildValue(handle, fi, ap, &fresh)) {
        emptyEntry(entry);
        return 0;
    }
    _TIFFfree(entry->value);
    // The values are laid out for this record (a tag may have several types).
    entry->info = fi;
    entry->value = fresh.block;
    entry->count = fresh.count;
    return 1;
}

int rk::getCustomValue(TIFFHandle *handle, uint32_t tag, va_list *ap)
{
    const FieldInfo *fi = TIFFFindFieldInfo(handle, tag, NOTYPE);
    if (fi == nullptr || fi->fieldBit != FIELDBIT_CUSTOM) {
        rk::reportUnsupportedTag(handle, kGetModule, tag);
        return 0;
    }
    const CustomValue *entry = rk::findCustomValue(handle, tag);
    if (entry == nullptr || entry->value == nullptr)
        return 0;
    RK_ASSERT(entry->count > 0);
    const FieldInfo *info = entry->info;
    if (rk::isWideLinkRecord(info))  // the caller expects the tag's 32-bit value
        return RK_FAIL(handle, "TIFFGetField",
                       "Value %llu of \"%s\" does not fit in 32 bits; use the 64-bit interface",
                       (unsigned long long)*static_cast<const uint64_t *>(entry->value),
                       info->name);
    if (info->passCount) {
        if (info->readCount == COUNT_VAR32)
            *va_arg(*ap, uint32_t *) = uint32_t(entry->count);
        else
            *va_arg(*ap, uint16_t *) = uint16_t(entry->count);
        *va_arg(*ap, void **) = entry->value;
        return 1;
    }
    if ((info->type == ASCII || info->readCount < 0 || entry->count > 1) && !isShortPairTag(tag)) {
        *va_arg(*ap, void **) = entry->value;
        return 1;
    }
    int stored = 0;
    for (int i = 0; i < entry->count; i++)
        stored = writeOneValue(entry, i, ap) ? 1 : 0;
    return stored;
}

void rk::freeCustomValues(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    for (int i = 0; i < d.customValueCount; i++)
        _TIFFfree(d.customValues[i].value);
    _TIFFfree(d.customValues);
    d.customValues = nullptr;
    d.customValueCount = 0;
}

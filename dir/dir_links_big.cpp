/*
 * dir_links_big.cpp - the tags that hold the file offset of a private
 * directory (EXIFIFDOffset, GPSIFDOffset, InteroperabilityIFDOffset), set
 * and got with 64 bits.
 *
 * Their records in the tag tables stay the classic LONG ones, and an
 * offset that fits 32 bits is stored under them as ever.  A larger one,
 * which only a BigTIFF file can hold, is stored under the tag's IFD8
 * record below: the writer then writes the entry as IFD8, and the classic
 * getter refuses to cut the value to 32 bits.
 */
#include "dir/dir_values.h"
#include "core/report.h"
#include "dir/tag_table.h"

namespace {

using namespace tagtable;

constexpr FieldInfo kWideLinks[] = {
    field(34665, 1, 1, IFD8, FIELDBIT_CUSTOM, FIXED, NOPASS, "EXIFIFDOffset"),
    field(34853, 1, 1, IFD8, FIELDBIT_CUSTOM, FIXED, NOPASS, "GPSIFDOffset"),
    field(40965, 1, 1, IFD8, FIELDBIT_CUSTOM, FIXED, NOPASS, "InteroperabilityIFDOffset"),
};

/* A record whose value is one offset, set as one 32-bit argument. */
bool holdsOneOffset(const FieldInfo *fi)
{
    return fi->fieldBit == FIELDBIT_CUSTOM && !fi->passCount && fi->writeCount == 1 &&
        (fi->type == LONG || fi->type == IFD);
}

int storeWith(TIFFHandle *handle, const FieldInfo *fi, ...)
{
    va_list ap;
    va_start(ap, fi);
    const int stored = rk::storeCustomValue(handle, fi, &ap);
    va_end(ap);
    return stored;
}

}  // namespace

const FieldInfo *rk::wideLinkRecord(uint32_t tag)
{
    for (const FieldInfo &fi : kWideLinks) {
        if (fi.tag == tag)
            return &fi;
    }
    return nullptr;
}

extern "C" {

int TIFFGetIFDOffset64(TIFFHandle *handle, uint32_t tag, uint64_t *offset)
{
    const CustomValue *entry = rk::findCustomValue(handle, tag);
    if (entry == nullptr || entry->value == nullptr || entry->count != 1)
        return 0;
    switch (entry->info->type) {
    case LONG:
    case IFD:
        *offset = *static_cast<const uint32_t *>(entry->value);
        return 1;
    case LONG8:
    case IFD8:
        *offset = *static_cast<const uint64_t *>(entry->value);
        return 1;
    default:
        return 0;
    }
}

int TIFFSetIFDOffset64(TIFFHandle *handle, uint32_t tag, uint64_t offset)
{
    const FieldInfo *fi = rk::settableRecord(handle, tag);
    if (fi == nullptr)
        return 0;
    if (!holdsOneOffset(fi))
        return RK_FAIL(handle, "TIFFSetField", "\"%s\" does not hold a directory offset", fi->name);
    if (offset <= UINT32_MAX)
        return TIFFSetField(handle, tag, uint32_t(offset));
    const FieldInfo *wide = rk::wideLinkRecord(tag);
    if (wide == nullptr)
        return RK_FAIL(handle, "TIFFSetField", "Offset %llu does not fit in \"%s\"",
                       (unsigned long long)offset, fi->name);
    if (!storeWith(handle, wide, offset))
        return 0;
    rk::markFieldSet(handle, tag);
    return 1;
}

}  // extern "C"

/*
 * dir_read_custom.cpp - reading a private directory (the EXIF directory or
 * one the caller describes with its own tag table) into the current
 * directory values.  Nothing of the main directory survives: its values are
 * released and the tag table is replaced; the caller returns to the main
 * chain through the navigation operations.
 *
 * The old values are released before the table is replaced, because the
 * custom values point at records of that table, anonymous ones included.
 */
#include "dir/dir_fetch.h"
#include "core/report.h"

namespace {

constexpr char kModule[] = "TIFFReadCustomDirectory";
/* EXIF stores an infinite SubjectDistance as this numerator. */
constexpr uint32_t kInfiniteDistance = 0xFFFFFFFF;

void readSubjectDistance(TIFFHandle *handle, const DirEntry *e)
{
    if (e->type != RATIONAL || e->count != 1) {
        rk::reportWarning(handle, handle->fileName,
                          "incorrect count or type for SubjectDistance, tag ignored");
        return;
    }
    uint32_t pair[2];
    float distance = 0;
    if (!TIFFFetchData(handle, e, pair) ||
        !cvtRational(handle, e, pair[0], pair[1], false, &distance))
        return;
    if (pair[0] == kInfiniteDistance)
        distance = -distance;
    TIFFSetField(handle, e->tag, double(distance));
}

/* The entry's record, registering an anonymous one for an unknown tag;
 * null when the entry is to be skipped. */
const FieldInfo *customRecord(TIFFHandle *handle, TagCursor *cursor, DirEntry *e)
{
    const FieldInfo *first = findTagRecord(handle, cursor, e);
    if (first == nullptr) {
        if (!registerUnknownTag(handle, e, kModule))
            return nullptr;
        first = findTagRecord(handle, cursor, e);
    }
    if (first == nullptr || first->fieldBit == FIELDBIT_IGNORE)
        return nullptr;
    return checkEntry(handle, cursor, e, first);
}

}  // namespace

extern "C" {

int TIFFReadCustomDirectory(TIFFHandle *handle, uint32_t offset, const FieldInfo records[],
                            size_t count)
{
    return TIFFReadCustomDirectory64(handle, offset, records, count);
}

int TIFFReadCustomDirectory64(TIFFHandle *handle, uint64_t offset, const FieldInfo records[],
                              size_t count)
{
    DirEntry *entries = nullptr;
    const uint16_t n = TIFFFetchDirectory(handle, offset, &entries, nullptr);
    if (n == 0)
        return RK_FAIL(handle, kModule, "Failed to read custom directory at offset %llu",
                       (unsigned long long)offset);
    TIFFFreeDirectory(handle);
    _TIFFmemset(&handle->dir, 0, sizeof(DirValues));
    _TIFFSetupFieldInfo(handle, records, count);
    if (handle->fieldCount == 0 && count > 0) {
        /* reported by the set-up; read without the table, every known tag
         * would become an anonymous one that callers get differently */
        _TIFFfree(entries);
        return 0;
    }
    TagCursor cursor{kModule, kModule, 0};
    for (uint32_t i = 0; i < n; i++) {
        DirEntry &e = entries[i];
        if (e.tag == 0 || customRecord(handle, &cursor, &e) == nullptr)
            continue;
        if (e.tag == TAG_SUBJECT_DISTANCE)
            readSubjectDistance(handle, &e);
        else
            (void)TIFFFetchNormalTag(handle, &e);
    }
    _TIFFfree(entries);
    return 1;
}

int TIFFReadEXIFDirectory(TIFFHandle *handle, uint32_t offset)
{
    return TIFFReadEXIFDirectory64(handle, offset);
}

int TIFFReadEXIFDirectory64(TIFFHandle *handle, uint64_t offset)
{
    size_t count = 0;
    const FieldInfo *records = _TIFFGetExifFieldInfo(&count);
    return TIFFReadCustomDirectory64(handle, offset, records, count);
}

}  // extern "C"

/*
 * tag_registry.cpp - the handle's table of known tags: setting it up for a
 * directory, merging further records, looking records up by tag or name,
 * anonymous records for tags nobody described, and the table dump.
 *
 * Invariants: fieldTable[0..fieldCount) is sorted by tag ascending and, for
 * one tag, by type descending, and holds each (tag, type) pair once.  The
 * records belong to static or caller tables, except the anonymous ones the
 * handle created, which are listed in anonFields and freed only from there.
 */
#include "dir/tag_registry.h"
#include "core/invariant.h"
#include "core/report.h"

#include <algorithm>
#include <stdio.h>

namespace {

constexpr char kAnonPrefix[] = "Tag ";
/* "Tag " and any 32-bit number in decimal fit with room to spare. */
constexpr int32_t kAnonNameSize = 32;
/* Smallest capacity of the anonymous record list; it doubles from there. */
constexpr size_t kAnonMinCapacity = 8;

/* Table order: tag ascending, then type descending, so that among the
 * records of one tag the higher type numbers come first. */
bool tableLess(const FieldInfo *a, const FieldInfo *b)
{
    if (a->tag != b->tag)
        return a->tag < b->tag;
    return a->type > b->type;
}

/* The table invariant of this file, for assertions: strictly in table
 * order, so sorted and without a repeated (tag, type) pair. */
bool tableInOrder(const TIFFHandle *handle)
{
    for (size_t i = 1; i < handle->fieldCount; i++)
        if (!tableLess(handle->fieldTable[i - 1], handle->fieldTable[i]))
            return false;
    return true;
}

bool sameKey(const FieldInfo *a, const FieldInfo *b)
{
    return a->tag == b->tag && a->type == b->type;
}

/* Search comparison of a key with a record: NOTYPE as the key's type
 * matches any record of the tag. */
int compareKey(uint32_t tag, FieldType type, const FieldInfo *record)
{
    if (tag != record->tag)
        return tag < record->tag ? -1 : 1;
    if (type == NOTYPE)
        return 0;
    return static_cast<int>(record->type) - static_cast<int>(type);
}

const FieldInfo *searchTable(const FieldInfo *const *table, size_t count, uint32_t tag,
                             FieldType type)
{
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const int order = compareKey(tag, type, table[mid]);
        if (order == 0)
            return table[mid];
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

/* True when the sorted range holds a record with exactly this tag and type
 * (a NOTYPE record is matched only by another NOTYPE record). */
bool holdsExact(const FieldInfo *const *begin, const FieldInfo *const *end, const FieldInfo *record)
{
    const FieldInfo *const *at = std::lower_bound(begin, end, record, tableLess);
    return at != end && sameKey(*at, record);
}

/* Makes room for `more` pointers after the current ones; the old table is
 * kept when that fails. */
bool growFieldTable(TIFFHandle *handle, size_t more)
{
    const size_t wanted = handle->fieldCount + more;
    if (more > UINT32_MAX || wanted < more || wanted > UINT32_MAX)
        return false;
    void *grown = handle->fieldTable != nullptr
        ? _TIFFCheckRealloc(handle, handle->fieldTable, static_cast<uint32_t>(wanted),
                            sizeof(FieldInfo *), "for field info array")
        : _TIFFCheckMalloc(handle, static_cast<uint32_t>(wanted), sizeof(FieldInfo *),
                           "for field info array");
    if (grown == nullptr)
        return false;
    handle->fieldTable = static_cast<const FieldInfo **>(grown);
    return true;
}

/* Records the anonymous record as owned by the handle; the list grows by
 * doubling so that a directory full of unknown tags stays linear. */
bool trackAnonField(TIFFHandle *handle, FieldInfo *record)
{
    const size_t count = handle->anonFieldCount;
    const bool full = count == 0 || (count >= kAnonMinCapacity && (count & (count - 1)) == 0);
    if (full) {
        const size_t capacity = count == 0 ? kAnonMinCapacity : count * 2;
        if (capacity > static_cast<size_t>(INT32_MAX) / sizeof(FieldInfo *))
            return false;
        void *grown =
            _TIFFrealloc(handle->anonFields, static_cast<int32_t>(capacity * sizeof(FieldInfo *)));
        if (grown == nullptr)
            return false;
        handle->anonFields = static_cast<FieldInfo **>(grown);
    }
    handle->anonFields[handle->anonFieldCount++] = record;
    return true;
}

void freeAnonRecord(FieldInfo *record)
{
    _TIFFfree(record->name);
    _TIFFfree(record);
}

/* Frees an anonymous record that never reached the table: it is the last
 * one tracked. */
/* A stable sort that needs no memory: std::stable_sort and
 * std::inplace_merge would allocate around the library's wrappers.  The
 * tables are short and mostly sorted already. */
void insertionSort(const FieldInfo **first, const FieldInfo **last)
{
    for (const FieldInfo **i = first; i != last; ++i) {
        const FieldInfo *record = *i;
        const FieldInfo **j = i;
        for (; j != first && tableLess(record, *(j - 1)); --j)
            *j = *(j - 1);
        *j = record;
    }
}

void dropNewestAnonField(TIFFHandle *handle, FieldInfo *record)
{
    if (handle->anonFieldCount > 0 && handle->anonFields[handle->anonFieldCount - 1] == record)
        handle->anonFieldCount--;
    freeAnonRecord(record);
}

}  // namespace

void rk::freeAnonFields(TIFFHandle *handle)
{
    for (size_t i = 0; i < handle->anonFieldCount; i++)
        freeAnonRecord(handle->anonFields[i]);
    _TIFFfree(handle->anonFields);
    handle->anonFields = nullptr;
    handle->anonFieldCount = 0;
}

extern "C" {

int _TIFFMergeFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count)
{
    static const char module[] = "_TIFFMergeFieldInfo";
    handle->lastFoundField = nullptr;
    if (count <= 0 || records == nullptr)
        return 0;
    if (!growFieldTable(handle, static_cast<size_t>(count)))
        return rk::reportError(handle, module, "Failed to allocate field info array");
    const FieldInfo **table = handle->fieldTable;
    const size_t old = handle->fieldCount;
    const FieldInfo **fresh = table + old;
    for (int i = 0; i < count; i++)
        fresh[i] = &records[i];
    /* Stable, so that among repeats of a pair the first given comes first
     * and is the one kept. */
    insertionSort(fresh, fresh + count);
    size_t kept = 0;
    for (int i = 0; i < count; i++) {
        const FieldInfo *record = fresh[i];
        if (kept > 0 && sameKey(fresh[kept - 1], record))
            continue;
        if (holdsExact(table, table + old, record))
            continue;
        fresh[kept++] = record;
    }
    handle->fieldCount = old + kept;
    insertionSort(table, fresh + kept); /* both halves sorted: a stable merge */
    RK_ASSERT(tableInOrder(handle));
    return count;
}

void TIFFMergeFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count)
{
    if (_TIFFMergeFieldInfo(handle, records, count) == 0)
        rk::reportError(handle, "TIFFMergeFieldInfo", "Merging block of %d fields failed", count);
}

void _TIFFSetupFieldInfo(TIFFHandle *handle, const FieldInfo records[], size_t count)
{
    rk::freeAnonFields(handle);
    _TIFFfree(handle->fieldTable);
    handle->fieldTable = nullptr;
    handle->fieldCount = 0;
    handle->lastFoundField = nullptr;
    const int mergeCount = count > static_cast<size_t>(INT32_MAX) ? 0 : static_cast<int>(count);
    if (_TIFFMergeFieldInfo(handle, records, mergeCount) == 0)
        rk::reportError(handle, "_TIFFSetupFieldInfo", "Setting up field info failed");
}

const FieldInfo *TIFFFindFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type)
{
    const FieldInfo *last = handle->lastFoundField;
    if (last != nullptr && last->tag == tag && (type == NOTYPE || type == last->type))
        return last;
    if (handle->fieldTable == nullptr)
        return nullptr;
    handle->lastFoundField = searchTable(handle->fieldTable, handle->fieldCount, tag, type);
    return handle->lastFoundField;
}

const FieldInfo *TIFFFindFieldInfoByName(TIFFHandle *handle, const char *name, FieldType type)
{
    if (name == nullptr)
        return nullptr;
    const FieldInfo *last = handle->lastFoundField;
    if (last != nullptr && last->name != nullptr && strcmp(last->name, name) == 0 &&
        (type == NOTYPE || type == last->type))
        return last;
    if (handle->fieldTable == nullptr)
        return nullptr;
    const FieldInfo *found = nullptr;
    for (size_t i = 0; i < handle->fieldCount && found == nullptr; i++) {
        const FieldInfo *record = handle->fieldTable[i];
        if (record->name != nullptr && strcmp(record->name, name) == 0 &&
            (type == NOTYPE || type == record->type))
            found = record;
    }
    handle->lastFoundField = found;
    return found;
}

const FieldInfo *TIFFFieldWithTag(TIFFHandle *handle, uint32_t tag)
{
    const FieldInfo *record = TIFFFindFieldInfo(handle, tag, NOTYPE);
    if (record == nullptr)
        rk::reportError(handle, "TIFFFieldWithTag", "Internal error, unknown tag 0x%x",
                        static_cast<unsigned>(tag));
    return record;
}

const FieldInfo *TIFFFieldWithName(TIFFHandle *handle, const char *name)
{
    const FieldInfo *record = TIFFFindFieldInfoByName(handle, name, NOTYPE);
    if (record == nullptr)
        rk::reportError(handle, "TIFFFieldWithName", "Internal error, unknown tag %s",
                        name != nullptr ? name : "(null)");
    return record;
}

FieldInfo *_TIFFCreateAnonFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type)
{
    FieldInfo *record = static_cast<FieldInfo *>(_TIFFmalloc(sizeof(FieldInfo)));
    if (record == nullptr)
        return nullptr;
    _TIFFmemset(record, 0, sizeof(FieldInfo));
    record->name = static_cast<char *>(_TIFFmalloc(kAnonNameSize));
    if (record->name == nullptr) {
        _TIFFfree(record);
        return nullptr;
    }
    record->tag = tag;
    record->readCount = COUNT_VAR32;
    record->writeCount = COUNT_VAR32;
    record->type = type;
    record->fieldBit = FIELDBIT_CUSTOM;
    record->okToChange = 1;
    record->passCount = 1;
    snprintf(record->name, kAnonNameSize, "%s%u", kAnonPrefix, static_cast<unsigned>(tag));
    if (!trackAnonField(handle, record)) {
        freeAnonRecord(record);
        return nullptr;
    }
    return record;
}

const FieldInfo *_TIFFFindOrRegisterFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type)
{
    const FieldInfo *found = TIFFFindFieldInfo(handle, tag, type);
    if (found != nullptr)
        return found;
    FieldInfo *record = _TIFFCreateAnonFieldInfo(handle, tag, type);
    if (record == nullptr)
        return nullptr;
    if (_TIFFMergeFieldInfo(handle, record, 1) == 0) {
        dropNewestAnonField(handle, record);
        return nullptr;
    }
    return record;
}

void _TIFFPrintFieldInfo(TIFFHandle *handle, FILE *stream)
{
    fprintf(stream, "%s: \n", handle->fileName != nullptr ? handle->fileName : "");
    for (size_t i = 0; i < handle->fieldCount; i++) {
        const FieldInfo *record = handle->fieldTable[i];
        fprintf(stream, "field[%2d] %5lu, %2d, %2d, %d, %2d, %5s, %5s, %s\n", static_cast<int>(i),
                static_cast<unsigned long>(record->tag), record->readCount, record->writeCount,
                static_cast<int>(record->type), record->fieldBit,
                record->okToChange ? "TRUE" : "FALSE", record->passCount ? "TRUE" : "FALSE",
                record->name != nullptr ? record->name : "");
    }
}

}  // extern "C"

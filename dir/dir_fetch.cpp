/*
 * dir_fetch.cpp - reading a directory's entries and their values from the
 * file or the read-only mapping: the entry array, raw values in host order,
 * rationals, the per-sample and strip-array fetches, and the general fetch
 * that hands one entry's values to TIFFSetField.
 *
 * Values are fetched in the entry's own type and then converted to the type
 * the setter stores, so that a tag stored in the file as SHORT but recorded
 * as LONG (or as RATIONAL) is never copied with the wrong element width.
 * Before anything is allocated for an entry's values, the values must lie
 * inside the file: a count from the file never sizes memory on its own.
 */
#include "dir/dir_fetch.h"
#include "core/report.h"

#include <float.h>
#include <math.h>

namespace {

constexpr uint32_t kEntryBytes = 12;
/* Per-sample values up to this many are fetched into a local buffer. */
constexpr uint32_t kLocalSamples = 10;

bool useMapping(const TIFFHandle *handle)
{
    return (handle->flags & HF_MEMMAPPED) && handle->mapBase != nullptr;
}

/* Exactly size bytes at offset, from the mapping or through the client. */
bool readAt(TIFFHandle *handle, uint32_t offset, void *buffer, uint32_t size)
{
    if (useMapping(handle)) {
        if (uint64_t(offset) + size > handle->mapSize)
            return false;
        memcpy(buffer, handle->mapBase + offset, size);
        return true;
    }
    if (size > uint32_t(INT32_MAX) ||
        handle->seekProc(handle->clientData, offset, SEEK_SET) != offset)
        return false;
    return handle->readProc(handle->clientData, buffer, int32_t(size)) == int32_t(size);
}

void decodeEntry(const TIFFHandle *handle, const uint8_t *raw, DirEntry *entry)
{
    memcpy(&entry->tag, raw, 2);
    memcpy(&entry->type, raw + 2, 2);
    memcpy(&entry->count, raw + 4, 4);
    memcpy(&entry->value, raw + 8, 4);
    memcpy(entry->field, raw + 8, 4);
    if (isSwapped(handle)) {
        TIFFSwabShort(&entry->tag);
        TIFFSwabShort(&entry->type);
        TIFFSwabLong(&entry->count);
        TIFFSwabLong(&entry->value);
    }
    entry->fileCount = entry->count;
}

/* The directory itself is good, but the pages after it cannot be found.
 * A reader may still have this page; a writable handle may not, since
 * writing the directory back would cut the chain after it.  True when the
 * fetch may go on. */
bool lostLink(TIFFHandle *handle, uint32_t *next)
{
    *next = 0;
    if (!isReadOnly(handle))
        return RK_FAIL(handle, "TIFFFetchDirectory", "Can not read TIFF directory link");
    RK_FAIL(handle, "TIFFFetchDirectory",
            "Can not read TIFF directory link; later directories are lost");
    return true;
}

/* The entry count and the raw entries of the directory at offset through
 * the client procedures; 0 after a reported failure. */
uint16_t fetchRawFromFile(TIFFHandle *handle, uint32_t offset, uint8_t **raw, uint32_t *next)
{
    static const char module[] = "TIFFFetchDirectory";
    uint16_t count = 0;
    if (handle->seekProc(handle->clientData, offset, SEEK_SET) != offset)
        return RK_FAIL(handle, module, "Seek error accessing TIFF directory");
    if (handle->readProc(handle->clientData, &count, 2) != 2)
        return RK_FAIL(handle, module, "Can not read TIFF directory count");
    if (isSwapped(handle))
        TIFFSwabShort(&count);
    *raw = static_cast<uint8_t *>(
        _TIFFCheckMalloc(handle, count, kEntryBytes, "to read TIFF directory"));
    if (*raw == nullptr)
        return 0;
    const int32_t bytes = int32_t(count * kEntryBytes);
    if (handle->readProc(handle->clientData, *raw, bytes) != bytes) {
        /* At most 100 characters of the name, on this path only: kept on purpose. */
        rk::reportError(handle, module, "%.100s: Can not read TIFF directory", handle->fileName);
        _TIFFfree(*raw);
        *raw = nullptr;
        return 0;
    }
    if (next != nullptr && handle->readProc(handle->clientData, next, 4) != 4 &&
        !lostLink(handle, next)) {
        _TIFFfree(*raw);
        *raw = nullptr;
        return 0;
    }
    return count;
}

uint16_t fetchRawFromMap(TIFFHandle *handle, uint32_t offset, uint8_t **raw, uint32_t *next)
{
    static const char module[] = "TIFFFetchDirectory";
    uint16_t count = 0;
    if (uint64_t(offset) + 2 > handle->mapSize)
        return RK_FAIL(handle, module, "Can not read TIFF directory count");
    memcpy(&count, handle->mapBase + offset, 2);
    if (isSwapped(handle))
        TIFFSwabShort(&count);
    *raw = static_cast<uint8_t *>(
        _TIFFCheckMalloc(handle, count, kEntryBytes, "to read TIFF directory"));
    if (*raw == nullptr)
        return 0;
    const uint64_t start = uint64_t(offset) + 2;
    const uint64_t end = start + uint64_t(count) * kEntryBytes;
    if (end > handle->mapSize) {
        RK_FAIL(handle, module, "Can not read TIFF directory");
        _TIFFfree(*raw);
        *raw = nullptr;
        return 0;
    }
    memcpy(*raw, handle->mapBase + start, size_t(end - start));
    if (next != nullptr && end + 4 <= handle->mapSize) {
        memcpy(next, handle->mapBase + end, 4);
    } else if (next != nullptr && !lostLink(handle, next)) {
        _TIFFfree(*raw);
        *raw = nullptr;
        return 0;
    }
    return count;
}

/* Values held in the value/offset field itself: decided by the count as
 * stored, so that trimming a count never moves where the values are read. */
bool valuesInline(const DirEntry *e) { return uint64_t(e->fileCount) * entryWidth(e) <= 4; }

void reportFetchError(TIFFHandle *handle, const DirEntry *e)
{
    rk::reportError(handle, handle->fileName, "Error fetching data for field \"%s\"",
                    entryTagName(handle, e->tag));
}

/* Bytes of the entry's values; false (reported) for a zero count, an
 * unknown type, a size beyond the signed 32-bit range, or values that do
 * not lie inside the file. */
bool entryDataSize(TIFFHandle *handle, const DirEntry *e, uint32_t *size)
{
    const uint32_t width = entryWidth(e);
    const uint64_t bytes = uint64_t(e->count) * width;
    bool ok = e->count != 0 && width != 0 && bytes <= uint64_t(INT32_MAX);
    if (ok && !valuesInline(e))
        ok = uint64_t(e->value) + bytes <= fileExtent(handle);
    if (!ok) {
        reportFetchError(handle, e);
        return false;
    }
    *size = uint32_t(bytes);
    return true;
}

/* A zeroed block of slots elements for the entry's values, allocated only
 * once the values are known to lie inside the file. */
void *allocForEntry(TIFFHandle *handle, const DirEntry *e, uint32_t slots, uint32_t elementSize,
                    const char *purpose)
{
    uint32_t size = 0;
    if (!entryDataSize(handle, e, &size))
        return nullptr;
    void *block = _TIFFCheckMalloc(handle, slots, elementSize, purpose);
    if (block != nullptr)
        _TIFFmemset(block, 0, int32_t(slots * elementSize));
    return block;
}

using rk::memoryValueAt;
using rk::ValueForm;

/* Storage for the values of a small entry, so that a value that fits its
 * entry is fetched without allocating: a directory read must not lose a
 * Predictor or a Photometric because memory ran short. */
struct LocalValues {
    double slots[4];
};

/* A zeroed block for the entry's values: local when they fit, else
 * allocated (free it with releaseValues). */
void *valueBlock(TIFFHandle *handle, const DirEntry *e, uint32_t slots, uint32_t elementSize,
                 LocalValues *local, const char *purpose)
{
    if (uint64_t(slots) * elementSize > sizeof local->slots)
        return allocForEntry(handle, e, slots, elementSize, purpose);
    uint32_t size = 0;
    if (!entryDataSize(handle, e, &size))
        return nullptr;
    memset(local->slots, 0, sizeof local->slots);
    return local->slots;
}

void releaseValues(void *block, const LocalValues *local)
{
    if (block != local->slots)
        _TIFFfree(block);
}

ValueForm formOf(FieldType type) { return rk::typeFacts(type).form; }

/* An integer conversion that is defined for every double: NaN becomes 0,
 * the rest is clamped to the target's range. */
template <typename T> T clampTo(double v, double low, double high)
{
    if (!(v == v))
        return T(0);
    return T(v < low ? low : v > high ? high : v);
}

float toFloat(double v)
{
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return float(v);
}

template <typename T> void storeAt(void *values, uint32_t i, T v)
{
    static_cast<T *>(values)[i] = v;
}

void storeValue(FieldType type, void *values, uint32_t i, double v)
{
    const rk::TypeFacts &t = rk::typeFacts(type);
    switch (t.form) {
    case ValueForm::Short:
        if (t.isSigned)
            storeAt(values, i, clampTo<int16_t>(v, INT16_MIN, INT16_MAX));
        else
            storeAt(values, i, clampTo<uint16_t>(v, 0, UINT16_MAX));
        break;
    case ValueForm::Long:
        if (t.isSigned)
            storeAt(values, i, clampTo<int32_t>(v, INT32_MIN, INT32_MAX));
        else
            storeAt(values, i, clampTo<uint32_t>(v, 0, UINT32_MAX));
        break;
    case ValueForm::Float:
        storeAt(values, i, toFloat(v));
        break;
    case ValueForm::Double:
        storeAt(values, i, v);
        break;
    default: /* bytes, and types that hold no value */
        if (t.isSigned)
            storeAt(values, i, clampTo<int8_t>(v, INT8_MIN, INT8_MAX));
        else
            storeAt(values, i, clampTo<uint8_t>(v, 0, UINT8_MAX));
        break;
    }
}

/* The entry's values in their own in-memory form (rationals as floats). */
bool fetchNative(TIFFHandle *handle, const DirEntry *e, void *out)
{
    const FieldType type = entryType(e);
    if (type == RATIONAL || type == SRATIONAL)
        return TIFFFetchRationalArray(handle, e, static_cast<float *>(out));
    return TIFFFetchData(handle, e, out);
}

/* The entry's count values stored into out in the in-memory form of
 * target; values of another class are converted one by one. */
bool fetchConverted(TIFFHandle *handle, const DirEntry *e, FieldType target, void *out)
{
    const FieldType source = entryType(e);
    if (formOf(source) == ValueForm::None)
        return false;
    if (formOf(source) == formOf(target))
        return fetchNative(handle, e, out);
    LocalValues local;
    void *temp = valueBlock(handle, e, e->count, uint32_t(_TIFFDataSize(source)), &local,
                            "to fetch tag value");
    if (temp == nullptr)
        return false;
    const bool ok = fetchNative(handle, e, temp);
    for (uint32_t i = 0; ok && i < e->count; i++)
        storeValue(target, out, i, memoryValueAt(source, temp, i));
    releaseValues(temp, &local);
    return ok;
}

void reportDifferentSamples(TIFFHandle *handle, const DirEntry *e)
{
    rk::reportError(handle, handle->fileName,
                    "Cannot handle different per-sample values for field \"%s\"",
                    entryTagName(handle, e->tag));
}

/* Per-sample values converted to target, all equal; the first goes to out
 * (one element of target's in-memory form). */
bool fetchPerSample(TIFFHandle *handle, DirEntry *e, FieldType target, void *out)
{
    const uint16_t samples = handle->dir.samplesPerPixel;
    if (!CheckDirCount(handle, e, samples, handle->fileName))
        return false;
    double local[kLocalSamples];
    double *values = local;
    if (e->count > kLocalSamples) {
        values = static_cast<double *>(
            allocForEntry(handle, e, e->count, sizeof(double), "to fetch per-sample values"));
        if (values == nullptr)
            return false;
    }
    bool ok = fetchConverted(handle, e, DOUBLE, values);
    const uint32_t compared = e->count < samples ? e->count : samples;
    for (uint32_t i = 1; ok && i < compared; i++) {
        if (!(values[i] == values[0])) {
            reportDifferentSamples(handle, e);
            ok = false;
        }
    }
    if (ok)
        storeValue(target, out, 0, values[0]);
    if (values != local)
        _TIFFfree(values);
    return ok;
}

bool isShortPairTag(uint32_t tag)
{
    return tag == TAG_PAGE_NUMBER || tag == TAG_HALFTONE_HINTS || tag == TAG_YCBCR_SUBSAMPLING ||
        tag == TAG_DOT_RANGE;
}

bool isFixedTag(const FieldInfo *fip)
{
    return fip->fieldBit != FIELDBIT_CUSTOM && fip->fieldBit < FIELDBIT_CODEC;
}

/* The type in which the setter stores the values of this record. */
FieldType setterType(const FieldInfo *fip, FieldType entryType)
{
    if (fip->tag == TAG_EXTRA_SAMPLES)
        return SHORT; /* sampleInfo is 16-bit whatever the file holds */
    if (fip->tag == TAG_SMIN_SAMPLE_VALUE || fip->tag == TAG_SMAX_SAMPLE_VALUE)
        return DOUBLE;
    if (isFixedTag(fip) || fip->type == NOTYPE)
        return entryType;
    return fip->type;
}

/* Values the setter copies from an array when no count is passed. */
uint32_t setterCount(const TIFFHandle *handle, const FieldInfo *fip)
{
    if (fip->writeCount >= 0)
        return uint32_t(fip->writeCount);
    return fip->writeCount == COUNT_PER_SAMPLE ? handle->dir.samplesPerPixel : 1;
}

/* Whether the setter takes the value itself rather than a pointer. */
bool setterTakesScalar(const FieldInfo *fip, FieldType target)
{
    if (fip->passCount || target == ASCII)
        return false;
    if (isFixedTag(fip))
        return fip->tag != TAG_REFERENCE_BLACK_WHITE;
    return fip->writeCount >= 0 && fip->writeCount <= 1;
}

int setScalar(TIFFHandle *handle, uint32_t tag, FieldType target, const void *values)
{
    switch (formOf(target)) {
    case ValueForm::Long:
        return TIFFSetField(handle, tag, static_cast<const uint32_t *>(values)[0]);
    case ValueForm::Float:
    case ValueForm::Double:
        return TIFFSetField(handle, tag, memoryValueAt(target, values, 0));
    default:
        return TIFFSetField(handle, tag, int(memoryValueAt(target, values, 0)));
    }
}

int callSetter(TIFFHandle *handle, const FieldInfo *fip, FieldType target, uint32_t count,
               void *values)
{
    if (fip->passCount)
        return TIFFSetField(handle, fip->tag, int(count), values);
    if (setterTakesScalar(fip, target))
        return setScalar(handle, fip->tag, target, values);
    return TIFFSetField(handle, fip->tag, values);
}

}  // namespace

uint32_t fileExtent(TIFFHandle *handle)
{
    return useMapping(handle) ? handle->mapSize : handle->sizeProc(handle->clientData);
}

const char *entryTagName(TIFFHandle *handle, uint32_t tag)
{
    const FieldInfo *fip = TIFFFindFieldInfo(handle, tag, NOTYPE);
    return fip != nullptr && fip->name != nullptr ? fip->name : "Unknown";
}

uint16_t TIFFFetchDirectory(TIFFHandle *handle, uint32_t offset, DirEntry **entries,
                            uint32_t *nextOffset)
{
    handle->dirOffset = offset;
    *entries = nullptr;
    if (nextOffset != nullptr)
        *nextOffset = 0;
    uint8_t *raw = nullptr;
    const uint16_t count = useMapping(handle) ? fetchRawFromMap(handle, offset, &raw, nextOffset)
                                              : fetchRawFromFile(handle, offset, &raw, nextOffset);
    if (count == 0)
        return 0;
    if (nextOffset != nullptr && isSwapped(handle))
        TIFFSwabLong(nextOffset);
    DirEntry *decoded = static_cast<DirEntry *>(
        _TIFFCheckMalloc(handle, count, sizeof(DirEntry), "to read TIFF directory"));
    if (decoded != nullptr) {
        for (uint32_t i = 0; i < count; i++)
            decodeEntry(handle, raw + i * kEntryBytes, &decoded[i]);
    }
    _TIFFfree(raw);
    if (decoded == nullptr) {
        if (nextOffset != nullptr)
            *nextOffset = 0;
        return 0;
    }
    *entries = decoded;
    return count;
}

bool CheckDirCount(TIFFHandle *handle, DirEntry *e, uint32_t expected, const char *module)
{
    if (e->count < expected) {
        rk::reportWarning(handle, module,
                          "incorrect count for field \"%s\" (%u, expecting %u); tag ignored",
                          entryTagName(handle, e->tag), unsigned(e->count), unsigned(expected));
        return false;
    }
    if (e->count > expected) {
        rk::reportWarning(handle, module,
                          "incorrect count for field \"%s\" (%u, expecting %u); tag trimmed",
                          entryTagName(handle, e->tag), unsigned(e->count), unsigned(expected));
        e->count = expected;
    }
    return true;
}

bool TIFFFetchData(TIFFHandle *handle, const DirEntry *e, void *buffer)
{
    uint32_t size = 0;
    if (!entryDataSize(handle, e, &size))
        return false;
    if (valuesInline(e)) {
        memcpy(buffer, e->field, size);
    } else if (!readAt(handle, e->value, buffer, size)) {
        reportFetchError(handle, e);
        return false;
    }
    if (isSwapped(handle))
        rk::swabTypedValues(e->type, buffer, size);
    return true;
}

uint32_t extractFieldValue(const TIFFHandle *handle, const DirEntry *e)
{
    if (e->type >= 14)
        return 0;
    return (e->value >> handle->typeShift[e->type]) & handle->typeMask[e->type];
}

bool cvtRational(TIFFHandle *handle, const DirEntry *e, uint32_t num, uint32_t denom, bool isSigned,
                 float *out)
{
    /* The text begins with the tag's name where others put the file's: kept on purpose. */
    if (denom == 0)
        return rk::reportError(handle, handle->fileName,
                               "%s: Rational with zero denominator (num = %u)",
                               entryTagName(handle, e->tag), unsigned(num));
    *out = isSigned ? float(int32_t(num)) / float(int32_t(denom)) : float(num) / float(denom);
    return true;
}

bool TIFFFetchRationalArray(TIFFHandle *handle, const DirEntry *e, float *values)
{
    uint32_t *pairs = static_cast<uint32_t *>(
        allocForEntry(handle, e, e->count, 2 * sizeof(uint32_t), "to fetch array of rationals"));
    if (pairs == nullptr)
        return false;
    bool ok = TIFFFetchData(handle, e, pairs);
    const bool isSigned = e->type == SRATIONAL;
    for (uint32_t i = 0; ok && i < e->count; i++)
        ok = cvtRational(handle, e, pairs[2 * i], pairs[2 * i + 1], isSigned, &values[i]);
    _TIFFfree(pairs);
    return ok;
}

bool TIFFFetchPerSampleShorts(TIFFHandle *handle, DirEntry *e, uint16_t *value)
{
    return fetchPerSample(handle, e, SHORT, value);
}

bool TIFFFetchPerSampleLongs(TIFFHandle *handle, DirEntry *e, uint32_t *value)
{
    return fetchPerSample(handle, e, LONG, value);
}

bool rk::fetchPerSampleAnys(TIFFHandle *handle, DirEntry *e, double *value)
{
    const FieldType type = entryType(e);
    if (formOf(type) == ValueForm::None || type == ASCII || type == UNDEFINED || type == IFD)
        return rk::reportError(handle, handle->fileName,
                               "cannot read TIFF_ANY type %d for field \"%s\"", int(e->type),
                               entryTagName(handle, e->tag));
    return fetchPerSample(handle, e, DOUBLE, value);
}

bool TIFFFetchStripThing(TIFFHandle *handle, DirEntry *e, uint32_t nstrips, uint32_t **array)
{
    /* Only for the warnings: fewer values leave the missing strips at 0. */
    (void)CheckDirCount(handle, e, nstrips, handle->fileName);
    if (*array == nullptr) {
        *array = static_cast<uint32_t *>(
            _TIFFCheckMalloc(handle, nstrips, sizeof(uint32_t), "for strip array"));
        if (*array == nullptr)
            return false;
    }
    _TIFFmemset(*array, 0, int32_t(nstrips * sizeof(uint32_t)));
    /* The count is at most nstrips now, so the values fit the array. */
    return fetchConverted(handle, e, LONG, *array);
}

bool rk::fetchShortPair(TIFFHandle *handle, DirEntry *e)
{
    if (e->count > 2) {
        rk::reportWarning(handle, handle->fileName,
                          "unexpected count for field \"%s\", %u, expected 2; ignored",
                          entryTagName(handle, e->tag), unsigned(e->count));
        return false;
    }
    const ValueForm form = formOf(entryType(e));
    if (e->type == ASCII || e->type == UNDEFINED ||
        (form != ValueForm::Byte && form != ValueForm::Short))
        return false;
    uint8_t raw[4] = {0, 0, 0, 0};
    if (!TIFFFetchData(handle, e, raw))
        return false;
    unsigned first = raw[0], second = raw[1];
    if (form == ValueForm::Short) {
        uint16_t pair[2];
        memcpy(pair, raw, sizeof pair);
        first = pair[0];
        second = pair[1];
    }
    return TIFFSetField(handle, e->tag, int(first), int(second)) != 0;
}

bool rk::fetchRefBlackWhite(TIFFHandle *handle, DirEntry *e)
{
    if (e->type == RATIONAL)
        return TIFFFetchNormalTag(handle, e) != 0;
    constexpr uint32_t kValues = 6;
    const uint32_t slots = e->count > kValues ? e->count : kValues;
    float *values = static_cast<float *>(
        allocForEntry(handle, e, slots, sizeof(float), "for \"ReferenceBlackWhite\" array"));
    if (values == nullptr)
        return false;
    const bool ok =
        fetchConverted(handle, e, FLOAT, values) && TIFFSetField(handle, e->tag, values);
    _TIFFfree(values);
    return ok;
}

bool rk::fetchColorTable(TIFFHandle *handle, DirEntry *e)
{
    const uint16_t bits = handle->dir.bitsPerSample;
    if (bits > 16) {
        rk::reportWarning(handle, handle->fileName,
                          "cannot handle \"%s\" with %u bits per sample; tag ignored",
                          entryTagName(handle, e->tag), unsigned(bits));
        return false;
    }
    const uint32_t n = 1u << bits;
    if ((e->tag == TAG_COLOR_MAP || e->count != n) &&
        !CheckDirCount(handle, e, 3 * n, handle->fileName))
        return false;
    uint16_t *values = static_cast<uint16_t *>(
        allocForEntry(handle, e, e->count, sizeof(uint16_t), "to read \"TransferFunction\" tag"));
    if (values == nullptr)
        return false;
    bool ok = fetchConverted(handle, e, SHORT, values);
    if (ok) {
        ok = e->count == n ? TIFFSetField(handle, e->tag, values, values, values)
                           : TIFFSetField(handle, e->tag, values, values + n, values + 2 * n);
    }
    _TIFFfree(values);
    return ok;
}

int TIFFFetchNormalTag(TIFFHandle *handle, DirEntry *e)
{
    const FieldType type = entryType(e);
    if (formOf(type) == ValueForm::None || type == IFD)
        return 0;
    if (isShortPairTag(e->tag))
        return rk::fetchShortPair(handle, e);
    if (e->tag == TAG_COLOR_MAP || e->tag == TAG_TRANSFER_FUNCTION)
        return rk::fetchColorTable(handle, e);
    if (e->tag == TAG_REFERENCE_BLACK_WHITE && type != RATIONAL)
        return rk::fetchRefBlackWhite(handle, e);
    if (e->count <= 1 && !CheckDirCount(handle, e, 1, handle->fileName))
        return 0;
    const FieldInfo *fip = TIFFFindFieldInfo(handle, e->tag, NOTYPE);
    if (fip == nullptr)
        return 0;
    const FieldType target = setterType(fip, type);
    const uint32_t wanted = fip->passCount ? 0 : setterCount(handle, fip);
    uint32_t slots = e->count > wanted ? e->count : wanted;
    if (formOf(target) == ValueForm::Byte)
        slots += 1; /* texts and byte strings always end with a terminator */
    LocalValues local;
    void *values =
        valueBlock(handle, e, slots, uint32_t(_TIFFDataSize(target)), &local, "to fetch tag value");
    if (values == nullptr)
        return 0;
    bool ok = fetchConverted(handle, e, target, values);
    if (!ok && e->count == 1 && (type == RATIONAL || type == SRATIONAL)) {
        storeValue(target, values, 0, 1.0);
        ok = true;
    }
    /* The setter finds the same record: the lookup above is still cached. */
    const int result = ok ? callSetter(handle, fip, target, e->count, values) : 0;
    releaseValues(values, &local);
    return result;
}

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
#include "core/endian.h"
#include "core/file_io.h"
#include "core/report.h"

#include <float.h>
#include <math.h>

namespace {

/* Per-sample values up to this many are fetched into a local buffer. */
constexpr uint32_t kLocalSamples = 10;
constexpr char kFetchModule[] = "TIFFFetchDirectory";

bool useMapping(const TIFFHandle *handle)
{
    return (handle->flags & HF_MEMMAPPED) && handle->mapBase != nullptr;
}

/* Exactly size bytes at offset, from the mapping or through the client. */
bool readAt(TIFFHandle *handle, uint64_t offset, void *buffer, uint32_t size)
{
    if (useMapping(handle)) {
        if (offset > handle->mapSize || size > handle->mapSize - offset)
            return false;
        memcpy(buffer, handle->mapBase + offset, size);
        return true;
    }
    return size <= uint32_t(INT32_MAX) && rk::readAt(handle, offset, buffer, int32_t(size));
}

template <typename T> T fileOrder(const TIFFHandle *handle, const uint8_t *at)
{
    T v;
    memcpy(&v, at, sizeof v);
    return isSwapped(handle) ? rk::byteSwap(v) : v;
}

/* One raw entry into host order; false for a BigTIFF count beyond 32
 * bits, which no directory of this library can use. */
bool decodeEntry(const TIFFHandle *handle, const uint8_t *raw, DirEntry *entry)
{
    entry->tag = fileOrder<uint16_t>(handle, raw);
    entry->type = fileOrder<uint16_t>(handle, raw + 2);
    entry->big = handle->bigTiff;
    memset(entry->field, 0, sizeof entry->field);
    if (handle->bigTiff) {
        const uint64_t count = fileOrder<uint64_t>(handle, raw + 4);
        entry->count = count > UINT32_MAX ? UINT32_MAX : uint32_t(count);
        entry->value = fileOrder<uint64_t>(handle, raw + 12);
        memcpy(entry->field, raw + 12, 8);
        entry->fileCount = entry->count;
        return count <= UINT32_MAX;
    }
    entry->count = fileOrder<uint32_t>(handle, raw + 4);
    entry->value = fileOrder<uint32_t>(handle, raw + 8);
    memcpy(entry->field, raw + 8, 4);
    entry->fileCount = entry->count;
    return true;
}

/* The directory itself is good, but the pages after it cannot be found.
 * A reader may still have this page; a writable handle may not, since
 * writing the directory back would cut the chain after it.  True when the
 * fetch may go on. */
bool lostLink(TIFFHandle *handle, uint64_t *next)
{
    *next = 0;
    if (!isReadOnly(handle))
        return RK_FAIL(handle, kFetchModule, "Can not read TIFF directory link");
    RK_FAIL(handle, kFetchModule, "Can not read TIFF directory link; later directories are lost");
    return true;
}

/* The entry count at offset, through the client procedures or the
 * mapping; false after a reported failure.  A BigTIFF count beyond 65535
 * entries is refused: the chain walk and the writer count in 16 bits. */
bool fetchEntryCount(TIFFHandle *handle, uint64_t offset, uint16_t *count)
{
    const uint32_t width = rk::dirCountBytes(handle);
    uint8_t bytes[8];
    if (useMapping(handle)) {
        if (!readAt(handle, offset, bytes, width))
            return RK_FAIL(handle, kFetchModule, "Can not read TIFF directory count");
    } else if (!rk::seekTo(handle, offset)) {
        return RK_FAIL(handle, kFetchModule, "Seek error accessing TIFF directory");
    } else if (rk::readBytes(handle, bytes, int32_t(width)) != int32_t(width)) {
        return RK_FAIL(handle, kFetchModule, "Can not read TIFF directory count");
    }
    const uint64_t n =
        handle->bigTiff ? fileOrder<uint64_t>(handle, bytes) : fileOrder<uint16_t>(handle, bytes);
    if (n > UINT16_MAX)
        return RK_FAIL(handle, kFetchModule, "Sanity check on directory count failed, %llu entries",
                       (unsigned long long)n);
    *count = uint16_t(n);
    return true;
}

/* The raw entries of the directory at offset and its link (when asked);
 * 0 after a reported failure.  Through the client, the entries follow the
 * count where the count read left the stream. */
uint16_t fetchRawEntries(TIFFHandle *handle, uint64_t offset, uint8_t **raw, uint64_t *next)
{
    uint16_t count = 0;
    if (!fetchEntryCount(handle, offset, &count))
        return 0;
    const uint32_t entryBytes = rk::dirEntryBytes(handle);
    *raw = static_cast<uint8_t *>(
        _TIFFCheckMalloc(handle, count, entryBytes, "to read TIFF directory"));
    if (*raw == nullptr)
        return 0;
    const uint32_t bytes = count * entryBytes;
    const uint64_t start = offset + rk::dirCountBytes(handle);
    bool ok;
    if (useMapping(handle)) {
        ok = readAt(handle, start, *raw, bytes);
        if (!ok)
            RK_FAIL(handle, kFetchModule, "Can not read TIFF directory");
    } else {
        ok = rk::readBytes(handle, *raw, int32_t(bytes)) == int32_t(bytes);
        /* At most 100 characters of the name, on this path only: kept on purpose. */
        if (!ok)
            rk::reportError(handle, kFetchModule, "%.100s: Can not read TIFF directory",
                            handle->fileName);
    }
    uint8_t link[8];
    const uint32_t linkBytes = rk::dirLinkBytes(handle);
    if (ok && next != nullptr) {
        const bool got = useMapping(handle)
            ? readAt(handle, start + bytes, link, linkBytes)
            : rk::readBytes(handle, link, int32_t(linkBytes)) == int32_t(linkBytes);
        if (got)
            *next = rk::decodeLink(handle, link);
        else
            ok = lostLink(handle, next);
    }
    if (!ok) {
        _TIFFfree(*raw);
        *raw = nullptr;
        return 0;
    }
    return count;
}

/* Values held in the value/offset field itself: decided by the count as
 * stored, so that trimming a count never moves where the values are read. */
bool valuesInline(const DirEntry *e)
{
    return uint64_t(e->fileCount) * entryWidth(e) <= entryFieldBytes(e);
}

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
    if (ok && !valuesInline(e)) {
        const uint64_t extent = fileExtent(handle);
        ok = e->value <= extent && bytes <= extent - e->value;
    }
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
    case ValueForm::Long8:
        if (t.isSigned)
            storeAt(values, i, clampTo<int64_t>(v, -0x1p63, 0x1p63 - 1024));
        else
            storeAt(values, i, clampTo<uint64_t>(v, 0, 0x1p64 - 2048));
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
    void *temp = valueBlock(handle, e, e->count, uint32_t(rk::typeFacts(source).memoryWidth),
                            &local, "to fetch tag value");
    if (temp == nullptr)
        return false;
    bool ok = fetchNative(handle, e, temp);
    for (uint32_t i = 0; ok && i < e->count; i++) {
        const double v = memoryValueAt(source, temp, i);
        /* a 64-bit value is taken only where it fits, never clamped */
        ok = formOf(source) != ValueForm::Long8 || formOf(target) != ValueForm::Long ||
            (v >= 0 && v <= double(UINT32_MAX));
        if (ok)
            storeValue(target, out, i, v);
        else
            reportFetchError(handle, e);
    }
    releaseValues(temp, &local);
    return ok;
}

/* Unsigned integer values (SHORT, LONG, IFD, LONG8, IFD8) widened to 64
 * bits exactly: 64-bit values are fetched as they are, never through a
 * double that would lose the low bits of an offset. */
bool fetchWide(TIFFHandle *handle, const DirEntry *e, uint64_t *out)
{
    const FieldType type = entryType(e);
    if (formOf(type) == ValueForm::Long8)
        return TIFFFetchData(handle, e, out);
    return fetchConverted(handle, e, LONG8, out);
}

/* One RATIONAL or SRATIONAL value: a zero denominator gives 1.0 after its
 * report, but a value that cannot be read loses the tag. */
bool fetchOneRational(TIFFHandle *handle, const DirEntry *e, FieldType target, void *out)
{
    uint32_t pair[2];
    if (!TIFFFetchData(handle, e, pair))
        return false;
    float value = 1.0f;
    (void)cvtRational(handle, e, pair[0], pair[1], e->type == SRATIONAL, &value);
    storeValue(target, out, 0, value);
    return true;
}

/* A private directory's offset from a 64-bit entry, whole. */
int fetchDirLink(TIFFHandle *handle, const DirEntry *e)
{
    uint64_t offset = 0;
    return fetchWide(handle, e, &offset) ? TIFFSetIFDOffset64(handle, e->tag, offset) : 0;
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

/* The first value of a BigTIFF entry's 8-byte field, by its width; a
 * 64-bit value beyond 32 bits gives UINT32_MAX, which no field accepts
 * as a count or size unnoticed. */
uint32_t extractBigFieldValue(const TIFFHandle *handle, const DirEntry *e)
{
    switch (entryWidth(e)) {
    case 1:
        return e->field[0];
    case 2:
        return fileOrder<uint16_t>(handle, e->field);
    case 4:
        return fileOrder<uint32_t>(handle, e->field);
    case 8:
        return e->value > UINT32_MAX ? UINT32_MAX : uint32_t(e->value);
    default:
        return 0;
    }
}

}  // namespace

uint64_t fileExtent(TIFFHandle *handle)
{
    return useMapping(handle) ? handle->mapSize : rk::fileSize(handle);
}

const char *entryTagName(TIFFHandle *handle, uint32_t tag)
{
    const FieldInfo *fip = TIFFFindFieldInfo(handle, tag, NOTYPE);
    return fip != nullptr && fip->name != nullptr ? fip->name : "Unknown";
}

uint16_t TIFFFetchDirectory(TIFFHandle *handle, uint64_t offset, DirEntry **entries,
                            uint64_t *nextOffset)
{
    handle->dirOffset = offset;
    *entries = nullptr;
    if (nextOffset != nullptr)
        *nextOffset = 0;
    uint8_t *raw = nullptr;
    const uint16_t count = fetchRawEntries(handle, offset, &raw, nextOffset);
    if (count == 0)
        return 0;
    DirEntry *decoded = static_cast<DirEntry *>(
        _TIFFCheckMalloc(handle, count, sizeof(DirEntry), "to read TIFF directory"));
    const uint32_t entryBytes = rk::dirEntryBytes(handle);
    for (uint32_t i = 0; decoded != nullptr && i < count; i++) {
        if (decodeEntry(handle, raw + i * entryBytes, &decoded[i]))
            continue;
        RK_WARN(handle, kFetchModule, "count of field with tag %d (0x%x) too large; tag ignored",
                int(decoded[i].tag), unsigned(decoded[i].tag));
        decoded[i].tag = 0;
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
    if (e->big)
        return extractBigFieldValue(handle, e);
    if (e->type >= 14)
        return 0;
    return uint32_t(e->value >> handle->typeShift[e->type]) & handle->typeMask[e->type];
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

bool TIFFFetchStripThing(TIFFHandle *handle, DirEntry *e, uint32_t nstrips, uint64_t **array)
{
    /* Only for the warnings: fewer values leave the missing strips at 0. */
    (void)CheckDirCount(handle, e, nstrips, handle->fileName);
    if (*array == nullptr) {
        *array = static_cast<uint64_t *>(
            _TIFFCheckMalloc(handle, nstrips, sizeof(uint64_t), "for strip array"));
        if (*array == nullptr)
            return false;
    }
    memset(*array, 0, size_t(nstrips) * sizeof(uint64_t));
    /* The count is at most nstrips now, so the values fit the array. */
    return fetchWide(handle, e, *array);
}

bool rk::fetchSubIfds(TIFFHandle *handle, DirEntry *e)
{
    if (e->type == IFD && !e->big)
        return false; /* a classic IFD-typed list was never read: kept on purpose */
    uint64_t *offsets = static_cast<uint64_t *>(
        allocForEntry(handle, e, e->count, sizeof(uint64_t), "for SubIFD offsets"));
    if (offsets == nullptr)
        return false;
    const bool ok = fetchWide(handle, e, offsets) && rk::setSubIfds(handle, e->count, offsets);
    _TIFFfree(offsets);
    return ok;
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
    if (formOf(type) == ValueForm::Long8 && e->count == 1 && fip->type == LONG &&
        rk::wideLinkRecord(e->tag) != nullptr)
        return fetchDirLink(handle, e);
    const FieldType target = setterType(fip, type);
    const uint32_t wanted = fip->passCount ? 0 : setterCount(handle, fip);
    uint32_t slots = e->count > wanted ? e->count : wanted;
    if (formOf(target) == ValueForm::Byte)
        slots += 1; /* texts and byte strings always end with a terminator */
    LocalValues local;
    void *values = valueBlock(handle, e, slots, uint32_t(rk::typeFacts(target).memoryWidth), &local,
                              "to fetch tag value");
    if (values == nullptr)
        return 0;
    const bool single = e->count == 1 && (type == RATIONAL || type == SRATIONAL);
    const bool ok = single ? fetchOneRational(handle, e, target, values)
                           : fetchConverted(handle, e, target, values);
    /* The setter finds the same record: the lookup above is still cached. */
    const int result = ok ? callSetter(handle, fip, target, e->count, values) : 0;
    releaseValues(values, &local);
    return result;
}

/*
 * field_set.cpp - TIFFSetField and the base set hook at the root of the
 * TagMethods chain: validation, storage and side effects for every tag with
 * a fixed directory field; every other tag becomes a custom value.
 *
 * A refused set leaves the directory as it was: arrays are copied before
 * the old ones are released, and counts are stored together with their
 * arrays.  Every successful set marks the tag's field bit and the directory
 * dirty.
 */
#include "dir/dir_values.h"
#include "core/report.h"

namespace {

const char *const kModule = "_TIFFVSetField";

// kRefused and kStored equal the 0 and 1 of the public interface, so _TIFFVSetField can pass them
// on with a cast; kNotFixed sends the tag to setCustomValue instead.
enum SetResult { kRefused = 0, kStored = 1, kNotFixed = 2 };

SetResult refuse(TIFFHandle *handle, uint32_t tag, int value)
{
    rk::reportBadValue(handle, tag, value);
    return kRefused;
}

SetResult refuseUnsigned(TIFFHandle *handle, uint32_t tag, uint32_t value)
{
    RK_FAIL(handle, kModule, "Bad value %u for \"%s\" tag", value, rk::tagName(handle, tag));
    return kRefused;
}

SetResult refuseNull(TIFFHandle *handle, uint32_t tag)
{
    rk::reportNullPointer(handle, tag);
    return kRefused;
}

SetResult noSpace(TIFFHandle *handle, uint32_t tag)
{
    RK_FAIL(handle, kModule, "No space for \"%s\" tag", rk::tagName(handle, tag));
    return kRefused;
}

/* Inclusive ranges of the enumerated 16-bit tags; other tags take any value. */
struct ShortRange {
    uint32_t tag;
    // Both limits are int so that a value is compared before it is cut to 16 bits: 65537 for
    // FillOrder is refused, whereas uint16_t would turn it into 1, which is in range.
    int low;
    int high;
};
constexpr ShortRange kShortRanges[] = {
    {TAG_FILL_ORDER, 1, 2},      {TAG_ORIENTATION, 1, 8},   {TAG_PLANAR_CONFIGURATION, 1, 2},
    {TAG_RESOLUTION_UNIT, 1, 3}, {TAG_SAMPLE_FORMAT, 1, 6}, {TAG_DATA_TYPE, 0, 3},
};

bool inAcceptedRange(uint32_t tag, int value)
{
    for (const ShortRange &r : kShortRanges) {
        if (r.tag == tag)
            return value >= r.low && value <= r.high;
    }
    return true;
}

/* SampleFormat for each DataType value 0..3. */
constexpr uint16_t kDataTypeFormats[] = {SAMPLE_FORMAT_VOID, SAMPLE_FORMAT_INT, SAMPLE_FORMAT_UINT,
                                         SAMPLE_FORMAT_IEEEFP};

// Null tells setShortTag to keep the present postDecode, as for 8-bit samples. A 128-bit sample
// shares the 64-bit swapper because it is swapped as two 8-byte halves.
CodecPostDecodeMethod swapperForBits(uint16_t bits)
{
    switch (bits) {
    case 16:
        return _TIFFSwab16BitData;
    case 24:
        return _TIFFSwab24BitData;
    case 32:
        return _TIFFSwab32BitData;
    case 64:
    case 128:
        return _TIFFSwab64BitData;
    default:
        return nullptr;
    }
}

/* Complex samples are pairs of half-width values: swap the halves. */
void adjustSwapperForFormat(TIFFHandle *handle, int format)
{
    // BitsPerSample has to be stored before SampleFormat, since both the depth and the swapper it
    // installed are tested here. Comparing postDecode first leaves a file in native byte order, or
    // another decode step, as it is. For 64-bit complex samples the 8-byte swap becomes a 4-byte
    // swap.
    const uint16_t bits = handle->dir.bitsPerSample;
    if (bits == 32 && format == SAMPLE_FORMAT_COMPLEX_INT &&
        handle->postDecode == _TIFFSwab32BitData)
        handle->postDecode = _TIFFSwab16BitData;
    else if ((format == SAMPLE_FORMAT_COMPLEX_INT || format == SAMPLE_FORMAT_COMPLEX_IEEEFP) &&
             bits == 64 && handle->postDecode == _TIFFSwab64BitData)
        handle->postDecode = _TIFFSwab32BitData;
}

SetResult setShortTag(TIFFHandle *handle, uint32_t tag, int value)
{
    if (!inAcceptedRange(tag, value))
        return refuse(handle, tag, value);
    DirValues &d = handle->dir;
    const uint16_t v = uint16_t(value);
    switch (tag) {
    case TAG_BITS_PER_SAMPLE:
        d.bitsPerSample = v;
        if (isSwapped(handle)) {
            if (CodecPostDecodeMethod swapper = swapperForBits(v))
                handle->postDecode = swapper;
        }
        break;
    case TAG_SAMPLES_PER_PIXEL:
        // Fewer samples than extra samples would leave a negative colour count.
        if (v == 0 || v < d.extraSamples)
            return refuse(handle, tag, value);
        d.samplesPerPixel = v;
        break;
    case TAG_SAMPLE_FORMAT:
        d.sampleFormat = v;
        adjustSwapperForFormat(handle, value);
        break;
    // The range check has limited value to 0..3, which keeps the index inside the table; 2, for
    // instance, selects the unsigned format.
    case TAG_DATA_TYPE:
        d.sampleFormat = kDataTypeFormats[value];
        break;
    case TAG_PHOTOMETRIC_INTERPRETATION:
        d.photometric = v;
        break;
    case TAG_THRESHHOLDING:
        d.threshholding = v;
        break;
    case TAG_FILL_ORDER:
        d.fillOrder = v;
        break;
    case TAG_ORIENTATION:
        d.orientation = v;
        break;
    case TAG_MIN_SAMPLE_VALUE:
        d.minSampleValue = v;
        break;
    case TAG_MAX_SAMPLE_VALUE:
        d.maxSampleValue = v;
        break;
    case TAG_PLANAR_CONFIGURATION:
        d.planarConfig = v;
        break;
    case TAG_RESOLUTION_UNIT:
        d.resolutionUnit = v;
        break;
    case TAG_YCBCR_POSITIONING:
        d.ycbcrPositioning = v;
        break;
    default:
        return kNotFixed;
    }
    return kStored;
}

/* Tile dimensions are divisors later on: 0 is never accepted. */
SetResult setTileDimension(TIFFHandle *handle, uint32_t tag, uint32_t value)
{
    if (value == 0)
        return refuseUnsigned(handle, tag, value);
    const bool width = tag == TAG_TILE_WIDTH;
    // TIFF requires tile sides to be multiples of 16. In a file open for reading, a side of 100 is
    // stored with a warning so that its data can still be reached; in a file that can be written
    // it is refused.
    if (value % 16 != 0) {
        if (!isReadOnly(handle))
            return refuseUnsigned(handle, tag, value);
        rk::reportWarning(handle, handle->fileName, "Nonstandard tile %s %d, convert file",
                          width ? "width" : "length", int(value));
    }
    (width ? handle->dir.tileWidth : handle->dir.tileLength) = value;
    handle->flags |= HF_TILED;
    return kStored;
}

SetResult setLongTag(TIFFHandle *handle, uint32_t tag, uint32_t value)
{
    DirValues &d = handle->dir;
    switch (tag) {
    case TAG_SUBFILE_TYPE:
        d.subfileType = value;
        break;
    case TAG_IMAGE_WIDTH:
        d.imageWidth = value;
        break;
    case TAG_IMAGE_LENGTH:
        d.imageLength = value;
        break;
    case TAG_IMAGE_DEPTH:
        d.imageDepth = value;
        break;
    case TAG_ROWS_PER_STRIP:
        if (value == 0)
            return refuseUnsigned(handle, tag, value);
        d.rowsPerStrip = value;
        // Until a tile size is set, a strip is described as a tile as wide as the image: 8 rows
        // per strip at width 640 gives tiles of 640 by 8. The width is copied at this moment, so
        // ImageWidth should be set earlier.
        if (!dirBitSet(handle, FIELDBIT_TILE_SIZE)) {
            d.tileLength = value;
            d.tileWidth = d.imageWidth;
        }
        break;
    case TAG_TILE_DEPTH:
        if (value == 0)
            return refuseUnsigned(handle, tag, value);
        d.tileDepth = value;
        break;
    case TAG_TILE_WIDTH:
    case TAG_TILE_LENGTH:
        return setTileDimension(handle, tag, value);
    default:
        return kNotFixed;
    }
    return kStored;
}

SetResult setCompression(TIFFHandle *handle, int value)
{
    const uint16_t scheme = uint16_t(value);
    if (dirBitSet(handle, FIELDBIT_COMPRESSION)) {
        if (scheme == handle->dir.compression)
            return kStored;
        // The outgoing codec must release its state while its own cleanup hook is still installed,
        // before TIFFSetCompressionScheme selects the next one. Clearing the ready flag keeps the
        // new codec from being taken as already set up.
        if (handle->cleanupCodec)
            handle->cleanupCodec(handle);
        handle->flags &= ~HF_CODEC_READY;
    }
    if (!TIFFSetCompressionScheme(handle, scheme))
        return kRefused;
    handle->dir.compression = scheme;
    return kStored;
}

/* Entries of a ColorMap or TransferFunction table for the current depth. */
bool tableEntries(TIFFHandle *handle, uint32_t tag, uint32_t *entries)
{
    const uint16_t bits = handle->dir.bitsPerSample;
    // Tested before the shift, because shifting a 32-bit value by 32 or more is undefined. A depth
    // of 8 gives 256 entries. setColormap and setTransferFunction store this number, as a later
    // BitsPerSample does not resize the tables.
    if (bits > kMaxTableBits)
        return RK_FAIL(handle, kModule, "\"%s\" tag not supported with %d-bit samples",
                       rk::tagName(handle, tag), int(bits));
    *entries = uint32_t(1) << bits;
    return true;
}

/* Replaces the three table pointers by copies of the given tables (the
 * pointers beyond `tables` become null).  All or nothing. */
SetResult replaceTables(TIFFHandle *handle, uint32_t tag, uint16_t *field[3],
                        const uint16_t *const source[3], int tables, uint32_t entries)
{
    // The slots start as null so that the cleanup loop can walk the three of them wherever the
    // copying stopped. If the third table is null, the first two copies are released and the
    // directory keeps its old tables.
    void *copies[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < tables; i++) {
        if (source[i] == nullptr || !rk::dupArray(&copies[i], source[i], entries, 2)) {
            for (void *copy : copies)
                _TIFFfree(copy);
            return source[i] == nullptr ? refuseNull(handle, tag) : noSpace(handle, tag);
        }
    }
    // Nothing can fail from here on. The loop covers three slots whatever the value of tables, so
    // a set with one table also releases the second and third of an earlier set.
    for (int i = 0; i < 3; i++) {
        _TIFFfree(field[i]);
        field[i] = static_cast<uint16_t *>(copies[i]);
    }
    return kStored;
}

SetResult setColormap(TIFFHandle *handle, va_list *ap)
{
    const uint16_t *maps[3];
    for (const uint16_t *&map : maps)
        map = va_arg(*ap, const uint16_t *);
    uint32_t entries = 0;
    if (!tableEntries(handle, TAG_COLOR_MAP, &entries))
        return kRefused;
    const SetResult r =
        replaceTables(handle, TAG_COLOR_MAP, handle->dir.colormap, maps, 3, entries);
    if (r == kStored)
        handle->dir.colormapCount = entries;
    return r;
}

SetResult setTransferFunction(TIFFHandle *handle, va_list *ap)
{
    // The caller passes three tables for two or more colour channels and one otherwise, and must
    // have set SamplesPerPixel and ExtraSamples first. Reading three arguments where one was
    // passed would be undefined behaviour.
    const int tables = colourChannels(handle) >= 2 ? 3 : 1;
    const uint16_t *curves[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < tables; i++)
        curves[i] = va_arg(*ap, const uint16_t *);
    uint32_t entries = 0;
    if (!tableEntries(handle, TAG_TRANSFER_FUNCTION, &entries))
        return kRefused;
    DirValues &d = handle->dir;
    const SetResult r =
        replaceTables(handle, TAG_TRANSFER_FUNCTION, d.transferFunction, curves, tables, entries);
    if (r == kStored) {
        d.transferFunctionCount = entries;
        d.transferFunctionTables = uint16_t(tables);
    }
    return r;
}

/* The checks of a SubIFD set; kStored when the count may be stored. */
SetResult checkSubIfds(TIFFHandle *handle, int64_t count, bool haveOffsets)
{
    if (handle->flags & HF_IN_SUBIFD) {
        RK_FAIL(handle, kModule, "Sorry, cannot nest SubIFDs");
        return kRefused;
    }
    // The count is 64 bits wide so that both callers' types fit: an int of -1 stays negative and a
    // uint32_t of 4294967295 stays large. storeSubIfds relies on this test when it narrows the
    // count to 16 bits.
    if (count < 0 || count > kMaxSubIfdCount)
        return refuse(handle, TAG_SUB_IFD, int(count < INT32_MIN ? INT32_MIN : count));
    if (count > 0 && !haveOffsets)
        return refuseNull(handle, TAG_SUB_IFD);
    return kStored;
}

/* Replaces the offsets by count values taken through at(i). */
template <typename Source> SetResult storeSubIfds(TIFFHandle *handle, uint32_t count, Source at)
{
    // The accessor lets the 32-bit offsets of setSubIfd and the 64-bit ones of rk::setSubIfds
    // share this code, widening the former as they are copied. The pointer stays null for a count
    // of 0, which clears the list.
    uint64_t *copy = nullptr;
    if (count > 0) {
        copy = static_cast<uint64_t *>(_TIFFmalloc(int32_t(count * sizeof(uint64_t))));
        if (copy == nullptr)
            return noSpace(handle, TAG_SUB_IFD);
        for (uint32_t i = 0; i < count; i++)
            copy[i] = at(i);
    }
    _TIFFfree(handle->dir.subIfdOffsets);
    handle->dir.subIfdOffsets = copy;
    handle->dir.subIfdCount = uint16_t(count);
    return kStored;
}

SetResult setSubIfd(TIFFHandle *handle, int count, const uint32_t *offsets)
{
    const SetResult checked = checkSubIfds(handle, count, offsets != nullptr);
    if (checked != kStored)
        return checked;
    return storeSubIfds(handle, uint32_t(count), [offsets](uint32_t i) { return offsets[i]; });
}

/* Keeps the bytes up to the terminator of the last expected name. */
SetResult setInkNames(TIFFHandle *handle, int length, const char *names)
{
    // One name per sample is required, so SamplesPerPixel must be set first. With 3 samples, four
    // one-letter names of two bytes each stop the loop at found 3 and used 6, and the fourth name
    // is dropped. A last name without a terminator inside length does not count.
    const int expected = handle->dir.samplesPerPixel;
    int found = 0;
    int used = 0;
    for (int i = 0; names != nullptr && i < length && found < expected; i++) {
        if (names[i] == '\0') {
            found++;
            used = i + 1;
        }
    }
    if (found < expected) {
        RK_FAIL(handle, "TIFFSetField", "Invalid InkNames value; expecting %d names, found %d",
                expected, found);
        return kRefused;
    }
    if (!replaceArray(&handle->dir.inkNames, names, uint32_t(used)))
        return noSpace(handle, TAG_INK_NAMES);
    handle->dir.inkNamesLength = used;
    return kStored;
}

bool validExtraSample(uint16_t value)
{
    return value <= EXTRA_SAMPLES_UNASSOC_ALPHA || value == 999;
}

SetResult setExtraSamples(TIFFHandle *handle, int count, uint16_t *values)
{
    DirValues &d = handle->dir;
    // Extra samples are part of SamplesPerPixel, so that has to be set first; the
    // TAG_SAMPLES_PER_PIXEL case guards the same relation from the other side.
    if (count < 0 || count > int(d.samplesPerPixel) || (count > 0 && values == nullptr))
        return refuse(handle, TAG_EXTRA_SAMPLES, count);
    // A full pass before the rewriting below means that a refusal leaves the caller's array
    // unchanged too.
    for (int i = 0; i < count; i++) {
        if (!validExtraSample(values[i]))
            return refuse(handle, TAG_EXTRA_SAMPLES, count);
    }
    // 999 was once written for unassociated alpha; callers see the fix too.
    for (int i = 0; i < count; i++) {
        if (values[i] == 999)
            values[i] = EXTRA_SAMPLES_UNASSOC_ALPHA;
    }
    if (!replaceArray(&d.sampleInfo, static_cast<const uint16_t *>(values), uint32_t(count)))
        return noSpace(handle, TAG_EXTRA_SAMPLES);
    d.extraSamples = uint16_t(count);
    return kStored;
}

SetResult setMatteing(TIFFHandle *handle, int value)
{
    DirValues &d = handle->dir;
    // Zero resets the count alone; sampleInfo keeps its array, and readers must go by
    // extraSamples. Any other value stands for a single associated alpha sample.
    if (value == 0) {
        d.extraSamples = 0;
        return kStored;
    }
    static const uint16_t kAssociatedAlpha = EXTRA_SAMPLES_ASSOC_ALPHA;
    if (!replaceArray(&d.sampleInfo, &kAssociatedAlpha, 1))
        return noSpace(handle, TAG_MATTEING);
    d.extraSamples = 1;
    return kStored;
}

SetResult setReferenceBlackWhite(TIFFHandle *handle, const float *values)
{
    if (values == nullptr)
        return refuseNull(handle, TAG_REFERENCE_BLACK_WHITE);
    if (!replaceArray(&handle->dir.refBlackWhite, values, 6))
        return noSpace(handle, TAG_REFERENCE_BLACK_WHITE);
    return kStored;
}

void setPair(uint16_t pair[2], va_list *ap)
{
    // Two separate statements fix the order in which the arguments are read. They are read as int
    // because a uint16_t is promoted to int in a variable argument list.
    const int first = va_arg(*ap, int);
    const int second = va_arg(*ap, int);
    pair[0] = uint16_t(first);
    pair[1] = uint16_t(second);
}

/* Tags whose value is one double (stored as float or as double). */
SetResult setRealTag(TIFFHandle *handle, uint32_t tag, double value)
{
    // A float passed through a variable argument list arrives as double, so one parameter serves
    // both kinds. Resolutions and positions are rounded to float: 0.1 comes back from the getter
    // as the nearest float.
    DirValues &d = handle->dir;
    switch (tag) {
    case TAG_X_RESOLUTION:
        d.xResolution = float(value);
        break;
    case TAG_Y_RESOLUTION:
        d.yResolution = float(value);
        break;
    case TAG_X_POSITION:
        d.xPosition = float(value);
        break;
    case TAG_Y_POSITION:
        d.yPosition = float(value);
        break;
    case TAG_SMIN_SAMPLE_VALUE:
        d.sMinSampleValue = value;
        break;
    case TAG_SMAX_SAMPLE_VALUE:
        d.sMaxSampleValue = value;
        break;
    default:
        return kNotFixed;
    }
    return kStored;
}

/* Tags whose arguments are a count and a pointer. */
SetResult setCountedArray(TIFFHandle *handle, uint32_t tag, va_list *ap)
{
    // The count is consumed before the tag is looked at, so the default case must not be followed
    // by setCustomValue, which would start at the second argument. setFixedField prevents this by
    // sending just the three tags listed here.
    const int count = va_arg(*ap, int);
    switch (tag) {
    case TAG_SUB_IFD:
        return setSubIfd(handle, count, va_arg(*ap, const uint32_t *));
    case TAG_INK_NAMES:
        return setInkNames(handle, count, va_arg(*ap, const char *));
    case TAG_EXTRA_SAMPLES:
        return setExtraSamples(handle, count, va_arg(*ap, uint16_t *));
    default:
        return kNotFixed;
    }
}

// Each group of cases fixes the type that va_arg reads, and a mismatch with what the caller passed
// is undefined behaviour. A new fixed tag needs a case here and, where a helper has its own
// switch, one there. The default reads nothing, which leaves the list whole for setCustomValue.
SetResult setFixedField(TIFFHandle *handle, uint32_t tag, va_list *ap)
{
    switch (tag) {
    case TAG_SUBFILE_TYPE:
    case TAG_IMAGE_WIDTH:
    case TAG_IMAGE_LENGTH:
    case TAG_ROWS_PER_STRIP:
    case TAG_TILE_WIDTH:
    case TAG_TILE_LENGTH:
    case TAG_IMAGE_DEPTH:
    case TAG_TILE_DEPTH:
        return setLongTag(handle, tag, va_arg(*ap, uint32_t));
    case TAG_BITS_PER_SAMPLE:
    case TAG_PHOTOMETRIC_INTERPRETATION:
    case TAG_THRESHHOLDING:
    case TAG_FILL_ORDER:
    case TAG_ORIENTATION:
    case TAG_SAMPLES_PER_PIXEL:
    case TAG_MIN_SAMPLE_VALUE:
    case TAG_MAX_SAMPLE_VALUE:
    case TAG_PLANAR_CONFIGURATION:
    case TAG_RESOLUTION_UNIT:
    case TAG_SAMPLE_FORMAT:
    case TAG_YCBCR_POSITIONING:
    case TAG_DATA_TYPE:
        return setShortTag(handle, tag, va_arg(*ap, int));
    case TAG_X_RESOLUTION:
    case TAG_Y_RESOLUTION:
    case TAG_X_POSITION:
    case TAG_Y_POSITION:
    case TAG_SMIN_SAMPLE_VALUE:
    case TAG_SMAX_SAMPLE_VALUE:
        return setRealTag(handle, tag, va_arg(*ap, double));
    case TAG_COMPRESSION:
        return setCompression(handle, va_arg(*ap, int));
    case TAG_PAGE_NUMBER:
        setPair(handle->dir.pageNumber, ap);
        return kStored;
    case TAG_HALFTONE_HINTS:
        setPair(handle->dir.halftoneHints, ap);
        return kStored;
    case TAG_YCBCR_SUBSAMPLING:
        setPair(handle->dir.ycbcrSubsampling, ap);
        return kStored;
    case TAG_TRANSFER_FUNCTION:
        return setTransferFunction(handle, ap);
    case TAG_COLOR_MAP:
        return setColormap(handle, ap);
    case TAG_SUB_IFD:
    case TAG_INK_NAMES:
    case TAG_EXTRA_SAMPLES:
        return setCountedArray(handle, tag, ap);
    case TAG_REFERENCE_BLACK_WHITE:
        return setReferenceBlackWhite(handle, va_arg(*ap, const float *));
    case TAG_MATTEING:
        return setMatteing(handle, va_arg(*ap, int));
    default:
        return kNotFixed;
    }
}

}  // namespace

void rk::markFieldSet(TIFFHandle *handle, uint32_t tag)
{
    const FieldInfo *fi = TIFFFindFieldInfo(handle, tag, NOTYPE);
    // The comparison keeps bits at or past the limit out of setFieldBit. The dirty flag is set
    // regardless, so a change to a tag without such a bit still counts as a change to the
    // directory.
    if (fi != nullptr && fi->fieldBit < FIELDBIT_LIMIT)
        setFieldBit(handle, fi->fieldBit);
    handle->flags |= HF_DIR_DIRTY;
}

const FieldInfo *rk::settableRecord(TIFFHandle *handle, uint32_t tag)
{
    const FieldInfo *fi = TIFFFindFieldInfo(handle, tag, NOTYPE);
    if (fi == nullptr) {
        RK_FAIL(handle, "TIFFSetField", "Unknown %stag %u", tagPrefix(tag), tag);
        return nullptr;
    }
    // ImageLength stays changeable during writing so that an image can grow as rows are added.
    // Other tags need okToChange in their record, because data already written may depend on them.
    if ((handle->flags & HF_WRITING_STARTED) && tag != TAG_IMAGE_LENGTH && !fi->okToChange) {
        RK_FAIL(handle, "TIFFSetField", "Cannot modify tag \"%s\" while writing", fi->name);
        return nullptr;
    }
    return fi;
}

const char *rk::tagName(TIFFHandle *handle, uint32_t tag)
{
    const FieldInfo *fi = TIFFFindFieldInfo(handle, tag, NOTYPE);
    return fi && fi->name ? fi->name : "Unknown";
}

void rk::reportBadValue(TIFFHandle *handle, uint32_t tag, int value)
{
    RK_FAIL(handle, kModule, "Bad value %d for \"%s\" tag", value, rk::tagName(handle, tag));
}

void rk::reportNullPointer(TIFFHandle *handle, uint32_t tag)
{
    RK_FAIL(handle, kModule, "Null pointer for \"%s\" tag", rk::tagName(handle, tag));
}

void rk::reportUnsupportedTag(TIFFHandle *handle, const char *module, uint32_t tag)
{
    RK_FAIL(handle, module, "Invalid %stag \"%s\" (not supported by codec)", tagPrefix(tag),
            rk::tagName(handle, tag));
}

// Takes 64-bit offsets, where the TIFFSetField route reads 32-bit ones. It goes around
// settableRecord, the hooks and _TIFFVSetField, and so has to mark the field itself; the store is
// skipped when the check refuses.
bool rk::setSubIfds(TIFFHandle *handle, uint32_t count, const uint64_t *offsets)
{
    if (checkSubIfds(handle, count, offsets != nullptr) != kStored ||
        storeSubIfds(handle, count, [offsets](uint32_t i) { return offsets[i]; }) != kStored)
        return false;
    rk::markFieldSet(handle, TAG_SUB_IFD);
    return true;
}

extern "C" {

int _TIFFVSetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    const SetResult fixed = setFixedField(handle, tag, &ap);
    const int status = fixed == kNotFixed ? rk::setCustomValue(handle, tag, &ap) : int(fixed);
    va_end(ap);
    // Marking comes last and covers fixed and custom values alike, so a refused set leaves the
    // field bit and the dirty flag as they were. A hook that stores a tag itself without calling
    // down to here has to see to the marking.
    if (status)
        rk::markFieldSet(handle, tag);
    return status;
}

int TIFFVSetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    // The record and write-state checks run before the hooks, so a hook reached from here does not
    // need to repeat them.
    if (rk::settableRecord(handle, tag) == nullptr)
        return 0;
    const VSetFieldHook chained = handle->tagMethods.vsetfield;
    return (chained ? chained : _TIFFVSetField)(handle, tag, args);
}

int TIFFSetField(TIFFHandle *handle, uint32_t tag, ...)
{
    va_list ap;
    va_start(ap, tag);
    const int status = TIFFVSetField(handle, tag, ap);
    va_end(ap);
    return status;
}

}  // extern "C"

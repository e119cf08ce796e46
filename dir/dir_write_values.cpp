/*
 * dir_write_values.cpp - turning the current directory's values into
 * entries: one encoder per kind of field (image and tile sizes, per-sample
 * values, short pairs, strip arrays, colour and transfer tables, SubIFD,
 * custom values, codec tags through TIFFGetField), the rational conversion,
 * and the packing of values into an entry or the data area in the file's
 * byte order.
 *
 * Fixed fields are read straight from DirValues and custom values from
 * their stored count and array, so an entry always describes exactly the
 * bytes the directory holds; a field with nothing to write gives no entry.
 */
#include "dir/dir_write.h"
#include "core/report.h"
#include "dir/field_types.h"

#include <math.h>

namespace {

// Up to this many values are converted in a stack buffer; longer arrays go to the heap. The
// helpers that use it compare the pointer with the local buffer at the end to decide whether to
// free it.
constexpr uint32_t kLocalValues = 10;

/* The classic types, and in a BigTIFF file the 64-bit ones too. */
bool writableType(const TIFFHandle *handle, FieldType type)
{
    // The range test relies on the numeric order of the type codes, so a code outside BYTE to IFD
    // passes just when it is a 64-bit type and the file is BigTIFF.
    return (type >= BYTE && type <= IFD) || (handle->bigTiff && rk::isBigType(type));
}

// Copies first and swaps in the destination, so the source, which may be an array the directory
// still owns, keeps host order. The type is needed because it decides how wide the swapped units
// are.
void copyInFileOrder(const TIFFHandle *handle, uint16_t type, uint8_t *to, const void *from,
                     uint32_t bytes)
{
    memcpy(to, from, bytes);
    if (isSwapped(handle))
        rk::swabTypedValues(type, to, bytes);
}

// Makes room for `more` bytes after dataSize without changing dataSize; putValues advances that
// once the bytes are in place. Returns false, without a message, when the area would pass
// INT32_MAX or memory runs out.
bool growData(DirImage *im, uint32_t more)
{
    // Summed in 64 bits, because two large 32-bit sizes could wrap to a small number and pass the
    // limit test.
    const uint64_t wanted = uint64_t(im->dataSize) + more;
    if (wanted > INT32_MAX)
        return false;
    if (wanted <= im->dataCapacity)
        return true;
    // Doubling keeps the number of reallocations low. From an empty area, a request for 1536 bytes
    // steps through 256, 512 and 1024 to 2048.
    uint64_t capacity = im->dataCapacity != 0 ? im->dataCapacity : 256;
    while (capacity < wanted)
        capacity *= 2;
    // The allocator takes a signed 32-bit size. When doubling overshoots that, the exact size is
    // used, which was checked against the limit above.
    if (capacity > INT32_MAX)
        capacity = wanted;
    // The result goes to a separate pointer so that on failure im->data still refers to the old
    // block, which closeDirImage then releases.
    uint8_t *grown = static_cast<uint8_t *>(_TIFFrealloc(im->data, int32_t(capacity)));
    if (grown == nullptr)
        return false;
    im->data = grown;
    im->dataCapacity = uint32_t(capacity);
    return true;
}

// Takes the next slot of the entry array, in call order. A full image gives null, which the
// callers treat as nothing written rather than as an error. The name pointer is borrowed, so it
// must outlive the image.
WriteDirEntry *addEntry(DirImage *im, uint32_t tag, FieldType type, uint32_t count,
                        const char *name)
{
    if (im->used == im->capacity)
        return nullptr;
    WriteDirEntry *e = &im->entries[im->used++];
    // The array comes from malloc, so the slot is cleared here. This also zeroes the unused tail
    // of a short value and marks the entry as not out of line.
    memset(e, 0, sizeof *e);
    e->tag = uint16_t(tag);
    e->type = uint16_t(type);
    e->count = count;
    e->name = name;
    return e;
}

/* Puts e->count values of the entry's type (file width, host order) into
 * the entry when they fit its field (4 bytes, 8 in BigTIFF), else into the
 * data area. */
bool putValues(DirImage *im, WriteDirEntry *e, const void *values)
{
    const uint64_t bytes = uint64_t(e->count) * rk::typeFacts(e->type).fileWidth;
    // In a classic file two SHORTs (4 bytes) stay in the entry while one RATIONAL (8 bytes) goes
    // to the data area; in BigTIFF both stay in the entry.
    if (bytes <= entryFieldBytes(im->handle)) {
        copyInFileOrder(im->handle, e->type, e->value, values, uint32_t(bytes));
        return true;
    }
    // An odd size is rounded up so the next block starts at an even offset again: a 5-byte text
    // takes 6 bytes, the last one set to zero below.
    const uint64_t padded = bytes + (bytes & 1);
    if (padded > INT32_MAX || !growData(im, uint32_t(padded)))
        return rk::reportError(im->handle, im->handle->fileName,
                               "Cannot write directory, out of space");
    // The destination is computed after growData has run, because growing may move the data area.
    copyInFileOrder(im->handle, e->type, im->data + im->dataSize, values, uint32_t(bytes));
    if (padded != bytes)
        im->data[im->dataSize + bytes] = 0;
    e->outOfLine = true;
    // Kept as an offset, not a pointer, since later entries may move the block. e->value stays
    // zero until the data area has its place in the file.
    e->dataStart = im->dataSize;
    e->dataSize = uint32_t(padded);
    im->dataSize += uint32_t(padded);
    return true;
}

/* One value as numerator and denominator, scaled by 8 until it holds 28
 * significant bits or 10 steps were made; saturating, NaN as 0/1. */
void toRational(TIFFHandle *handle, const char *name, bool isSigned, double v, uint32_t pair[2])
{
    pair[0] = 0;
    pair[1] = 1;
    // NaN must leave before the comparisons below: it would fail them and reach the integer
    // conversion, which is undefined for it.
    if (isnan(v))
        return;
    bool negative = false;
    // A negative value for an unsigned rational leaves the pair at 0/1 after the warning, so the
    // entry is still written. For a signed one the sign is set aside and put back on the
    // numerator.
    if (v < 0) {
        if (!isSigned) {
            rk::reportWarning(handle, handle->fileName,
                              "\"%s\": Information lost writing value (%g) as (unsigned) RATIONAL",
                              name, v);
            return;
        }
        v = -v;
        negative = true;
    }
    uint32_t denominator = 1;
    // For 72 the loop runs 8 times: the numerator becomes 1207959552 and the denominator 16777216.
    // Zero skips the loop and gives 0/1, as v > 0 fails. Ten steps cap the denominator at 2^30,
    // and a value of 2^28 or more keeps denominator 1.
    for (int steps = 0; v > 0 && v < double(1 << 28) && steps < 10; steps++) {
        v *= 8;
        denominator *= 8;
    }
    const double rounded = v + 0.5;
    if (!isSigned) {
        // The bound is tested before the cast, since converting a double beyond the 32-bit range
        // is undefined. Infinity therefore becomes 0xFFFFFFFF over 1.
        pair[0] = rounded >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(rounded);
    } else {
        // The negative side reaches one further, as a signed 32-bit number does. Going through
        // int64_t lets 2147483648 be negated before it is cut to 32 bits.
        const double limit = negative ? 2147483648.0 : 2147483647.0;
        const int64_t magnitude = rounded >= limit ? int64_t(limit) : int64_t(rounded);
        pair[0] = uint32_t(negative ? -magnitude : magnitude);
    }
    pair[1] = denominator;
}

// Clamps before converting, so the cast stays in range. Fractions are cut towards zero, not
// rounded: 7.9 becomes 7 for an integer type. NaN becomes 0.
template <typename T> T saturate(double v, double low, double high)
{
    if (isnan(v))
        return T(0);
    return T(v <= low ? low : v >= high ? high : v);
}

/* Converts doubles to count values of `type` in file width; false for a
 * type that holds no numbers. */
bool encodeNumbers(TIFFHandle *handle, const char *name, FieldType type, uint32_t count,
                   const double *in, void *out)
{
    for (uint32_t i = 0; i < count; i++) {
        const double v = in[i];
        switch (type) {
        case BYTE:
            static_cast<uint8_t *>(out)[i] = saturate<uint8_t>(v, 0, 255);
            break;
        case SBYTE:
            static_cast<int8_t *>(out)[i] = saturate<int8_t>(v, -128, 127);
            break;
        case SHORT:
            static_cast<uint16_t *>(out)[i] = saturate<uint16_t>(v, 0, 65535);
            break;
        case SSHORT:
            static_cast<int16_t *>(out)[i] = saturate<int16_t>(v, -32768, 32767);
            break;
        case LONG:
        case IFD:
            static_cast<uint32_t *>(out)[i] = saturate<uint32_t>(v, 0, 4294967295.0);
            break;
        case SLONG:
            static_cast<int32_t *>(out)[i] = saturate<int32_t>(v, -2147483648.0, 2147483647.0);
            break;
        case FLOAT:
            // NaN is kept for FLOAT, bypassing saturate, which would turn it into 0. Infinities
            // and doubles too large for a float become the largest finite float of the same sign.
            static_cast<float *>(out)[i] = isnan(v)
                ? float(v)
                : saturate<float>(v, -3.4028234663852886e38, 3.4028234663852886e38);
            break;
        case DOUBLE:
            static_cast<double *>(out)[i] = v;
            break;
        case RATIONAL:
        case SRATIONAL:
            // A rational takes two 32-bit words in the output, so value i starts at word 2 * i.
            toRational(handle, name, type == SRATIONAL, v, static_cast<uint32_t *>(out) + 2 * i);
            break;
        default:
            return false;
        }
    }
    return true;
}

/* Writes count numbers (given as doubles) as one entry of `type`. */
bool writeNumbers(DirImage *im, uint32_t tag, FieldType type, const char *name, uint32_t count,
                  const double *values, const char *noSpace)
{
    TIFFHandle *handle = im->handle;
    const uint64_t bytes = uint64_t(count) * rk::typeFacts(type).fileWidth;
    uint8_t local[kLocalValues * 8];
    void *out = local;
    // The buffer holds ten values of 8 bytes, the size of a DOUBLE or a RATIONAL. Sizes beyond
    // INT32_MAX are treated as a failed allocation.
    if (bytes > sizeof local) {
        out = bytes <= INT32_MAX ? _TIFFmalloc(int32_t(bytes)) : nullptr;
        if (out == nullptr)
            return rk::reportError(handle, handle->fileName, "%s",
                                   type == RATIONAL || type == SRATIONAL
                                       ? "No space to write RATIONAL array"
                                       : noSpace);
    }
    bool ok = true;
    // A type that encodeNumbers refuses gives no entry and still counts as success, so one odd
    // field does not stop the directory. The entry is added after encoding, so such a type uses up
    // no slot.
    if (encodeNumbers(handle, name, type, count, values, out)) {
        WriteDirEntry *e = addEntry(im, tag, type, count, name);
        ok = e == nullptr || putValues(im, e, out);
    }
    if (out != local)
        _TIFFfree(out);
    return ok;
}

/* count copies of one value (per-sample fields). */
bool writeRepeated(DirImage *im, const FieldInfo *fi, FieldType type, double value,
                   const char *noSpace)
{
    const uint32_t count = im->handle->dir.samplesPerPixel;
    double local[kLocalValues] = {};
    double *values =
        count <= kLocalValues ? local : static_cast<double *>(_TIFFmalloc(int32_t(count * 8)));
    if (values == nullptr)
        return rk::reportError(im->handle, im->handle->fileName, "%s", noSpace);
    for (uint32_t i = 0; i < count; i++)
        values[i] = value;
    const bool ok = writeNumbers(im, fi->tag, type, fi->name, count, values, noSpace);
    if (values != local)
        _TIFFfree(values);
    return ok;
}

// Passes the address of its own parameter, which works because writeNumbers has copied the value
// out before it returns.
bool writeScalar(DirImage *im, uint32_t tag, FieldType type, const char *name, double value)
{
    return writeNumbers(im, tag, type, name, 1, &value, "No space to write array");
}

/* ImageWidth/ImageLength style: SHORT up to 0xFFFF, LONG above. */
bool writeDimension(DirImage *im, uint32_t tag, const char *name, uint32_t value)
{
    // 65535 is written as SHORT and 65536 as LONG.
    return writeScalar(im, tag, value <= 0xFFFF ? SHORT : LONG, name, value);
}

/* Values held in memory form: count values of `type`, with rationals as
 * floats (custom values and codec tags). */
bool writeMemoryValues(DirImage *im, uint32_t tag, FieldType type, const char *name, uint32_t count,
                       const void *values)
{
    // Rationals are stored as floats in memory, so they are widened to doubles and take the
    // conversion route of writeNumbers. Other types already have their file width and are packed
    // as they are.
    if (type == RATIONAL || type == SRATIONAL) {
        double *wide = count > 0 && count <= INT32_MAX / 8
            ? static_cast<double *>(_TIFFmalloc(int32_t(count * 8)))
            : nullptr;
        if (wide == nullptr)
            return rk::reportError(im->handle, im->handle->fileName,
                                   "No space to write RATIONAL array");
        for (uint32_t i = 0; i < count; i++)
            wide[i] = static_cast<const float *>(values)[i];
        const bool ok = writeNumbers(im, tag, type, name, count, wide, "No space to write array");
        _TIFFfree(wide);
        return ok;
    }
    // The warning does not return by itself: the test below then drops the tag and reports
    // success, so the rest of the directory is still written.
    if (rk::isBigType(type) && !im->handle->bigTiff)
        RK_WARN(im->handle, "TIFFWriteDirectory",
                "\"%s\" holds 64-bit values, which a classic TIFF file cannot; tag not written",
                name);
    if (!writableType(im->handle, type))
        return true; /* no value of this type can be written */
    WriteDirEntry *e = addEntry(im, tag, type, count, name);
    return e == nullptr || putValues(im, e, values);
}

bool writeShortArray(DirImage *im, const FieldInfo *fi, uint32_t count, const uint16_t *values)
{
    if (values == nullptr && count > 0)
        return true;
    return writeMemoryValues(im, fi->tag, SHORT, fi->name, count, values);
}

/* k tables of n 16-bit entries, one after another out of line. */
bool writeShortTable(DirImage *im, const FieldInfo *fi, uint32_t k, uint16_t *const *tables,
                     uint32_t n)
{
    // Multiplied in 64 bits to keep the limit test valid. Three tables of 256 entries give 1536
    // bytes, with the tables starting at elements 0, 256 and 512.
    const uint64_t bytes = uint64_t(k) * n * 2;
    if (n == 0 || bytes > INT32_MAX)
        return true;
    uint16_t *all = static_cast<uint16_t *>(_TIFFmalloc(int32_t(bytes)));
    if (all == nullptr)
        return rk::reportError(im->handle, im->handle->fileName,
                               "Cannot write directory, out of space");
    for (uint32_t i = 0; i < k; i++)
        memcpy(all + uint64_t(i) * n, tables[i], size_t(n) * 2);
    const bool ok = writeShortArray(im, fi, k * n, all);
    _TIFFfree(all);
    return ok;
}

bool tablesDiffer(const uint16_t *a, const uint16_t *b, uint32_t n)
{
    return memcmp(a, b, size_t(n) * 2) != 0;
}

// Writes three tables when they are present and differ, else just the first. Tables equal to the
// first are left out, as one table then says the same for each channel.
bool writeTransferFunction(DirImage *im, const FieldInfo *fi)
{
    const DirValues &td = im->handle->dir;
    uint16_t *const *tf = td.transferFunction;
    const uint32_t n = td.transferFunctionCount;
    if (tf[0] == nullptr || n == 0)
        return true;
    const bool three = td.transferFunctionTables >= 3 && tf[1] != nullptr && tf[2] != nullptr;
    // The number of channels that are not extra samples. With 0 or 1 the first table is enough;
    // with 2 the third table is not compared, so the second alone decides; otherwise a difference
    // in either one gives three tables.
    const int d = int(td.samplesPerPixel) - int(td.extraSamples);
    uint32_t k = 1;
    if (three && d != 0 && d != 1) {
        const bool differ1 = tablesDiffer(tf[1], tf[0], n);
        k = differ1 ? 3 : 1;
        if (d != 2 && tablesDiffer(tf[2], tf[0], n))
            k = 3;
    }
    return writeShortTable(im, fi, k, tf, n);
}

/* Offsets or byte counts: LONG8 in a BigTIFF file, else LONG (a classic
 * file never holds a value beyond 32 bits: its writes stop at 4 GiB). */
bool writeOffsets(DirImage *im, const FieldInfo *fi, FieldType bigType, uint32_t count,
                  const uint64_t *values)
{
    // A BigTIFF file takes the 64-bit array as it is, with the type the caller chose: LONG8 for
    // strip arrays, IFD8 for SubIFDs.
    if (im->handle->bigTiff)
        return writeMemoryValues(im, fi->tag, bigType, fi->name, count, values);
    uint32_t local[kLocalValues];
    uint32_t *narrow = count <= kLocalValues
        ? local
        : static_cast<uint32_t *>(_TIFFCheckMalloc(im->handle, count, 4, "for offset array"));
    if (narrow == nullptr)
        return rk::reportError(im->handle, im->handle->fileName,
                               "Cannot write directory, out of space");
    bool fits = true;
    for (uint32_t i = 0; i < count; i++) {
        // A value beyond 32 bits clears the flag for good, and the narrowed array is then dropped
        // with an error instead of being written with cut offsets. The buffer is still released
        // below.
        fits = fits && values[i] <= UINT32_MAX;
        narrow[i] = uint32_t(values[i]);
    }
    const bool ok = fits
        ? writeMemoryValues(im, fi->tag, LONG, fi->name, count, narrow)
        : RK_FAIL(im->handle, "TIFFWriteDirectory", "\"%s\" value beyond 32 bits", fi->name);
    if (narrow != local)
        _TIFFfree(narrow);
    return ok;
}

// The count is the directory's stripCount for offsets and byte counts alike, so both arrays must
// hold that many elements.
bool writeStripArray(DirImage *im, const FieldInfo *fi, const uint64_t *values)
{
    const uint32_t count = im->handle->dir.stripCount;
    if (values == nullptr)
        return true;
    return writeOffsets(im, fi, LONG8, count, values);
}

bool writeSubIfd(DirImage *im, const FieldInfo *fi)
{
    const DirValues &td = im->handle->dir;
    if (td.subIfdOffsets == nullptr && td.subIfdCount > 0)
        return true;
    // The slot the entry will get if one is added. It is compared with im->used afterwards because
    // writeOffsets can succeed without adding an entry, and the index must not then point at a
    // different field.
    const uint32_t index = im->used;
    if (!writeOffsets(im, fi, IFD8, td.subIfdCount, td.subIfdOffsets))
        return false;
    if (im->used > index)
        im->subIfdEntry = int32_t(index);
    return true;
}

bool writeCustomValue(DirImage *im, const CustomValue *cv)
{
    if (cv->value == nullptr || cv->count <= 0)
        return true; /* an empty entry left by a failed set */
    const FieldInfo *fi = cv->info;
    uint32_t count = uint32_t(cv->count);
    // Text is measured again up to and including its terminating NUL, so "abc" counts 4; the
    // stored value has to be terminated.
    if (fi->type == ASCII)
        count = uint32_t(strlen(static_cast<const char *>(cv->value))) + 1;
    return writeMemoryValues(im, fi->tag, fi->type, fi->name, count, cv->value);
}

/* One fixed scalar field, written with the type of its first table record. */
bool writeFixedScalar(DirImage *im, const FieldInfo *fi)
{
    const DirValues &td = im->handle->dir;
    // A double holds 16-bit and 32-bit integers exactly, so the shared numeric route loses nothing
    // on the way to the entry.
    double v = 0;
    switch (fi->fieldBit) {
    case FIELDBIT_SUBFILE_TYPE:
        v = td.subfileType;
        break;
    case FIELDBIT_THRESHHOLDING:
        v = td.threshholding;
        break;
    case FIELDBIT_FILL_ORDER:
        v = td.fillOrder;
        break;
    case FIELDBIT_ORIENTATION:
        v = td.orientation;
        break;
    case FIELDBIT_SAMPLES_PER_PIXEL:
        v = td.samplesPerPixel;
        break;
    case FIELDBIT_PLANAR_CONFIG:
        v = td.planarConfig;
        break;
    case FIELDBIT_RESOLUTION_UNIT:
        v = td.resolutionUnit;
        break;
    case FIELDBIT_IMAGE_DEPTH:
        v = td.imageDepth;
        break;
    case FIELDBIT_TILE_DEPTH:
        v = td.tileDepth;
        break;
    case FIELDBIT_YCBCR_POSITIONING:
        v = td.ycbcrPositioning;
        break;
    default:
        return true; /* a bit this writer does not know gives no entry */
    }
    return writeScalar(im, fi->tag, fi->type, fi->name, v);
}

bool writePair(DirImage *im, const FieldInfo *fi, const uint16_t pair[2])
{
    return writeShortArray(im, fi, 2, pair);
}

/* Codec tags: values come through TIFFGetField, so each codec answers for
 * its own tags; a tag the current codec does not answer is not written. */
bool writeNormalTag(DirImage *im, const FieldInfo *fi)
{
    TIFFHandle *handle = im->handle;
    // TIFFGetField stores a single value through the address it is given, in the tag's own type.
    // The members share one address, so &one serves for whichever type that is.
    union {
        uint8_t b;
        uint16_t s;
        uint32_t l;
        float f;
        double d;
    } one;
    memset(&one, 0, sizeof one);
    const void *values = nullptr;
    void *pointer = nullptr;
    uint32_t count = 0;
    int ok = 0;
    if (fi->passCount) {
        if (fi->readCount == COUNT_VAR32) {
            ok = TIFFGetField(handle, fi->tag, &count, &pointer);
        } else {
            // The getter writes a 16-bit count here, so it needs a variable of that width. Storing
            // it straight into the 32-bit count would put it in the wrong half on a big-endian
            // host.
            uint16_t c16 = 0;
            ok = TIFFGetField(handle, fi->tag, &c16, &pointer);
            count = c16;
        }
        values = pointer;
    } else if (fi->type == ASCII) {
        ok = TIFFGetField(handle, fi->tag, &pointer);
        values = pointer;
        count = pointer != nullptr ? uint32_t(strlen(static_cast<const char *>(pointer))) + 1 : 0;
    } else {
        const int wc = fi->writeCount;
        // COUNT_PER_SAMPLE takes the number of samples, other negative codes mean one value, and
        // the rest are literal counts. One value is fetched into the union, several through a
        // pointer to the codec's array.
        count = wc == COUNT_PER_SAMPLE ? handle->dir.samplesPerPixel : wc < 0 ? 1 : uint32_t(wc);
        if (count == 1) {
            ok = TIFFGetField(handle, fi->tag, &one);
            values = &one;
        } else {
            ok = TIFFGetField(handle, fi->tag, &pointer);
            values = pointer;
        }
    }
    if (!ok || count == 0 || values == nullptr)
        return true;
    return writeMemoryValues(im, fi->tag, fi->type, fi->name, count, values);
}

// Chooses the encoder by field bit, not by tag. A bit that covers two tags writes both entries in
// one call; their tag numbers are neighbours in TIFF, so the entries stay in ascending order.
bool writeField(DirImage *im, const FieldInfo *fi)
{
    TIFFHandle *handle = im->handle;
    const DirValues &td = handle->dir;
    switch (fi->fieldBit) {
    case FIELDBIT_IMAGE_SIZE:
        return writeDimension(im, TAG_IMAGE_WIDTH, "ImageWidth", td.imageWidth) &&
            writeDimension(im, TAG_IMAGE_LENGTH, "ImageLength", td.imageLength);
    case FIELDBIT_TILE_SIZE:
        return writeDimension(im, TAG_TILE_WIDTH, "TileWidth", td.tileWidth) &&
            writeDimension(im, TAG_TILE_LENGTH, "TileLength", td.tileLength);
    case FIELDBIT_RESOLUTION:
        return writeScalar(im, TAG_X_RESOLUTION, RATIONAL, "XResolution", td.xResolution) &&
            writeScalar(im, TAG_Y_RESOLUTION, RATIONAL, "YResolution", td.yResolution);
    case FIELDBIT_POSITION:
        return writeScalar(im, TAG_X_POSITION, RATIONAL, "XPosition", td.xPosition) &&
            writeScalar(im, TAG_Y_POSITION, RATIONAL, "YPosition", td.yPosition);
    case FIELDBIT_BITS_PER_SAMPLE:
        return writeRepeated(im, fi, SHORT, td.bitsPerSample,
                             "No space to write per-sample shorts");
    case FIELDBIT_MIN_SAMPLE:
        return writeRepeated(im, fi, SHORT, td.minSampleValue,
                             "No space to write per-sample shorts");
    case FIELDBIT_MAX_SAMPLE:
        return writeRepeated(im, fi, SHORT, td.maxSampleValue,
                             "No space to write per-sample shorts");
    case FIELDBIT_SAMPLE_FORMAT:
        return writeRepeated(im, fi, SHORT, td.sampleFormat, "No space to write per-sample shorts");
    case FIELDBIT_COMPRESSION:
        return writeScalar(im, fi->tag, SHORT, fi->name, td.compression);
    case FIELDBIT_PHOTOMETRIC:
        return writeScalar(im, fi->tag, SHORT, fi->name, td.photometric);
    case FIELDBIT_ROWS_PER_STRIP:
        return writeDimension(im, fi->tag, fi->name, td.rowsPerStrip);
    case FIELDBIT_PAGE_NUMBER:
        return writePair(im, fi, td.pageNumber);
    case FIELDBIT_HALFTONE_HINTS:
        return writePair(im, fi, td.halftoneHints);
    case FIELDBIT_YCBCR_SUBSAMPLING:
        return writePair(im, fi, td.ycbcrSubsampling);
    case FIELDBIT_STRIP_BYTE_COUNTS:
        return writeStripArray(im, fi, td.stripByteCounts);
    case FIELDBIT_STRIP_OFFSETS:
        return writeStripArray(im, fi, td.stripOffsets);
    case FIELDBIT_COLORMAP:
        if (td.colormap[0] == nullptr || td.colormap[1] == nullptr || td.colormap[2] == nullptr)
            return true;
        return writeShortTable(im, fi, 3, td.colormap, td.colormapCount);
    case FIELDBIT_SMIN_SAMPLE:
        return writeRepeated(im, fi, _TIFFSampleToTagType(handle), td.sMinSampleValue,
                             "No space to write per-sample values");
    case FIELDBIT_SMAX_SAMPLE:
        return writeRepeated(im, fi, _TIFFSampleToTagType(handle), td.sMaxSampleValue,
                             "No space to write per-sample values");
    case FIELDBIT_TRANSFER_FUNCTION:
        return writeTransferFunction(im, fi);
    case FIELDBIT_INK_NAMES:
        if (td.inkNames == nullptr || td.inkNamesLength <= 0)
            return true;
        return writeMemoryValues(im, fi->tag, ASCII, fi->name, uint32_t(td.inkNamesLength),
                                 td.inkNames);
    case FIELDBIT_SUBIFD:
        return writeSubIfd(im, fi);
    case FIELDBIT_EXTRA_SAMPLES:
        return writeShortArray(im, fi, td.extraSamples, td.sampleInfo);
    case FIELDBIT_REF_BLACK_WHITE: {
        if (td.refBlackWhite == nullptr)
            return true;
        // Widened from float so that writeNumbers can convert the six values to the type of the
        // table record.
        double values[6];
        for (int i = 0; i < 6; i++)
            values[i] = td.refBlackWhite[i];
        return writeNumbers(im, fi->tag, fi->type, fi->name, 6, values, "No space to write array");
    }
    default:
        // Bits from FIELDBIT_CODEC up belong to the codecs and are asked for through TIFFGetField;
        // what remains below is a plain scalar.
        return fi->fieldBit >= FIELDBIT_CODEC ? writeNormalTag(im, fi) : writeFixedScalar(im, fi);
    }
}

/* The strip arrays are written once, under the tag names of the layout. */
bool isOtherLayoutsTag(const TIFFHandle *handle, const FieldInfo *fi)
{
    // Strip and tile tags share one field bit. Without this test the first record in the table
    // would take the bit, and a tiled image could get its arrays under the strip tags.
    if (fi->fieldBit == FIELDBIT_STRIP_BYTE_COUNTS)
        return fi->tag != (isTiled(handle) ? TAG_TILE_BYTE_COUNTS : TAG_STRIP_BYTE_COUNTS);
    if (fi->fieldBit == FIELDBIT_STRIP_OFFSETS)
        return fi->tag != (isTiled(handle) ? TAG_TILE_OFFSETS : TAG_STRIP_OFFSETS);
    return false;
}

/* The custom value stored under this record; a private directory's
 * offset beyond 32 bits, stored under its 64-bit record, is written at
 * the tag's first record. */
const CustomValue *customValueOf(const TIFFHandle *handle, const FieldInfo *fi, bool firstOfTag)
{
    for (int i = 0; i < handle->dir.customValueCount; i++) {
        const FieldInfo *info = handle->dir.customValues[i].info;
        if (info == fi || (firstOfTag && info->tag == fi->tag && rk::isWideLinkRecord(info)))
            return &handle->dir.customValues[i];
    }
    return nullptr;
}

bool bitIn(const uint32_t bits[FIELDBIT_WORDS], unsigned bit)
{
    // The limit test comes first because it keeps the word index inside the array. Bit 37, for
    // example, is bit 5 of word 1.
    return bit < FIELDBIT_LIMIT && ((bits[bit / 32] >> (bit % 32)) & 1u) != 0;
}

}  // namespace

uint32_t countDirEntries(const TIFFHandle *handle)
{
    uint32_t n = 0;
    for (unsigned bit = 0; bit < FIELDBIT_LIMIT; bit++)
        if (bit != FIELDBIT_CUSTOM && bitIn(handle->dir.fieldsSet, bit))
            n += bit < FIELDBIT_SUBFILE_TYPE ? 2 : 1;
    return n + uint32_t(handle->dir.customValueCount > 0 ? handle->dir.customValueCount : 0);
}

bool openDirImage(TIFFHandle *handle, DirImage *im, uint32_t capacity)
{
    // Clearing the whole image gives growData a null block with zero capacity to start from. It
    // also discards old pointers, so an image that is still open must be closed first.
    memset(im, 0, sizeof *im);
    im->handle = handle;
    im->capacity = capacity;
    im->subIfdEntry = -1;
    // With no capacity the array stays null; addEntry refuses before touching it.
    if (capacity == 0)
        return true;
    im->entries =
        static_cast<WriteDirEntry *>(capacity <= INT32_MAX / sizeof(WriteDirEntry)
                                         ? _TIFFmalloc(int32_t(capacity * sizeof(WriteDirEntry)))
                                         : nullptr);
    if (im->entries == nullptr)
        return rk::reportError(handle, handle->fileName, "Cannot write directory, out of space");
    return true;
}

// Releases both blocks but leaves the counts and capacities as they were, so the image must go
// through openDirImage again before more entries are built. Read the counts and data you need
// before closing.
void closeDirImage(DirImage *im)
{
    _TIFFfree(im->entries);
    _TIFFfree(im->data);
    im->entries = nullptr;
    im->data = nullptr;
}

bool buildDirEntries(DirImage *im)
{
    TIFFHandle *handle = im->handle;
    uint32_t bits[FIELDBIT_WORDS];
    // Works on a copy, as bits are cleared while entries are built and the directory's own record
    // of set fields must survive the write.
    memcpy(bits, handle->dir.fieldsSet, sizeof bits);
    // With no extra samples there is nothing to list, so the field is dropped here even if its bit
    // is set.
    if (handle->dir.extraSamples == 0)
        bits[FIELDBIT_EXTRA_SAMPLES / 32] &= ~(1u << (FIELDBIT_EXTRA_SAMPLES % 32));
    for (size_t i = 0; i < handle->fieldCount; i++) {
        const FieldInfo *fi = handle->fieldTable[i];
        if (fi->tag > 0xFFFF)
            continue; /* pseudo-tags never go to a file */
        if (fi->fieldBit == FIELDBIT_CUSTOM) {
            // Several records may describe one tag with different types. The comparison with the
            // previous record works because records of the same tag stand next to each other in
            // the table.
            const bool firstOfTag = i == 0 || handle->fieldTable[i - 1]->tag != fi->tag;
            const CustomValue *cv = customValueOf(handle, fi, firstOfTag);
            // A failure ends the build at once and leaves the entries made so far in the image,
            // which the caller still has to close.
            if (cv != nullptr && !writeCustomValue(im, cv))
                return false;
            continue;
        }
        if (fi->fieldBit == FIELDBIT_IGNORE || !bitIn(bits, fi->fieldBit) ||
            isOtherLayoutsTag(handle, fi))
            continue;
        if (!writeField(im, fi))
            return false;
        // Later records with the same bit are skipped from here on, so a tag with several records,
        // or the second tag of a pair, is not written twice. Records of the other layout are
        // passed over above without clearing the bit, leaving it for the right one.
        bits[fi->fieldBit / 32] &= ~(1u << (fi->fieldBit % 32));
    }
    return true;
}

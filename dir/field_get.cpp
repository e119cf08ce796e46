/*
 * field_get.cpp - TIFFGetField and the base get hook at the root of the
 * TagMethods chain: hands out the fixed fields of the directory and, for
 * every other tag, its custom value.
 *
 * Pointers handed out point into the directory and stay valid until the
 * value is set again or the directory is freed.  Array consumers must use
 * the counts stored with the arrays (colormapCount, transferFunctionCount),
 * not 2^BitsPerSample, which may have changed since.
 */
#include "dir/dir_values.h"
#include "core/report.h"

namespace {

// The value lies outside the 0 and 1 that TIFFGetField returns, so "not my tag" cannot be taken
// for a failure; _TIFFVGetField answers it with a custom value lookup.
enum { kNotFixed = 2 };

void handOutPair(const uint16_t pair[2], va_list *ap)
{
    *va_arg(*ap, uint16_t *) = pair[0];
    *va_arg(*ap, uint16_t *) = pair[1];
}

/* Tags whose values are one float or one double. */
int getRealTag(const DirValues &d, uint32_t tag, va_list *ap)
{
    switch (tag) {
    case TAG_X_RESOLUTION:
        *va_arg(*ap, float *) = d.xResolution;
        break;
    case TAG_Y_RESOLUTION:
        *va_arg(*ap, float *) = d.yResolution;
        break;
    case TAG_X_POSITION:
        *va_arg(*ap, float *) = d.xPosition;
        break;
    case TAG_Y_POSITION:
        *va_arg(*ap, float *) = d.yPosition;
        break;
    case TAG_SMIN_SAMPLE_VALUE:
        *va_arg(*ap, double *) = d.sMinSampleValue;
        break;
    case TAG_SMAX_SAMPLE_VALUE:
        *va_arg(*ap, double *) = d.sMaxSampleValue;
        break;
    default:
        return kNotFixed;
    }
    return 1;
}

/* Hands out the 32-bit copy of a 64-bit offset or count array, refreshed
 * in place; 0 after a report when a value needs more than 32 bits (the
 * 64-bit getters serve those) or memory runs out. */
int handOutNarrow(TIFFHandle *handle, uint32_t tag, const uint64_t *wide, uint32_t count,
                  NarrowCopy *copy, va_list *ap)
{
    uint32_t **out = va_arg(*ap, uint32_t **);
    *out = nullptr;
    // An unset or empty array counts as success, and the caller gets the null pointer stored
    // above.
    if (wide == nullptr || count == 0)
        return 1;
    // The values are checked in a pass of their own before the copy changes, so a refusal leaves
    // an earlier copy intact. 4294967295 still fits, while 4294967296 is refused.
    for (uint32_t i = 0; i < count; i++) {
        if (wide[i] > UINT32_MAX)
            return RK_FAIL(handle, "TIFFGetField",
                           "Value %llu of \"%s\" does not fit in 32 bits; use the 64-bit interface",
                           (unsigned long long)wide[i], rk::tagName(handle, tag));
    }
    // With an unchanged count the same buffer is refilled, so a pointer handed out earlier stays
    // valid and shows the new values. A different count replaces the buffer and ends the life of
    // the old pointer.
    if (copy->count != count) {
        uint32_t *values = static_cast<uint32_t *>(
            _TIFFCheckMalloc(handle, count, sizeof(uint32_t), "for 32-bit copy of array"));
        if (values == nullptr)
            return 0;
        _TIFFfree(copy->values);
        *copy = {values, count};
    }
    for (uint32_t i = 0; i < count; i++)
        copy->values[i] = uint32_t(wide[i]);
    *out = copy->values;
    return 1;
}

/* Tags whose values are arrays (with a count first for some). */
int getArrayTag(TIFFHandle *handle, uint32_t tag, va_list *ap)
{
    DirValues &d = handle->dir;
    switch (tag) {
    case TAG_STRIP_OFFSETS:
    case TAG_TILE_OFFSETS:
        return handOutNarrow(handle, tag, d.stripOffsets, d.stripCount, &d.stripOffsets32, ap);
    case TAG_STRIP_BYTE_COUNTS:
    case TAG_TILE_BYTE_COUNTS:
        return handOutNarrow(handle, tag, d.stripByteCounts, d.stripCount, &d.stripByteCounts32,
                             ap);
    case TAG_COLOR_MAP:
        for (uint16_t *map : d.colormap)
            *va_arg(*ap, uint16_t **) = map;
        break;
    case TAG_TRANSFER_FUNCTION:
        rk::handOutTransferFunction(handle, ap);
        break;
    // The caller must pass the address of a uint16_t count first and that of the array pointer
    // second. The count is written even when an offset turns out not to fit.
    case TAG_SUB_IFD:
        *va_arg(*ap, uint16_t *) = d.subIfdCount;
        return handOutNarrow(handle, tag, d.subIfdOffsets, d.subIfdCount, &d.subIfdOffsets32, ap);
    case TAG_EXTRA_SAMPLES:
        *va_arg(*ap, uint16_t *) = d.extraSamples;
        *va_arg(*ap, uint16_t **) = d.sampleInfo;
        break;
    case TAG_INK_NAMES:
        *va_arg(*ap, char **) = d.inkNames;
        break;
    case TAG_REFERENCE_BLACK_WHITE:
        *va_arg(*ap, float **) = d.refBlackWhite;
        break;
    default:
        return kNotFixed;
    }
    return 1;
}

/* DataType as derived from SampleFormat; complex formats have none. */
void handOutDataType(const DirValues &d, va_list *ap)
{
    // The numbers mirror kDataTypeFormats in field_set.cpp, where index 2 is the unsigned format
    // and 1 the signed one; the two mappings have to change together.
    switch (d.sampleFormat) {
    case SAMPLE_FORMAT_UINT:
        *va_arg(*ap, uint16_t *) = 2;
        break;
    case SAMPLE_FORMAT_INT:
        *va_arg(*ap, uint16_t *) = 1;
        break;
    case SAMPLE_FORMAT_IEEEFP:
        *va_arg(*ap, uint16_t *) = 3;
        break;
    case SAMPLE_FORMAT_VOID:
        *va_arg(*ap, uint16_t *) = 0;
        break;
    default:
        break;
    }
}

// Tries the groups of tags in turn, and a group that does not know the tag leaves the argument
// list untouched for the next one. The result is 1, 0 from a failed 32-bit copy, or kNotFixed.
int getFixedField(TIFFHandle *handle, uint32_t tag, va_list *ap)
{
    DirValues &d = handle->dir;
    if (const uint32_t *field = rk::longField(&d, tag)) {
        *va_arg(*ap, uint32_t *) = *field;
        return 1;
    }
    if (const uint16_t *field = rk::shortField(&d, tag)) {
        *va_arg(*ap, uint16_t *) = *field;
        return 1;
    }
    switch (tag) {
    case TAG_PAGE_NUMBER:
        handOutPair(d.pageNumber, ap);
        return 1;
    case TAG_HALFTONE_HINTS:
        handOutPair(d.halftoneHints, ap);
        return 1;
    case TAG_YCBCR_SUBSAMPLING:
        handOutPair(d.ycbcrSubsampling, ap);
        return 1;
    case TAG_MATTEING:
        *va_arg(*ap, uint16_t *) = matteingOf(d);
        return 1;
    case TAG_DATA_TYPE:
        handOutDataType(d, ap);
        return 1;
    default:
        break;
    }
    const int real = getRealTag(d, tag, ap);
    return real != kNotFixed ? real : getArrayTag(handle, tag, ap);
}

}  // namespace

// Returns the address of the field inside *d, so the result lives as long as d does and follows
// later changes. Null means that the tag is not a plain 32-bit field, not that the value is unset.
const uint32_t *rk::longField(const DirValues *d, uint32_t tag)
{
    switch (tag) {
    case TAG_SUBFILE_TYPE:
        return &d->subfileType;
    case TAG_IMAGE_WIDTH:
        return &d->imageWidth;
    case TAG_IMAGE_LENGTH:
        return &d->imageLength;
    case TAG_ROWS_PER_STRIP:
        return &d->rowsPerStrip;
    case TAG_TILE_WIDTH:
        return &d->tileWidth;
    case TAG_TILE_LENGTH:
        return &d->tileLength;
    case TAG_IMAGE_DEPTH:
        return &d->imageDepth;
    case TAG_TILE_DEPTH:
        return &d->tileDepth;
    default:
        return nullptr;
    }
}

// DataType and Matteing are left out because they are derived from other fields and have no
// address to return; getFixedField handles them itself.
const uint16_t *rk::shortField(const DirValues *d, uint32_t tag)
{
    switch (tag) {
    case TAG_BITS_PER_SAMPLE:
        return &d->bitsPerSample;
    case TAG_COMPRESSION:
        return &d->compression;
    case TAG_PHOTOMETRIC_INTERPRETATION:
        return &d->photometric;
    case TAG_THRESHHOLDING:
        return &d->threshholding;
    case TAG_FILL_ORDER:
        return &d->fillOrder;
    case TAG_ORIENTATION:
        return &d->orientation;
    case TAG_SAMPLES_PER_PIXEL:
        return &d->samplesPerPixel;
    case TAG_MIN_SAMPLE_VALUE:
        return &d->minSampleValue;
    case TAG_MAX_SAMPLE_VALUE:
        return &d->maxSampleValue;
    case TAG_PLANAR_CONFIGURATION:
        return &d->planarConfig;
    case TAG_RESOLUTION_UNIT:
        return &d->resolutionUnit;
    case TAG_SAMPLE_FORMAT:
        return &d->sampleFormat;
    case TAG_YCBCR_POSITIONING:
        return &d->ycbcrPositioning;
    default:
        return nullptr;
    }
}

// The caller must pass three pointers when there is more than one colour channel and one
// otherwise. With one stored table and three channels, the three results point to the same table.
void rk::handOutTransferFunction(TIFFHandle *handle, va_list *ap)
{
    uint16_t *const *curves = handle->dir.transferFunction;
    *va_arg(*ap, uint16_t **) = curves[0];
    if (colourChannels(handle) > 1) {
        // Goes by the number of tables stored at the set, not by the present channel count,
        // because a set with a single table leaves curves[1] and curves[2] null.
        const bool shared = handle->dir.transferFunctionTables < 3;
        *va_arg(*ap, uint16_t **) = shared ? curves[0] : curves[1];
        *va_arg(*ap, uint16_t **) = shared ? curves[0] : curves[2];
    }
}

extern "C" {

int _TIFFVGetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    va_list ap;
    // Where va_list is an array type, a parameter of that type has decayed to a pointer, and its
    // address is not a pointer to va_list. The local copy gives the helpers an address they can
    // advance.
    va_copy(ap, args);
    int status = getFixedField(handle, tag, &ap);
    // The helpers behind kNotFixed read no argument, so the custom lookup starts at the first one.
    if (status == kNotFixed)
        status = rk::getCustomValue(handle, tag, &ap);
    va_end(ap);
    return status;
}

int TIFFVGetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    const FieldInfo *fi = TIFFFindFieldInfo(handle, tag, NOTYPE);
    if (fi == nullptr)
        return 0;
    // A TIFF file stores tags in 16 bits, so tags above 0xffff exist just in memory and skip the
    // field bit test. For the others an unset bit means 0 with no argument written.
    if (tag <= 0xffff && !dirBitSet(handle, fi->fieldBit))
        return 0;
    const VGetFieldHook chained = handle->tagMethods.vgetfield;
    return (chained ? chained : _TIFFVGetField)(handle, tag, args);
}

int TIFFGetField(TIFFHandle *handle, uint32_t tag, ...)
{
    va_list ap;
    va_start(ap, tag);
    const int status = TIFFVGetField(handle, tag, ap);
    va_end(ap);
    return status;
}

}  // extern "C"

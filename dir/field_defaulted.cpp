/*
 * field_defaulted.cpp - TIFFGetFieldDefaulted: a tag's value when present,
 * otherwise the value the library assumes for it, read from the directory's
 * default fields or computed (TransferFunction curve, ReferenceBlackWhite,
 * WhitePoint, YCbCrCoefficients, DotRange).
 *
 * Computed arrays are kept in the directory (freed with it) without setting
 * their field bit, so that they are computed once per directory.  Every
 * 2^BitsPerSample is taken in 64 bits.
 */
#include "dir/dir_values.h"
#include "core/report.h"

#include <math.h>

namespace {

/* Handed out as pointers to constants that are never written, so threads
 * with their own handles can share them.  D50 chromaticity, as the exact
 * float bits 0x3EB10516 and 0x3EB7953C of 0.3457419 and 0.3585604 (the
 * nearest floats to the short decimals differ); BT.601 luma weights. */
constexpr float kWhitePoint[2] = {0x1.620a2cp-2f, 0x1.6f2a78p-2f};
constexpr float kYCbCrCoefficients[3] = {0.299f, 0.587f, 0.114f};

/* The interface hands out float pointers; a caller writing through one
 * faults instead of changing what every other caller gets. */
float *defaultWhitePoint() { return const_cast<float *>(kWhitePoint); }
float *defaultYCbCrCoefficients() { return const_cast<float *>(kYCbCrCoefficients); }

/* A gamma 2.2 curve of n entries from 0 to 65535. */
void fillGammaCurve(uint16_t *curve, uint32_t n)
{
    curve[0] = 0;
    const double last = double(n - 1);
    for (uint32_t i = 1; i < n; i++)
        curve[i] = uint16_t(floor(65535.0 * pow(double(i) / last, 2.2) + 0.5));
}

bool noSpaceForTransferFunction(TIFFHandle *handle)
{
    return rk::reportError(handle, handle->fileName, "No space for \"TransferFunction\" tag");
}

/* Computes the default TransferFunction unless the directory holds one.
 * Refused beyond 16 bits, like a TransferFunction that is set. */
bool ensureTransferFunction(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    if (d.transferFunction[0] != nullptr)
        return true;
    if (d.bitsPerSample > kMaxTableBits)
        return noSpaceForTransferFunction(handle);
    const uint32_t n = uint32_t(1) << d.bitsPerSample;
    void *curves[3] = {_TIFFmalloc(int32_t(n * sizeof(uint16_t))), nullptr, nullptr};
    if (curves[0] == nullptr)
        return noSpaceForTransferFunction(handle);
    fillGammaCurve(static_cast<uint16_t *>(curves[0]), n);
    const int tables = colourChannels(handle) > 1 ? 3 : 1;
    for (int i = 1; i < tables; i++) {
        if (!rk::dupArray(&curves[i], curves[0], n, sizeof(uint16_t))) {
            for (void *curve : curves)
                _TIFFfree(curve);
            return noSpaceForTransferFunction(handle);
        }
    }
    for (int i = 0; i < 3; i++)
        d.transferFunction[i] = static_cast<uint16_t *>(curves[i]);
    d.transferFunctionCount = n;
    d.transferFunctionTables = uint16_t(tables);
    return true;
}

/* Computes the default ReferenceBlackWhite unless the directory holds one. */
bool ensureReferenceBlackWhite(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    if (d.refBlackWhite != nullptr)
        return true;
    float *values = static_cast<float *>(_TIFFmalloc(6 * sizeof(float)));
    if (values == nullptr)
        return false;
    if (d.photometric == PHOTOMETRIC_YCBCR) {
        const float ycbcr[6] = {0, 255, 128, 255, 128, 255};
        _TIFFmemcpy(values, ycbcr, sizeof ycbcr);
    } else {
        const float top = float(largestSampleValue(d.bitsPerSample));
        for (int i = 0; i < 6; i += 2) {
            values[i] = 0;
            values[i + 1] = top;
        }
    }
    d.refBlackWhite = values;
    return true;
}

/* The codec that registered Predictor keeps it in its own state and answers
 * through its hook; without such a codec there is no prediction. */
int defaultPredictor(TIFFHandle *handle, va_list *ap)
{
    const FieldInfo *fi = TIFFFindFieldInfo(handle, TAG_PREDICTOR, NOTYPE);
    const VGetFieldHook hook = handle->tagMethods.vgetfield;
    if (fi != nullptr && fi->fieldBit >= FIELDBIT_CODEC && hook != nullptr &&
        hook != _TIFFVGetField)
        return hook(handle, TAG_PREDICTOR, *ap);
    *va_arg(*ap, uint16_t *) = 1;
    return 1;
}

/* Tags answered from arrays that may have to be computed first. */
int defaultArray(TIFFHandle *handle, uint32_t tag, va_list *ap)
{
    switch (tag) {
    case TAG_WHITE_POINT:
        *va_arg(*ap, float **) = defaultWhitePoint();
        return 1;
    case TAG_YCBCR_COEFFICIENTS:
        *va_arg(*ap, float **) = defaultYCbCrCoefficients();
        return 1;
    case TAG_TRANSFER_FUNCTION:
        if (!ensureTransferFunction(handle))
            return 0;
        rk::handOutTransferFunction(handle, ap);
        return 1;
    case TAG_REFERENCE_BLACK_WHITE:
        if (!ensureReferenceBlackWhite(handle))
            return 0;
        *va_arg(*ap, float **) = handle->dir.refBlackWhite;
        return 1;
    default:
        return 0;
    }
}

int defaultValue(TIFFHandle *handle, uint32_t tag, va_list *ap)
{
    const DirValues &d = handle->dir;
    switch (tag) {
    case TAG_SUBFILE_TYPE:
    case TAG_ROWS_PER_STRIP:
    case TAG_IMAGE_DEPTH:
    case TAG_TILE_DEPTH:
        *va_arg(*ap, uint32_t *) = *rk::longField(&d, tag);
        return 1;
    case TAG_BITS_PER_SAMPLE:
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
        *va_arg(*ap, uint16_t *) = *rk::shortField(&d, tag);
        return 1;
    case TAG_YCBCR_SUBSAMPLING:
        *va_arg(*ap, uint16_t *) = d.ycbcrSubsampling[0];
        *va_arg(*ap, uint16_t *) = d.ycbcrSubsampling[1];
        return 1;
    case TAG_EXTRA_SAMPLES:
        *va_arg(*ap, uint16_t *) = d.extraSamples;
        *va_arg(*ap, uint16_t **) = d.sampleInfo;
        return 1;
    case TAG_MATTEING:
        *va_arg(*ap, uint16_t *) = matteingOf(d);
        return 1;
    case TAG_DATA_TYPE:
        *va_arg(*ap, uint16_t *) = uint16_t(d.sampleFormat - 1);
        return 1;
    case TAG_PREDICTOR:
        return defaultPredictor(handle, ap);
    case TAG_INK_SET:
        *va_arg(*ap, uint16_t *) = INK_SET_CMYK;
        return 1;
    case TAG_NUMBER_OF_INKS:
        *va_arg(*ap, uint16_t *) = 4;
        return 1;
    case TAG_DOT_RANGE:
        *va_arg(*ap, uint16_t *) = 0;
        *va_arg(*ap, uint16_t *) = uint16_t(largestSampleValue(d.bitsPerSample));
        return 1;
    default:
        return defaultArray(handle, tag, ap);
    }
}

}  // namespace

extern "C" {

int TIFFVGetFieldDefaulted(TIFFHandle *handle, uint32_t tag, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    int status = TIFFVGetField(handle, tag, ap);
    va_end(ap);
    if (status)
        return status;
    va_copy(ap, args);
    status = defaultValue(handle, tag, &ap);
    va_end(ap);
    return status;
}

int TIFFGetFieldDefaulted(TIFFHandle *handle, uint32_t tag, ...)
{
    va_list ap;
    va_start(ap, tag);
    const int status = TIFFVGetFieldDefaulted(handle, tag, ap);
    va_end(ap);
    return status;
}

}  // extern "C"

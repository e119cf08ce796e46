/*
 * rgba_check.cpp - TIFFRGBAImageOK: can the current directory be rendered?
 * Reads the directory only; the refusal text goes into the caller's buffer.
 */
#include "rgba/rgba_internal.h"

#include <cstdio>

namespace {

// Decides from directory tags alone whether an image can be rendered, returning 1 for yes and 0
// for no. The tests run from general to specific: decoder, sample depth, photometric
// interpretation, then the limits of that interpretation. The first one to fail writes its reason
// into msg and ends the check, so msg is written only on refusal. Each write is bounded by
// kMessageSize, which must match the array size in the function's signature.
constexpr size_t kMessageSize = 1024;

bool supportedBits(uint16_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

}  // namespace

extern "C" int TIFFRGBAImageOK(TIFFHandle *handle, char msg[1024])
{
    if (!canDecode(handle)) {
        snprintf(msg, kMessageSize, "Sorry, requested compression method is not configured");
        return 0;
    }
    uint16_t bits = 1, spp = 1, extra = 0, planar = 1, photometric = 0, *info = nullptr;
    TIFFGetFieldDefaulted(handle, TAG_BITS_PER_SAMPLE, &bits);
    if (!supportedBits(bits)) {
        snprintf(msg, kMessageSize, "Sorry, can not handle images with %d-bit samples", bits);
        return 0;
    }
    TIFFGetFieldDefaulted(handle, TAG_SAMPLES_PER_PIXEL, &spp);
    // This tag yields two values, a count and an array, so info has to be passed although only the
    // count is used here.
    TIFFGetFieldDefaulted(handle, TAG_EXTRA_SAMPLES, &extra, &info);
    TIFFGetFieldDefaulted(handle, TAG_PLANAR_CONFIGURATION, &planar);
    // Colour channels without the extras: 4 samples with 1 extra give 3, which the fallback below
    // takes as RGB. A count of 2 fits neither guess and is refused. The guess stays in the local
    // variable; the directory is not changed.
    int channels = int(spp) - int(extra);
    if (!TIFFGetField(handle, TAG_PHOTOMETRIC_INTERPRETATION, &photometric)) {
        if (channels == 1)
            photometric = PHOTOMETRIC_MIN_IS_BLACK;
        else if (channels == 3)
            photometric = PHOTOMETRIC_RGB;
        else {
            snprintf(msg, kMessageSize, "Missing needed %s tag", "PhotometricInterpretation");
            return 0;
        }
    }
    uint16_t compression = COMPRESSION_NONE, inkSet = INK_SET_CMYK;
    TIFFGetFieldDefaulted(handle, TAG_COMPRESSION, &compression);
    switch (photometric) {
    case PHOTOMETRIC_MIN_IS_WHITE:
    case PHOTOMETRIC_MIN_IS_BLACK:
    case PHOTOMETRIC_PALETTE:
        // Below 8 bits, a byte of contiguous data with several samples mixes samples of one pixel,
        // while the grey and palette tables expand a byte into consecutive pixels. Separate planes
        // do not mix them and pass.
        if (planar == PLANAR_CONFIGURATION_CONTIG && spp != 1 && bits < 8) {
            snprintf(
                msg, kMessageSize,
                "Sorry, can not handle contiguous data with %s=%d, and %s=%d and Bits/Sample=%d",
                "PhotometricInterpretation", photometric, "Samples/pixel", spp, bits);
            return 0;
        }
        return 1;
    case PHOTOMETRIC_RGB:
        // Extras do not count as colour: 4 samples with 2 extras leave 2 channels and are refused.
        if (channels < 3) {
            snprintf(msg, kMessageSize, "Sorry, can not handle RGB image with %s=%d",
                     "Color channels", channels);
            return 0;
        }
        return 1;
    case PHOTOMETRIC_SEPARATED:
        // inkSet already holds CMYK, so an image is refused only when the tag lookup yields
        // another value.
        TIFFGetFieldDefaulted(handle, TAG_INK_SET, &inkSet);
        if (inkSet != INK_SET_CMYK) {
            snprintf(msg, kMessageSize, "Sorry, can not handle separated image with %s=%d",
                     "InkSet", inkSet);
            return 0;
        }
        if (spp < 4) {
            snprintf(msg, kMessageSize, "Sorry, can not handle separated image with %s=%d",
                     "Samples/pixel", spp);
            return 0;
        }
        return 1;
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
        // For these two, only the decoder and sample depth tests above apply.
        return 1;
    case PHOTOMETRIC_LOGL:
        if (compression != COMPRESSION_ORLO_LOG) {
            snprintf(msg, kMessageSize, "Sorry, LogL data must have %s=%d", "Compression",
                     COMPRESSION_ORLO_LOG);
            return 0;
        }
        return 1;
    case PHOTOMETRIC_LOGLUV:
        // LogLuv accepts either of two encodings but must be contiguous, whereas LogL accepts one
        // encoding and any planar layout.
        if (compression != COMPRESSION_ORLO_LOG && compression != COMPRESSION_ORLO_LOG24) {
            snprintf(msg, kMessageSize, "Sorry, LogLuv data must have %s=%d or %d", "Compression",
                     COMPRESSION_ORLO_LOG, COMPRESSION_ORLO_LOG24);
            return 0;
        }
        if (planar != PLANAR_CONFIGURATION_CONTIG) {
            snprintf(msg, kMessageSize, "Sorry, can not handle LogLuv images with %s=%d",
                     "Planarconfiguration", planar);
            return 0;
        }
        return 1;
    default:
        snprintf(msg, kMessageSize, "Sorry, can not handle image with %s=%d",
                 "PhotometricInterpretation", photometric);
        return 0;
    }
}

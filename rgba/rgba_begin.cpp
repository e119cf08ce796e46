/*
 * rgba_begin.cpp - TIFFRGBAImageBegin studies the directory (colour model,
 * bits, alpha, orientation), builds what the packer needs and picks one
 * gather routine and one packer; TIFFRGBAImageGet runs them and
 * TIFFRGBAImageEnd releases the tables.
 */
#include "rgba/rgba_internal.h"

#include <cstdio>

namespace {

// Prepares and runs the conversion of an image to a raster, with all state kept in the RGBAImage.
// TIFFRGBAImageBegin clears the pointers, settles alpha and colour model, lets studyColourModel
// reject or rewrite the model, and only then chooses the routines, since the packer choice rests
// on the rewritten values. A refusal returns 0 and puts its text in the caller's msg, whose 1024
// bytes this constant matches. TIFFRGBAImageGet relies on a successful Begin, and TIFFRGBAImageEnd
// frees what the image owns, also after a Begin that stopped halfway.
constexpr size_t kMessageSize = 1024;

// Any other depth, such as 12, makes TIFFRGBAImageBegin refuse the image.
bool supportedBits(uint16_t bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// Needed only when the photometric tag is missing: a fax-coded image is then taken to store white
// as 0.
bool isCCITT(uint16_t compression)
{
    return compression == COMPRESSION_CCITT_RLE || compression == COMPRESSION_CCITT_FAX3 ||
        compression == COMPRESSION_CCITT_FAX4 || compression == COMPRESSION_CCITT_RLEW;
}

/* Copies the three colour maps, 2^sampleBits entries each.  A map stored
 * with fewer entries (set under another BitsPerSample) is padded with 0
 * rather than read past its end. */
bool copyColormap(RGBAImage *img, TIFFHandle *handle, char *msg)
{
    uint16_t *red, *green, *blue;
    if (!TIFFGetField(handle, TAG_COLOR_MAP, &red, &green, &blue)) {
        snprintf(msg, kMessageSize, "Missing required \"Colormap\" tag");
        return false;
    }
    // One entry for each possible sample value, so 8 bits need 256 and a sample can index the map
    // without a check. The depth was limited to 16 beforehand, which bounds the shift.
    size_t entries = size_t(1) << img->sampleBits;
    const size_t held = colormapEntries(handle);
    const size_t stored = held < entries ? held : entries;
    uint16_t **maps[3] = {&img->redMap16, &img->greenMap16, &img->blueMap16};
    const uint16_t *src[3] = {red, green, blue};
    // Each copy is stored in img as soon as it is allocated. If a later one fails, the earlier
    // ones stay there for TIFFRGBAImageEnd to free.
    for (int c = 0; c < 3; c++) {
        *maps[c] = static_cast<uint16_t *>(_TIFFmalloc(int32_t(entries * sizeof(uint16_t))));
        if (!*maps[c]) {
            snprintf(msg, kMessageSize, "Out of memory for colormap copy");
            return false;
        }
        memset(*maps[c], 0, entries * sizeof(uint16_t));
        if (stored)
            memcpy(*maps[c], src[c], stored * sizeof(uint16_t));
    }
    return true;
}

/* Steps 9 of the set-up: checks and rewrites by colour model. */
bool studyColourModel(RGBAImage *img, TIFFHandle *handle, uint16_t planar, uint16_t compression,
                      int channels, char *msg)
{
    switch (img->colourModel) {
    case PHOTOMETRIC_RGB:
        // The channels exclude the extra samples, so RGB with alpha has 4 samples but passes with
        // 3.
        if (channels < 3) {
            snprintf(msg, kMessageSize, "Sorry, can not handle RGB image with %s=%d",
                     "Color channels", channels);
            return false;
        }
        return true;
    case PHOTOMETRIC_PALETTE:
        if (!copyColormap(img, handle, msg))
            return false;
        [[fallthrough]];  // the contiguous test applies to palettes too
    case PHOTOMETRIC_MIN_IS_WHITE:
    case PHOTOMETRIC_MIN_IS_BLACK:
        // Below 8 bits, the samples of one contiguous pixel share bytes, as two 4-bit samples do.
        // Such a layout is accepted only with a single sample per pixel.
        if (planar == PLANAR_CONFIGURATION_CONTIG && img->sampleCount != 1 && img->sampleBits < 8) {
            snprintf(
                msg, kMessageSize,
                "Sorry, can not handle contiguous data with %s=%d, and %s=%d and Bits/Sample=%d",
                "PhotometricInterpretation", img->colourModel, "Samples/pixel", img->sampleCount,
                img->sampleBits);
            return false;
        }
        return true;
    case PHOTOMETRIC_SEPARATED: {
        // Starts as CMYK so that the test has a defined value even if the lookup stores nothing.
        uint16_t inkSet = INK_SET_CMYK;
        TIFFGetFieldDefaulted(handle, TAG_INK_SET, &inkSet);
        if (inkSet != INK_SET_CMYK) {
            snprintf(msg, kMessageSize, "Sorry, can not handle separated image with %s=%d",
                     "InkSet", inkSet);
            return false;
        }
        // CMYK needs one sample for each of its four inks.
        if (img->sampleCount < 4) {
            snprintf(msg, kMessageSize, "Sorry, can not handle separated image with %s=%d",
                     "Samples/pixel", img->sampleCount);
            return false;
        }
        return true;
    }
    case PHOTOMETRIC_YCBCR:
        if (planar == PLANAR_CONFIGURATION_CONTIG && compression == COMPRESSION_JPEG) {
            // Ask a JPEG codec for RGB; no codec here takes the request.
            TIFFSetField(handle, TAG_JPEG_COLOR_MODE, 1);
            img->colourModel = PHOTOMETRIC_RGB;
        }
        return true;
    case PHOTOMETRIC_CIELAB:
        return true;
    case PHOTOMETRIC_LOGL:
        if (compression != COMPRESSION_ORLO_LOG) {
            snprintf(msg, kMessageSize, "Sorry, LogL data must have %s=%d", "Compression",
                     COMPRESSION_ORLO_LOG);
            return false;
        }
        // The codec delivers one grey byte per pixel only for one sample.
        if (img->sampleCount != 1) {
            snprintf(msg, kMessageSize, "Sorry, can not handle LogL images with %s=%d",
                     "Samples/pixel", img->sampleCount);
            return false;
        }
        // The codec is asked for 8-bit output, and the model and depth are rewritten to match what
        // it will deliver. From here on the image is handled as plain 8-bit grey.
        TIFFSetField(handle, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_8BIT);
        img->colourModel = PHOTOMETRIC_MIN_IS_BLACK;
        img->sampleBits = 8;
        return true;
    case PHOTOMETRIC_LOGLUV:
        if (compression != COMPRESSION_ORLO_LOG && compression != COMPRESSION_ORLO_LOG24) {
            snprintf(msg, kMessageSize, "Sorry, LogLuv data must have %s=%d or %d", "Compression",
                     COMPRESSION_ORLO_LOG, COMPRESSION_ORLO_LOG24);
            return false;
        }
        if (planar != PLANAR_CONFIGURATION_CONTIG) {
            snprintf(msg, kMessageSize, "Sorry, can not handle LogLuv images with %s=%d",
                     "Planarconfiguration", planar);
            return false;
        }
        // RGB bytes come only from three-sample pixels; any other count would
        // size the strip buffer from a value the codec then refuses.
        if (img->sampleCount != 3) {
            snprintf(msg, kMessageSize, "Sorry, can not handle LogLuv images with %s=%d",
                     "Samples/pixel", img->sampleCount);
            return false;
        }
        // As for LogL, the codec does the conversion; the later steps then see ordinary 8-bit RGB.
        TIFFSetField(handle, TAG_ORLO_LOG_DATA_FMT, ORLO_LOG_DATA_FMT_8BIT);
        img->colourModel = PHOTOMETRIC_RGB;
        img->sampleBits = 8;
        return true;
    default:
        snprintf(msg, kMessageSize, "Sorry, can not handle image with %s=%d",
                 "PhotometricInterpretation", img->colourModel);
        return false;
    }
}

}  // namespace

// Returns 1 when img is ready for TIFFRGBAImageGet, or 0 with the reason in msg. The directory is
// read in a fixed order: depth, alpha, colour model, then geometry and routines, each step using
// the results of those before it.
extern "C" int TIFFRGBAImageBegin(RGBAImage *img, TIFFHandle *handle, int stop, char msg[1024])
{
    img->startRow = img->startColumn = 0;
    // All owned pointers are cleared before the first possible return, so TIFFRGBAImageEnd never
    // meets an uninitialised one.
    img->redMap16 = img->greenMap16 = img->blueMap16 = nullptr;
    img->sampleMap = nullptr;
    img->greyTable = img->paletteTable = nullptr;
    img->ycbcrState = nullptr;
    img->labState = nullptr;
    img->gather = nullptr;
    img->pack.any = nullptr;
    img->wantedOrientation = ORIENTATION_BOTTOM_LEFT;
    img->handle = handle;
    img->stopOnError = stop;

    TIFFGetFieldDefaulted(handle, TAG_BITS_PER_SAMPLE, &img->sampleBits);
    // Checked this early because copyColormap later shifts by this value to size its maps.
    if (!supportedBits(img->sampleBits)) {
        snprintf(msg, kMessageSize, "Sorry, can not handle images with %d-bit samples",
                 img->sampleBits);
        return 0;
    }
    img->alphaKind = 0;
    uint16_t extra = 0, *kinds = nullptr;
    TIFFGetFieldDefaulted(handle, TAG_SAMPLES_PER_PIXEL, &img->sampleCount);
    TIFFGetFieldDefaulted(handle, TAG_EXTRA_SAMPLES, &extra, &kinds);
    // Only the first extra sample decides about alpha; further ones just lower the channel count.
    if (extra >= 1 && kinds) {
        // An unspecified extra sample counts as associated alpha only when there are more than 3
        // samples, as in RGB plus one. Grey with one such extra gets no alpha.
        if (kinds[0] == EXTRA_SAMPLES_UNSPECIFIED) {
            if (img->sampleCount > 3)
                img->alphaKind = EXTRA_SAMPLES_ASSOC_ALPHA;
        } else if (kinds[0] == EXTRA_SAMPLES_ASSOC_ALPHA ||
                   kinds[0] == EXTRA_SAMPLES_UNASSOC_ALPHA) {
            img->alphaKind = kinds[0];
        }
    }
    uint16_t photometric = 0;
    bool hasPhotometric = TIFFGetField(handle, TAG_PHOTOMETRIC_INTERPRETATION, &photometric) != 0;
    // Without the tag the model is 0 for now, so the RGB test that follows can't match. The real
    // choice is made once the channel count is known.
    img->colourModel = hasPhotometric ? photometric : 0;
    // Four RGB samples with no extra declared: the fourth is taken as associated alpha. Setting
    // extra to 1 makes the channel count 3 instead of 4.
    if (extra == 0 && img->sampleCount == 4 && img->colourModel == PHOTOMETRIC_RGB) {
        img->alphaKind = EXTRA_SAMPLES_ASSOC_ALPHA;
        extra = 1;
    }
    // Signed arithmetic, so more extras than samples give a negative number instead of a huge one,
    // and the channel tests can still reject it.
    int channels = int(img->sampleCount) - int(extra);
    uint16_t compression = COMPRESSION_NONE, planar = PLANAR_CONFIGURATION_CONTIG;
    TIFFGetFieldDefaulted(handle, TAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(handle, TAG_PLANAR_CONFIGURATION, &planar);
    if (!hasPhotometric) {
        // The model is guessed from the channel count: one means grey, with its direction taken
        // from the compression, and three mean RGB. No other count can be guessed, so the image is
        // refused.
        if (channels == 1)
            img->colourModel =
                isCCITT(compression) ? PHOTOMETRIC_MIN_IS_WHITE : PHOTOMETRIC_MIN_IS_BLACK;
        else if (channels == 3)
            img->colourModel = PHOTOMETRIC_RGB;
        else {
            snprintf(msg, kMessageSize, "Missing needed %s tag", "PhotometricInterpretation");
            return 0;
        }
    }
    // Has to precede the packer choice, because it may change colourModel and sampleBits and loads
    // the colour maps.
    if (!studyColourModel(img, handle, planar, compression, channels, msg))
        return 0;

    TIFFGetField(handle, TAG_IMAGE_WIDTH, &img->imageWidth);
    TIFFGetField(handle, TAG_IMAGE_LENGTH, &img->imageHeight);
    TIFFGetFieldDefaulted(handle, TAG_ORIENTATION, &img->fileOrientation);
    // Separate planes matter only with more than one colour channel. A grey image with a separate
    // alpha plane therefore takes the contiguous route.
    img->contiguous = !(planar == PLANAR_CONFIGURATION_SEPARATE && channels > 1);
    // A separate-planar image with one colour channel is read from its first
    // plane, one sample per pixel.
    if (img->contiguous && planar == PLANAR_CONFIGURATION_SEPARATE)
        img->sampleCount = 1;
    if (img->contiguous) {
        // The gather routine depends on the layout alone, tiles or strips and one plane or
        // several; the packer depends on the pixel format held in img.
        img->gather = TIFFIsTiled(handle) ? gtTileContig : gtStripContig;
        img->pack.contig = pickContigPacker(img);
    } else {
        img->gather = TIFFIsTiled(handle) ? gtTileSeparate : gtStripSeparate;
        img->pack.separate = pickSeparatePacker(img);
    }
    // pack.any views whichever of contig and separate was just set, so one test covers both. Null
    // means that no packer takes this combination.
    if (!img->pack.any) {
        snprintf(msg, kMessageSize, "Sorry, can not handle image");
        return 0;
    }
    return 1;
}

// Runs the chosen gather routine and returns its result. The raster belongs to the caller and must
// have room for w * h pixels.
extern "C" int TIFFRGBAImageGet(RGBAImage *img, uint32_t *raster, uint32_t w, uint32_t h)
{
    TIFFHandle *handle = img->handle;
    // Still null when TIFFRGBAImageBegin refused the image before choosing its routines.
    if (!img->gather) {
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle), "No \"get\" routine setup");
        return 0;
    }
    if (!img->pack.any) {
        // The misspelt "setupl" is kept on purpose: message texts stay as shipped.
        TIFFErrorExt(TIFFClientdata(handle), TIFFFileName(handle),
                     "No \"put\" routine setupl; probably can not handle image format");
        return 0;
    }
    return img->gather(img, raster, w, h);
}

// Frees the maps, tables and converter states held by img. The handle was only borrowed and stays
// open.
extern "C" void TIFFRGBAImageEnd(RGBAImage *img)
{
    void **owned[] = {
        reinterpret_cast<void **>(&img->sampleMap),    reinterpret_cast<void **>(&img->greyTable),
        reinterpret_cast<void **>(&img->paletteTable), reinterpret_cast<void **>(&img->ycbcrState),
        reinterpret_cast<void **>(&img->labState),     reinterpret_cast<void **>(&img->redMap16),
        reinterpret_cast<void **>(&img->greenMap16),   reinterpret_cast<void **>(&img->blueMap16)};
    // Each pointer is cleared after it is freed, so a second call finds nothing left to release.
    for (void **p : owned) {
        if (*p)
            _TIFFfree(*p);
        *p = nullptr;
    }
}

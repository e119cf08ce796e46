/*
 * logluv_codec.cpp - the OrloLog (34676) and OrloLog24 (34677) codecs:
 * init, the two pseudo-tags, set-up of the row routine and conversion for
 * the user's data format, close and cleanup.  The row coders live in
 * logluv_rows.cpp.
 *
 * Invariant: pixelSize, convertProc and the translation buffer match the
 * user data format; changing the format clears HF_CODEC_READY so set-up
 * runs again before the next row.
 */
#include "codecs/logluv/logluv_codec.h"

#include "codecs/codec_kit.h"
#include "core/report.h"

namespace {

// Binds the codec to a handle and decides which row coder and which conversion run for it.
// TIFFInitOrloLog creates the LuvCodecState, fills the handle's slots and puts the tag hooks in
// front of the parent's. The choice of coder waits for set-up, because it depends on the
// photometric, the compression and the user data format, which is either set through the
// pseudo-tag or guessed from the directory. Set-up then sizes the translation buffer that lies
// between the stored codes and the caller's samples. Close rewrites the directory to the stored
// form, and cleanup undoes what init installed.
constexpr FieldInfo kLogLuvFields[] = {
    FIELD_ROW(TAG_ORLO_LOG_DATA_FMT, 0, 0, SHORT, FIELDBIT_IGNORE, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "OrloLogDataFmt"),
    FIELD_ROW(TAG_ORLO_LOG_ENCODE, 0, 0, SHORT, FIELDBIT_IGNORE, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "OrloLogEncode"),
};

// Only LogLuvCleanup tests the result for null; the other callers dereference it at once, so they
// must run between createState and freeState.
LuvCodecState *state(TIFFHandle *handle)
{
    return static_cast<LuvCodecState *>(handle->codecState);
}

bool isLogL(TIFFHandle *handle) { return handle->dir.photometric == PHOTOMETRIC_LOGL; }

// Makes the directory describe the caller's samples rather than the stored codes, so that sizes
// derived from it fit the caller's buffers. LogLuvClose later puts the stored description back.
int setDataFormat(TIFFHandle *handle, LuvCodecState *sp, int format)
{
    sp->userDataFormat = format;
    switch (format) {
    case LOGLUV_FORMAT_FLOAT:
        TIFFSetField(handle, TAG_BITS_PER_SAMPLE, 32);
        TIFFSetField(handle, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_IEEEFP);
        break;
    case LOGLUV_FORMAT_16BIT:
        TIFFSetField(handle, TAG_BITS_PER_SAMPLE, 16);
        TIFFSetField(handle, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_INT);
        break;
    case LOGLUV_FORMAT_RAW:
        // A raw pixel is one packed 32-bit value, so the sample count drops to 1; the other
        // formats leave the count as it is.
        TIFFSetField(handle, TAG_SAMPLES_PER_PIXEL, 1);
        TIFFSetField(handle, TAG_BITS_PER_SAMPLE, 32);
        TIFFSetField(handle, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_UINT);
        break;
    case LOGLUV_FORMAT_8BIT:
        TIFFSetField(handle, TAG_BITS_PER_SAMPLE, 8);
        TIFFSetField(handle, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_UINT);
        break;
    default:
        rk::reportError(handle, handle->fileName, "Unknown data format %d for LogLuv compression",
                        format);
        return 0;
    }
    // Both sizes depend on the fields just set, so they are computed after the switch. A
    // contiguous row of 100 three-sample pixels takes 300 bytes as 8-bit, 600 as 16-bit and 1200
    // as float.
    handle->tileSize = isTiled(handle) ? TIFFTileSize(handle) : -1;
    handle->scanlineSize = TIFFScanlineSize(handle);
    // The row routine, conversion and translation buffer follow the format.
    handle->flags &= ~HF_CODEC_READY;
    return 1;
}

// Reads ap only for the codec's own two tags, so the parent hook receives it untouched for the
// rest. Returns 0 when a value is refused.
int LogLuvVSetField(TIFFHandle *handle, uint32_t tag, va_list ap)
{
    LuvCodecState *sp = state(handle);
    switch (tag) {
    case TAG_ORLO_LOG_DATA_FMT:
        // A SHORT passed through variable arguments is promoted to int, so int is the type to
        // fetch.
        return setDataFormat(handle, sp, va_arg(ap, int));
    case TAG_ORLO_LOG_ENCODE:
        sp->encodeMethod = va_arg(ap, int);
        if (sp->encodeMethod != ORLO_LOG_ENCODE_NO_DITHER &&
            sp->encodeMethod != ORLO_LOG_ENCODE_RANDOM_DITHER) {
            rk::reportError(handle, handle->fileName, "Unknown encoding %d for LogLuv compression",
                            sp->encodeMethod);
            return 0;
        }
        return 1;
    default:
        return sp->tagParent.vsetfield(handle, tag, ap);
    }
}

int LogLuvVGetField(TIFFHandle *handle, uint32_t tag, va_list ap)
{
    LuvCodecState *sp = state(handle);
    if (tag == TAG_ORLO_LOG_DATA_FMT) {
        *va_arg(ap, int *) = sp->userDataFormat;
        return 1;
    }
    return sp->tagParent.vgetfield(handle, tag, ap);
}

/* The print hook stays the parent's: the pseudo-tags are never printed. */
constexpr TagMethods kLogLuvHooks = {LogLuvVSetField, LogLuvVGetField, nullptr};

/* Pixels per strip or tile: the translation buffer's capacity.  The default
 * RowsPerStrip (all ones) counts as the image length. */
bool allocateTranslation(TIFFHandle *handle, LuvCodecState *sp, uint32_t bytesPerPixel,
                         const char *module)
{
    const DirValues &td = handle->dir;
    uint64_t pixelsPer;
    // With the default RowsPerStrip, a 200 by 100 image gives 200 * 100 = 20000 pixels, not 200
    // times the all-ones value.
    if (isTiled(handle))
        pixelsPer = uint64_t(td.tileWidth) * td.tileLength;
    else
        pixelsPer = uint64_t(td.imageWidth) *
            (td.rowsPerStrip < td.imageLength ? td.rowsPerStrip : td.imageLength);
    uint64_t bytes = pixelsPer * bytesPerPixel;
    // The size is handed on as an int32_t, which sets the upper limit: at 4 bytes a pixel,
    // 536870911 pixels fit and one more does not. An empty strip or tile is refused too.
    if (pixelsPer == 0 || bytes > uint64_t(INT32_MAX)) {
        RK_FAIL(handle, module, "No space for OrloLog translation buffer");
        return false;
    }
    // Set-up can run again after a format change, so an earlier buffer is resized rather than
    // leaked. The result goes to a local first: on failure the state still holds the old pointer
    // for cleanup to free.
    uint8_t *buf = static_cast<uint8_t *>(_TIFFrealloc(sp->translationBuffer, int32_t(bytes)));
    if (!buf) {
        RK_FAIL(handle, module, "No space for OrloLog translation buffer");
        return false;
    }
    sp->translationBuffer = buf;
    // Counted in pixels, not bytes, so it is the same for 2-byte and 4-byte codes.
    sp->translationLength = int32_t(pixelsPer);
    return true;
}

// Consulted only while no format has been set. LOGLUV_FORMAT_UNSET means no match, which
// LogL16InitState turns into an error; 32-bit integers, for example, have no luminance-only form.
int guessLogL(const DirValues &td)
{
    if (td.samplesPerPixel != 1)
        return LOGLUV_FORMAT_UNSET;
    uint16_t sf = td.sampleFormat;
    if (td.bitsPerSample == 32 && sf == SAMPLE_FORMAT_IEEEFP)
        return LOGLUV_FORMAT_FLOAT;
    if (td.bitsPerSample == 16 &&
        (sf == SAMPLE_FORMAT_UINT || sf == SAMPLE_FORMAT_INT || sf == SAMPLE_FORMAT_VOID))
        return LOGLUV_FORMAT_16BIT;
    if (td.bitsPerSample == 8 && (sf == SAMPLE_FORMAT_UINT || sf == SAMPLE_FORMAT_VOID))
        return LOGLUV_FORMAT_8BIT;
    return LOGLUV_FORMAT_UNSET;
}

// Works in two steps: bit depth and sample type suggest a format, then the sample count confirms
// or rejects it.
int guessLogLuv(const DirValues &td)
{
    uint16_t sf = td.sampleFormat;
    bool untypedOr = sf == SAMPLE_FORMAT_VOID;
    int format = LOGLUV_FORMAT_UNSET;
    if (td.bitsPerSample == 32 && sf == SAMPLE_FORMAT_IEEEFP)
        format = LOGLUV_FORMAT_FLOAT;
    else if (td.bitsPerSample == 32 &&
             (untypedOr || sf == SAMPLE_FORMAT_UINT || sf == SAMPLE_FORMAT_INT))
        format = LOGLUV_FORMAT_RAW;
    else if (td.bitsPerSample == 16 &&
             (untypedOr || sf == SAMPLE_FORMAT_INT || sf == SAMPLE_FORMAT_UINT))
        format = LOGLUV_FORMAT_16BIT;
    else if (td.bitsPerSample == 8 && (untypedOr || sf == SAMPLE_FORMAT_UINT))
        format = LOGLUV_FORMAT_8BIT;
    // Raw goes only with one packed sample and the other formats only with three. Untyped 32-bit
    // data is therefore raw with one sample and unset with three, while 16-bit integers are
    // accepted with three and unset with one.
    if (td.samplesPerPixel == 1)
        return format == LOGLUV_FORMAT_RAW ? format : LOGLUV_FORMAT_UNSET;
    if (td.samplesPerPixel == 3)
        return format == LOGLUV_FORMAT_RAW ? LOGLUV_FORMAT_UNSET : format;
    return LOGLUV_FORMAT_UNSET;
}

int LogL16InitState(TIFFHandle *handle, LuvCodecState *sp)
{
    // A format set through the pseudo-tag wins over the guess. The guess is stored, so a later
    // set-up keeps it instead of looking at the directory again.
    if (sp->userDataFormat == LOGLUV_FORMAT_UNSET)
        sp->userDataFormat = guessLogL(handle->dir);
    // pixelSize is the number of bytes one pixel takes in the caller's buffer, here a single
    // sample. Raw has no case and fails like an unset format.
    switch (sp->userDataFormat) {
    case LOGLUV_FORMAT_FLOAT:
        sp->pixelSize = 4;
        break;
    case LOGLUV_FORMAT_16BIT:
        sp->pixelSize = 2;
        break;
    case LOGLUV_FORMAT_8BIT:
        sp->pixelSize = 1;
        break;
    default:
        rk::reportError(handle, handle->fileName,
                        "No support for converting user data format to LogL");
        return 0;
    }
    // Two bytes a pixel hold one 16-bit luminance code, whatever the caller's format.
    return allocateTranslation(handle, sp, 2, "LogL16InitState");
}

int LogLuvInitState(TIFFHandle *handle, LuvCodecState *sp)
{
    // Luminance and chroma share one packed code, so a pixel's three samples must lie together in
    // the caller's buffer.
    if (handle->dir.planarConfig != PLANAR_CONFIGURATION_CONTIG) {
        rk::reportError(handle, "LogLuvInitState",
                        "OrloLog compression cannot handle non-contiguous data");
        return 0;
    }
    if (sp->userDataFormat == LOGLUV_FORMAT_UNSET)
        sp->userDataFormat = guessLogLuv(handle->dir);
    // Three samples a pixel give 3 * 4 = 12, 3 * 2 = 6 and 3 * 1 = 3 bytes; raw is the 4-byte
    // packed pixel itself.
    switch (sp->userDataFormat) {
    case LOGLUV_FORMAT_FLOAT:
        sp->pixelSize = 12;
        break;
    case LOGLUV_FORMAT_16BIT:
        sp->pixelSize = 6;
        break;
    case LOGLUV_FORMAT_RAW:
        sp->pixelSize = 4;
        break;
    case LOGLUV_FORMAT_8BIT:
        sp->pixelSize = 3;
        break;
    default:
        rk::reportError(handle, handle->fileName,
                        "No support for converting user data format to LogLuv");
        return 0;
    }
    // Pixels of the 24-bit scheme also sit in 32-bit words in the translation buffer, so both
    // schemes need 4 bytes each.
    return allocateTranslation(handle, sp, 4, "LogLuvInitState");
}

void badPhotometric(TIFFHandle *handle)
{
    rk::reportError(handle, handle->fileName,
                    "Inappropriate photometric interpretation %d for OrloLog compression; %s",
                    handle->dir.photometric, "must be either LogLUV or LogL");
}

// The init-state call has to come before the conversion is chosen, since it may be what settles
// userDataFormat. The compression matters only for LogLuv; LogL data uses the same 16-bit coder
// under both schemes.
int LogLuvSetupDecode(TIFFHandle *handle)
{
    LuvCodecState *sp = state(handle);
    // The conversions write samples in host byte order, so a swap after decoding would scramble
    // them.
    handle->postDecode = _TIFFNoPostDecode;
    int fmt;
    switch (handle->dir.photometric) {
    case PHOTOMETRIC_LOGL:
        if (!LogL16InitState(handle, sp))
            return 0;
        handle->decodeRow = LogL16Decode;
        fmt = sp->userDataFormat;
        // 16-bit output is the L16 code itself, hence the conversion that does nothing.
        sp->convertProc = fmt == LOGLUV_FORMAT_FLOAT ? L16toY
            : fmt == LOGLUV_FORMAT_8BIT              ? L16toGry
                                                     : _logLuvNop;
        return 1;
    case PHOTOMETRIC_LOGLUV: {
        if (!LogLuvInitState(handle, sp))
            return 0;
        bool is24 = handle->dir.compression == COMPRESSION_ORLO_LOG24;
        handle->decodeRow = is24 ? LogLuvDecode24 : LogLuvDecode32;
        switch (sp->userDataFormat) {
        case LOGLUV_FORMAT_FLOAT:
            sp->convertProc = is24 ? Luv24toXYZ : Luv32toXYZ;
            break;
        case LOGLUV_FORMAT_16BIT:
            sp->convertProc = is24 ? Luv24toLuv48 : Luv32toLuv48;
            break;
        case LOGLUV_FORMAT_8BIT:
            sp->convertProc = is24 ? Luv24toRGB : Luv32toRGB;
            break;
        // Only raw gets here, because LogLuvInitState has already turned away whatever it does not
        // know.
        default:
            sp->convertProc = _logLuvNop;
            break;
        }
        return 1;
    }
    default:
        badPhotometric(handle);
        return 0;
    }
}

// Returns 0 so that a set-up routine can report and fail in one statement.
int unsupportedEncodeForm(TIFFHandle *handle)
{
    rk::reportError(handle, handle->fileName,
                    "OrloLog compression supported only for %s, or raw data",
                    isLogL(handle) ? "Y, L" : "XYZ, Luv");
    return 0;
}

// Mirrors LogLuvSetupDecode, but accepts fewer formats: 8-bit samples pass the init-state call and
// are then refused, as they have a conversion for decoding only.
int LogLuvSetupEncode(TIFFHandle *handle)
{
    LuvCodecState *sp = state(handle);
    // The codec packs the caller's samples itself: a 16-bit swab for a
    // big-endian file would mangle them first.
    handle->postDecode = _TIFFNoPostDecode;
    switch (handle->dir.photometric) {
    case PHOTOMETRIC_LOGL:
        if (!LogL16InitState(handle, sp))
            return 0;
        handle->encodeRow = LogL16Encode;
        if (sp->userDataFormat == LOGLUV_FORMAT_FLOAT)
            sp->convertProc = L16fromY;
        else if (sp->userDataFormat == LOGLUV_FORMAT_16BIT)
            sp->convertProc = _logLuvNop;
        else
            return unsupportedEncodeForm(handle);
        return 1;
    case PHOTOMETRIC_LOGLUV: {
        if (!LogLuvInitState(handle, sp))
            return 0;
        bool is24 = handle->dir.compression == COMPRESSION_ORLO_LOG24;
        handle->encodeRow = is24 ? LogLuvEncode24 : LogLuvEncode32;
        switch (sp->userDataFormat) {
        case LOGLUV_FORMAT_FLOAT:
            sp->convertProc = is24 ? Luv24fromXYZ : Luv32fromXYZ;
            break;
        case LOGLUV_FORMAT_16BIT:
            sp->convertProc = is24 ? Luv24fromLuv48 : Luv32fromLuv48;
            break;
        case LOGLUV_FORMAT_RAW:
            sp->convertProc = _logLuvNop;
            break;
        default:
            return unsupportedEncodeForm(handle);
        }
        return 1;
    }
    default:
        badPhotometric(handle);
        return 0;
    }
}

/* Before the directory is written: the file describes the stored form. */
void LogLuvClose(TIFFHandle *handle)
{
    // Assigns the fields directly instead of calling TIFFSetField, so neither the tag hooks nor
    // the user data format are involved.
    DirValues &td = handle->dir;
    td.samplesPerPixel = isLogL(handle) ? 1 : 3;
    td.bitsPerSample = 16;
    td.sampleFormat = SAMPLE_FORMAT_INT;
}

// Does nothing when no state exists, so a repeated call is harmless once the state pointer is
// cleared.
void LogLuvCleanup(TIFFHandle *handle)
{
    LuvCodecState *sp = state(handle);
    if (!sp)
        return;
    // Comes before the state is freed: the parent's hooks are kept inside it, and the codec's own
    // hooks dereference it.
    rk::codec::unchainTagMethods(handle, kLogLuvHooks, sp->tagParent);
    _TIFFfree(sp->translationBuffer);
    _TIFFfree(sp->scratchRow);
    _TIFFfree(sp->planeBytes);
    rk::codec::freeState(handle);
    // Comes last, because the codec's slot routines rely on the state that has just been freed.
    _TIFFSetDefaultCompressionState(handle);
}

}  // namespace

// Merges the fields and creates the state before touching any slot, so a failure in either returns
// 0 with the slots as they were.
extern "C" int TIFFInitOrloLog(TIFFHandle *handle, int scheme)
{
    if (!rk::codec::mergeFields(handle, kLogLuvFields, "TIFFInitOrloLog", "OrloLog"))
        return 0;
    auto *sp = rk::codec::createState<LuvCodecState>(handle, "TIFFInitOrloLog", "LogLuv");
    if (!sp)
        return 0;
    sp->userDataFormat = LOGLUV_FORMAT_UNSET;
    // The scheme decides only the default dithering here; the encode pseudo-tag can change it
    // afterwards.
    sp->encodeMethod = scheme == COMPRESSION_ORLO_LOG24 ? ORLO_LOG_ENCODE_RANDOM_DITHER
                                                        : ORLO_LOG_ENCODE_NO_DITHER;
    // Keeps the pointer callable until set-up picks the real conversion.
    sp->convertProc = _logLuvNop;
    handle->setupDecode = LogLuvSetupDecode;
    handle->decodeStrip = LogLuvDecodeStrip;
    handle->decodeTile = LogLuvDecodeTile;
    handle->setupEncode = LogLuvSetupEncode;
    handle->encodeStrip = LogLuvEncodeStrip;
    handle->encodeTile = LogLuvEncodeTile;
    handle->closeCodec = LogLuvClose;
    handle->cleanupCodec = LogLuvCleanup;
    // Needs the state to exist, since the previous hooks are saved in its tagParent, where the
    // codec's hooks find them to pass on foreign tags.
    rk::codec::chainTagMethods(handle, kLogLuvHooks, &sp->tagParent);
    return 1;
}

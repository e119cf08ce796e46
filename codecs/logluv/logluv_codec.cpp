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

namespace {

const FieldInfo kLogLuvFields[] = {
    {TAG_ORLO_LOG_DATA_FMT, 0, 0, SHORT, FIELDBIT_IGNORE, 1, 0,
     const_cast<char *>("OrloLogDataFmt")},
    {TAG_ORLO_LOG_ENCODE, 0, 0, SHORT, FIELDBIT_IGNORE, 1, 0, const_cast<char *>("OrloLogEncode")},
};

LuvCodecState *state(TIFFHandle *tif) { return static_cast<LuvCodecState *>(tif->codecState); }

bool isLogL(TIFFHandle *tif) { return tif->dir.photometric == PHOTOMETRIC_LOGL; }

int setDataFormat(TIFFHandle *tif, LuvCodecState *sp, int format)
{
    sp->userDataFormat = format;
    switch (format) {
    case LOGLUV_FORMAT_FLOAT:
        TIFFSetField(tif, TAG_BITS_PER_SAMPLE, 32);
        TIFFSetField(tif, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_IEEEFP);
        break;
    case LOGLUV_FORMAT_16BIT:
        TIFFSetField(tif, TAG_BITS_PER_SAMPLE, 16);
        TIFFSetField(tif, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_INT);
        break;
    case LOGLUV_FORMAT_RAW:
        TIFFSetField(tif, TAG_SAMPLES_PER_PIXEL, 1);
        TIFFSetField(tif, TAG_BITS_PER_SAMPLE, 32);
        TIFFSetField(tif, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_UINT);
        break;
    case LOGLUV_FORMAT_8BIT:
        TIFFSetField(tif, TAG_BITS_PER_SAMPLE, 8);
        TIFFSetField(tif, TAG_SAMPLE_FORMAT, SAMPLE_FORMAT_UINT);
        break;
    default:
        TIFFErrorExt(tif->clientData, tif->fileName,
                     "Unknown data format %d for LogLuv compression", format);
        return 0;
    }
    tif->tileSize = isTiled(tif) ? TIFFTileSize(tif) : -1;
    tif->scanlineSize = TIFFScanlineSize(tif);
    // The row routine, conversion and translation buffer follow the format.
    tif->flags &= ~HF_CODEC_READY;
    return 1;
}

int LogLuvVSetField(TIFFHandle *tif, uint32_t tag, va_list ap)
{
    LuvCodecState *sp = state(tif);
    switch (tag) {
    case TAG_ORLO_LOG_DATA_FMT:
        return setDataFormat(tif, sp, va_arg(ap, int));
    case TAG_ORLO_LOG_ENCODE:
        sp->encodeMethod = va_arg(ap, int);
        if (sp->encodeMethod != ORLO_LOG_ENCODE_NO_DITHER &&
            sp->encodeMethod != ORLO_LOG_ENCODE_RANDOM_DITHER) {
            TIFFErrorExt(tif->clientData, tif->fileName,
                         "Unknown encoding %d for LogLuv compression", sp->encodeMethod);
            return 0;
        }
        return 1;
    default:
        return sp->parentVSetField(tif, tag, ap);
    }
}

int LogLuvVGetField(TIFFHandle *tif, uint32_t tag, va_list ap)
{
    LuvCodecState *sp = state(tif);
    if (tag == TAG_ORLO_LOG_DATA_FMT) {
        *va_arg(ap, int *) = sp->userDataFormat;
        return 1;
    }
    return sp->parentVGetField(tif, tag, ap);
}

/* Pixels per strip or tile: the translation buffer's capacity.  The default
 * RowsPerStrip (all ones) counts as the image length. */
bool allocateTranslation(TIFFHandle *tif, LuvCodecState *sp, uint32_t bytesPerPixel,
                         const char *module)
{
    const DirValues &td = tif->dir;
    uint64_t pixelsPer;
    if (isTiled(tif))
        pixelsPer = uint64_t(td.tileWidth) * td.tileLength;
    else
        pixelsPer = uint64_t(td.imageWidth) *
            (td.rowsPerStrip < td.imageLength ? td.rowsPerStrip : td.imageLength);
    uint64_t bytes = pixelsPer * bytesPerPixel;
    if (pixelsPer == 0 || bytes > uint64_t(INT32_MAX)) {
        TIFFErrorExt(tif->clientData, module, "%s: No space for OrloLog translation buffer",
                     tif->fileName);
        return false;
    }
    uint8_t *buf = static_cast<uint8_t *>(_TIFFrealloc(sp->translationBuffer, int32_t(bytes)));
    if (!buf) {
        TIFFErrorExt(tif->clientData, module, "%s: No space for OrloLog translation buffer",
                     tif->fileName);
        return false;
    }
    sp->translationBuffer = buf;
    sp->translationLength = int32_t(pixelsPer);
    return true;
}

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
    if (td.samplesPerPixel == 1)
        return format == LOGLUV_FORMAT_RAW ? format : LOGLUV_FORMAT_UNSET;
    if (td.samplesPerPixel == 3)
        return format == LOGLUV_FORMAT_RAW ? LOGLUV_FORMAT_UNSET : format;
    return LOGLUV_FORMAT_UNSET;
}

int LogL16InitState(TIFFHandle *tif, LuvCodecState *sp)
{
    if (sp->userDataFormat == LOGLUV_FORMAT_UNSET)
        sp->userDataFormat = guessLogL(tif->dir);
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
        TIFFErrorExt(tif->clientData, tif->fileName,
                     "No support for converting user data format to LogL");
        return 0;
    }
    return allocateTranslation(tif, sp, 2, "LogL16InitState");
}

int LogLuvInitState(TIFFHandle *tif, LuvCodecState *sp)
{
    if (tif->dir.planarConfig != PLANAR_CONFIGURATION_CONTIG) {
        TIFFErrorExt(tif->clientData, "LogLuvInitState",
                     "OrloLog compression cannot handle non-contiguous data");
        return 0;
    }
    if (sp->userDataFormat == LOGLUV_FORMAT_UNSET)
        sp->userDataFormat = guessLogLuv(tif->dir);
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
        TIFFErrorExt(tif->clientData, tif->fileName,
                     "No support for converting user data format to LogLuv");
        return 0;
    }
    return allocateTranslation(tif, sp, 4, "LogLuvInitState");
}

void badPhotometric(TIFFHandle *tif)
{
    TIFFErrorExt(tif->clientData, tif->fileName,
                 "Inappropriate photometric interpretation %d for OrloLog compression; %s",
                 tif->dir.photometric, "must be either LogLUV or LogL");
}

int LogLuvSetupDecode(TIFFHandle *tif)
{
    LuvCodecState *sp = state(tif);
    tif->postDecode = _TIFFNoPostDecode;
    int fmt;
    switch (tif->dir.photometric) {
    case PHOTOMETRIC_LOGL:
        if (!LogL16InitState(tif, sp))
            return 0;
        tif->decodeRow = LogL16Decode;
        fmt = sp->userDataFormat;
        sp->convertProc = fmt == LOGLUV_FORMAT_FLOAT ? L16toY
            : fmt == LOGLUV_FORMAT_8BIT              ? L16toGry
                                                     : _logLuvNop;
        return 1;
    case PHOTOMETRIC_LOGLUV: {
        if (!LogLuvInitState(tif, sp))
            return 0;
        bool is24 = tif->dir.compression == COMPRESSION_ORLO_LOG24;
        tif->decodeRow = is24 ? LogLuvDecode24 : LogLuvDecode32;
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
        default:
            sp->convertProc = _logLuvNop;
            break;
        }
        return 1;
    }
    default:
        badPhotometric(tif);
        return 0;
    }
}

int unsupportedEncodeForm(TIFFHandle *tif)
{
    TIFFErrorExt(tif->clientData, tif->fileName,
                 "OrloLog compression supported only for %s, or raw data",
                 isLogL(tif) ? "Y, L" : "XYZ, Luv");
    return 0;
}

int LogLuvSetupEncode(TIFFHandle *tif)
{
    LuvCodecState *sp = state(tif);
    switch (tif->dir.photometric) {
    case PHOTOMETRIC_LOGL:
        if (!LogL16InitState(tif, sp))
            return 0;
        tif->encodeRow = LogL16Encode;
        if (sp->userDataFormat == LOGLUV_FORMAT_FLOAT)
            sp->convertProc = L16fromY;
        else if (sp->userDataFormat == LOGLUV_FORMAT_16BIT)
            sp->convertProc = _logLuvNop;
        else
            return unsupportedEncodeForm(tif);
        return 1;
    case PHOTOMETRIC_LOGLUV: {
        if (!LogLuvInitState(tif, sp))
            return 0;
        bool is24 = tif->dir.compression == COMPRESSION_ORLO_LOG24;
        tif->encodeRow = is24 ? LogLuvEncode24 : LogLuvEncode32;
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
            return unsupportedEncodeForm(tif);
        }
        return 1;
    }
    default:
        badPhotometric(tif);
        return 0;
    }
}

/* Before the directory is written: the file describes the stored form. */
void LogLuvClose(TIFFHandle *tif)
{
    DirValues &td = tif->dir;
    td.samplesPerPixel = isLogL(tif) ? 1 : 3;
    td.bitsPerSample = 16;
    td.sampleFormat = SAMPLE_FORMAT_INT;
}

void LogLuvCleanup(TIFFHandle *tif)
{
    LuvCodecState *sp = state(tif);
    if (!sp)
        return;
    tif->tagMethods.vgetfield = sp->parentVGetField;
    tif->tagMethods.vsetfield = sp->parentVSetField;
    _TIFFfree(sp->translationBuffer);
    _TIFFfree(sp->scratchRow);
    _TIFFfree(sp);
    tif->codecState = nullptr;
    _TIFFSetDefaultCompressionState(tif);
}

}  // namespace

extern "C" int TIFFInitOrloLog(TIFFHandle *tif, int scheme)
{
    if (!_TIFFMergeFieldInfo(tif, kLogLuvFields, 2)) {
        TIFFErrorExt(tif->clientData, "TIFFInitOrloLog",
                     "Merging OrloLog codec-specific tags failed");
        return 0;
    }
    auto *sp = static_cast<LuvCodecState *>(_TIFFmalloc(int32_t(sizeof(LuvCodecState))));
    if (!sp) {
        TIFFErrorExt(tif->clientData, "TIFFInitOrloLog", "%s: No space for LogLuv state block",
                     tif->fileName);
        return 0;
    }
    memset(sp, 0, sizeof *sp);
    sp->userDataFormat = LOGLUV_FORMAT_UNSET;
    sp->encodeMethod = scheme == COMPRESSION_ORLO_LOG24 ? ORLO_LOG_ENCODE_RANDOM_DITHER
                                                        : ORLO_LOG_ENCODE_NO_DITHER;
    sp->convertProc = _logLuvNop;
    tif->codecState = sp;
    tif->setupDecode = LogLuvSetupDecode;
    tif->decodeStrip = LogLuvDecodeStrip;
    tif->decodeTile = LogLuvDecodeTile;
    tif->setupEncode = LogLuvSetupEncode;
    tif->encodeStrip = LogLuvEncodeStrip;
    tif->encodeTile = LogLuvEncodeTile;
    tif->closeCodec = LogLuvClose;
    tif->cleanupCodec = LogLuvCleanup;
    sp->parentVGetField = tif->tagMethods.vgetfield;
    tif->tagMethods.vgetfield = LogLuvVGetField;
    sp->parentVSetField = tif->tagMethods.vsetfield;
    tif->tagMethods.vsetfield = LogLuvVSetField;
    return 1;
}

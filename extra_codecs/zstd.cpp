/*
 * zstd.cpp - the Zstandard codec (scheme 50000 "ZSTD", as GDAL and other
 * current writers store it): each strip or tile is one zstd frame.  A
 * whole strip or tile written in one call gets a frame that records its
 * size; scanline writes stream a frame of unrecorded size; both carry a
 * checksum.  Reading decodes a whole piece in one call straight into the
 * caller's buffer and streams everything else (rows, partial reads).  The
 * Predictor tag (2 and 3) is supported through the predictor helper.
 *
 * A frame may not claim more bytes than a full strip or tile holds: such a
 * claim is refused before anything is allocated for it.  libzstd allocates
 * through the library's memory wrappers.
 */
#include "extra_codecs.h"

#define ZSTD_STATIC_LINKING_ONLY /* ZSTD_customMem and the _advanced creators */
#include <zstd.h>
#include <zstd_errors.h>

namespace {

/* Where the current strip or tile stands. */
enum class ZstdPiece {
    fresh,     /* started, nothing coded yet */
    streaming, /* a frame is being decoded or written */
    ended      /* the encoder ended the piece's frame */
};

struct ZstdState {
    ZSTD_DCtx *decoder;
    ZSTD_CCtx *encoder;
    ZstdPiece piece;
    int level;
    int32_t pieceLimit;   /* decoded bytes of a full strip or tile */
    TagMethods tagParent; /* the handle's tag hooks before init */
};

constexpr int kDefaultLevel = 9; /* GDAL's and other writers' default */

constexpr FieldInfo zstdFields[] = {
    FIELD_ROW(TAG_ZSTD_LEVEL, 0, 0, NOTYPE, FIELDBIT_IGNORE, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "ZSTDLevel"),
};

inline ZstdState *zstdState(TIFFHandle *handle)
{
    return static_cast<ZstdState *>(_TIFFCodecState(handle));
}

void *zstdAlloc(void *, size_t size)
{
    return size <= size_t(INT32_MAX) ? _TIFFmalloc(int32_t(size)) : nullptr;
}

void zstdFree(void *, void *address) { _TIFFfree(address); }

constexpr ZSTD_customMem kZstdMemory = {zstdAlloc, zstdFree, nullptr};

int reportCodeError(TIFFHandle *handle, const char *module, size_t code)
{
    TIFFErrorExt(TIFFClientdata(handle), module, "%s: Decoding error at scanline %lu, %s",
                 TIFFFileName(handle), (unsigned long)TIFFCurrentRow(handle),
                 ZSTD_getErrorName(code));
    return 0;
}

int reportShort(TIFFHandle *handle, const char *module, size_t missing)
{
    TIFFErrorExt(TIFFClientdata(handle), module,
                 "%s: Not enough data at scanline %lu (short %lu bytes)", TIFFFileName(handle),
                 (unsigned long)TIFFCurrentRow(handle), (unsigned long)missing);
    return 0;
}

/* ---- decoding ---- */

/* Whether a context exists; reports the failed allocation otherwise. */
int haveContext(TIFFHandle *handle, const void *context, const char *module, const char *what)
{
    if (context != nullptr)
        return 1;
    TIFFErrorExt(TIFFClientdata(handle), module, "%s: No space for %s", TIFFFileName(handle), what);
    return 0;
}

int ZSTDSetupDecode(TIFFHandle *handle)
{
    ZstdState *sp = zstdState(handle);
    if (sp->decoder == nullptr)
        sp->decoder = ZSTD_createDCtx_advanced(kZstdMemory);
    return haveContext(handle, sp->decoder, "ZSTDSetupDecode", "ZSTD decoder");
}

int ZSTDPreDecode(TIFFHandle *handle, uint16_t)
{
    ZstdState *sp = zstdState(handle);
    if (!ZSTDSetupDecode(handle))
        return 0;
    ZSTD_DCtx_reset(sp->decoder, ZSTD_reset_session_only);
    sp->piece = ZstdPiece::fresh;
    sp->pieceLimit = TIFFIsTiled(handle) ? TIFFTileSize(handle) : TIFFStripSize(handle);
    return 1;
}

/* At the start of a piece: refuses a frame that claims more than a full
 * strip or tile.  *claim is the size the frame records, or
 * ZSTD_CONTENTSIZE_UNKNOWN when it records none. */
bool frameClaim(TIFFHandle *handle, const char *module, unsigned long long *claim)
{
    ZstdState *sp = zstdState(handle);
    int32_t rawCount = 0;
    const uint8_t *cursor = _TIFFRawCursor(handle, &rawCount);
    *claim = rawCount > 0 ? ZSTD_getFrameContentSize(cursor, size_t(rawCount))
                          : ZSTD_CONTENTSIZE_UNKNOWN;
    if (*claim == ZSTD_CONTENTSIZE_ERROR)
        *claim = ZSTD_CONTENTSIZE_UNKNOWN; /* the decoder reports what is wrong */
    if (*claim == ZSTD_CONTENTSIZE_UNKNOWN || *claim <= (unsigned long long)sp->pieceLimit)
        return true;
    TIFFErrorExt(TIFFClientdata(handle), module,
                 "%s: Frame at scanline %lu claims %llu bytes, more than the %ld of a %s",
                 TIFFFileName(handle), (unsigned long)TIFFCurrentRow(handle), *claim,
                 (long)sp->pieceLimit, TIFFIsTiled(handle) ? "tile" : "strip");
    return false;
}

/* Streams the frame at the raw cursor into count bytes of buffer. */
int ZSTDDecodeRow(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t)
{
    static const char module[] = "ZSTDDecode";
    ZstdState *sp = zstdState(handle);
    unsigned long long claim = 0;
    if (sp->piece == ZstdPiece::fresh && !frameClaim(handle, module, &claim))
        return 0;
    sp->piece = ZstdPiece::streaming;
    int32_t rawCount = 0;
    uint8_t *cursor = _TIFFRawCursor(handle, &rawCount);
    if (count < 0 || rawCount < 0)
        return 0;
    ZSTD_inBuffer in = {cursor, size_t(rawCount), 0};
    ZSTD_outBuffer out = {buffer, size_t(count), 0};
    while (out.pos < out.size) {
        const size_t before = in.pos + out.pos;
        const size_t status = ZSTD_decompressStream(sp->decoder, &out, &in);
        if (ZSTD_isError(status))
            return reportCodeError(handle, module, status);
        if (status == 0 || in.pos + out.pos == before)
            break; /* the frame ended, or the data did */
    }
    _TIFFSetRawCursor(handle, cursor + in.pos, rawCount - int32_t(in.pos));
    return out.pos == out.size ? 1 : reportShort(handle, module, out.size - out.pos);
}

/* A whole strip or tile: the frame at the raw cursor in one call when it
 * fits the buffer; streamed when it holds more (a partial read, or a last
 * strip stored at full height). */
int ZSTDDecodeWhole(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    static const char module[] = "ZSTDDecode";
    ZstdState *sp = zstdState(handle);
    unsigned long long claim = 0;
    if (sp->piece != ZstdPiece::fresh)
        return ZSTDDecodeRow(handle, buffer, count, plane);
    if (count < 0 || !frameClaim(handle, module, &claim))
        return 0;
    if (claim != ZSTD_CONTENTSIZE_UNKNOWN && claim > (unsigned long long)count)
        return ZSTDDecodeRow(handle, buffer, count, plane);
    int32_t rawCount = 0;
    uint8_t *cursor = _TIFFRawCursor(handle, &rawCount);
    const size_t frame = ZSTD_findFrameCompressedSize(cursor, size_t(rawCount > 0 ? rawCount : 0));
    if (ZSTD_isError(frame))
        return reportCodeError(handle, module, frame);
    const size_t got = ZSTD_decompressDCtx(sp->decoder, buffer, size_t(count), cursor, frame);
    if (ZSTD_getErrorCode(got) == ZSTD_error_dstSize_tooSmall && count < sp->pieceLimit) {
        ZSTD_DCtx_reset(sp->decoder, ZSTD_reset_session_only);
        return ZSTDDecodeRow(handle, buffer, count, plane);
    }
    if (ZSTD_isError(got))
        return reportCodeError(handle, module, got);
    sp->piece = ZstdPiece::streaming;
    _TIFFSetRawCursor(handle, cursor + frame, rawCount - int32_t(frame));
    return got == size_t(count) ? 1 : reportShort(handle, module, size_t(count) - got);
}

/* ---- encoding ---- */

int ZSTDSetupEncode(TIFFHandle *handle)
{
    ZstdState *sp = zstdState(handle);
    if (sp->encoder == nullptr)
        sp->encoder = ZSTD_createCCtx_advanced(kZstdMemory);
    return haveContext(handle, sp->encoder, "ZSTDSetupEncode", "ZSTD encoder");
}

int ZSTDPreEncode(TIFFHandle *handle, uint16_t)
{
    ZstdState *sp = zstdState(handle);
    if (!ZSTDSetupEncode(handle))
        return 0;
    ZSTD_CCtx_reset(sp->encoder, ZSTD_reset_session_only);
    /* The checksum lets a reader tell a damaged frame from good pixels. */
    size_t status = ZSTD_CCtx_setParameter(sp->encoder, ZSTD_c_checksumFlag, 1);
    if (!ZSTD_isError(status))
        status = ZSTD_CCtx_setParameter(sp->encoder, ZSTD_c_compressionLevel, sp->level);
    if (ZSTD_isError(status)) {
        TIFFErrorExt(TIFFClientdata(handle), "ZSTDPreEncode", "%s: %s", TIFFFileName(handle),
                     ZSTD_getErrorName(status));
        return 0;
    }
    sp->piece = ZstdPiece::fresh;
    return 1;
}

/* Feeds count bytes to the frame (ZSTD_e_continue) or ends it
 * (ZSTD_e_end), handing every full raw buffer to the file. */
int compressInto(TIFFHandle *handle, const uint8_t *data, int32_t count, ZSTD_EndDirective op)
{
    ZstdState *sp = zstdState(handle);
    int32_t rawSize = 0, held = 0;
    uint8_t *raw = _TIFFRawBuffer(handle, &rawSize);
    _TIFFRawCursor(handle, &held);
    if (count < 0 || raw == nullptr || rawSize <= 0 || held < 0 || held > rawSize)
        return 0;
    ZSTD_inBuffer in = {data, size_t(count), 0};
    ZSTD_outBuffer out = {raw, size_t(rawSize), size_t(held)};
    for (;;) {
        const size_t left = ZSTD_compressStream2(sp->encoder, &out, &in, op);
        if (ZSTD_isError(left)) {
            TIFFErrorExt(TIFFClientdata(handle), "ZSTDEncode", "%s: Encoder error: %s",
                         TIFFFileName(handle), ZSTD_getErrorName(left));
            return 0;
        }
        _TIFFSetRawCursor(handle, raw + out.pos, int32_t(out.pos));
        if (out.pos == out.size) {
            if (!TIFFFlushData1(handle))
                return 0;
            out.pos = 0;
        }
        if (op == ZSTD_e_end ? left == 0 : in.pos == in.size)
            return 1;
    }
}

int ZSTDEncodeRow(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t)
{
    ZstdState *sp = zstdState(handle);
    if (sp->piece == ZstdPiece::ended)
        return 0;
    sp->piece = ZstdPiece::streaming;
    return compressInto(handle, buffer, count, ZSTD_e_continue);
}

/* A whole strip or tile ends its frame at once, which records its size. */
int ZSTDEncodeWhole(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    ZstdState *sp = zstdState(handle);
    if (sp->piece != ZstdPiece::fresh)
        return ZSTDEncodeRow(handle, buffer, count, plane);
    sp->piece = ZstdPiece::ended;
    return compressInto(handle, buffer, count, ZSTD_e_end);
}

int ZSTDPostEncode(TIFFHandle *handle)
{
    ZstdState *sp = zstdState(handle);
    if (sp->piece == ZstdPiece::ended)
        return 1;
    sp->piece = ZstdPiece::ended;
    return compressInto(handle, nullptr, 0, ZSTD_e_end);
}

/* ---- tags and life cycle ---- */

int ZSTDVSetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    ZstdState *sp = zstdState(handle);
    if (tag != TAG_ZSTD_LEVEL)
        return sp->tagParent.vsetfield(handle, tag, args);
    return rk::extra::setLevel(handle, args, 1, ZSTD_maxCLevel(), "ZSTDVSetField", "ZSTDLevel",
                               &sp->level);
}

int ZSTDVGetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    ZstdState *sp = zstdState(handle);
    if (tag != TAG_ZSTD_LEVEL)
        return sp->tagParent.vgetfield(handle, tag, args);
    *va_arg(args, int *) = sp->level;
    return 1;
}

constexpr TagMethods zstdHooks = {ZSTDVSetField, ZSTDVGetField, nullptr};

void ZSTDCleanup(TIFFHandle *handle)
{
    ZstdState *sp = zstdState(handle);
    if (sp == nullptr)
        return;
    ZSTD_freeDCtx(sp->decoder);
    ZSTD_freeCCtx(sp->encoder);
    rk::extra::removePredictingCodec(handle, &zstdHooks, &sp->tagParent);
}

CodecMethods zstdMethods()
{
    CodecMethods m = _TIFFCodecMethodsTemplate();
    m.setupDecode = ZSTDSetupDecode;
    m.preDecode = ZSTDPreDecode;
    m.decodeRow = ZSTDDecodeRow;
    m.decodeStrip = m.decodeTile = ZSTDDecodeWhole;
    m.setupEncode = ZSTDSetupEncode;
    m.preEncode = ZSTDPreEncode;
    m.postEncode = ZSTDPostEncode;
    m.encodeRow = ZSTDEncodeRow;
    m.encodeStrip = m.encodeTile = ZSTDEncodeWhole;
    m.cleanupCodec = ZSTDCleanup;
    return m;
}

}  // namespace

int TIFFInitZSTD(TIFFHandle *handle, int)
{
    const rk::extra::CodecTraits traits = {zstdFields,
                                           int(sizeof zstdFields / sizeof zstdFields[0]),
                                           &zstdHooks, "TIFFInitZSTD", "ZSTD"};
    ZstdState *sp = rk::extra::installPredictingCodec<ZstdState>(handle, traits, zstdMethods());
    if (sp == nullptr)
        return 0;
    sp->level = kDefaultLevel;
    return 1;
}

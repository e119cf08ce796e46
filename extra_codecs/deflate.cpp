/*
 * deflate.cpp - the Deflate codec (schemes 32946 "Deflate" and 8
 * "AdobeDeflate"): each strip or tile is one zlib stream.  A whole strip or
 * tile, started afresh, goes through libdeflate in one call
 * (deflate_whole.cpp); rows, partial reads and anything libdeflate cannot
 * finish go through zlib, which inflates from the raw buffer straight into
 * the caller's buffer and deflates into the raw buffer, handing every full
 * buffer to TIFFFlushData1.  The Predictor tag is supported through the
 * predictor helper (TIFFPredictorInit), whose record the library keeps
 * beside the state.
 *
 * One z_stream serves both directions: it is (re)initialised for the
 * direction in use when a strip starts, since a read-write handle sets the
 * codec up only once for both; the deflate side is made only when a strip
 * needs it.  zlib allocates through the library's memory wrappers.
 */
#include "extra_codecs.h"

#include "deflate_whole.h"

#define ZLIB_CONST
#include <zlib.h>

namespace {

using rk::extra::WholeResult;

enum class ZipMode { none, decoding, encoding };

/* Where the current strip or tile stands. */
enum class ZipPiece {
    fresh,     /* started, nothing coded yet: a whole piece may use libdeflate */
    streaming, /* zlib has the piece (while encoding: its stream is open) */
    whole      /* libdeflate coded it in one go */
};

struct ZipState {
    z_stream stream;
    ZipMode mode;
    ZipPiece piece;
    int level;       /* requested level */
    int streamLevel; /* level the deflate stream is set to */
    rk::extra::WholeDeflate whole;
    TagMethods tagParent; /* the handle's tag hooks before init */
};

constexpr FieldInfo zipFields[] = {
    FIELD_ROW(TAG_DEFLATE_LEVEL, 0, 0, NOTYPE, FIELDBIT_IGNORE, FIELD_CHANGEABLE, FIELD_NO_COUNT,
              "DeflateLevel"),
};

inline ZipState *zipState(TIFFHandle *handle)
{
    return static_cast<ZipState *>(_TIFFCodecState(handle));
}

voidpf zipAlloc(voidpf, uInt items, uInt size)
{
    if (size != 0 && items > uInt(INT32_MAX) / size)
        return Z_NULL;
    return _TIFFmalloc(int32_t(items * size));
}

void zipFree(voidpf, voidpf address) { _TIFFfree(address); }

const char *zipMessage(const ZipState *sp)
{
    return sp->stream.msg != nullptr ? sp->stream.msg : "(null)";
}

/* Ends whatever the stream was set up for. */
void endStream(ZipState *sp)
{
    if (sp->mode == ZipMode::decoding)
        inflateEnd(&sp->stream);
    else if (sp->mode == ZipMode::encoding)
        deflateEnd(&sp->stream);
    sp->mode = ZipMode::none;
}

int prepareStream(TIFFHandle *handle, ZipMode wanted, const char *module)
{
    ZipState *sp = zipState(handle);
    if (sp->mode == wanted)
        return 1;
    endStream(sp);
    sp->stream.zalloc = zipAlloc;
    sp->stream.zfree = zipFree;
    sp->stream.opaque = Z_NULL;
    sp->stream.next_in = Z_NULL;
    sp->stream.avail_in = 0;
    const int status = wanted == ZipMode::decoding ? inflateInit(&sp->stream)
                                                   : deflateInit(&sp->stream, sp->level);
    if (status != Z_OK) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: %s", TIFFFileName(handle),
                     zipMessage(sp));
        return 0;
    }
    sp->mode = wanted;
    sp->streamLevel = sp->level;
    return 1;
}

/* ---- decoding ---- */

int ZIPSetupDecode(TIFFHandle *handle)
{
    return prepareStream(handle, ZipMode::decoding, "ZIPSetupDecode");
}

int ZIPPreDecode(TIFFHandle *handle, uint16_t)
{
    ZipState *sp = zipState(handle);
    if (!prepareStream(handle, ZipMode::decoding, "ZIPPreDecode"))
        return 0;
    sp->piece = ZipPiece::fresh;
    return inflateReset(&sp->stream) == Z_OK;
}

int ZIPDecodeRow(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t)
{
    static const char module[] = "ZIPDecode";
    ZipState *sp = zipState(handle);
    z_stream &zs = sp->stream;
    int32_t rawCount = 0;
    uint8_t *rawCursor = _TIFFRawCursor(handle, &rawCount);
    if (count < 0 || rawCount < 0)
        return 0;
    sp->piece = ZipPiece::streaming;
    zs.next_in = rawCursor;
    zs.avail_in = uInt(rawCount);
    zs.next_out = buffer;
    zs.avail_out = uInt(count);
    int status = Z_OK;
    while (zs.avail_out > 0) {
        status = inflate(&zs, Z_PARTIAL_FLUSH);
        if (status == Z_STREAM_END)
            break;
        if (status == Z_BUF_ERROR && zs.avail_in == 0)
            break; /* the stream ends before the data do */
        if (status != Z_OK) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: Decoding error at scanline %lu, %s",
                         TIFFFileName(handle), (unsigned long)TIFFCurrentRow(handle),
                         zipMessage(sp));
            return 0;
        }
    }
    _TIFFSetRawCursor(handle, const_cast<uint8_t *>(zs.next_in), int32_t(zs.avail_in));
    if (zs.avail_out != 0) {
        TIFFErrorExt(TIFFClientdata(handle), module,
                     "%s: Not enough data at scanline %lu (short %lu bytes)", TIFFFileName(handle),
                     (unsigned long)TIFFCurrentRow(handle), (unsigned long)zs.avail_out);
        return 0;
    }
    return 1;
}

/* A whole strip or tile: libdeflate when the piece starts here and its
 * stream fills the buffer exactly, zlib for the rest and for the report. */
int ZIPDecodeWhole(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    ZipState *sp = zipState(handle);
    if (sp->piece == ZipPiece::fresh &&
        rk::extra::inflateWhole(handle, &sp->whole, buffer, count) == WholeResult::done) {
        sp->piece = ZipPiece::whole;
        return 1;
    }
    return ZIPDecodeRow(handle, buffer, count, plane);
}

/* ---- encoding ---- */

int ZIPPreEncode(TIFFHandle *handle, uint16_t)
{
    zipState(handle)->piece = ZipPiece::fresh;
    return 1;
}

/* Opens a zlib stream for the current strip or tile, at the level asked. */
int startDeflate(TIFFHandle *handle)
{
    static const char module[] = "ZIPPreEncode";
    ZipState *sp = zipState(handle);
    if (!prepareStream(handle, ZipMode::encoding, module) || deflateReset(&sp->stream) != Z_OK)
        return 0;
    if (sp->streamLevel != sp->level) {
        if (deflateParams(&sp->stream, sp->level, Z_DEFAULT_STRATEGY) != Z_OK) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: %s", TIFFFileName(handle),
                         zipMessage(sp));
            return 0;
        }
        sp->streamLevel = sp->level;
    }
    int32_t rawSize = 0, held = 0;
    uint8_t *rawData = _TIFFRawBuffer(handle, &rawSize);
    _TIFFRawCursor(handle, &held);
    sp->stream.next_out = rawData + held;
    sp->stream.avail_out = uInt(rawSize - held);
    sp->piece = ZipPiece::streaming;
    return 1;
}

/* Records what deflate produced; hands a full raw buffer to the file. */
int collectOutput(TIFFHandle *handle, ZipState *sp)
{
    z_stream &zs = sp->stream;
    int32_t rawSize = 0;
    uint8_t *rawData = _TIFFRawBuffer(handle, &rawSize);
    _TIFFSetRawCursor(handle, zs.next_out, int32_t(zs.next_out - rawData));
    if (zs.avail_out > 0)
        return 1;
    if (!TIFFFlushData1(handle))
        return 0;
    zs.next_out = rawData;
    zs.avail_out = uInt(rawSize);
    return 1;
}

/* Runs deflate with `flush` until the input is consumed (Z_NO_FLUSH) or the
 * stream is finished (Z_FINISH). */
int deflateAll(TIFFHandle *handle, int flush, const char *module)
{
    ZipState *sp = zipState(handle);
    z_stream &zs = sp->stream;
    for (;;) {
        const int status = deflate(&zs, flush);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            TIFFErrorExt(TIFFClientdata(handle), module, "%s: Encoder error: %s",
                         TIFFFileName(handle), zipMessage(sp));
            return 0;
        }
        if (!collectOutput(handle, sp))
            return 0;
        if (flush == Z_FINISH ? status == Z_STREAM_END : zs.avail_in == 0)
            return 1;
    }
}

int ZIPEncodeRow(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t)
{
    ZipState *sp = zipState(handle);
    int32_t rawSize = 0;
    _TIFFRawBuffer(handle, &rawSize);
    if (count < 0 || rawSize <= 0 || sp->piece == ZipPiece::whole)
        return 0;
    if (sp->piece == ZipPiece::fresh && !startDeflate(handle))
        return 0;
    sp->stream.next_in = buffer;
    sp->stream.avail_in = uInt(count);
    return deflateAll(handle, Z_NO_FLUSH, "ZIPEncode");
}

/* A whole strip or tile in one libdeflate call when it starts here. */
int ZIPEncodeWhole(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    ZipState *sp = zipState(handle);
    if (sp->piece == ZipPiece::fresh) {
        const WholeResult r = rk::extra::deflateWhole(handle, &sp->whole, sp->level, buffer, count);
        if (r != WholeResult::useStream) {
            sp->piece = ZipPiece::whole;
            return r == WholeResult::done;
        }
    }
    return ZIPEncodeRow(handle, buffer, count, plane);
}

/* Ends the zlib stream; a piece that saw no data still gets an empty one. */
int ZIPPostEncode(TIFFHandle *handle)
{
    ZipState *sp = zipState(handle);
    if (sp->piece == ZipPiece::whole)
        return 1;
    if (sp->piece == ZipPiece::fresh && !startDeflate(handle))
        return 0;
    if (sp->mode != ZipMode::encoding)
        return 0;
    sp->stream.avail_in = 0;
    return deflateAll(handle, Z_FINISH, "ZIPPostEncode");
}

/* ---- tags and life cycle ---- */

int ZIPVSetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    ZipState *sp = zipState(handle);
    if (tag != TAG_DEFLATE_LEVEL)
        return sp->tagParent.vsetfield(handle, tag, args);
    return rk::extra::setLevel(handle, args, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION,
                               "ZIPVSetField", "DeflateLevel", &sp->level);
}

int ZIPVGetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    ZipState *sp = zipState(handle);
    if (tag != TAG_DEFLATE_LEVEL)
        return sp->tagParent.vgetfield(handle, tag, args);
    *va_arg(args, int *) = sp->level;
    return 1;
}

constexpr TagMethods zipHooks = {ZIPVSetField, ZIPVGetField, nullptr};

void ZIPCleanup(TIFFHandle *handle)
{
    ZipState *sp = zipState(handle);
    if (sp == nullptr)
        return;
    endStream(sp);
    rk::extra::releaseWhole(&sp->whole);
    rk::extra::removePredictingCodec(handle, &zipHooks, &sp->tagParent);
}

CodecMethods zipMethods()
{
    CodecMethods m = _TIFFCodecMethodsTemplate();
    m.setupDecode = ZIPSetupDecode;
    m.preDecode = ZIPPreDecode;
    m.decodeRow = ZIPDecodeRow;
    m.decodeStrip = m.decodeTile = ZIPDecodeWhole;
    m.preEncode = ZIPPreEncode;
    m.postEncode = ZIPPostEncode;
    m.encodeRow = ZIPEncodeRow;
    m.encodeStrip = m.encodeTile = ZIPEncodeWhole;
    m.cleanupCodec = ZIPCleanup;
    return m;
}

}  // namespace

int TIFFInitZIP(TIFFHandle *handle, int)
{
    const rk::extra::CodecTraits traits = {zipFields, int(sizeof zipFields / sizeof zipFields[0]),
                                           &zipHooks, "TIFFInitZIP", "Deflate"};
    ZipState *sp = rk::extra::installPredictingCodec<ZipState>(handle, traits, zipMethods());
    if (sp == nullptr)
        return 0;
    sp->level = Z_DEFAULT_COMPRESSION;
    return 1;
}

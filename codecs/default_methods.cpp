/*
 * default_methods.cpp - the codec method slots of a handle before a codec
 * installs its own: the default state, the methods that succeed without
 * doing anything, the methods that report an operation the current codec
 * does not implement, and NotConfigured for schemes known only by name.
 *
 * Reports name the handle's file as module and carry its client data.
 */
#include "core/handle.h"
#include "core/report.h"

#include <stdio.h>

namespace {

/* Reports with `named` (codec name, word) when a codec is known for the
 * handle's Compression value, else with `numbered` (scheme, word). */
int reportNotImplemented(TIFFHandle *handle, const char *word, const char *named,
                         const char *numbered)
{
    const CodecEntry *codec = TIFFFindCODEC(handle->dir.compression);
    if (codec != nullptr)
        rk::reportError(handle, handle->fileName, named, codec->name, word);
    else
        rk::reportError(handle, handle->fileName, numbered, (unsigned)handle->dir.compression,
                        word);
    return -1;
}

int TIFFNoDecode(TIFFHandle *handle, const char *word)
{
    return reportNotImplemented(handle, word, "%s %s decoding is not implemented",
                                "Compression scheme %u %s decoding is not implemented");
}

int TIFFNoEncode(TIFFHandle *handle, const char *word)
{
    return reportNotImplemented(handle, word, "%s %s encoding is not implemented",
                                "Compression scheme %u %s encoding is not implemented");
}

/* Set-up of a scheme the library cannot process: fails every time, so the
 * codec never becomes ready and every data access reports again. */
int _notConfigured(TIFFHandle *handle)
{
    const CodecEntry *codec = TIFFFindCODEC(handle->dir.compression);
    char number[16];
    const char *name = codec != nullptr ? codec->name : number;
    if (codec == nullptr)
        snprintf(number, sizeof number, "%d", (int)handle->dir.compression);
    return rk::reportError(handle, handle->fileName, "%s compression support is not configured",
                           name);
}

}  // namespace

extern "C" {

void _TIFFSetDefaultCompressionState(TIFFHandle *handle)
{
    handle->decodeStatus = 1;
    handle->encodeStatus = 1;
    handle->setupDecode = _TIFFtrue;
    handle->setupEncode = _TIFFtrue;
    handle->postEncode = _TIFFtrue;
    handle->preDecode = _TIFFNoPreCode;
    handle->preEncode = _TIFFNoPreCode;
    handle->decodeRow = _TIFFNoRowDecode;
    handle->decodeStrip = _TIFFNoStripDecode;
    handle->decodeTile = _TIFFNoTileDecode;
    handle->encodeRow = _TIFFNoRowEncode;
    handle->encodeStrip = _TIFFNoStripEncode;
    handle->encodeTile = _TIFFNoTileEncode;
    handle->closeCodec = _TIFFvoid;
    handle->cleanupCodec = _TIFFvoid;
    handle->seekRow = _TIFFNoSeek;
    handle->defaultStripSize = _TIFFDefaultStripSize;
    handle->defaultTileSize = _TIFFDefaultTileSize;
    handle->flags &= ~(HF_NO_BITREVERSE | HF_NO_RAW_READ);
}

int _TIFFtrue(TIFFHandle *handle) { return 1; }

int _TIFFNoPreCode(TIFFHandle *handle, uint16_t plane) { return 1; }

void _TIFFvoid(TIFFHandle *handle) {}

void _TIFFNoPostDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size) {}

int _TIFFNoSeek(TIFFHandle *handle, uint32_t rows)
{
    return rk::reportError(handle, handle->fileName,
                           "Compression algorithm does not support random access");
}

int _TIFFNoRowDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane)
{
    return TIFFNoDecode(handle, "scanline");
}

int _TIFFNoStripDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane)
{
    return TIFFNoDecode(handle, "strip");
}

int _TIFFNoTileDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane)
{
    return TIFFNoDecode(handle, "tile");
}

int _TIFFNoRowEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane)
{
    return TIFFNoEncode(handle, "scanline");
}

int _TIFFNoStripEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane)
{
    return TIFFNoEncode(handle, "strip");
}

int _TIFFNoTileEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane)
{
    return TIFFNoEncode(handle, "tile");
}

int NotConfigured(TIFFHandle *handle, int scheme)
{
    handle->decodeStatus = 0;
    handle->encodeStatus = 0;
    handle->setupDecode = _notConfigured;
    handle->setupEncode = _notConfigured;
    return 1;
}

}  // extern "C"

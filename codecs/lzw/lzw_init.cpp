/*
 * lzw_init.cpp - installation and removal of the LZW codec: the state
 * block, the method slots, the predictor wrapped over them, and cleanup.
 * The tables are made by the set-up routines (lzw_decode.cpp,
 * lzw_encode.cpp) and released here.
 */
#include "codecs/lzw/lzw_state.h"

#include "codecs/codec_kit.h"

namespace {

void LZWCleanup(TIFFHandle *handle)
{
    LzwState *sp = lzwState(handle);
    if (sp != nullptr) {
        TIFFPredictorCleanup(handle);
        _TIFFfree(sp->codeTable);
        _TIFFfree(sp->dictionary);
        rk::codec::freeState(handle);
    }
    _TIFFSetDefaultCompressionState(handle);
}

}  // namespace

bool LZWCreateState(TIFFHandle *handle, const char *module)
{
    /* Unlike the other codecs, LZW names no file here: kept on purpose. */
    LzwState *sp =
        rk::codec::createState<LzwState>(handle, module, "LZW", rk::codec::StateReport::bare);
    if (sp == nullptr)
        return false;
    sp->decoderKind = LzwDecoderKind::Unset;
    if (TIFFPredictorInit(handle))
        return true;
    /* Without the predictor's hooks its cleanup would restore empty ones. */
    rk::codec::freeState(handle);
    return false;
}

extern "C" int TIFFInitLZW(TIFFHandle *handle, int scheme)
{
    handle->setupDecode = LZWSetupDecode;
    handle->preDecode = LZWPreDecode;
    handle->decodeRow = handle->decodeStrip = handle->decodeTile = LZWDecode;
    handle->setupEncode = LZWSetupEncode;
    handle->preEncode = LZWPreEncode;
    handle->postEncode = LZWPostEncode;
    handle->encodeRow = handle->encodeStrip = handle->encodeTile = LZWEncode;
    handle->cleanupCodec = LZWCleanup;
    if (LZWCreateState(handle, "TIFFInitLZW"))
        return 1;
    _TIFFSetDefaultCompressionState(handle);
    return 0;
}

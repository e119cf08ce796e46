/*
 * codec_steps.cpp - the steps the module's predicting codecs (Deflate,
 * ZSTD) share: installing and removing themselves on a handle, checking a
 * level pseudo-tag, and copying encoded bytes into the raw buffer.  All of
 * it goes through the codec-writer interface, as a third-party codec would.
 */
#include "extra_codecs.h"

namespace rk::extra {

void *installPredictingCodec(TIFFHandle *handle, const CodecTraits &traits, int32_t size,
                             size_t parentOffset, const CodecMethods &methods)
{
    if (!_TIFFMergeCodecFieldInfo(handle, traits.fields, traits.fieldCount, traits.module,
                                  traits.name))
        return nullptr;
    void *state = _TIFFCreateCodecState(handle, size, traits.module, traits.name);
    if (state == nullptr)
        return nullptr;
    TagMethods *parent =
        reinterpret_cast<TagMethods *>(static_cast<uint8_t *>(state) + parentOffset);
    _TIFFChainTagMethods(handle, traits.hooks, parent);
    /* The predictor wraps the set-up slots installed here. */
    if (!_TIFFSetCodecMethods(handle, &methods) || !TIFFPredictorInit(handle)) {
        _TIFFUnchainTagMethods(handle, traits.hooks, parent);
        _TIFFFreeCodecState(handle);
        _TIFFSetDefaultCompressionState(handle);
        return nullptr;
    }
    return state;
}

void removePredictingCodec(TIFFHandle *handle, const TagMethods *hooks, const TagMethods *parent)
{
    TIFFPredictorCleanup(handle);
    _TIFFUnchainTagMethods(handle, hooks, parent);
    _TIFFFreeCodecState(handle);
    _TIFFSetDefaultCompressionState(handle);
}

int setLevel(TIFFHandle *handle, va_list args, int lowest, int highest, const char *module,
             const char *tagName, int *level)
{
    const int value = va_arg(args, int);
    if (value < lowest || value > highest) {
        TIFFErrorExt(TIFFClientdata(handle), module, "%s: Bad value %d for \"%s\" tag",
                     TIFFFileName(handle), value, tagName);
        return 0;
    }
    *level = value;
    return 1;
}

int appendToRaw(TIFFHandle *handle, const uint8_t *data, size_t n)
{
    int32_t size = 0, held = 0;
    uint8_t *raw = _TIFFRawBuffer(handle, &size);
    _TIFFRawCursor(handle, &held);
    if (raw == nullptr || size <= 0 || held < 0 || held > size)
        return 0;
    while (n > 0) {
        if (held == size) {
            if (!TIFFFlushData1(handle))
                return 0;
            held = 0;
        }
        const size_t room = size_t(size - held);
        const size_t k = n < room ? n : room;
        memcpy(raw + held, data, k);
        held += int32_t(k);
        data += k;
        n -= k;
        _TIFFSetRawCursor(handle, raw + held, held);
    }
    return 1;
}

}  // namespace rk::extra

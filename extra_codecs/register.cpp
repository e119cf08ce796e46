/*
 * register.cpp - TIFFRegisterExtraCODECs(): puts the module's codecs into
 * the process-wide codec list.  The names are the built-in rows' names, so
 * messages and directory dumps read the same with or without the module;
 * ZSTD, which has no built-in row, takes the name other writers give it.
 *
 * A scheme that already resolves to this module's init routine is not
 * registered again, so repeated calls leave one registration per scheme.
 */
#include "extra_codecs.h"

namespace {

struct ExtraCodec {
    uint16_t scheme;
    const char *name;
    CodecInitMethod init;
};

constexpr ExtraCodec kExtraCodecs[] = {
    {COMPRESSION_DEFLATE, "Deflate", TIFFInitZIP},
    {COMPRESSION_ADOBE_DEFLATE, "AdobeDeflate", TIFFInitZIP},
    {COMPRESSION_JPEG, "JPEG", TIFFInitJPEG},
    {COMPRESSION_OLD_JPEG, "Old-style JPEG", TIFFInitOJPEG},
    {COMPRESSION_ZSTD, "ZSTD", TIFFInitZSTD},
};

}  // namespace

extern "C" int TIFFRegisterExtraCODECs(void)
{
    int ok = 1;
    for (const ExtraCodec &codec : kExtraCodecs) {
        const CodecEntry *current = TIFFFindCODEC(codec.scheme);
        if (current != nullptr && current->init == codec.init)
            continue;
        if (TIFFRegisterCODEC(codec.scheme, codec.name, codec.init) == nullptr)
            ok = 0;
    }
    return ok;
}

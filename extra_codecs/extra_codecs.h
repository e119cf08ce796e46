/*
 * extra_codecs.h - what the files of the optional codec module share: the
 * init routines that TIFFRegisterExtraCODECs() hands to the codec registry,
 * two small size helpers, and the install and removal steps of the codecs
 * that take the Predictor tag.  They are private to the module; clients
 * reach the codecs only through the registry.
 *
 * The module is built against the installed headers alone (rastkit.h,
 * rastkit_codec.h, rastkit_codecs.h), as a third-party codec would be: it
 * never sees the library's handle layout, so a module built before a change
 * of the core keeps working, or is refused at install, but never misreads
 * the handle.
 */
#ifndef RASTKIT_EXTRA_CODECS_H
#define RASTKIT_EXTRA_CODECS_H

#include "rastkit_codec.h"
#include "rastkit_codecs.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

int TIFFInitZIP(TIFFHandle *handle, int scheme);   /* Deflate 32946, AdobeDeflate 8 */
int TIFFInitJPEG(TIFFHandle *handle, int scheme);  /* JPEG 7 */
int TIFFInitOJPEG(TIFFHandle *handle, int scheme); /* Old-style JPEG 6, decoding only */
int TIFFInitZSTD(TIFFHandle *handle, int scheme);  /* ZSTD 50000 */

namespace rk::extra {

/* Ceiling division as in the core's geometry (whose helpers are private to
 * it): 0 for a zero divisor or when x + y - 1 would wrap. */
inline uint32_t howmany32(uint32_t x, uint32_t y)
{
    return (y != 0 && x < UINT32_MAX - y + 1) ? (x + y - 1) / y : 0;
}
inline uint32_t roundup32(uint32_t x, uint32_t y) { return howmany32(x, y) * y; }

/* What a codec with the Predictor tag hands to installPredictingCodec. */
struct CodecTraits {
    const FieldInfo *fields; /* its pseudo-tag rows */
    int fieldCount;
    const TagMethods *hooks;
    const char *module; /* the init routine's name, for messages */
    const char *name;   /* the codec's name, for messages */
};

/* Merges the rows, creates a zeroed state of `size` bytes, chains the tag
 * hooks (saving the handle's in the state at `parentOffset`), installs the
 * methods and the predictor.  Returns the state, or null with everything
 * undone after a reported failure. */
void *installPredictingCodec(TIFFHandle *handle, const CodecTraits &traits, int32_t size,
                             size_t parentOffset, const CodecMethods &methods);

template <typename State>
inline State *installPredictingCodec(TIFFHandle *handle, const CodecTraits &traits,
                                     const CodecMethods &methods)
{
    return static_cast<State *>(installPredictingCodec(handle, traits, int32_t(sizeof(State)),
                                                       offsetof(State, tagParent), methods));
}

/* The cleanupCodec steps after the codec released its own resources:
 * predictor, tag hooks, state, default methods. */
void removePredictingCodec(TIFFHandle *handle, const TagMethods *hooks, const TagMethods *parent);

/* Stores a level pseudo-tag's value when it lies in [lowest, highest];
 * otherwise reports "Bad value %d for \"%s\" tag" and returns 0. */
int setLevel(TIFFHandle *handle, va_list args, int lowest, int highest, const char *module,
             const char *tagName, int *level);

/* Copies n bytes to the raw buffer at its cursor, handing every full
 * buffer to TIFFFlushData1; 0 when a flush failed. */
int appendToRaw(TIFFHandle *handle, const uint8_t *data, size_t n);

}  // namespace rk::extra

#endif /* RASTKIT_EXTRA_CODECS_H */

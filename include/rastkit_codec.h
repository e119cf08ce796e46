/*
 * rastkit_codec.h - the codec-writer interface: everything a codec outside
 * the library needs to plug into a handle, and nothing of the handle's
 * private layout.  The optional codec module (librastkit-codecs) is built
 * against this header alone, like any third-party codec.
 *
 * Plain C99; every operation has C linkage.  Include it after, or instead
 * of, <rastkit.h> (it includes that header).  Not to be confused with
 * <rastkit_codecs.h>, which registers the optional module's codecs.
 *
 * A codec is an init routine (CodecInitMethod, rastkit.h) registered with
 * TIFFRegisterCODEC for a Compression value.  When a directory selects that
 * value the library puts the handle into the default codec state
 * (_TIFFSetDefaultCompressionState) and calls the init routine, which
 * typically:
 *   1. merges the codec's tag rows (_TIFFMergeCodecFieldInfo, rows written
 *      with FIELD_ROW);
 *   2. creates its zeroed state (_TIFFCreateCodecState), later reached with
 *      _TIFFCodecState;
 *   3. chains its tag hooks in front of the handle's (_TIFFChainTagMethods);
 *   4. installs its method slots (a CodecMethods record filled from
 *      _TIFFCodecMethodsTemplate(), passed to _TIFFSetCodecMethods);
 *   5. for the Predictor tag, calls TIFFPredictorInit last (the Predictor
 *      row takes field bit FIELDBIT_CODEC: the codec's own tags then use
 *      FIELDBIT_CODEC + 1 and up).
 * Its cleanupCodec undoes this in reverse order: TIFFPredictorCleanup,
 * _TIFFUnchainTagMethods, _TIFFFreeCodecState, then
 * _TIFFSetDefaultCompressionState.
 *
 * Decoders read encoded bytes at the raw cursor (_TIFFRawCursor) and leave
 * it just behind what they consumed (_TIFFSetRawCursor); they never write
 * into the raw buffer while decoding, since it may be a read-only mapping.
 * Encoders append at the cursor and hand a full raw buffer (_TIFFRawBuffer)
 * to TIFFFlushData1 (rastkit.h), which writes it and resets the cursor.
 * Every slot not installed keeps its default.  The core calls the slots in
 * fixed orders: reading runs setupDecode once per installation (until it
 * succeeds), then for each strip or tile preDecode, the decode slot (after
 * seekRow when rows are skipped) and postDecode; writing runs setupEncode
 * once, then for each strip or tile preEncode, postDecode on the caller's
 * data, the encode slot and postEncode; writing a directory runs
 * closeCodec before the last raw bytes are flushed, and cleanupCodec runs
 * whenever the codec is replaced or the handle closed.
 *
 * From rastkit.h a codec also uses: the registry calls (TIFFRegisterCODEC,
 * TIFFUnRegisterCODEC, TIFFFindCODEC), the default methods (_TIFFtrue,
 * _TIFFNoPostDecode, _TIFFDefaultStripSize, _TIFFDefaultTileSize, ...),
 * _TIFFSetDefaultCompressionState, TIFFPredictorInit/TIFFPredictorCleanup,
 * TIFFFlushData1, the field calls, the geometry calls and the memory and
 * message wrappers.
 *
 * Layout and version: the only record whose layout this header adds is
 * CodecMethods.  It carries its own size and RASTKIT_CODEC_INTERFACE, which
 * follows the SONAME of librastkit (librastkit.so.3); the library refuses
 * a record built against another layout with a message, so a codec built
 * for another version fails to install instead of corrupting the handle.
 */
#ifndef RASTKIT_CODEC_H
#define RASTKIT_CODEC_H

#include "rastkit.h"

#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version of the codec-writer interface: the number of the SONAME of the
 * library it belongs to (librastkit.so.3).  Changes whenever CodecMethods
 * or the meaning of a call below changes. */
#define RASTKIT_CODEC_INTERFACE 3

/* ---- Method slot types ---- */

/* setupDecode, setupEncode, postEncode: non-zero for success. */
typedef int (*CodecBoolMethod)(TIFFHandle *handle);
/* preDecode, preEncode: the plane (sample) of the strip or tile started. */
typedef int (*CodecPreMethod)(TIFFHandle *handle, uint16_t plane);
/* decodeRow/Strip/Tile and encodeRow/Strip/Tile: greater than 0 success,
 * 0 failure, negative when the operation is not implemented. */
typedef int (*CodecCodeMethod)(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane);
/* closeCodec, cleanupCodec. */
typedef void (*CodecVoidMethod)(TIFFHandle *handle);
/* seekRow: skip rows of the current strip; non-zero for success. */
typedef int (*CodecSeekMethod)(TIFFHandle *handle, uint32_t rows);
/* defaultStripSize: rows per strip for a requested value. */
typedef uint32_t (*CodecStripSizeMethod)(TIFFHandle *handle, uint32_t request);
/* defaultTileSize: adjusts a proposed tile width and length. */
typedef void (*CodecTileSizeMethod)(TIFFHandle *handle, uint32_t *width, uint32_t *length);
/* postDecode: fixes decoded (or, when writing, caller's) samples in place. */
typedef void (*CodecPostDecodeMethod)(TIFFHandle *handle, uint8_t *buffer, int32_t size);

/* The codec method slots of a handle, as a codec installs or reads them.
 * size and version must be those of the header the codec was compiled
 * with: start from _TIFFCodecMethodsTemplate(), never from a record of
 * unknown origin.  A null slot means "leave the handle's slot as it is"
 * when installing. */
typedef struct CodecMethods {
    uint32_t size;    /* sizeof(CodecMethods) */
    uint32_t version; /* RASTKIT_CODEC_INTERFACE */
    CodecBoolMethod setupDecode;
    CodecPreMethod preDecode;
    CodecCodeMethod decodeRow;
    CodecCodeMethod decodeStrip;
    CodecCodeMethod decodeTile;
    CodecBoolMethod setupEncode;
    CodecPreMethod preEncode;
    CodecBoolMethod postEncode;
    CodecCodeMethod encodeRow;
    CodecCodeMethod encodeStrip;
    CodecCodeMethod encodeTile;
    CodecVoidMethod closeCodec;
    CodecSeekMethod seekRow;
    CodecVoidMethod cleanupCodec;
    CodecStripSizeMethod defaultStripSize;
    CodecTileSizeMethod defaultTileSize;
    CodecPostDecodeMethod postDecode;
} CodecMethods;

/* A record with this header's size and version and every slot null. */
static inline CodecMethods _TIFFCodecMethodsTemplate(void)
{
    CodecMethods methods;
    memset(&methods, 0, sizeof methods);
    methods.size = (uint32_t)sizeof methods;
    methods.version = RASTKIT_CODEC_INTERFACE;
    return methods;
}

/* Installs every non-null slot of `methods` into the handle.  Returns 1,
 * or 0 after reporting "%s: Codec method record of %u bytes, interface %u,
 * does not match this library's (%u bytes, interface %u); rebuild the codec
 * against its rastkit_codec.h" (module "_TIFFSetCodecMethods") when the
 * record's size or version is not this library's; nothing is installed
 * then. */
RASTKIT_API int _TIFFSetCodecMethods(TIFFHandle *handle, const CodecMethods *methods);

/* Copies the handle's current slots into `methods`, whose size and
 * version must be set (_TIFFCodecMethodsTemplate()); a codec that wraps a
 * slot saves the old value this way.  Returns 1, or 0 with the same report
 * (module "_TIFFGetCodecMethods") and `methods` untouched beyond its first
 * two fields. */
RASTKIT_API int _TIFFGetCodecMethods(TIFFHandle *handle, CodecMethods *methods);

/* Whether the current scheme can be decoded and encoded (both 1 in the
 * default state).  A codec that cannot encode sets canEncode to 0; the
 * RGBA renderer's capability check reads canDecode. */
RASTKIT_API void _TIFFSetCodecStatus(TIFFHandle *handle, int canDecode, int canEncode);

/* ---- Handle flags a codec may read and set ---- */

/* Set-up has run (the core sets it; clear it so that the next strip or
 * tile runs setupDecode/setupEncode again, e.g. after a codec tag changed
 * how rows are coded). */
#define CODEC_FLAG_READY 0x20u
/* The codec handles bit order itself: the core never bit-reverses raw
 * data for it (cleared by the default state). */
#define CODEC_FLAG_NO_BITREVERSE 0x100u
/* The codec delivers and accepts upsampled rows (TIFFIsUpSampled); the
 * geometry counts full-resolution rows. */
#define CODEC_FLAG_UPSAMPLING 0x4000u
/* Raw strip and tile reads are refused and strips start without raw
 * bytes: the codec reads its data itself (cleared by the default state). */
#define CODEC_FLAG_NO_RAW_READ 0x20000u

/* The handle's CODEC_FLAG_* bits that are set. */
RASTKIT_API uint32_t _TIFFGetCodecFlags(TIFFHandle *handle);
/* Sets (on non-zero) or clears the given CODEC_FLAG_* bits; other bits of
 * `flags` are ignored. */
RASTKIT_API void _TIFFSetCodecFlags(TIFFHandle *handle, uint32_t flags, int on);

/* ---- Codec state ---- */

/* Allocates the codec's private state: `size` zeroed bytes, aligned for
 * any type, owned by the handle until _TIFFFreeCodecState.  The state also
 * holds, out of the codec's sight, the record TIFFPredictorInit needs, so
 * any codec may support the Predictor tag.  Returns the state, or null
 * after reporting "%s: No space for %s state block" (file name, `name`)
 * with the given module. */
RASTKIT_API void *_TIFFCreateCodecState(TIFFHandle *handle, int32_t size, const char *module,
                                        const char *name);
/* The state made by _TIFFCreateCodecState for the codec now installed, or
 * null when there is none.  Only the codec that created it may call this. */
RASTKIT_API void *_TIFFCodecState(TIFFHandle *handle);
/* Frees the state made by _TIFFCreateCodecState (call TIFFPredictorCleanup
 * first when TIFFPredictorInit was called); the handle then has none. */
RASTKIT_API void _TIFFFreeCodecState(TIFFHandle *handle);

/* ---- Tags ---- */

/* FieldInfo.okToChange: whether the tag may still be set once image data
 * were written. */
#define FIELD_FIXED      0
#define FIELD_CHANGEABLE 1
/* FieldInfo.passCount: whether set and get calls pass a count first. */
#define FIELD_NO_COUNT   0
#define FIELD_PASS_COUNT 1

/* One row of a constant tag table, in the order of FieldInfo's fields:
 * FIELD_ROW(317, 1, 1, SHORT, FIELDBIT_CODEC, FIELD_FIXED, FIELD_NO_COUNT,
 * "Predictor").  The one way every codec, built-in or not, writes its rows.  Usable in C and in C++ constant arrays;
 * the name stays in read-only memory (FieldInfo.name is not const only
 * because the library's anonymous records own theirs). */
#define FIELD_ROW(tag, readCount, writeCount, type, fieldBit, okToChange, passCount, name)         \
    {                                                                                              \
        (tag), (readCount), (writeCount), (type), (fieldBit), (okToChange), (passCount),           \
            (char *)(name)                                                                         \
    }

/* Merges a codec's tag rows into the handle's tag table (they must outlive
 * the handle; the first registration of a (tag, type) pair wins).  Returns
 * 1, or 0 after reporting "Merging %s codec-specific tags failed"
 * (`codecName`) with the given module. */
RASTKIT_API int _TIFFMergeCodecFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count,
                                         const char *module, const char *codecName);

/* Saves the handle's three tag hooks in `parent` and installs the non-null
 * hooks of `hooks` in front of them.  The codec's hooks handle its own tags
 * and pass every other tag, with the untouched argument list, to the saved
 * parent. */
RASTKIT_API void _TIFFChainTagMethods(TIFFHandle *handle, const TagMethods *hooks,
                                      TagMethods *parent);
/* Puts back, from `parent`, each hook that `hooks` installed. */
RASTKIT_API void _TIFFUnchainTagMethods(TIFFHandle *handle, const TagMethods *hooks,
                                        const TagMethods *parent);

/* Whether the directory's presence bit `bit` (FieldInfo.fieldBit; a codec
 * uses FIELDBIT_CODEC and up) is set.  0 for bits outside the set. */
RASTKIT_API int _TIFFFieldBitIsSet(TIFFHandle *handle, int bit);
/* What a codec's vsetfield does after storing one of its tags: sets the
 * presence bit and marks the directory as changed, so that it is written. */
RASTKIT_API void _TIFFMarkFieldSet(TIFFHandle *handle, int bit);

/* Stores a directory value like TIFFSetField, but leaves the presence bits
 * and the directory's changed mark as they were: for a codec that corrects
 * a value to what its data say (e.g. YCbCrSubsampling from a JPEG stream)
 * without the directory counting as set or changed.  Returns TIFFSetField's
 * result. */
RASTKIT_API int _TIFFAdjustField(TIFFHandle *handle, uint32_t tag, ...);

/* ---- Raw buffer ---- */

/* The raw buffer: its start (null when there is none) and, in *size when
 * size is not null, its capacity in bytes. */
RASTKIT_API uint8_t *_TIFFRawBuffer(TIFFHandle *handle, int32_t *size);
/* The raw cursor and, in *count when count is not null, the bytes held:
 * while decoding, the encoded bytes left from the cursor on; while
 * encoding, the bytes written from the start of the buffer. */
RASTKIT_API uint8_t *_TIFFRawCursor(TIFFHandle *handle, int32_t *count);
/* Moves the raw cursor and sets the count of bytes held (meanings as
 * above); the cursor must lie inside the raw buffer. */
RASTKIT_API void _TIFFSetRawCursor(TIFFHandle *handle, uint8_t *cursor, int32_t count);

/* ---- Directory and file facts a codec needs ---- */

/* Strips (or tiles) per sample plane of the current directory. */
RASTKIT_API uint32_t _TIFFStripsPerImage(TIFFHandle *handle);
/* Forgets the cached scanline and tile sizes, so that the core computes
 * them again: for a codec whose mode changes how many bytes a row holds. */
RASTKIT_API void _TIFFResetCachedSizes(TIFFHandle *handle);
/* When the file is mapped into memory: 1, with the mapping's start and
 * size; otherwise 0 (the codec reads through _TIFFReadFileAt). */
RASTKIT_API int _TIFFGetMappedFile(TIFFHandle *handle, const uint8_t **base, uint32_t *size);
/* Reads exactly `size` bytes at file offset `offset` through the handle's
 * own procedures, whichever open made it (classic or 64-bit); the size of
 * the file is TIFFFileSize64 (rastkit_big.h).  Returns 1, or 0 without a
 * report when the bytes cannot all be read (a negative size reads none). */
RASTKIT_API int _TIFFReadFileAt(TIFFHandle *handle, uint64_t offset, void *buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_CODEC_H */

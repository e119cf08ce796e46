/*
 * codec_kit.h - what every codec repeats when it is installed and removed:
 * merging its tag rows, creating its zeroed state with the usual "No space
 * for ... state block" report, and chaining its tag hooks in front of the
 * handle's (and taking them out again).  The built-in codecs call these
 * directly; the codec-writer interface (rastkit_codec.h, codec_api.cpp) is
 * built on the same routines, so the optional codec module and third-party
 * codecs do exactly what the built-in ones do.
 *
 * This header is private to the library.  Tag rows are written with
 * FIELD_ROW (rastkit_codec.h), the one form for every codec's table.
 */
#ifndef RASTKIT_CODECS_CODEC_KIT_H
#define RASTKIT_CODECS_CODEC_KIT_H

#include "core/handle.h"

#include <stddef.h>

namespace rk::codec {

/* Merges count tag rows into the handle's table; on failure reports
 * "Merging %s codec-specific tags failed" (codecName) with the module. */
bool mergeFields(TIFFHandle *handle, const FieldInfo *rows, int count, const char *module,
                 const char *codecName);

template <size_t N>
inline bool mergeFields(TIFFHandle *handle, const FieldInfo (&rows)[N], const char *module,
                        const char *codecName)
{
    return mergeFields(handle, rows, int(N), module, codecName);
}

/* How the no-space report of a state allocation reads. */
enum class StateReport {
    withFileName, /* "%s: No space for %s state block" (file name, codec name) */
    bare          /* "No space for %s state block" (codec name only) */
};

/* Allocates size zeroed bytes as the handle's codecState.  On failure
 * (including a size above the 32-bit limit) reports with the module,
 * naming codecName ("state block" alone when it is null), leaves
 * codecState as it was and returns null. */
void *createState(TIFFHandle *handle, size_t size, const char *module, const char *codecName,
                  StateReport form = StateReport::withFileName);

template <typename State>
inline State *createState(TIFFHandle *handle, const char *module, const char *codecName,
                          StateReport form = StateReport::withFileName)
{
    return static_cast<State *>(createState(handle, sizeof(State), module, codecName, form));
}

/* Frees codecState and clears it. */
void freeState(TIFFHandle *handle);

/* Saves the handle's tag hooks in parent and installs the non-null hooks
 * of mine in front of them. */
void chainTagMethods(TIFFHandle *handle, const TagMethods &mine, TagMethods *parent);
/* Puts back, from parent, each hook that mine installed. */
void unchainTagMethods(TIFFHandle *handle, const TagMethods &mine, const TagMethods &parent);

}  // namespace rk::codec

#endif /* RASTKIT_CODECS_CODEC_KIT_H */

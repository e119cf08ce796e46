/*
 * codec_kit.cpp - the installation chores every codec shares (see
 * codec_kit.h): tag rows, state block, tag-hook chain.
 */
#include "codecs/codec_kit.h"

#include "core/report.h"

#include <string.h>

namespace rk::codec {

// Does the shared work of installing and removing a codec on the handle's tag table, codecState
// and tagMethods. Creation and chaining have matching undo calls, and chains must be undone in
// reverse order: unchaining an earlier codec first would also drop a later hook in the same slot.
bool mergeFields(TIFFHandle *handle, const FieldInfo *rows, int count, const char *module,
                 const char *codecName)
{
    return _TIFFMergeFieldInfo(handle, rows, count) != 0 ||
        rk::reportError(handle, module, "Merging %s codec-specific tags failed", codecName);
}

void *createState(TIFFHandle *handle, size_t size, const char *module, const char *codecName,
                  StateReport form)
{
    // The limit is tested before the narrowing cast; 2^32 + 16 would otherwise allocate 16 bytes
    // and the memset would run far past them.
    void *state = size <= size_t(INT32_MAX) ? _TIFFmalloc(int32_t(size)) : nullptr;
    if (state == nullptr) {
        const char *what = codecName != nullptr ? codecName : "";
        const char *gap = codecName != nullptr ? " " : "";
        if (form == StateReport::bare)
            rk::reportError(handle, module, "No space for %s%sstate block", what, gap);
        else
            RK_FAIL(handle, module, "No space for %s%sstate block", what, gap);
        return nullptr;
    }
    memset(state, 0, size);
    handle->codecState = state;
    return state;
}

void freeState(TIFFHandle *handle)
{
    _TIFFfree(handle->codecState);
    handle->codecState = nullptr;
}

namespace {

/* Copies into `to` the slots of `from` that `mine` fills. */
void takeMySlots(TagMethods &to, const TagMethods &from, const TagMethods &mine)
{
    // The test is on mine, not from, so a null hook saved in the parent is restored as null.
    if (mine.vsetfield != nullptr)
        to.vsetfield = from.vsetfield;
    if (mine.vgetfield != nullptr)
        to.vgetfield = from.vgetfield;
    if (mine.printdir != nullptr)
        to.printdir = from.printdir;
}

}  // namespace

void chainTagMethods(TIFFHandle *handle, const TagMethods &mine, TagMethods *parent)
{
    *parent = handle->tagMethods;
    // Here mine is both the source and the choice of slots.
    takeMySlots(handle->tagMethods, mine, mine);
}

void unchainTagMethods(TIFFHandle *handle, const TagMethods &mine, const TagMethods &parent)
{
    takeMySlots(handle->tagMethods, parent, mine);
}

}  // namespace rk::codec

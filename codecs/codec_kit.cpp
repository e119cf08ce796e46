/*
 * codec_kit.cpp - the installation chores every codec shares (see
 * codec_kit.h): tag rows, state block, tag-hook chain.
 */
#include "codecs/codec_kit.h"

#include "core/report.h"

#include <string.h>

namespace rk::codec {

bool mergeFields(TIFFHandle *handle, const FieldInfo *rows, int count, const char *module,
                 const char *codecName)
{
    return _TIFFMergeFieldInfo(handle, rows, count) != 0 ||
        rk::reportError(handle, module, "Merging %s codec-specific tags failed", codecName);
}

void *createState(TIFFHandle *handle, size_t size, const char *module, const char *codecName,
                  StateReport form)
{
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

void chainTagMethods(TIFFHandle *handle, const TagMethods &mine, TagMethods *parent)
{
    TagMethods &tags = handle->tagMethods;
    *parent = tags;
    if (mine.vsetfield != nullptr)
        tags.vsetfield = mine.vsetfield;
    if (mine.vgetfield != nullptr)
        tags.vgetfield = mine.vgetfield;
    if (mine.printdir != nullptr)
        tags.printdir = mine.printdir;
}

void unchainTagMethods(TIFFHandle *handle, const TagMethods &mine, const TagMethods &parent)
{
    TagMethods &tags = handle->tagMethods;
    if (mine.vsetfield != nullptr)
        tags.vsetfield = parent.vsetfield;
    if (mine.vgetfield != nullptr)
        tags.vgetfield = parent.vgetfield;
    if (mine.printdir != nullptr)
        tags.printdir = parent.printdir;
}

}  // namespace rk::codec

// Tag names from the library's tables, without a file to open.
#include "tag_names.h"

#include <rastkit.h>

namespace {

const char *findIn(const FieldInfo *table, size_t n, uint32_t tag)
{
    for (size_t i = 0; i < n; i++)
        if (table[i].tag == tag)
            return table[i].name;
    return nullptr;
}

/* A handle on /dev/null through which every codec has merged its tags:
 * the library offers codec tag records only on a handle. */
TIFFHandle *codecTags()
{
    static TIFFHandle *handle = [] {
        // Nothing said about this handle is the user's business.
        ErrorHandler errors = TIFFSetErrorHandler(nullptr);
        ErrorHandler warnings = TIFFSetWarningHandler(nullptr);
        ErrorHandlerExt errorsExt = TIFFSetErrorHandlerExt(nullptr);
        ErrorHandlerExt warningsExt = TIFFSetWarningHandlerExt(nullptr);
        TIFFHandle *t = TIFFOpen("/dev/null", "w");
        for (const CodecEntry *c = _TIFFBuiltinCODECS; t && c->name; c++)
            TIFFSetField(t, TAG_COMPRESSION, int(c->scheme));
        TIFFSetErrorHandler(errors);
        TIFFSetWarningHandler(warnings);
        TIFFSetErrorHandlerExt(errorsExt);
        TIFFSetWarningHandlerExt(warningsExt);
        return t;
    }();
    return handle;
}

}  // namespace

const char *tagName(uint32_t tag, bool exif)
{
    size_t n = 0;
    const FieldInfo *table = _TIFFGetExifFieldInfo(&n);
    const char *name = exif ? findIn(table, n, tag) : nullptr;
    if (!name) {
        table = _TIFFGetFieldInfo(&n);
        name = findIn(table, n, tag);
    }
    if (!name && !exif) {
        table = _TIFFGetExifFieldInfo(&n);
        name = findIn(table, n, tag);
    }
    if (!name && codecTags()) {
        const FieldInfo *fi = TIFFFindFieldInfo(codecTags(), tag, NOTYPE);
        name = fi ? fi->name : nullptr;
    }
    return name;
}

/*
 * bare_handle.h - a zeroed TIFFHandle for tests of in-memory services (tag
 * registry, client info) that must not depend on the open and close paths.
 * It releases by hand only what those services allocate: the tag table,
 * the anonymous tag records and the client-info links.
 */
#ifndef RK_TEST_BARE_HANDLE_H
#define RK_TEST_BARE_HANDLE_H

#include <cstring>

#include "core/handle.h"

struct BareHandle {
    TIFFHandle *h;

    explicit BareHandle(const char *fileName = "bare.tif")
    {
        h = static_cast<TIFFHandle *>(_TIFFmalloc(sizeof(TIFFHandle)));
        memset(h, 0, sizeof(TIFFHandle));
        h->fileName = const_cast<char *>(fileName);
    }
    ~BareHandle()
    {
        for (ClientInfoLink *link = h->clientInfoList; link != nullptr;) {
            ClientInfoLink *next = link->next;
            _TIFFfree(link->name);
            _TIFFfree(link);
            link = next;
        }
        _TIFFFreeAnonFields(h);
        _TIFFfree(h->fieldTable);
        _TIFFfree(h);
    }
    BareHandle(const BareHandle &) = delete;
    BareHandle &operator=(const BareHandle &) = delete;

    // Installs the built-in core table, as every directory set-up does.
    void setupCore()
    {
        size_t count = 0;
        const FieldInfo *core = _TIFFGetFieldInfo(&count);
        _TIFFSetupFieldInfo(h, core, count);
    }
};

#endif

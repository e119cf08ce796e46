/*
 * client_info.cpp - per-handle accessors for callers: named client data
 * kept on the handle, the list of custom values of the current directory
 * by index, and the handle's tag hooks.
 *
 * The client-info links own their copied names, never the data they carry;
 * TIFFCleanup frees the links.
 */
#include "core/handle.h"

namespace {

ClientInfoLink *findClientInfo(TIFFHandle *handle, const char *name)
{
    for (ClientInfoLink *link = handle->clientInfoList; link != nullptr; link = link->next) {
        if (strcmp(link->name, name) == 0)
            return link;
    }
    return nullptr;
}

}  // namespace

extern "C" {

void *TIFFGetClientInfo(TIFFHandle *handle, const char *name)
{
    if (name == nullptr)
        return nullptr;
    ClientInfoLink *link = findClientInfo(handle, name);
    return link != nullptr ? link->data : nullptr;
}

/* When memory runs out the data is simply not stored: the caller finds no
 * link under the name afterwards. */
void TIFFSetClientInfo(TIFFHandle *handle, void *data, const char *name)
{
    if (name == nullptr)
        return;
    ClientInfoLink *link = findClientInfo(handle, name);
    if (link != nullptr) {
        link->data = data;
        return;
    }
    const size_t nameSize = strlen(name) + 1;
    if (nameSize > static_cast<size_t>(INT32_MAX))
        return;
    link = static_cast<ClientInfoLink *>(_TIFFmalloc(sizeof(ClientInfoLink)));
    if (link == nullptr)
        return;
    link->name = static_cast<char *>(_TIFFmalloc(static_cast<int32_t>(nameSize)));
    if (link->name == nullptr) {
        _TIFFfree(link);
        return;
    }
    _TIFFmemcpy(link->name, name, static_cast<int32_t>(nameSize));
    link->data = data;
    link->next = handle->clientInfoList;
    handle->clientInfoList = link;
}

int TIFFGetTagListCount(TIFFHandle *handle) { return handle->dir.customValueCount; }

uint32_t TIFFGetTagListEntry(TIFFHandle *handle, int index)
{
    const DirValues &dir = handle->dir;
    if (index < 0 || index >= dir.customValueCount || dir.customValues == nullptr)
        return static_cast<uint32_t>(-1);
    return dir.customValues[index].info->tag;
}

TagMethods *TIFFAccessTagMethods(TIFFHandle *handle) { return &handle->tagMethods; }

}  // extern "C"

/*
 * codec_registry.cpp - finding the codec for a Compression value: the
 * process-wide list of client-registered codecs (newest first, searched
 * before the built-in table, so a registration overrides a built-in row),
 * registration and unregistration, the configured test and listing, and
 * selecting a codec for a handle.
 *
 * The client list is an unguarded global: it must not change while another
 * thread looks codecs up or opens files.
 */
#include "core/handle.h"

#include <string.h>

/* One registration: a single allocation holding the link, the entry it
 * points to and a copy of the name that the entry's name points to. */
struct CodecLink {
    CodecLink *next;
    CodecEntry *codec;
};

namespace {

struct CodecNode {
    CodecLink link;
    CodecEntry entry;
};

CodecLink *registeredCODECS = nullptr;

/* Grows `list` (holding `count` entries) by one copy of `entry`; on failure
 * the list is freed and null returned. */
CodecEntry *appendEntry(CodecEntry *list, int32_t &count, const CodecEntry &entry)
{
    auto *grown =
        static_cast<CodecEntry *>(_TIFFrealloc(list, (count + 1) * (int32_t)sizeof(CodecEntry)));
    if (grown == nullptr) {
        _TIFFfree(list);
        return nullptr;
    }
    grown[count++] = entry;
    return grown;
}

}  // namespace

extern "C" {

const CodecEntry *TIFFFindCODEC(uint16_t scheme)
{
    for (const CodecLink *link = registeredCODECS; link != nullptr; link = link->next)
        if (link->codec->scheme == scheme)
            return link->codec;
    for (const CodecEntry *row = _TIFFBuiltinCODECS; row->name != nullptr; row++)
        if (row->scheme == scheme)
            return row;
    return nullptr;
}

CodecEntry *TIFFRegisterCODEC(uint16_t scheme, const char *name, CodecInitMethod init)
{
    size_t nameSize = strlen(name) + 1;
    CodecNode *node = nullptr;
    if (nameSize <= (size_t)INT32_MAX - sizeof(CodecNode))
        node = static_cast<CodecNode *>(_TIFFmalloc((int32_t)(sizeof(CodecNode) + nameSize)));
    if (node == nullptr) {
        TIFFErrorExt(nullptr, "TIFFRegisterCODEC", "No space to register compression scheme %s",
                     name);
        return nullptr;
    }
    char *copy = reinterpret_cast<char *>(node + 1);
    memcpy(copy, name, nameSize);
    node->entry.name = copy;
    node->entry.scheme = scheme;
    node->entry.init = init;
    node->link.codec = &node->entry;
    node->link.next = registeredCODECS;
    registeredCODECS = &node->link;
    return &node->entry;
}

void TIFFUnRegisterCODEC(CodecEntry *entry)
{
    for (CodecLink **at = &registeredCODECS; *at != nullptr; at = &(*at)->next) {
        if ((*at)->codec == entry) {
            CodecLink *found = *at;
            *at = found->next;
            _TIFFfree(found);
            return;
        }
    }
    TIFFErrorExt(nullptr, "TIFFUnRegisterCODEC",
                 "Cannot remove compression scheme %s; not registered", entry->name);
}

int TIFFIsCODECConfigured(uint16_t scheme)
{
    const CodecEntry *codec = TIFFFindCODEC(scheme);
    return codec != nullptr && codec->init != nullptr && codec->init != NotConfigured;
}

CodecEntry *TIFFGetConfiguredCODECs(void)
{
    CodecEntry *list = nullptr;
    int32_t count = 0;
    for (const CodecLink *link = registeredCODECS; link != nullptr; link = link->next)
        if ((list = appendEntry(list, count, *link->codec)) == nullptr)
            return nullptr;
    for (const CodecEntry *row = _TIFFBuiltinCODECS; row->name != nullptr; row++)
        if (TIFFIsCODECConfigured(row->scheme) &&
            (list = appendEntry(list, count, *row)) == nullptr)
            return nullptr;
    return appendEntry(list, count, CodecEntry{});
}

int TIFFSetCompressionScheme(TIFFHandle *handle, int scheme)
{
    const CodecEntry *codec = TIFFFindCODEC((uint16_t)scheme);
    _TIFFSetDefaultCompressionState(handle);
    return codec != nullptr && codec->init != nullptr ? codec->init(handle, scheme) : 1;
}

}  // extern "C"

/*
 * print_hook.h - what a handle's printdir hook (a codec's tag printer)
 * writes, as a string, for tests of the codecs' print hooks.
 */
#ifndef RK_TEST_PRINT_HOOK_H
#define RK_TEST_PRINT_HOOK_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/handle.h"

inline std::string printedByHook(TIFFHandle *handle, long flags = 0)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    handle->tagMethods.printdir(handle, f, flags);
    fclose(f);
    std::string s(text, size);
    free(text);
    return s;
}

#endif

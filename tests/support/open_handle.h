/*
 * open_handle.h - a real handle on an in-memory stream for tests of the
 * directory values: opened with TIFFClientOpen (so it carries a default
 * directory) and closed when the fixture goes out of scope.
 */
#ifndef RK_TEST_OPEN_HANDLE_H
#define RK_TEST_OPEN_HANDLE_H

#include "core/handle.h"
#include "support/mem_stream.h"

struct OpenHandle {
    MemStream stream;
    TIFFHandle *h;

    explicit OpenHandle(const char *mode = "w") : h(stream.open(mode)) {}
    ~OpenHandle()
    {
        if (h != nullptr) {
            // Nothing of these tests is meant to reach the stream.
            TIFFSetMode(h, O_RDONLY);
            TIFFClose(h);
        }
    }
    OpenHandle(const OpenHandle &) = delete;
    OpenHandle &operator=(const OpenHandle &) = delete;

    DirValues &dir() const { return h->dir; }
};

#endif

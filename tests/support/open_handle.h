/*
 * open_handle.h - the tests' one owner of a real handle: an in-memory
 * stream and a handle opened on it with TIFFClientOpen, closed when the
 * fixture goes out of scope, also when an assertion ends the test early.
 *
 *   OpenHandle f;              a new file ("w"): a default directory to fill
 *   OpenHandle f(bytes, "r");  hand-made or written bytes, opened as asked
 *
 * A new file is closed without flushing unless Flush is asked for: what a
 * test of the directory values sets is not meant to reach the stream.  An
 * opened file is closed normally; close() closes at once, so that a test
 * can check the bytes written.
 */
#ifndef RK_TEST_OPEN_HANDLE_H
#define RK_TEST_OPEN_HANDLE_H

#include <utility>
#include <vector>

#include "core/handle.h"
#include "support/mem_stream.h"

struct OpenHandle {
    enum Closing { Flush, Discard };

    MemStream stream;
    TIFFHandle *h = nullptr;

    explicit OpenHandle(const char *mode = "w", Closing closing = Discard)
        : discard_(closing == Discard)
    {
        h = stream.open(mode);
    }
    explicit OpenHandle(std::vector<uint8_t> bytes, const char *mode = "r", bool allowMap = true)
        : stream(std::move(bytes))
    {
        stream.allowMap = allowMap;
        h = stream.open(mode);
    }
    ~OpenHandle()
    {
        if (h != nullptr && discard_)
            TIFFSetMode(h, O_RDONLY);
        close();
    }
    OpenHandle(const OpenHandle &) = delete;
    OpenHandle &operator=(const OpenHandle &) = delete;

    void close()
    {
        TIFFClose(h);
        h = nullptr;
    }
    DirValues &dir() const { return h->dir; }

  private:
    bool discard_ = false;
};

#endif

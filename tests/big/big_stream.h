/*
 * big_stream.h - an in-memory file behind the 64-bit client procedures,
 * for the BigTIFF tests: a byte vector with a 64-bit position.  Reads
 * past the end return what is there; seeks anywhere succeed, and a write
 * past the end grows the file (with zeros in any gap).
 */
#ifndef RK_TEST_BIG_STREAM_H
#define RK_TEST_BIG_STREAM_H

#include <cstdint>
#include <cstring>
#include <stdio.h>
#include <vector>

#include "rastkit.h"

struct BigStream {
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;

    static BigStream *of(void *cd) { return static_cast<BigStream *>(cd); }
    static int64_t read(void *cd, void *buffer, int64_t size)
    {
        BigStream *s = of(cd);
        const uint64_t left = s->pos < s->bytes.size() ? s->bytes.size() - s->pos : 0;
        const uint64_t n = uint64_t(size) < left ? uint64_t(size) : left;
        if (n > 0)
            std::memcpy(buffer, s->bytes.data() + s->pos, size_t(n));
        s->pos += n;
        return int64_t(n);
    }
    static int64_t write(void *cd, void *buffer, int64_t size)
    {
        BigStream *s = of(cd);
        if (s->pos + uint64_t(size) > s->bytes.size())
            s->bytes.resize(size_t(s->pos + uint64_t(size)));
        std::memcpy(s->bytes.data() + s->pos, buffer, size_t(size));
        s->pos += uint64_t(size);
        return size;
    }
    static uint64_t seek(void *cd, uint64_t offset, int whence)
    {
        BigStream *s = of(cd);
        const uint64_t base = whence == SEEK_CUR ? s->pos
            : whence == SEEK_END                 ? s->bytes.size()
                                                 : 0;
        s->pos = base + offset;
        return s->pos;
    }
    static int close(void *) { return 0; }
    static uint64_t size(void *cd) { return of(cd)->bytes.size(); }

    TIFFHandle *open(const char *mode, const char *name = "big.tif")
    {
        pos = 0;
        return TIFFClientOpenBig(name, mode, this, read, write, seek, close, size, nullptr,
                                 nullptr);
    }
};

#endif

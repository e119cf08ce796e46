// Client I/O procedures that fail on demand, over an in-memory file.
#include "support/fault_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

FaultStream *fs(void *cd) { return static_cast<FaultStream *>(cd); }

int32_t faultRead(void *cd, void *buf, int32_t size)
{
    FaultStream *s = fs(cd);
    // The call is counted before anything else, so a read at the end of the file is a failure
    // point too.
    if (s->hit(IoCall::Read)) {
        if (s->fault != IoFault::Short)
            return -1;
        // A short read goes on with half the request: 100 bytes become 50, and 1 becomes 0.
        size /= 2;
    }
    // A seek may have left pos beyond the end. Testing that here keeps the subtraction below from
    // wrapping.
    if (size <= 0 || s->pos >= s->bytes.size())
        return 0;
    const size_t n = std::min<size_t>(size_t(size), s->bytes.size() - s->pos);
    std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += uint32_t(n);
    return int32_t(n);
}

int32_t faultWrite(void *cd, void *buf, int32_t size)
{
    FaultStream *s = fs(cd);
    if (size < 0)
        return -1;
    if (s->hit(IoCall::Write)) {
        if (s->fault != IoFault::Short)
            return -1;
        // The first half is really stored and pos moves past it, as with a partial write to disk.
        // The other faults store nothing.
        size /= 2;
    }
    // Writing beyond the end fills the gap with zeros: at pos 100 in a 40-byte file, 10 bytes grow
    // it to 110.
    if (s->bytes.size() < size_t(s->pos) + size_t(size))
        s->bytes.resize(size_t(s->pos) + size_t(size));
    std::memcpy(s->bytes.data() + s->pos, buf, size_t(size));
    s->pos += uint32_t(size);
    return size;
}

uint32_t faultSeek(void *cd, uint32_t off, int whence)
{
    FaultStream *s = fs(cd);
    if (s->hit(IoCall::Seek))
        return UINT32_MAX;
    const uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->bytes.size() : 0;
    // Relative offsets arrive unsigned, so a step back relies on 32-bit wrap: from 100, an offset
    // of -4 comes in as 4294967292 and gives 96.
    const uint64_t target = whence == SEEK_SET ? uint64_t(off) : uint64_t(uint32_t(base + off));
    s->pos = uint32_t(std::min<uint64_t>(target, UINT32_MAX));
    return s->pos;
}

// The bytes stay in the stream, so a test can inspect or reopen them after the handle is closed.
int faultClose(void *) { return 0; }

uint32_t faultSize(void *cd)
{
    FaultStream *s = fs(cd);
    return s->hit(IoCall::Size) ? 0 : uint32_t(s->bytes.size());
}

// Hands out the vector's own storage, so the pointer holds only until a write makes the vector
// grow.
int faultMap(void *cd, void **base, uint32_t *size)
{
    FaultStream *s = fs(cd);
    if (s->hit(IoCall::Map) || s->bytes.empty())
        return 0;
    *base = s->bytes.data();
    *size = uint32_t(s->bytes.size());
    return 1;
}

void faultUnmap(void *, void *, uint32_t) {}

/* The same calls behind the 64-bit procedures, counted alike. */
int64_t faultRead64(void *cd, void *buf, int64_t size)
{
    return size > INT32_MAX ? -1 : faultRead(cd, buf, int32_t(size));
}

int64_t faultWrite64(void *cd, void *buf, int64_t size)
{
    return size > INT32_MAX ? -1 : faultWrite(cd, buf, int32_t(size));
}

uint64_t faultSeek64(void *cd, uint64_t off, int whence)
{
    if (off > UINT32_MAX)
        return UINT64_MAX; /* beyond anything in memory */
    const uint32_t at = faultSeek(cd, uint32_t(off), whence);
    // The 32-bit failure value must be widened, or the caller would take 4294967295 for a valid
    // position.
    return at == UINT32_MAX ? UINT64_MAX : at;
}

uint64_t faultSize64(void *cd) { return faultSize(cd); }

int faultMap64(void *cd, void **base, uint64_t *size)
{
    uint32_t size32 = 0;
    if (!faultMap(cd, base, &size32))
        return 0;
    *size = size32;
    return 1;
}

void faultUnmap64(void *, void *, uint64_t) {}

// A BigTIFF header has version 43 in bytes 2 and 3: 2B 00 in little-endian files, 00 2B in
// big-endian ones. Checking both positions avoids reading the byte order first.
bool wantsBigOpen(const char *mode, const std::vector<uint8_t> &bytes)
{
    return strchr(mode, '8') != nullptr ||
        (bytes.size() >= 4 && (bytes[2] == 43 || bytes[3] == 43));
}

}  // namespace

// Resets the counters but leaves bytes and pos alone. With n = 0 nothing fails, and the counts
// afterwards show how many failure points an operation has.
void FaultStream::arm(IoCall call, uint64_t n, IoFault how)
{
    calls.fill(0);
    target = call;
    failAt = n;
    fault = how;
    injected = false;
}

bool FaultStream::hit(IoCall call)
{
    const uint64_t n = ++calls[int(call)];
    if (failAt == 0 || call != target)
        return false;
    // Calls are numbered from 1. With failAt = 3, DiskFull fails calls 3, 4, 5 and so on, while
    // the other faults hit call 3 alone, so a retry gets through.
    const bool fails = fault == IoFault::DiskFull ? n >= failAt : n == failAt;
    injected = injected || fails;
    return fails;
}

// Does not reset the counters, so calls made while opening count towards an earlier arm. The
// handle keeps this as its client data, so the stream must not move or die before the close.
TIFFHandle *FaultStream::open(const char *mode, const char *name)
{
    pos = 0;
    if (wantsBigOpen(mode, bytes))
        return TIFFClientOpenBig(name, mode, this, faultRead64, faultWrite64, faultSeek64,
                                 faultClose, faultSize64, faultMap64, faultUnmap64);
    return TIFFClientOpen(name, mode, this, faultRead, faultWrite, faultSeek, faultClose, faultSize,
                          faultMap, faultUnmap);
}

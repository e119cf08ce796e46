/*
 * posix_io_big.cpp - the POSIX backend of the 64-bit opens: the client
 * procedures with 64-bit offsets and sizes over a descriptor, and
 * TIFFOpenBig / TIFFFdOpenBig that install them.  The client data is the
 * descriptor itself, as for the classic backend.
 */
#include "core/posix_io.h"

#include "core/handle.h"

#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using rk::asClientData;
using rk::descriptor;

int64_t readProc64(void *fd, void *buffer, int64_t size)
{
    // A negative size would turn into a huge size_t in the cast, so it gets the same -1 as a
    // failed read.
    if (size < 0)
        return -1;
    return int64_t(read(descriptor(fd), buffer, size_t(size)));
}

int64_t writeProc64(void *fd, void *buffer, int64_t size)
{
    if (size < 0)
        return -1;
    return int64_t(write(descriptor(fd), buffer, size_t(size)));
}

uint64_t seekProc64(void *fd, uint64_t offset, int whence)
{
    // Offsets here are absolute or forward only: a step back of 4 passed as 2^64 - 4 is refused,
    // where _tiffSeekProc would wrap it modulo 2^32.
    if (offset > uint64_t(INT64_MAX))
        return UINT64_MAX;
    const off_t result = lseek(descriptor(fd), off_t(offset), whence);
    return result < 0 ? UINT64_MAX : uint64_t(result);
}

uint64_t sizeProc64(void *fd)
{
    struct stat info;
    // A failed fstat looks like an empty file to the caller, and mapProc64 declines both.
    if (fstat(descriptor(fd), &info) != 0 || info.st_size < 0)
        return 0;
    return uint64_t(info.st_size);
}

int mapProc64(void *fd, void **base, uint64_t *size)
{
    const uint64_t length = sizeProc64(fd);
    // mmap rejects a zero length, and a length above SIZE_MAX would be cut by the cast where
    // size_t has 32 bits.
    if (length == 0 || length > SIZE_MAX)
        return 0;
    void *address = mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, descriptor(fd), 0);
    if (address == MAP_FAILED)
        return 0;
    *base = address;
    *size = length;
    return 1;
}

// The size must be the length mapProc64 returned; mapFile passes it straight back when the file
// exceeds UINT32_MAX bytes.
void unmapProc64(void *, void *base, uint64_t size) { munmap(base, size_t(size)); }

TIFFHandle *openDescriptor(int fd, const char *name, const char *mode)
{
    TIFFHandle *handle =
        TIFFClientOpenBig(name, mode, asClientData(fd), readProc64, writeProc64, seekProc64,
                          _tiffCloseProc, sizeProc64, mapProc64, unmapProc64);
    // Set only after the header has been read, so the procedures above take the descriptor from
    // the client data.
    if (handle != nullptr)
        handle->fileDescriptor = fd;
    return handle;
}

}  // namespace

extern "C" {

TIFFHandle *TIFFOpenBig(const char *path, const char *mode)
{
    return rk::openPathAs(path, mode, "TIFFOpenBig", openDescriptor);
}

TIFFHandle *TIFFFdOpenBig(int fd, const char *name, const char *mode)
{
    // On null the descriptor is still open and remains the caller's to close, unlike in
    // TIFFOpenBig.
    return openDescriptor(fd, name, mode);
}

}  // extern "C"

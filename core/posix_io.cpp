/*
 * posix_io.cpp - the POSIX backend: the seven client I/O procedures over a
 * descriptor, and the two opens by path and by descriptor that install them.
 *
 * These procedures take and return 32-bit offsets and sizes (the 64-bit
 * backend is posix_io_big.cpp).  A relative seek (SEEK_CUR, SEEK_END) is
 * therefore taken modulo 2^32, so that an offset that wrapped below zero
 * ("back 4 bytes") lands where a 32-bit caller means, not 4 GiB further on.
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

TIFFHandle *openDescriptor(int fd, const char *name, const char *mode)
{
    TIFFHandle *handle =
        TIFFClientOpen(name, mode, asClientData(fd), _tiffReadProc, _tiffWriteProc, _tiffSeekProc,
                       _tiffCloseProc, _tiffSizeProc, _tiffMapProc, _tiffUnmapProc);
    if (handle != nullptr)
        handle->fileDescriptor = fd;
    return handle;
}

}  // namespace

int32_t _tiffReadProc(void *fd, void *buffer, int32_t size)
{
    if (size < 0)
        return -1;
    return int32_t(read(descriptor(fd), buffer, size_t(size)));
}

int32_t _tiffWriteProc(void *fd, void *buffer, int32_t size)
{
    if (size < 0)
        return -1;
    return int32_t(write(descriptor(fd), buffer, size_t(size)));
}

uint32_t _tiffSeekProc(void *fd, uint32_t offset, int whence)
{
    off_t target = off_t(offset);
    if (whence == SEEK_CUR || whence == SEEK_END) {
        off_t base = lseek(descriptor(fd), 0, whence);
        if (base < 0)
            return UINT32_MAX;
        target = off_t(uint32_t(uint64_t(base) + offset));
        if (target == base)
            return uint32_t(base);  // already there: appends ask for the end often
    } else if (whence != SEEK_SET) {
        return UINT32_MAX;
    }
    off_t result = lseek(descriptor(fd), target, SEEK_SET);
    return result < 0 ? UINT32_MAX : uint32_t(result);
}

int _tiffCloseProc(void *fd) { return close(descriptor(fd)); }

uint32_t _tiffSizeProc(void *fd)
{
    struct stat info;
    if (fstat(descriptor(fd), &info) != 0)
        return 0;
    // A classic TIFF with trailing data past 4 GiB: every offset below the
    // limit stays readable, where a cut size would wrap to a small one.
    if (uint64_t(info.st_size) > UINT32_MAX)
        return UINT32_MAX;
    return uint32_t(info.st_size);
}

/* An empty file or a failed fstat asks mmap for zero bytes, which fails:
 * the handle then reads through the descriptor. */
int _tiffMapProc(void *fd, void **base, uint32_t *size)
{
    uint32_t length = _tiffSizeProc(fd);
    if (length == UINT32_MAX)
        return 0;
    void *address = mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, descriptor(fd), 0);
    *base = address;
    if (address == MAP_FAILED)
        return 0;
    *size = length;
    return 1;
}

void _tiffUnmapProc(void *, void *base, uint32_t size) { munmap(base, size_t(size)); }

int rk::openPath(const char *path, const char *mode, const char *module)
{
    const int flags = _TIFFgetMode(mode, module);
    if (flags == -1)
        return -1;
    const int fd = open(path, flags, 0666);
    if (fd < 0)
        TIFFErrorExt(nullptr, module, "%s: Cannot open", path);
    return fd;
}

TIFFHandle *rk::openPathAs(const char *path, const char *mode, const char *module,
                           DescriptorOpener openDescriptor)
{
    const int fd = openPath(path, mode, module);
    if (fd < 0)
        return nullptr;
    TIFFHandle *handle = openDescriptor(fd, path, mode);
    if (handle == nullptr)
        close(fd);
    return handle;
}

extern "C" {

TIFFHandle *TIFFOpen(const char *path, const char *mode)
{
    return rk::openPathAs(path, mode, "TIFFOpen", openDescriptor);
}

TIFFHandle *TIFFFdOpen(int fd, const char *name, const char *mode)
{
    return openDescriptor(fd, name, mode);
}

}  // extern "C"

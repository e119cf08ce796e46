/*
 * posix_io.h - private declarations of the POSIX client I/O procedures that
 * TIFFOpen and TIFFFdOpen install.  The client data of such a handle is the
 * descriptor itself, held in the pointer-sized value.
 */
#ifndef RASTKIT_CORE_POSIX_IO_H
#define RASTKIT_CORE_POSIX_IO_H

#include "rastkit.h"

int32_t _tiffReadProc(void *fd, void *buffer, int32_t size);
int32_t _tiffWriteProc(void *fd, void *buffer, int32_t size);
uint32_t _tiffSeekProc(void *fd, uint32_t offset, int whence);
int _tiffCloseProc(void *fd);
uint32_t _tiffSizeProc(void *fd);
int _tiffMapProc(void *fd, void **base, uint32_t *size);
void _tiffUnmapProc(void *fd, void *base, uint32_t size);

namespace rk {
/* The descriptor held in a handle's client data, and back. */
inline int descriptor(void *fd) { return int(reinterpret_cast<intptr_t>(fd)); }
inline void *asClientData(int fd) { return reinterpret_cast<void *>(intptr_t(fd)); }

/* open(2) of path with the flags of the mode (permissions 0666): the
 * descriptor, or -1 after reporting a bad mode or "%s: Cannot open". */
int openPath(const char *path, const char *mode, const char *module);

/* A handle on path through openDescriptor, the 32- or 64-bit form; the
 * descriptor is closed again when no handle takes it. */
using DescriptorOpener = TIFFHandle *(*)(int fd, const char *name, const char *mode);
TIFFHandle *openPathAs(const char *path, const char *mode, const char *module,
                       DescriptorOpener openDescriptor);
}  // namespace rk

#endif /* RASTKIT_CORE_POSIX_IO_H */

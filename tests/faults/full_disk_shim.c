/*
 * full_disk_shim.c - LD_PRELOAD library for the tool's full-disk test:
 * once RK_DISK_BYTES bytes have gone to files (descriptors above 2), every
 * further write fails with ENOSPC, as on a file system that filled up.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

static long long written;

ssize_t write(int fd, const void *buffer, size_t size)
{
    static ssize_t (*real)(int, const void *, size_t);
    if (real == NULL)
        real = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    const char *limit = getenv("RK_DISK_BYTES");
    if (fd > 2 && limit != NULL) {
        if (written + (long long)size > atoll(limit)) {
            errno = ENOSPC;
            return -1;
        }
        written += (long long)size;
    }
    return real(fd, buffer, size);
}

/*
 * file_io.cpp - the handle's file I/O over either set of client
 * procedures.  With the classic procedures an offset beyond 32 bits cannot
 * be expressed: such a seek fails here, before the client is called, so a
 * classic stream is never asked to go where a 32-bit offset would wrap.
 * Relative seeks keep the classic procedures' modulo-2^32 meaning.
 */
#include "core/file_io.h"

#include "core/endian.h"

#include <stdio.h>

namespace rk {

bool seekTo(TIFFHandle *handle, uint64_t offset)
{
    if (handle->seekProc64 != nullptr)
        return handle->seekProc64(handle->clientData, offset, SEEK_SET) == offset;
    return offset <= UINT32_MAX &&
        handle->seekProc(handle->clientData, uint32_t(offset), SEEK_SET) == offset;
}

uint64_t seekRelative(TIFFHandle *handle, uint64_t offset, int whence)
{
    if (handle->seekProc64 != nullptr)
        return handle->seekProc64(handle->clientData, offset, whence);
    return handle->seekProc(handle->clientData, uint32_t(offset), whence);
}

int32_t readBytes(TIFFHandle *handle, void *buffer, int32_t size)
{
    if (handle->readProc64 == nullptr)
        return handle->readProc(handle->clientData, buffer, size);
    const int64_t got = handle->readProc64(handle->clientData, buffer, size);
    return got < 0 || got > size ? -1 : int32_t(got);
}

int32_t writeBytes(TIFFHandle *handle, const void *buffer, int32_t size)
{
    void *bytes = const_cast<void *>(buffer); /* the procedures take a plain pointer */
    if (handle->writeProc64 == nullptr)
        return handle->writeProc(handle->clientData, bytes, size);
    const int64_t put = handle->writeProc64(handle->clientData, bytes, size);
    return put < 0 || put > size ? -1 : int32_t(put);
}

bool readAt(TIFFHandle *handle, uint64_t offset, void *buffer, int32_t size)
{
    return seekTo(handle, offset) && readBytes(handle, buffer, size) == size;
}

bool writeAt(TIFFHandle *handle, uint64_t offset, const void *buffer, int32_t size)
{
    return seekTo(handle, offset) && writeBytes(handle, buffer, size) == size;
}

uint64_t fileSize(TIFFHandle *handle)
{
    if (handle->sizeProc64 != nullptr)
        return handle->sizeProc64(handle->clientData);
    return handle->sizeProc(handle->clientData);
}

uint64_t decodeLink(const TIFFHandle *handle, const uint8_t *bytes)
{
    if (handle->bigTiff) {
        const uint64_t v = loadHost<uint64_t>(bytes);
        return isSwapped(handle) ? byteSwap(v) : v;
    }
    const uint32_t v = loadHost<uint32_t>(bytes);
    return isSwapped(handle) ? byteSwap(v) : v;
}

void encodeLink(const TIFFHandle *handle, uint8_t *bytes, uint64_t offset)
{
    if (handle->bigTiff) {
        storeHost(bytes, isSwapped(handle) ? byteSwap(offset) : offset);
        return;
    }
    const uint32_t v = uint32_t(offset);
    storeHost(bytes, isSwapped(handle) ? byteSwap(v) : v);
}

}  // namespace rk

/*
 * accessors_big.cpp - the 64-bit accessors of a handle: the format, the
 * file size, and the offset and byte-count arrays of the current directory
 * as the library holds them.  None of them changes anything.
 */
#include "core/file_io.h"

namespace {

uint32_t handOut(const uint64_t *array, uint32_t count, const uint64_t **values)
{
    *values = array;
    return array != nullptr ? count : 0;
}

}  // namespace

extern "C" {

ReadProc64 TIFFGetReadProc64(TIFFHandle *handle) { return handle->readProc64; }
WriteProc64 TIFFGetWriteProc64(TIFFHandle *handle) { return handle->writeProc64; }
SeekProc64 TIFFGetSeekProc64(TIFFHandle *handle) { return handle->seekProc64; }
SizeProc64 TIFFGetSizeProc64(TIFFHandle *handle) { return handle->sizeProc64; }
MapFileProc64 TIFFGetMapFileProc64(TIFFHandle *handle) { return handle->mapProc64; }
UnmapFileProc64 TIFFGetUnmapFileProc64(TIFFHandle *handle) { return handle->unmapProc64; }

int TIFFIsBigTIFF(TIFFHandle *handle) { return handle->bigTiff ? 1 : 0; }

uint64_t TIFFFileSize64(TIFFHandle *handle) { return rk::fileSize(handle); }

uint32_t TIFFGetStripOffsets64(TIFFHandle *handle, const uint64_t **values)
{
    return handOut(handle->dir.stripOffsets, handle->dir.stripCount, values);
}

uint32_t TIFFGetStripByteCounts64(TIFFHandle *handle, const uint64_t **values)
{
    return handOut(handle->dir.stripByteCounts, handle->dir.stripCount, values);
}

uint32_t TIFFGetSubIFDs64(TIFFHandle *handle, const uint64_t **values)
{
    return handOut(handle->dir.subIfdOffsets, handle->dir.subIfdCount, values);
}

}  // extern "C"

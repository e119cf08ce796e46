/*
 * file_io.h - the handle's file I/O and format facts for the rest of the
 * library.  A handle is driven either by the classic 32-bit client
 * procedures or by the 64-bit ones; every read, write, seek and size query
 * of the core goes through here, so offsets are 64-bit everywhere inside
 * and the classic procedures simply never see one beyond 4 GiB.
 *
 * The format facts (classic TIFF or BigTIFF) give the widths of the
 * directory structures.  Private to the library.
 */
#ifndef RASTKIT_CORE_FILE_IO_H
#define RASTKIT_CORE_FILE_IO_H

#include "core/handle.h"

namespace rk {

/* Seeks to an absolute offset; true when the stream is there. */
bool seekTo(TIFFHandle *handle, uint64_t offset);
/* Seeks relative to the current position or the end; the new position,
 * UINT64_MAX when it is unknown. */
uint64_t seekRelative(TIFFHandle *handle, uint64_t offset, int whence);
/* Reads resp. writes size bytes at the current position: what the
 * client procedure returns, -1 on failure. */
int32_t readBytes(TIFFHandle *handle, void *buffer, int32_t size);
int32_t writeBytes(TIFFHandle *handle, const void *buffer, int32_t size);
/* Exactly size bytes at offset. */
bool readAt(TIFFHandle *handle, uint64_t offset, void *buffer, int32_t size);
bool writeAt(TIFFHandle *handle, uint64_t offset, const void *buffer, int32_t size);
/* The file size as the size procedure reports it. */
uint64_t fileSize(TIFFHandle *handle);

/* Largest file offset the format can record. */
inline uint64_t maxFileOffset(const TIFFHandle *handle)
{
    return handle->bigTiff ? uint64_t(INT64_MAX) : uint64_t(UINT32_MAX);
}
/* Widths of a directory's entry count, one entry, and its link. */
inline uint32_t dirCountBytes(const TIFFHandle *handle) { return handle->bigTiff ? 8 : 2; }
inline uint32_t dirEntryBytes(const TIFFHandle *handle) { return handle->bigTiff ? 20 : 12; }
inline uint32_t dirLinkBytes(const TIFFHandle *handle) { return handle->bigTiff ? 8 : 4; }
/* File position of the first-directory link in the header. */
inline uint64_t headerLinkPosition(const TIFFHandle *handle) { return handle->bigTiff ? 8 : 4; }

/* A directory link (4 or 8 bytes, file order) as a host-order offset. */
uint64_t decodeLink(const TIFFHandle *handle, const uint8_t *bytes);
/* The offset into 4 or 8 bytes of file order. */
void encodeLink(const TIFFHandle *handle, uint8_t *bytes, uint64_t offset);

}  // namespace rk

#endif /* RASTKIT_CORE_FILE_IO_H */

/*
 * rastkit_big.h - the 64-bit interface beside the classic one: opens whose
 * I/O procedures take and return 64-bit offsets and sizes, and accessors
 * for the offsets, byte counts and sizes the classic interface hands out
 * in 32 bits.  A handle opened here reads classic TIFF and BigTIFF files
 * alike; the mode letter `8` makes a new file BigTIFF (8-byte offsets).
 *
 * Custom values of the BigTIFF types LONG8, SLONG8 and IFD8 (FieldType)
 * are set and got as uint64_t / int64_t arrays.
 *
 * Included by rastkit.h; plain C99 with C linkage like the rest.
 */
#ifndef RASTKIT_BIG_H
#define RASTKIT_BIG_H

#include "rastkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 64-bit client I/O procedures; each receives the handle's client data
 * first.  Read and write return the bytes moved or -1; seek returns the
 * new position or UINT64_MAX on failure; size returns the file size. */
typedef int64_t (*ReadProc64)(void *clientData, void *buffer, int64_t size);
typedef int64_t (*WriteProc64)(void *clientData, void *buffer, int64_t size);
typedef uint64_t (*SeekProc64)(void *clientData, uint64_t offset, int whence);
typedef uint64_t (*SizeProc64)(void *clientData);
typedef int (*MapFileProc64)(void *clientData, void **base, uint64_t *size);
typedef void (*UnmapFileProc64)(void *clientData, void *base, uint64_t size);

/* Opens the file at `path` like TIFFOpen, through 64-bit file I/O; the
 * file may be classic TIFF or BigTIFF.  Returns the handle or null. */
RASTKIT_API TIFFHandle *TIFFOpenBig(const char *path, const char *mode);

/* Like TIFFOpenBig on an open POSIX descriptor; `name` is used in
 * messages.  TIFFClose closes the descriptor. */
RASTKIT_API TIFFHandle *TIFFFdOpenBig(int fd, const char *name, const char *mode);

/* Opens a file through the caller's 64-bit procedures, each called with
 * `clientData` first.  Read, write, seek, close and size are required; a
 * null map or unmap procedure means no mapping.  The classic procedure
 * getters (TIFFGetReadProc and the others) return null for such a handle. */
RASTKIT_API TIFFHandle *TIFFClientOpenBig(const char *name, const char *mode, void *clientData,
                                          ReadProc64 readProc, WriteProc64 writeProc,
                                          SeekProc64 seekProc, CloseProc closeProc,
                                          SizeProc64 sizeProc, MapFileProc64 mapProc,
                                          UnmapFileProc64 unmapProc);

/* The 64-bit procedures the handle was opened with; null for a handle of
 * the classic opens (whose procedures the classic getters return). */
RASTKIT_API ReadProc64 TIFFGetReadProc64(TIFFHandle *handle);
RASTKIT_API WriteProc64 TIFFGetWriteProc64(TIFFHandle *handle);
RASTKIT_API SeekProc64 TIFFGetSeekProc64(TIFFHandle *handle);
RASTKIT_API SizeProc64 TIFFGetSizeProc64(TIFFHandle *handle);
RASTKIT_API MapFileProc64 TIFFGetMapFileProc64(TIFFHandle *handle);
RASTKIT_API UnmapFileProc64 TIFFGetUnmapFileProc64(TIFFHandle *handle);

/* 1 when the open file is a BigTIFF file, else 0. */
RASTKIT_API int TIFFIsBigTIFF(TIFFHandle *handle);

/* The file offset of the current directory (0 before one is written);
 * TIFFCurrentDirOffset reports an error and gives 0 for one beyond 32 bits. */
RASTKIT_API uint64_t TIFFCurrentDirOffset64(TIFFHandle *handle);

/* The size of the file as the handle's size procedure reports it. */
RASTKIT_API uint64_t TIFFFileSize64(TIFFHandle *handle);

/* The strip (or tile) offsets resp. byte counts of the current directory:
 * *values points into the directory (valid until the directory changes)
 * and the result is their number, 0 when the directory has none. */
RASTKIT_API uint32_t TIFFGetStripOffsets64(TIFFHandle *handle, const uint64_t **values);
RASTKIT_API uint32_t TIFFGetStripByteCounts64(TIFFHandle *handle, const uint64_t **values);

/* The SubIFD offsets of the current directory, as TIFFGetStripOffsets64. */
RASTKIT_API uint32_t TIFFGetSubIFDs64(TIFFHandle *handle, const uint64_t **values);

/* Reads the directory at a 64-bit file offset (a SubIFD, say) and makes
 * it current; 1 on success, 0 after a reported failure. */
RASTKIT_API int TIFFSetSubDirectory64(TIFFHandle *handle, uint64_t offset);

/* TIFFReadCustomDirectory and TIFFReadEXIFDirectory for a private
 * directory at a 64-bit file offset. */
RASTKIT_API int TIFFReadCustomDirectory64(TIFFHandle *handle, uint64_t offset,
                                          const FieldInfo records[], size_t count);
RASTKIT_API int TIFFReadEXIFDirectory64(TIFFHandle *handle, uint64_t offset);

/* Writes the current directory as a private directory outside the chain,
 * as TIFFWriteCustomDirectory does, and stores the file offset it was
 * written at in *offset (when offset is not null): the value to set in
 * the tag that points to it (TIFFSetIFDOffset64). */
RASTKIT_API int TIFFWriteCustomDirectory64(TIFFHandle *handle, uint64_t *offset);

/* The file offset held by a tag that points to a private directory
 * (TAG_EXIF_IFD_OFFSET, TAG_GPS_IFD_OFFSET, TAG_INTEROPERABILITY_IFD_OFFSET,
 * or any tag whose value is one LONG, IFD, LONG8 or IFD8): 1 with *offset,
 * or 0 when the directory has no such value.  In a BigTIFF file the offset
 * may lie beyond 32 bits; TIFFGetField then reports an error for the tag
 * and gives 0. */
RASTKIT_API int TIFFGetIFDOffset64(TIFFHandle *handle, uint32_t tag, uint64_t *offset);

/* Sets such a tag to a 64-bit file offset: one that fits in 32 bits as
 * TIFFSetField does, a larger one (for EXIF, GPS and Interoperability
 * only) to be written as IFD8, which only a BigTIFF file can hold.
 * Returns 1, or 0 after a reported refusal. */
RASTKIT_API int TIFFSetIFDOffset64(TIFFHandle *handle, uint32_t tag, uint64_t offset);

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_BIG_H */

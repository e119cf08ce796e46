/*
 * io_internal.h - declarations shared by the image-data readers and writers
 * of io/: the access check, strip and tile start-up, the raw loaders, the
 * strip-array growth and the appender that places bytes in the file.
 *
 * Invariant kept by every caller: a strip or tile index is below
 * dir.stripCount and both strip arrays exist before any array access
 * (asserted with stripIndexValid where the loaders read the arrays).
 */
#ifndef RASTKIT_IO_IO_INTERNAL_H
#define RASTKIT_IO_IO_INTERNAL_H

#include "core/handle.h"
#include "core/invariant.h"

constexpr uint32_t NO_STRIP = 0xFFFFFFFFu;

/* Both strip arrays exist and index lies inside them. */
inline bool stripIndexValid(const TIFFHandle *handle, uint32_t index)
{
    return handle->dir.stripOffsets != nullptr && handle->dir.stripByteCounts != nullptr &&
        index < handle->dir.stripCount;
}

/* rawData points into the read-only file mapping (never write there). */
inline bool rawDataInMapping(const TIFFHandle *handle)
{
    return handle->rawData != nullptr && handle->mapBase != nullptr &&
        handle->rawData >= handle->mapBase && handle->rawData < handle->mapBase + handle->mapSize;
}

/* Bit-reverses the held output bytes when the fill order asks for it. */
void reverseHeldBytes(TIFFHandle *handle);

/* First image row of a strip within its plane; 0 and an error when the
 * layout gives no strips per plane or the row does not fit 32 bits. */
bool stripFirstRow(TIFFHandle *handle, uint32_t strip, uint32_t *row);
/* First image row and column of a tile (any plane, any depth slice). */
void tileOrigin(const TIFFHandle *handle, uint32_t tile, uint32_t *row, uint32_t *col);
/* The plane of a strip or tile; false (with an error) when there are no
 * strips per plane. */
bool planeOf(TIFFHandle *handle, uint32_t index, uint16_t *plane);

/* Reading. */
int TIFFCheckRead(TIFFHandle *handle, int tiles);
int TIFFStartStrip(TIFFHandle *handle, uint32_t strip);
int32_t TIFFReadRawStrip1(TIFFHandle *handle, uint32_t strip, void *buffer, uint32_t size,
                          const char *module);
int32_t TIFFReadRawTile1(TIFFHandle *handle, uint32_t tile, void *buffer, uint32_t size,
                         const char *module);
/* The cached scanline or tile size, computed when the cache is unknown. */
int32_t cachedScanlineSize(TIFFHandle *handle);
int32_t cachedTileSize(TIFFHandle *handle);

/* Writing. */
int TIFFGrowStrips(TIFFHandle *handle, uint32_t delta, const char *module);
/* Grows the arrays so that index is inside them (fails for 0xFFFFFFFF). */
int growStripsToHold(TIFFHandle *handle, uint32_t index, const char *module);
int TIFFAppendToStrip(TIFFHandle *handle, uint32_t index, uint8_t *data, int32_t count);
/* Sets up the default output buffer unless a usable one is installed. */
int ensureWriteBuffer(TIFFHandle *handle);
/* Strips per plane of an image whose length grows: at least 1. */
uint32_t growingStripsPerImage(const TIFFHandle *handle);

#endif /* RASTKIT_IO_IO_INTERNAL_H */

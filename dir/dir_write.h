/*
 * dir_write.h - the in-memory image of a directory being written, shared by
 * the directory placement (dir_write.cpp) and the value encoders
 * (dir_write_values.cpp).
 *
 * Entries are built in table order with their values already in the file's
 * byte order: a value of at most 4 bytes (8 in BigTIFF) sits left-justified
 * in `value`;
 * a larger one is appended to the data area at an even offset relative to
 * the area's start, which is fixed up once the directory has its place.
 * The entry count is the number of entries actually built, never more than
 * the capacity reserved from the field bits.
 */
#ifndef RASTKIT_DIR_DIR_WRITE_H
#define RASTKIT_DIR_DIR_WRITE_H

#include "core/endian.h"
#include "core/handle.h"

struct WriteDirEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint8_t value[8];   /* file order: the values, or the data offset once placed */
    const char *name;   /* for messages */
    bool outOfLine;     /* the values are in the data area */
    uint32_t dataStart; /* relative offset of the values in the data area */
    uint32_t dataSize;  /* their size, padded to even */
};

struct DirImage {
    TIFFHandle *handle;
    WriteDirEntry *entries;
    uint32_t capacity;
    uint32_t used;
    uint8_t *data;
    uint32_t dataSize;
    uint32_t dataCapacity;
    int32_t subIfdEntry; /* index of the SubIFD entry, -1 when none */
};

/* Upper bound of the entries a directory produces (from its field bits). */
uint32_t countDirEntries(const TIFFHandle *handle);
/* Allocates the entries of an image; reports "Cannot write directory, out
 * of space" on failure. */
bool openDirImage(TIFFHandle *handle, DirImage *image, uint32_t capacity);
void closeDirImage(DirImage *image);
/* Builds every entry of the current directory (step 7 of the writer). */
bool buildDirEntries(DirImage *image);

/* Bytes of an entry's value/offset field. */
inline uint32_t entryFieldBytes(const TIFFHandle *handle) { return handle->bigTiff ? 8 : 4; }

/* 16- and 32-bit values in the file's byte order. */
inline void putFile16(const TIFFHandle *handle, uint8_t *at, uint16_t v)
{
    if (isSwapped(handle))
        TIFFSwabShort(&v);
    rk::storeHost(at, v);
}
inline void putFile32(const TIFFHandle *handle, uint8_t *at, uint32_t v)
{
    if (isSwapped(handle))
        TIFFSwabLong(&v);
    rk::storeHost(at, v);
}

#endif /* RASTKIT_DIR_DIR_WRITE_H */

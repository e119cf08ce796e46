/*
 * open.cpp - the generic open: a mode string and seven client I/O
 * procedures become a ready handle.  The header of an existing file is read
 * and checked; a new (or empty read-write) file gets a fresh header and an
 * empty default directory; a read open maps the file when it can and reads
 * the first directory.
 *
 * Invariant: every failure returns null with nothing left allocated and the
 * client's stream neither closed nor rewound.  Failures after the handle is
 * complete go through TIFFCleanup with openMode forced to O_RDONLY so that
 * nothing is flushed.
 */
#include "core/file_io.h"
#include "core/report.h"

#include <stdio.h>

namespace {

const char kModule[] = "TIFFClientOpen";

int _tiffDummyMapProc(void *, void **, uint32_t *) { return 0; }
void _tiffDummyUnmapProc(void *, void *, uint32_t) {}
int dummyMapProc64(void *, void **, uint64_t *) { return 0; }
void dummyUnmapProc64(void *, void *, uint64_t) {}

/* The handle and the copy of its name share one block. */
TIFFHandle *allocateHandle(const char *name, void *clientData)
{
    size_t length = strlen(name);
    TIFFHandle *handle = nullptr;
    if (length < size_t(INT32_MAX) - sizeof(TIFFHandle))
        handle = static_cast<TIFFHandle *>(_TIFFmalloc(int32_t(sizeof(TIFFHandle) + length + 1)));
    if (handle == nullptr) {
        TIFFErrorExt(clientData, kModule, "%s: Out of memory (TIFF structure)", name);
        return nullptr;
    }
    memset(handle, 0, sizeof(TIFFHandle));
    handle->fileName = reinterpret_cast<char *>(handle + 1);
    memcpy(handle->fileName, name, length + 1);
    return handle;
}

inline void setBitOrder(TIFFHandle *handle, uint32_t order)
{
    handle->flags = (handle->flags & ~uint32_t(HF_BITORDER)) | order;
}

/* Initial flags from the open flags, then the mode letters in order; later
 * letters override earlier ones. */
void applyModeLetters(TIFFHandle *handle, const char *mode, int openFlags)
{
    const bool readOnly = openFlags == O_RDONLY;
    handle->flags = 1;
    if (handle->openMode == O_RDONLY)
        handle->flags |= HF_MEMMAPPED;
    if (openFlags == O_RDONLY || openFlags == O_RDWR)
        handle->flags |= HF_CHOP_STRIPS;
    for (const char *c = mode; *c != '\0'; c++) {
        switch (*c) {
        case 'B':
            setBitOrder(handle, 1);
            break;
        case 'L':
        case 'H':
            setBitOrder(handle, 2);
            break;
        case 'M':
            if (readOnly)
                handle->flags |= HF_MEMMAPPED;
            break;
        case 'm':
            if (readOnly)
                handle->flags &= ~uint32_t(HF_MEMMAPPED);
            break;
        case 'C':
            if (readOnly)
                handle->flags |= HF_CHOP_STRIPS;
            break;
        case 'c':
            if (readOnly)
                handle->flags &= ~uint32_t(HF_CHOP_STRIPS);
            break;
        case 'b':
            if (openFlags & O_CREAT)
                handle->flags |= HF_BYTESWAP;
            break;
        case 'h':
            handle->flags |= HF_HEADER_ONLY;
            break;
        case '8': /* BigTIFF for a new file; the classic opens ignore it */
            if ((openFlags & O_CREAT) && handle->readProc64 != nullptr)
                handle->bigTiff = true;
            break;
        default:
            break;
        }
    }
}

void chooseTypeTables(TIFFHandle *handle, bool bigEndian)
{
    handle->typeMask = typemask;
    handle->typeShift = bigEndian ? bigTypeshift : litTypeshift;
}

/* Bytes of the header in the file. */
inline int32_t headerBytes(const TIFFHandle *handle) { return handle->bigTiff ? 16 : 8; }

/* A 16-bit value into 2 bytes of the file's order. */
void putShort(const TIFFHandle *handle, uint8_t *at, uint16_t v)
{
    if (isSwapped(handle))
        TIFFSwabShort(&v);
    memcpy(at, &v, 2);
}

/* A new file: write the header "II"/"MM", 42, 0 (BigTIFF: 43, 8, 0, 0) and
 * start an empty directory.  The in-memory header is kept in host order
 * like a read one. */
bool startNewFile(TIFFHandle *handle)
{
    const bool big = isSwapped(handle);
    handle->header = {uint16_t(big ? BYTE_ORDER_BIG : BYTE_ORDER_LITTLE),
                      uint16_t(handle->bigTiff ? TIFF_VERSION_BIG : TIFF_VERSION_CLASSIC), 0};
    uint8_t onDisk[16] = {};
    memcpy(onDisk, &handle->header.byteOrder, 2);
    putShort(handle, onDisk + 2, handle->header.version);
    if (handle->bigTiff)
        putShort(handle, onDisk + 4, 8);
    if (!rk::writeAt(handle, 0, onDisk, headerBytes(handle)))
        return rk::reportError(handle, handle->fileName, "Error writing TIFF header");
    chooseTypeTables(handle, big);
    if (!TIFFDefaultDirectory(handle))
        return false;
    handle->dirOffset = 0;
    handle->seenDirOffsets = nullptr;
    handle->seenDirCapacity = 0;
    handle->seenDirCount = 0;
    return true;
}

/* The rest of a BigTIFF header after its first 8 bytes (offset size 8
 * and a zero word, then the first link); only the 64-bit opens get here. */
bool readBigHeader(TIFFHandle *handle, const uint8_t *first)
{
    uint16_t offsetSize = 0, zero = 0;
    memcpy(&offsetSize, first + 4, 2);
    memcpy(&zero, first + 6, 2);
    if (isSwapped(handle)) {
        TIFFSwabShort(&offsetSize);
        TIFFSwabShort(&zero);
    }
    if (offsetSize != 8 || zero != 0)
        return rk::reportError(handle, handle->fileName,
                               "Not a BigTIFF file, bad offset size %d or reserved word %d",
                               int(offsetSize), int(zero));
    uint8_t link[8];
    if (rk::readBytes(handle, link, 8) != 8)
        return rk::reportError(handle, handle->fileName, "Cannot read TIFF header");
    handle->bigTiff = true;
    handle->header.firstDirOffset = rk::decodeLink(handle, link);
    return true;
}

/* An existing header: the byte order decides swapping (also over a 'b'
 * letter, so 'ab' on a little-endian file appends little-endian). */
bool checkHeader(TIFFHandle *handle, const uint8_t *bytes)
{
    FileHeader &header = handle->header;
    handle->bigTiff = false;
    uint32_t firstLink = 0;
    memcpy(&header.byteOrder, bytes, 2);
    memcpy(&header.version, bytes + 2, 2);
    memcpy(&firstLink, bytes + 4, 4);
    if (header.byteOrder != BYTE_ORDER_LITTLE && header.byteOrder != BYTE_ORDER_BIG &&
        header.byteOrder != BYTE_ORDER_MDI)
        return rk::reportError(handle, handle->fileName,
                               "Not a TIFF or MDI file, bad magic number %d (0x%x)",
                               header.byteOrder, header.byteOrder);
    const bool big = header.byteOrder == BYTE_ORDER_BIG;
    chooseTypeTables(handle, big);
    if (big) {
        handle->flags |= HF_BYTESWAP;
        TIFFSwabShort(&header.version);
        TIFFSwabLong(&firstLink);
    } else {
        handle->flags &= ~uint32_t(HF_BYTESWAP);
    }
    header.firstDirOffset = firstLink;
    if (header.version == TIFF_VERSION_BIG && handle->readProc64 != nullptr)
        return readBigHeader(handle, bytes);
    /* Two spaces and a line break inside the text: kept on purpose. */
    if (header.version == TIFF_VERSION_BIG)
        return rk::reportError(handle, handle->fileName,
                               "This is a BigTIFF file.  This format not supported\n"
                               "by this version of vellum.");
    if (header.version != TIFF_VERSION_CLASSIC)
        return rk::reportError(handle, handle->fileName,
                               "Not a TIFF file, bad version number %d (0x%x)", header.version,
                               header.version);
    return true;
}

/* Maps the whole file; false when the procedure will not.  The mapping
 * serves files below 4 GiB: a larger one is read through the procedures. */
bool mapFile(TIFFHandle *handle)
{
    void *base = nullptr;
    if (handle->mapProc64 == nullptr) {
        uint32_t size = 0;
        if (!handle->mapProc(handle->clientData, &base, &size))
            return false;
        handle->mapBase = static_cast<uint8_t *>(base);
        handle->mapSize = size;
        return true;
    }
    uint64_t size = 0;
    if (!handle->mapProc64(handle->clientData, &base, &size))
        return false;
    if (size > UINT32_MAX) {
        handle->unmapProc64(handle->clientData, base, size);
        return false;
    }
    handle->mapBase = static_cast<uint8_t *>(base);
    handle->mapSize = uint32_t(size);
    return true;
}

/* Maps the file when asked (mapBase is left null when that fails) and
 * reads the first directory. */
bool readFirstDirectory(TIFFHandle *handle)
{
    handle->nextDirOffset = handle->header.firstDirOffset;
    if ((handle->flags & HF_MEMMAPPED) && !mapFile(handle))
        handle->flags &= ~uint32_t(HF_MEMMAPPED);
    if (!TIFFReadDirectory(handle))
        return false;
    handle->rawCount = -1;
    handle->flags |= HF_BUFFERS_READY;
    return true;
}

/* Header, then the first directory or an empty one, as the mode asks. */
bool openContents(TIFFHandle *handle, const char *mode)
{
    uint8_t bytes[8];
    const bool haveHeader = mode[0] != 'w' && rk::readBytes(handle, bytes, 8) == 8;
    if (!haveHeader) {
        // A fresh header over an existing file would unlink every page in
        // it: only 'w' or an empty stream may get one.
        const bool mayCreate = !isReadOnly(handle) && (mode[0] == 'w' || rk::fileSize(handle) == 0);
        if (!mayCreate)
            return rk::reportError(handle, handle->fileName, "Cannot read TIFF header");
        return startNewFile(handle);
    }
    if (!checkHeader(handle, bytes))
        return false;
    handle->flags |= HF_OWN_RAWBUF;
    handle->rawData = nullptr;
    handle->rawCursor = nullptr;
    handle->rawDataSize = 0;
    if (handle->flags & HF_HEADER_ONLY)
        return true;
    if (mode[0] == 'r')
        return readFirstDirectory(handle);
    return TIFFDefaultDirectory(handle) != 0;
}

/* A fresh handle for the mode, not yet given its procedures; null after
 * a reported bad mode, missing procedure or lack of memory. */
TIFFHandle *startHandle(const char *name, const char *mode, void *clientData, bool complete,
                        int *openFlags)
{
    *openFlags = _TIFFgetMode(mode, kModule);
    if (*openFlags == -1)
        return nullptr;
    TIFFHandle *handle = allocateHandle(name != nullptr ? name : "", clientData);
    if (handle == nullptr)
        return nullptr;
    handle->openMode = *openFlags & ~(O_CREAT | O_TRUNC);
    handle->curDir = 0xFFFF;
    handle->curOffset = 0;
    handle->curStrip = 0xFFFFFFFF;
    handle->row = 0xFFFFFFFF;
    handle->clientData = clientData;
    if (!complete) {
        /* The only text that ends in a full stop: kept on purpose. */
        TIFFErrorExt(clientData, kModule, "One of the client procedures is NULL pointer.");
        _TIFFfree(handle);
        return nullptr;
    }
    return handle;
}

/* The open of a handle with its procedures: mode letters, header, first
 * directory.  Frees the handle on failure. */
TIFFHandle *finishOpen(TIFFHandle *handle, const char *mode, int openFlags)
{
    _TIFFSetDefaultCompressionState(handle);
    applyModeLetters(handle, mode, openFlags);
    if (openContents(handle, mode))
        return handle;
    handle->openMode = O_RDONLY;
    TIFFCleanup(handle);
    return nullptr;
}

}  // namespace

extern "C" {

int _TIFFgetMode(const char *mode, const char *module)
{
    const char first = mode != nullptr ? mode[0] : '\0';
    switch (first) {
    case 'r':
        return mode[1] == '+' ? O_RDWR : O_RDONLY;
    case 'w':
        return O_RDWR | O_CREAT | O_TRUNC;
    case 'a':
        return O_RDWR | O_CREAT;
    default:
        TIFFErrorExt(nullptr, module, "\"%s\": Bad mode", mode != nullptr ? mode : "");
        return -1;
    }
}

TIFFHandle *TIFFClientOpen(const char *name, const char *mode, void *clientData, ReadProc readProc,
                           WriteProc writeProc, SeekProc seekProc, CloseProc closeProc,
                           SizeProc sizeProc, MapFileProc mapProc, UnmapFileProc unmapProc)
{
    int openFlags = 0;
    const bool complete = readProc && writeProc && seekProc && closeProc && sizeProc;
    TIFFHandle *handle = startHandle(name, mode, clientData, complete, &openFlags);
    if (handle == nullptr)
        return nullptr;
    handle->readProc = readProc;
    handle->writeProc = writeProc;
    handle->seekProc = seekProc;
    handle->closeProc = closeProc;
    handle->sizeProc = sizeProc;
    handle->mapProc = mapProc != nullptr ? mapProc : _tiffDummyMapProc;
    handle->unmapProc = unmapProc != nullptr ? unmapProc : _tiffDummyUnmapProc;
    return finishOpen(handle, mode, openFlags);
}

TIFFHandle *TIFFClientOpenBig(const char *name, const char *mode, void *clientData,
                              ReadProc64 readProc, WriteProc64 writeProc, SeekProc64 seekProc,
                              CloseProc closeProc, SizeProc64 sizeProc, MapFileProc64 mapProc,
                              UnmapFileProc64 unmapProc)
{
    int openFlags = 0;
    const bool complete = readProc && writeProc && seekProc && closeProc && sizeProc;
    TIFFHandle *handle = startHandle(name, mode, clientData, complete, &openFlags);
    if (handle == nullptr)
        return nullptr;
    handle->readProc64 = readProc;
    handle->writeProc64 = writeProc;
    handle->seekProc64 = seekProc;
    handle->closeProc = closeProc;
    handle->sizeProc64 = sizeProc;
    handle->mapProc64 = mapProc != nullptr ? mapProc : dummyMapProc64;
    handle->unmapProc64 = unmapProc != nullptr ? unmapProc : dummyUnmapProc64;
    return finishOpen(handle, mode, openFlags);
}

}  // extern "C"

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
#include "core/handle.h"
#include "core/report.h"

#include <stdio.h>

namespace {

const char kModule[] = "TIFFClientOpen";

int _tiffDummyMapProc(void *, void **, uint32_t *) { return 0; }
void _tiffDummyUnmapProc(void *, void *, uint32_t) {}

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

/* A new file: write the header "II"/"MM", 42, 0 and start an empty
 * directory.  The in-memory header is kept in host order like a read one. */
bool startNewFile(TIFFHandle *handle)
{
    const bool big = isSwapped(handle);
    FileHeader onDisk = {uint16_t(big ? BYTE_ORDER_BIG : BYTE_ORDER_LITTLE), TIFF_VERSION_CLASSIC,
                         0};
    handle->header = onDisk;
    if (big)
        TIFFSwabShort(&onDisk.version);
    if (handle->seekProc(handle->clientData, 0, SEEK_SET) != 0 ||
        handle->writeProc(handle->clientData, &onDisk, sizeof onDisk) != int32_t(sizeof onDisk))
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

/* An existing header: the byte order decides swapping (also over a 'b'
 * letter, so 'ab' on a little-endian file appends little-endian). */
bool checkHeader(TIFFHandle *handle)
{
    FileHeader &header = handle->header;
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
        TIFFSwabLong(&header.firstDirOffset);
    } else {
        handle->flags &= ~uint32_t(HF_BYTESWAP);
    }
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

/* Maps the file when asked (mapBase is left null when that fails) and
 * reads the first directory. */
bool readFirstDirectory(TIFFHandle *handle)
{
    handle->nextDirOffset = handle->header.firstDirOffset;
    if (handle->flags & HF_MEMMAPPED) {
        void *base = nullptr;
        uint32_t size = 0;
        if (handle->mapProc(handle->clientData, &base, &size)) {
            handle->mapBase = static_cast<uint8_t *>(base);
            handle->mapSize = size;
        } else {
            handle->flags &= ~uint32_t(HF_MEMMAPPED);
        }
    }
    if (!TIFFReadDirectory(handle))
        return false;
    handle->rawCount = -1;
    handle->flags |= HF_BUFFERS_READY;
    return true;
}

/* Header, then the first directory or an empty one, as the mode asks. */
bool openContents(TIFFHandle *handle, const char *mode)
{
    const int32_t headerSize = int32_t(sizeof(FileHeader));
    const bool haveHeader = mode[0] != 'w' &&
        handle->readProc(handle->clientData, &handle->header, headerSize) == headerSize;
    if (!haveHeader) {
        // A fresh header over an existing file would unlink every page in
        // it: only 'w' or an empty stream may get one.
        const bool mayCreate =
            !isReadOnly(handle) && (mode[0] == 'w' || handle->sizeProc(handle->clientData) == 0);
        if (!mayCreate)
            return rk::reportError(handle, handle->fileName, "Cannot read TIFF header");
        return startNewFile(handle);
    }
    if (!checkHeader(handle))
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
    const int openFlags = _TIFFgetMode(mode, kModule);
    if (openFlags == -1)
        return nullptr;
    TIFFHandle *handle = allocateHandle(name != nullptr ? name : "", clientData);
    if (handle == nullptr)
        return nullptr;
    handle->openMode = openFlags & ~(O_CREAT | O_TRUNC);
    handle->curDir = 0xFFFF;
    handle->curOffset = 0;
    handle->curStrip = 0xFFFFFFFF;
    handle->row = 0xFFFFFFFF;
    handle->clientData = clientData;
    if (!readProc || !writeProc || !seekProc || !closeProc || !sizeProc) {
        /* The only text that ends in a full stop: kept on purpose. */
        TIFFErrorExt(clientData, kModule, "One of the client procedures is NULL pointer.");
        _TIFFfree(handle);
        return nullptr;
    }
    handle->readProc = readProc;
    handle->writeProc = writeProc;
    handle->seekProc = seekProc;
    handle->closeProc = closeProc;
    handle->sizeProc = sizeProc;
    handle->mapProc = mapProc != nullptr ? mapProc : _tiffDummyMapProc;
    handle->unmapProc = unmapProc != nullptr ? unmapProc : _tiffDummyUnmapProc;
    _TIFFSetDefaultCompressionState(handle);
    applyModeLetters(handle, mode, openFlags);
    if (openContents(handle, mode))
        return handle;
    handle->openMode = O_RDONLY;
    TIFFCleanup(handle);
    return nullptr;
}

}  // extern "C"

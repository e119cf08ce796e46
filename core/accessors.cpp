/*
 * accessors.cpp - the small public operations that read or replace a
 * single field of a handle.  None of them checks or changes anything else.
 */
#include "core/handle.h"

extern "C" {

const char *TIFFFileName(TIFFHandle *handle) { return handle->fileName; }

/* Stores the caller's pointer as it is; the previous one may be the copy
 * made at open, which stays owned by the handle. */
const char *TIFFSetFileName(TIFFHandle *handle, const char *name)
{
    const char *previous = handle->fileName;
    handle->fileName = const_cast<char *>(name);
    return previous;
}

int TIFFFileno(TIFFHandle *handle) { return handle->fileDescriptor; }

int TIFFSetFileno(TIFFHandle *handle, int fd)
{
    int previous = handle->fileDescriptor;
    handle->fileDescriptor = fd;
    return previous;
}

void *TIFFClientdata(TIFFHandle *handle) { return handle->clientData; }

void *TIFFSetClientdata(TIFFHandle *handle, void *data)
{
    void *previous = handle->clientData;
    handle->clientData = data;
    return previous;
}

int TIFFGetMode(TIFFHandle *handle) { return handle->openMode; }

int TIFFSetMode(TIFFHandle *handle, int mode)
{
    int previous = handle->openMode;
    handle->openMode = mode;
    return previous;
}

int TIFFIsTiled(TIFFHandle *handle) { return isTiled(handle) ? 1 : 0; }
int TIFFIsByteSwapped(TIFFHandle *handle) { return isSwapped(handle) ? 1 : 0; }
int TIFFIsUpSampled(TIFFHandle *handle) { return (handle->flags & HF_UPSAMPLING) ? 1 : 0; }
int TIFFIsMSB2LSB(TIFFHandle *handle) { return int(handle->flags & 1u); }
int TIFFIsBigEndian(TIFFHandle *handle) { return handle->header.byteOrder == BYTE_ORDER_BIG; }

uint32_t TIFFCurrentRow(TIFFHandle *handle) { return handle->row; }
uint16_t TIFFCurrentDirectory(TIFFHandle *handle) { return handle->curDir; }
uint32_t TIFFCurrentStrip(TIFFHandle *handle) { return handle->curStrip; }
uint32_t TIFFCurrentTile(TIFFHandle *handle) { return handle->curTile; }

ReadProc TIFFGetReadProc(TIFFHandle *handle) { return handle->readProc; }
WriteProc TIFFGetWriteProc(TIFFHandle *handle) { return handle->writeProc; }
SeekProc TIFFGetSeekProc(TIFFHandle *handle) { return handle->seekProc; }
CloseProc TIFFGetCloseProc(TIFFHandle *handle) { return handle->closeProc; }
SizeProc TIFFGetSizeProc(TIFFHandle *handle) { return handle->sizeProc; }
MapFileProc TIFFGetMapFileProc(TIFFHandle *handle) { return handle->mapProc; }
UnmapFileProc TIFFGetUnmapFileProc(TIFFHandle *handle) { return handle->unmapProc; }

}  // extern "C"

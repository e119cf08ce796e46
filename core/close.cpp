/*
 * close.cpp - releasing a handle: TIFFCleanup frees everything the handle
 * owns (after flushing a writable file) without closing the stream;
 * TIFFClose does the same and then calls the client's close procedure.
 *
 * Only anonymous tag records are freed from the tag table: the handle
 * tracks them itself (anonFields), so records a caller merged stay the
 * caller's whatever their names.
 */
#include "core/handle.h"
#include "core/report.h"

namespace {

void freeClientInfo(TIFFHandle *handle)
{
    ClientInfoLink *link = handle->clientInfoList;
    while (link != nullptr) {
        ClientInfoLink *next = link->next;
        _TIFFfree(link->name);
        _TIFFfree(link);
        link = next;
    }
    handle->clientInfoList = nullptr;
}

}  // namespace

extern "C" {

void TIFFCleanup(TIFFHandle *handle)
{
    if (handle == nullptr)
        return;
    // TIFFClose cannot return a result: a lost last image is at least said,
    // once; a flush that failed with its own report has said it.
    const bool wroteData = (handle->flags & HF_WRITING_STARTED) != 0;
    const uint64_t reported = rk::errorsReported();
    if (!isReadOnly(handle) && !TIFFFlush(handle) && wroteData && rk::errorsReported() == reported)
        RK_FAIL(handle, "TIFFClose", "Cannot flush the file; its last image may be incomplete");
    if (handle->cleanupCodec != nullptr)
        handle->cleanupCodec(handle);
    TIFFFreeDirectory(handle);
    _TIFFfree(handle->seenDirOffsets);
    freeClientInfo(handle);
    if (handle->rawData != nullptr && (handle->flags & HF_OWN_RAWBUF))
        _TIFFfree(handle->rawData);
    /* mapBase stays null unless a map procedure succeeded during the open */
    if ((handle->flags & HF_MEMMAPPED) && handle->mapBase != nullptr) {
        if (handle->unmapProc64 != nullptr)
            handle->unmapProc64(handle->clientData, handle->mapBase, handle->mapSize);
        else
            handle->unmapProc(handle->clientData, handle->mapBase, handle->mapSize);
    }
    rk::freeAnonFields(handle);
    _TIFFfree(handle->fieldTable);
    _TIFFfree(handle);
}

void TIFFClose(TIFFHandle *handle)
{
    if (handle == nullptr)
        return;
    CloseProc closeProc = handle->closeProc;
    void *clientData = handle->clientData;
    TIFFCleanup(handle);
    closeProc(clientData);
}

}  // extern "C"

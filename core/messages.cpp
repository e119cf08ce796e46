/*
 * messages.cpp - the error and warning channels: the four process-wide
 * handler variables and their setters, the reporting functions, the two
 * default handlers writing to stderr, the checked allocations that report
 * their own failures, and the version banner.
 *
 * Each channel calls its plain handler first, then its client-data
 * handler; a null handler silences its half.  The variables are unguarded
 * process-wide state, meant to be set before files are opened.
 */
#include "core/messages.h"

#include "core/handle.h"
#include "core/report.h"

#include <stdio.h>

namespace {

const char kVersion[] = "VELLUM, Version 3.9.4\n"
                        "rastkit: reading and writing TIFF image files\n"
                        "Strips, tiles, sub-directories, EXIF and RGBA rendering in one C library";

void writeDefault(const char *module, const char *prefix, const char *format, va_list args)
{
    if (module != nullptr)
        fprintf(stderr, "%s: ", module);
    fputs(prefix, stderr);
    vfprintf(stderr, format, args);
    fputs(".\n", stderr);
}

/* One channel: the plain handler first, then the client-data handler, each
 * with its own pass over the complete list of values. */
void dispatch(ErrorHandler plain, ErrorHandlerExt ext, void *clientData, const char *module,
              const char *format, va_list args)
{
    if (plain != nullptr) {
        va_list copy;
        va_copy(copy, args);
        plain(module, format, copy);
        va_end(copy);
    }
    if (ext != nullptr)
        ext(clientData, module, format, args);
}

/* Errors reported on this thread, whichever door they came through. */
thread_local uint64_t errorsOnThisThread = 0;

void dispatchError(void *clientData, const char *module, const char *format, va_list args)
{
    errorsOnThisThread++;
    dispatch(_TIFFerrorHandler, _TIFFerrorHandlerExt, clientData, module, format, args);
}

}  // namespace

uint64_t rk::errorsReported() { return errorsOnThisThread; }

int rk::reportError(TIFFHandle *handle, const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatchError(handle->clientData, module, format, args);
    va_end(args);
    return 0;
}

void rk::reportWarning(TIFFHandle *handle, const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatch(_TIFFwarningHandler, _TIFFwarningHandlerExt, handle->clientData, module, format, args);
    va_end(args);
}

void unixWarningHandler(const char *module, const char *format, va_list args)
{
    writeDefault(module, "Warning, ", format, args);
}

void unixErrorHandler(const char *module, const char *format, va_list args)
{
    writeDefault(module, "", format, args);
}

extern "C" {

ErrorHandler _TIFFerrorHandler = unixErrorHandler;
ErrorHandler _TIFFwarningHandler = unixWarningHandler;
ErrorHandlerExt _TIFFerrorHandlerExt = nullptr;
ErrorHandlerExt _TIFFwarningHandlerExt = nullptr;

ErrorHandler TIFFSetErrorHandler(ErrorHandler handler)
{
    ErrorHandler previous = _TIFFerrorHandler;
    _TIFFerrorHandler = handler;
    return previous;
}

ErrorHandlerExt TIFFSetErrorHandlerExt(ErrorHandlerExt handler)
{
    ErrorHandlerExt previous = _TIFFerrorHandlerExt;
    _TIFFerrorHandlerExt = handler;
    return previous;
}

ErrorHandler TIFFSetWarningHandler(ErrorHandler handler)
{
    ErrorHandler previous = _TIFFwarningHandler;
    _TIFFwarningHandler = handler;
    return previous;
}

ErrorHandlerExt TIFFSetWarningHandlerExt(ErrorHandlerExt handler)
{
    ErrorHandlerExt previous = _TIFFwarningHandlerExt;
    _TIFFwarningHandlerExt = handler;
    return previous;
}

void TIFFError(const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatchError(nullptr, module, format, args);
    va_end(args);
}

void TIFFErrorExt(void *clientData, const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatchError(clientData, module, format, args);
    va_end(args);
}

void TIFFWarning(const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatch(_TIFFwarningHandler, _TIFFwarningHandlerExt, nullptr, module, format, args);
    va_end(args);
}

void TIFFWarningExt(void *clientData, const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatch(_TIFFwarningHandler, _TIFFwarningHandlerExt, clientData, module, format, args);
    va_end(args);
}

const char *TIFFGetVersion(void) { return kVersion; }

/* Refuses zero counts and sizes, products that wrap 32 bits and products
 * beyond the signed byte sizes of the wrappers; the old block stays the
 * caller's on every failure. */
void *_TIFFCheckRealloc(TIFFHandle *handle, void *block, uint32_t count, uint32_t size,
                        const char *purpose)
{
    void *result = nullptr;
    uint32_t bytes = count * size;
    if (count != 0 && size != 0 && bytes / size == count && bytes <= uint32_t(INT32_MAX))
        result = _TIFFrealloc(block, int32_t(bytes));
    if (result == nullptr)
        TIFFErrorExt(handle ? handle->clientData : nullptr, handle ? handle->fileName : nullptr,
                     "Failed to allocate memory for %s (%ld elements of %ld bytes each)", purpose,
                     long(count), long(size));
    return result;
}

void *_TIFFCheckMalloc(TIFFHandle *handle, uint32_t count, uint32_t size, const char *purpose)
{
    return _TIFFCheckRealloc(handle, nullptr, count, size, purpose);
}

}  // extern "C"

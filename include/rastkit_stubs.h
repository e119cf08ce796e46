/*
 * rastkit_stubs.h - the stubs table through which other Tcl extensions call
 * rastkit without linking against it.
 *
 * A client extension compiles with USE_RASTKIT_STUBS (and Tcl's own
 * USE_TCL_STUBS) defined, links the small static library librastkitstub.a
 * and calls Rastkit_InitStubs(interp, "3.9", 0) from its init routine; every
 * rastkit operation it names is then called through the table.  The slot
 * order is a binary interface: slots never move, reserved slots are null.
 */
#ifndef RASTKIT_STUBS_H
#define RASTKIT_STUBS_H

#include <tcl.h>

#include "rastkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The literal exceeds the range of a 32-bit signed int, so it has an unsigned type, while the
   table's `magic` member is a plain int. Stored there on the usual platforms it reads as
   -56378673. A comparison of `magic` with this macro still matches, because the int operand is
   converted back to unsigned first. */
#define RASTKIT_STUBS_MAGIC 0xFCA3BACFu
/* One more than the highest slot number, 162, because numbering starts at 0. The count takes in
   the 24 reserved slots, which leaves 139 callable operations, the same number as the macros at
   the end of the header. Appending a slot to the table means raising this value as well. */
#define RASTKIT_STUBS_SLOTS 163

/* clang-format off */
typedef struct RastkitStubs {
    /* It stands first so that a reader can check it before relying on anything that follows.
       `magic` and `hooks` come before slot 0 and take no slot number. With a 4-byte int and 8-byte
       pointers, slot n lies at byte 16 + 8n, so slot 13 is at byte 120. */
    int magic;
    /* It must keep its place even for a client that has no use for it: without it every slot would
       move up by one pointer, and a client compiled earlier would call the wrong function. */
    const void *hooks;
    /* A client compiles in both the position and the prototype of each slot. Changing a parameter
       or return type here breaks existing client binaries just as moving the slot would, and
       neither the linker nor the loader would notice. */
    const char * (*TIFFGetVersion)(void); /* 0 */
    const CodecEntry * (*TIFFFindCODEC)(uint16_t scheme); /* 1 */
    CodecEntry * (*TIFFRegisterCODEC)(uint16_t scheme, const char *name, CodecInitMethod init); /* 2 */
    void (*TIFFUnRegisterCODEC)(CodecEntry *entry); /* 3 */
    /* Sizes are int32_t, so one request can ask for at most 2147483647 bytes. A larger size_t is
       narrowed by the call without an error; a client must check the range of a computed size
       first. Memory obtained from slots 4 and 5 belongs with slot 9, not with the client's own
       free(), since the two sides may use different heaps. */
    void * (*_TIFFmalloc)(int32_t size); /* 4 */
    void * (*_TIFFrealloc)(void *pointer, int32_t size); /* 5 */
    void (*_TIFFmemset)(void *pointer, int value, int32_t count); /* 6 */
    void (*_TIFFmemcpy)(void *destination, const void *source, int32_t count); /* 7 */
    int (*_TIFFmemcmp)(const void *first, const void *second, int32_t count); /* 8 */
    void (*_TIFFfree)(void *pointer); /* 9 */
    void (*TIFFClose)(TIFFHandle *handle); /* 10 */
    int (*TIFFFlush)(TIFFHandle *handle); /* 11 */
    int (*TIFFFlushData)(TIFFHandle *handle); /* 12 */
    /* The compiler checks only `handle` and `tag`; the types of the remaining arguments are a
       matter between the caller and the tag. Results have to come back through pointers, so each
       one must point to an object of exactly the type the tag delivers. The va_list form in the
       next slot lets a client's own variadic wrapper forward its arguments, after which the
       wrapper may only call va_end on its list. */
    int (*TIFFGetField)(TIFFHandle *handle, uint32_t tag, ...); /* 13 */
    int (*TIFFVGetField)(TIFFHandle *handle, uint32_t tag, va_list args); /* 14 */
    int (*TIFFGetFieldDefaulted)(TIFFHandle *handle, uint32_t tag, ...); /* 15 */
    int (*TIFFVGetFieldDefaulted)(TIFFHandle *handle, uint32_t tag, va_list args); /* 16 */
    int (*TIFFReadDirectory)(TIFFHandle *handle); /* 17 */
    int32_t (*TIFFScanlineSize)(TIFFHandle *handle); /* 18 */
    int32_t (*TIFFRasterScanlineSize)(TIFFHandle *handle); /* 19 */
    int32_t (*TIFFStripSize)(TIFFHandle *handle); /* 20 */
    int32_t (*TIFFVStripSize)(TIFFHandle *handle, uint32_t rows); /* 21 */
    int32_t (*TIFFTileRowSize)(TIFFHandle *handle); /* 22 */
    int32_t (*TIFFTileSize)(TIFFHandle *handle); /* 23 */
    int32_t (*TIFFVTileSize)(TIFFHandle *handle, uint32_t rows); /* 24 */
    /* Slot 138 has the same signature under a name with a leading underscore. The two are separate
       entries and are not interchangeable by name: the macros map each name to its own slot. */
    uint32_t (*TIFFDefaultStripSize)(TIFFHandle *handle, uint32_t request); /* 25 */
    void (*TIFFDefaultTileSize)(TIFFHandle *handle, uint32_t *width, uint32_t *length); /* 26 */
    int (*TIFFFileno)(TIFFHandle *handle); /* 27 */
    int (*TIFFGetMode)(TIFFHandle *handle); /* 28 */
    int (*TIFFIsTiled)(TIFFHandle *handle); /* 29 */
    int (*TIFFIsByteSwapped)(TIFFHandle *handle); /* 30 */
    int (*TIFFIsUpSampled)(TIFFHandle *handle); /* 31 */
    int (*TIFFIsMSB2LSB)(TIFFHandle *handle); /* 32 */
    uint32_t (*TIFFCurrentRow)(TIFFHandle *handle); /* 33 */
    /* Directory indexes are 16 bits wide throughout the table (slots 34, 35, 44 and 46), so a loop
       counter of type uint16_t that runs up to a count of 65535 must be tested before it is
       incremented, or it wraps to 0. */
    uint16_t (*TIFFCurrentDirectory)(TIFFHandle *handle); /* 34 */
    uint16_t (*TIFFNumberOfDirectories)(TIFFHandle *handle); /* 35 */
    uint32_t (*TIFFCurrentDirOffset)(TIFFHandle *handle); /* 36 */
    uint32_t (*TIFFCurrentStrip)(TIFFHandle *handle); /* 37 */
    uint32_t (*TIFFCurrentTile)(TIFFHandle *handle); /* 38 */
    int (*TIFFReadBufferSetup)(TIFFHandle *handle, void *buffer, int32_t size); /* 39 */
    int (*TIFFWriteBufferSetup)(TIFFHandle *handle, void *buffer, int32_t size); /* 40 */
    int (*TIFFWriteCheck)(TIFFHandle *handle, int tiles, const char *module); /* 41 */
    int (*TIFFCreateDirectory)(TIFFHandle *handle); /* 42 */
    int (*TIFFLastDirectory)(TIFFHandle *handle); /* 43 */
    /* This slot selects by a 16-bit index, whereas the next one takes a 32-bit file offset. Mixing
       them up compiles: an offset such as 65544 passed here is narrowed to index 8. */
    int (*TIFFSetDirectory)(TIFFHandle *handle, uint16_t index); /* 44 */
    int (*TIFFSetSubDirectory)(TIFFHandle *handle, uint32_t offset); /* 45 */
    int (*TIFFUnlinkDirectory)(TIFFHandle *handle, uint16_t index); /* 46 */
    /* Arguments after `tag` undergo the default promotions: a uint16_t travels as an int and a
       float as a double. An integer constant passed where the tag expects a double is not
       converted, so the caller has to write 72.0 rather than 72 for such a tag. */
    int (*TIFFSetField)(TIFFHandle *handle, uint32_t tag, ...); /* 47 */
    int (*TIFFVSetField)(TIFFHandle *handle, uint32_t tag, va_list args); /* 48 */
    int (*TIFFWriteDirectory)(TIFFHandle *handle); /* 49 */
    /* There is no handle parameter, so a call cannot be tied to one open file. The same is true of
       the handler and extender setters in slots 67 to 69. */
    int (*TIFFReassignTagToIgnore)(int task, int tag); /* 50 */
    /* The FILE pointer crosses from the client into the library here and in slots 112, 146 and
       147. On Windows that works only when both modules use the same C runtime, because a FILE
       belongs to the runtime that opened it. */
    void (*TIFFPrintDirectory)(TIFFHandle *handle, FILE *stream, long flags); /* 51 */
    /* No buffer size is passed, so the callee cannot check it and the caller must provide room for
       a whole row beforehand; slot 18 returns a scanline size for that. Slots 73 and 74 likewise
       take a tile buffer without its length, while slots 77 to 84 are given a size. */
    int (*TIFFReadScanline)(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample); /* 52 */
    int (*TIFFWriteScanline)(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample); /* 53 */
    int (*TIFFReadRGBAImage)(TIFFHandle *handle, uint32_t rw, uint32_t rh, uint32_t *raster, int stopOnError); /* 54 */
    int (*TIFFReadRGBAStrip)(TIFFHandle *handle, uint32_t row, uint32_t *raster); /* 55 */
    int (*TIFFReadRGBATile)(TIFFHandle *handle, uint32_t column, uint32_t row, uint32_t *raster); /* 56 */
    /* An array parameter is really a char pointer, so the 1024 is not enforced and a shorter
       buffer compiles without complaint. The caller has to supply the full 1024 bytes, here and in
       the next slot. */
    int (*TIFFRGBAImageOK)(TIFFHandle *handle, char message[1024]); /* 57 */
    /* The client allocates the RGBAImage itself, using the size it saw when it was compiled. The
       layout of that struct is therefore part of the binary interface too: with a field added, the
       library would write past the end of an older client's record. The calls go in the order
       Begin, Get (repeated if need be), End. */
    int (*TIFFRGBAImageBegin)(RGBAImage *image, TIFFHandle *handle, int stopOnError, char message[1024]); /* 58 */
    int (*TIFFRGBAImageGet)(RGBAImage *image, uint32_t *raster, uint32_t w, uint32_t h); /* 59 */
    void (*TIFFRGBAImageEnd)(RGBAImage *image); /* 60 */
    TIFFHandle * (*TIFFOpen)(const char *path, const char *mode); /* 61 */
    TIFFHandle * (*TIFFFdOpen)(int fd, const char *name, const char *mode); /* 62 */
    /* The seven callbacks are code in the client, and `clientData` is the one argument that can
       carry the client's own state to them. Both must stay valid for as long as the handle may use
       them, so the client must not be unloaded while such a handle is open. */
    TIFFHandle * (*TIFFClientOpen)(const char *name, const char *mode, void *clientData, ReadProc readProc, WriteProc writeProc, SeekProc seekProc, CloseProc closeProc, SizeProc sizeProc, MapFileProc mapProc, UnmapFileProc unmapProc); /* 63 */
    const char * (*TIFFFileName)(TIFFHandle *handle); /* 64 */
    void (*TIFFError)(const char *module, const char *format, ...); /* 65 */
    void (*TIFFWarning)(const char *module, const char *format, ...); /* 66 */
    /* The setter takes and returns the same type, so a returned handler can be handed back to a
       later call. A handler installed by a client must be replaced before that client's code is
       unloaded, or the next message would jump into memory that is gone. */
    ErrorHandler (*TIFFSetErrorHandler)(ErrorHandler handler); /* 67 */
    ErrorHandler (*TIFFSetWarningHandler)(ErrorHandler handler); /* 68 */
    TagExtender (*TIFFSetTagExtender)(TagExtender extender); /* 69 */
    uint32_t (*TIFFComputeTile)(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z, uint16_t sample); /* 70 */
    int (*TIFFCheckTile)(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z, uint16_t sample); /* 71 */
    uint32_t (*TIFFNumberOfTiles)(TIFFHandle *handle); /* 72 */
    int32_t (*TIFFReadTile)(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample); /* 73 */
    int32_t (*TIFFWriteTile)(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample); /* 74 */
    uint32_t (*TIFFComputeStrip)(TIFFHandle *handle, uint32_t row, uint16_t sample); /* 75 */
    uint32_t (*TIFFNumberOfStrips)(TIFFHandle *handle); /* 76 */
    int32_t (*TIFFReadEncodedStrip)(TIFFHandle *handle, uint32_t strip, void *buffer, int32_t size); /* 77 */
    int32_t (*TIFFReadRawStrip)(TIFFHandle *handle, uint32_t strip, void *buffer, int32_t size); /* 78 */
    int32_t (*TIFFReadEncodedTile)(TIFFHandle *handle, uint32_t tile, void *buffer, int32_t size); /* 79 */
    int32_t (*TIFFReadRawTile)(TIFFHandle *handle, uint32_t tile, void *buffer, int32_t size); /* 80 */
    /* `data` is not const, here and in the other write slots, so the signature does not promise
       that the caller's bytes stay unchanged. Data that must survive the call, or that sits in
       read-only memory, should be copied first. */
    int32_t (*TIFFWriteEncodedStrip)(TIFFHandle *handle, uint32_t strip, void *data, int32_t size); /* 81 */
    int32_t (*TIFFWriteRawStrip)(TIFFHandle *handle, uint32_t strip, void *data, int32_t size); /* 82 */
    int32_t (*TIFFWriteEncodedTile)(TIFFHandle *handle, uint32_t tile, void *data, int32_t size); /* 83 */
    int32_t (*TIFFWriteRawTile)(TIFFHandle *handle, uint32_t tile, void *data, int32_t size); /* 84 */
    int (*TIFFSetWriteOffset)(TIFFHandle *handle, uint32_t offset); /* 85 */
    void (*TIFFSwabShort)(uint16_t *value); /* 86 */
    void (*TIFFSwabLong)(uint32_t *value); /* 87 */
    void (*TIFFSwabDouble)(double *value); /* 88 */
    void (*TIFFSwabArrayOfShort)(uint16_t *values, uint32_t count); /* 89 */
    void (*TIFFSwabArrayOfLong)(uint32_t *values, uint32_t count); /* 90 */
    void (*TIFFSwabArrayOfDouble)(double *values, uint32_t count); /* 91 */
    void (*TIFFReverseBits)(uint8_t *bytes, uint32_t count); /* 92 */
    const unsigned char * (*TIFFGetBitRevTable)(int reversed); /* 93 */
    /* Slots 94 to 99 hold places so that the predictor entry lands on 100. They are pointers like
       the rest, so one can later be given a real prototype without moving its neighbours. None has
       a macro below, and calling through one would be a call through a null pointer. */
    void (*reserved94)(void);
    void (*reserved95)(void);
    void (*reserved96)(void);
    void (*reserved97)(void);
    void (*reserved98)(void);
    void (*reserved99)(void);
    int (*TIFFPredictorInit)(TIFFHandle *handle); /* 100 */
    void (*reserved101)(void);
    void (*reserved102)(void);
    void (*reserved103)(void);
    void (*reserved104)(void);
    void (*reserved105)(void);
    void (*reserved106)(void);
    void (*reserved107)(void);
    void (*reserved108)(void);
    void (*reserved109)(void);
    /* The count is a size_t here but an int in the next slot, so the two cannot share one function
       pointer type although their other parameters agree. */
    void (*_TIFFSetupFieldInfo)(TIFFHandle *handle, const FieldInfo records[], size_t count); /* 110 */
    int (*_TIFFMergeFieldInfo)(TIFFHandle *handle, const FieldInfo records[], int count); /* 111 */
    void (*_TIFFPrintFieldInfo)(TIFFHandle *handle, FILE *stream); /* 112 */
    const FieldInfo * (*TIFFFindFieldInfo)(TIFFHandle *handle, uint32_t tag, FieldType type); /* 113 */
    const FieldInfo * (*TIFFFieldWithTag)(TIFFHandle *handle, uint32_t tag); /* 114 */
    FieldType (*_TIFFSampleToTagType)(TIFFHandle *handle); /* 115 */
    void (*reserved116)(void);
    void (*reserved117)(void);
    void (*reserved118)(void);
    void (*reserved119)(void);
    int (*_TIFFgetMode)(const char *mode, const char *module); /* 120 */
    /* Slots 121 to 126 have one common signature, for rows, strips and tiles, encoding and
       decoding alike. One function pointer type fits all six, and the compiler therefore cannot
       tell when an encode routine is put where a decode routine belongs. */
    int (*_TIFFNoRowEncode)(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane); /* 121 */
    int (*_TIFFNoStripEncode)(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane); /* 122 */
    int (*_TIFFNoTileEncode)(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane); /* 123 */
    int (*_TIFFNoRowDecode)(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane); /* 124 */
    int (*_TIFFNoStripDecode)(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane); /* 125 */
    int (*_TIFFNoTileDecode)(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane); /* 126 */
    void (*_TIFFNoPostDecode)(TIFFHandle *handle, uint8_t *buffer, int32_t size); /* 127 */
    int (*_TIFFNoPreCode)(TIFFHandle *handle, uint16_t plane); /* 128 */
    int (*_TIFFNoSeek)(TIFFHandle *handle, uint32_t rows); /* 129 */
    /* These three share the signature of _TIFFNoPostDecode in slot 127, so any of the four fits
       the same function pointer. The buffer is typed as bytes whatever the width of the values in
       it, unlike slots 89 to 91, which take typed arrays and an unsigned count. */
    void (*_TIFFSwab16BitData)(TIFFHandle *handle, uint8_t *buffer, int32_t count); /* 130 */
    void (*_TIFFSwab32BitData)(TIFFHandle *handle, uint8_t *buffer, int32_t count); /* 131 */
    void (*_TIFFSwab64BitData)(TIFFHandle *handle, uint8_t *buffer, int32_t count); /* 132 */
    int (*TIFFFlushData1)(TIFFHandle *handle); /* 133 */
    void (*TIFFFreeDirectory)(TIFFHandle *handle); /* 134 */
    int (*TIFFDefaultDirectory)(TIFFHandle *handle); /* 135 */
    int (*TIFFSetCompressionScheme)(TIFFHandle *handle, int scheme); /* 136 */
    void (*_TIFFSetDefaultCompressionState)(TIFFHandle *handle); /* 137 */
    uint32_t (*_TIFFDefaultStripSize)(TIFFHandle *handle, uint32_t request); /* 138 */
    void (*_TIFFDefaultTileSize)(TIFFHandle *handle, uint32_t *width, uint32_t *length); /* 139 */
    /* The address of the field is passed so that the callee can replace the pointer itself. In C a
       `uint8_t **` does not convert to `void **` without a cast; the typed variants in slots 141
       to 145 need none. The string variant has no count and so depends on the terminating null. */
    void (*_TIFFsetByteArray)(void **field, const void *source, uint32_t count); /* 140 */
    void (*_TIFFsetString)(char **field, const char *source); /* 141 */
    void (*_TIFFsetShortArray)(uint16_t **field, const uint16_t *source, uint32_t count); /* 142 */
    void (*_TIFFsetLongArray)(uint32_t **field, const uint32_t *source, uint32_t count); /* 143 */
    void (*_TIFFsetFloatArray)(float **field, const float *source, uint32_t count); /* 144 */
    void (*_TIFFsetDoubleArray)(double **field, const double *source, uint32_t count); /* 145 */
    void (*_TIFFprintAscii)(FILE *stream, const char *text); /* 146 */
    void (*_TIFFprintAsciiTag)(FILE *stream, const char *name, const char *value); /* 147 */
    int (*TIFFInitDumpMode)(TIFFHandle *handle, int scheme); /* 148 */
    int (*TIFFInitPackBits)(TIFFHandle *handle, int scheme); /* 149 */
    int (*TIFFInitCCITTRLE)(TIFFHandle *handle, int scheme); /* 150 */
    int (*TIFFInitCCITTRLEW)(TIFFHandle *handle, int scheme); /* 151 */
    int (*TIFFInitCCITTFax3)(TIFFHandle *handle, int scheme); /* 152 */
    int (*TIFFInitCCITTFax4)(TIFFHandle *handle, int scheme); /* 153 */
    int (*TIFFInitThunderScan)(TIFFHandle *handle, int scheme); /* 154 */
    int (*TIFFInitNeXT)(TIFFHandle *handle, int scheme); /* 155 */
    int (*TIFFInitLZW)(TIFFHandle *handle, int scheme); /* 156 */
    void (*reserved157)(void);
    void (*reserved158)(void);
    void (*reserved159)(void);
    void (*reserved160)(void);
    void (*reserved161)(void);
    /* The highest slot, kept at 162 by the five reserved places before it. Anything appended after
       it lies beyond the end of the table in an older library, so a client using it must ask
       Rastkit_InitStubs for a version that has it. */
    int (*TIFFInitOrloLog)(TIFFHandle *handle, int scheme); /* 162 */} RastkitStubs;
/* clang-format on */

/* The library's table; handed to Tcl as the package's client data. */
RASTKIT_API extern const RastkitStubs rastkitStubs;

/* Entry points of Tcl's `load`: provide the package "rastkit" "3.9.4" with
 * rastkitStubs as its client data, in normal and safe interpreters alike.
 * Return TCL_OK, or TCL_ERROR with Tcl's message (Tcl older than 8.3). */
RASTKIT_API int Rastkit_Init(Tcl_Interp *interp);
/* Tcl's `load` looks up this separate symbol when the target interpreter is safe, and refuses to
   load a library that lacks it. It must stay exported under this exact name even though it
   provides the same package as Rastkit_Init. */
RASTKIT_API int Rastkit_SafeInit(Tcl_Interp *interp);

/* Client side (librastkitstub.a): fetches the table from Tcl's package
 * "rastkit" and keeps it in rastkitStubsPtr.  Returns the version provided,
 * or null with Tcl's message in the interpreter. */
const char *Rastkit_InitStubs(Tcl_Interp *interp, const char *version, int exact);
/* It carries no RASTKIT_API because it is linked into the client from the static library, not
   imported from rastkit. Every macro below dereferences it without a check, so Rastkit_InitStubs
   must have succeeded before the first call. */
extern const RastkitStubs *rastkitStubsPtr;

#ifdef __cplusplus
}
#endif

#if defined(USE_RASTKIT_STUBS) && !defined(RASTKIT_BUILDING)
/* The macros replace a bare name, so `TIFFIsTiled(h)` becomes `(rastkitStubsPtr->TIFFIsTiled)(h)`;
   the inner name is not expanded again. They must follow the table's typedef and the include of
   rastkit.h, whose declarations they would otherwise rewrite. RASTKIT_BUILDING turns them off for
   the library, which has to define functions under these very names. */
#define TIFFGetVersion                  (rastkitStubsPtr->TIFFGetVersion)
#define TIFFFindCODEC                   (rastkitStubsPtr->TIFFFindCODEC)
#define TIFFRegisterCODEC               (rastkitStubsPtr->TIFFRegisterCODEC)
#define TIFFUnRegisterCODEC             (rastkitStubsPtr->TIFFUnRegisterCODEC)
#define _TIFFmalloc                     (rastkitStubsPtr->_TIFFmalloc)
#define _TIFFrealloc                    (rastkitStubsPtr->_TIFFrealloc)
#define _TIFFmemset                     (rastkitStubsPtr->_TIFFmemset)
#define _TIFFmemcpy                     (rastkitStubsPtr->_TIFFmemcpy)
#define _TIFFmemcmp                     (rastkitStubsPtr->_TIFFmemcmp)
#define _TIFFfree                       (rastkitStubsPtr->_TIFFfree)
#define TIFFClose                       (rastkitStubsPtr->TIFFClose)
#define TIFFFlush                       (rastkitStubsPtr->TIFFFlush)
#define TIFFFlushData                   (rastkitStubsPtr->TIFFFlushData)
/* Only the name is replaced and the argument list is left alone, so variadic functions need no
   variadic macro. */
#define TIFFGetField                    (rastkitStubsPtr->TIFFGetField)
#define TIFFVGetField                   (rastkitStubsPtr->TIFFVGetField)
#define TIFFGetFieldDefaulted           (rastkitStubsPtr->TIFFGetFieldDefaulted)
#define TIFFVGetFieldDefaulted          (rastkitStubsPtr->TIFFVGetFieldDefaulted)
#define TIFFReadDirectory               (rastkitStubsPtr->TIFFReadDirectory)
#define TIFFScanlineSize                (rastkitStubsPtr->TIFFScanlineSize)
#define TIFFRasterScanlineSize          (rastkitStubsPtr->TIFFRasterScanlineSize)
#define TIFFStripSize                   (rastkitStubsPtr->TIFFStripSize)
#define TIFFVStripSize                  (rastkitStubsPtr->TIFFVStripSize)
#define TIFFTileRowSize                 (rastkitStubsPtr->TIFFTileRowSize)
#define TIFFTileSize                    (rastkitStubsPtr->TIFFTileSize)
#define TIFFVTileSize                   (rastkitStubsPtr->TIFFVTileSize)
#define TIFFDefaultStripSize            (rastkitStubsPtr->TIFFDefaultStripSize)
#define TIFFDefaultTileSize             (rastkitStubsPtr->TIFFDefaultTileSize)
#define TIFFFileno                      (rastkitStubsPtr->TIFFFileno)
#define TIFFGetMode                     (rastkitStubsPtr->TIFFGetMode)
#define TIFFIsTiled                     (rastkitStubsPtr->TIFFIsTiled)
#define TIFFIsByteSwapped               (rastkitStubsPtr->TIFFIsByteSwapped)
#define TIFFIsUpSampled                 (rastkitStubsPtr->TIFFIsUpSampled)
#define TIFFIsMSB2LSB                   (rastkitStubsPtr->TIFFIsMSB2LSB)
#define TIFFCurrentRow                  (rastkitStubsPtr->TIFFCurrentRow)
#define TIFFCurrentDirectory            (rastkitStubsPtr->TIFFCurrentDirectory)
#define TIFFNumberOfDirectories         (rastkitStubsPtr->TIFFNumberOfDirectories)
#define TIFFCurrentDirOffset            (rastkitStubsPtr->TIFFCurrentDirOffset)
#define TIFFCurrentStrip                (rastkitStubsPtr->TIFFCurrentStrip)
#define TIFFCurrentTile                 (rastkitStubsPtr->TIFFCurrentTile)
#define TIFFReadBufferSetup             (rastkitStubsPtr->TIFFReadBufferSetup)
#define TIFFWriteBufferSetup            (rastkitStubsPtr->TIFFWriteBufferSetup)
#define TIFFWriteCheck                  (rastkitStubsPtr->TIFFWriteCheck)
#define TIFFCreateDirectory             (rastkitStubsPtr->TIFFCreateDirectory)
#define TIFFLastDirectory               (rastkitStubsPtr->TIFFLastDirectory)
#define TIFFSetDirectory                (rastkitStubsPtr->TIFFSetDirectory)
#define TIFFSetSubDirectory             (rastkitStubsPtr->TIFFSetSubDirectory)
#define TIFFUnlinkDirectory             (rastkitStubsPtr->TIFFUnlinkDirectory)
#define TIFFSetField                    (rastkitStubsPtr->TIFFSetField)
#define TIFFVSetField                   (rastkitStubsPtr->TIFFVSetField)
#define TIFFWriteDirectory              (rastkitStubsPtr->TIFFWriteDirectory)
#define TIFFReassignTagToIgnore         (rastkitStubsPtr->TIFFReassignTagToIgnore)
#define TIFFPrintDirectory              (rastkitStubsPtr->TIFFPrintDirectory)
#define TIFFReadScanline                (rastkitStubsPtr->TIFFReadScanline)
#define TIFFWriteScanline               (rastkitStubsPtr->TIFFWriteScanline)
/* Functions without a slot have no macro either. TIFFReadRGBAImageOriented is one: a client that
   names it still compiles, since rastkit_rgba.h declares it, but then needs the real library at
   link time. */
#define TIFFReadRGBAImage               (rastkitStubsPtr->TIFFReadRGBAImage)
#define TIFFReadRGBAStrip               (rastkitStubsPtr->TIFFReadRGBAStrip)
#define TIFFReadRGBATile                (rastkitStubsPtr->TIFFReadRGBATile)
#define TIFFRGBAImageOK                 (rastkitStubsPtr->TIFFRGBAImageOK)
#define TIFFRGBAImageBegin              (rastkitStubsPtr->TIFFRGBAImageBegin)
#define TIFFRGBAImageGet                (rastkitStubsPtr->TIFFRGBAImageGet)
#define TIFFRGBAImageEnd                (rastkitStubsPtr->TIFFRGBAImageEnd)
#define TIFFOpen                        (rastkitStubsPtr->TIFFOpen)
#define TIFFFdOpen                      (rastkitStubsPtr->TIFFFdOpen)
#define TIFFClientOpen                  (rastkitStubsPtr->TIFFClientOpen)
#define TIFFFileName                    (rastkitStubsPtr->TIFFFileName)
#define TIFFError                       (rastkitStubsPtr->TIFFError)
#define TIFFWarning                     (rastkitStubsPtr->TIFFWarning)
#define TIFFSetErrorHandler             (rastkitStubsPtr->TIFFSetErrorHandler)
#define TIFFSetWarningHandler           (rastkitStubsPtr->TIFFSetWarningHandler)
#define TIFFSetTagExtender              (rastkitStubsPtr->TIFFSetTagExtender)
#define TIFFComputeTile                 (rastkitStubsPtr->TIFFComputeTile)
#define TIFFCheckTile                   (rastkitStubsPtr->TIFFCheckTile)
#define TIFFNumberOfTiles               (rastkitStubsPtr->TIFFNumberOfTiles)
#define TIFFReadTile                    (rastkitStubsPtr->TIFFReadTile)
#define TIFFWriteTile                   (rastkitStubsPtr->TIFFWriteTile)
#define TIFFComputeStrip                (rastkitStubsPtr->TIFFComputeStrip)
#define TIFFNumberOfStrips              (rastkitStubsPtr->TIFFNumberOfStrips)
#define TIFFReadEncodedStrip            (rastkitStubsPtr->TIFFReadEncodedStrip)
#define TIFFReadRawStrip                (rastkitStubsPtr->TIFFReadRawStrip)
#define TIFFReadEncodedTile             (rastkitStubsPtr->TIFFReadEncodedTile)
#define TIFFReadRawTile                 (rastkitStubsPtr->TIFFReadRawTile)
#define TIFFWriteEncodedStrip           (rastkitStubsPtr->TIFFWriteEncodedStrip)
#define TIFFWriteRawStrip               (rastkitStubsPtr->TIFFWriteRawStrip)
#define TIFFWriteEncodedTile            (rastkitStubsPtr->TIFFWriteEncodedTile)
#define TIFFWriteRawTile                (rastkitStubsPtr->TIFFWriteRawTile)
#define TIFFSetWriteOffset              (rastkitStubsPtr->TIFFSetWriteOffset)
#define TIFFSwabShort                   (rastkitStubsPtr->TIFFSwabShort)
#define TIFFSwabLong                    (rastkitStubsPtr->TIFFSwabLong)
#define TIFFSwabDouble                  (rastkitStubsPtr->TIFFSwabDouble)
#define TIFFSwabArrayOfShort            (rastkitStubsPtr->TIFFSwabArrayOfShort)
#define TIFFSwabArrayOfLong             (rastkitStubsPtr->TIFFSwabArrayOfLong)
#define TIFFSwabArrayOfDouble           (rastkitStubsPtr->TIFFSwabArrayOfDouble)
#define TIFFReverseBits                 (rastkitStubsPtr->TIFFReverseBits)
#define TIFFGetBitRevTable              (rastkitStubsPtr->TIFFGetBitRevTable)
#define TIFFPredictorInit               (rastkitStubsPtr->TIFFPredictorInit)
#define _TIFFSetupFieldInfo             (rastkitStubsPtr->_TIFFSetupFieldInfo)
#define _TIFFMergeFieldInfo             (rastkitStubsPtr->_TIFFMergeFieldInfo)
#define _TIFFPrintFieldInfo             (rastkitStubsPtr->_TIFFPrintFieldInfo)
#define TIFFFindFieldInfo               (rastkitStubsPtr->TIFFFindFieldInfo)
#define TIFFFieldWithTag                (rastkitStubsPtr->TIFFFieldWithTag)
#define _TIFFSampleToTagType            (rastkitStubsPtr->_TIFFSampleToTagType)
#define _TIFFgetMode                    (rastkitStubsPtr->_TIFFgetMode)
/* Used without a call, such a name yields the function pointer held in the slot, which can be
   stored at run time. It is not a constant expression in C, so it cannot initialise a static
   method table, and `&_TIFFNoRowEncode` gives the address of the slot instead of the function. */
#define _TIFFNoRowEncode                (rastkitStubsPtr->_TIFFNoRowEncode)
#define _TIFFNoStripEncode              (rastkitStubsPtr->_TIFFNoStripEncode)
#define _TIFFNoTileEncode               (rastkitStubsPtr->_TIFFNoTileEncode)
#define _TIFFNoRowDecode                (rastkitStubsPtr->_TIFFNoRowDecode)
#define _TIFFNoStripDecode              (rastkitStubsPtr->_TIFFNoStripDecode)
#define _TIFFNoTileDecode               (rastkitStubsPtr->_TIFFNoTileDecode)
#define _TIFFNoPostDecode               (rastkitStubsPtr->_TIFFNoPostDecode)
#define _TIFFNoPreCode                  (rastkitStubsPtr->_TIFFNoPreCode)
#define _TIFFNoSeek                     (rastkitStubsPtr->_TIFFNoSeek)
#define _TIFFSwab16BitData              (rastkitStubsPtr->_TIFFSwab16BitData)
#define _TIFFSwab32BitData              (rastkitStubsPtr->_TIFFSwab32BitData)
#define _TIFFSwab64BitData              (rastkitStubsPtr->_TIFFSwab64BitData)
#define TIFFFlushData1                  (rastkitStubsPtr->TIFFFlushData1)
#define TIFFFreeDirectory               (rastkitStubsPtr->TIFFFreeDirectory)
#define TIFFDefaultDirectory            (rastkitStubsPtr->TIFFDefaultDirectory)
#define TIFFSetCompressionScheme        (rastkitStubsPtr->TIFFSetCompressionScheme)
#define _TIFFSetDefaultCompressionState (rastkitStubsPtr->_TIFFSetDefaultCompressionState)
#define _TIFFDefaultStripSize           (rastkitStubsPtr->_TIFFDefaultStripSize)
#define _TIFFDefaultTileSize            (rastkitStubsPtr->_TIFFDefaultTileSize)
#define _TIFFsetByteArray               (rastkitStubsPtr->_TIFFsetByteArray)
#define _TIFFsetString                  (rastkitStubsPtr->_TIFFsetString)
#define _TIFFsetShortArray              (rastkitStubsPtr->_TIFFsetShortArray)
#define _TIFFsetLongArray               (rastkitStubsPtr->_TIFFsetLongArray)
#define _TIFFsetFloatArray              (rastkitStubsPtr->_TIFFsetFloatArray)
#define _TIFFsetDoubleArray             (rastkitStubsPtr->_TIFFsetDoubleArray)
#define _TIFFprintAscii                 (rastkitStubsPtr->_TIFFprintAscii)
#define _TIFFprintAsciiTag              (rastkitStubsPtr->_TIFFprintAsciiTag)
#define TIFFInitDumpMode                (rastkitStubsPtr->TIFFInitDumpMode)
#define TIFFInitPackBits                (rastkitStubsPtr->TIFFInitPackBits)
#define TIFFInitCCITTRLE                (rastkitStubsPtr->TIFFInitCCITTRLE)
#define TIFFInitCCITTRLEW               (rastkitStubsPtr->TIFFInitCCITTRLEW)
#define TIFFInitCCITTFax3               (rastkitStubsPtr->TIFFInitCCITTFax3)
#define TIFFInitCCITTFax4               (rastkitStubsPtr->TIFFInitCCITTFax4)
#define TIFFInitThunderScan             (rastkitStubsPtr->TIFFInitThunderScan)
#define TIFFInitNeXT                    (rastkitStubsPtr->TIFFInitNeXT)
#define TIFFInitLZW                     (rastkitStubsPtr->TIFFInitLZW)
/* A new operation needs its slot in the table and a macro in this list. If the macro is forgotten,
   client code still compiles but refers to the library's symbol directly and fails to link without
   it. */
#define TIFFInitOrloLog                 (rastkitStubsPtr->TIFFInitOrloLog)
#endif /* USE_RASTKIT_STUBS */

#endif /* RASTKIT_STUBS_H */

/*
 * rastkit.h - the public interface of rastkit, a library for reading and
 * writing TIFF 6.0 files (tiles, sub-IFDs, EXIF, camera-raw tags).
 *
 * This is the one header a client includes.  It is plain C99 and also
 * compiles as C++; every operation has C linkage.  Sizes are 32-bit: byte
 * counts are signed (int32_t), counts and offsets unsigned (uint32_t); the
 * 64-bit opens and accessors for BigTIFF are in rastkit_big.h.
 * Operations return 1 for success and 0 for failure (or a pointer and
 * null); data reads and writes return a byte count and -1 on failure.
 */
#ifndef RASTKIT_H
#define RASTKIT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "rastkit_tags.h"

#if defined(RASTKIT_BUILDING) && defined(__GNUC__)
#define RASTKIT_API __attribute__((visibility("default")))
#else
#define RASTKIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define RASTKIT_VERSION "3.9.4"

/* One open file.  The record itself is private to the library. */
typedef struct TIFFHandle TIFFHandle;

/* Client I/O procedures; each receives the handle's client data first. */
typedef int32_t (*ReadProc)(void *clientData, void *buffer, int32_t size);
typedef int32_t (*WriteProc)(void *clientData, void *buffer, int32_t size);
typedef uint32_t (*SeekProc)(void *clientData, uint32_t offset, int whence);
typedef int (*CloseProc)(void *clientData);
typedef uint32_t (*SizeProc)(void *clientData);
typedef int (*MapFileProc)(void *clientData, void **base, uint32_t *size);
typedef void (*UnmapFileProc)(void *clientData, void *base, uint32_t size);

/* Message handlers. */
typedef void (*ErrorHandler)(const char *module, const char *format, va_list args);
typedef void (*ErrorHandlerExt)(void *clientData, const char *module, const char *format,
                                va_list args);

/* TIFF data types; NOTYPE as a lookup type matches any type.  LONG8,
 * SLONG8 and IFD8 (64-bit integers and offsets) occur in BigTIFF files
 * only; see rastkit_big.h. */
typedef enum {
    NOTYPE = 0,
    BYTE = 1,
    ASCII = 2,
    SHORT = 3,
    LONG = 4,
    RATIONAL = 5,
    SBYTE = 6,
    UNDEFINED = 7,
    SSHORT = 8,
    SLONG = 9,
    SRATIONAL = 10,
    FLOAT = 11,
    DOUBLE = 12,
    IFD = 13,
    LONG8 = 16,
    SLONG8 = 17,
    IFD8 = 18
} FieldType;

/* Count markers of FieldInfo.readCount / writeCount. */
#define COUNT_VAR16      (-1)
#define COUNT_PER_SAMPLE (-2)
#define COUNT_VAR32      (-3)

/* Field bits of FieldInfo.fieldBit. */
#define FIELDBIT_IGNORE 0
#define FIELDBIT_CUSTOM 65
#define FIELDBIT_CODEC  66

/* Description of one (tag, type) pair. */
typedef struct FieldInfo {
    uint32_t tag;
    int16_t readCount;
    int16_t writeCount;
    FieldType type;
    uint16_t fieldBit;
    unsigned char okToChange;
    unsigned char passCount;
    char *name;
} FieldInfo;

typedef void (*TagExtender)(TIFFHandle *handle);

typedef int (*VSetFieldHook)(TIFFHandle *handle, uint32_t tag, va_list args);
typedef int (*VGetFieldHook)(TIFFHandle *handle, uint32_t tag, va_list args);
typedef void (*PrintDirHook)(TIFFHandle *handle, FILE *stream, long flags);

/* The tag hooks that codecs chain. */
typedef struct TagMethods {
    VSetFieldHook vsetfield;
    VGetFieldHook vgetfield;
    PrintDirHook printdir;
} TagMethods;

typedef int (*CodecInitMethod)(TIFFHandle *handle, int scheme);

/* A codec as the registry knows it. */
typedef struct CodecEntry {
    char *name;
    uint16_t scheme;
    CodecInitMethod init;
} CodecEntry;

/* Detail flags of TIFFPrintDirectory. */
#define DUMP_STRIP_TABLE 0x1
#define DUMP_CURVES      0x2
#define DUMP_COLOR_MAP   0x4

/* ---- rastkit_open: opening and closing files, and what a handle knows ----
 * A file is opened by path (TIFFOpen), by POSIX descriptor (TIFFFdOpen) or
 * through the caller's own I/O procedures (TIFFClientOpen).  The mode string
 * starts with `r` (read), `r+` (read and write), `w` (create or truncate) or
 * `a` (append directories); letters after it adjust the open: `b` makes a
 * new file big-endian; `B` (the default) or `L` and `H` choose the bit order
 * raw data are presented in; `M` and `m` turn memory-mapped reading on and
 * off, `C` and `c` strip chopping, for read-only opens; `h` reads the header
 * only.  Opening an existing file reads its first directory.
 */
/* Opens the file at `path` with a mode string ("r", "r+", "w", "a" and
 * modifier letters).  Returns the handle, or null after reporting why. */
RASTKIT_API TIFFHandle *TIFFOpen(const char *path, const char *mode);

/* Like TIFFOpen on an open POSIX descriptor; `name` is used in messages.
 * TIFFClose closes the descriptor. */
RASTKIT_API TIFFHandle *TIFFFdOpen(int fd, const char *name, const char *mode);

/* Opens a file through the caller's procedures, each called with
 * `clientData` first.  The read, write, seek, close and size procedures are
 * required; a null map or unmap procedure means no mapping. */
RASTKIT_API TIFFHandle *TIFFClientOpen(const char *name, const char *mode, void *clientData,
                                       ReadProc readProc, WriteProc writeProc, SeekProc seekProc,
                                       CloseProc closeProc, SizeProc sizeProc, MapFileProc mapProc,
                                       UnmapFileProc unmapProc);

/* Converts a mode string into POSIX open flags (O_RDONLY, O_RDWR,
 * O_RDWR|O_CREAT|O_TRUNC or O_RDWR|O_CREAT), or -1 after reporting a bad
 * mode under `module`. */
RASTKIT_API int _TIFFgetMode(const char *mode, const char *module);

/* Releases the handle and everything it owns without closing the file. */
RASTKIT_API void TIFFCleanup(TIFFHandle *handle);

/* Flushes pending data and the directory of a file being written, releases
 * the handle and calls the close procedure. */
RASTKIT_API void TIFFClose(TIFFHandle *handle);

/* The name the file was opened with, and the setter that replaces it
 * (returning the old one).  Other accessors and setters of the handle: the
 * descriptor, the client data and the mode (O_RDONLY or O_RDWR); each
 * setter returns the previous value. */
RASTKIT_API const char *TIFFFileName(TIFFHandle *handle);
RASTKIT_API const char *TIFFSetFileName(TIFFHandle *handle, const char *name);
RASTKIT_API int TIFFFileno(TIFFHandle *handle);
RASTKIT_API int TIFFSetFileno(TIFFHandle *handle, int fd);
RASTKIT_API void *TIFFClientdata(TIFFHandle *handle);
RASTKIT_API void *TIFFSetClientdata(TIFFHandle *handle, void *data);
RASTKIT_API int TIFFGetMode(TIFFHandle *handle);
RASTKIT_API int TIFFSetMode(TIFFHandle *handle, int mode);

/* Flags of the handle and its current directory: tiled image, file byte
 * order differs from the host's, YCbCr data are up-sampled by the codec,
 * raw data are presented most significant bit first, file is big-endian.
 * Each returns 1 or 0. */
RASTKIT_API int TIFFIsTiled(TIFFHandle *handle);
RASTKIT_API int TIFFIsByteSwapped(TIFFHandle *handle);
RASTKIT_API int TIFFIsUpSampled(TIFFHandle *handle);
RASTKIT_API int TIFFIsMSB2LSB(TIFFHandle *handle);
RASTKIT_API int TIFFIsBigEndian(TIFFHandle *handle);

/* Where the handle stands: the next scanline to read or write, the index of
 * the current directory (0 for the first), the current strip and tile. */
RASTKIT_API uint32_t TIFFCurrentRow(TIFFHandle *handle);
RASTKIT_API uint16_t TIFFCurrentDirectory(TIFFHandle *handle);
RASTKIT_API uint32_t TIFFCurrentStrip(TIFFHandle *handle);
RASTKIT_API uint32_t TIFFCurrentTile(TIFFHandle *handle);

/* The I/O procedures the handle was opened with. */
RASTKIT_API ReadProc TIFFGetReadProc(TIFFHandle *handle);
RASTKIT_API WriteProc TIFFGetWriteProc(TIFFHandle *handle);
RASTKIT_API SeekProc TIFFGetSeekProc(TIFFHandle *handle);
RASTKIT_API CloseProc TIFFGetCloseProc(TIFFHandle *handle);
RASTKIT_API SizeProc TIFFGetSizeProc(TIFFHandle *handle);
RASTKIT_API MapFileProc TIFFGetMapFileProc(TIFFHandle *handle);
RASTKIT_API UnmapFileProc TIFFGetUnmapFileProc(TIFFHandle *handle);

/* ---- rastkit_memory: the allocation wrappers the library and codecs use ----
 * Every allocation of the library goes through these wrappers, so a
 * program or codec that shares buffers with the library uses them too.
 * Sizes are signed 32-bit byte counts.
 */
/* Allocates `size` bytes (null when that fails or `size` is negative),
 * resizes a block, and frees one (null is ignored). */
RASTKIT_API void *_TIFFmalloc(int32_t size);
RASTKIT_API void *_TIFFrealloc(void *pointer, int32_t size);
RASTKIT_API void _TIFFfree(void *pointer);

/* Fills, copies and compares `count` bytes, like memset, memcpy and memcmp. */
RASTKIT_API void _TIFFmemset(void *pointer, int value, int32_t count);
RASTKIT_API void _TIFFmemcpy(void *destination, const void *source, int32_t count);
RASTKIT_API int _TIFFmemcmp(const void *first, const void *second, int32_t count);

/* Allocates `count` elements of `size` bytes, refusing a zero count and a
 * product that overflows 32 bits; a failure is reported as "Failed to
 * allocate memory for PURPOSE (...)" and gives null.  The realloc variant
 * leaves `block` untouched when it fails. */
RASTKIT_API void *_TIFFCheckMalloc(TIFFHandle *handle, uint32_t count, uint32_t size,
                                   const char *purpose);
RASTKIT_API void *_TIFFCheckRealloc(TIFFHandle *handle, void *block, uint32_t count, uint32_t size,
                                    const char *purpose);

/* ---- rastkit_errors: error and warning reporting ----
 * Every problem is reported once, where it is found, through the error
 * handler (the operation then fails) or the warning handler (it carries on).
 * The module argument names the public operation or the file; the default
 * handlers write "module: message." (warnings "module: Warning, message.")
 * on the standard error stream.  Handlers are process-wide: set them before
 * opening files.
 */
/* The current handlers: the plain ones get module, format and arguments;
 * the extended ones get the handle's client data first.  Both kinds are
 * called when set. */
RASTKIT_API extern ErrorHandler _TIFFerrorHandler;
RASTKIT_API extern ErrorHandler _TIFFwarningHandler;
RASTKIT_API extern ErrorHandlerExt _TIFFerrorHandlerExt;
RASTKIT_API extern ErrorHandlerExt _TIFFwarningHandlerExt;

/* Replace a handler and return the previous one; null silences that kind. */
RASTKIT_API ErrorHandler TIFFSetErrorHandler(ErrorHandler handler);
RASTKIT_API ErrorHandlerExt TIFFSetErrorHandlerExt(ErrorHandlerExt handler);
RASTKIT_API ErrorHandler TIFFSetWarningHandler(ErrorHandler handler);
RASTKIT_API ErrorHandlerExt TIFFSetWarningHandlerExt(ErrorHandlerExt handler);
#if defined(__GNUC__)
#define RASTKIT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define RASTKIT_PRINTF(f, a)
#endif

/* Report an error or a warning through the current handlers.  The Ext forms
 * pass a handle's client data to the extended handlers. */
RASTKIT_API void TIFFError(const char *module, const char *format, ...) RASTKIT_PRINTF(2, 3);
RASTKIT_API void TIFFErrorExt(void *clientData, const char *module, const char *format, ...)
    RASTKIT_PRINTF(3, 4);
RASTKIT_API void TIFFWarning(const char *module, const char *format, ...) RASTKIT_PRINTF(2, 3);
RASTKIT_API void TIFFWarningExt(void *clientData, const char *module, const char *format, ...)
    RASTKIT_PRINTF(3, 4);

/* The library's version banner: "VELLUM, Version 3.9.4", a line break and
 * two lines about the library. */
RASTKIT_API const char *TIFFGetVersion(void);

/* ---- rastkit_swab: byte swapping and bit reversal ----
 * Helpers that convert values between the two byte orders of TIFF files,
 * in place, and reverse the bit order of bytes for FillOrder 2 data.
 */
/* Swap the bytes of one value in place. */
RASTKIT_API void TIFFSwabShort(uint16_t *value);
RASTKIT_API void TIFFSwabLong(uint32_t *value);
RASTKIT_API void TIFFSwabDouble(double *value);

/* Swap the bytes of each of `count` values in place; triples are 24-bit
 * values. */
RASTKIT_API void TIFFSwabArrayOfShort(uint16_t *values, uint32_t count);
RASTKIT_API void TIFFSwabArrayOfTriples(uint8_t *values, uint32_t count);
RASTKIT_API void TIFFSwabArrayOfLong(uint32_t *values, uint32_t count);
RASTKIT_API void TIFFSwabArrayOfDouble(double *values, uint32_t count);

/* Post-decode hooks for codecs: swap a decoded buffer of `count` bytes of
 * 16-, 24-, 32- or 64-bit samples into host order. */
RASTKIT_API void _TIFFSwab16BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count);
RASTKIT_API void _TIFFSwab24BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count);
RASTKIT_API void _TIFFSwab32BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count);
RASTKIT_API void _TIFFSwab64BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count);

/* Reverse the bit order of each of `count` bytes in place. */
RASTKIT_API void TIFFReverseBits(uint8_t *bytes, uint32_t count);

/* The 256-byte table that reverses a byte's bits (`reversed` non-zero), or
 * the identity table. */
RASTKIT_API const unsigned char *TIFFGetBitRevTable(int reversed);

/* ---- rastkit_tags: the registry of known tags, tag extenders and client information ----
 * Each handle has a table of FieldInfo records describing the tags it
 * knows: the core and EXIF tables, the records codecs merge in when they are
 * selected, records a program merges, and anonymous records made for unknown
 * tags met in a file.  Lookups by number take a FieldType, where NOTYPE
 * matches any type.
 */
/* The built-in tables of core and EXIF tags; `count` receives their length. */
RASTKIT_API const FieldInfo *_TIFFGetFieldInfo(size_t *count);
RASTKIT_API const FieldInfo *_TIFFGetExifFieldInfo(size_t *count);

/* Makes `records` the handle's only tag table (dropping anonymous records). */
RASTKIT_API void _TIFFSetupFieldInfo(TIFFHandle *handle, const FieldInfo records[], size_t count);

/* Adds `count` records to the handle's table; the records must outlive the
 * handle.  Returns 1, or 0 after reporting a failed allocation; the public
 * form reports nothing back. */
RASTKIT_API int _TIFFMergeFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count);
RASTKIT_API void TIFFMergeFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count);

/* Look a tag up by number and type, or by name and type (NOTYPE matches any
 * type).  Null when the handle does not know it. */
RASTKIT_API const FieldInfo *TIFFFindFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type);
RASTKIT_API const FieldInfo *TIFFFindFieldInfoByName(TIFFHandle *handle, const char *name,
                                                     FieldType type);

/* Like the lookups above for any type, but report "Internal error, unknown
 * tag 0x%x" (or the name) when the tag is not known. */
RASTKIT_API const FieldInfo *TIFFFieldWithTag(TIFFHandle *handle, uint32_t tag);
RASTKIT_API const FieldInfo *TIFFFieldWithName(TIFFHandle *handle, const char *name);

/* A new record for an unknown tag, named "Tag N", with variable count and
 * custom storage; the handle frees it.  The find-or-register form returns
 * the known record or merges a new anonymous one. */
RASTKIT_API FieldInfo *_TIFFCreateAnonFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type);
RASTKIT_API const FieldInfo *_TIFFFindOrRegisterFieldInfo(TIFFHandle *handle, uint32_t tag,
                                                          FieldType type);

/* Bytes one value of a type takes in a file, and in memory as the library
 * stores it (RATIONAL as float, for instance); 0 for an unknown type. */
RASTKIT_API int TIFFDataWidth(FieldType type);
RASTKIT_API int _TIFFDataSize(FieldType type);

/* The field type matching the current directory's BitsPerSample and
 * SampleFormat. */
RASTKIT_API FieldType _TIFFSampleToTagType(TIFFHandle *handle);

/* Prints the handle's tag table, one record a line. */
RASTKIT_API void _TIFFPrintFieldInfo(TIFFHandle *handle, FILE *stream);

/* Installs the process-wide tag extender, called whenever a directory is
 * set to its defaults (so that it can merge tags); returns the previous one. */
RASTKIT_API TagExtender TIFFSetTagExtender(TagExtender extender);

/* The process-wide ignore list of tags that directory reading skips: task
 * TIS_STORE adds `tag`, TIS_EXTRACT tells whether it is listed, TIS_EMPTY
 * clears the list. */
RASTKIT_API int TIFFReassignTagToIgnore(int task, int tag);

/* Data that a program or codec hangs on the handle under a name: the get
 * returns null for an unknown name; the set replaces data of the same name. */
RASTKIT_API void *TIFFGetClientInfo(TIFFHandle *handle, const char *name);
RASTKIT_API void TIFFSetClientInfo(TIFFHandle *handle, void *data, const char *name);

/* The custom-valued tags of the current directory: their number, and the
 * tag at `index` (0xFFFFFFFF when out of range). */
RASTKIT_API int TIFFGetTagListCount(TIFFHandle *handle);
RASTKIT_API uint32_t TIFFGetTagListEntry(TIFFHandle *handle, int index);

/* The handle's tag hooks, which codecs chain to handle their own tags. */
RASTKIT_API TagMethods *TIFFAccessTagMethods(TIFFHandle *handle);

/* Tasks of TIFFReassignTagToIgnore. */
#define TIS_STORE   0
#define TIS_EXTRACT 1
#define TIS_EMPTY   2

/* ---- rastkit_fields: setting and getting the tag values of the current directory ----
 * Values narrower than 32 bits are passed as int; RATIONAL, SRATIONAL,
 * FLOAT and DOUBLE values as double when setting; arrays and texts as
 * pointers, preceded by a count when the tag's passCount is set.  Values
 * set are copied; pointers handed out by a get point into the directory and
 * stay valid until the value is set again or the directory is freed.
 */
/* Sets a tag of the current directory; arguments as described above.
 * Returns 1, or 0 after reporting a bad value or unknown tag. */
RASTKIT_API int TIFFSetField(TIFFHandle *handle, uint32_t tag, ...);
RASTKIT_API int TIFFVSetField(TIFFHandle *handle, uint32_t tag, va_list args);

/* Gets a tag of the current directory into the pointers that follow.
 * Returns 1 when the tag is set, else 0 (no message).  The Defaulted forms
 * also answer with the default value of tags that have one. */
RASTKIT_API int TIFFGetField(TIFFHandle *handle, uint32_t tag, ...);
RASTKIT_API int TIFFVGetField(TIFFHandle *handle, uint32_t tag, va_list args);
RASTKIT_API int TIFFGetFieldDefaulted(TIFFHandle *handle, uint32_t tag, ...);
RASTKIT_API int TIFFVGetFieldDefaulted(TIFFHandle *handle, uint32_t tag, va_list args);

/* The base tag hooks that the codec hooks chain to; they store and fetch
 * values of the directory itself. */
RASTKIT_API int _TIFFVSetField(TIFFHandle *handle, uint32_t tag, va_list args);
RASTKIT_API int _TIFFVGetField(TIFFHandle *handle, uint32_t tag, va_list args);

/* Empties the current directory and gives it the default values (and runs
 * the tag extender). */
RASTKIT_API int TIFFDefaultDirectory(TIFFHandle *handle);

/* Starts a new, empty directory for writing without writing the current
 * one. */
RASTKIT_API int TIFFCreateDirectory(TIFFHandle *handle);

/* Releases every value of the current directory. */
RASTKIT_API void TIFFFreeDirectory(TIFFHandle *handle);

/* Replace `*field` with a fresh copy of `source` (`count` elements), freeing
 * the old array; a null source leaves the field null. */
RASTKIT_API void _TIFFsetByteArray(void **field, const void *source, uint32_t count);
RASTKIT_API void _TIFFsetString(char **field, const char *source);
RASTKIT_API void _TIFFsetNString(char **field, const char *source, uint32_t length);
RASTKIT_API void _TIFFsetShortArray(uint16_t **field, const uint16_t *source, uint32_t count);
RASTKIT_API void _TIFFsetLongArray(uint32_t **field, const uint32_t *source, uint32_t count);
RASTKIT_API void _TIFFsetFloatArray(float **field, const float *source, uint32_t count);
RASTKIT_API void _TIFFsetDoubleArray(double **field, const double *source, uint32_t count);

/* ---- rastkit_directories: reading, walking, writing and printing directories ----
 * A file holds a chain of image file directories (IFDs), each describing
 * one image.  The handle has one current directory; reading another replaces
 * it.  Writing a directory links it into the chain and starts a fresh,
 * empty one.
 */
/* Reads the next directory of the chain into the current one.  Returns 1, or
 * 0 at the end of the chain or after reporting a bad directory. */
RASTKIT_API int TIFFReadDirectory(TIFFHandle *handle);

/* Reads a private directory at `offset` with the given tag table, or the
 * EXIF directory with the EXIF table. */
RASTKIT_API int TIFFReadCustomDirectory(TIFFHandle *handle, uint32_t offset,
                                        const FieldInfo records[], size_t count);
RASTKIT_API int TIFFReadEXIFDirectory(TIFFHandle *handle, uint32_t offset);

/* Counts the directories of the chain (stopping at a loop). */
RASTKIT_API uint16_t TIFFNumberOfDirectories(TIFFHandle *handle);

/* Makes directory `index` (0 for the first) current, reading it. */
RASTKIT_API int TIFFSetDirectory(TIFFHandle *handle, uint16_t index);

/* Reads the directory at `offset` (a SubIFD, say) and makes it current. */
RASTKIT_API int TIFFSetSubDirectory(TIFFHandle *handle, uint32_t offset);

/* The file offset of the current directory. */
RASTKIT_API uint32_t TIFFCurrentDirOffset(TIFFHandle *handle);

/* 1 when the current directory is the last of the chain. */
RASTKIT_API int TIFFLastDirectory(TIFFHandle *handle);

/* Removes directory `index` (1 for the first) from the chain of a file open
 * for writing; the space stays in the file. */
RASTKIT_API int TIFFUnlinkDirectory(TIFFHandle *handle, uint16_t index);

/* Writes the current directory (and any pending image data), links it into
 * the chain and starts a new, empty directory. */
RASTKIT_API int TIFFWriteDirectory(TIFFHandle *handle);

/* Writes the current directory so far, keeping it current so that more data
 * can be written; a later write rewrites it in place or at the end. */
RASTKIT_API int TIFFCheckpointDirectory(TIFFHandle *handle);

/* Writes the current directory again at the end of the file and links it
 * in place of its old copy; a directory never written is simply written. */
RASTKIT_API int TIFFRewriteDirectory(TIFFHandle *handle);

/* Writes the current directory as a private directory outside the chain;
 * it stays current, and TIFFCurrentDirOffset then gives where it went.
 * `offset`, when not null, receives the directory's own link (the handle's
 * next-directory offset) in the file's byte order. */
RASTKIT_API int TIFFWriteCustomDirectory(TIFFHandle *handle, uint32_t *offset);

/* Prints a readable dump of the current directory on `stream`; `flags`
 * (DUMP_STRIP_TABLE, DUMP_CURVES, DUMP_COLOR_MAP) add detail. */
RASTKIT_API void TIFFPrintDirectory(TIFFHandle *handle, FILE *stream, long flags);

/* Print a text with non-printable characters escaped, and a "  name: "text""
 * line. */
RASTKIT_API void _TIFFprintAscii(FILE *stream, const char *text);
RASTKIT_API void _TIFFprintAsciiTag(FILE *stream, const char *name, const char *value);

/* ---- rastkit_geometry: strip and tile sizes, counts and indices ----
 * Byte sizes are computed with overflow checks: a size that does not fit
 * 32 bits is reported as "Integer overflow in NAME" and given as 0.
 */
/* The strip holding `row` of plane `sample`, and the number of strips. */
RASTKIT_API uint32_t TIFFComputeStrip(TIFFHandle *handle, uint32_t row, uint16_t sample);
RASTKIT_API uint32_t TIFFNumberOfStrips(TIFFHandle *handle);

/* Bytes of one scanline as decoded (the old and new forms differ only for
 * subsampled YCbCr), and of one raster row of every sample. */
RASTKIT_API int32_t TIFFScanlineSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFOldScanlineSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFNewScanlineSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFRasterScanlineSize(TIFFHandle *handle);

/* Bytes of `rows` decoded rows, and of one full strip. */
RASTKIT_API int32_t TIFFVStripSize(TIFFHandle *handle, uint32_t rows);
RASTKIT_API int32_t TIFFStripSize(TIFFHandle *handle);

/* Bytes stored for `strip`, or -1 after reporting a bad strip. */
RASTKIT_API int32_t TIFFRawStripSize(TIFFHandle *handle, uint32_t strip);

/* The RowsPerStrip to use, as the codec chooses it.  The default rule (the
 * underscore form) keeps a positive `request` and otherwise gives the rows
 * of about 8192 bytes, at least 1. */
RASTKIT_API uint32_t TIFFDefaultStripSize(TIFFHandle *handle, uint32_t request);
RASTKIT_API uint32_t _TIFFDefaultStripSize(TIFFHandle *handle, uint32_t request);

/* The tile holding pixel (`x`, `y`, `z`) of plane `sample`; the check
 * reports coordinates outside the image and returns 0. */
RASTKIT_API uint32_t TIFFComputeTile(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z,
                                     uint16_t sample);
RASTKIT_API int TIFFCheckTile(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z,
                              uint16_t sample);

/* The number of tiles, and the bytes of one decoded tile row. */
RASTKIT_API uint32_t TIFFNumberOfTiles(TIFFHandle *handle);
RASTKIT_API int32_t TIFFTileRowSize(TIFFHandle *handle);

/* Bytes of `rows` decoded tile rows, and of one full tile. */
RASTKIT_API int32_t TIFFVTileSize(TIFFHandle *handle, uint32_t rows);
RASTKIT_API int32_t TIFFTileSize(TIFFHandle *handle);

/* Adjust a tile size, as the codec chooses it.  The default rule (the
 * underscore form) gives 256 for a dimension of 0 and rounds the others up
 * to a multiple of 16. */
RASTKIT_API void TIFFDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length);
RASTKIT_API void _TIFFDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length);

/* ---- rastkit_read: reading image data by scanline, strip or tile ----
 * Encoded reads decode through the directory's codec and return samples in
 * host byte order; raw reads return the stored bytes.  Byte counts come
 * back as int32_t: -1 means failure, already reported.
 */
/* Reads one decoded scanline (`sample` selects the plane of separate
 * images).  Returns 1, or -1 after reporting the failure. */
RASTKIT_API int TIFFReadScanline(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample);

/* Reads and decodes `strip` into `buffer` (at most `size` bytes; -1 for the
 * whole strip), or reads its stored bytes undecoded.  Returns the bytes
 * delivered, or -1. */
RASTKIT_API int32_t TIFFReadEncodedStrip(TIFFHandle *handle, uint32_t strip, void *buffer,
                                         int32_t size);
RASTKIT_API int32_t TIFFReadRawStrip(TIFFHandle *handle, uint32_t strip, void *buffer,
                                     int32_t size);

/* Reads and decodes the tile holding (`x`, `y`, `z`, `sample`). */
RASTKIT_API int32_t TIFFReadTile(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y,
                                 uint32_t z, uint16_t sample);

/* Like the strip reads, for tiles. */
RASTKIT_API int32_t TIFFReadEncodedTile(TIFFHandle *handle, uint32_t tile, void *buffer,
                                        int32_t size);
RASTKIT_API int32_t TIFFReadRawTile(TIFFHandle *handle, uint32_t tile, void *buffer, int32_t size);

/* Gives the handle a buffer of `size` bytes (null: allocates one) for
 * stored data. */
RASTKIT_API int TIFFReadBufferSetup(TIFFHandle *handle, void *buffer, int32_t size);

/* ---- rastkit_write: writing image data and flushing ----
 * The first write of a directory checks that the directory can be written
 * (ImageWidth, the strip or tile layout, PlanarConfiguration) and sets up the
 * strip arrays and the output buffer.  Buffers handed to the encoded writes
 * are changed in place (byte swapping, predictor differencing).
 */
/* Encodes and writes one scanline; rows go in order.  Returns 1, or -1 after
 * reporting the failure. */
RASTKIT_API int TIFFWriteScanline(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample);

/* Encodes `size` bytes of samples as `strip`, or appends them to it stored
 * as they are.  Return the bytes accepted, or -1 (0 when the encoder fails). */
RASTKIT_API int32_t TIFFWriteEncodedStrip(TIFFHandle *handle, uint32_t strip, void *data,
                                          int32_t size);
RASTKIT_API int32_t TIFFWriteRawStrip(TIFFHandle *handle, uint32_t strip, void *data, int32_t size);

/* Encodes and writes the tile holding (`x`, `y`, `z`, `sample`). */
RASTKIT_API int32_t TIFFWriteTile(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y,
                                  uint32_t z, uint16_t sample);

/* Like the strip writes, for tiles. */
RASTKIT_API int32_t TIFFWriteEncodedTile(TIFFHandle *handle, uint32_t tile, void *data,
                                         int32_t size);
RASTKIT_API int32_t TIFFWriteRawTile(TIFFHandle *handle, uint32_t tile, void *data, int32_t size);

/* Checks that the current directory can take data (`tiles` non-zero for
 * tiled writes), reporting under `module`, and sets up the strip arrays. */
RASTKIT_API int TIFFWriteCheck(TIFFHandle *handle, int tiles, const char *module);

/* Gives the handle an output buffer of `size` bytes (null: allocates; -1:
 * the default size). */
RASTKIT_API int TIFFWriteBufferSetup(TIFFHandle *handle, void *buffer, int32_t size);

/* Sets the file offset where the next image data go. */
RASTKIT_API int TIFFSetWriteOffset(TIFFHandle *handle, uint32_t offset);

/* Writes pending data and the directory if it changed; the data-only form
 * writes the pending encoded bytes.  Return 1, or 0 after reporting. */
RASTKIT_API int TIFFFlush(TIFFHandle *handle);
RASTKIT_API int TIFFFlushData(TIFFHandle *handle);

/* Writes the raw buffer to the current strip or tile and empties it; codecs
 * call it when their output buffer is full. */
RASTKIT_API int TIFFFlushData1(TIFFHandle *handle);

/* ---- rastkit_registry: the codec registry and the default codec methods ----
 * Compression values resolve to codecs: those registered by the program
 * (searched first, newest first) and the built-in table.  Schemes known by
 * name only (JPEG, Deflate, JBIG, PixarLog without the codec module) report
 * "... compression support is not configured" when their data are touched.
 * The default methods below are what a handle uses where a codec installs
 * none.
 */
/* The built-in codec table, ended by an entry with a null name. */
RASTKIT_API extern const CodecEntry _TIFFBuiltinCODECS[];

/* The codec for a Compression value (registered codecs first), or null. */
RASTKIT_API const CodecEntry *TIFFFindCODEC(uint16_t scheme);

/* Registers an init routine for `scheme` under `name`; the newest
 * registration wins.  Returns the entry to pass to TIFFUnRegisterCODEC, or
 * null after reporting. */
RASTKIT_API CodecEntry *TIFFRegisterCODEC(uint16_t scheme, const char *name, CodecInitMethod init);

/* Removes a registration; an entry that is not registered is reported. */
RASTKIT_API void TIFFUnRegisterCODEC(CodecEntry *entry);

/* 1 when a scheme has a working codec (not one known by name only). */
RASTKIT_API int TIFFIsCODECConfigured(uint16_t scheme);

/* A newly allocated array of the working codecs (registered, then
 * built-in), ended by a zeroed entry; free it with _TIFFfree. */
RASTKIT_API CodecEntry *TIFFGetConfiguredCODECs(void);

/* Installs the codec of `scheme` into the handle (the default state when
 * none is known). */
RASTKIT_API int TIFFSetCompressionScheme(TIFFHandle *handle, int scheme);

/* Puts every codec slot of the handle back to the default method. */
RASTKIT_API void _TIFFSetDefaultCompressionState(TIFFHandle *handle);

/* Default methods: succeed doing nothing, refuse to decode or encode with a
 * message naming the compression ("... decoding is not implemented"), and
 * leave decoded data as they are. */
RASTKIT_API int _TIFFtrue(TIFFHandle *handle);
RASTKIT_API int _TIFFNoPreCode(TIFFHandle *handle, uint16_t plane);
RASTKIT_API void _TIFFvoid(TIFFHandle *handle);
RASTKIT_API int _TIFFNoSeek(TIFFHandle *handle, uint32_t rows);
RASTKIT_API int _TIFFNoRowDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane);
RASTKIT_API int _TIFFNoStripDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size,
                                   uint16_t plane);
RASTKIT_API int _TIFFNoTileDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size,
                                  uint16_t plane);
RASTKIT_API int _TIFFNoRowEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane);
RASTKIT_API int _TIFFNoStripEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size,
                                   uint16_t plane);
RASTKIT_API int _TIFFNoTileEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size,
                                  uint16_t plane);
RASTKIT_API void _TIFFNoPostDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size);

/* The init routine of schemes known by name only: their data report "%s
 * compression support is not configured". */
RASTKIT_API int NotConfigured(TIFFHandle *handle, int scheme);

/* ---- rastkit_builtin_codecs: the init routines of the built-in codecs ----
 * Each routine installs a codec into a handle when the directory selects
 * its scheme; programs normally never call them, but a CodecEntry of their
 * own may reuse them.  Each returns 1 on success, 0 after reporting a
 * failure.
 */
/* Init routines of the built-in codecs: none, PackBits, LZW, NeXT,
 * ThunderScan, the four CCITT schemes, and OrloLog/OrloLog24. */
RASTKIT_API int TIFFInitDumpMode(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitPackBits(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitLZW(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitNeXT(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitThunderScan(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitCCITTRLE(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitCCITTRLEW(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitCCITTFax3(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitCCITTFax4(TIFFHandle *handle, int scheme);
RASTKIT_API int TIFFInitOrloLog(TIFFHandle *handle, int scheme);

/* Adds the Predictor tag and the horizontal and floating-point predictor to
 * the codec of the handle, whose state must begin with a PredictorState;
 * the cleanup removes it again. */
RASTKIT_API int TIFFPredictorInit(TIFFHandle *handle);
RASTKIT_API int TIFFPredictorCleanup(TIFFHandle *handle);

#ifdef __cplusplus
}
#endif

#include "rastkit_rgba.h"
#include "rastkit_fax.h"
#include "rastkit_logluv.h"
#include "rastkit_big.h"

#endif /* RASTKIT_H */

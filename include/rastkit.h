/*
 * rastkit.h - the public interface of rastkit, a library for reading and
 * writing TIFF 6.0 files (tiles, sub-IFDs, EXIF, camera-raw tags).
 *
 * This is the one header a client includes.  It is plain C99 and also
 * compiles as C++; every operation has C linkage.  Sizes are 32-bit: byte
 * counts are signed (int32_t), counts and offsets unsigned (uint32_t).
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

/* TIFF data types; NOTYPE as a lookup type matches any type. */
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
    IFD = 13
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

/* ---- Open, close and handle accessors ---- */
RASTKIT_API TIFFHandle *TIFFOpen(const char *path, const char *mode);
RASTKIT_API TIFFHandle *TIFFFdOpen(int fd, const char *name, const char *mode);
RASTKIT_API TIFFHandle *TIFFClientOpen(const char *name, const char *mode, void *clientData,
                                       ReadProc readProc, WriteProc writeProc, SeekProc seekProc,
                                       CloseProc closeProc, SizeProc sizeProc, MapFileProc mapProc,
                                       UnmapFileProc unmapProc);
RASTKIT_API int _TIFFgetMode(const char *mode, const char *module);
RASTKIT_API void TIFFCleanup(TIFFHandle *handle);
RASTKIT_API void TIFFClose(TIFFHandle *handle);

RASTKIT_API const char *TIFFFileName(TIFFHandle *handle);
RASTKIT_API const char *TIFFSetFileName(TIFFHandle *handle, const char *name);
RASTKIT_API int TIFFFileno(TIFFHandle *handle);
RASTKIT_API int TIFFSetFileno(TIFFHandle *handle, int fd);
RASTKIT_API void *TIFFClientdata(TIFFHandle *handle);
RASTKIT_API void *TIFFSetClientdata(TIFFHandle *handle, void *data);
RASTKIT_API int TIFFGetMode(TIFFHandle *handle);
RASTKIT_API int TIFFSetMode(TIFFHandle *handle, int mode);
RASTKIT_API int TIFFIsTiled(TIFFHandle *handle);
RASTKIT_API int TIFFIsByteSwapped(TIFFHandle *handle);
RASTKIT_API int TIFFIsUpSampled(TIFFHandle *handle);
RASTKIT_API int TIFFIsMSB2LSB(TIFFHandle *handle);
RASTKIT_API int TIFFIsBigEndian(TIFFHandle *handle);
RASTKIT_API uint32_t TIFFCurrentRow(TIFFHandle *handle);
RASTKIT_API uint16_t TIFFCurrentDirectory(TIFFHandle *handle);
RASTKIT_API uint32_t TIFFCurrentStrip(TIFFHandle *handle);
RASTKIT_API uint32_t TIFFCurrentTile(TIFFHandle *handle);
RASTKIT_API ReadProc TIFFGetReadProc(TIFFHandle *handle);
RASTKIT_API WriteProc TIFFGetWriteProc(TIFFHandle *handle);
RASTKIT_API SeekProc TIFFGetSeekProc(TIFFHandle *handle);
RASTKIT_API CloseProc TIFFGetCloseProc(TIFFHandle *handle);
RASTKIT_API SizeProc TIFFGetSizeProc(TIFFHandle *handle);
RASTKIT_API MapFileProc TIFFGetMapFileProc(TIFFHandle *handle);
RASTKIT_API UnmapFileProc TIFFGetUnmapFileProc(TIFFHandle *handle);

/* ---- Memory wrappers ---- */
RASTKIT_API void *_TIFFmalloc(int32_t size);
RASTKIT_API void *_TIFFrealloc(void *pointer, int32_t size);
RASTKIT_API void _TIFFfree(void *pointer);
RASTKIT_API void _TIFFmemset(void *pointer, int value, int32_t count);
RASTKIT_API void _TIFFmemcpy(void *destination, const void *source, int32_t count);
RASTKIT_API int _TIFFmemcmp(const void *first, const void *second, int32_t count);
RASTKIT_API void *_TIFFCheckMalloc(TIFFHandle *handle, uint32_t count, uint32_t size,
                                   const char *purpose);
RASTKIT_API void *_TIFFCheckRealloc(TIFFHandle *handle, void *block, uint32_t count, uint32_t size,
                                    const char *purpose);

/* ---- Messages ---- */
RASTKIT_API extern ErrorHandler _TIFFerrorHandler;
RASTKIT_API extern ErrorHandler _TIFFwarningHandler;
RASTKIT_API extern ErrorHandlerExt _TIFFerrorHandlerExt;
RASTKIT_API extern ErrorHandlerExt _TIFFwarningHandlerExt;

RASTKIT_API ErrorHandler TIFFSetErrorHandler(ErrorHandler handler);
RASTKIT_API ErrorHandlerExt TIFFSetErrorHandlerExt(ErrorHandlerExt handler);
RASTKIT_API ErrorHandler TIFFSetWarningHandler(ErrorHandler handler);
RASTKIT_API ErrorHandlerExt TIFFSetWarningHandlerExt(ErrorHandlerExt handler);
#if defined(__GNUC__)
#define RASTKIT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define RASTKIT_PRINTF(f, a)
#endif
RASTKIT_API void TIFFError(const char *module, const char *format, ...) RASTKIT_PRINTF(2, 3);
RASTKIT_API void TIFFErrorExt(void *clientData, const char *module, const char *format, ...)
    RASTKIT_PRINTF(3, 4);
RASTKIT_API void TIFFWarning(const char *module, const char *format, ...) RASTKIT_PRINTF(2, 3);
RASTKIT_API void TIFFWarningExt(void *clientData, const char *module, const char *format, ...)
    RASTKIT_PRINTF(3, 4);
RASTKIT_API const char *TIFFGetVersion(void);

/* ---- Byte swapping and bit reversal ---- */
RASTKIT_API void TIFFSwabShort(uint16_t *value);
RASTKIT_API void TIFFSwabLong(uint32_t *value);
RASTKIT_API void TIFFSwabDouble(double *value);
RASTKIT_API void TIFFSwabArrayOfShort(uint16_t *values, uint32_t count);
RASTKIT_API void TIFFSwabArrayOfTriples(uint8_t *values, uint32_t count);
RASTKIT_API void TIFFSwabArrayOfLong(uint32_t *values, uint32_t count);
RASTKIT_API void TIFFSwabArrayOfDouble(double *values, uint32_t count);
RASTKIT_API void _TIFFSwab16BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count);
RASTKIT_API void _TIFFSwab24BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count);
RASTKIT_API void _TIFFSwab32BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count);
RASTKIT_API void _TIFFSwab64BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count);
RASTKIT_API void TIFFReverseBits(uint8_t *bytes, uint32_t count);
RASTKIT_API const unsigned char *TIFFGetBitRevTable(int reversed);

/* ---- Tag registry ---- */
RASTKIT_API const FieldInfo *_TIFFGetFieldInfo(size_t *count);
RASTKIT_API const FieldInfo *_TIFFGetExifFieldInfo(size_t *count);
RASTKIT_API void _TIFFSetupFieldInfo(TIFFHandle *handle, const FieldInfo records[], size_t count);
RASTKIT_API int _TIFFMergeFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count);
RASTKIT_API void TIFFMergeFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count);
RASTKIT_API const FieldInfo *TIFFFindFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type);
RASTKIT_API const FieldInfo *TIFFFindFieldInfoByName(TIFFHandle *handle, const char *name,
                                                     FieldType type);
RASTKIT_API const FieldInfo *TIFFFieldWithTag(TIFFHandle *handle, uint32_t tag);
RASTKIT_API const FieldInfo *TIFFFieldWithName(TIFFHandle *handle, const char *name);
RASTKIT_API FieldInfo *_TIFFCreateAnonFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type);
RASTKIT_API const FieldInfo *_TIFFFindOrRegisterFieldInfo(TIFFHandle *handle, uint32_t tag,
                                                          FieldType type);
RASTKIT_API int TIFFDataWidth(FieldType type);
RASTKIT_API int _TIFFDataSize(FieldType type);
RASTKIT_API FieldType _TIFFSampleToTagType(TIFFHandle *handle);
RASTKIT_API void _TIFFPrintFieldInfo(TIFFHandle *handle, FILE *stream);
RASTKIT_API TagExtender TIFFSetTagExtender(TagExtender extender);
RASTKIT_API int TIFFReassignTagToIgnore(int task, int tag);
RASTKIT_API void *TIFFGetClientInfo(TIFFHandle *handle, const char *name);
RASTKIT_API void TIFFSetClientInfo(TIFFHandle *handle, void *data, const char *name);
RASTKIT_API int TIFFGetTagListCount(TIFFHandle *handle);
RASTKIT_API uint32_t TIFFGetTagListEntry(TIFFHandle *handle, int index);
RASTKIT_API TagMethods *TIFFAccessTagMethods(TIFFHandle *handle);

/* Tasks of TIFFReassignTagToIgnore. */
#define TIS_STORE   0
#define TIS_EXTRACT 1
#define TIS_EMPTY   2

/* ---- Directory values ---- */
RASTKIT_API int TIFFSetField(TIFFHandle *handle, uint32_t tag, ...);
RASTKIT_API int TIFFVSetField(TIFFHandle *handle, uint32_t tag, va_list args);
RASTKIT_API int TIFFGetField(TIFFHandle *handle, uint32_t tag, ...);
RASTKIT_API int TIFFVGetField(TIFFHandle *handle, uint32_t tag, va_list args);
RASTKIT_API int TIFFGetFieldDefaulted(TIFFHandle *handle, uint32_t tag, ...);
RASTKIT_API int TIFFVGetFieldDefaulted(TIFFHandle *handle, uint32_t tag, va_list args);
RASTKIT_API int _TIFFVSetField(TIFFHandle *handle, uint32_t tag, va_list args);
RASTKIT_API int _TIFFVGetField(TIFFHandle *handle, uint32_t tag, va_list args);
RASTKIT_API int TIFFDefaultDirectory(TIFFHandle *handle);
RASTKIT_API int TIFFCreateDirectory(TIFFHandle *handle);
RASTKIT_API void TIFFFreeDirectory(TIFFHandle *handle);
RASTKIT_API void _TIFFsetByteArray(void **field, const void *source, uint32_t count);
RASTKIT_API void _TIFFsetString(char **field, const char *source);
RASTKIT_API void _TIFFsetNString(char **field, const char *source, uint32_t length);
RASTKIT_API void _TIFFsetShortArray(uint16_t **field, const uint16_t *source, uint32_t count);
RASTKIT_API void _TIFFsetLongArray(uint32_t **field, const uint32_t *source, uint32_t count);
RASTKIT_API void _TIFFsetFloatArray(float **field, const float *source, uint32_t count);
RASTKIT_API void _TIFFsetDoubleArray(double **field, const double *source, uint32_t count);

/* ---- Directory reading, navigation, writing, printing ---- */
RASTKIT_API int TIFFReadDirectory(TIFFHandle *handle);
RASTKIT_API int TIFFReadCustomDirectory(TIFFHandle *handle, uint32_t offset,
                                        const FieldInfo records[], size_t count);
RASTKIT_API int TIFFReadEXIFDirectory(TIFFHandle *handle, uint32_t offset);
RASTKIT_API uint16_t TIFFNumberOfDirectories(TIFFHandle *handle);
RASTKIT_API int TIFFSetDirectory(TIFFHandle *handle, uint16_t index);
RASTKIT_API int TIFFSetSubDirectory(TIFFHandle *handle, uint32_t offset);
RASTKIT_API uint32_t TIFFCurrentDirOffset(TIFFHandle *handle);
RASTKIT_API int TIFFLastDirectory(TIFFHandle *handle);
RASTKIT_API int TIFFUnlinkDirectory(TIFFHandle *handle, uint16_t index);
RASTKIT_API int TIFFWriteDirectory(TIFFHandle *handle);
RASTKIT_API int TIFFCheckpointDirectory(TIFFHandle *handle);
RASTKIT_API int TIFFRewriteDirectory(TIFFHandle *handle);
RASTKIT_API int TIFFWriteCustomDirectory(TIFFHandle *handle, uint32_t *offset);
RASTKIT_API void TIFFPrintDirectory(TIFFHandle *handle, FILE *stream, long flags);
RASTKIT_API void _TIFFprintAscii(FILE *stream, const char *text);
RASTKIT_API void _TIFFprintAsciiTag(FILE *stream, const char *name, const char *value);

/* ---- Strip and tile geometry ---- */
RASTKIT_API uint32_t TIFFComputeStrip(TIFFHandle *handle, uint32_t row, uint16_t sample);
RASTKIT_API uint32_t TIFFNumberOfStrips(TIFFHandle *handle);
RASTKIT_API int32_t TIFFScanlineSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFOldScanlineSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFNewScanlineSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFRasterScanlineSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFVStripSize(TIFFHandle *handle, uint32_t rows);
RASTKIT_API int32_t TIFFStripSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFRawStripSize(TIFFHandle *handle, uint32_t strip);
RASTKIT_API uint32_t TIFFDefaultStripSize(TIFFHandle *handle, uint32_t request);
RASTKIT_API uint32_t _TIFFDefaultStripSize(TIFFHandle *handle, uint32_t request);
RASTKIT_API uint32_t TIFFComputeTile(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z,
                                     uint16_t sample);
RASTKIT_API int TIFFCheckTile(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z,
                              uint16_t sample);
RASTKIT_API uint32_t TIFFNumberOfTiles(TIFFHandle *handle);
RASTKIT_API int32_t TIFFTileRowSize(TIFFHandle *handle);
RASTKIT_API int32_t TIFFVTileSize(TIFFHandle *handle, uint32_t rows);
RASTKIT_API int32_t TIFFTileSize(TIFFHandle *handle);
RASTKIT_API void TIFFDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length);
RASTKIT_API void _TIFFDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length);

/* ---- Reading image data ---- */
RASTKIT_API int TIFFReadScanline(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample);
RASTKIT_API int32_t TIFFReadEncodedStrip(TIFFHandle *handle, uint32_t strip, void *buffer,
                                         int32_t size);
RASTKIT_API int32_t TIFFReadRawStrip(TIFFHandle *handle, uint32_t strip, void *buffer,
                                     int32_t size);
RASTKIT_API int32_t TIFFReadTile(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y,
                                 uint32_t z, uint16_t sample);
RASTKIT_API int32_t TIFFReadEncodedTile(TIFFHandle *handle, uint32_t tile, void *buffer,
                                        int32_t size);
RASTKIT_API int32_t TIFFReadRawTile(TIFFHandle *handle, uint32_t tile, void *buffer, int32_t size);
RASTKIT_API int TIFFReadBufferSetup(TIFFHandle *handle, void *buffer, int32_t size);

/* ---- Writing image data ---- */
RASTKIT_API int TIFFWriteScanline(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample);
RASTKIT_API int32_t TIFFWriteEncodedStrip(TIFFHandle *handle, uint32_t strip, void *data,
                                          int32_t size);
RASTKIT_API int32_t TIFFWriteRawStrip(TIFFHandle *handle, uint32_t strip, void *data, int32_t size);
RASTKIT_API int32_t TIFFWriteTile(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y,
                                  uint32_t z, uint16_t sample);
RASTKIT_API int32_t TIFFWriteEncodedTile(TIFFHandle *handle, uint32_t tile, void *data,
                                         int32_t size);
RASTKIT_API int32_t TIFFWriteRawTile(TIFFHandle *handle, uint32_t tile, void *data, int32_t size);
RASTKIT_API int TIFFWriteCheck(TIFFHandle *handle, int tiles, const char *module);
RASTKIT_API int TIFFWriteBufferSetup(TIFFHandle *handle, void *buffer, int32_t size);
RASTKIT_API int TIFFSetWriteOffset(TIFFHandle *handle, uint32_t offset);
RASTKIT_API int TIFFFlush(TIFFHandle *handle);
RASTKIT_API int TIFFFlushData(TIFFHandle *handle);
RASTKIT_API int TIFFFlushData1(TIFFHandle *handle);

/* ---- Codec registry and default methods ---- */
RASTKIT_API extern const CodecEntry _TIFFBuiltinCODECS[];
RASTKIT_API const CodecEntry *TIFFFindCODEC(uint16_t scheme);
RASTKIT_API CodecEntry *TIFFRegisterCODEC(uint16_t scheme, const char *name, CodecInitMethod init);
RASTKIT_API void TIFFUnRegisterCODEC(CodecEntry *entry);
RASTKIT_API int TIFFIsCODECConfigured(uint16_t scheme);
RASTKIT_API CodecEntry *TIFFGetConfiguredCODECs(void);
RASTKIT_API int TIFFSetCompressionScheme(TIFFHandle *handle, int scheme);
RASTKIT_API void _TIFFSetDefaultCompressionState(TIFFHandle *handle);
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
RASTKIT_API int NotConfigured(TIFFHandle *handle, int scheme);

/* ---- Built-in codecs ---- */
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
RASTKIT_API int TIFFPredictorInit(TIFFHandle *handle);
RASTKIT_API int TIFFPredictorCleanup(TIFFHandle *handle);

#ifdef __cplusplus
}
#endif

#include "rastkit_rgba.h"
#include "rastkit_fax.h"
#include "rastkit_logluv.h"

#endif /* RASTKIT_H */

/*
 * dev_stubs.cpp - DEVELOPMENT ONLY: weak placeholders for every operation,
 * so the tree links while subsystems are built side by side.  A real
 * (strong) definition anywhere in the library overrides its placeholder.
 * This file is deleted once every operation exists.
 */
#include "core/handle.h"

// Supplies do-nothing bodies for the library's C entry points, marked weak through the GCC and
// Clang attribute defined here. No body reads its arguments, calls another function or touches
// shared state, so the definitions need no order. A body with a result returns {}, which
// value-initialises it: null for a pointer, 0 for a number. Storage behind pointer arguments is
// left unwritten, so callers learn of failure from the result alone, and from a void function not
// at all. Each signature has to agree with the declaration in the included header; change both
// together.
#define WEAK __attribute__((weak))

extern "C" {
// Null is the failure result of an open, so a caller that checks it stops before it has a handle.
// The path is not touched and nothing needs closing.
WEAK TIFFHandle * TIFFOpen(const char *path, const char *mode) { return {}; }
WEAK TIFFHandle * TIFFFdOpen(int fd, const char *name, const char *mode) { return {}; }
// No procedure is called or stored here. clientData stays with the caller, since without a handle
// there is nothing through which TIFFClose could later reach closeProc.
WEAK TIFFHandle * TIFFClientOpen(const char *name, const char *mode, void *clientData, ReadProc readProc, WriteProc writeProc, SeekProc seekProc, CloseProc closeProc, SizeProc sizeProc, MapFileProc mapProc, UnmapFileProc unmapProc) { return {}; }
WEAK int _TIFFgetMode(const char *mode, const char *module) { return {}; }
// close.cpp holds the strong versions of this and TIFFClose. In their place these bodies would
// leave the handle, its buffers and the client's stream as they were.
WEAK void TIFFCleanup(TIFFHandle *handle) {}
WEAK void TIFFClose(TIFFHandle *handle) {}
// The strong versions from here to TIFFGetUnmapFileProc are in accessors.cpp. Without them a
// setter would store nothing and return null or 0 as the previous value, which code that saves and
// restores a setting could not tell from a real one.
WEAK const char * TIFFFileName(TIFFHandle *handle) { return {}; }
WEAK const char * TIFFSetFileName(TIFFHandle *handle, const char *name) { return {}; }
// On POSIX systems 0 is also a valid descriptor, so this result does not signal an error.
WEAK int TIFFFileno(TIFFHandle *handle) { return {}; }
WEAK int TIFFSetFileno(TIFFHandle *handle, int fd) { return {}; }
WEAK void * TIFFClientdata(TIFFHandle *handle) { return {}; }
WEAK void * TIFFSetClientdata(TIFFHandle *handle, void *data) { return {}; }
WEAK int TIFFGetMode(TIFFHandle *handle) { return {}; }
WEAK int TIFFSetMode(TIFFHandle *handle, int mode) { return {}; }
WEAK int TIFFIsTiled(TIFFHandle *handle) { return {}; }
WEAK int TIFFIsByteSwapped(TIFFHandle *handle) { return {}; }
WEAK int TIFFIsUpSampled(TIFFHandle *handle) { return {}; }
WEAK int TIFFIsMSB2LSB(TIFFHandle *handle) { return {}; }
WEAK int TIFFIsBigEndian(TIFFHandle *handle) { return {}; }
WEAK uint32_t TIFFCurrentRow(TIFFHandle *handle) { return {}; }
WEAK uint16_t TIFFCurrentDirectory(TIFFHandle *handle) { return {}; }
WEAK uint32_t TIFFCurrentStrip(TIFFHandle *handle) { return {}; }
WEAK uint32_t TIFFCurrentTile(TIFFHandle *handle) { return {}; }
WEAK ReadProc TIFFGetReadProc(TIFFHandle *handle) { return {}; }
WEAK WriteProc TIFFGetWriteProc(TIFFHandle *handle) { return {}; }
WEAK SeekProc TIFFGetSeekProc(TIFFHandle *handle) { return {}; }
WEAK CloseProc TIFFGetCloseProc(TIFFHandle *handle) { return {}; }
WEAK SizeProc TIFFGetSizeProc(TIFFHandle *handle) { return {}; }
WEAK MapFileProc TIFFGetMapFileProc(TIFFHandle *handle) { return {}; }
WEAK UnmapFileProc TIFFGetUnmapFileProc(TIFFHandle *handle) { return {}; }
// Null reads as out of memory: PackBitsPreEncode then reports no space for its row state, and
// decodeRows fails when a request ends inside a row, while whole rows need no scratch buffer.
// Replace this together with _TIFFrealloc and _TIFFfree, because a block has to go back to the
// allocator it came from.
WEAK void * _TIFFmalloc(int32_t size) { return {}; }
WEAK void * _TIFFrealloc(void *pointer, int32_t size) { return {}; }
// Costs nothing while the allocators above return null. Beside a real _TIFFmalloc it would leak:
// PackBitsPostEncode, for one, clears codecState right after the call and so loses the last
// pointer to the block.
WEAK void _TIFFfree(void *pointer) {}
WEAK void _TIFFmemset(void *pointer, int value, int32_t count) {}
WEAK void _TIFFmemcpy(void *destination, const void *source, int32_t count) {}
// 0 means equal, so any two blocks compare as identical, whatever they hold.
WEAK int _TIFFmemcmp(const void *first, const void *second, int32_t count) { return {}; }
WEAK void * _TIFFCheckMalloc(TIFFHandle *handle, uint32_t count, uint32_t size, const char *purpose) { return {}; }
WEAK void * _TIFFCheckRealloc(TIFFHandle *handle, void *block, uint32_t count, uint32_t size, const char *purpose) { return {}; }
// The new handler is dropped and null comes back as the previous one, so installing a handler
// changes nothing.
WEAK ErrorHandler TIFFSetErrorHandler(ErrorHandler handler) { return {}; }
WEAK ErrorHandlerExt TIFFSetErrorHandlerExt(ErrorHandlerExt handler) { return {}; }
WEAK ErrorHandler TIFFSetWarningHandler(ErrorHandler handler) { return {}; }
WEAK ErrorHandlerExt TIFFSetWarningHandlerExt(ErrorHandlerExt handler) { return {}; }
// The ellipsis is part of the signature and has to stay. The arguments are not read, so no
// va_start or va_end is needed. Messages sent here vanish.
WEAK void TIFFError(const char *module, const char *format, ...) {}
WEAK void TIFFErrorExt(void *clientData, const char *module, const char *format, ...) {}
WEAK void TIFFWarning(const char *module, const char *format, ...) {}
WEAK void TIFFWarningExt(void *clientData, const char *module, const char *format, ...) {}
WEAK const char * TIFFGetVersion(void) { return {}; }
// Values keep the byte order they had, with no result to say so: 0x1234 stays 0x1234 and does not
// become 0x3412.
WEAK void TIFFSwabShort(uint16_t *value) {}
WEAK void TIFFSwabLong(uint32_t *value) {}
WEAK void TIFFSwabDouble(double *value) {}
WEAK void TIFFSwabArrayOfShort(uint16_t *values, uint32_t count) {}
WEAK void TIFFSwabArrayOfTriples(uint8_t *values, uint32_t count) {}
WEAK void TIFFSwabArrayOfLong(uint32_t *values, uint32_t count) {}
WEAK void TIFFSwabArrayOfDouble(double *values, uint32_t count) {}
WEAK void _TIFFSwab16BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count) {}
WEAK void _TIFFSwab24BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count) {}
WEAK void _TIFFSwab32BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count) {}
WEAK void _TIFFSwab64BitData(TIFFHandle *handle, uint8_t *buffer, int32_t count) {}
// bit_reverse.cpp holds the strong versions of this and TIFFGetBitRevTable. In their place this
// pair would leave 0x01 as 0x01 instead of 0x80, and hand out a null table that cannot be indexed.
WEAK void TIFFReverseBits(uint8_t *bytes, uint32_t count) {}
WEAK const unsigned char * TIFFGetBitRevTable(int reversed) { return {}; }
// *count stays unwritten beside the null result, so a caller has to test the pointer before it
// loops over the records.
WEAK const FieldInfo * _TIFFGetFieldInfo(size_t *count) { return {}; }
WEAK const FieldInfo * _TIFFGetExifFieldInfo(size_t *count) { return {}; }
WEAK void _TIFFSetupFieldInfo(TIFFHandle *handle, const FieldInfo records[], size_t count) {}
WEAK int _TIFFMergeFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count) { return {}; }
WEAK void TIFFMergeFieldInfo(TIFFHandle *handle, const FieldInfo records[], int count) {}
WEAK const FieldInfo * TIFFFindFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type) { return {}; }
WEAK const FieldInfo * TIFFFindFieldInfoByName(TIFFHandle *handle, const char *name, FieldType type) { return {}; }
WEAK const FieldInfo * TIFFFieldWithTag(TIFFHandle *handle, uint32_t tag) { return {}; }
WEAK const FieldInfo * TIFFFieldWithName(TIFFHandle *handle, const char *name) { return {}; }
WEAK FieldInfo * _TIFFCreateAnonFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type) { return {}; }
WEAK const FieldInfo * _TIFFFindOrRegisterFieldInfo(TIFFHandle *handle, uint32_t tag, FieldType type) { return {}; }
// The width is 0 for every type, so a size computed as count times width also comes out as 0.
WEAK int TIFFDataWidth(FieldType type) { return {}; }
WEAK int _TIFFDataSize(FieldType type) { return {}; }
WEAK FieldType _TIFFSampleToTagType(TIFFHandle *handle) { return {}; }
WEAK void _TIFFPrintFieldInfo(TIFFHandle *handle, FILE *stream) {}
WEAK TagExtender TIFFSetTagExtender(TagExtender extender) { return {}; }
WEAK int TIFFReassignTagToIgnore(int task, int tag) { return {}; }
WEAK void * TIFFGetClientInfo(TIFFHandle *handle, const char *name) { return {}; }
WEAK void TIFFSetClientInfo(TIFFHandle *handle, void *data, const char *name) {}
WEAK int TIFFGetTagListCount(TIFFHandle *handle) { return {}; }
WEAK uint32_t TIFFGetTagListEntry(TIFFHandle *handle, int index) { return {}; }
WEAK TagMethods * TIFFAccessTagMethods(TIFFHandle *handle) { return {}; }
WEAK int TIFFSetField(TIFFHandle *handle, uint32_t tag, ...) { return {}; }
WEAK int TIFFVSetField(TIFFHandle *handle, uint32_t tag, va_list args) { return {}; }
// Nothing is written through the pointers in the argument list. A caller that ignores the 0 result
// reads what its variable held before: one preset to 7 is still 7.
WEAK int TIFFGetField(TIFFHandle *handle, uint32_t tag, ...) { return {}; }
WEAK int TIFFVGetField(TIFFHandle *handle, uint32_t tag, va_list args) { return {}; }
WEAK int TIFFGetFieldDefaulted(TIFFHandle *handle, uint32_t tag, ...) { return {}; }
WEAK int TIFFVGetFieldDefaulted(TIFFHandle *handle, uint32_t tag, va_list args) { return {}; }
WEAK int _TIFFVSetField(TIFFHandle *handle, uint32_t tag, va_list args) { return {}; }
WEAK int _TIFFVGetField(TIFFHandle *handle, uint32_t tag, va_list args) { return {}; }
WEAK int TIFFDefaultDirectory(TIFFHandle *handle) { return {}; }
WEAK int TIFFCreateDirectory(TIFFHandle *handle) { return {}; }
// TIFFCleanup calls this before it frees the handle. With an empty body, whatever the directory
// owns stays allocated and becomes unreachable once the handle is gone.
WEAK void TIFFFreeDirectory(TIFFHandle *handle) {}
// *field keeps its old pointer: the old block is not freed and no copy of source is made.
WEAK void _TIFFsetByteArray(void **field, const void *source, uint32_t count) {}
WEAK void _TIFFsetString(char **field, const char *source) {}
WEAK void _TIFFsetNString(char **field, const char *source, uint32_t length) {}
WEAK void _TIFFsetShortArray(uint16_t **field, const uint16_t *source, uint32_t count) {}
WEAK void _TIFFsetLongArray(uint32_t **field, const uint32_t *source, uint32_t count) {}
WEAK void _TIFFsetFloatArray(float **field, const float *source, uint32_t count) {}
WEAK void _TIFFsetDoubleArray(double **field, const double *source, uint32_t count) {}
// A 0 ends the common loop that reads directories until the call fails, so such a loop handles the
// current directory once and stops.
WEAK int TIFFReadDirectory(TIFFHandle *handle) { return {}; }
WEAK int TIFFReadCustomDirectory(TIFFHandle *handle, uint32_t offset, const FieldInfo records[], size_t count) { return {}; }
WEAK int TIFFReadEXIFDirectory(TIFFHandle *handle, uint32_t offset) { return {}; }
WEAK uint16_t TIFFNumberOfDirectories(TIFFHandle *handle) { return {}; }
WEAK int TIFFSetDirectory(TIFFHandle *handle, uint16_t index) { return {}; }
WEAK int TIFFSetSubDirectory(TIFFHandle *handle, uint32_t offset) { return {}; }
WEAK uint32_t TIFFCurrentDirOffset(TIFFHandle *handle) { return {}; }
WEAK int TIFFLastDirectory(TIFFHandle *handle) { return {}; }
WEAK int TIFFUnlinkDirectory(TIFFHandle *handle, uint16_t index) { return {}; }
WEAK int TIFFWriteDirectory(TIFFHandle *handle) { return {}; }
WEAK int TIFFCheckpointDirectory(TIFFHandle *handle) { return {}; }
WEAK int TIFFRewriteDirectory(TIFFHandle *handle) { return {}; }
WEAK int TIFFWriteCustomDirectory(TIFFHandle *handle, uint32_t *offset) { return {}; }
WEAK void TIFFPrintDirectory(TIFFHandle *handle, FILE *stream, long flags) {}
WEAK void _TIFFprintAscii(FILE *stream, const char *text) {}
WEAK void _TIFFprintAsciiTag(FILE *stream, const char *name, const char *value) {}
// 0 is also the number of the first strip, so row 100 maps to strip 0 with no sign of failure.
WEAK uint32_t TIFFComputeStrip(TIFFHandle *handle, uint32_t row, uint16_t sample) { return {}; }
WEAK uint32_t TIFFNumberOfStrips(TIFFHandle *handle) { return {}; }
// PackBitsPreEncode stores this as the row size of an untiled image. With 0 stored,
// PackBitsEncodeChunk refuses the data with "Invalid row size 0".
WEAK int32_t TIFFScanlineSize(TIFFHandle *handle) { return {}; }
WEAK int32_t TIFFOldScanlineSize(TIFFHandle *handle) { return {}; }
WEAK int32_t TIFFNewScanlineSize(TIFFHandle *handle) { return {}; }
WEAK int32_t TIFFRasterScanlineSize(TIFFHandle *handle) { return {}; }
WEAK int32_t TIFFVStripSize(TIFFHandle *handle, uint32_t rows) { return {}; }
WEAK int32_t TIFFStripSize(TIFFHandle *handle) { return {}; }
WEAK int32_t TIFFRawStripSize(TIFFHandle *handle, uint32_t strip) { return {}; }
WEAK uint32_t TIFFDefaultStripSize(TIFFHandle *handle, uint32_t request) { return {}; }
WEAK uint32_t _TIFFDefaultStripSize(TIFFHandle *handle, uint32_t request) { return {}; }
WEAK uint32_t TIFFComputeTile(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) { return {}; }
WEAK int TIFFCheckTile(TIFFHandle *handle, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) { return {}; }
WEAK uint32_t TIFFNumberOfTiles(TIFFHandle *handle) { return {}; }
// rowGeometry uses this for tiled images. A 0 gives a row of 0 bytes and 0 pixels, and decodeRows
// then rejects any request with a positive count.
WEAK int32_t TIFFTileRowSize(TIFFHandle *handle) { return {}; }
WEAK int32_t TIFFVTileSize(TIFFHandle *handle, uint32_t rows) { return {}; }
WEAK int32_t TIFFTileSize(TIFFHandle *handle) { return {}; }
// *width and *length keep the caller's values, so they have to be set before the call.
WEAK void TIFFDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length) {}
WEAK void _TIFFDefaultTileSize(TIFFHandle *handle, uint32_t *width, uint32_t *length) {}
WEAK int TIFFReadScanline(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample) { return {}; }
// The result is 0 and not negative. A caller that tests only for a negative count takes this for
// an empty read and goes on with a buffer that was not filled.
WEAK int32_t TIFFReadEncodedStrip(TIFFHandle *handle, uint32_t strip, void *buffer, int32_t size) { return {}; }
WEAK int32_t TIFFReadRawStrip(TIFFHandle *handle, uint32_t strip, void *buffer, int32_t size) { return {}; }
WEAK int32_t TIFFReadTile(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) { return {}; }
WEAK int32_t TIFFReadEncodedTile(TIFFHandle *handle, uint32_t tile, void *buffer, int32_t size) { return {}; }
WEAK int32_t TIFFReadRawTile(TIFFHandle *handle, uint32_t tile, void *buffer, int32_t size) { return {}; }
WEAK int TIFFReadBufferSetup(TIFFHandle *handle, void *buffer, int32_t size) { return {}; }
WEAK int TIFFWriteScanline(TIFFHandle *handle, void *buffer, uint32_t row, uint16_t sample) { return {}; }
WEAK int32_t TIFFWriteEncodedStrip(TIFFHandle *handle, uint32_t strip, void *data, int32_t size) { return {}; }
WEAK int32_t TIFFWriteRawStrip(TIFFHandle *handle, uint32_t strip, void *data, int32_t size) { return {}; }
WEAK int32_t TIFFWriteTile(TIFFHandle *handle, void *buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) { return {}; }
WEAK int32_t TIFFWriteEncodedTile(TIFFHandle *handle, uint32_t tile, void *data, int32_t size) { return {}; }
WEAK int32_t TIFFWriteRawTile(TIFFHandle *handle, uint32_t tile, void *data, int32_t size) { return {}; }
WEAK int TIFFWriteCheck(TIFFHandle *handle, int tiles, const char *module) { return {}; }
WEAK int TIFFWriteBufferSetup(TIFFHandle *handle, void *buffer, int32_t size) { return {}; }
WEAK int TIFFSetWriteOffset(TIFFHandle *handle, uint32_t offset) { return {}; }
// TIFFCleanup takes 0 as a failed flush. If the handle is not read-only and HF_WRITING_STARTED is
// set, it adds its own report, because this body makes none.
WEAK int TIFFFlush(TIFFHandle *handle) { return {}; }
WEAK int TIFFFlushData(TIFFHandle *handle) { return {}; }
// PackBitsEncode calls this when at most two bytes are free in the raw buffer, and returns -1 on
// 0. A replacement has to leave rawCursor where writing can resume with more than two bytes free,
// since the encoder reloads its output position from it.
WEAK int TIFFFlushData1(TIFFHandle *handle) { return {}; }
WEAK const CodecEntry * TIFFFindCODEC(uint16_t scheme) { return {}; }
WEAK CodecEntry * TIFFRegisterCODEC(uint16_t scheme, const char *name, CodecInitMethod init) { return {}; }
WEAK void TIFFUnRegisterCODEC(CodecEntry *entry) {}
WEAK int TIFFIsCODECConfigured(uint16_t scheme) { return {}; }
WEAK CodecEntry * TIFFGetConfiguredCODECs(void) { return {}; }
WEAK int TIFFSetCompressionScheme(TIFFHandle *handle, int scheme) { return {}; }
// PackBitsCleanup ends with this call. With an empty body the handle keeps the method pointers
// that TIFFInitPackBits stored.
WEAK void _TIFFSetDefaultCompressionState(TIFFHandle *handle) {}
// Returns 0 like its neighbours, in spite of its name.
WEAK int _TIFFtrue(TIFFHandle *handle) { return {}; }
WEAK int _TIFFNoPreCode(TIFFHandle *handle, uint16_t plane) { return {}; }
WEAK void _TIFFvoid(TIFFHandle *handle) {}
WEAK int _TIFFNoSeek(TIFFHandle *handle, uint32_t rows) { return {}; }
WEAK int _TIFFNoRowDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane) { return {}; }
WEAK int _TIFFNoStripDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane) { return {}; }
WEAK int _TIFFNoTileDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane) { return {}; }
WEAK int _TIFFNoRowEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane) { return {}; }
WEAK int _TIFFNoStripEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane) { return {}; }
WEAK int _TIFFNoTileEncode(TIFFHandle *handle, uint8_t *buffer, int32_t size, uint16_t plane) { return {}; }
WEAK void _TIFFNoPostDecode(TIFFHandle *handle, uint8_t *buffer, int32_t size) {}
WEAK int NotConfigured(TIFFHandle *handle, int scheme) { return {}; }
// The initialisers install no methods and return 0, whereas the strong TIFFInitPackBits and
// TIFFInitThunderScan fill the handle's method slots and return 1.
WEAK int TIFFInitDumpMode(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitPackBits(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitLZW(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitNeXT(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitThunderScan(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitCCITTRLE(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitCCITTRLEW(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitCCITTFax3(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitCCITTFax4(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFInitOrloLog(TIFFHandle *handle, int scheme) { return {}; }
WEAK int TIFFPredictorInit(TIFFHandle *handle) { return {}; }
WEAK int TIFFPredictorCleanup(TIFFHandle *handle) { return {}; }
// As a parameter, message is a plain pointer despite the 1024. The buffer stays unwritten, so a
// caller that prints it after the 0 result has to initialise it first.
WEAK int TIFFRGBAImageOK(TIFFHandle *handle, char message[1024]) { return {}; }
WEAK int TIFFRGBAImageBegin(RGBAImage *image, TIFFHandle *handle, int stopOnError, char message[1024]) { return {}; }
WEAK int TIFFRGBAImageGet(RGBAImage *image, uint32_t *raster, uint32_t w, uint32_t h) { return {}; }
WEAK void TIFFRGBAImageEnd(RGBAImage *image) {}
WEAK int TIFFReadRGBAImage(TIFFHandle *handle, uint32_t rw, uint32_t rh, uint32_t *raster, int stopOnError) { return {}; }
WEAK int TIFFReadRGBAImageOriented(TIFFHandle *handle, uint32_t rw, uint32_t rh, uint32_t *raster, int orientation, int stopOnError) { return {}; }
WEAK int TIFFReadRGBAStrip(TIFFHandle *handle, uint32_t row, uint32_t *raster) { return {}; }
WEAK int TIFFReadRGBATile(TIFFHandle *handle, uint32_t column, uint32_t row, uint32_t *raster) { return {}; }
WEAK int TIFFYCbCrToRGBInit(YCbCrToRGBState *state, const float luma[3], const float reference[6]) { return {}; }
// *r, *g and *b keep their old contents, and no result tells the caller.
WEAK void TIFFYCbCrtoRGB(YCbCrToRGBState *state, uint32_t y, int32_t cb, int32_t cr, uint32_t *r, uint32_t *g, uint32_t *b) {}
WEAK int TIFFCIELabToRGBInit(CIELabToRGBState *state, const DisplayDescription *display, const float white[3]) { return {}; }
WEAK void TIFFCIELabToXYZ(CIELabToRGBState *state, uint32_t l, int32_t a, int32_t b, float *x, float *y, float *z) {}
WEAK void TIFFXYZToRGB(CIELabToRGBState *state, float x, float y, float z, uint32_t *r, uint32_t *g, uint32_t *b) {}
}

// These last functions stand outside the extern "C" block. Unless an earlier declaration gives
// them C linkage, their parameter types are part of the symbol, and a strong definition with other
// types would not replace them. The product is 0 for any operands: 3 and 4 give 0, not 12.
WEAK uint32_t _TIFFMultiply32(TIFFHandle *handle, uint32_t a, uint32_t b, const char *label) { return {}; }
WEAK uint32_t _TIFFAdd32(TIFFHandle *handle, uint32_t a, uint32_t b, const char *label) { return {}; }
WEAK int TIFFSetupStrips(TIFFHandle *handle) { return {}; }
WEAK int TIFFFillStrip(TIFFHandle *handle, uint32_t strip) { return {}; }
WEAK int TIFFFillTile(TIFFHandle *handle, uint32_t tile) { return {}; }
// TIFFCleanup calls rk::freeAnonFields, a different symbol, so this placeholder does not satisfy
// that call at link time.
WEAK void _TIFFFreeAnonFields(TIFFHandle *handle) {}

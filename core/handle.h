/*
 * handle.h - the private records of the library: the per-file handle, the
 * directory values, the file header and the handle flags, plus the small
 * helpers every subsystem shares (presence bits, handle flag tests, checked
 * 32-bit size arithmetic, and the few internals one part offers another).
 * Errors and warnings are reported through core/report.h.
 *
 * The core's source files include this header; the RGBA renderer does not,
 * and learns what it needs through core/handle_query.h.  The handle owns
 * everything it points to except the static tag tables and the tables that
 * codecs or clients merge; anonymous tag records are tracked in anonFields
 * so that only those are freed.
 */
#ifndef RASTKIT_CORE_HANDLE_H
#define RASTKIT_CORE_HANDLE_H

#include "rastkit.h"
#include "rastkit_codec.h" /* codec method slot types */
#include "rastkit_big.h"
#include "core/size_math.h"

#include <fcntl.h>
#include <stdint.h>
#include <string.h>

#ifndef O_RDONLY
#define O_RDONLY 0
#endif

/* Sizes of the presence-bit set of a directory. */
#define FIELDBIT_WORDS 4
#define FIELDBIT_LIMIT (FIELDBIT_WORDS * 32)

/* Fixed field bits (see the tag tables). */
enum {
    FIELDBIT_IMAGE_SIZE = 1,
    FIELDBIT_TILE_SIZE = 2,
    FIELDBIT_RESOLUTION = 3,
    FIELDBIT_POSITION = 4,
    FIELDBIT_SUBFILE_TYPE = 5,
    FIELDBIT_BITS_PER_SAMPLE = 6,
    FIELDBIT_COMPRESSION = 7,
    FIELDBIT_PHOTOMETRIC = 8,
    FIELDBIT_THRESHHOLDING = 9,
    FIELDBIT_FILL_ORDER = 10,
    FIELDBIT_ORIENTATION = 15,
    FIELDBIT_SAMPLES_PER_PIXEL = 16,
    FIELDBIT_ROWS_PER_STRIP = 17,
    FIELDBIT_MIN_SAMPLE = 18,
    FIELDBIT_MAX_SAMPLE = 19,
    FIELDBIT_PLANAR_CONFIG = 20,
    FIELDBIT_RESOLUTION_UNIT = 22,
    FIELDBIT_PAGE_NUMBER = 23,
    FIELDBIT_STRIP_BYTE_COUNTS = 24,
    FIELDBIT_STRIP_OFFSETS = 25,
    FIELDBIT_COLORMAP = 26,
    FIELDBIT_EXTRA_SAMPLES = 31,
    FIELDBIT_SAMPLE_FORMAT = 32,
    FIELDBIT_SMIN_SAMPLE = 33,
    FIELDBIT_SMAX_SAMPLE = 34,
    FIELDBIT_IMAGE_DEPTH = 35,
    FIELDBIT_TILE_DEPTH = 36,
    FIELDBIT_HALFTONE_HINTS = 37,
    FIELDBIT_YCBCR_SUBSAMPLING = 39,
    FIELDBIT_YCBCR_POSITIONING = 40,
    FIELDBIT_REF_BLACK_WHITE = 41,
    FIELDBIT_TRANSFER_FUNCTION = 44,
    FIELDBIT_INK_NAMES = 46,
    FIELDBIT_SUBIFD = 49
};

/* Handle flags. */
enum : uint32_t {
    HF_BITORDER = 0x3,
    HF_DIR_DIRTY = 0x8,
    HF_BUFFERS_READY = 0x10,
    HF_CODEC_READY = 0x20,
    HF_WRITING_STARTED = 0x40,
    HF_BYTESWAP = 0x80,
    HF_NO_BITREVERSE = 0x100,
    HF_OWN_RAWBUF = 0x200,
    HF_TILED = 0x400,
    HF_MEMMAPPED = 0x800,
    HF_NEED_POSTENCODE = 0x1000,
    HF_IN_SUBIFD = 0x2000,
    HF_UPSAMPLING = 0x4000,
    HF_CHOP_STRIPS = 0x8000,
    HF_HEADER_ONLY = 0x10000,
    HF_NO_RAW_READ = 0x20000
};

/* The file header in host order once read: 8 bytes in a classic file, 16
 * in a BigTIFF file (whose offset size 8 and zero word are only checked). */
struct FileHeader {
    uint16_t byteOrder;
    uint16_t version;
    uint64_t firstDirOffset;
};

#define BYTE_ORDER_LITTLE    0x4949 /* "II" */
#define BYTE_ORDER_BIG       0x4d4d /* "MM" */
#define BYTE_ORDER_MDI       0x5045 /* bytes 0x45 0x50 read as a host-order word */
#define TIFF_VERSION_CLASSIC 42
#define TIFF_VERSION_BIG     43

/* One stored value of a tag without a fixed field.  count is 0 and value
 * null when a failed set left the entry empty; writer and printer skip it. */
struct CustomValue {
    const FieldInfo *info;
    int count;
    void *value;
};

/* A 32-bit copy of a 64-bit array, for the classic getters. */
struct NarrowCopy {
    uint32_t *values;
    uint32_t count;
};

/* All values of the current directory.  Array fields are owned; the entry
 * counts of ColorMap and TransferFunction are kept with the arrays so that
 * a later change of BitsPerSample can never make a reader overrun them. */
struct DirValues {
    uint32_t fieldsSet[FIELDBIT_WORDS];
    uint32_t imageWidth;
    uint32_t imageLength;
    uint32_t imageDepth;
    uint32_t tileWidth;
    uint32_t tileLength;
    uint32_t tileDepth;
    uint32_t subfileType;
    uint16_t bitsPerSample;
    uint16_t sampleFormat;
    uint16_t compression;
    uint16_t photometric;
    uint16_t threshholding;
    uint16_t fillOrder;
    uint16_t orientation;
    uint16_t samplesPerPixel;
    uint32_t rowsPerStrip;
    uint16_t minSampleValue;
    uint16_t maxSampleValue;
    double sMinSampleValue;
    double sMaxSampleValue;
    float xResolution;
    float yResolution;
    uint16_t resolutionUnit;
    uint16_t planarConfig;
    float xPosition;
    float yPosition;
    uint16_t pageNumber[2];
    uint16_t *colormap[3];
    uint16_t halftoneHints[2];
    uint16_t extraSamples;
    uint16_t *sampleInfo;
    uint32_t stripsPerImage;
    uint32_t stripCount;
    uint64_t *stripOffsets;
    uint64_t *stripByteCounts;
    uint16_t subIfdCount;
    uint64_t *subIfdOffsets;
    uint16_t ycbcrSubsampling[2];
    uint16_t ycbcrPositioning;
    float *refBlackWhite;
    uint16_t *transferFunction[3];
    int inkNamesLength;
    char *inkNames;
    int customValueCount;
    CustomValue *customValues;
    /* entries in each colormap array (2^BitsPerSample when it was set) */
    uint32_t colormapCount;
    /* entries in each transfer curve, and how many curves were given (1 or 3) */
    uint32_t transferFunctionCount;
    uint16_t transferFunctionTables;
    /* the 32-bit copies the classic getters hand out, refreshed in place
     * on every get (so a pointer handed out earlier stays valid) */
    NarrowCopy stripOffsets32;
    NarrowCopy stripByteCounts32;
    NarrowCopy subIfdOffsets32;
};

/* Named client data kept on a handle. */
struct ClientInfoLink {
    ClientInfoLink *next;
    void *data;
    char *name;
};

struct TIFFHandle {
    char *fileName;
    int fileDescriptor;
    int openMode;
    uint32_t flags;
    uint64_t dirOffset;
    uint64_t nextDirOffset;
    uint64_t *seenDirOffsets;
    int32_t seenDirCapacity;
    uint16_t seenDirCount;
    DirValues dir;
    FileHeader header;
    const int *typeShift;
    const uint32_t *typeMask;
    uint32_t row;
    uint16_t curDir;
    uint32_t curStrip;
    uint64_t curOffset;
    uint64_t dataOffset;
    uint16_t subIfdsLeft;
    uint64_t subIfdLinkOffset;
    uint32_t col;
    uint32_t curTile;
    int32_t tileSize;
    int decodeStatus;
    CodecBoolMethod setupDecode;
    CodecPreMethod preDecode;
    CodecBoolMethod setupEncode;
    int encodeStatus;
    CodecPreMethod preEncode;
    CodecBoolMethod postEncode;
    CodecCodeMethod decodeRow;
    CodecCodeMethod encodeRow;
    CodecCodeMethod decodeStrip;
    CodecCodeMethod encodeStrip;
    CodecCodeMethod decodeTile;
    CodecCodeMethod encodeTile;
    CodecVoidMethod closeCodec;
    CodecSeekMethod seekRow;
    CodecVoidMethod cleanupCodec;
    CodecStripSizeMethod defaultStripSize;
    CodecTileSizeMethod defaultTileSize;
    void *codecState;
    int32_t scanlineSize;
    uint8_t *rawData;
    int32_t rawDataSize;
    uint8_t *rawCursor;
    int32_t rawCount;
    uint8_t *mapBase;
    uint32_t mapSize;
    MapFileProc mapProc;
    UnmapFileProc unmapProc;
    void *clientData;
    ReadProc readProc;
    WriteProc writeProc;
    SeekProc seekProc;
    CloseProc closeProc;
    SizeProc sizeProc;
    CodecPostDecodeMethod postDecode;
    const FieldInfo **fieldTable;
    size_t fieldCount;
    const FieldInfo *lastFoundField;
    TagMethods tagMethods;
    ClientInfoLink *clientInfoList;
    /* anonymous records made for unknown tags: the only records the handle frees */
    FieldInfo **anonFields;
    size_t anonFieldCount;
    /* bytes free at the old place of the strip being rewritten there; 0 when
     * the strip was placed at the end of the file (so it may grow freely) */
    uint64_t stripRoom;
    /* place and end of the directory area this handle wrote last: a written
     * directory is rewritten in place only while it still fits there */
    uint64_t writtenDirOffset;
    uint64_t writtenDirEnd;
    /* BigTIFF: 8-byte offsets and counts in the file */
    bool bigTiff;
    /* the 64-bit procedures; set instead of the classic ones by the 64-bit opens */
    ReadProc64 readProc64;
    WriteProc64 writeProc64;
    SeekProc64 seekProc64;
    SizeProc64 sizeProc64;
    MapFileProc64 mapProc64;
    UnmapFileProc64 unmapProc64;
};

/* Value packing tables of directory entries, by FieldType 0..13. */
extern const int litTypeshift[14];
extern const int bigTypeshift[14];
extern const uint32_t typemask[14];

/* ---- presence bits ---- */
inline bool fieldIsSet(const TIFFHandle *handle, unsigned bit)
{
    return (handle->dir.fieldsSet[bit / 32] >> (bit % 32)) & 1u;
}
inline void setFieldBit(TIFFHandle *handle, unsigned bit)
{
    handle->dir.fieldsSet[bit / 32] |= 1u << (bit % 32);
}
inline void clearFieldBit(TIFFHandle *handle, unsigned bit)
{
    handle->dir.fieldsSet[bit / 32] &= ~(1u << (bit % 32));
}

inline bool isReadOnly(const TIFFHandle *handle) { return handle->openMode == O_RDONLY; }
inline bool isTiled(const TIFFHandle *handle) { return (handle->flags & HF_TILED) != 0; }
inline bool isSwapped(const TIFFHandle *handle) { return (handle->flags & HF_BYTESWAP) != 0; }
/* True when raw data must be bit-reversed before decoding / after encoding. */
inline bool needsBitReversal(const TIFFHandle *handle)
{
    return (handle->flags & HF_NO_BITREVERSE) == 0 && (handle->flags & handle->dir.fillOrder) == 0;
}

/* ---- checked 32-bit size arithmetic (howmany32 and friends in size_math.h) ---- */

namespace rk {
/* Product modulo 2^32; on overflow reports "Integer overflow in <label>" and gives 0. */
uint32_t multiply32(TIFFHandle *handle, uint32_t a, uint32_t b, const char *label);
/* Sum; on overflow reports as above and gives 0. */
uint32_t add32(TIFFHandle *handle, uint32_t a, uint32_t b, const char *label);
}  // namespace rk

/* ---- cross-part internals ---- */
int TIFFSetupStrips(TIFFHandle *handle);               /* allocate empty strip arrays */
int TIFFFillStrip(TIFFHandle *handle, uint32_t strip); /* load a strip's raw bytes */
int TIFFFillTile(TIFFHandle *handle, uint32_t tile);   /* load a tile's raw bytes */
namespace rk {
void freeAnonFields(TIFFHandle *handle); /* free the owned anonymous records */
/* Where the next strip data go (TIFFSetWriteOffset with 64 bits). */
void setWriteOffset(TIFFHandle *handle, uint64_t offset);
/* Stores count SubIFD offsets (0..65535) as TIFFSetField(SubIFD) does. */
bool setSubIfds(TIFFHandle *handle, uint32_t count, const uint64_t *offsets);
/* The 64-bit record of a tag that holds the offset of a private
 * directory (EXIF, GPS, Interoperability), for offsets beyond 32 bits;
 * null for other tags.  It is in no tag table: the tag's own record stays
 * the classic LONG one (dir/dir_links_big.cpp). */
const FieldInfo *wideLinkRecord(uint32_t tag);
inline bool isWideLinkRecord(const FieldInfo *fi) { return wideLinkRecord(fi->tag) == fi; }
}

#endif /* RASTKIT_CORE_HANDLE_H */

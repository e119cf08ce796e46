/*
 * jpeg_common.h - what the JPEG (7) and Old-style JPEG (6) codecs share on
 * top of libjpeg: the bridge that turns libjpeg's errors into the
 * library's messages and a failure result, the in-memory source, the
 * layout of a strip or tile (which colour spaces, raw YCbCr or not), and
 * the reader that delivers decoded samples in TIFF order.
 *
 * libjpeg reports fatal errors by calling error_exit, which must not
 * return: the bridge longjmps back to the setjmp of jpegGuard.  Every call
 * into libjpeg therefore runs inside jpegGuard, and no frame between the
 * guard and libjpeg owns anything that needs a destructor.  A failed call
 * leaves the libjpeg object to be reset with jpeg_abort before reuse.
 *
 * Decoding treats libjpeg's warnings (corrupt data, premature end) as
 * errors: a damaged stream fails instead of delivering guessed pixels.
 */
#ifndef RASTKIT_EXTRA_CODECS_JPEG_COMMON_H
#define RASTKIT_EXTRA_CODECS_JPEG_COMMON_H

#include "extra_codecs.h"

#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

struct JpegErrorBridge {
    jpeg_error_mgr pub; /* must stay first: libjpeg sees only this */
    jmp_buf jump;
    TIFFHandle *handle;
};

/* The directory values the JPEG codecs read, fetched through the public
 * field calls (absent fields read as the directory's defaults). */
struct JpegDirValues {
    uint32_t imageWidth;
    uint32_t imageLength;
    uint32_t tileWidth;
    uint32_t tileLength;
    uint32_t rowsPerStrip;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t planarConfig;
    uint16_t ycbcrSubsampling[2];
};

JpegDirValues jpegDirValues(TIFFHandle *handle);

/* Installs the bridge as cinfo's error manager (before jpeg_create_*). */
void jpegInstallErrors(JpegErrorBridge *bridge, TIFFHandle *handle, j_common_ptr cinfo);

/* Runs body; false when libjpeg failed inside it (already reported). */
template <typename Body> inline bool jpegGuard(JpegErrorBridge &bridge, Body &&body)
{
    if (setjmp(bridge.jump))
        return false;
    body();
    return true;
}

/* Points src at size bytes of memory; running out of them is an error. */
void jpegMemorySource(j_decompress_ptr cinfo, jpeg_source_mgr *src, const uint8_t *data,
                      uint32_t size);

/* How one strip or tile is coded. */
struct JpegLayout {
    uint32_t width;          /* pixels per row of the strip or tile */
    uint32_t height;         /* rows of the strip or tile */
    int components;          /* JPEG components */
    J_COLOR_SPACE jpegSpace; /* colour space inside the stream */
    J_COLOR_SPACE dataSpace; /* colour space of the caller's samples */
    bool raw;                /* packed, subsampled YCbCr blocks */
    int h, v;                /* YCbCr subsampling (1, 1 when not YCbCr) */
};

/* Size of the current strip or tile (curStrip / curTile) and how it is
 * coded; `upsample` asks for RGB in place of YCbCr.  False after a
 * reported error (unsupported sample size or layout). */
bool jpegLayoutFor(TIFFHandle *handle, bool upsample, JpegLayout *layout, const char *module);

/* Bytes of one unit of the caller's data: a row, or a row of YCbCr blocks. */
uint32_t jpegUnitBytes(const JpegLayout &layout);
/* Units in the strip or tile. */
uint32_t jpegUnitCount(const JpegLayout &layout);

/* Decoding of one stream after another, delivering units in TIFF order. */
struct JpegReader {
    jpeg_decompress_struct cinfo;
    JpegErrorBridge bridge;
    jpeg_source_mgr src;
    bool created;
    bool active; /* between start and abort of a stream */
    JpegLayout layout;
    uint32_t unitBytes;
    uint32_t unitsLeft; /* units not yet produced */
    uint32_t unitPos;   /* bytes of the unit in scratch already handed out */
    uint8_t *scratch;   /* one unit */
    /* raw YCbCr: one iMCU row of the three components */
    JSAMPARRAY planes[3];
    uint8_t *planeData;
    uint32_t chunkUnits; /* block rows left in the chunk */
    uint32_t chunkNext;  /* next block row of the chunk */
};

bool jpegReaderCreate(TIFFHandle *handle, JpegReader *reader);
void jpegReaderDestroy(JpegReader *reader);
/* Reads the tables-only stream (JPEGTables); they serve every later image. */
bool jpegReaderTables(JpegReader *reader, const uint8_t *data, uint32_t size);
/* Starts decoding the stream in data for a strip or tile of `layout`,
 * checking that the stream fits it. */
bool jpegReaderStart(JpegReader *reader, const JpegLayout &layout, const uint8_t *data,
                     uint32_t size, const char *module);
/* Fills count bytes of buffer with the next decoded units. */
bool jpegReaderRead(JpegReader *reader, uint8_t *buffer, uint32_t count, const char *module);
/* Skips `units` units. */
bool jpegReaderSkip(JpegReader *reader, uint32_t units, const char *module);
void jpegReaderAbort(JpegReader *reader);

/* Byte-count helpers with a 32-bit signed limit; 0 means too large. */
uint32_t jpegCheckedProduct(uint32_t a, uint32_t b);

#endif /* RASTKIT_EXTRA_CODECS_JPEG_COMMON_H */

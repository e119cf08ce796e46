/*
 * jpeg_writer.h - encoding of strips and tiles as abbreviated JPEG streams
 * whose tables go once into JPEGTables.  Encoded bytes stream into the
 * handle's raw buffer; every full buffer goes to TIFFFlushData1.  Units of
 * input are those of the reader (jpeg_common.h): rows, or rows of packed
 * YCbCr blocks.
 */
#ifndef RASTKIT_EXTRA_CODECS_JPEG_WRITER_H
#define RASTKIT_EXTRA_CODECS_JPEG_WRITER_H

#include "jpeg_common.h"

struct JpegWriter {
    jpeg_compress_struct cinfo;
    JpegErrorBridge bridge;
    jpeg_destination_mgr dest;
    bool created;
    bool active; /* between start and finish or abort of a stream */
    JpegLayout layout;
    uint32_t unitBytes;
    uint32_t unitsLeft;
    /* raw YCbCr: one iMCU row of the three components */
    JSAMPARRAY planes[3];
    uint8_t *planeData;
    uint32_t chunkFill; /* block rows in the chunk */
};

bool jpegWriterCreate(TIFFHandle *handle, JpegWriter *writer);
void jpegWriterDestroy(JpegWriter *writer);
/* Colour spaces, sampling and quality of every stream of the image. */
bool jpegWriterConfigure(JpegWriter *writer, const JpegLayout &layout, int quality);
/* The tables-only stream, in a new buffer the caller frees with _TIFFfree. */
bool jpegWriterTables(JpegWriter *writer, uint8_t **data, uint32_t *size);
/* Starts the stream of the strip or tile of `layout` (whose spaces and
 * sampling must be those configured). */
bool jpegWriterStart(JpegWriter *writer, const JpegLayout &layout, const char *module);
bool jpegWriterWrite(JpegWriter *writer, const uint8_t *data, uint32_t count, const char *module);
/* Ends the stream; its last bytes are in the raw buffer. */
bool jpegWriterFinish(JpegWriter *writer, const char *module);
void jpegWriterAbort(JpegWriter *writer);

#endif /* RASTKIT_EXTRA_CODECS_JPEG_WRITER_H */

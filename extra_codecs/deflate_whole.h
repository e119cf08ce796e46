/*
 * deflate_whole.h - the whole-buffer half of the Deflate codec, on
 * libdeflate: a strip or tile decoded in one call straight into the
 * caller's buffer, or encoded in one call.  libdeflate cannot stop in the
 * middle of a stream, so the codec keeps zlib for everything else (rows,
 * partial reads, streams that do not fit) and for the error messages: a
 * whole-buffer attempt that does not succeed exactly leaves the raw cursor
 * untouched, and zlib starts again from there.
 *
 * Private to the module.
 */
#ifndef RASTKIT_EXTRA_DEFLATE_WHOLE_H
#define RASTKIT_EXTRA_DEFLATE_WHOLE_H

#include "extra_codecs.h"

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace rk::extra {

/* The libdeflate objects of one handle, made on first use. */
struct WholeDeflate {
    libdeflate_compressor *compressor;
    int compressorLevel; /* the DeflateLevel it was made for */
    libdeflate_decompressor *decompressor;
    uint8_t *scratch; /* encoder output before it goes to the raw buffer */
    size_t scratchSize;
};

enum class WholeResult {
    done,      /* coded; the raw cursor moved on */
    useStream, /* nothing changed: code this piece with zlib */
    failed     /* reported */
};

/* Inflates the zlib stream at the raw cursor into exactly count bytes. */
WholeResult inflateWhole(TIFFHandle *handle, WholeDeflate *w, uint8_t *buffer, int32_t count);
/* Deflates count bytes as one zlib stream at DeflateLevel `level` (-1 to
 * 9) and appends it to the raw buffer; levels 0 to 3 are left to zlib. */
WholeResult deflateWhole(TIFFHandle *handle, WholeDeflate *w, int level, const uint8_t *data,
                         int32_t count);
void releaseWhole(WholeDeflate *w);

}  // namespace rk::extra

#endif /* RASTKIT_EXTRA_DEFLATE_WHOLE_H */

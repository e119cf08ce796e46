/*
 * rastkit_codecs.h - the optional codec module librastkit-codecs: Deflate
 * and AdobeDeflate on libdeflate and zlib, Zstandard on libzstd, JPEG on
 * libjpeg-turbo and decoding of Old-style JPEG.  The core library knows
 * these schemes by name only (Zstandard not at all); a program that links
 * this module and calls TIFFRegisterExtraCODECs() once (before opening
 * files) can read and write them.
 *
 * Plain C99; link with -lrastkit-codecs -lrastkit (pkg-config: rastkit-codecs).
 */
#ifndef RASTKIT_CODECS_H
#define RASTKIT_CODECS_H

#include "rastkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the module's codecs with TIFFRegisterCODEC.  Safe to call more
 * than once: schemes that already resolve to this module are left alone.
 * Returns 1 when every scheme is registered, 0 when a registration failed. */
RASTKIT_API int TIFFRegisterExtraCODECs(void);

/* Compression value of Zstandard ("ZSTD"), as GDAL and other writers use
 * it: one zstd frame per strip or tile; Predictor 2 and 3 apply. */
#define COMPRESSION_ZSTD 50000

/* Tags the module reads and writes */
#define TAG_JPEG_TABLES                    347u /* JPEGTables */
#define TAG_JPEG_INTERCHANGE_FORMAT        513u /* JPEGInterchangeFormat */
#define TAG_JPEG_INTERCHANGE_FORMAT_LENGTH 514u /* JPEGInterchangeFormatLength */

/* Pseudo-tags (codec settings, never stored in a file) */
/* DeflateLevel: level 1 (fastest) to 9 (smallest), 0 for stored blocks, or
 * -1 for the default (6); an int, on zlib's scale whichever library codes
 * the strip.  Takes effect at the next strip or tile. */
#define TAG_DEFLATE_LEVEL 65570u
/* JPEGQuality: 1 to 100 (default 75); an int.  Fixed once data are written,
 * since the quantisation tables are shared by every strip and tile. */
#define TAG_JPEG_QUALITY 65571u
/* ZSTDLevel: zstd level 1 (fastest) to 22 (smallest), default 9; an int.
 * Takes effect at the next strip or tile. */
#define TAG_ZSTD_LEVEL 65572u
/* TAG_JPEG_COLOR_MODE (65538, rastkit_tags.h) takes one of these: */
#define JPEG_COLOR_MODE_RAW 0 /* YCbCr as stored (packed, subsampled) */
#define JPEG_COLOR_MODE_RGB 1 /* YCbCr converted to and from RGB */

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_CODECS_H */

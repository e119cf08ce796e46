/*
 * rastkit_codecs.h - the optional codec module librastkit-codecs: Deflate
 * and AdobeDeflate on zlib, JPEG on libjpeg-turbo and decoding of
 * Old-style JPEG.  The core library knows these schemes by name only; a
 * program that links this module and calls TIFFRegisterExtraCODECs() once
 * (before opening files) can read and write them.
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

/* Tags the module reads and writes */
#define TAG_JPEG_TABLES                    347u /* JPEGTables */
#define TAG_JPEG_INTERCHANGE_FORMAT        513u /* JPEGInterchangeFormat */
#define TAG_JPEG_INTERCHANGE_FORMAT_LENGTH 514u /* JPEGInterchangeFormatLength */

/* Pseudo-tags (codec settings, never stored in a file) */
/* DeflateLevel: zlib level 1 (fastest) to 9 (smallest), or -1 for zlib's
 * default (6); an int.  Takes effect at the next strip or tile. */
#define TAG_DEFLATE_LEVEL 65570u
/* JPEGQuality: 1 to 100 (default 75); an int.  Fixed once data are written,
 * since the quantisation tables are shared by every strip and tile. */
#define TAG_JPEG_QUALITY 65571u
/* TAG_JPEG_COLOR_MODE (65538, rastkit_tags.h) takes one of these: */
#define JPEG_COLOR_MODE_RAW 0 /* YCbCr as stored (packed, subsampled) */
#define JPEG_COLOR_MODE_RGB 1 /* YCbCr converted to and from RGB */

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_CODECS_H */

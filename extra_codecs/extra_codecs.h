/*
 * extra_codecs.h - what the files of the optional codec module share: the
 * init routines that TIFFRegisterExtraCODECs() hands to the codec registry.
 * They are private to the module; clients reach them only through the
 * registry.
 */
#ifndef RASTKIT_EXTRA_CODECS_H
#define RASTKIT_EXTRA_CODECS_H

#include "core/handle.h"
#include "rastkit_codecs.h"

int TIFFInitZIP(TIFFHandle *handle, int scheme);   /* Deflate 32946, AdobeDeflate 8 */
int TIFFInitJPEG(TIFFHandle *handle, int scheme);  /* JPEG 7 */
int TIFFInitOJPEG(TIFFHandle *handle, int scheme); /* Old-style JPEG 6, decoding only */

#endif /* RASTKIT_EXTRA_CODECS_H */

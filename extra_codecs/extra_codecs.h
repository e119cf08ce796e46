/*
 * extra_codecs.h - what the files of the optional codec module share: the
 * init routines that TIFFRegisterExtraCODECs() hands to the codec registry,
 * and two small size helpers.  They are private to the module; clients
 * reach the codecs only through the registry.
 *
 * The module is built against the installed headers alone (rastkit.h,
 * rastkit_codec.h, rastkit_codecs.h), as a third-party codec would be: it
 * never sees the library's handle layout, so a module built before a change
 * of the core keeps working, or is refused at install, but never misreads
 * the handle.
 */
#ifndef RASTKIT_EXTRA_CODECS_H
#define RASTKIT_EXTRA_CODECS_H

#include "rastkit_codec.h"
#include "rastkit_codecs.h"

#include <stdint.h>
#include <string.h>

int TIFFInitZIP(TIFFHandle *handle, int scheme);   /* Deflate 32946, AdobeDeflate 8 */
int TIFFInitJPEG(TIFFHandle *handle, int scheme);  /* JPEG 7 */
int TIFFInitOJPEG(TIFFHandle *handle, int scheme); /* Old-style JPEG 6, decoding only */

namespace rk::extra {

/* Ceiling division as in the core's geometry (whose helpers are private to
 * it): 0 for a zero divisor or when x + y - 1 would wrap. */
inline uint32_t howmany32(uint32_t x, uint32_t y)
{
    return (y != 0 && x < UINT32_MAX - y + 1) ? (x + y - 1) / y : 0;
}
inline uint32_t roundup32(uint32_t x, uint32_t y) { return howmany32(x, y) * y; }

}  // namespace rk::extra

#endif /* RASTKIT_EXTRA_CODECS_H */

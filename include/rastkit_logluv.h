/*
 * rastkit_logluv.h - high-dynamic-range pixel encodings of the OrloLog
 * codecs: 16-bit and 10-bit log luminance, the 32-bit LogLuv pixel (L16,
 * u' and v' bytes) and the 24-bit pixel (L10 and an index into a fixed
 * u'v' grid).  `dither` selects random dithering (1) or truncation (0).
 * Included by rastkit.h; also compiles alone.
 */
#ifndef RASTKIT_LOGLUV_H
#define RASTKIT_LOGLUV_H

#include "rastkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Luminance Y of a 16-bit or 10-bit log code, and the code of a luminance
 * (clamped to the code's range). */
RASTKIT_API double LogL16toY(int code);
RASTKIT_API int LogL16fromY(double y, int dither);
RASTKIT_API double LogL10toY(int code);
RASTKIT_API int LogL10fromY(double y, int dither);
/* Chroma index of (u', v'): a grid cell, or the boundary cell of its hue. */
RASTKIT_API int uv_encode(double u, double v, int dither);
/* Chroma index of the boundary cell nearest in hue to an out-of-gamut
 * (u', v'); its table is built on first use. */
RASTKIT_API int oog_encode(double u, double v);
/* Cell centre of a chroma index; -1 (and nothing stored) outside the grid. */
RASTKIT_API int uv_decode(double *u, double *v, int index);

/* Whole pixels to and from CIE XYZ, and XYZ to 8-bit RGB (for display). */
RASTKIT_API void LogLuv24toXYZ(uint32_t pixel, float xyz[3]);
RASTKIT_API uint32_t LogLuv24fromXYZ(const float xyz[3], int dither);
RASTKIT_API void LogLuv32toXYZ(uint32_t pixel, float xyz[3]);
RASTKIT_API uint32_t LogLuv32fromXYZ(const float xyz[3], int dither);
RASTKIT_API void XYZtoRGB24(const float xyz[3], uint8_t rgb[3]);

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_LOGLUV_H */

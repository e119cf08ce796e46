/*
 * raw_copy.h - the copies that keep a page's strips or tiles: stored bytes
 * as they are, when layout and compression are kept, and decoded units
 * written again, for layouts that must not change.  Memory: one unit.
 */
#ifndef RASTKIT_TOOL_RAW_COPY_H
#define RASTKIT_TOOL_RAW_COPY_H

#include "band_copy.h"

/* Whether the stored units can be copied as they are (reencode: the user
 * asked for new codec settings). */
bool canCopyRaw(TIFFHandle *in, TIFFHandle *out, bool reencode);
CopyStatus copyRaw(TIFFHandle *in, TIFFHandle *out, Progress &progress);

/* Each decoded strip or tile written again under the same number, for
 * layouts that must not change (subsampled YCbCr). */
CopyStatus copyUnits(TIFFHandle *in, TIFFHandle *out, Progress &progress);

#endif

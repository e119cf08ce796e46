/*
 * band_copy.h - the pixels of one page, from an input whose current
 * directory is the page to an output whose current directory has its
 * layout and tags set.  Memory stays O(band) whatever the page size: the
 * input is decoded one strip or one row of tiles (per plane) at a time into
 * a band of full-width rows, and the output is encoded from a band of its
 * own; stored strips or tiles are copied without decoding when the output
 * keeps their layout and compression.
 */
#ifndef RASTKIT_TOOL_BAND_COPY_H
#define RASTKIT_TOOL_BAND_COPY_H

#include <rastkit.h>

#include "cli.h"

/* What went wrong in a copy; the messages have been reported. */
struct CopyStatus {
    bool inputFault = false;   // some input data could not be read (zeros in their place)
    bool outputFault = false;  // the output failed: the page is incomplete
};

/* Whether the stored units can be copied as they are (reencode: the user
 * asked for new codec settings). */
bool canCopyRaw(TIFFHandle *in, TIFFHandle *out, bool reencode);
CopyStatus copyRaw(TIFFHandle *in, TIFFHandle *out, Progress &progress);

/* Each decoded strip or tile written again under the same number, for
 * layouts that must not change (subsampled YCbCr). */
CopyStatus copyUnits(TIFFHandle *in, TIFFHandle *out, Progress &progress);

/* Any reorganisation: rows per strip, tiles, planar configuration, codec. */
CopyStatus copyBands(TIFFHandle *in, TIFFHandle *out, Progress &progress);

#endif

/*
 * band_copy.h - the pixels of one page, from an input whose current
 * directory is the page to an output whose current directory has its
 * layout and tags set.  Memory stays O(band) whatever the page size: the
 * input is decoded one strip or one row of tiles (per plane) at a time into
 * a band of full-width rows, and the output is encoded from a band of its
 * own.  (raw_copy.h has the copies that keep the strips or tiles.)
 */
#ifndef RASTKIT_TOOL_BAND_COPY_H
#define RASTKIT_TOOL_BAND_COPY_H

#include <rastkit.h>

#include <functional>

#include "cli.h"

/* What went wrong in a copy; the messages have been reported. */
struct CopyStatus {
    bool inputFault = false;   // some input data could not be read (zeros in their place)
    bool outputFault = false;  // the output failed: the page is incomplete
};

/* Reads the next rows of a sequential input; false when they cannot be read. */
using RowReader = std::function<bool(uint8_t *rows, uint32_t count)>;

/* How the workers of a threaded copy get handles of their own. */
struct BandWorkers {
    unsigned threads = 1;
    std::function<TIFFHandle *()> openInput;   // the input on the page, read as the copy reads it
    std::function<void(TIFFHandle *)> layOut;  // gives an encoder the output's layout and codec
    // Takes what an encoder made for the whole page (JPEG tables) into the output.
    std::function<void(TIFFHandle *encoder, TIFFHandle *out)> adopt;
    // When set, the input's rows come from here (a PNG or JPEG decoder)
    // rather than from its strips or tiles: the next `count` rows, asked for
    // in order, one call at a time, whichever thread asks.  The input handle
    // then only describes the page, and the copy stops at the first failure.
    RowReader readRows;
};

/* Any reorganisation: rows per strip, tiles, planar configuration, codec.
 * With threads, workers decode and encode; the output's units are stored
 * raw in file order, so that the file is the same as with one thread. */
CopyStatus copyBands(TIFFHandle *in, TIFFHandle *out, const BandWorkers &workers);

#endif

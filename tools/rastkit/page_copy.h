/*
 * page_copy.h - copying one page from an open input to an open output:
 * every tag the output can carry (fixed, custom and EXIF), and the pixels,
 * re-laid out and recompressed as asked.
 */
#ifndef RASTKIT_TOOL_PAGE_COPY_H
#define RASTKIT_TOOL_PAGE_COPY_H

#include <rastkit.h>

#include <string>

#include "band_copy.h"

struct CopyOptions {
    int compression = -1;     // -1: keep the input's
    int predictor = 0;        // 0: none given
    int level = -1;           // deflate level 1-9; -1: the codec's default
    int quality = -1;         // JPEG quality 1-100; -1: the codec's default
    uint32_t faxOptions = 0;  // Group3Options for g3
    bool faxOptionsGiven = false;
    uint32_t tileWidth = 0, tileLength = 0;  // 0: strips
    uint32_t rowsPerStrip = 0;               // 0: keep / default
    bool layoutGiven = false;
    int fillOrder = 0;  // 0: keep
    int planar = 0;     // 0: keep
    unsigned threads = 1;
};

/* Parses --compression values such as "lzw:predictor", "g3:2d:fill",
 * "deflate:9:predictor" or "jpeg:90". */
bool parseCompression(const std::string &text, CopyOptions *options, std::string *error);

/* Checks that the options fit the input's current page; the reason on
 * failure, and whether it is an option that does not fit (a usage error). */
bool checkCopy(TIFFHandle *in, const CopyOptions &options, std::string *reason, bool *usage);

/* Copies the input's current page as one new directory of the output.
 * With readRows, the pixels come from there and `in` only describes them. */
CopyStatus copyPage(TIFFHandle *in, TIFFHandle *out, const CopyOptions &options,
                    const RowReader &readRows = nullptr);

#endif

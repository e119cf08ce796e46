/*
 * output_size.h - whether a copy needs BigTIFF: an upper estimate of the
 * bytes a page adds to an output, from the input's stored sizes, and the
 * point past which a classic file could no longer hold them.
 */
#ifndef RASTKIT_TOOL_OUTPUT_SIZE_H
#define RASTKIT_TOOL_OUTPUT_SIZE_H

#include <rastkit.h>

#include <cstdint>

/* The bytes the current page could add: its stored strip or tile bytes
 * when copied as they are, its decoded size when recompressed (a codec
 * may not shrink it), plus room for its directory and tags. */
uint64_t pageOutputBound(TIFFHandle *in, bool recompress);

/* Whether an output of `bytes` could pass what classic TIFF addresses. */
bool needsBigTiff(uint64_t bytes);

#endif

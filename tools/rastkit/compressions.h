/* compressions.h - the compression names of copy --compression (their
 * options after a colon are parsed by the copy). */
#ifndef RASTKIT_TOOL_COMPRESSIONS_H
#define RASTKIT_TOOL_COMPRESSIONS_H

#include <cstddef>

struct Compression {
    const char *name;
    int scheme;
};

extern const Compression kCompressions[];
extern const size_t kCompressionCount;

/* Stands for the compression names in the completion words of an option. */
#define COMPRESSION_WORDS "@compressions"

#endif

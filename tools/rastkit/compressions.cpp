// The compression names the tool knows.
#include "compressions.h"

#include <rastkit.h>

// Ties each compression name to its scheme number; wordsOf() in rastkit-doc lists the names in
// this order for the shell completion.
const Compression kCompressions[] = {
    {"none", COMPRESSION_NONE},
    {"packbits", COMPRESSION_PACKBITS},
    {"lzw", COMPRESSION_LZW},
    {"g3", COMPRESSION_CCITT_FAX3},
    {"g4", COMPRESSION_CCITT_FAX4},
    {"rle", COMPRESSION_CCITT_RLE},
    {"rlew", COMPRESSION_CCITT_RLEW},
    {"orlolog", COMPRESSION_ORLO_LOG},
    {"orlolog24", COMPRESSION_ORLO_LOG24},
    {"deflate", COMPRESSION_DEFLATE},
    {"jpeg", COMPRESSION_JPEG},
    {"zstd", 50000}, /* COMPRESSION_ZSTD of the codec module */
};
// Computed from the table, so a new row needs no change here.
const size_t kCompressionCount = sizeof kCompressions / sizeof kCompressions[0];

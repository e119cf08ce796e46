/*
 * lzw_spans.h - the span decoder of new-style LZW strips (lzw_spans.cpp),
 * which the table-driven decoder (lzw_decode.cpp) tries first on a request
 * that covers a strip or tile from its start.  Private to the LZW codec.
 */
#ifndef RASTKIT_CODECS_LZW_SPANS_H
#define RASTKIT_CODECS_LZW_SPANS_H

#include <cstdint>

struct LzwCodeEntry;

namespace lzw {

/* Bytes of output a span decode keeps a copy of at a time (see
 * LzwSpanScratch); more than the longest string. */
constexpr int32_t kSpanWindow = 8192;
constexpr int32_t kSpanCodes = 5120; /* at least the decoder's table size */
/* Smaller requests are left to the table: the records written at the end
 * cost about one pass over every code a small strip defines, and strips
 * of 12 KiB measured slower through spans, 48 KiB even. */
constexpr int32_t kSpanMinimum = 64 * 1024;

/* The span decoder's own memory, part of the code table's block: each
 * code's string as its first byte's address (in the output, or in a table
 * of the 256 bytes for codes 0-255), its length and its prefix code, and
 * the copy of the caller's bytes that the decoder may write over before it
 * knows whether it succeeds. */
struct LzwSpanScratch {
    const uint8_t *start[kSpanCodes];
    uint16_t length[kSpanCodes];
    uint16_t prefix[kSpanCodes];
    uint8_t saved[kSpanWindow];
};

/* Where a span decode left the stream, for the decoder's state. */
struct LzwSpanEnd {
    uint64_t bitPos; /* after the last code read */
    unsigned width, freeCode, widenCode, lastCode;
};

/* Makes the spans of the one-byte codes. */
void initSpans(LzwSpanScratch *scratch);

/* Decodes the first occ bytes of a new-style strip whose raw bytes are
 * [raw, raw + rawCount) into out.  True when they were all delivered, with
 * the records of `table` (links as in LzwState) that it defined written as
 * the table-driven decoder writes them, and *end set; false, with nothing
 * reported and nothing changed but bytes the table-driven decoder will
 * write again, when the stream does anything unusual (that decoder then
 * decodes the request and reports). */
bool decodeSpans(LzwSpanScratch *scratch, LzwCodeEntry *table, const uint8_t *raw, int32_t rawCount,
                 uint8_t *out, int32_t occ, LzwSpanEnd *end);

}  // namespace lzw

#endif /* RASTKIT_CODECS_LZW_SPANS_H */

/*
 * rastkit_fax.h - public tables and routines of the CCITT fax codec
 * (schemes 2, 3, 4 and 32771).  Included by rastkit.h; also compiles alone.
 *
 * The decode tables are indexed by the next 7, 12 or 13 bits of a code
 * stream with the first bit in the least significant position; each entry
 * tells what the code at the start of those bits is and how many bits it
 * occupies.  The code tables hold the modified Huffman code words with the
 * first bit of a code in the most significant of its `length` bits.
 */
#ifndef RASTKIT_FAX_H
#define RASTKIT_FAX_H

#include "rastkit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of a decode table. */
typedef struct FaxTableEntry {
    unsigned char state; /* FAXSTATE_* */
    unsigned char width; /* bits the code occupies */
    uint32_t param;      /* run length, or the offset of a vertical code */
} FaxTableEntry;

/* What a decode table entry stands for. */
enum {
    FAXSTATE_INVALID = 0,
    FAXSTATE_PASS = 1,
    FAXSTATE_HORIZONTAL = 2,
    FAXSTATE_V0 = 3,
    FAXSTATE_VR = 4,
    FAXSTATE_VL = 5,
    FAXSTATE_EXTENSION = 6,
    FAXSTATE_WHITE_TERM = 7,
    FAXSTATE_BLACK_TERM = 8,
    FAXSTATE_WHITE_MAKEUP = 9,
    FAXSTATE_BLACK_MAKEUP = 10,
    FAXSTATE_MAKEUP = 11,
    FAXSTATE_EOL = 12
};

/* One code word of a run-length code table. */
typedef struct FaxCodeEntry {
    uint16_t length;   /* bits of the code */
    uint16_t code;     /* the code, first bit most significant */
    int16_t runLength; /* the run it codes; -1 EOL, -2 an invalid pattern */
} FaxCodeEntry;

/* Decode tables: the two-dimensional modes (7 bits), white runs (12 bits)
 * and black runs (13 bits). */
RASTKIT_API extern const FaxTableEntry TIFFFaxMainTable[128];
RASTKIT_API extern const FaxTableEntry TIFFFaxWhiteTable[4096];
RASTKIT_API extern const FaxTableEntry TIFFFaxBlackTable[8192];

/* Code tables of the encoder, 109 rows each: terminating codes for runs
 * 0 to 63, make-up codes 64 to 1728, the shared make-up codes 1792 to
 * 2560, EOL and four invalid patterns. */
RASTKIT_API extern const FaxCodeEntry TIFFFaxWhiteCodes[109];
RASTKIT_API extern const FaxCodeEntry TIFFFaxBlackCodes[109];

/* Paints one decoded row: runs alternate white, black, ... (white first)
 * from `runs` up to `end`; may clip runs and store a zero run at `end`. */
typedef void (*FaxFillProc)(unsigned char *buffer, uint32_t *runs, uint32_t *end, uint32_t width);

/* The built-in fill routine (the default FaxFillFunc). */
RASTKIT_API void _TIFFFax3fillruns(unsigned char *buffer, uint32_t *runs, uint32_t *end,
                                   uint32_t width);

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_FAX_H */

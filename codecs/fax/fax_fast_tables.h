/*
 * fax_fast_tables.h - compact private decode tables for the fax decoders'
 * fast rows (this module is expected to remain private).  They hold the
 * same codes as the exported tables of fax_tables.cpp, indexed the same
 * way, but in 4-byte entries that say directly what a fast row does with a
 * code, so the hot loops touch half the cache lines and branch less.
 */
#ifndef RASTKIT_CODECS_FAX_FAST_TABLES_H
#define RASTKIT_CODECS_FAX_FAST_TABLES_H

#include <cstdint>

namespace rk {

/* What a fast row does with a code; anything `Other` hands the row to the
 * full decoder (EOL, extension, invalid codes). */
enum FaxFastKind : uint8_t {
    kFaxVertical,
    kFaxHorizontal,
    kFaxPass,
    kFaxTerm,
    kFaxMakeup,
    kFaxLong, /* a short table's entry: the code is longer, see the full table */
    kFaxOther
};

struct FaxModeCode {
    uint8_t width;
    uint8_t kind;  /* kFaxVertical, kFaxHorizontal, kFaxPass or kFaxOther */
    int8_t offset; /* vertical: a1 - b1 */
    int8_t step;   /* vertical: reference runs b1 moves after the code (1, or -1 after VL) */
};

struct FaxRunCode {
    uint16_t run;
    uint8_t width;
    uint8_t kind; /* kFaxTerm, kFaxMakeup (either colour's or the extended set) or kFaxOther */
};

/* A white terminating code followed by a black one, both within the next
 * kFaxPairBits bits: the two runs of a one-dimensional row's commonest
 * step, found by one lookup.  width 0: the bits start no such pair. */
struct FaxPairCode {
    uint8_t white;
    uint8_t black;
    uint8_t width; /* of both codes */
    uint8_t unused;
};

constexpr unsigned kFaxPairBits = 12;

/* The run tables come in two levels: the next 9 bits resolve the common
 * short codes from 2 KB that stay in the L1 cache; longer codes (kFaxLong)
 * are looked up again on the full 12 or 13 bits. */
constexpr unsigned kFaxShortBits = 9;

struct FaxFastTables {
    FaxModeCode mode[128];
    FaxRunCode whiteShort[1u << kFaxShortBits];
    FaxRunCode blackShort[1u << kFaxShortBits];
    FaxRunCode white[4096];
    FaxRunCode black[8192];
    FaxPairCode whiteBlack[1u << kFaxPairBits];
};

/* Indexed as the exported tables are, the stream's next bit lowest (for a
 * least-significant-bit-first reader), and the same entries indexed the
 * next bit highest (for a most-significant-bit-first reader, which reads
 * data stored most significant bit first without reversing it). */
extern const FaxFastTables kFaxFast;
extern const FaxFastTables kFaxFastMsb;

}  // namespace rk

#endif /* RASTKIT_CODECS_FAX_FAST_TABLES_H */

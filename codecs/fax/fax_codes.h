/*
 * fax_codes.h - the ITU-T T.4 modified Huffman code words, written once as
 * bit strings (first bit on the left), and the small tools that turn them
 * into constant tables at compile time.
 *
 * RK_FAX_WHITE_CODES / RK_FAX_BLACK_CODES list the 109 rows of
 * TIFFFaxWhiteCodes / TIFFFaxBlackCodes in order: terminating codes 0..63,
 * the colour's make-up codes 64..1728, the shared extended make-up codes
 * 1792..2560, the EOL and four invalid patterns.  The exported code tables
 * (fax_codes.cpp) and the decode tables (fax_tables.cpp) both expand these
 * lists, so the encoder and decoder cannot disagree about a code word.
 */
#ifndef RASTKIT_CODECS_FAX_CODES_H
#define RASTKIT_CODECS_FAX_CODES_H

#include "rastkit.h"

namespace rk {

/* A code row from its bit string: "000111" is 6 bits of value 7. */
constexpr FaxCodeEntry faxCode(const char *bits, int run)
{
    // Both counters are initialized because a constexpr function needs that before C++20, and both
    // start from zero so that an empty string would give length 0 and code 0. Sixteen bits are
    // enough for the code: the longest strings in the lists below have 13 digits, and a string of
    // more than 16 would lose its first bits in the cast.
    uint16_t length = 0, code = 0;
    // Each digit shifts the value left and enters at the bottom: "000111" goes 0, 0, 0, 1, 3, 7
    // with length 6. Leading zeros survive only in the length, so "0111" (white 2), "00111" (white
    // 10) and "000111" (white 1) all have value 7 and differ only there; length and code must be
    // used together. Any character other than '1' counts as a 0 bit, so a mistyped digit is not
    // noticed here.
    for (; bits[length] != '\0'; length++)
        code = uint16_t((code << 1) | (bits[length] == '1'));
    // The values are positional and must follow the field order of FaxCodeEntry. The cast is
    // needed because braces refuse to narrow an int that is not a constant expression; the runs
    // listed, -2 to 2560, fit in 16 bits.
    return FaxCodeEntry{length, code, int16_t(run)};
}

/* Rows of the code tables. */
constexpr int kFaxMakeupRow0 = 63;   /* row 63 + k codes 64 * k */
// 64 terminating rows and 27 make-up rows (64 to 1728) come first: 64 + 27 = 91. The rule of row
// 63 + k still holds here, since 1792 = 64 * 28 and 63 + 28 = 91.
constexpr int kFaxExtendedRow0 = 91; /* first extended make-up code, 1792 */
// Last make-up row: 2560 = 64 * 40 and 63 + 40 = 103, so the extended codes fill 13 rows, 91 to
// 103.
constexpr int kFaxMakeup2560Row = 103;
// 64 + 27 + 13 + 5 rows. It sizes the arrays in fax_codes.cpp: a list with more rows does not
// compile, but one with fewer leaves zeroed rows at the end without an error.
constexpr int kFaxCodeRows = 109;

}  // namespace rk

// clang-format off
#define RK_FAX_EXTENDED_CODES(X)                                                              \
    X("00000001000", 1792) X("00000001100", 1856) X("00000001101", 1920)                     \
    X("000000010010", 1984) X("000000010011", 2048) X("000000010100", 2112)                  \
    X("000000010101", 2176) X("000000010110", 2240) X("000000010111", 2304)                  \
    X("000000011100", 2368) X("000000011101", 2432) X("000000011110", 2496)                  \
    X("000000011111", 2560)

// Negative runs mark rows that are not run lengths: -1 the EOL, -2 the invalid patterns. Three of
// the invalid patterns have the EOL's value, 1, and are told from it only by their lengths of 9,
// 10 and 11 bits against 12. All five start with at least eight zeros, while no run code has more
// than seven, so none of them can be taken for the start of a run.
#define RK_FAX_TRAILER_CODES(X)                                                               \
    X("000000000001", -1) X("000000001", -2) X("0000000001", -2) X("00000000001", -2)        \
    X("000000000000", -2)

// Order matters, because a row's position is its index: run k below 64 sits in row k. A run ends
// with a terminating code even when that adds nothing: 200 is 192 + 8, "010111" "10011", and 64 is
// "11011" followed by the code of 0, "00110101". No word may be the beginning of another of the
// same colour, or one lookup could not tell them apart. The longest word here has 12 bits, the
// width decodeRun peeks for white.
#define RK_FAX_WHITE_CODES(X)                                                                 \
    X("00110101", 0) X("000111", 1) X("0111", 2) X("1000", 3) X("1011", 4) X("1100", 5)      \
    X("1110", 6) X("1111", 7) X("10011", 8) X("10100", 9) X("00111", 10) X("01000", 11)      \
    X("001000", 12) X("000011", 13) X("110100", 14) X("110101", 15) X("101010", 16)          \
    X("101011", 17) X("0100111", 18) X("0001100", 19) X("0001000", 20) X("0010111", 21)      \
    X("0000011", 22) X("0000100", 23) X("0101000", 24) X("0101011", 25) X("0010011", 26)     \
    X("0100100", 27) X("0011000", 28) X("00000010", 29) X("00000011", 30)                    \
    X("00011010", 31) X("00011011", 32) X("00010010", 33) X("00010011", 34)                  \
    X("00010100", 35) X("00010101", 36) X("00010110", 37) X("00010111", 38)                  \
    X("00101000", 39) X("00101001", 40) X("00101010", 41) X("00101011", 42)                  \
    X("00101100", 43) X("00101101", 44) X("00000100", 45) X("00000101", 46)                  \
    X("00001010", 47) X("00001011", 48) X("01010010", 49) X("01010011", 50)                  \
    X("01010100", 51) X("01010101", 52) X("00100100", 53) X("00100101", 54)                  \
    X("01011000", 55) X("01011001", 56) X("01011010", 57) X("01011011", 58)                  \
    X("01001010", 59) X("01001011", 60) X("00110010", 61) X("00110011", 62)                  \
    X("00110100", 63)                                                                         \
    X("11011", 64) X("10010", 128) X("010111", 192) X("0110111", 256) X("00110110", 320)     \
    X("00110111", 384) X("01100100", 448) X("01100101", 512) X("01101000", 576)              \
    X("01100111", 640) X("011001100", 704) X("011001101", 768) X("011010010", 832)           \
    X("011010011", 896) X("011010100", 960) X("011010101", 1024) X("011010110", 1088)        \
    X("011010111", 1152) X("011011000", 1216) X("011011001", 1280) X("011011010", 1344)      \
    X("011011011", 1408) X("010011000", 1472) X("010011001", 1536) X("010011010", 1600)      \
    X("011000", 1664) X("010011011", 1728)                                                    \
    RK_FAX_EXTENDED_CODES(X) RK_FAX_TRAILER_CODES(X)

// Same row order as the white list, but words are only unique within a colour: "11" is a whole
// black run of 2 and also begins the white "1100". The decoder must therefore know the colour
// before each lookup. The colour's own make-up codes reach 13 bits, hence the wider peek for black
// in decodeRun.
#define RK_FAX_BLACK_CODES(X)                                                                 \
    X("0000110111", 0) X("010", 1) X("11", 2) X("10", 3) X("011", 4) X("0011", 5)            \
    X("0010", 6) X("00011", 7) X("000101", 8) X("000100", 9) X("0000100", 10)                \
    X("0000101", 11) X("0000111", 12) X("00000100", 13) X("00000111", 14)                    \
    X("000011000", 15) X("0000010111", 16) X("0000011000", 17) X("0000001000", 18)           \
    X("00001100111", 19) X("00001101000", 20) X("00001101100", 21) X("00000110111", 22)      \
    X("00000101000", 23) X("00000010111", 24) X("00000011000", 25) X("000011001010", 26)     \
    X("000011001011", 27) X("000011001100", 28) X("000011001101", 29)                        \
    X("000001101000", 30) X("000001101001", 31) X("000001101010", 32)                        \
    X("000001101011", 33) X("000011010010", 34) X("000011010011", 35)                        \
    X("000011010100", 36) X("000011010101", 37) X("000011010110", 38)                        \
    X("000011010111", 39) X("000001101100", 40) X("000001101101", 41)                        \
    X("000011011010", 42) X("000011011011", 43) X("000001010100", 44)                        \
    X("000001010101", 45) X("000001010110", 46) X("000001010111", 47)                        \
    X("000001100100", 48) X("000001100101", 49) X("000001010010", 50)                        \
    X("000001010011", 51) X("000000100100", 52) X("000000110111", 53)                        \
    X("000000111000", 54) X("000000100111", 55) X("000000101000", 56)                        \
    X("000001011000", 57) X("000001011001", 58) X("000000101011", 59)                        \
    X("000000101100", 60) X("000001011010", 61) X("000001100110", 62)                        \
    X("000001100111", 63)                                                                     \
    X("0000001111", 64) X("000011001000", 128) X("000011001001", 192)                        \
    X("000001011011", 256) X("000000110011", 320) X("000000110100", 384)                     \
    X("000000110101", 448) X("0000001101100", 512) X("0000001101101", 576)                   \
    X("0000001001010", 640) X("0000001001011", 704) X("0000001001100", 768)                  \
    X("0000001001101", 832) X("0000001110010", 896) X("0000001110011", 960)                  \
    X("0000001110100", 1024) X("0000001110101", 1088) X("0000001110110", 1152)               \
    X("0000001110111", 1216) X("0000001010010", 1280) X("0000001010011", 1344)               \
    X("0000001010100", 1408) X("0000001010101", 1472) X("0000001011010", 1536)               \
    X("0000001011011", 1600) X("0000001100100", 1664) X("0000001100101", 1728)               \
    RK_FAX_EXTENDED_CODES(X) RK_FAX_TRAILER_CODES(X)

/* Expands to one code row of a braced initializer. */
#define RK_FAX_CODE_ROW(bits, run) rk::faxCode(bits, run),

/* Repeat f(t, i) for i = base .. base + 16^k - 1: initializers of large
 * constant C arrays whose entries are computed by a constexpr table. */
#define RK_REPEAT1(f, t, i) f(t, i)
// No separators are put between the copies, so f must supply its own comma. The index arrives as
// an unevaluated expression such as ((0) + 64) + 3, so f should parenthesize it. Each size has its
// own macro because the preprocessor does not expand a macro again inside its own expansion.
#define RK_REPEAT16(f, t, i)                                                                  \
    RK_REPEAT1(f, t, (i) + 0) RK_REPEAT1(f, t, (i) + 1) RK_REPEAT1(f, t, (i) + 2)            \
    RK_REPEAT1(f, t, (i) + 3) RK_REPEAT1(f, t, (i) + 4) RK_REPEAT1(f, t, (i) + 5)            \
    RK_REPEAT1(f, t, (i) + 6) RK_REPEAT1(f, t, (i) + 7) RK_REPEAT1(f, t, (i) + 8)            \
    RK_REPEAT1(f, t, (i) + 9) RK_REPEAT1(f, t, (i) + 10) RK_REPEAT1(f, t, (i) + 11)          \
    RK_REPEAT1(f, t, (i) + 12) RK_REPEAT1(f, t, (i) + 13) RK_REPEAT1(f, t, (i) + 14)         \
    RK_REPEAT1(f, t, (i) + 15)
// Sixteen blocks with bases 16 apart: from base 0 the fifth covers 64 to 79 and the last 240 to
// 255. The bases must stay in ascending order, since the entries of an initializer are placed by
// position.
#define RK_REPEAT256(f, t, i)                                                                 \
    RK_REPEAT16(f, t, (i) + 0) RK_REPEAT16(f, t, (i) + 16) RK_REPEAT16(f, t, (i) + 32)       \
    RK_REPEAT16(f, t, (i) + 48) RK_REPEAT16(f, t, (i) + 64) RK_REPEAT16(f, t, (i) + 80)      \
    RK_REPEAT16(f, t, (i) + 96) RK_REPEAT16(f, t, (i) + 112) RK_REPEAT16(f, t, (i) + 128)    \
    RK_REPEAT16(f, t, (i) + 144) RK_REPEAT16(f, t, (i) + 160) RK_REPEAT16(f, t, (i) + 176)   \
    RK_REPEAT16(f, t, (i) + 192) RK_REPEAT16(f, t, (i) + 208) RK_REPEAT16(f, t, (i) + 224)   \
    RK_REPEAT16(f, t, (i) + 240)
// From base 0 the last block starts at 3840 and ends at 4095, which covers every 12-bit index. A
// 13-bit index has 8192 values and takes two expansions, with bases 0 and 4096.
#define RK_REPEAT4096(f, t, i)                                                                \
    RK_REPEAT256(f, t, (i) + 0) RK_REPEAT256(f, t, (i) + 256) RK_REPEAT256(f, t, (i) + 512)  \
    RK_REPEAT256(f, t, (i) + 768) RK_REPEAT256(f, t, (i) + 1024)                             \
    RK_REPEAT256(f, t, (i) + 1280) RK_REPEAT256(f, t, (i) + 1536)                            \
    RK_REPEAT256(f, t, (i) + 1792) RK_REPEAT256(f, t, (i) + 2048)                            \
    RK_REPEAT256(f, t, (i) + 2304) RK_REPEAT256(f, t, (i) + 2560)                            \
    RK_REPEAT256(f, t, (i) + 2816) RK_REPEAT256(f, t, (i) + 3072)                            \
    RK_REPEAT256(f, t, (i) + 3328) RK_REPEAT256(f, t, (i) + 3584)                            \
    RK_REPEAT256(f, t, (i) + 3840)
// clang-format on

#endif /* RASTKIT_CODECS_FAX_CODES_H */

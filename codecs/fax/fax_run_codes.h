/*
 * fax_run_codes.h - the encoder's run codes, private to the fax encoder
 * and its tests: for each colour and every run of 0 to 2623 pixels, the
 * run's make-up code (when the run is 64 or more) and its terminating code
 * joined into one code word of at most 25 bits, built at compile time from
 * the code lists of fax_codes.h.  A run is then one table load and one put.
 *
 * Longer runs first take make-up 2560 codes until fewer than 2624 pixels
 * are left, then the joined code of the rest.
 */
#ifndef RASTKIT_CODECS_FAX_RUN_CODES_H
#define RASTKIT_CODECS_FAX_RUN_CODES_H

#include "codecs/fax/fax_codes.h"

namespace rk {

/* Runs below this have a joined code. */
constexpr uint32_t kFaxJoinedRuns = 2624;

enum FaxColour { kFaxWhite = 0, kFaxBlack = 1 };

/* A code word packed with its length: code << 5 | length. */
constexpr uint32_t faxPackedCode(uint32_t code, uint32_t length) { return code << 5 | length; }
constexpr uint32_t faxCodeBits(uint32_t packed) { return packed >> 5; }
constexpr int faxCodeLength(uint32_t packed) { return int(packed & 31); }

struct FaxRunCodes {
    uint32_t packed[2][kFaxJoinedRuns]; /* [colour][run] */
};

constexpr FaxCodeEntry kFaxWhiteRows[kFaxCodeRows] = {RK_FAX_WHITE_CODES(RK_FAX_CODE_ROW)};
constexpr FaxCodeEntry kFaxBlackRows[kFaxCodeRows] = {RK_FAX_BLACK_CODES(RK_FAX_CODE_ROW)};

/* Make-up row run / 64 (none below 64), then terminating row run % 64. */
constexpr uint32_t faxJoinRunCode(const FaxCodeEntry *rows, uint32_t run)
{
    const FaxCodeEntry &term = rows[run % 64];
    if (run < 64)
        return faxPackedCode(term.code, term.length);
    const FaxCodeEntry &makeup = rows[uint32_t(kFaxMakeupRow0) + run / 64];
    return faxPackedCode(uint32_t(makeup.code) << term.length | term.code,
                         uint32_t(makeup.length) + term.length);
}

constexpr FaxRunCodes makeFaxRunCodes()
{
    FaxRunCodes t{};
    for (uint32_t run = 0; run < kFaxJoinedRuns; run++) {
        t.packed[kFaxWhite][run] = faxJoinRunCode(kFaxWhiteRows, run);
        t.packed[kFaxBlack][run] = faxJoinRunCode(kFaxBlackRows, run);
    }
    return t;
}

inline constexpr FaxRunCodes kFaxRunCodes = makeFaxRunCodes();

}  // namespace rk

#endif /* RASTKIT_CODECS_FAX_RUN_CODES_H */

/*
 * fax_codes.cpp - the exported modified Huffman code tables used by the fax
 * encoder: TIFFFaxWhiteCodes and TIFFFaxBlackCodes, 109 rows each, expanded
 * from the code lists of fax_codes.h (row k < 64 codes a run of k, rows 64..90
 * the colour's make-up codes, 91..103 the extended make-up codes, 104 the EOL,
 * 105..108 invalid patterns).
 */
#include "codecs/fax/fax_codes.h"

extern "C" {

const FaxCodeEntry TIFFFaxWhiteCodes[rk::kFaxCodeRows] = {RK_FAX_WHITE_CODES(RK_FAX_CODE_ROW)};
const FaxCodeEntry TIFFFaxBlackCodes[rk::kFaxCodeRows] = {RK_FAX_BLACK_CODES(RK_FAX_CODE_ROW)};

}  // extern "C"

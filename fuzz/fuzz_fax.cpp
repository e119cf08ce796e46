// fuzz_fax.cpp - libFuzzer target for one fax scheme, built once per
// scheme with FAX_SCHEME defined (2, 3, 4 or 32771).  The first option
// byte is Group3Options or Group4Options, the second the FaxMode
// pseudo-tag; see decoder_harness.h for the rest of the input.
#include "decoder_harness.h"

#ifndef FAX_SCHEME
#error "FAX_SCHEME must name the compression scheme"
#endif

namespace {

void addTags(rkfuzz::TiffBuilder &b, uint8_t option1, uint8_t)
{
    if (FAX_SCHEME == COMPRESSION_CCITT_FAX3)
        b.longTag(TAG_GROUP3_OPTIONS, {option1 & 7u});
    if (FAX_SCHEME == COMPRESSION_CCITT_FAX4)
        b.longTag(TAG_GROUP4_OPTIONS, {option1 & 2u});
}

int afterOpen(TIFFHandle *h, uint8_t, uint8_t option2)
{
    // Values above 15 keep the scheme's own default mode.
    if (option2 < 16)
        TIFFSetField(h, TAG_FAX_MODE, int(option2));
    return 1;
}

const rkfuzz::DecoderSetup kSetup{
    FAX_SCHEME, {1, 1, 1, 1, 1, 1, 1, 2}, 1, PHOTOMETRIC_MIN_IS_WHITE, 4096, addTags, afterOpen};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return rkfuzz::runDecoder(kSetup, data, size);
}

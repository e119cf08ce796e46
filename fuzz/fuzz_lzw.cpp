// fuzz_lzw.cpp - libFuzzer target for the LZW decoder with its predictor:
// the first option byte picks Predictor 1, 2 or 3 (3 with floating-point
// samples); see decoder_harness.h for the rest of the input.
#include "decoder_harness.h"

namespace {

void addTags(rkfuzz::TiffBuilder &b, uint8_t option1, uint8_t)
{
    uint16_t predictor = uint16_t(1 + option1 % 3);
    b.shortTag(TAG_PREDICTOR, {predictor});
    if (predictor == PREDICTOR_FLOATING_POINT)
        b.shortTag(TAG_SAMPLE_FORMAT, {SAMPLE_FORMAT_IEEEFP});
}

const rkfuzz::DecoderSetup kSetup{
    COMPRESSION_LZW, {8, 16, 32, 64, 1, 4, 24}, 4, PHOTOMETRIC_MIN_IS_BLACK, 1024, addTags,
    nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return rkfuzz::runDecoder(kSetup, data, size);
}

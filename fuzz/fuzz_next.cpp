// fuzz_next.cpp - libFuzzer target for the NeXT decoder (2-bit grey; other
// depths reach the decoder too); see decoder_harness.h for the input.
#include "decoder_harness.h"

namespace {

const rkfuzz::DecoderSetup kSetup{
    COMPRESSION_NEXT, {2, 2, 2, 1, 4, 8}, 2, PHOTOMETRIC_MIN_IS_WHITE, 2048, nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return rkfuzz::runDecoder(kSetup, data, size);
}

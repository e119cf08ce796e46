// fuzz_thunderscan.cpp - libFuzzer target for the ThunderScan decoder
// (4-bit grey; other depths reach the decoder too); see decoder_harness.h.
#include "decoder_harness.h"

namespace {

const rkfuzz::DecoderSetup kSetup{
    COMPRESSION_THUNDERSCAN, {4, 4, 4, 2, 8}, 2, PHOTOMETRIC_MIN_IS_BLACK, 2048, nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return rkfuzz::runDecoder(kSetup, data, size);
}

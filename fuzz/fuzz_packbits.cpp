// fuzz_packbits.cpp - libFuzzer target for the PackBits decoder; see
// decoder_harness.h for the layout of an input.
#include "decoder_harness.h"

namespace {

const rkfuzz::DecoderSetup kSetup{
    COMPRESSION_PACKBITS, {8, 1, 4, 16, 32}, 4, PHOTOMETRIC_MIN_IS_BLACK, 1024, nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return rkfuzz::runDecoder(kSetup, data, size);
}

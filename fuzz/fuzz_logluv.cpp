// fuzz_logluv.cpp - libFuzzer target for the OrloLog and OrloLog24
// decoders.  First option byte: bit 0 picks the scheme, bit 1 LogLuv over
// LogL, bits 2-3 the SampleFormat; second: the OrloLogDataFmt pseudo-tag
// (0-3) or, for 4 and above, the format the codec guesses from the file.
#include "decoder_harness.h"

namespace {

void addTags(rkfuzz::TiffBuilder &b, uint8_t option1, uint8_t)
{
    b.shortTag(TAG_PHOTOMETRIC_INTERPRETATION,
               {uint16_t(option1 & 2 ? PHOTOMETRIC_LOGLUV : PHOTOMETRIC_LOGL)});
    b.shortTag(TAG_SAMPLE_FORMAT, {uint16_t(1 + ((option1 >> 2) & 3))});
}

int afterOpen(TIFFHandle *h, uint8_t, uint8_t option2)
{
    if (option2 % 5 < 4)
        TIFFSetField(h, TAG_ORLO_LOG_DATA_FMT, int(option2 % 5));
    return 1;
}

rkfuzz::DecoderSetup makeSetup(uint16_t scheme)
{
    return {scheme, {16, 32, 8, 16}, 4, 0xFFFF, 512, addTags, afterOpen};
}

const rkfuzz::DecoderSetup kLog = makeSetup(COMPRESSION_ORLO_LOG);
const rkfuzz::DecoderSetup kLog24 = makeSetup(COMPRESSION_ORLO_LOG24);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool log24 = size > 6 && (data[6] & 1);
    return rkfuzz::runDecoder(log24 ? kLog24 : kLog, data, size);
}

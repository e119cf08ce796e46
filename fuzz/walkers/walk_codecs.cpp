// The per-codec walkers: each describes the directory its decoder needs
// and runs an input through decoder_harness.h.
//
// LZW: option 1 picks Predictor 1, 2 or 3 (3 with floating-point samples).
// OrloLog: option 1 bit 0 picks OrloLog24, bit 1 LogLuv over LogL, bits 2-3
// the SampleFormat; option 2 is the OrloLogDataFmt pseudo-tag (0-3) or, for
// 4 and above, the format the codec guesses from the file.
// Fax: option 1 is Group3Options or Group4Options, option 2 the FaxMode
// pseudo-tag (above 15: the scheme's own default mode).
#include "decoder_harness.h"
#include "walkers.h"

namespace rkfuzz {
namespace {

void lzwTags(TiffBuilder &b, uint8_t option1, uint8_t)
{
    uint16_t predictor = uint16_t(1 + option1 % 3);
    b.shorts(TAG_PREDICTOR, {predictor});
    if (predictor == PREDICTOR_FLOATING_POINT)
        b.shorts(TAG_SAMPLE_FORMAT, {SAMPLE_FORMAT_IEEEFP});
}

void logLuvTags(TiffBuilder &b, uint8_t option1, uint8_t)
{
    b.shorts(TAG_PHOTOMETRIC_INTERPRETATION,
             {uint16_t(option1 & 2 ? PHOTOMETRIC_LOGLUV : PHOTOMETRIC_LOGL)});
    b.shorts(TAG_SAMPLE_FORMAT, {uint16_t(1 + ((option1 >> 2) & 3))});
}

int logLuvFormat(TIFFHandle *h, uint8_t, uint8_t option2)
{
    if (option2 % 5 < 4)
        TIFFSetField(h, TAG_ORLO_LOG_DATA_FMT, int(option2 % 5));
    return 1;
}

void faxTags(TiffBuilder &b, uint8_t option1, uint8_t)
{
    // The scheme is the directory's Compression, already added.
    b.longs(TAG_GROUP3_OPTIONS, {option1 & 7u});
}

void fax4Tags(TiffBuilder &b, uint8_t option1, uint8_t)
{
    b.longs(TAG_GROUP4_OPTIONS, {option1 & 2u});
}

int faxMode(TIFFHandle *h, uint8_t, uint8_t option2)
{
    if (option2 < 16)
        TIFFSetField(h, TAG_FAX_MODE, int(option2));
    return 1;
}

DecoderSetup faxSetup(uint16_t scheme, void (*addTags)(TiffBuilder &, uint8_t, uint8_t))
{
    return {scheme, {1, 1, 1, 1, 1, 1, 1, 2}, 1, PHOTOMETRIC_MIN_IS_WHITE, 4096, addTags, faxMode};
}

DecoderSetup logLuvSetup(uint16_t scheme)
{
    return {scheme, {16, 32, 8, 16}, 4, 0xFFFF, 512, logLuvTags, logLuvFormat};
}

const DecoderSetup kLzw{
    COMPRESSION_LZW, {8, 16, 32, 64, 1, 4, 24}, 4, PHOTOMETRIC_MIN_IS_BLACK, 1024, lzwTags,
    nullptr};
const DecoderSetup kPackBits{
    COMPRESSION_PACKBITS, {8, 1, 4, 16, 32}, 4, PHOTOMETRIC_MIN_IS_BLACK, 1024, nullptr, nullptr};
// NeXT is 2-bit grey and ThunderScan 4-bit grey; other depths reach the decoders too.
const DecoderSetup kNeXT{
    COMPRESSION_NEXT, {2, 2, 2, 1, 4, 8}, 2, PHOTOMETRIC_MIN_IS_WHITE, 2048, nullptr, nullptr};
const DecoderSetup kThunderScan{
    COMPRESSION_THUNDERSCAN, {4, 4, 4, 2, 8}, 2, PHOTOMETRIC_MIN_IS_BLACK, 2048, nullptr, nullptr};
const DecoderSetup kLog = logLuvSetup(COMPRESSION_ORLO_LOG);
const DecoderSetup kLog24 = logLuvSetup(COMPRESSION_ORLO_LOG24);
const DecoderSetup kFaxRle = faxSetup(COMPRESSION_CCITT_RLE, nullptr);
const DecoderSetup kFaxRleW = faxSetup(COMPRESSION_CCITT_RLEW, nullptr);
const DecoderSetup kFaxG3 = faxSetup(COMPRESSION_CCITT_FAX3, faxTags);
const DecoderSetup kFaxG4 = faxSetup(COMPRESSION_CCITT_FAX4, fax4Tags);

}  // namespace

int walkLzw(const uint8_t *data, size_t size) { return runDecoder(kLzw, data, size); }
int walkPackBits(const uint8_t *data, size_t size) { return runDecoder(kPackBits, data, size); }
int walkNeXT(const uint8_t *data, size_t size) { return runDecoder(kNeXT, data, size); }
int walkThunderScan(const uint8_t *data, size_t size)
{
    return runDecoder(kThunderScan, data, size);
}
int walkLogLuv(const uint8_t *data, size_t size)
{
    bool log24 = size > 6 && (data[6] & 1);
    return runDecoder(log24 ? kLog24 : kLog, data, size);
}
int walkFaxRle(const uint8_t *data, size_t size) { return runDecoder(kFaxRle, data, size); }
int walkFaxRleW(const uint8_t *data, size_t size) { return runDecoder(kFaxRleW, data, size); }
int walkFaxG3(const uint8_t *data, size_t size) { return runDecoder(kFaxG3, data, size); }
int walkFaxG4(const uint8_t *data, size_t size) { return runDecoder(kFaxG4, data, size); }

}  // namespace rkfuzz

// The size estimate behind copy's and split's automatic choice of BigTIFF.
#include "output_size.h"

namespace {

// Directory, tag values and strip arrays of a page, generously.
constexpr uint64_t kPageMargin = 1 << 20;

uint64_t storedBytes(TIFFHandle *in)
{
    const uint64_t *counts = nullptr;
    uint64_t sum = 0;
    for (uint32_t i = 0, n = TIFFGetStripByteCounts64(in, &counts); counts && i < n; i++)
        sum = counts[i] > UINT64_MAX - sum ? UINT64_MAX : sum + counts[i];
    return sum;
}

uint64_t decodedBytes(TIFFHandle *in)
{
    uint32_t height = 0;
    TIFFGetFieldDefaulted(in, TAG_IMAGE_LENGTH, &height);
    int32_t row = TIFFScanlineSize(in);
    uint16_t planar = PLANAR_CONFIGURATION_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(in, TAG_PLANAR_CONFIGURATION, &planar);
    TIFFGetFieldDefaulted(in, TAG_SAMPLES_PER_PIXEL, &samples);
    // A separate plane's scanline holds one sample; 32 x 32 x 16 bits cannot wrap.
    uint64_t planes = planar == PLANAR_CONFIGURATION_SEPARATE ? samples : 1;
    return uint64_t(row > 0 ? row : 0) * height * planes;
}

}  // namespace

uint64_t pageOutputBound(TIFFHandle *in, bool recompress)
{
    uint64_t bytes = recompress ? decodedBytes(in) : 0;
    uint64_t stored = storedBytes(in);
    bytes = bytes > stored ? bytes : stored;
    return bytes > UINT64_MAX - kPageMargin ? UINT64_MAX : bytes + kPageMargin;
}

bool needsBigTiff(uint64_t bytes) { return bytes > UINT32_MAX; }

// walk_read.cpp - the walker of fuzz_read: the input is a whole TIFF file.  Every
// directory of the main chain, of its SubIFD chains and its EXIF directory
// is read and printed; each image directory is decoded raw, by strip or
// tile and by scanline, and rendered to RGBA when its raster is at most
// 16 Mpixel.  The last byte of the input picks the open mode, so that both
// the mapped and the read path, with and without strip chopping, are used;
// BigTIFF inputs (and classic ones whose last byte has bit 2 set) are
// opened through the 64-bit procedures.
#include <vector>

#include "support/mem_stream.h"
#include "walk_support.h"
#include "walkers.h"

namespace rkfuzz {
namespace {

constexpr int kMaxDirectories = 32;
constexpr size_t kMaxOffsets = 64;
constexpr uint64_t kMaxRasterPixels = 16u << 20;

struct Walk {
    Budget budget;
    std::vector<uint64_t> subDirs;
    std::vector<uint64_t> exifDirs;
    int directories = 0;
};

void visit(TIFFHandle *h, Walk &walk)
{
    printDirectory(h);
    const uint64_t *offsets = nullptr;
    const uint32_t count = TIFFGetSubIFDs64(h, &offsets);
    walk.subDirs.insert(walk.subDirs.end(), offsets, offsets + count);
    uint64_t exif = 0;
    if (TIFFGetIFDOffset64(h, TAG_EXIF_IFD_OFFSET, &exif))
        walk.exifDirs.push_back(exif);
    readAllData(h, walk.budget, true);
    renderRGBA(h, kMaxRasterPixels);
}

// Visits the current directory and the rest of its chain, until `limit`
// directories have been visited in all.
void walkChain(TIFFHandle *h, Walk &walk, int limit)
{
    do {
        visit(h, walk);
    } while (++walk.directories < limit && TIFFReadDirectory(h));
}

}  // namespace

int walkRead(const uint8_t *data, size_t size)
{
    quietMessages();
    if (size > (16u << 20))
        return 0;
    static const char *const modes[] = {"r", "rm", "rc", "rmc"};
    MemStream file(data, size);
    const char *mode = size > 0 ? modes[data[size - 1] & 3] : "r";
    // BigTIFF files, and some classic ones, go through the 64-bit open.
    const bool big =
        (size >= 4 && (data[2] == 43 || data[3] == 43)) || (size > 0 && (data[size - 1] & 4) != 0);
    TIFFHandle *h = big ? file.openBig(mode, "fuzz.tif") : file.open(mode, "fuzz.tif");
    if (h == nullptr)
        return 0;

    // Counting walks the whole chain, loops included, without reading it.
    TIFFNumberOfDirectories(h);
    Walk walk;
    walkChain(h, walk, kMaxDirectories);
    for (size_t i = 0; i < walk.subDirs.size() && i < kMaxOffsets; i++) {
        if (walk.directories >= 2 * kMaxDirectories)
            break;
        if (TIFFSetSubDirectory64(h, walk.subDirs[i]))
            walkChain(h, walk, 2 * kMaxDirectories);
    }
    for (size_t i = 0; i < walk.exifDirs.size() && i < kMaxOffsets; i++) {
        if (TIFFReadEXIFDirectory64(h, walk.exifDirs[i]))
            printDirectory(h);
    }
    TIFFClose(h);
    return 0;
}

}  // namespace rkfuzz

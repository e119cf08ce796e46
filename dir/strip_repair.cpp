/*
 * strip_repair.cpp - the strip-table repairs of directory reading: byte
 * counts that are missing, bogus or inconsistent are estimated from the
 * image geometry or the file size, and one large uncompressed strip may be
 * presented as strips of about 8 KB so that readers need less memory.
 *
 * Every size taken from the file is combined in 64 bits and clamped, so a
 * count or offset beyond the end of the file never wraps around.
 */
#include "dir/dir_fetch.h"
#include "core/file_io.h"
#include "core/report.h"

namespace {

constexpr char kModule[] = "TIFFReadDirectory";
constexpr uint32_t kStripTarget = 8192; /* bytes per chopped strip, roughly */

uint64_t remainder(uint64_t whole, uint64_t part) { return whole > part ? whole - part : 0; }

/* Bytes the directory itself takes in the file, with its out-of-line values. */
bool directorySpace(TIFFHandle *handle, const DirEntry *entries, uint16_t n, uint64_t *space)
{
    /* the header, the entry count and the link around the entries */
    const uint64_t frame =
        (handle->bigTiff ? 16 : 8) + rk::dirCountBytes(handle) + rk::dirLinkBytes(handle);
    *space = frame + uint64_t(rk::dirEntryBytes(handle)) * n;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t width = entryWidth(&entries[i]);
        if (width == 0)
            return RK_FAIL(handle, "EstimateStripByteCounts",
                           "Cannot determine size of unknown tag type %d", int(entries[i].type));
        const uint64_t bytes = uint64_t(width) * entries[i].fileCount;
        if (bytes > entryFieldBytes(&entries[i]))
            *space += bytes;
    }
    return true;
}

/* Compressed data: everything in the file that is not the directory. */
bool estimateFromFileSize(TIFFHandle *handle, const DirEntry *entries, uint16_t n, uint64_t *counts)
{
    DirValues &d = handle->dir;
    uint64_t space = 0;
    if (!directorySpace(handle, entries, n, &space))
        return false;
    const uint64_t fileSize = rk::fileSize(handle);
    uint64_t each = remainder(fileSize, space);
    if (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE)
        each /= d.samplesPerPixel;
    for (uint32_t i = 0; i < d.stripCount; i++)
        counts[i] = each;
    const uint32_t last = d.stripCount - 1;
    if (counts[last] > remainder(fileSize, d.stripOffsets[last]))
        counts[last] = remainder(fileSize, d.stripOffsets[last]);
    return true;
}

/* Uncompressed data: the size of every tile, or of each strip's rows. */
void estimateFromGeometry(TIFFHandle *handle, uint64_t *counts)
{
    DirValues &d = handle->dir;
    uint32_t bytes;
    if (isTiled(handle)) {
        bytes = uint32_t(TIFFTileSize(handle));
    } else {
        const uint32_t rows = d.imageLength / d.stripsPerImage;
        bytes = rk::multiply32(handle, uint32_t(TIFFScanlineSize(handle)), rows,
                               "EstimateStripByteCounts");
    }
    for (uint32_t i = 0; i < d.stripCount; i++)
        counts[i] = bytes;
}

/* Replaces stripByteCounts by an estimate; -1 on failure. */
int EstimateStripByteCounts(TIFFHandle *handle, const DirEntry *entries, uint16_t n)
{
    DirValues &d = handle->dir;
    uint64_t *counts = static_cast<uint64_t *>(
        _TIFFCheckMalloc(handle, d.stripCount, sizeof(uint64_t), "for \"StripByteCounts\" array"));
    if (counts == nullptr)
        return -1;
    _TIFFfree(d.stripByteCounts);
    d.stripByteCounts = counts;
    if (d.compression != COMPRESSION_NONE) {
        if (!estimateFromFileSize(handle, entries, n, counts))
            return -1;
    } else {
        estimateFromGeometry(handle, counts);
    }
    setFieldBit(handle, FIELDBIT_STRIP_BYTE_COUNTS);
    if (!fieldIsSet(handle, FIELDBIT_ROWS_PER_STRIP))
        d.rowsPerStrip = d.imageLength;
    return 1;
}

/* A single strip whose byte count cannot be right. */
bool bogusSingleCount(TIFFHandle *handle)
{
    const DirValues &d = handle->dir;
    const uint64_t count = d.stripByteCounts[0];
    if (count == 0)
        return true;
    if (d.compression != COMPRESSION_NONE)
        return false;
    const uint64_t fileSize = rk::fileSize(handle);
    if (count > remainder(fileSize, d.stripOffsets[0]))
        return true;
    const uint64_t imageBytes = uint64_t(uint32_t(TIFFScanlineSize(handle))) * d.imageLength;
    return isReadOnly(handle) && count < imageBytes;
}

bool estimateWithWarning(TIFFHandle *handle, const char *format, const DirEntry *entries,
                         uint16_t n)
{
    rk::reportWarning(handle, kModule, format, handle->fileName, "StripByteCounts");
    return EstimateStripByteCounts(handle, entries, n) >= 0;
}

}  // namespace

bool repairStripByteCounts(TIFFHandle *handle, const DirEntry *entries, uint16_t n)
{
    const DirValues &d = handle->dir;
    if (!fieldIsSet(handle, FIELDBIT_STRIP_BYTE_COUNTS)) {
        if ((d.planarConfig == PLANAR_CONFIGURATION_CONTIG && d.stripCount > 1) ||
            (d.planarConfig == PLANAR_CONFIGURATION_SEPARATE &&
             d.stripCount != d.samplesPerPixel)) {
            reportMissingField(handle, "StripByteCounts");
            return false;
        }
        return estimateWithWarning(
            handle,
            "%s: TIFF directory is missing required \"%s\" field, calculating from imagelength",
            entries, n);
    }
    if (d.stripCount == 1 && d.stripOffsets[0] != 0 && bogusSingleCount(handle))
        return estimateWithWarning(
            handle, "%s: Bogus \"%s\" field, ignoring and calculating from imagelength", entries,
            n);
    if (d.planarConfig == PLANAR_CONFIGURATION_CONTIG && d.stripCount > 2 &&
        d.compression == COMPRESSION_NONE && d.stripByteCounts[0] != d.stripByteCounts[1] &&
        d.stripByteCounts[0] != 0 && d.stripByteCounts[1] != 0)
        return estimateWithWarning(
            handle, "%s: Wrong \"%s\" field, ignoring and calculating from imagelength", entries,
            n);
    return true;
}

void chopUpSingleUncompressedStrip(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    if (d.stripCount != 1 || d.compression != COMPRESSION_NONE ||
        (handle->flags & (HF_CHOP_STRIPS | HF_TILED)) != HF_CHOP_STRIPS)
        return;
    const int32_t rowBytes = TIFFVTileSize(handle, 1);
    uint32_t rowsPerStrip;
    if (rowBytes > int32_t(kStripTarget))
        rowsPerStrip = 1;
    else if (rowBytes > 0)
        rowsPerStrip = kStripTarget / uint32_t(rowBytes);
    else
        return;
    if (rowsPerStrip >= d.rowsPerStrip)
        return;
    const uint64_t stripBytes = uint64_t(rowBytes) * rowsPerStrip;
    const uint64_t total = d.stripByteCounts[0];
    const uint64_t start = d.stripOffsets[0];
    /* Chopped offsets must stay within the format's range like the strip
     * they split, and the strips within a 32-bit count. */
    const uint64_t limit = rk::maxFileOffset(handle);
    if (total > limit - stripBytes || start > limit - total ||
        (total + stripBytes - 1) / stripBytes > UINT32_MAX)
        return;
    const uint32_t strips = uint32_t((total + stripBytes - 1) / stripBytes);
    if (strips == 0)
        return;
    uint64_t *counts = static_cast<uint64_t *>(_TIFFCheckMalloc(
        handle, strips, sizeof(uint64_t), "for chopped \"StripByteCounts\" array"));
    uint64_t *offsets = static_cast<uint64_t *>(
        _TIFFCheckMalloc(handle, strips, sizeof(uint64_t), "for chopped \"StripOffsets\" array"));
    if (counts == nullptr || offsets == nullptr) {
        _TIFFfree(counts);
        _TIFFfree(offsets);
        return;
    }
    uint64_t left = total, offset = start;
    for (uint32_t i = 0; i < strips; i++) {
        const uint64_t bytes = left < stripBytes ? left : stripBytes;
        counts[i] = bytes;
        offsets[i] = offset;
        offset += bytes;
        left -= bytes;
    }
    d.stripCount = d.stripsPerImage = strips;
    TIFFSetField(handle, TAG_ROWS_PER_STRIP, rowsPerStrip);
    _TIFFfree(d.stripByteCounts);
    _TIFFfree(d.stripOffsets);
    d.stripByteCounts = counts;
    d.stripOffsets = offsets;
}

bool ensureStripArrays(TIFFHandle *handle)
{
    DirValues &d = handle->dir;
    uint64_t **arrays[] = {&d.stripOffsets, &d.stripByteCounts};
    for (uint64_t **array : arrays) {
        if (d.stripCount == 0 || *array != nullptr)
            continue;
        *array = static_cast<uint64_t *>(
            _TIFFCheckMalloc(handle, d.stripCount, sizeof(uint64_t), "for strip array"));
        if (*array == nullptr)
            return false;
        memset(*array, 0, size_t(d.stripCount) * sizeof(uint64_t));
    }
    return true;
}

// Copying stored strips and tiles as they are, or each decoded unit under
// its own number.
#include "raw_copy.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "band.h"

namespace {

// Copies a page unit by unit, a unit being one strip or tile, either as stored bytes or decoded
// and encoded again. The raw path is open only when the layouts match and the stored byte counts
// are plausible; the same count check runs again when the copy starts. Both copies go on after a
// unit that cannot be read, noting an input fault, but stop at the first failed write.
uint32_t field32(TIFFHandle *t, uint32_t tag)
{
    uint32_t v = 0;
    TIFFGetFieldDefaulted(t, tag, &v);
    return v;
}

uint16_t field16(TIFFHandle *t, uint32_t tag)
{
    uint16_t v = 0;
    TIFFGetFieldDefaulted(t, tag, &v);
    return v;
}

// Compares what gives stored bytes their meaning and each unit its number; one difference and the
// bytes would be misread under the output's tags.
bool sameLayout(TIFFHandle *in, TIFFHandle *out)
{
    const bool tiled = TIFFIsTiled(in) != 0;
    if (tiled != (TIFFIsTiled(out) != 0))
        return false;
    for (uint32_t tag : {TAG_COMPRESSION, TAG_PLANAR_CONFIGURATION, TAG_FILL_ORDER, TAG_PREDICTOR,
                         TAG_BITS_PER_SAMPLE, TAG_SAMPLES_PER_PIXEL})
        if (field16(in, tag) != field16(out, tag))
            return false;
    if (tiled)
        return field32(in, TAG_TILE_WIDTH) == field32(out, TAG_TILE_WIDTH) &&
            field32(in, TAG_TILE_LENGTH) == field32(out, TAG_TILE_LENGTH);
    return field32(in, TAG_ROWS_PER_STRIP) == field32(out, TAG_ROWS_PER_STRIP);
}

/* The stored byte counts, when every unit has bytes that can lie in the file. */
const uint64_t *storedCounts(TIFFHandle *in, uint32_t *units)
{
    const bool tiled = TIFFIsTiled(in) != 0;
    const uint64_t *counts = nullptr;
    *units = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    if (TIFFGetStripByteCounts64(in, &counts) < *units || !counts)
        return nullptr;
    uint64_t fileSize = TIFFFileSize64(in);
    // One bad count rejects the whole page. The INT32_MAX bound is there because copyRaw passes
    // each count on as an int32_t.
    for (uint32_t i = 0; i < *units; i++)
        if (counts[i] == 0 || counts[i] > fileSize || counts[i] > INT32_MAX)
            return nullptr;
    return counts;
}

/* The decoded size of strip i, which is short at the bottom of the image. */
int32_t stripSize(TIFFHandle *in, uint32_t strip)
{
    uint32_t rows = field32(in, TAG_ROWS_PER_STRIP), height = field32(in, TAG_IMAGE_LENGTH);
    // The strip holding the last row, plus one, is the number of strips in a plane. With 100 rows
    // and 32 per strip, row 99 lies in strip 3, so a plane has 4 strips; strip 7 is then the last
    // of the second plane, starts at row 96 and holds 4 rows.
    uint32_t perPlane = TIFFComputeStrip(in, height ? height - 1 : 0, 0) + 1;
    uint32_t first = (strip % perPlane) * rows;
    return TIFFVStripSize(in, first < height ? std::min(rows, height - first) : rows);
}

}  // namespace

bool canCopyRaw(TIFFHandle *in, TIFFHandle *out, bool reencode)
{
    uint16_t scheme = field16(in, TAG_COMPRESSION);
    // JPEG carries tables and colour conversion beside its data.
    if (reencode || scheme == COMPRESSION_JPEG || scheme == COMPRESSION_OLD_JPEG ||
        !sameLayout(in, out))
        return false;
    // Decoded samples wider than a byte are stored in the file's byte order.
    if (field16(in, TAG_BITS_PER_SAMPLE) > 8 && TIFFIsBigEndian(in) != TIFFIsBigEndian(out))
        return false;
    uint32_t units = 0;
    return storedCounts(in, &units) != nullptr;
}

CopyStatus copyRaw(TIFFHandle *in, TIFFHandle *out, Progress &progress)
{
    const bool tiled = TIFFIsTiled(in) != 0;
    uint32_t units = 0;
    const uint64_t *counts = storedCounts(in, &units);
    CopyStatus status;
    std::vector<uint8_t> buf;
    for (uint32_t i = 0; counts && i < units; i++) {
        // The buffer only grows, so it may be longer than the current unit; n, not its size, gives
        // the length to read and write.
        if (buf.size() < counts[i] && !allocate(buf, counts[i], in)) {
            status.outputFault = true;
            break;
        }
        // Without this, a failed read would write out bytes of the unit before.
        std::fill(buf.begin(), buf.begin() + counts[i], 0);
        int32_t n = int32_t(counts[i]);
        if ((tiled ? TIFFReadRawTile(in, i, buf.data(), n)
                   : TIFFReadRawStrip(in, i, buf.data(), n)) != n)
            status.inputFault = true;  // reported; the unit keeps its size, filled with zeros
        if ((tiled ? TIFFWriteRawTile(out, i, buf.data(), n)
                   : TIFFWriteRawStrip(out, i, buf.data(), n)) != n) {
            status.outputFault = true;
            break;
        }
        progress.step();
    }
    return status;
}

CopyStatus copyUnits(TIFFHandle *in, TIFFHandle *out, Progress &progress)
{
    const bool tiled = TIFFIsTiled(in) != 0;
    int32_t size = tiled ? TIFFTileSize(in) : TIFFStripSize(in);
    uint32_t count = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    CopyStatus status;
    std::vector<uint8_t> buf;
    if (size <= 0 || !allocate(buf, size_t(size), in)) {
        status.inputFault = true;
        return status;
    }
    for (uint32_t i = 0; i < count; i++) {
        std::fill(buf.begin(), buf.end(), 0);
        int32_t n = tiled ? TIFFReadEncodedTile(in, i, buf.data(), size)
                          : TIFFReadEncodedStrip(in, i, buf.data(), size);
        // A failed read gives no length, so the full decoded size is written to keep later units
        // under their own numbers. For the bottom strip that size is shorter than the buffer.
        if (n < 0) {
            status.inputFault = true;
            n = tiled ? size : stripSize(in, i);
        }
        if ((tiled ? TIFFWriteEncodedTile(out, i, buf.data(), n)
                   : TIFFWriteEncodedStrip(out, i, buf.data(), n)) < 0) {
            status.outputFault = true;
            break;
        }
        progress.step();
    }
    return status;
}

/*
 * write_setup.cpp - what the first data write of a directory prepares: the
 * completeness check, the strip or tile offset and byte-count arrays (and
 * their growth while an image gets longer), the output raw buffer, and the
 * write position.
 *
 * Invariant: stripOffsets and stripByteCounts are both present with
 * stripCount entries, or both absent with stripCount 0.
 */
#include "io/io_internal.h"

namespace {

/* The output buffer must hold an open literal or code of any encoder. */
constexpr int32_t kMinWriteBuffer = 1024;
constexpr int32_t kDefaultWriteBuffer = 8192;

void releaseStripArrays(TIFFHandle *h)
{
    _TIFFfree(h->dir.stripOffsets);
    _TIFFfree(h->dir.stripByteCounts);
    h->dir.stripOffsets = nullptr;
    h->dir.stripByteCounts = nullptr;
}

/* Byte size of n 32-bit entries, or 0 when it does not fit. */
int32_t arrayBytes(uint32_t n)
{
    return n != 0 && n <= uint32_t(INT32_MAX) / 4 ? int32_t(n * 4) : 0;
}

}  // namespace

uint32_t growingStripsPerImage(const TIFFHandle *h)
{
    const uint32_t n = howmany32(h->dir.imageLength, h->dir.rowsPerStrip);
    return n != 0 ? n : 1;
}

int TIFFGrowStrips(TIFFHandle *h, uint32_t delta, const char *module)
{
    DirValues &td = h->dir;
    const uint32_t count = td.stripCount + delta;
    const int32_t bytes = count >= td.stripCount ? arrayBytes(count) : 0;
    uint32_t *offsets = nullptr;
    uint32_t *counts = nullptr;
    if (bytes != 0) {
        offsets = static_cast<uint32_t *>(_TIFFrealloc(td.stripOffsets, bytes));
        if (offsets != nullptr)
            td.stripOffsets = offsets;
        counts = static_cast<uint32_t *>(_TIFFrealloc(td.stripByteCounts, bytes));
        if (counts != nullptr)
            td.stripByteCounts = counts;
    }
    if (offsets == nullptr || counts == nullptr) {
        releaseStripArrays(h);
        td.stripCount = 0;
        TIFFErrorExt(h->clientData, module, "%s: No space to expand strip arrays", h->fileName);
        return 0;
    }
    _TIFFmemset(offsets + td.stripCount, 0, int32_t(delta * 4));
    _TIFFmemset(counts + td.stripCount, 0, int32_t(delta * 4));
    td.stripCount = count;
    return 1;
}

int growStripsToHold(TIFFHandle *h, uint32_t index, const char *module)
{
    if (index < h->dir.stripCount && stripIndexValid(h, index))
        return 1;
    if (index == UINT32_MAX || h->dir.stripOffsets == nullptr ||
        h->dir.stripByteCounts == nullptr) {
        /* No arrays left to grow (an earlier growth failed), or no room. */
        TIFFErrorExt(h->clientData, module, "%s: No space to expand strip arrays", h->fileName);
        return 0;
    }
    return TIFFGrowStrips(h, index + 1 - h->dir.stripCount, module);
}

int ensureWriteBuffer(TIFFHandle *h)
{
    if ((h->flags & HF_BUFFERS_READY) != 0 && h->rawData != nullptr && !rawDataInMapping(h))
        return 1;
    return TIFFWriteBufferSetup(h, nullptr, -1);
}

int TIFFSetupStrips(TIFFHandle *h)
{
    DirValues &td = h->dir;
    const uint32_t count = isTiled(h)
        ? (fieldIsSet(h, FIELDBIT_TILE_SIZE) && td.imageLength == 0 ? td.samplesPerPixel
                                                                    : TIFFNumberOfTiles(h))
        : (fieldIsSet(h, FIELDBIT_ROWS_PER_STRIP) && td.imageLength == 0 ? td.samplesPerPixel
                                                                         : TIFFNumberOfStrips(h));
    td.stripsPerImage = td.stripCount = count;
    if (td.planarConfig == PLANAR_CONFIGURATION_SEPARATE && td.samplesPerPixel != 0)
        td.stripsPerImage = count / td.samplesPerPixel;
    releaseStripArrays(h);
    const int32_t bytes = arrayBytes(count);
    if (bytes != 0) {
        td.stripOffsets = static_cast<uint32_t *>(_TIFFmalloc(bytes));
        td.stripByteCounts = static_cast<uint32_t *>(_TIFFmalloc(bytes));
    }
    if (td.stripOffsets == nullptr || td.stripByteCounts == nullptr) {
        releaseStripArrays(h);
        return 0;
    }
    _TIFFmemset(td.stripOffsets, 0, bytes);
    _TIFFmemset(td.stripByteCounts, 0, bytes);
    setFieldBit(h, FIELDBIT_STRIP_OFFSETS);
    setFieldBit(h, FIELDBIT_STRIP_BYTE_COUNTS);
    return 1;
}

extern "C" {

int TIFFWriteCheck(TIFFHandle *h, int tiles, const char *module)
{
    if (isReadOnly(h)) {
        TIFFErrorExt(h->clientData, module, "%s: File not open for writing", h->fileName);
        return 0;
    }
    if ((tiles != 0) != isTiled(h)) {
        TIFFErrorExt(h->clientData, h->fileName,
                     tiles ? "Can not write tiles to a stripped image"
                           : "Can not write scanlines to a tiled image");
        return 0;
    }
    if (!fieldIsSet(h, FIELDBIT_IMAGE_SIZE)) {
        TIFFErrorExt(h->clientData, module, "%s: Must set \"ImageWidth\" before writing data",
                     h->fileName);
        return 0;
    }
    if (!fieldIsSet(h, FIELDBIT_PLANAR_CONFIG)) {
        if (h->dir.samplesPerPixel != 1) {
            TIFFErrorExt(h->clientData, module,
                         "%s: Must set \"PlanarConfiguration\" before writing data", h->fileName);
            return 0;
        }
        h->dir.planarConfig = PLANAR_CONFIGURATION_CONTIG;
    }
    if (h->dir.stripOffsets == nullptr && !TIFFSetupStrips(h)) {
        h->dir.stripCount = 0;
        TIFFErrorExt(h->clientData, module, "%s: No space for %s arrays", h->fileName,
                     isTiled(h) ? "tile" : "strip");
        return 0;
    }
    h->tileSize = isTiled(h) ? TIFFTileSize(h) : -1;
    h->scanlineSize = TIFFScanlineSize(h);
    /* Whatever a read left in the raw buffer is not output. */
    h->curStrip = NO_STRIP;
    h->curTile = NO_STRIP;
    h->rawCount = 0;
    h->rawCursor = h->rawData;
    h->flags |= HF_WRITING_STARTED;
    return 1;
}

int TIFFWriteBufferSetup(TIFFHandle *h, void *buffer, int32_t size)
{
    if (h->rawData != nullptr) {
        if ((h->flags & HF_OWN_RAWBUF) != 0) {
            _TIFFfree(h->rawData);
            h->flags &= ~HF_OWN_RAWBUF;
        }
        h->rawData = nullptr;
    }
    if (size < 0) {
        size = isTiled(h) ? h->tileSize : TIFFStripSize(h);
        if (size < kDefaultWriteBuffer)
            size = kDefaultWriteBuffer;
        buffer = nullptr;
    } else if (buffer != nullptr && size < kMinWriteBuffer) {
        TIFFErrorExt(h->clientData, "TIFFWriteBufferSetup",
                     "%s: Output buffer of %ld bytes is too small, need at least %ld", h->fileName,
                     (long)size, (long)kMinWriteBuffer);
        h->rawDataSize = 0;
        return 0;
    } else if (buffer == nullptr && size < kMinWriteBuffer) {
        size = kMinWriteBuffer;
    }
    if (buffer == nullptr) {
        buffer = _TIFFmalloc(size);
        if (buffer == nullptr) {
            TIFFErrorExt(h->clientData, "TIFFWriteBufferSetup", "%s: No space for output buffer",
                         h->fileName);
            h->rawDataSize = 0;
            return 0;
        }
        h->flags |= HF_OWN_RAWBUF;
    } else {
        h->flags &= ~HF_OWN_RAWBUF;
    }
    h->rawData = static_cast<uint8_t *>(buffer);
    h->rawDataSize = size;
    h->rawCount = 0;
    h->rawCursor = h->rawData;
    h->flags |= HF_BUFFERS_READY;
    return 1;
}

int TIFFSetWriteOffset(TIFFHandle *h, uint32_t offset)
{
    h->curOffset = offset;
    return 1;
}

}  // extern "C"

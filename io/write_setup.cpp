/*
 * write_setup.cpp - what the first data write of a directory prepares: the
 * completeness check, the strip or tile offset and byte-count arrays (and
 * their growth while an image gets longer), the output raw buffer, and the
 * write position.
 *
 * Invariant: stripOffsets and stripByteCounts are both present with
 * stripCount entries, or both absent with stripCount 0.
 */
#include "io/geometry.h"
#include "io/io_internal.h"
#include "core/report.h"

namespace {

/* The output buffer must hold an open literal or code of any encoder. */
constexpr int32_t kMinWriteBuffer = 1024;
// Smallest buffer used when the size is left to TIFFWriteBufferSetup.
constexpr int32_t kDefaultWriteBuffer = 8192;

// Drops both arrays together so that neither is left without the other. stripCount is not touched,
// so the callers must bring it to 0 themselves when no arrays replace these.
void releaseStripArrays(TIFFHandle *handle)
{
    _TIFFfree(handle->dir.stripOffsets);
    _TIFFfree(handle->dir.stripByteCounts);
    handle->dir.stripOffsets = nullptr;
    handle->dir.stripByteCounts = nullptr;
}

/* Byte size of n 64-bit entries, or 0 when it does not fit. */
int32_t arrayBytes(uint32_t n)
{
    // The limit keeps the byte size within int32_t: 268435455 entries make 2147483640 bytes, and
    // one more would not fit.
    return n != 0 && n <= uint32_t(INT32_MAX) / 8 ? int32_t(n * 8) : 0;
}

}  // namespace

uint32_t growingStripsPerImage(const TIFFHandle *handle)
{
    // A length of 25 with 10 rows per strip gives 3. An empty image still counts as one strip,
    // because stripFirstRow and planeOf divide by this number and refuse 0.
    const uint32_t n = howmany32(handle->dir.imageLength, handle->dir.rowsPerStrip);
    return n != 0 ? n : 1;
}

// Lengthens both arrays by delta zeroed entries. Failure is total: both arrays are released and
// the count drops to 0, so growStripsToHold refuses later requests instead of growing from half a
// pair.
int TIFFGrowStrips(TIFFHandle *handle, uint32_t delta, const char *module)
{
    DirValues &td = handle->dir;
    const uint32_t count = td.stripCount + delta;
    // A sum that wrapped is smaller than the old count; it gives 0 bytes here and so takes the
    // failure path.
    const int32_t bytes = count >= td.stripCount ? arrayBytes(count) : 0;
    uint64_t *offsets = nullptr;
    uint64_t *counts = nullptr;
    if (bytes != 0) {
        offsets = static_cast<uint64_t *>(_TIFFrealloc(td.stripOffsets, bytes));
        // A successful realloc has already given up the old block, so the new pointer is stored at
        // once. If the second array then fails, releaseStripArrays frees the current block and not
        // a stale one.
        if (offsets != nullptr)
            td.stripOffsets = offsets;
        counts = static_cast<uint64_t *>(_TIFFrealloc(td.stripByteCounts, bytes));
        if (counts != nullptr)
            td.stripByteCounts = counts;
    }
    if (offsets == nullptr || counts == nullptr) {
        releaseStripArrays(handle);
        td.stripCount = 0;
        return RK_FAIL(handle, module, "No space to expand strip arrays");
    }
    // stripCount must still be the old value here, as it locates the new entries: growing from 3
    // by 2 clears entries 3 and 4. The writers read a zero byte count as a strip with nothing
    // written yet.
    _TIFFmemset(offsets + td.stripCount, 0, int32_t(delta * 8));
    _TIFFmemset(counts + td.stripCount, 0, int32_t(delta * 8));
    td.stripCount = count;
    return 1;
}

int growStripsToHold(TIFFHandle *handle, uint32_t index, const char *module)
{
    if (index < handle->dir.stripCount && stripIndexValid(handle, index))
        return 1;
    // UINT32_MAX is refused because index + 1 would wrap to 0 in the growth below.
    if (index == UINT32_MAX || handle->dir.stripOffsets == nullptr ||
        handle->dir.stripByteCounts == nullptr) {
        /* No arrays left to grow (an earlier growth failed), or no room. */
        RK_FAIL(handle, module, "No space to expand strip arrays");
        return 0;
    }
    // Grows just far enough to include the index: index 5 with 3 entries asks for 3 more.
    return TIFFGrowStrips(handle, index + 1 - handle->dir.stripCount, module);
}

int ensureWriteBuffer(TIFFHandle *handle)
{
    // A raw pointer into the file mapping serves reading only; output must not be collected there,
    // so it is replaced by a buffer of its own.
    if ((handle->flags & HF_BUFFERS_READY) != 0 && handle->rawData != nullptr &&
        !rawDataInMapping(handle))
        return 1;
    return TIFFWriteBufferSetup(handle, nullptr, -1);
}

// Replaces any arrays with zeroed ones sized from the present layout. On failure stripCount keeps
// the computed number, and TIFFWriteCheck sets it to 0.
int TIFFSetupStrips(TIFFHandle *handle)
{
    DirValues &td = handle->dir;
    const uint32_t count = layoutStripCount(handle);
    td.stripCount = count;
    td.stripsPerImage = stripsPerPlane(handle, count);
    releaseStripArrays(handle);
    const int32_t bytes = arrayBytes(count);
    if (bytes != 0) {
        td.stripOffsets = static_cast<uint64_t *>(_TIFFmalloc(bytes));
        td.stripByteCounts = static_cast<uint64_t *>(_TIFFmalloc(bytes));
    }
    // Also reached without any allocation when the count is 0 or too large for arrayBytes, since
    // both pointers are then still null.
    if (td.stripOffsets == nullptr || td.stripByteCounts == nullptr) {
        releaseStripArrays(handle);
        return 0;
    }
    _TIFFmemset(td.stripOffsets, 0, bytes);
    _TIFFmemset(td.stripByteCounts, 0, bytes);
    // The fields are marked as set only once both arrays exist.
    setFieldBit(handle, FIELDBIT_STRIP_OFFSETS);
    setFieldBit(handle, FIELDBIT_STRIP_BYTE_COUNTS);
    return 1;
}

void rk::setWriteOffset(TIFFHandle *handle, uint64_t offset) { handle->curOffset = offset; }

extern "C" {

int TIFFWriteCheck(TIFFHandle *handle, int tiles, const char *module)
{
    if (isReadOnly(handle))
        return RK_FAIL(handle, module, "File not open for writing");
    if ((tiles != 0) != isTiled(handle))
        return rk::reportError(handle, handle->fileName,
                               tiles ? "Can not write tiles to a stripped image"
                                     : "Can not write scanlines to a tiled image");
    /* ImageLength alone sets the shared image-size bit; a width of 0 would
     * make every row empty. */
    if (!fieldIsSet(handle, FIELDBIT_IMAGE_SIZE) || handle->dir.imageWidth == 0)
        return RK_FAIL(handle, module, "Must set \"ImageWidth\" before writing data");
    // With one sample per pixel both planar layouts store the same data, so contiguous can be
    // assumed. With more samples the choice changes where every byte goes, and the caller must
    // make it.
    if (!fieldIsSet(handle, FIELDBIT_PLANAR_CONFIG)) {
        if (handle->dir.samplesPerPixel != 1)
            return RK_FAIL(handle, module, "Must set \"PlanarConfiguration\" before writing data");
        handle->dir.planarConfig = PLANAR_CONFIGURATION_CONTIG;
    }
    // Arrays that are already present are kept, together with the offsets and counts in them.
    if (handle->dir.stripOffsets == nullptr && !TIFFSetupStrips(handle)) {
        handle->dir.stripCount = 0;
        return RK_FAIL(handle, module, "No space for %s arrays",
                       isTiled(handle) ? "tile" : "strip");
    }
    // The sizes are computed after the planar configuration is settled, because the row size
    // depends on it. A strip image gets -1 as its tile size.
    handle->tileSize = isTiled(handle) ? TIFFTileSize(handle) : -1;
    handle->scanlineSize = TIFFScanlineSize(handle);
    /* Whatever a read left in the raw buffer is not output. */
    handle->curStrip = NO_STRIP;
    handle->curTile = NO_STRIP;
    handle->rawCount = 0;
    handle->rawCursor = handle->rawData;
    // Set last, so that every earlier return leaves the check to be repeated.
    handle->flags |= HF_WRITING_STARTED;
    return 1;
}

// Installs the caller's buffer, or allocates one when none is given. Any bytes held in the
// previous buffer are dropped, so pending output has to be flushed before this call.
int TIFFWriteBufferSetup(TIFFHandle *handle, void *buffer, int32_t size)
{
    if (handle->rawData != nullptr) {
        // Only memory allocated here is freed; a caller's buffer or a pointer into the mapping is
        // merely forgotten.
        if ((handle->flags & HF_OWN_RAWBUF) != 0) {
            _TIFFfree(handle->rawData);
            handle->flags &= ~HF_OWN_RAWBUF;
        }
        handle->rawData = nullptr;
    }
    // A negative size asks for one tile or strip but at least 8192 bytes: a strip of 3000 bytes
    // gets 8192 and one of 20000 gets 20000. Any buffer passed along with it is ignored.
    if (size < 0) {
        size = isTiled(handle) ? handle->tileSize : TIFFStripSize(handle);
        if (size < kDefaultWriteBuffer)
            size = kDefaultWriteBuffer;
        buffer = nullptr;
    } else if (buffer != nullptr && size < kMinWriteBuffer) {
        RK_FAIL(handle, "TIFFWriteBufferSetup",
                "Output buffer of %ld bytes is too small, need at least %ld", (long)size,
                (long)kMinWriteBuffer);
        handle->rawDataSize = 0;
        return 0;
    } else if (buffer == nullptr && size < kMinWriteBuffer) {
        // With no buffer given, a small size can simply be raised; a caller's own buffer can't be
        // enlarged and is refused above.
        size = kMinWriteBuffer;
    }
    if (buffer == nullptr) {
        buffer = _TIFFmalloc(size);
        if (buffer == nullptr) {
            RK_FAIL(handle, "TIFFWriteBufferSetup", "No space for output buffer");
            handle->rawDataSize = 0;
            return 0;
        }
        // Records ownership, which decides whether the next setup frees this buffer.
        handle->flags |= HF_OWN_RAWBUF;
    } else {
        handle->flags &= ~HF_OWN_RAWBUF;
    }
    handle->rawData = static_cast<uint8_t *>(buffer);
    handle->rawDataSize = size;
    handle->rawCount = 0;
    handle->rawCursor = handle->rawData;
    handle->flags |= HF_BUFFERS_READY;
    return 1;
}

int TIFFSetWriteOffset(TIFFHandle *handle, uint32_t offset)
{
    rk::setWriteOffset(handle, offset);
    return 1;
}

}  // extern "C"

/*
 * deflate_whole.cpp - whole strips and tiles through libdeflate (see
 * deflate_whole.h).  libdeflate allocates with the C library: the 1.14
 * interface offers only a process-wide allocator hook, which a library
 * must not take from its host program.  A failed allocation here is not an
 * error: the piece goes to zlib, which allocates through the wrappers.
 */
#include "deflate_whole.h"

#include <libdeflate.h>

namespace rk::extra {

namespace {

/* DeflateLevel keeps zlib's scale; -1 is zlib's default, 6.  From 4 up
 * libdeflate's next level is faster than zlib's, and its output is within
 * a few percent of zlib's (smaller on most photographs, up to 6 % larger
 * on noise and at 8 on flat content); its level of the same number made
 * flat content (maps, masks) up to half again as large as zlib does.  At 9
 * it is up to an eighth larger than zlib on flat content and smaller on
 * photographs; its levels 10 to 12 cost far more for no gain there.  Its
 * fast levels 1 to 3 lose to zlib's by up to a tenth on noisy photographs,
 * and zlib's stored blocks (0) cost nothing to make, so those stay on zlib. */
constexpr int kFirstLibdeflateLevel = 4;

bool onLibdeflate(int level) { return level < 0 || level >= kFirstLibdeflateLevel; }

int libdeflateLevel(int level) { return level < 0 ? 7 : level < 9 ? level + 1 : 9; }

bool ensureCompressor(WholeDeflate *w, int level)
{
    if (w->compressor != nullptr && w->compressorLevel == level)
        return true;
    if (w->compressor != nullptr)
        libdeflate_free_compressor(w->compressor);
    w->compressor = libdeflate_alloc_compressor(libdeflateLevel(level));
    w->compressorLevel = level;
    return w->compressor != nullptr;
}

bool ensureScratch(WholeDeflate *w, size_t n)
{
    if (n <= w->scratchSize)
        return true;
    if (n > size_t(INT32_MAX))
        return false;
    void *grown = _TIFFrealloc(w->scratch, int32_t(n));
    if (grown == nullptr)
        return false;
    w->scratch = static_cast<uint8_t *>(grown);
    w->scratchSize = n;
    return true;
}

}  // namespace

WholeResult inflateWhole(TIFFHandle *handle, WholeDeflate *w, uint8_t *buffer, int32_t count)
{
    int32_t rawCount = 0;
    uint8_t *cursor = _TIFFRawCursor(handle, &rawCount);
    if (count <= 0 || rawCount <= 0)
        return WholeResult::useStream;
    if (w->decompressor == nullptr)
        w->decompressor = libdeflate_alloc_decompressor();
    if (w->decompressor == nullptr)
        return WholeResult::useStream;
    size_t used = 0, produced = 0;
    const libdeflate_result status = libdeflate_zlib_decompress_ex(
        w->decompressor, cursor, size_t(rawCount), buffer, size_t(count), &used, &produced);
    if (status != LIBDEFLATE_SUCCESS || produced != size_t(count))
        return WholeResult::useStream;
    _TIFFSetRawCursor(handle, cursor + used, rawCount - int32_t(used));
    return WholeResult::done;
}

WholeResult deflateWhole(TIFFHandle *handle, WholeDeflate *w, int level, const uint8_t *data,
                         int32_t count)
{
    if (count < 0 || !onLibdeflate(level) || !ensureCompressor(w, level))
        return WholeResult::useStream;
    const size_t bound = libdeflate_zlib_compress_bound(w->compressor, size_t(count));
    if (!ensureScratch(w, bound))
        return WholeResult::useStream;
    const size_t n =
        libdeflate_zlib_compress(w->compressor, data, size_t(count), w->scratch, w->scratchSize);
    if (n == 0)
        return WholeResult::useStream;
    return appendToRaw(handle, w->scratch, n) ? WholeResult::done : WholeResult::failed;
}

void releaseWhole(WholeDeflate *w)
{
    if (w->compressor != nullptr)
        libdeflate_free_compressor(w->compressor);
    if (w->decompressor != nullptr)
        libdeflate_free_decompressor(w->decompressor);
    _TIFFfree(w->scratch);
    *w = WholeDeflate{};
}

}  // namespace rk::extra

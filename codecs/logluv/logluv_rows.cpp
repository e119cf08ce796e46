/*
 * logluv_rows.cpp - row coding of the OrloLog codecs.  Scheme 34676 codes
 * each row as byte planes (most significant first), each plane as runs and
 * literals; scheme 34677 stores LogLuv rows as plain 24-bit pixels.  The
 * strip and tile routines call the row routine for each row; a last row
 * that the caller's byte count cuts short is decoded into a scratch row
 * and only the bytes asked for are copied.
 */
#include "codecs/logluv/logluv_codec.h"
#include "codecs/byte_runs.h"
#include "core/report.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kMinRun = 4;

LuvCodecState *state(TIFFHandle *handle)
{
    return static_cast<LuvCodecState *>(handle->codecState);
}

/* Pixels in a row of `bytes`, checked against the translation buffer. */
bool rowPixels(TIFFHandle *handle, LuvCodecState *sp, int32_t bytes, int32_t *n)
{
    *n = sp->pixelSize > 0 ? bytes / sp->pixelSize : 0;
    if (*n > sp->translationLength)
        return rk::reportError(handle, handle->fileName,
                               "Row of %ld pixels exceeds the OrloLog translation buffer",
                               long(*n));
    return true;
}

/* Hands the decoded packed pixels to the user buffer. */
void deliver(LuvCodecState *sp, uint8_t *op, int32_t n, size_t packedBytes)
{
    if (sp->convertProc == _logLuvNop)
        memcpy(op, sp->translationBuffer, size_t(n) * packedBytes);
    else
        sp->convertProc(sp, op, n);
}

/* The plane buffer, grown to `bytes` when needed; null (reported) when
 * there is no memory. */
uint8_t *planeBuffer(TIFFHandle *handle, LuvCodecState *sp, int32_t bytes)
{
    if (sp->planeSize < bytes) {
        uint8_t *p = static_cast<uint8_t *>(_TIFFrealloc(sp->planeBytes, bytes));
        if (!p) {
            rk::reportError(handle, handle->fileName, "No space for OrloLog plane buffer");
            return nullptr;
        }
        sp->planeBytes = p;
        sp->planeSize = bytes;
    }
    return sp->planeBytes;
}

/* One plane of runs and literals into n bytes; returns the bytes filled,
 * fewer than n when the input ends first.  A literal cut by the end of the
 * row leaves its other bytes to the next plane, as the format's readers
 * always did. */
int32_t decodePlane(const uint8_t *&bp, int32_t &cc, uint8_t *plane, int32_t n)
{
    int32_t i = 0;
    while (i < n && cc > 0) {
        uint32_t h = *bp;
        if (h >= 128) {
            if (cc < 2)
                break;  // a run needs its value byte
            int32_t rc = std::min(int32_t(h) - 126, n - i);
            memset(plane + i, bp[1], size_t(rc));
            i += rc;
            bp += 2;
            cc -= 2;
        } else {
            bp++;
            cc--;
            int32_t lc = std::min({int32_t(h), cc, n - i});
            memcpy(plane + i, bp, size_t(lc));
            i += lc;
            bp += lc;
            cc -= lc;
        }
    }
    return i;
}

/* Pixels from their byte planes, most significant plane first. */
template <class T, int Planes> void joinPlanes(const uint8_t *planes, int32_t n, T *tp)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Interleaving the planes' bytes, least significant first, builds 16
    // little-endian pixels at a time.
    auto at = [planes, n](int k, int32_t i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(planes + size_t(k) * n + i));
    };
    auto put = [tp](int32_t i, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(tp + i), v);
    };
    for (; i + 16 <= n; i += 16) {
        if (Planes == 2) {
            put(i, _mm_unpacklo_epi8(at(1, i), at(0, i)));
            put(i + 8, _mm_unpackhi_epi8(at(1, i), at(0, i)));
            continue;
        }
        __m128i p3 = at(3, i), p2 = at(2, i), p1 = at(1, i), p0 = at(0, i);
        __m128i low[2] = {_mm_unpacklo_epi8(p3, p2), _mm_unpackhi_epi8(p3, p2)};
        __m128i high[2] = {_mm_unpacklo_epi8(p1, p0), _mm_unpackhi_epi8(p1, p0)};
        for (int h = 0; h < 2; h++) {
            put(i + 8 * h, _mm_unpacklo_epi16(low[h], high[h]));
            put(i + 8 * h + 4, _mm_unpackhi_epi16(low[h], high[h]));
        }
    }
#endif
    for (; i < n; i++) {
        T v = 0;
        for (int k = 0; k < Planes; k++)
            v = T(v << 8 | planes[size_t(k) * n + i]);
        tp[i] = v;
    }
}

/* Run-length decoding of `Planes` byte planes into T pixels. */
template <class T, int Planes>
int decodePlanes(TIFFHandle *handle, uint8_t *op, int32_t occ, const char *module)
{
    LuvCodecState *sp = state(handle);
    int32_t n;
    if (!rowPixels(handle, sp, occ, &n))
        return 0;
    // n is within the translation buffer, whose bytes fit in int32_t.
    uint8_t *planes = planeBuffer(handle, sp, std::max(n * Planes, 1));
    if (!planes)
        return 0;
    const uint8_t *bp = handle->rawCursor;
    int32_t cc = handle->rawCount;
    for (int k = 0; k < Planes; k++) {
        int32_t i = decodePlane(bp, cc, planes + size_t(k) * n, n);
        if (i < n) {
            rk::reportError(handle, handle->fileName,
                            "%s: Not enough data at row %d (short %d pixels)", module,
                            int(handle->row), int(n - i));
            handle->rawCursor = const_cast<uint8_t *>(bp);
            handle->rawCount = cc;
            return 0;
        }
    }
    joinPlanes<T, Planes>(planes, n, reinterpret_cast<T *>(sp->translationBuffer));
    deliver(sp, op, n, sizeof(T));
    handle->rawCursor = const_cast<uint8_t *>(bp);
    handle->rawCount = cc;
    return 1;
}

/* Output space left in the raw buffer, flushing when fewer than `need`
 * bytes remain; false when the flush fails or the buffer is too small. */
bool reserve(TIFFHandle *handle, uint8_t *&op, int32_t &free, int32_t need)
{
    if (free >= need)
        return true;
    handle->rawCount = int32_t(op - handle->rawData);
    handle->rawCursor = op;
    if (!TIFFFlushData1(handle))
        return false;
    op = handle->rawCursor;
    free = handle->rawDataSize - handle->rawCount;
    return free >= need;
}

/* Source pixels for encoding, host-order T of any alignment: the user
 * buffer itself, or the translation buffer after conversion. */
const uint8_t *encodeSource(LuvCodecState *sp, const uint8_t *bp, int32_t n)
{
    if (sp->convertProc == _logLuvNop)
        return bp;
    sp->convertProc(sp, const_cast<uint8_t *>(bp), n);
    return sp->translationBuffer;
}

/* The byte planes of n pixels, most significant plane first: the inverse
 * of joinPlanes. */
template <class T, int Planes> void splitPlanes(const uint8_t *src, int32_t n, uint8_t *planes)
{
    int32_t i = 0;
#if defined(__SSE2__)
    // Each plane's bytes of 16 pixels, masked (or shifted) down to the low
    // byte of their lanes and packed twice into 16 bytes.
    auto at = [src](int32_t i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + sizeof(T) * size_t(i)));
    };
    auto put = [planes, n](int k, int32_t i, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(planes + size_t(k) * n + i), v);
    };
    const __m128i lowByte16 = _mm_set1_epi16(0xff), lowByte32 = _mm_set1_epi32(0xff);
    for (; i + 16 <= n; i += 16) {
        if (Planes == 2) {
            __m128i a = at(i), b = at(i + 8);
            put(0, i, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
            put(1, i, _mm_packus_epi16(_mm_and_si128(a, lowByte16), _mm_and_si128(b, lowByte16)));
            continue;
        }
        const __m128i v0 = at(i), v1 = at(i + 4), v2 = at(i + 8), v3 = at(i + 12);
        auto plane = [&](int shift) {
            auto bytes = [shift, lowByte32](__m128i v) {
                return _mm_and_si128(_mm_srli_epi32(v, shift), lowByte32);
            };
            return _mm_packus_epi16(_mm_packs_epi32(bytes(v0), bytes(v1)),
                                    _mm_packs_epi32(bytes(v2), bytes(v3)));
        };
        put(0, i, plane(24));
        put(1, i, plane(16));
        put(2, i, plane(8));
        put(3, i, plane(0));
    }
#endif
    for (; i < n; i++) {
        T v;
        memcpy(&v, src + sizeof(T) * size_t(i), sizeof v);
        for (int k = 0; k < Planes; k++)
            planes[size_t(k) * n + i] = uint8_t(v >> (8 * (Planes - 1 - k)));
    }
}

/* One plane as runs and literals.  A run is coded where at least four
 * equal bytes start (at most 129 a packet); two or three equal bytes just
 * before one are coded as a short run; all else goes into literals of at
 * most 127.  Free space is checked once a packet (4 bytes before a run
 * search, j + 3 before a literal of j). */
bool encodePlane(TIFFHandle *handle, const uint8_t *p, int32_t n, uint8_t *&op, int32_t &free)
{
    const uint8_t *end = p + n;
    for (int32_t i = 0; i < n;) {
        if (!reserve(handle, op, free, 4))
            return false;
        int32_t beg = int32_t(rk::runStart<kMinRun>(p + i, end) - p), rc = 0;
        if (beg < n)
            rc = int32_t(rk::sameBytesEnd(p + beg + 1, p + std::min(n, beg + 129), p[beg]) -
                         (p + beg));
        if (beg - i > 1 && beg - i < kMinRun &&
            rk::sameBytesEnd(p + i + 1, p + beg, p[i]) == p + beg) {
            *op++ = uint8_t(126 + (beg - i));
            *op++ = p[i];
            free -= 2;
            i = beg;
        }
        while (i < beg) {
            int32_t j = std::min(beg - i, 127);
            if (!reserve(handle, op, free, j + 3))
                return false;
            *op++ = uint8_t(j);
            memcpy(op, p + i, size_t(j));
            op += j;
            free -= j + 1;
            i += j;
        }
        if (rc == 0)
            break;  // the plane is done
        *op++ = uint8_t(126 + rc);
        *op++ = p[beg];
        free -= 2;
        i += rc;
    }
    return true;
}

template <class T, int Planes> int encodePlanes(TIFFHandle *handle, uint8_t *bp, int32_t cc)
{
    LuvCodecState *sp = state(handle);
    int32_t n;
    if (!rowPixels(handle, sp, cc, &n))
        return -1;
    // n is within the translation buffer, whose bytes fit in int32_t.
    uint8_t *planes = planeBuffer(handle, sp, std::max(n * Planes, 1));
    if (!planes)
        return -1;
    splitPlanes<T, Planes>(encodeSource(sp, bp, n), n, planes);
    uint8_t *op = handle->rawCursor;
    int32_t free = handle->rawDataSize - handle->rawCount;
    for (int k = 0; k < Planes; k++)
        if (!encodePlane(handle, planes + size_t(k) * n, n, op, free))
            return -1;
    handle->rawCursor = op;
    handle->rawCount = int32_t(op - handle->rawData);
    return 1;
}

/* Calls `row` for each whole row; a short last row of a decode goes
 * through the scratch row. */
int eachRow(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t plane, int32_t rowSize,
            CodecCodeMethod row, bool decoding)
{
    if (rowSize <= 0)
        return 0;
    for (; cc >= rowSize; bp += rowSize, cc -= rowSize)
        if (row(handle, bp, rowSize, plane) != 1)
            return 0;
    if (cc == 0 || !decoding)
        return 1;
    LuvCodecState *sp = state(handle);
    if (sp->scratchSize < rowSize) {
        uint8_t *s = static_cast<uint8_t *>(_TIFFrealloc(sp->scratchRow, rowSize));
        if (!s)
            return rk::reportError(handle, handle->fileName, "No space for OrloLog scratch row");
        sp->scratchRow = s;
        sp->scratchSize = rowSize;
    }
    if (row(handle, sp->scratchRow, rowSize, plane) != 1)
        return 0;
    memcpy(bp, sp->scratchRow, size_t(cc));
    return 1;
}

}  // namespace

int LogL16Decode(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t)
{
    return decodePlanes<uint16_t, 2>(handle, op, occ, "LogL16Decode");
}

int LogLuvDecode32(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t)
{
    return decodePlanes<uint32_t, 4>(handle, op, occ, "LogLuvDecode32");
}

int LogLuvDecode24(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t)
{
    LuvCodecState *sp = state(handle);
    int32_t n;
    if (!rowPixels(handle, sp, occ, &n))
        return 0;
    uint32_t *tp = reinterpret_cast<uint32_t *>(sp->translationBuffer);
    const uint8_t *bp = handle->rawCursor;
    int32_t cc = handle->rawCount, i = 0;
    for (; i < n && cc >= 3; i++, bp += 3, cc -= 3)
        tp[i] = uint32_t(bp[0]) << 16 | uint32_t(bp[1]) << 8 | bp[2];
    handle->rawCursor = const_cast<uint8_t *>(bp);
    handle->rawCount = cc;
    if (i < n)
        return rk::reportError(handle, handle->fileName,
                               "LogLuvDecode24: Not enough data at row %d (short %d pixels)",
                               int(handle->row), int(n - i));
    deliver(sp, op, n, sizeof(uint32_t));
    return 1;
}

int LogL16Encode(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t)
{
    return encodePlanes<uint16_t, 2>(handle, bp, cc);
}

int LogLuvEncode32(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t)
{
    return encodePlanes<uint32_t, 4>(handle, bp, cc);
}

int LogLuvEncode24(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t)
{
    LuvCodecState *sp = state(handle);
    int32_t n;
    if (!rowPixels(handle, sp, cc, &n))
        return -1;
    const uint8_t *tp = encodeSource(sp, bp, n);
    uint8_t *op = handle->rawCursor;
    int32_t free = handle->rawDataSize - handle->rawCount;
    for (int32_t i = 0; i < n; i++) {
        if (!reserve(handle, op, free, 3))
            return -1;
        uint32_t p = rk::loadHost<uint32_t>(tp + 4 * size_t(i));
        *op++ = uint8_t(p >> 16);
        *op++ = uint8_t(p >> 8);
        *op++ = uint8_t(p);
        free -= 3;
    }
    handle->rawCursor = op;
    handle->rawCount = int32_t(op - handle->rawData);
    return 1;
}

int LogLuvDecodeStrip(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t s)
{
    return eachRow(handle, op, occ, s, TIFFScanlineSize(handle), handle->decodeRow, true);
}

int LogLuvDecodeTile(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t s)
{
    return eachRow(handle, op, occ, s, TIFFTileRowSize(handle), handle->decodeRow, true);
}

int LogLuvEncodeStrip(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t s)
{
    return eachRow(handle, bp, cc, s, TIFFScanlineSize(handle), handle->encodeRow, false);
}

int LogLuvEncodeTile(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t s)
{
    return eachRow(handle, bp, cc, s, TIFFTileRowSize(handle), handle->encodeRow, false);
}

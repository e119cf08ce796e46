/*
 * predictor.cpp - the Predictor tag (317) and the sample transforms it
 * names: horizontal differencing of 8-, 16- and 32-bit samples (2) and the
 * floating-point predictor (3), whose rows are regrouped into byte planes,
 * most significant plane first, before bytewise differencing.
 *
 * A codec that supports the tag calls TIFFPredictorInit from its init
 * routine.  The predictor then chains its tag hooks in front of the
 * handle's and wraps the codec's set-up slots; at set-up it wraps the
 * decode or encode slots, so that rows are accumulated after the codec
 * decoded them and differenced before it encodes them.  The wrappers hand
 * the row routines at most rowSize bytes at a time and never touch bytes
 * beyond the count they were given.
 */
#include "codecs/lzw/predictor.h"
#include "core/endian.h"

#include "codecs/codec_kit.h"
#include "core/report.h"

#include <stdio.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr FieldInfo predictFieldInfo[] = {
    FIELD_ROW(TAG_PREDICTOR, 1, 1, SHORT, FIELDBIT_CODEC, FIELD_FIXED, FIELD_NO_COUNT, "Predictor"),
};

/* ---- sample access without alignment assumptions ---- */

using rk::loadHost;
using rk::storeHost;

#if defined(__SSE2__)
/* ---- vector forms ----
 * Where the host has SSE2 the row loops work 16 bytes at a time: sums
 * inside a register by shifted adds plus the carried last pixel, and byte
 * planes regrouped by shuffles.  The plain loops finish each row and give
 * the same bytes. */

template <typename T> inline __m128i addLanes(__m128i a, __m128i b)
{
    return sizeof(T) == 1 ? _mm_add_epi8(a, b)
        : sizeof(T) == 2  ? _mm_add_epi16(a, b)
                          : _mm_add_epi32(a, b);
}

template <typename T> inline __m128i subLanes(__m128i a, __m128i b)
{
    return sizeof(T) == 1 ? _mm_sub_epi8(a, b)
        : sizeof(T) == 2  ? _mm_sub_epi16(a, b)
                          : _mm_sub_epi32(a, b);
}

inline __m128i loadAt(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void storeAt(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

/* Byte shifts of a whole register by a constant. */
template <int N> inline __m128i shiftUp(__m128i v)
{
    if constexpr (N >= 16)
        return _mm_setzero_si128();
    else
        return _mm_slli_si128(v, N);
}

/* Each sample plus all samples P, 2P, 3P ... bytes before it in the register. */
template <typename T, int P> inline __m128i prefixSums(__m128i v)
{
    v = addLanes<T>(v, shiftUp<P>(v));
    v = addLanes<T>(v, shiftUp<2 * P>(v));
    v = addLanes<T>(v, shiftUp<4 * P>(v));
    return addLanes<T>(v, shiftUp<8 * P>(v));
}

/* The P bytes ending at byte `End` repeated over the register; pixels of
 * 1, 2, 4, 8 or 16 bytes end the register and take a short form. */
template <int P, int End> inline __m128i spreadPixel(__m128i v)
{
    if constexpr (End == 16 && P == 1) {
        v = _mm_unpackhi_epi8(v, v);
        return _mm_shuffle_epi32(_mm_unpackhi_epi16(v, v), 0xff);
    } else if constexpr (End == 16 && P == 2) {
        return _mm_shuffle_epi32(_mm_unpackhi_epi16(v, v), 0xff);
    } else if constexpr (End == 16 && P == 4) {
        return _mm_shuffle_epi32(v, 0xff);
    } else if constexpr (End == 16 && P == 8) {
        return _mm_unpackhi_epi64(v, v);
    } else if constexpr (End == 16 && P == 16) {
        return v;
    } else {
        v = _mm_srli_si128(shiftUp<16 - End>(v), 16 - P);
        v = _mm_or_si128(v, shiftUp<P>(v));
        v = _mm_or_si128(v, shiftUp<2 * P>(v));
        v = _mm_or_si128(v, shiftUp<4 * P>(v));
        return _mm_or_si128(v, shiftUp<8 * P>(v));
    }
}

/* Accumulation over pixels of P bytes from src into dst (the same row or
 * another); returns the bytes done.  Registers advance by the whole pixels
 * they hold, so each one starts on a pixel; the running sums of the last
 * pixel (the carry) repeat with the pixel's period and are the only value
 * one step hands to the next. */
template <typename T, int P> size_t accumulateAhead(const uint8_t *src, uint8_t *dst, size_t bytes)
{
    constexpr size_t step = 16 / P * P;
    if (bytes < 16)
        return 0;
    __m128i carry = _mm_setzero_si128(), v = loadAt(src);
    size_t at = 0;
    for (; at + step + 16 <= bytes; at += step) {
        __m128i next = loadAt(src + at + step);  // before the store overlaps it
        __m128i sums = prefixSums<T, P>(v);
        storeAt(dst + at, addLanes<T>(sums, carry));
        carry = addLanes<T>(carry, spreadPixel<P, int(step)>(sums));
        v = next;
    }
    storeAt(dst + at, addLanes<T>(prefixSums<T, P>(v), carry));
    return at + 16;
}

/* Differencing from the end, 16 bytes at a time, reading only bytes not
 * yet changed; returns the first byte done (bytes when none). */
template <typename T>
size_t differenceBehind(const uint8_t *src, uint8_t *dst, size_t bytes, size_t p)
{
    size_t at = bytes;
    while (at >= p + 16) {
        at -= 16;
        storeAt(dst + at, subLanes<T>(loadAt(src + at), loadAt(src + at - p)));
    }
    return at;
}

/* One perfect shuffle of B registers: the bytes of the first half
 * interleaved with those of the second.  Over a block of 16 samples of B
 * bytes it rotates each byte's position bits left by one. */
template <int B> inline void perfectShuffle(__m128i *v)
{
    __m128i t[B];
#pragma GCC unroll 8
    for (int i = 0; i < B / 2; i++) {
        t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + B / 2]);
        t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + B / 2]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < B; i++)
        v[i] = t[i];
}

/* Little-endian samples of B bytes from their planes (plane 0 the most
 * significant), 16 at a time: log2(B) shuffles of the planes taken least
 * significant first.  Returns the samples done. */
template <int B> uint32_t joinPlanesAhead(const uint8_t *planes, uint32_t w, uint8_t *row)
{
    uint32_t k = 0;
    for (; k + 16 <= w; k += 16) {
        __m128i v[B];
#pragma GCC unroll 8
        for (int j = 0; j < B; j++)
            v[j] = loadAt(planes + size_t(B - 1 - j) * w + k);
#pragma GCC unroll 3
        for (int n = 1; n < B; n *= 2)
            perfectShuffle<B>(v);
#pragma GCC unroll 8
        for (int j = 0; j < B; j++)
            storeAt(row + size_t(k) * B + 16 * j, v[j]);
    }
    return k;
}

/* The reverse: four shuffles (16 samples a block) split the samples. */
template <int B> uint32_t splitPlanesAhead(const uint8_t *row, uint32_t w, uint8_t *planes)
{
    uint32_t k = 0;
    for (; k + 16 <= w; k += 16) {
        __m128i v[B];
#pragma GCC unroll 8
        for (int j = 0; j < B; j++)
            v[j] = loadAt(row + size_t(k) * B + 16 * j);
#pragma GCC unroll 4
        for (int n = 0; n < 4; n++)
            perfectShuffle<B>(v);
#pragma GCC unroll 8
        for (int j = 0; j < B; j++)
            storeAt(planes + size_t(B - 1 - j) * w + k, v[j]);
    }
    return k;
}

/* The samples of a row that the vector forms regroup ahead of the plain
 * loops: joining planes into samples, or splitting them. */
uint32_t regroupAhead(bool join, const uint8_t *from, uint32_t w, uint32_t b, uint8_t *to)
{
    static_assert(rk::kHostLittleEndian, "the vector forms build little-endian samples");
    switch (b) {
    case 2:
        return join ? joinPlanesAhead<2>(from, w, to) : splitPlanesAhead<2>(from, w, to);
    case 4:
        return join ? joinPlanesAhead<4>(from, w, to) : splitPlanesAhead<4>(from, w, to);
    case 8:
        return join ? joinPlanesAhead<8>(from, w, to) : splitPlanesAhead<8>(from, w, to);
    default:
        return 0;
    }
}
#else
uint32_t regroupAhead(bool, const uint8_t *, uint32_t, uint32_t, uint8_t *) { return 0; }
#endif

/* sample[i] += sample[i - 3] in place, the three running sums in locals
 * so that no step waits for the store of the one before. */
template <typename T> void accumulateInThrees(uint8_t *row, uint32_t n)
{
    T acc[3] = {loadHost<T>(row), loadHost<T>(row + sizeof(T)), loadHost<T>(row + 2 * sizeof(T))};
    uint32_t i = 3;
    for (; i + 3 <= n; i += 3)
#pragma GCC unroll 3
        for (unsigned k = 0; k < 3; k++) {
            uint8_t *p = row + (i + k) * sizeof(T);
            acc[k] = T(acc[k] + loadHost<T>(p));
            storeHost<T>(p, acc[k]);
        }
    for (unsigned k = 0; i < n; i++, k++) {
        uint8_t *p = row + i * sizeof(T);
        acc[k] = T(acc[k] + loadHost<T>(p));
        storeHost<T>(p, acc[k]);
    }
}

/* dst[i] = src[i] + dst[i - s] over n samples (src[i] for i < s), for the
 * strides with a vector form first, then one by one; src and dst are the
 * same row or do not overlap. */
template <typename T> void accumulate(const uint8_t *src, uint8_t *dst, uint32_t n, uint32_t s)
{
    memmove(dst, src, size_t(n < s ? n : s) * sizeof(T));
    if (n <= s)
        return;
    uint32_t i = s;
#if defined(__SSE2__)
    const size_t bytes = size_t(n) * sizeof(T);
    size_t done = 0;
    switch (s) {
    case 1:
        done = accumulateAhead<T, sizeof(T)>(src, dst, bytes);
        break;
    case 2:
        done = accumulateAhead<T, 2 * sizeof(T)>(src, dst, bytes);
        break;
    case 3:
        // Wider samples in threes fill registers poorly: three running sums
        // in locals do better.
        if (sizeof(T) > 1 && src == dst)
            return accumulateInThrees<T>(dst, n);
        done = accumulateAhead<T, 3 * sizeof(T)>(src, dst, bytes);
        break;
    case 4:
        done = accumulateAhead<T, 4 * sizeof(T)>(src, dst, bytes);
        break;
    }
    if (done / sizeof(T) > i)
        i = uint32_t(done / sizeof(T));
#endif
    for (; i < n; i++)
        storeHost<T>(dst + i * sizeof(T),
                     T(loadHost<T>(src + i * sizeof(T)) + loadHost<T>(dst + (i - s) * sizeof(T))));
}

template <typename T> void accumulate(uint8_t *row, uint32_t n, uint32_t s)
{
    accumulate<T>(row, row, n, s);
}

/* dst[i] = src[i] - src[i - s] (src[i] for i < s), from the end, so that
 * in place every difference is taken between the values as they were. */
template <typename T> void difference(const uint8_t *src, uint8_t *dst, uint32_t n, uint32_t s)
{
    uint32_t i = n;
#if defined(__SSE2__)
    if (n > s)
        i = uint32_t(differenceBehind<T>(src, dst, size_t(n) * sizeof(T), size_t(s) * sizeof(T)) /
                     sizeof(T));
#endif
    for (; i-- > s;)
        storeHost<T>(dst + i * sizeof(T),
                     T(loadHost<T>(src + i * sizeof(T)) - loadHost<T>(src + (i - s) * sizeof(T))));
    memmove(dst, src, size_t(n < s ? n : s) * sizeof(T));
}

template <typename T> void difference(uint8_t *row, uint32_t n, uint32_t s)
{
    difference<T>(row, row, n, s);
}

inline uint32_t strideOf(TIFFHandle *handle) { return (uint32_t)predictorState(handle)->stride; }

/* Position, inside a host-order sample of b bytes, of significance plane j
 * (plane 0 is the most significant byte). */
inline uint32_t hostByte(uint32_t j, uint32_t b) { return rk::kHostLittleEndian ? b - 1 - j : j; }

/* ---- row routines ---- */

void horAcc8(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    accumulate<uint8_t>(row, (uint32_t)count, strideOf(handle));
}

void horAcc16(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    accumulate<uint16_t>(row, (uint32_t)count / 2, strideOf(handle));
}

void horAcc32(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    accumulate<uint32_t>(row, (uint32_t)count / 4, strideOf(handle));
}

void swabHorAcc16(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    TIFFSwabArrayOfShort(reinterpret_cast<uint16_t *>(row), (uint32_t)count / 2);
    horAcc16(handle, row, count);
}

void swabHorAcc32(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    TIFFSwabArrayOfLong(reinterpret_cast<uint32_t *>(row), (uint32_t)count / 4);
    horAcc32(handle, row, count);
}

void horDiff8(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    difference<uint8_t>(row, (uint32_t)count, strideOf(handle));
}

/* On a file of the other byte order the writer hands samples over in host
 * order (see PredictorSetupEncode): swap them into file order here. */
void horDiff16(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    difference<uint16_t>(row, (uint32_t)count / 2, strideOf(handle));
    if (isSwapped(handle))
        TIFFSwabArrayOfShort(reinterpret_cast<uint16_t *>(row), (uint32_t)count / 2);
}

void horDiff32(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    difference<uint32_t>(row, (uint32_t)count / 4, strideOf(handle));
    if (isSwapped(handle))
        TIFFSwabArrayOfLong(reinterpret_cast<uint32_t *>(row), (uint32_t)count / 4);
}

void fpAcc(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    PredictorState *sp = predictorState(handle);
    RK_ASSERT(count <= sp->rowSize && int64_t(sp->rowSize) * 2 <= sp->scratchSize);
    const uint32_t b = handle->dir.bitsPerSample / 8;
    const uint32_t w = (uint32_t)count / b;
    // The sums go to the scratch row, from where the planes are regrouped;
    // bytes beyond the last whole sample go back as they are.
    uint8_t *planes = sp->scratch;
    accumulate<uint8_t>(row, planes, (uint32_t)count, (uint32_t)sp->stride);
    memcpy(row + (size_t)w * b, planes + (size_t)w * b, (size_t)count - (size_t)w * b);
    const uint32_t ahead = regroupAhead(true, planes, w, b, row);
    for (uint32_t j = 0; j < b; j++) {
        const uint8_t *plane = planes + (size_t)j * w;
        uint8_t *out = row + hostByte(j, b);
        for (uint32_t k = ahead; k < w; k++)
            out[(size_t)k * b] = plane[k];
    }
}

void fpDiff(TIFFHandle *handle, uint8_t *row, int32_t count)
{
    PredictorState *sp = predictorState(handle);
    RK_ASSERT(count <= sp->rowSize && int64_t(sp->rowSize) * 2 <= sp->scratchSize);
    const uint32_t b = handle->dir.bitsPerSample / 8;
    const uint32_t w = (uint32_t)count / b;
    uint8_t *planes = sp->scratch;
    const uint32_t ahead = regroupAhead(false, row, w, b, planes);
    for (uint32_t j = 0; j < b; j++) {
        uint8_t *plane = planes + (size_t)j * w;
        const uint8_t *in = row + hostByte(j, b);
        for (uint32_t k = ahead; k < w; k++)
            plane[k] = in[(size_t)k * b];
    }
    // Bytes beyond the last whole sample are differenced as they are.
    memcpy(planes + (size_t)w * b, row + (size_t)w * b, (size_t)count - (size_t)w * b);
    difference<uint8_t>(planes, row, (uint32_t)count, (uint32_t)sp->stride);
}

/* Runs a row routine over count bytes, one row of rowSize bytes at a time;
 * a last, shorter piece is processed only as far as it goes. */
void applyByRows(TIFFHandle *handle, PredictorRowMethod routine, uint8_t *buffer, int32_t count)
{
    const int32_t rowSize = predictorState(handle)->rowSize;
    if (rowSize <= 0)
        return;
    while (count > 0) {
        int32_t n = count < rowSize ? count : rowSize;
        routine(handle, buffer, n);
        buffer += n;
        count -= n;
    }
}

/* ---- wrappers over the codec's slots ---- */

int PredictorDecodeRow(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    PredictorState *sp = predictorState(handle);
    if (sp->decodeRowParent(handle, buffer, count, plane) <= 0)
        return 0;
    applyByRows(handle, sp->decodeAccum, buffer, count);
    return 1;
}

/* Strips and tiles alike: the parent's tile routine decodes the whole
 * piece, which is then accumulated row by row.  A floating-point row is
 * only meaningful whole (its byte planes span the row), so a request that
 * ends inside one decodes that row in full and copies what fits. */
int PredictorDecodeTile(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    PredictorState *sp = predictorState(handle);
    const int32_t rowSize = sp->rowSize;
    const int32_t partial = sp->decodeAccum == fpAcc && rowSize > 0 ? count % rowSize : 0;
    const int32_t whole = count - partial;
    if (sp->decodeTileParent(handle, buffer, whole, plane) <= 0)
        return 0;
    applyByRows(handle, sp->decodeAccum, buffer, whole);
    if (partial > 0) {
        uint8_t *row = sp->scratch + rowSize;
        if (sp->decodeTileParent(handle, row, rowSize, plane) <= 0)
            return 0;
        fpAcc(handle, row, rowSize);
        memcpy(buffer + whole, row, (size_t)partial);
    }
    return 1;
}

/* The caller's scanline is differenced in place. */
int PredictorEncodeRow(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    PredictorState *sp = predictorState(handle);
    applyByRows(handle, sp->encodeDiff, buffer, count);
    return sp->encodeRowParent(handle, buffer, count, plane);
}

/* Strips and tiles alike: a copy is differenced, the caller's data stay. */
int PredictorEncodeTile(TIFFHandle *handle, uint8_t *buffer, int32_t count, uint16_t plane)
{
    PredictorState *sp = predictorState(handle);
    if (count <= 0)
        return sp->encodeTileParent(handle, buffer, count, plane);
    uint8_t *copy = static_cast<uint8_t *>(_TIFFmalloc(count));
    if (copy == nullptr) {
        rk::reportError(handle, "PredictorEncodeTile",
                        "Out of memory allocating %d byte temp buffer.", (int)count);
        return 0;
    }
    memcpy(copy, buffer, (size_t)count);
    applyByRows(handle, sp->encodeDiff, copy, count);
    int result = sp->encodeTileParent(handle, copy, count, plane);
    _TIFFfree(copy);
    return result;
}

/* ---- set-up ---- */

/* The floating-point routines regroup a row through the first rowSize
 * bytes of scratch, and a partly requested row is decoded into the second;
 * both are made here so that a row is never left untransformed for want
 * of memory. */
int reserveScratch(TIFFHandle *handle, PredictorState *sp)
{
    if (sp->rowSize <= 0)
        return 1; /* nothing to transform: the row loops stop at once */
    if (sp->rowSize > INT32_MAX / 2) {
        rk::reportError(handle, handle->fileName, "Integer overflow in %s", "PredictorSetup");
        return 0;
    }
    const int32_t size = 2 * sp->rowSize;
    if (size <= sp->scratchSize)
        return 1;
    uint8_t *grown = static_cast<uint8_t *>(_TIFFrealloc(sp->scratch, size));
    if (grown == nullptr) {
        rk::reportError(handle, "PredictorSetup", "Out of memory allocating %d byte temp buffer.",
                        (int)size);
        return 0;
    }
    sp->scratch = grown;
    sp->scratchSize = size;
    return 1;
}

int PredictorSetup(TIFFHandle *handle)
{
    static const char module[] = "PredictorSetup";
    PredictorState *sp = predictorState(handle);
    const DirValues &d = handle->dir;
    switch (sp->predictor) {
    case PREDICTOR_NONE:
        return 1;
    case PREDICTOR_HORIZONTAL:
        if (d.bitsPerSample != 8 && d.bitsPerSample != 16 && d.bitsPerSample != 32) {
            rk::reportError(
                handle, module,
                "Horizontal differencing \"Predictor\" not supported with %d-bit samples",
                (int)d.bitsPerSample);
            return 0;
        }
        break;
    case PREDICTOR_FLOATING_POINT:
        if (d.sampleFormat != SAMPLE_FORMAT_IEEEFP) {
            rk::reportError(handle, module,
                            "Floating point \"Predictor\" not supported with %d data format",
                            (int)d.sampleFormat);
            return 0;
        }
        /* The byte planes need whole bytes per sample. */
        if (d.bitsPerSample < 8 || d.bitsPerSample % 8 != 0) {
            rk::reportError(handle, module,
                            "Floating point \"Predictor\" not supported with %d-bit samples",
                            (int)d.bitsPerSample);
            return 0;
        }
        break;
    default:
        rk::reportError(handle, module, "\"Predictor\" value %d not supported", sp->predictor);
        return 0;
    }
    sp->stride = d.planarConfig == PLANAR_CONFIGURATION_CONTIG ? d.samplesPerPixel : 1;
    sp->rowSize = isTiled(handle) ? TIFFTileRowSize(handle) : TIFFScanlineSize(handle);
    return sp->predictor == PREDICTOR_FLOATING_POINT ? reserveScratch(handle, sp) : 1;
}

PredictorRowMethod byWidth(uint16_t bits, PredictorRowMethod r8, PredictorRowMethod r16,
                           PredictorRowMethod r32)
{
    return bits == 8 ? r8 : bits == 16 ? r16 : r32;
}

int PredictorSetupDecode(TIFFHandle *handle)
{
    PredictorState *sp = predictorState(handle);
    if (!sp->setupDecodeParent(handle) || !PredictorSetup(handle))
        return 0;
    const uint16_t bits = handle->dir.bitsPerSample;
    if (sp->predictor == PREDICTOR_HORIZONTAL) {
        sp->decodeAccum = byWidth(bits, horAcc8, horAcc16, horAcc32);
        if (isSwapped(handle) && bits != 8) {
            /* The samples are swapped inside, before accumulating. */
            sp->decodeAccum = bits == 16 ? swabHorAcc16 : swabHorAcc32;
            handle->postDecode = _TIFFNoPostDecode;
        }
    } else if (sp->predictor == PREDICTOR_FLOATING_POINT) {
        sp->decodeAccum = fpAcc;
        if (isSwapped(handle))
            handle->postDecode = _TIFFNoPostDecode; /* fpAcc delivers host order */
    } else {
        return 1;
    }
    /* Skipped when already wrapped; after the codec replaced its decode
     * slots, a second set-up captures the new routines. */
    if (handle->decodeRow != PredictorDecodeRow) {
        sp->decodeRowParent = handle->decodeRow;
        sp->decodeStripParent = handle->decodeStrip;
        sp->decodeTileParent = handle->decodeTile;
        handle->decodeRow = PredictorDecodeRow;
        handle->decodeStrip = PredictorDecodeTile;
        handle->decodeTile = PredictorDecodeTile;
    }
    return 1;
}

int PredictorSetupEncode(TIFFHandle *handle)
{
    PredictorState *sp = predictorState(handle);
    if (!sp->setupEncodeParent(handle) || !PredictorSetup(handle))
        return 0;
    const uint16_t bits = handle->dir.bitsPerSample;
    if (sp->predictor == PREDICTOR_HORIZONTAL)
        sp->encodeDiff = byWidth(bits, horDiff8, horDiff16, horDiff32);
    else if (sp->predictor == PREDICTOR_FLOATING_POINT)
        sp->encodeDiff = fpDiff;
    else
        return 1;
    if (handle->encodeRow != PredictorEncodeRow) {
        sp->encodeRowParent = handle->encodeRow;
        sp->encodeStripParent = handle->encodeStrip;
        sp->encodeTileParent = handle->encodeTile;
        handle->encodeRow = PredictorEncodeRow;
        handle->encodeStrip = PredictorEncodeTile;
        handle->encodeTile = PredictorEncodeTile;
    }
    /* Mirror of the decode side: the differencing works on host-order
     * samples and puts them into file order itself. */
    if (isSwapped(handle) && (sp->predictor == PREDICTOR_FLOATING_POINT || bits != 8))
        handle->postDecode = _TIFFNoPostDecode;
    return 1;
}

/* ---- tag hooks ---- */

int PredictorVSetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    PredictorState *sp = predictorState(handle);
    if (tag != TAG_PREDICTOR)
        return sp->tagParent.vsetfield(handle, tag, args);
    sp->predictor = (uint16_t)va_arg(args, int);
    setFieldBit(handle, FIELDBIT_CODEC);
    handle->flags |= HF_DIR_DIRTY;
    return 1;
}

int PredictorVGetField(TIFFHandle *handle, uint32_t tag, va_list args)
{
    PredictorState *sp = predictorState(handle);
    if (tag != TAG_PREDICTOR)
        return sp->tagParent.vgetfield(handle, tag, args);
    *va_arg(args, uint16_t *) = (uint16_t)sp->predictor;
    return 1;
}

void PredictorPrintDir(TIFFHandle *handle, FILE *stream, long flags)
{
    PredictorState *sp = predictorState(handle);
    if (fieldIsSet(handle, FIELDBIT_CODEC)) {
        fprintf(stream, "  Predictor: ");
        switch (sp->predictor) {
        case PREDICTOR_NONE:
            fprintf(stream, "none ");
            break;
        case PREDICTOR_HORIZONTAL:
            fprintf(stream, "horizontal differencing ");
            break;
        case PREDICTOR_FLOATING_POINT:
            fprintf(stream, "floating point predictor ");
            break;
        }
        fprintf(stream, "%u (0x%x)\n", (unsigned)sp->predictor, (unsigned)sp->predictor);
    }
    if (sp->tagParent.printdir != nullptr)
        sp->tagParent.printdir(handle, stream, flags);
}

constexpr TagMethods kPredictorHooks = {PredictorVSetField, PredictorVGetField, PredictorPrintDir};

}  // namespace

extern "C" {

int TIFFPredictorInit(TIFFHandle *handle)
{
    static const char module[] = "TIFFPredictorInit";
    PredictorState *sp = predictorState(handle);
    /* A codec outside the library that calls this before creating its
     * state gets a report, not a crash. */
    if (sp == nullptr)
        return RK_FAIL(handle, module, "No codec state for the predictor");
    if (!rk::codec::mergeFields(handle, predictFieldInfo, module, "Predictor"))
        return 0;
    rk::codec::chainTagMethods(handle, kPredictorHooks, &sp->tagParent);
    sp->setupDecodeParent = handle->setupDecode;
    sp->setupEncodeParent = handle->setupEncode;
    handle->setupDecode = PredictorSetupDecode;
    handle->setupEncode = PredictorSetupEncode;
    sp->predictor = PREDICTOR_NONE;
    sp->encodeDiff = nullptr;
    sp->decodeAccum = nullptr;
    sp->scratch = nullptr;
    sp->scratchSize = 0;
    return 1;
}

int TIFFPredictorCleanup(TIFFHandle *handle)
{
    PredictorState *sp = predictorState(handle);
    if (sp == nullptr)
        return 1; /* never initialised: nothing to put back */
    rk::codec::unchainTagMethods(handle, kPredictorHooks, sp->tagParent);
    handle->setupDecode = sp->setupDecodeParent;
    handle->setupEncode = sp->setupEncodeParent;
    _TIFFfree(sp->scratch);
    sp->scratch = nullptr;
    sp->scratchSize = 0;
    return 1;
}

}  // extern "C"

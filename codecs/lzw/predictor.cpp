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

namespace {

constexpr FieldInfo predictFieldInfo[] = {
    FIELD_ROW(TAG_PREDICTOR, 1, 1, SHORT, FIELDBIT_CODEC, FIELD_FIXED, FIELD_NO_COUNT, "Predictor"),
};

/* ---- sample access without alignment assumptions ---- */

using rk::loadHost;
using rk::storeHost;

/* sample[i] += sample[i - S] over n samples, with the S running sums in
 * locals so that no step waits for the store of the previous one. */
template <typename T, unsigned S> void accumulateFixed(uint8_t *row, uint32_t n)
{
    T acc[S];
#pragma GCC unroll 4
    for (unsigned k = 0; k < S; k++)
        acc[k] = loadHost<T>(row + k * sizeof(T));
    uint32_t i = S;
    for (; i + S <= n; i += S) {
#pragma GCC unroll 4
        for (unsigned k = 0; k < S; k++) {
            uint8_t *p = row + (i + k) * sizeof(T);
            acc[k] = T(acc[k] + loadHost<T>(p));
            storeHost<T>(p, acc[k]);
        }
    }
    for (unsigned k = 0; i < n; i++, k++) {
        uint8_t *p = row + i * sizeof(T);
        acc[k] = T(acc[k] + loadHost<T>(p));
        storeHost<T>(p, acc[k]);
    }
}

template <typename T> void accumulate(uint8_t *row, uint32_t n, uint32_t s)
{
    if (n <= s)
        return;
    switch (s) {
    case 1:
        accumulateFixed<T, 1>(row, n);
        return;
    case 3:
        accumulateFixed<T, 3>(row, n);
        return;
    case 4:
        accumulateFixed<T, 4>(row, n);
        return;
    default:
        for (uint32_t i = s; i < n; i++) {
            uint8_t *p = row + i * sizeof(T);
            storeHost<T>(p, T(loadHost<T>(p) + loadHost<T>(p - s * sizeof(T))));
        }
    }
}

/* sample[i] -= sample[i - s], from the end, so that every difference is
 * taken between the values as they were. */
template <typename T> void difference(uint8_t *row, uint32_t n, uint32_t s)
{
    for (uint32_t i = n; i-- > s;) {
        uint8_t *p = row + i * sizeof(T);
        storeHost<T>(p, T(loadHost<T>(p) - loadHost<T>(p - s * sizeof(T))));
    }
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
    accumulate<uint8_t>(row, (uint32_t)count, (uint32_t)sp->stride);
    uint8_t *planes = sp->scratch;
    memcpy(planes, row, (size_t)w * b);
    for (uint32_t j = 0; j < b; j++) {
        const uint8_t *plane = planes + (size_t)j * w;
        uint8_t *out = row + hostByte(j, b);
        for (uint32_t k = 0; k < w; k++)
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
    for (uint32_t j = 0; j < b; j++) {
        uint8_t *plane = planes + (size_t)j * w;
        const uint8_t *in = row + hostByte(j, b);
        for (uint32_t k = 0; k < w; k++)
            plane[k] = in[(size_t)k * b];
    }
    memcpy(row, planes, (size_t)w * b);
    difference<uint8_t>(row, (uint32_t)count, (uint32_t)sp->stride);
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

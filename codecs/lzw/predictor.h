/*
 * predictor.h - the private record of the Predictor (horizontal and
 * floating-point differencing) that codecs supporting the Predictor tag
 * embed as the first member of their own state, so that codecState points
 * at it as well.  predictor.cpp holds everything that works on it.
 *
 * Invariant: whenever decodeAccum or encodeDiff is fpAcc / fpDiff, scratch
 * holds at least 2 * rowSize bytes, and the wrappers never hand a row routine
 * more than rowSize bytes at a time (both asserted by the two routines).
 */
#ifndef RASTKIT_CODECS_PREDICTOR_H
#define RASTKIT_CODECS_PREDICTOR_H

#include "core/handle.h"
#include "core/invariant.h"

/* A row routine: transforms count bytes of one row in place. */
typedef void (*PredictorRowMethod)(TIFFHandle *handle, uint8_t *row, int32_t count);

struct PredictorState {
    int predictor;   /* Predictor value; 1 after init */
    int stride;      /* samples between a sample and its predecessor */
    int32_t rowSize; /* bytes per row (tile row for tiled images) */
    CodecCodeMethod encodeRowParent;
    CodecCodeMethod encodeStripParent;
    CodecCodeMethod encodeTileParent;
    PredictorRowMethod encodeDiff;
    CodecCodeMethod decodeRowParent;
    CodecCodeMethod decodeStripParent;
    CodecCodeMethod decodeTileParent;
    PredictorRowMethod decodeAccum;
    TagMethods tagParent; /* the handle's tag hooks before init */
    CodecBoolMethod setupDecodeParent;
    CodecBoolMethod setupEncodeParent;
    /* two rows for the floating-point routines, allocated at set-up */
    uint8_t *scratch;
    int32_t scratchSize;
};

inline PredictorState *predictorState(TIFFHandle *handle)
{
    return static_cast<PredictorState *>(handle->codecState);
}

#endif /* RASTKIT_CODECS_PREDICTOR_H */

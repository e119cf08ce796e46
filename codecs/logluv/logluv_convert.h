/*
 * logluv_convert.h - private declarations of the log-luminance codec: its
 * state, the rounding rule, and the row conversions between the user's
 * form (floats, 16-bit triples, 8-bit values, packed pixels) and the
 * packed pixels of the translation buffer.
 */
#ifndef RASTKIT_CODECS_LOGLUV_CONVERT_H
#define RASTKIT_CODECS_LOGLUV_CONVERT_H

#include "core/handle.h"

enum {
    LOGLUV_CHROMA_CELLS = 16289,
    LOGLUV_FORMAT_UNSET = -1,
    LOGLUV_FORMAT_FLOAT = ORLO_LOG_DATA_FMT_FLOAT,
    LOGLUV_FORMAT_16BIT = ORLO_LOG_DATA_FMT_16BIT,
    LOGLUV_FORMAT_RAW = ORLO_LOG_DATA_FMT_RAW,
    LOGLUV_FORMAT_8BIT = ORLO_LOG_DATA_FMT_8BIT
};

struct LuvCodecState;
/* Converts n pixels between a user buffer and the translation buffer. */
typedef void (*LuvConvertProc)(LuvCodecState *state, uint8_t *user, int32_t n);

struct LuvCodecState {
    int userDataFormat;
    int encodeMethod;
    int pixelSize;
    uint8_t *translationBuffer; /* int16 codes (LogL) or uint32 pixels (LogLuv) */
    int32_t translationLength;  /* capacity in pixels */
    LuvConvertProc convertProc;
    TagMethods tagParent; /* the handle's tag hooks before init (vsetfield, vgetfield chained) */
    uint8_t *scratchRow;  /* holds a last row that a read cuts short */
    int32_t scratchSize;
    uint8_t *planeBytes; /* the byte planes of a row being decoded */
    int32_t planeSize;
};

/* u' and v' to chroma bytes and back. */
constexpr double kLogLuvUVScale = 410.0;

/* The translation buffer as L16 codes (LogL) or packed pixels (LogLuv). */
inline int16_t *translationCodes(LuvCodecState *s)
{
    return reinterpret_cast<int16_t *>(s->translationBuffer);
}
inline uint32_t *translationPixels(LuvCodecState *s)
{
    return reinterpret_cast<uint32_t *>(s->translationBuffer);
}

/* T(x): truncation toward zero, or with dither x + r - 0.5 truncated.  The
 * argument is clamped to the int range first; NaN gives 0. */
int logluvTrunc(double x, int dither);
void logluvNeutral(double *u, double *v);

void _logLuvNop(LuvCodecState *, uint8_t *, int32_t);
void L16toY(LuvCodecState *, uint8_t *, int32_t);
void L16toGry(LuvCodecState *, uint8_t *, int32_t);
void L16fromY(LuvCodecState *, uint8_t *, int32_t);
void Luv32toXYZ(LuvCodecState *, uint8_t *, int32_t);
void Luv32toLuv48(LuvCodecState *, uint8_t *, int32_t);
void Luv32toRGB(LuvCodecState *, uint8_t *, int32_t);
void Luv32fromXYZ(LuvCodecState *, uint8_t *, int32_t);
void Luv32fromLuv48(LuvCodecState *, uint8_t *, int32_t);
void Luv24toXYZ(LuvCodecState *, uint8_t *, int32_t);
void Luv24toLuv48(LuvCodecState *, uint8_t *, int32_t);
void Luv24toRGB(LuvCodecState *, uint8_t *, int32_t);
void Luv24fromXYZ(LuvCodecState *, uint8_t *, int32_t);
void Luv24fromLuv48(LuvCodecState *, uint8_t *, int32_t);

#endif /* RASTKIT_CODECS_LOGLUV_CONVERT_H */

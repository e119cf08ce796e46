/*
 * logluv_codec.h - the row and strip routines of the OrloLog codecs, shared
 * between their set-up and their coders.
 */
#ifndef RASTKIT_CODECS_LOGLUV_CODEC_H
#define RASTKIT_CODECS_LOGLUV_CODEC_H

#include "codecs/logluv/logluv_convert.h"

int LogL16Decode(TIFFHandle *tif, uint8_t *op, int32_t occ, uint16_t plane);
int LogLuvDecode32(TIFFHandle *tif, uint8_t *op, int32_t occ, uint16_t plane);
int LogLuvDecode24(TIFFHandle *tif, uint8_t *op, int32_t occ, uint16_t plane);
int LogL16Encode(TIFFHandle *tif, uint8_t *bp, int32_t cc, uint16_t plane);
int LogLuvEncode32(TIFFHandle *tif, uint8_t *bp, int32_t cc, uint16_t plane);
int LogLuvEncode24(TIFFHandle *tif, uint8_t *bp, int32_t cc, uint16_t plane);
int LogLuvDecodeStrip(TIFFHandle *tif, uint8_t *op, int32_t occ, uint16_t plane);
int LogLuvDecodeTile(TIFFHandle *tif, uint8_t *op, int32_t occ, uint16_t plane);
int LogLuvEncodeStrip(TIFFHandle *tif, uint8_t *bp, int32_t cc, uint16_t plane);
int LogLuvEncodeTile(TIFFHandle *tif, uint8_t *bp, int32_t cc, uint16_t plane);

#endif /* RASTKIT_CODECS_LOGLUV_CODEC_H */

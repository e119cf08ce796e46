/*
 * logluv_codec.h - the row and strip routines of the OrloLog codecs, shared
 * between their set-up and their coders.
 */
#ifndef RASTKIT_CODECS_LOGLUV_CODEC_H
#define RASTKIT_CODECS_LOGLUV_CODEC_H

#include "codecs/logluv/logluv_convert.h"

/* Routines that logluv_codec.cpp places in a handle's slots: the row coders are chosen at set-up
   by photometric and compression, and share one signature so that they are interchangeable there. */
int LogL16Decode(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t plane);
int LogLuvDecode32(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t plane);
int LogLuvDecode24(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t plane);
int LogL16Encode(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t plane);
int LogLuvEncode32(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t plane);
int LogLuvEncode24(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t plane);
/* The strip and tile routines go in at init, the same ones for both schemes, before the row coder
   is known. */
int LogLuvDecodeStrip(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t plane);
int LogLuvDecodeTile(TIFFHandle *handle, uint8_t *op, int32_t occ, uint16_t plane);
int LogLuvEncodeStrip(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t plane);
int LogLuvEncodeTile(TIFFHandle *handle, uint8_t *bp, int32_t cc, uint16_t plane);

#endif /* RASTKIT_CODECS_LOGLUV_CODEC_H */

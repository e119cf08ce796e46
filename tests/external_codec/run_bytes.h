/*
 * run_bytes.h - "RunBytes", a small codec written against the installed
 * codec-writer interface (rastkit_codec.h) only, as a third party would:
 * every strip or tile is a sequence of (count, byte) pairs, count 1 to
 * MaxRun.  It supports the Predictor tag, keeps one file tag of its own
 * (RunCount: the runs written in the image, stored in the directory) and
 * one pseudo-tag (MaxRun, an int from 1 to 255, default 255).
 */
#ifndef RUN_BYTES_H
#define RUN_BYTES_H

#include <rastkit_codec.h>

#define COMPRESSION_RUN_BYTES 65000
#define TAG_RUN_COUNT         65001u /* LONG, in the file */
#define TAG_MAX_RUN           65601u /* pseudo-tag */

/* The init routine to register with TIFFRegisterCODEC. */
int TIFFInitRunBytes(TIFFHandle *handle, int scheme);

#endif /* RUN_BYTES_H */

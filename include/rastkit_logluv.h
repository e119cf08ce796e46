/*
 * rastkit_logluv.h - public tables and routines of the logluv codec.
 * Included by rastkit.h.
 */
#ifndef RASTKIT_LOGLUV_H
#define RASTKIT_LOGLUV_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_LOGLUV_H */

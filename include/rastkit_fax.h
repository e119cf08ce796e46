/*
 * rastkit_fax.h - public tables and routines of the fax codec.
 * Included by rastkit.h.
 */
#ifndef RASTKIT_FAX_H
#define RASTKIT_FAX_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* RASTKIT_FAX_H */

/*
 * handle_query.h - the facts about a handle that the RGBA renderer needs
 * and the public interface does not offer, as plain functions.  Code that
 * includes this instead of handle.h never depends on the handle's layout.
 * Private to the library.
 */
#ifndef RASTKIT_CORE_HANDLE_QUERY_H
#define RASTKIT_CORE_HANDLE_QUERY_H

#include "rastkit.h"

/* False when the directory's compression scheme is known but its decoder
 * is not configured. */
bool canDecode(const TIFFHandle *handle);

/* Entries in each ColorMap array as stored: 2^BitsPerSample at the time the
 * map was set, which a later BitsPerSample may contradict; 0 without a map. */
uint32_t colormapEntries(const TIFFHandle *handle);

#endif /* RASTKIT_CORE_HANDLE_QUERY_H */

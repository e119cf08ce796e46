/*
 * handle_query.cpp - the private queries of handle_query.h.
 */
#include "core/handle_query.h"

#include "core/handle.h"

bool canDecode(const TIFFHandle *handle) { return handle->decodeStatus != 0; }

uint32_t colormapEntries(const TIFFHandle *handle) { return handle->dir.colormapCount; }

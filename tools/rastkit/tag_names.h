/*
 * tag_names.h - names of tag numbers as the library's tag tables give them,
 * for files the tool reads on its own: the core table, the EXIF table, and
 * the tags every codec adds (Predictor, Group3Options, ...).
 */
#ifndef RASTKIT_TOOL_TAG_NAMES_H
#define RASTKIT_TOOL_TAG_NAMES_H

#include <cstdint>

/* The tag's name, or null when no table knows it; `exif` looks in the EXIF
 * table first, as for an entry of an EXIF directory. */
const char *tagName(uint32_t tag, bool exif);

#endif

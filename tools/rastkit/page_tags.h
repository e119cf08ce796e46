/*
 * page_tags.h - the tags of a page that a copy keeps: every fixed field
 * that is not about layout or compression, the colour map and curves, the
 * custom tags (registered in the output when it does not know them) and
 * the EXIF directory.  Offsets into the input file are never copied.
 */
#ifndef RASTKIT_TOOL_PAGE_TAGS_H
#define RASTKIT_TOOL_PAGE_TAGS_H

#include <rastkit.h>

void copyTags(TIFFHandle *in, TIFFHandle *out);

/* Copies the page's EXIF directory, if it has one, as an unlinked directory
 * of the output, and returns its offset (0 when there is none; 64-bit, as
 * either file may be BigTIFF).  It must
 * run before anything else of the page: it rereads the input page and
 * starts the output page afresh. */
uint64_t copyExif(TIFFHandle *in, TIFFHandle *out);

#endif
